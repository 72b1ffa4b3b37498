// Run-time library loading on Windows.
#include <windows.h>

#include "platform/library_loader.h"

namespace quorvel {

void* SystemLibraries::load(const char* name) { return reinterpret_cast<void*>(LoadLibraryA(name)); }

void* SystemLibraries::symbol(void* library, const char* name) {
    if (!library) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void SystemLibraries::unload(void* library) {
    if (library) FreeLibrary(static_cast<HMODULE>(library));
}

} // namespace quorvel
