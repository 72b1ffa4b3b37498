// Run-time library loading on Linux.
#include <dlfcn.h>

#include <cstring>

#include "platform/library_loader.h"

namespace quorvel {

namespace {

const char* linuxName(const char* name) {
    if (std::strcmp(name, "SDL.dll") == 0) return "libSDL-1.2.so.0";
    return name;
}

} // namespace

void* SystemLibraries::load(const char* name) { return dlopen(linuxName(name), RTLD_NOW | RTLD_LOCAL); }

void* SystemLibraries::symbol(void* library, const char* name) {
    return library ? dlsym(library, name) : nullptr;
}

void SystemLibraries::unload(void* library) {
    if (library) dlclose(library);
}

} // namespace quorvel
