#pragma once

namespace quorvel {

// Run-time library loading (LoadLibraryA, GetProcAddress, FreeLibrary).
class LibraryLoader {
public:
    virtual ~LibraryLoader() = default;
    // nullptr when the library cannot be loaded.
    virtual void* load(const char* name) = 0;
    virtual void* symbol(void* library, const char* name) = 0;
    virtual void unload(void* library) = 0;
};

// The operating system's loader. On Linux the Windows names the plug-in asks
// for map to their Linux libraries ("SDL.dll" -> libSDL-1.2.so.0).
class SystemLibraries final : public LibraryLoader {
public:
    void* load(const char* name) override;
    void* symbol(void* library, const char* name) override;
    void unload(void* library) override;
};

} // namespace quorvel
