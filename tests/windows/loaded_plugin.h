#pragma once
// The plug-in as a Windows host sees it: LoadLibraryA, GetProcAddress and
// the two calling conventions; plus the host-side tools the cases share
// (captured standard streams, the settings key).
#include <windows.h>

#include <cstdint>
#include <string>

#include "fake_sdl/fake_sdl_record.h"

namespace qvtest {

// Every export, in the order of the Linux version script.
extern const char* const kExportNames[];
extern const int kExportCount;

class LoadedPlugin {
public:
    LoadedPlugin();    // loads spuQuorvel.dll from beside this program
    ~LoadedPlugin();   // and unloads it, so each case starts with fresh statics
    LoadedPlugin(const LoadedPlugin&) = delete;
    LoadedPlugin& operator=(const LoadedPlugin&) = delete;

    bool loaded() const { return module_ != nullptr; }
    void* symbol(const char* name) const;
    // FreeLibrary now, whatever the plug-in still has open; FreeLibrary's
    // result.
    bool unload();

    // The PSEmu family is __stdcall, the SPU_ family __cdecl.
    template <typename R, typename... A>
    R pse(const char* name, A... args) const {
        using Fn = R(__stdcall*)(A...);
        return reinterpret_cast<Fn>(symbol(name))(args...);
    }
    template <typename R, typename... A>
    R alt(const char* name, A... args) const {
        using Fn = R(__cdecl*)(A...);
        return reinterpret_cast<Fn>(symbol(name))(args...);
    }

    // SPUinit and register writes log lines on standard output; these keep
    // them out of the report.
    long quietInit() const;
    void writeRegister(unsigned long address, unsigned short value) const;
    unsigned short readRegister(unsigned long address) const;

private:
    HMODULE module_ = nullptr;
};

// Redirects a standard stream (1 or 2) into a temporary file until finish,
// which returns what was written. The plug-in shares this program's C
// runtime (msvcrt.dll), so its printf lands there too.
class CapturedStream {
public:
    explicit CapturedStream(int fd);
    ~CapturedStream();
    std::string finish();

private:
    int fd_;
    int saved_ = -1;
    std::string path_;
};

// The stand-in SDL.dll (fake-sdl/ beside this program) put on the DLL search
// path and held loaded for the life of this object, its record zeroed.
class FakeSdlOnSearchPath {
public:
    FakeSdlOnSearchPath();
    ~FakeSdlOnSearchPath();
    FakeSdlOnSearchPath(const FakeSdlOnSearchPath&) = delete;
    FakeSdlOnSearchPath& operator=(const FakeSdlOnSearchPath&) = delete;
    // Null when the stand-in could not be loaded.
    FakeSdlRecord* record() const { return record_; }

private:
    HMODULE module_ = nullptr;
    FakeSdlRecord* record_ = nullptr;
};

// HKEY_CURRENT_USER\Software\Vision Thing\PSEmu Pro\SPU\spuQuorvel.
extern const char* const kSettingsKey;
void deleteSettingsKey();
void writeSetting(const char* name, uint32_t value);
// False if the value is absent; type receives the registry type.
bool readSetting(const char* name, uint32_t& value, DWORD& type);

// Voice 0 keyed on at a block that is also the interrupt address: the first
// frame the Mixer mixes raises the interrupt, so the callback shows that the
// clock ticked and the Mixer wrote to its device. (A device that failed to
// open takes the frames too and drops them; devices_test.cpp watches the
// real positions move.) Again after the interrupt was acknowledged, it
// raises the next one.
void keyOnAtTheIrqAddress(const LoadedPlugin& plugin);

} // namespace qvtest
