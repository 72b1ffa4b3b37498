/*
 * Runs a helper program as a child process and exchanges newline-terminated messages with it over
 * a socket, each step bounded by a deadline. start() must succeed before greet(), and then
 * request() and next() may alternate; they write through send() and read through readLine(), which
 * keeps surplus bytes in buffered_. At most one wait is outstanding, and a request collects its
 * answer first, saving an event for next(). The first failure is kept in failure_ and makes later
 * exchanges return at once. close() releases the descriptors and ends the child.
 */
#include "platform/posix/dialog_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace quorvel {

namespace proto = dialog_protocol;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

namespace {

std::string baseName(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string shown(const std::string& line) {
    constexpr std::size_t kShown = 80;
    return '"' + (line.size() > kShown ? line.substr(0, kShown) + "..." : line) + '"';
}

// Rounds up so poll does not return just short of the deadline: 2.7 ms left is cut to 2 and
// returned as 3. Under 1 ms gives 0, so callers check the clock too before they declare a timeout.
int millisecondsUntil(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(left) + 1;
}

// One pass of waitpid; true once the child is gone (reaped here or elsewhere:
// a host that reaps every child leaves us ECHILD).
bool reaped(pid_t pid, int& status) {
    for (;;) {
        const pid_t got = waitpid(pid, &status, WNOHANG);
        if (got == pid) return true;
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            // -1 marks an end whose status is unknown; describeStatus tests for it before using
            // the wait macros.
            status = -1;
            return true;
        }
        return false;
    }
}

// Checks before it looks at the clock, so even a zero limit gets one attempt.
bool reapWithin(pid_t pid, milliseconds limit, int& status) {
    const auto deadline = Clock::now() + limit;
    while (!reaped(pid, status)) {
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(milliseconds(5));
    }
    return true;
}

std::string describeStatus(int status) {
    if (status == -1) return "has ended";
    if (WIFEXITED(status)) return "exited with status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return std::string("was killed by signal ") + strsignal(WTERMSIG(status));
    return "has ended";
}

} // namespace

DialogProcess::DialogProcess(const DialogLimits& limits) : limits_(limits) {}

DialogProcess::~DialogProcess() { close(); }

bool DialogProcess::start(const std::vector<std::string>& argv) {
    program_ = argv.empty() ? std::string("the dialog program") : baseName(argv.front());
    if (argv.empty()) {
        fail("no program");
        return false;
    }
    int ends[2];
    // Close-on-exec keeps other children of the host from inheriting our end; a stray copy would
    // hide the end of file that tells the program to quit.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        fail(std::string("no socket for ") + program_ + ": " + strerror(errno));
        return false;
    }
    // If this fails wakeFd_ stays -1: wake() then does nothing and readLine polls the socket
    // alone.
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);

    // The child gets the socket as its standard input and output, keeps our
    // standard error, and nothing else: no descriptor of the host's, no
    // signal mask or handler of ours.
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    // File actions run in the order added, so the socket is copied to 0 and 1 before everything
    // from 3 up is closed.
    posix_spawn_file_actions_adddup2(&files, ends[1], 0);
    posix_spawn_file_actions_adddup2(&files, ends[1], 1);
    posix_spawn_file_actions_addclosefrom_np(&files, 3);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attributes, &signals);
    sigfillset(&signals);
    posix_spawnattr_setsigdefault(&attributes, &signals);
    // Without these flags posix_spawn ignores the mask and the default handlers set above.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn returns the error number instead of setting errno, and takes the path as given,
    // without searching PATH.
    const int error = posix_spawn(&pid, argv.front().c_str(), &files, &attributes, args.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attributes);
    ::close(ends[1]);
    if (error != 0) {
        ::close(ends[0]);
        fail("cannot start " + argv.front() + ": " + strerror(error));
        return false;
    }
    pid_ = pid;
    // The parent's copy of ends[1] is closed by now, so the child's exit shows as end of file on
    // this socket.
    socket_ = ends[0];
    // A process that stops reading must not block our writes.
    fcntl(socket_, F_SETFL, fcntl(socket_, F_GETFL) | O_NONBLOCK);
    return true;
}

