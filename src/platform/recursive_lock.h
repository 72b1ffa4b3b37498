#pragma once

namespace quorvel::platform {

// A lock that the thread holding it may take again (a critical section).
struct RecursiveLock;

RecursiveLock* createRecursiveLock();
void deleteRecursiveLock(RecursiveLock* lock);
void lockRecursive(RecursiveLock& lock);
void unlockRecursive(RecursiveLock& lock);

} // namespace quorvel::platform
