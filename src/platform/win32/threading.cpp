// Threads, mutex and auto-reset event on Windows (kernel32).
#include <windows.h>

#include "platform/threading.h"

namespace quorvel {

namespace {

// Wraps kernel32 threads, mutexes and events, each object owning one handle. Thread::start hands
// runBody a pointer to the function kept in Impl, so Impl must outlive the thread; the destructor
// joins before Impl goes to keep that true.
DWORD WINAPI runBody(LPVOID argument) {
    auto* body = static_cast<std::function<void()>*>(argument);
    (*body)();
    return 0;
}

// Inheritable handles without a security descriptor, unnamed.
SECURITY_ATTRIBUTES inheritable() {
    SECURITY_ATTRIBUTES attributes{};
    attributes.nLength = sizeof attributes;
    attributes.lpSecurityDescriptor = nullptr;
    attributes.bInheritHandle = TRUE;
    return attributes;
}

} // namespace

struct Thread::Impl {
    HANDLE handle = nullptr;
    std::function<void()> body;
};

Thread::Thread() : impl_(std::make_unique<Impl>()) {}
Thread::~Thread() { join(); }

bool Thread::start(std::function<void()> body, ThreadPriority priority) {
    // Only join clears the handle, so a thread whose body has returned still blocks a new start
    // until it is joined.
    if (impl_->handle) return false;
    impl_->body = std::move(body);
    DWORD id = 0;
    impl_->handle = CreateThread(nullptr, 0, &runBody, &impl_->body, 0, &id);
    if (!impl_->handle) return false;
    // The thread is already running here, so its body may begin at normal priority.
    if (priority == ThreadPriority::AboveNormal) SetThreadPriority(impl_->handle, THREAD_PRIORITY_ABOVE_NORMAL);
    if (priority == ThreadPriority::TimeCritical) SetThreadPriority(impl_->handle, THREAD_PRIORITY_TIME_CRITICAL);
    return true;
}

// Called from the body itself, this would wait forever. A second join finds no handle and returns
// at once.
void Thread::join() {
    if (!impl_->handle) return;
    WaitForSingleObject(impl_->handle, INFINITE);
    CloseHandle(impl_->handle);
    impl_->handle = nullptr;
}

bool Thread::started() const { return impl_->handle != nullptr; }

struct Mutex::Impl {
    HANDLE handle = nullptr;
};

Mutex::Mutex() : impl_(std::make_unique<Impl>()) {
    SECURITY_ATTRIBUTES attributes = inheritable();
    impl_->handle = CreateMutexA(&attributes, FALSE, nullptr);
}
Mutex::~Mutex() {
    if (impl_->handle) CloseHandle(impl_->handle);
}
// The owning thread may lock again without blocking, but owes one unlock for each lock.
void Mutex::lock() { WaitForSingleObject(impl_->handle, INFINITE); }
void Mutex::unlock() { ReleaseMutex(impl_->handle); }

struct AutoResetEvent::Impl {
    HANDLE handle = nullptr;
};

AutoResetEvent::AutoResetEvent() : impl_(std::make_unique<Impl>()) {
    SECURITY_ATTRIBUTES attributes = inheritable();
    // Auto-reset and initially unset: a set with no waiter is kept for the next wait, and several
    // such sets count as one.
    impl_->handle = CreateEventA(&attributes, FALSE, FALSE, nullptr);
}
AutoResetEvent::~AutoResetEvent() {
    if (impl_->handle) CloseHandle(impl_->handle);
}
void AutoResetEvent::set() { SetEvent(impl_->handle); }
void AutoResetEvent::wait() { WaitForSingleObject(impl_->handle, INFINITE); }

} // namespace quorvel
