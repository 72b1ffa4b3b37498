/*
 * Wraps a std::recursive_mutex in a heap object; a thread must unlock as often as it locked.
 */
#include "platform/recursive_lock.h"

#include <mutex>
#include <new>

namespace quorvel::platform {

struct RecursiveLock {
    std::recursive_mutex mutex;
};

// Null when memory runs out, not an exception.
RecursiveLock* createRecursiveLock() { return new (std::nothrow) RecursiveLock; }
void deleteRecursiveLock(RecursiveLock* lock) { delete lock; }
void lockRecursive(RecursiveLock& lock) { lock.mutex.lock(); }
void unlockRecursive(RecursiveLock& lock) { lock.mutex.unlock(); }

} // namespace quorvel::platform
