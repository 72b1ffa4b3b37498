/*
 * Opens a shared library and copies the addresses of its exports into structs of function
 * pointers. load() is the only way to get a PluginLibrary, and the object owns the dlopen handle
 * until its destructor closes it. Pointers filled in by resolve() must therefore not be called
 * once the object is gone.
 */
#include "quorvel/plugin_library.h"

#include <dlfcn.h>

#include <filesystem>

namespace quorvel::tool {

std::unique_ptr<PluginLibrary> PluginLibrary::load(const std::string& path, std::string& error) {
    // A bare file name would make dlopen search the library path instead.
    std::string openPath = path.find('/') == std::string::npos ? "./" + path : path;
    std::error_code ec;
    // Checked apart from dlopen so that a missing file gets its own message. With ec a file system
    // error does not throw and counts as missing.
    if (!std::filesystem::exists(openPath, ec)) {
        error = "no plug-in at " + path;
        return nullptr;
    }
    // Clears any error left by an earlier call, so the text read below belongs to this dlopen.
    dlerror();
    // RTLD_NOW makes unresolved functions fail here and not at their first call. RTLD_LOCAL keeps
    // the library's symbols from serving libraries loaded later.
    void* handle = dlopen(openPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // Reading dlerror also clears it, so the one result is kept for both uses.
        const char* why = dlerror();
        error = "cannot load " + path + ": " + (why ? why : "unknown loader error");
        return nullptr;
    }
    // The constructor is private, out of reach of std::make_unique.
    return std::unique_ptr<PluginLibrary>(new PluginLibrary(handle, path));
}

PluginLibrary::~PluginLibrary() { dlclose(handle_); }

void* PluginLibrary::symbol(const char* name) const { return dlsym(handle_, name); }

// The chain stops at the first name not found, so out is complete only when this returns true.
bool PluginLibrary::resolve(Identity& out, std::string& missing) const {
    return bind("PSEgetLibName", out.getLibName, missing) &&
           bind("PSEgetLibType", out.getLibType, missing) &&
           bind("PSEgetLibVersion", out.getLibVersion, missing);
}

// Without SPUrender, for example, missing is "SPUrender" and the slots for render, async and
// registerCallback stay untouched.
bool PluginLibrary::resolve(SpuExports& out, std::string& missing) const {
    return bind("SPUinit", out.init, missing) &&
           bind("SPUopen", out.open, missing) &&
           bind("SPUclose", out.close, missing) &&
           bind("SPUshutdown", out.shutdown, missing) &&
           bind("SPUwriteRegister", out.writeRegister, missing) &&
           bind("SPUreadRegister", out.readRegister, missing) &&
           bind("SPUwriteDMA", out.writeDMA, missing) &&
           bind("SPUreadDMA", out.readDMA, missing) &&
           bind("SPUwriteDMAMem", out.writeDMAMem, missing) &&
           bind("SPUreadDMAMem", out.readDMAMem, missing) &&
           bind("SPUfreeze", out.freeze, missing) &&
           bind("SPUplayADPCMchannel", out.playADPCMchannel, missing) &&
           bind("SPUplayCDDAchannel", out.playCDDAchannel, missing) &&
           bind("SPUrender", out.render, missing) &&
           bind("SPUasync", out.async, missing) &&
           bind("SPUregisterCallback", out.registerCallback, missing);
}

std::string defaultPluginPath() {
    std::error_code ec;
    // The link leads to the running executable. If it cannot be read, the current directory is
    // used.
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    const auto dir = ec ? std::filesystem::current_path() : self.parent_path();
    return (dir / "libspuQuorvel.so").string();
}

} // namespace quorvel::tool