// Allows the longer start limit for the answer, as the program is still starting up. An "error"
// reply with a text becomes the failure reason word for word.
bool DialogProcess::greet() {
    if (failed()) return false;
    const std::string hello = proto::compose("hello", proto::kVersion, proto::Quoted{proto::kBuildVersion});
    if (!send(hello)) return false;
    const auto reply = answer(Clock::now() + limits_.start, hello);
    if (!reply) return false;
    if (reply->is("ready", 0)) return true;
    if (reply->is("error", 1) && reply->text(0)) {
        fail(*reply->text(0));
    } else {
        fail(program_ + " answered hello with " + shown(reply->word));
    }
    return false;
}

// The pending wait is finished first because its answer arrives before this request's and would
// otherwise be taken for it.
std::optional<proto::Message> DialogProcess::request(const std::string& line) {
    if (failed() || !finishPendingWait() || !send(line)) return std::nullopt;
    return answer(Clock::now() + limits_.answer, line);
}

// Returns a saved event before asking for another. Woken leaves waitPending_ set, so the next call
// resumes the same wait and deadline instead of sending a second one. By default that deadline is
// 1,000 + 5,000 = 6,000 ms; an "idle" answer just starts a new wait.
DialogProcess::Next DialogProcess::next(proto::Message& event) {
    for (;;) {
        if (failed()) return Next::Failed;
        if (!events_.empty()) {
            event = std::move(events_.front());
            events_.erase(events_.begin());
            return Next::Event;
        }
        if (!waitPending_) {
            if (!send(proto::compose("wait", static_cast<int>(limits_.idle.count())))) return Next::Failed;
            waitPending_ = true;
            waitDeadline_ = Clock::now() + limits_.idle + limits_.answer;
        }
        std::string line;
        switch (readLine(waitDeadline_, line, true, "a wait")) {
        case Read::Woken: return Next::Woken;
        case Read::Failed: return Next::Failed;
        case Read::Line: break;
        }
        waitPending_ = false;
        auto message = proto::parse(line);
        if (message && message->is("idle", 0)) continue;
        if (!message || !message->is("event", 3) || !message->number(0) || !message->number(1) ||
            message->fields[2].quoted) {
            fail(program_ + " answered a wait with " + shown(line));
            return Next::Failed;
        }
        event = std::move(*message);
        return Next::Event;
    }
}

// A request ends the wait the process is holding: its answer, an event or
// "idle", comes first.
bool DialogProcess::finishPendingWait() {
    if (!waitPending_) return true;
    std::string line;
    if (readLine(waitDeadline_, line, false, "a wait") != Read::Line) return false;
    waitPending_ = false;
    auto message = proto::parse(line);
    if (message && message->is("idle", 0)) return true;
    if (message && message->is("event", 3) && message->number(0) && message->number(1)) {
        events_.push_back(std::move(*message));
        return true;
    }
    fail(program_ + " answered a wait with " + shown(line));
    return false;
}

// The eventfd holds a counter, so a wake sent while no one is in next() is kept for the next wait,
// and several before that merge into one.
void DialogProcess::wake() {
    if (wakeFd_ < 0) return;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(wakeFd_, &one, sizeof one);
}

// Keeps the first reason, since later errors tend to follow from it. An empty why is replaced
// because an empty failure_ means the process has not failed.
void DialogProcess::fail(const std::string& why) {
    if (failure_.empty()) failure_ = why.empty() ? program_ + " failed" : why;
}

std::optional<proto::Message> DialogProcess::answer(Clock::time_point deadline, const std::string& request) {
    std::string line;
    const std::string what = "the request " + shown(request);
    if (readLine(deadline, line, false, what.c_str()) != Read::Line) return std::nullopt;
    auto message = proto::parse(line);
    if (!message || message->word == "event" || message->word == "idle") {
        fail(program_ + " answered " + what + " with the garbled line " + shown(line));
        return std::nullopt;
    }
    return message;
}

