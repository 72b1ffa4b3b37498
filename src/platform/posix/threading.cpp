// Threads, mutex and auto-reset event on Linux, over the standard library.
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/threading.h"

namespace quorvel {

struct Thread::Impl {
    std::thread thread;
};

Thread::Thread() : impl_(std::make_unique<Impl>()) {}
Thread::~Thread() { join(); }

bool Thread::start(std::function<void()> body, ThreadPriority priority) {
    // A thread whose body has ended still counts as started until join, so a second start needs a
    // join first.
    if (impl_->thread.joinable()) return false;
    try {
        impl_->thread = std::thread([body = std::move(body), priority] {
            // Set from inside the new thread because the call acts on the thread that makes it.
            // Normal leaves the inherited niceness alone.
            if (priority != ThreadPriority::Normal) SystemTime().setCurrentThreadPriority(priority);
            body();
        });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void Thread::join() {
    if (impl_->thread.joinable()) impl_->thread.join();
}

bool Thread::started() const { return impl_->thread.joinable(); }

struct Mutex::Impl {
    std::mutex mutex;
};

Mutex::Mutex() : impl_(std::make_unique<Impl>()) {}
Mutex::~Mutex() = default;
void Mutex::lock() { impl_->mutex.lock(); }
void Mutex::unlock() { impl_->mutex.unlock(); }

struct AutoResetEvent::Impl {
    std::mutex mutex;
    std::condition_variable changed;
    bool signalled = false;
};

AutoResetEvent::AutoResetEvent() : impl_(std::make_unique<Impl>()) {}
AutoResetEvent::~AutoResetEvent() = default;

void AutoResetEvent::set() {
    {
        std::lock_guard<std::mutex> guard(impl_->mutex);
        impl_->signalled = true;
    }
    // Notified after the mutex is released, so the woken waiter need not block on it.
    impl_->changed.notify_one();
}

void AutoResetEvent::wait() {
    std::unique_lock<std::mutex> guard(impl_->mutex);
    // The flag, not the notification, carries the signal: a set made before the wait returns at
    // once, and a spurious wake-up goes back to sleep.
    impl_->changed.wait(guard, [this] { return impl_->signalled; });
    // Cleared under the same lock, so one signal releases a single waiter.
    impl_->signalled = false;
}

} // namespace quorvel
