/*
 * Drives a private X server for dialog tests by running external programs, each under a time
 * limit. Constructing the display starts Xvfb and points DISPLAY at it, so programs launched
 * afterwards open their windows there; destruction stops the server and puts DISPLAY back. Windows
 * are found by title through xdotool, and the id found is then passed to the calls that press
 * keys, click, close or take pictures. These helpers go through one runner that collects a tool's
 * output and exit status, while waiting for windows is repeated polling against a deadline.
 */
#include "virtual_display.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace quorvel::test {

namespace {

using Clock = std::chrono::steady_clock;

// Starts a program found through PATH with empty standard input, and its output sent to outputFd,
// or discarded when that is negative. Returns -1 if it could not be started; otherwise the caller
// must reap the pid.
pid_t spawn(const std::vector<std::string>& argv, int outputFd, int keepFd = -1) {
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    if (outputFd >= 0) {
        posix_spawn_file_actions_adddup2(&files, outputFd, 1);
        posix_spawn_file_actions_adddup2(&files, outputFd, 2);
    } else {
        posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
    }
    // Duplicating a descriptor onto itself clears close-on-exec in the child alone, so the program
    // inherits this one under the same number while the parent's copy stays close-on-exec.
    if (keepFd >= 0) posix_spawn_file_actions_adddup2(&files, keepFd, keepFd);
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    const int error = posix_spawnp(&pid, argv.front().c_str(), &files, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    return error == 0 ? pid : -1;
}

// Polls rather than blocks, so a stuck child cannot hang the tests. True also when waitpid reports
// that there is nothing to wait for; false means the child is still running.
bool reapWithin(pid_t pid, std::chrono::milliseconds limit, int& status) {
    const auto deadline = Clock::now() + limit;
    for (;;) {
        const pid_t got = waitpid(pid, &status, WNOHANG);
        if (got == pid || (got < 0 && errno != EINTR)) return true;
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
}

// Asks first, then kills after 3 seconds. Both paths reap, because an unreaped child would remain
// in /proc as a zombie.
void stop(pid_t pid) {
    int status = 0;
    kill(pid, SIGTERM);
    if (!reapWithin(pid, 3s, status)) {
        kill(pid, SIGKILL);
        reapWithin(pid, 3s, status);
    }
}

} // namespace

ToolRun runTool(const std::vector<std::string>& argv, std::chrono::milliseconds limit) {
    ToolRun run;
    int output[2];
    if (pipe2(output, O_CLOEXEC) != 0) return run;
    const pid_t pid = spawn(argv, output[1]);
    // While the parent held this write end, read would never report end of file after the tool
    // exits.
    close(output[1]);
    if (pid < 0) {
        close(output[0]);
        return run;
    }
    const auto deadline = Clock::now() + limit;
    char chunk[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd readable{output[0], POLLIN, 0};
        // The remaining time is worked out anew each round, so a tool that keeps printing cannot
        // stretch the limit.
        if (left <= 0 || poll(&readable, 1, static_cast<int>(left)) == 0) {
            kill(pid, SIGKILL);
            break;
        }
        const ssize_t got = read(output[0], chunk, sizeof chunk);
        if (got <= 0) break;
        run.output.append(chunk, static_cast<size_t>(got));
    }
    close(output[0]);
    int status = 0;
    // End of output is not yet exit: a tool may close its output and run on, so it gets 3 more
    // seconds.
    if (!reapWithin(pid, 3s, status)) {
        kill(pid, SIGKILL);
        reapWithin(pid, 3s, status);
        return run;
    }
    // A tool that was killed by a signal or ran past the deadline leaves status at its initial
    // value.
    if (Clock::now() < deadline && WIFEXITED(status)) run.status = WEXITSTATUS(status);
    return run;
}

// The condition is tested before the clock, so it runs at least once even with a zero limit. A
// slow condition can overrun the limit, as it is not interrupted.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (!condition()) {
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// Lists direct children only, zombies included. A process that vanishes during the scan has no
// readable stat and is skipped.
std::vector<pid_t> childProcesses(const std::string& name) {
    std::vector<pid_t> found;
    const std::string self = std::to_string(getpid());
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        // pid (comm) state ppid ...
        const auto open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        const std::string comm = line.substr(open + 1, close - open - 1);
        // The name may itself hold spaces or parentheses, hence the last ')'. From "812
        // (spuQuorvel-conf) S 640", comm is "spuQuorvel-conf", the rest starts at "S 640", and
        // stoi later reads 812.
        std::istringstream rest(line.substr(close + 2));
        std::string state, parent;
        rest >> state >> parent;
        // The kernel keeps 15 characters of a program's name.
        if (parent == self && name.compare(0, 15, comm) == 0) found.push_back(std::stoi(line));
    }
    return found;
}

VirtualDisplay::VirtualDisplay() {
    if (const char* display = std::getenv("DISPLAY")) {
        hadDisplay_ = true;
        savedDisplay_ = display;
    }
    // Xvfb picks a free display number itself and writes it to us.
    int number[2];
    if (pipe2(number, O_CLOEXEC) != 0) return;
    pid_ = spawn({"Xvfb", "-displayfd", std::to_string(number[1]), "-nolisten", "tcp", "-screen", "0", "1024x768x24"},
                 -1, number[1]);
    // With only Xvfb holding the write end, its early exit shows as end of file instead of using
    // up the 15 seconds.
    close(number[1]);
    std::string digits;
    pollfd readable{number[0], POLLIN, 0};
    const auto deadline = Clock::now() + 15s;
    while (pid_ > 0 && digits.find('\n') == std::string::npos && Clock::now() < deadline) {
        if (poll(&readable, 1, 100) <= 0) continue;
        char chunk[32];
        const ssize_t got = read(number[0], chunk, sizeof chunk);
        if (got <= 0) break;
        digits.append(chunk, static_cast<size_t>(got));
    }
    close(number[0]);
    // The newline proves the number is complete; without it the server is stopped and the
    // environment stays untouched.
    if (pid_ < 0 || digits.find('\n') == std::string::npos) {
        if (pid_ > 0) stop(pid_);
        pid_ = -1;
        return;
    }
    name_ = digits.substr(0, digits.find('\n'));
    name_.insert(name_.begin(), ':');
    setenv("DISPLAY", name_.c_str(), 1);
    // Otherwise GTK could choose a Wayland session over the private X display.
    unsetenv("WAYLAND_DISPLAY");
    // No window manager runs here to draw title bars, so GTK is told to draw its own.
    setenv("GTK_CSD", "1", 1);
}

VirtualDisplay::~VirtualDisplay() {
    if (pid_ > 0) stop(pid_);
    unsetenv("GTK_CSD");
    if (hadDisplay_) {
        setenv("DISPLAY", savedDisplay_.c_str(), 1);
    } else {
        unsetenv("DISPLAY");
    }
}

std::vector<std::string> VirtualDisplay::windows(const std::string& title) const {
    // xdotool matches a regular expression; the captions have none of its
    // special characters but the dot.
    std::string pattern = "^";
    for (const char c : title) {
        if (std::strchr(".[]()*+?^$|\\", c)) pattern += '\\';
        pattern += c;
    }
    // Anchored at both ends, so "spuQuorvel" does not match a longer title containing it.
    pattern += '$';
    const ToolRun found = runTool({"xdotool", "search", "--onlyvisible", "--name", pattern}, 5s);
    std::vector<std::string> ids;
    std::istringstream lines(found.output);
    for (std::string id; std::getline(lines, id);)
        if (!id.empty()) ids.push_back(id);
    return ids;
}

std::string VirtualDisplay::waitForWindow(const std::string& title, std::chrono::milliseconds limit) const {
    std::string window;
    waitUntil(
        [&] {
            const auto found = windows(title);
            // Two windows with the same title count as not found, since either could be the wrong
            // one.
            if (found.size() == 1) window = found.front();
            return !window.empty();
        },
        limit);
    return window;
}

bool VirtualDisplay::waitForNoWindow(const std::string& title, std::chrono::milliseconds limit) const {
    return waitUntil([&] { return windows(title).empty(); }, limit);
}

bool VirtualDisplay::focus(const std::string& window) const {
    // No window manager gives the keyboard to a new window; the test does.
    return runTool({"xdotool", "windowfocus", "--sync", window}, 5s).status == 0;
}

// Splits at whitespace, one argument per chord: "shift+Tab space" is two presses. They go to
// whichever window has the focus, hence the focus call first.
bool VirtualDisplay::key(const std::string& window, const std::string& keys) const {
    std::vector<std::string> argv = {"xdotool", "key", "--delay", "30"};
    std::istringstream each(keys);
    for (std::string key; each >> key;) argv.push_back(key);
    return focus(window) && runTool(argv, 5s).status == 0;
}

bool VirtualDisplay::type(const std::string& window, const std::string& text) const {
    return focus(window) && runTool({"xdotool", "type", "--delay", "30", text}, 10s).status == 0;
}

// Coordinates count from the window's top left corner.
bool VirtualDisplay::click(const std::string& window, int x, int y) const {
    if (!focus(window)) return false;
    const ToolRun run = runTool({"xdotool", "mousemove", "--window", window, std::to_string(x),
                                 std::to_string(y), "click", "1"},
                                5s);
    if (run.status != 0) ADD_FAILURE() << "xdotool click: " << run.status << " " << run.output;
    return run.status == 0;
}

bool VirtualDisplay::closeBox(const std::string& window) const {
    return runTool({QUORVEL_CLOSE_BOX_PATH, window}, 5s).status == 0;
}

bool VirtualDisplay::screenshot(const std::string& window, const std::string& pngPath) const {
    // A window is found once it is mapped; its first frame follows.
    std::this_thread::sleep_for(300ms);
    std::filesystem::create_directories(std::filesystem::path(pngPath).parent_path());
    return runTool({"import", "-window", window, pngPath}, 15s).status == 0;
}

} // namespace quorvel::test
