/*
 * Keeps the process-wide lock as an atomic pointer beside an atomic flag that announces interest
 * in it. Direct callers and the port used by the output clocks go through the same enter and
 * leave, so both see one lock and one flag. While the pointer is null, enter and leave touch only
 * the flag.
 */
#include "plugin/global_lock.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "output/output_control.h"
#include "platform/recursive_lock.h"

namespace quorvel {

namespace {

std::atomic<platform::RecursiveLock*> theLock{nullptr};
std::atomic<bool> wanted{false};

} // namespace

void createGlobalLock() {
    // A second SPUinit keeps the lock it has: another thread may hold it.
    if (theLock.load() == nullptr) theLock.store(platform::createRecursiveLock());
}

void deleteGlobalLock() { platform::deleteRecursiveLock(theLock.exchange(nullptr)); }

void enterGlobalLock() {
    // Set before the call that may block, so the thread holding the lock can see that another one
    // wants it.
    wanted.store(true);
    if (platform::RecursiveLock* lock = theLock.load()) platform::lockRecursive(*lock);
}

void leaveGlobalLock() {
    if (platform::RecursiveLock* lock = theLock.load()) platform::unlockRecursive(*lock);
    wanted.store(false);
}

bool lockWanted() { return wanted.load(); }

GlobalLockPort& globalLockPort() {
    class Port final : public GlobalLockPort {
    public:
        void enter() override { enterGlobalLock(); }
        void leave() override { leaveGlobalLock(); }
        bool wanted() const override { return lockWanted(); }
        // The qualified name is needed: inside the class, wanted means the member function.
        void setWanted(bool value) override { quorvel::wanted.store(value); }
    };
    static Port port;
    return port;
}

void GlobalWaitLock::yield() { std::this_thread::yield(); }

uint32_t GlobalWaitLock::nowMs() {
    // Cut to 32 bits, the count wraps after about 49.7 days, so callers must compare times by
    // unsigned difference: from 0xFFFFFFF0 to 0x10 is 32 ms.
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

} // namespace quorvel