// The socket can close shortly before the process can be reaped, hence the 200 ms. Clearing pid_
// keeps close() from signalling a number the system may have reused.
void DialogProcess::failEnded() {
    int status = -1;
    if (pid_ > 0 && reapWithin(pid_, milliseconds(200), status)) pid_ = -1;
    fail(program_ + " " + describeStatus(status));
}

// One deadline covers the whole line, however many partial writes it takes. MSG_NOSIGNAL turns a
// closed peer into an error; otherwise SIGPIPE could kill the host process.
bool DialogProcess::send(const std::string& line) {
    if (failed()) return false;
    const std::string data = line + '\n';
    const auto deadline = Clock::now() + limits_.answer;
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t put = ::send(socket_, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (put >= 0) {
            done += static_cast<std::size_t>(put);
            continue;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            failEnded();
            return false;
        }
        pollfd writable{socket_, POLLOUT, 0};
        if (poll(&writable, 1, millisecondsUntil(deadline)) == 0 && Clock::now() >= deadline) {
            fail(program_ + " stopped reading its requests");
            return false;
        }
    }
    return true;
}

// Serves a buffered line before polling: "idle\nev" yields "idle" and leaves "ev" for the next
// call. When wakeable is false a wake stays in the counter for a later wait.
DialogProcess::Read DialogProcess::readLine(Clock::time_point deadline, std::string& line, bool wakeable,
                                            const char* waitingFor) {
    for (;;) {
        if (const auto end = buffered_.find('\n'); end != std::string::npos) {
            line = buffered_.substr(0, end);
            buffered_.erase(0, end + 1);
            return Read::Line;
        }
        // Reached only with no newline buffered, so a program that never ends its line cannot grow
        // the buffer without bound.
        if (buffered_.size() > proto::kMaxLineLength) {
            fail(program_ + " sent the garbled line " + shown(buffered_));
            return Read::Failed;
        }
        pollfd watched[2] = {{socket_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        const int ready = poll(watched, wakeable && wakeFd_ >= 0 ? 2 : 1, millisecondsUntil(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0 && Clock::now() >= deadline) {
            const auto limit = std::chrono::duration_cast<milliseconds>(
                wakeable ? limits_.idle + limits_.answer : limits_.answer);
            fail(program_ + " did not answer " + waitingFor + " within " + std::to_string(limit.count()) + " ms");
            return Read::Failed;
        }
        // Reading resets the counter, or the next poll would wake again at once. Any socket data
        // stays unread for the next call.
        if (wakeable && (watched[1].revents & POLLIN)) {
            uint64_t count = 0;
            [[maybe_unused]] const ssize_t got = read(wakeFd_, &count, sizeof count);
            return Read::Woken;
        }
        // A hang-up also goes on to recv, which delivers the bytes still queued before it reports
        // the end with 0.
        if (!(watched[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        char chunk[4096];
        const ssize_t got = recv(socket_, chunk, sizeof chunk, 0);
        if (got > 0) {
            buffered_.append(chunk, static_cast<std::size_t>(got));
            continue;
        }
        if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        failEnded();
        return Read::Failed;
    }
}

void DialogProcess::close() {
    if (socket_ >= 0) {
        ::close(socket_);
        socket_ = -1;
    }
    if (wakeFd_ >= 0) {
        ::close(wakeFd_);
        wakeFd_ = -1;
    }
    // Nothing is left to reap if the program did not start or failEnded has already reaped it.
    if (pid_ <= 0) return;
    // Our end closed, the program sees the end of its requests and quits;
    // one that has failed is not waited for.
    int status = 0;
    if (failed() || !reapWithin(pid_, limits_.exit, status)) {
        kill(pid_, SIGKILL);
        // Reaps the killed child as well, so it does not remain as a zombie in the host.
        reapWithin(pid_, limits_.exit, status);
    }
    pid_ = -1;
}

} // namespace quorvel
