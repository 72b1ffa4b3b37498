// Run-time library loading on Linux.
#include <dlfcn.h>

#include <cstring>

#include "platform/library_loader.h"
#include "platform/library_names.h"

namespace quorvel {

namespace {

const char* linuxName(const char* name) {
    if (std::strcmp(name, "SDL.dll") == 0) return kSdlLibraryFile;
    return name;
}

} // namespace

// SDL 1.2 stays mapped once loaded: SDL_Quit leaves a little state behind
// that a reloaded library cannot find again, so a host that opens and
// closes the output lost 40 bytes at every close. Unloading it only drops
// the reference.
void* SystemLibraries::load(const char* name) {
    const char* file = linuxName(name);
    const int keep = std::strcmp(file, kSdlLibraryFile) == 0 ? RTLD_NODELETE : 0;
    return dlopen(file, RTLD_NOW | RTLD_LOCAL | keep);
}

void* SystemLibraries::symbol(void* library, const char* name) {
    return library ? dlsym(library, name) : nullptr;
}

void SystemLibraries::unload(void* library) {
    if (library) dlclose(library);
}

// dlerror keeps the last failure per thread and already names the file.
std::string SystemLibraries::lastError(const char* name) {
    const char* why = dlerror();
    return why ? why : std::string(linuxName(name)) + " cannot be loaded";
}

std::string SystemLibraries::fileName(const char* name) const { return linuxName(name); }

} // namespace quorvel
