// The DLL's own extra reference while its output is open.
#include <windows.h>

#include <atomic>

#include "platform/library_pin.h"

namespace quorvel::platform {

namespace {

std::atomic<HMODULE> held{nullptr};

} // namespace

void holdThisLibrary() {
    if (held.load()) return;
    HMODULE module = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCSTR>(&holdThisLibrary),
                            &module)) {
        return;
    }
    // A second hold in a race gives its reference back.
    HMODULE none = nullptr;
    if (!held.compare_exchange_strong(none, module)) FreeLibrary(module);
}

// The host still holds its own reference while it calls us, so this never
// unloads the code it runs in.
void releaseThisLibrary() {
    if (HMODULE module = held.exchange(nullptr)) FreeLibrary(module);
}

} // namespace quorvel::platform
