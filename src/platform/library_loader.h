#pragma once
#include <string>

namespace quorvel {

// Run-time library loading (LoadLibraryA, GetProcAddress, FreeLibrary).
class LibraryLoader {
public:
    virtual ~LibraryLoader() = default;
    // nullptr when the library cannot be loaded.
    virtual void* load(const char* name) = 0;
    virtual void* symbol(void* library, const char* name) = 0;
    virtual void unload(void* library) = 0;
    // Why load(name) or a symbol lookup in it just failed on this thread, in
    // words that name the file; asked right after the failure.
    virtual std::string lastError(const char* name) { return std::string(name) + " cannot be loaded"; }
    // The file a name stands for here.
    virtual std::string fileName(const char* name) const { return name; }
};

// The operating system's loader. On Linux the Windows names the plug-in asks
// for map to their Linux libraries ("SDL.dll" -> libSDL-1.2.so.0).
class SystemLibraries final : public LibraryLoader {
public:
    void* load(const char* name) override;
    void* symbol(void* library, const char* name) override;
    void unload(void* library) override;
    std::string lastError(const char* name) override;
    std::string fileName(const char* name) const override;
};

} // namespace quorvel
