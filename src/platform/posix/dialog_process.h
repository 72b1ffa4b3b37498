#pragma once
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/posix/dialog_protocol.h"

namespace quorvel {

// How long the dialog process may take. A process that misses one of these
// has failed: the plug-in ends it and never waits for it again.
struct DialogLimits {
    std::chrono::milliseconds start{10000};     // from the start to hello's answer (GTK's start-up)
    std::chrono::milliseconds answer{5000};     // any other answer
    std::chrono::milliseconds idle{1000};       // a wait's answer "idle" comes after this
    std::chrono::milliseconds exit{2000};       // from closing the channel to the process's end
};

// The plug-in's end of one dialog process: started without a shell, its
// standard input and output one socket to us, its standard error ours, no
// other descriptor. Requests go one at a time; every answer comes within a
// limit, or the process has failed. Only one thread talks to it; any
// thread may wake that one.
class DialogProcess {
public:
    explicit DialogProcess(const DialogLimits& limits);
    ~DialogProcess();   // close()
    DialogProcess(const DialogProcess&) = delete;
    DialogProcess& operator=(const DialogProcess&) = delete;

    // argv[0] is the program's path; false (and failure()) if it cannot run.
    bool start(const std::vector<std::string>& argv);

    // hello: the program speaks our protocol, comes from our build, and its
    // window system opened; otherwise failure() says which of these failed.
    bool greet();

    // One request and its answer; empty once the process has failed. An
    // answer "error ..." is an answer: the caller decides what it means.
    std::optional<dialog_protocol::Message> request(const std::string& line);

    // The next user action ("event ..."), keeping a wait pending across
    // calls. Woken: wake() was called; Failed: the process has failed.
    enum class Next { Event, Woken, Failed };
    Next next(dialog_protocol::Message& event);
    void wake();

    // The reason, in words, once a request or wait has failed.
    bool failed() const { return !failure_.empty(); }
    const std::string& failure() const { return failure_; }
    // Marks the process failed (an answer that makes no sense to the caller).
    void fail(const std::string& why);

    // Closes the channel and waits, within the limit, for the process to end;
    // then kills it. Safe to call twice.
    void close();
    pid_t pid() const { return pid_; }
    // The program's file name, for messages.
    const std::string& program() const { return program_; }

private:
    enum class Read { Line, Woken, Failed };
    Read readLine(std::chrono::steady_clock::time_point deadline, std::string& line, bool wakeable,
                  const char* waitingFor);
    bool send(const std::string& line);
    // The channel broke: reaps the process if it has ended and fails with
    // how it ended.
    void failEnded();
    std::optional<dialog_protocol::Message> answer(std::chrono::steady_clock::time_point deadline,
                                                   const std::string& request);
    bool finishPendingWait();

    DialogLimits limits_;
    pid_t pid_ = -1;
    int socket_ = -1;
    int wakeFd_ = -1;
    std::string program_;
    std::string buffered_;
    std::vector<dialog_protocol::Message> events_;
    bool waitPending_ = false;
    std::chrono::steady_clock::time_point waitDeadline_{};
    std::string failure_;
};

} // namespace quorvel
