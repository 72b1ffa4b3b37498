/*
 * Wraps a Windows critical section, which its owning thread may enter again, in a heap object.
 * Each lock needs its own unlock, and creation returns null when memory runs out.
 */
#include "platform/recursive_lock.h"

#include <new>

#include <windows.h>

namespace quorvel::platform {

struct RecursiveLock {
    CRITICAL_SECTION section;
};

RecursiveLock* createRecursiveLock() {
    RecursiveLock* lock = new (std::nothrow) RecursiveLock;
    if (lock) InitializeCriticalSection(&lock->section);
    return lock;
}

void deleteRecursiveLock(RecursiveLock* lock) {
    if (!lock) return;
    DeleteCriticalSection(&lock->section);
    delete lock;
}

void lockRecursive(RecursiveLock& lock) { EnterCriticalSection(&lock.section); }
void unlockRecursive(RecursiveLock& lock) { LeaveCriticalSection(&lock.section); }

} // namespace quorvel::platform
