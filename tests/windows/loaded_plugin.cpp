/*
 * Gives the tests their grip on the plug-in: it loads the DLL lying beside the test program, finds
 * exports by name and calls them with their console output captured. The register and init helpers
 * all work alike, building a CapturedStream, making the call and finishing the stream.
 * FakeSdlOnSearchPath has to exist before the plug-in looks for SDL.dll, since it changes the
 * process's search path. The settings helpers at the end share one registry key of the current
 * user.
 */
#include "loaded_plugin.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <vector>

#include "check.h"
#include "core/registers.h"

namespace qvtest {

const char* const kExportNames[] = {
    "PSEgetLibName", "PSEgetLibType", "PSEgetLibVersion",
    "SPUinit", "SPUopen", "SPUclose", "SPUshutdown", "SPUtest", "SPUconfigure", "SPUabout",
    "SPUwriteRegister", "SPUreadRegister", "SPUwriteDMA", "SPUreadDMA", "SPUwriteDMAMem", "SPUreadDMAMem",
    "SPUfreeze", "SPUplayADPCMchannel", "SPUplayCDDAchannel", "SPUrender",
    "SPUregisterCallback", "SPUregisterCDDAVolume", "SPUasync", "SPUupdate",
    "SPUgetOne", "SPUputOne", "SPUsetAddr", "SPUsetPitch", "SPUsetVolumeL", "SPUsetVolumeR",
    "SPUplaySample", "SPUstartChannels1", "SPUstartChannels2", "SPUstopChannels1", "SPUstopChannels2",
    "SPUplaySector",
    "SPU_Open", "SPU_Close", "SPU_Read", "SPU_Write", "SPU_DmaExec", "SPU_PlayStream",
    "SPU_Configure", "SPU_About", "SPU_GetCallBack", "SPU_LoadState", "SPU_SaveState",
};
// Taken from the array, so it follows the table; the exports test holds it to a fixed number.
const int kExportCount = sizeof kExportNames / sizeof kExportNames[0];

namespace {

std::string besideThisProgram(const char* file) {
    char path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string directory(path, length);
    const auto slash = directory.find_last_of("\\/");
    // Keeps the trailing slash, so "C:\t\run.exe" gives "C:\t\". Without a slash the bare file
    // name is returned.
    directory = slash == std::string::npos ? std::string() : directory.substr(0, slash + 1);
    return directory + file;
}

} // namespace

LoadedPlugin::LoadedPlugin() {
    module_ = LoadLibraryA(besideThisProgram("spuQuorvel.dll").c_str());
    if (!module_) fail(__FILE__, __LINE__, "LoadLibraryA(spuQuorvel.dll) failed, error " +
                                               std::to_string(GetLastError()));
}

LoadedPlugin::~LoadedPlugin() { unload(); }

// True only if a loaded module was released. Clearing the handle keeps the destructor from freeing
// it again after an explicit call.
bool LoadedPlugin::unload() {
    const bool freed = module_ && FreeLibrary(module_);
    module_ = nullptr;
    return freed;
}

// Reports a missing name here, also when no module is loaded, so callers need only test for null.
void* LoadedPlugin::symbol(const char* name) const {
    void* found = module_ ? reinterpret_cast<void*>(GetProcAddress(module_, name)) : nullptr;
    if (!found) fail(__FILE__, __LINE__, std::string("no export ") + name);
    return found;
}

long LoadedPlugin::quietInit() const {
    CapturedStream out(1);
    const long result = pse<long>("SPUinit");
    out.finish();
    return result;
}

void LoadedPlugin::writeRegister(unsigned long address, unsigned short value) const {
    CapturedStream out(1);
    pse<void>("SPUwriteRegister", address, value);
    out.finish();
}

// Discards the log line of the read; a test that wants it must call the export itself.
unsigned short LoadedPlugin::readRegister(unsigned long address) const {
    CapturedStream out(1);
    const unsigned short value = pse<unsigned short>("SPUreadRegister", address);
    out.finish();
    return value;
}

// Gives voice 0 a start address equal to the IRQ address, so the voice begins on the very block
// that is watched.
void keyOnAtTheIrqAddress(const LoadedPlugin& plugin) {
    using namespace quorvel::reg;
    constexpr unsigned short kSampleBlock = 0x200;   // byte 0x1000
    // Eight words make one 16-byte ADPCM block.
    std::vector<unsigned short> block(8, 0);
    block[1] = 0x0031;
    plugin.writeRegister(address(kTransferAddress), kSampleBlock);
    plugin.pse<void, unsigned short*, int>("SPUwriteDMAMem", block.data(), 8);
    plugin.writeRegister(voiceAddress(0, kPitch), 0x0800);
    plugin.writeRegister(voiceAddress(0, kStartAddress), kSampleBlock);
    plugin.writeRegister(voiceAddress(0, kAdsr1), 0x00FF);
    plugin.writeRegister(address(H_SPUirqAddr), kSampleBlock);
    plugin.writeRegister(address(H_SPUctrl), kControlIrqEnable);
    // Key-on comes last because the voice starts from the registers as they are set by then.
    plugin.writeRegister(address(kKeyOnLow), 0x0001);
}

FakeSdlOnSearchPath::FakeSdlOnSearchPath() {
    SetDllDirectoryA(besideThisProgram("fake-sdl").c_str());
    module_ = LoadLibraryA("SDL.dll");
    if (!module_) {
        fail(__FILE__, __LINE__, "cannot load the stand-in SDL.dll");
        return;
    }
    using RecordFunction = FakeSdlRecord*(__cdecl*)();
    // The real SDL has no such export, so a null result means another SDL.dll was found.
    if (auto get = reinterpret_cast<RecordFunction>(reinterpret_cast<void*>(GetProcAddress(module_, "FakeSdl_record"))))
        record_ = get();
    if (!record_) {
        fail(__FILE__, __LINE__, "SDL.dll on the search path is not the stand-in");
        return;
    }
    *record_ = FakeSdlRecord{};
}

FakeSdlOnSearchPath::~FakeSdlOnSearchPath() {
    if (module_) FreeLibrary(module_);
    // Null restores the default search order.
    SetDllDirectoryA(nullptr);
}

// Redirects the descriptor itself, not the FILE, and keeps a duplicate of the old one for
// finish().
CapturedStream::CapturedStream(int fd) : fd_(fd) {
    char directory[MAX_PATH] = {};
    char file[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, directory);
    GetTempFileNameA(directory, "qvt", 0, file);
    path_ = file;
    // Text buffered earlier must go to the old destination, not into the capture.
    std::fflush(fd_ == 1 ? stdout : stderr);
    const int target = _open(path_.c_str(), _O_WRONLY | _O_TRUNC | _O_CREAT | _O_TEXT, 0600);
    if (target < 0) {
        fail(__FILE__, __LINE__, "cannot open " + path_);
        return;
    }
    saved_ = _dup(fd_);
    _dup2(target, fd_);
    // fd_ now refers to the file by itself, so this handle is no longer needed.
    _close(target);
}

CapturedStream::~CapturedStream() { finish(); }

std::string CapturedStream::finish() {
    // Nothing is redirected, or an earlier call has already put the stream back; the destructor
    // relies on this after an explicit finish().
    if (saved_ < 0) return {};
    // Pushes buffered text into the file while the descriptor still points there.
    std::fflush(fd_ == 1 ? stdout : stderr);
    _dup2(saved_, fd_);
    _close(saved_);
    saved_ = -1;
    std::string text;
    // Text mode turns the runtime's CR LF back into the newlines written.
    if (FILE* in = std::fopen(path_.c_str(), "r")) {
        char buffer[512];
        size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0) text.append(buffer, got);
        std::fclose(in);
    }
    DeleteFileA(path_.c_str());
    return text;
}

const char* const kSettingsKey = "Software\\Vision Thing\\PSEmu Pro\\SPU\\spuQuorvel";

// A key that doesn't exist is no error here, as the result is ignored.
void deleteSettingsKey() { RegDeleteKeyA(HKEY_CURRENT_USER, kSettingsKey); }

void writeSetting(const char* name, uint32_t value) {
    HKEY key = nullptr;
    // Opens the key if it exists and creates it otherwise.
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                        nullptr, &key, nullptr) != ERROR_SUCCESS) {
        fail(__FILE__, __LINE__, "cannot create the settings key");
        return;
    }
    const DWORD data = value;
    RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof data);
    RegCloseKey(key);
}

// Returns false and leaves value alone if the key or the value is missing, or if the data is
// larger than 4 bytes. The type is handed back for the caller to check, as it isn't tested here.
bool readSetting(const char* name, uint32_t& value, DWORD& type) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    DWORD data = 0;
    DWORD size = sizeof data;
    const bool found =
        RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size) == ERROR_SUCCESS;
    RegCloseKey(key);
    if (found) value = data;
    return found;
}

} // namespace qvtest
