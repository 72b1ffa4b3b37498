// Run-time library loading on Windows.
#include <windows.h>

#include "platform/library_loader.h"
#include "platform/win32/system_message.h"

namespace quorvel {

// Loads DLLs by name and looks up their functions, with the HMODULE passed around as a void
// pointer; a null library yields no symbol and is ignored on unload.
void* SystemLibraries::load(const char* name) { return reinterpret_cast<void*>(LoadLibraryA(name)); }

void* SystemLibraries::symbol(void* library, const char* name) {
    if (!library) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void SystemLibraries::unload(void* library) {
    if (library) FreeLibrary(static_cast<HMODULE>(library));
}

// Ask on the failing thread, before another Windows call replaces its last-error value.
std::string SystemLibraries::lastError(const char* name) {
    return std::string(name) + ": " + systemMessage(GetLastError());
}

std::string SystemLibraries::fileName(const char* name) const { return name; }

} // namespace quorvel
