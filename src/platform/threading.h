#pragma once
#include <functional>
#include <memory>

#include "platform/system_time.h"

namespace quorvel {

// A thread run to its end and waited for without limit (CreateThread,
// WaitForSingleObject, CloseHandle).
class Thread {
public:
    Thread();
    ~Thread();   // waits for a thread still running
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // False when the thread could not be created; nothing runs then.
    bool start(std::function<void()> body, ThreadPriority priority = ThreadPriority::Normal);
    // Waits for the end and releases the handle; returns at once without a thread.
    void join();
    bool started() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// An unowned, unnamed mutex (CreateMutex).
class Mutex {
public:
    Mutex();
    ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;
    void lock();
    void unlock();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// An auto-reset event, created non-signalled: several sets before a wait
// release one wait.
class AutoResetEvent {
public:
    AutoResetEvent();
    ~AutoResetEvent();
    AutoResetEvent(const AutoResetEvent&) = delete;
    AutoResetEvent& operator=(const AutoResetEvent&) = delete;
    void set();
    void wait();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace quorvel
