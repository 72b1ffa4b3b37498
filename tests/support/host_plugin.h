#pragma once
// The plug-in as a Linux host loads it, for the tests and the stress program:
// a private home with its settings file and a sound card (ALSA's default PCM
// is the null device there, which takes any amount at once), and the library
// loaded by path, optionally from a copy of its own so its statics start
// fresh whatever loaded it before in this process.
#include <dlfcn.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/registers.h"
#include "settings/config_home.h"

namespace quorvel::test {

// Register window addresses as a host passes them.
constexpr unsigned long hostReg(unsigned long offset) { return reg::address(offset); }
constexpr unsigned long hostVoiceReg(int voice, unsigned long offsetInBlock) {
    return reg::address(reg::kVoiceBlocks + reg::kVoiceBlockBytes * static_cast<uint32_t>(voice) + offsetInBlock);
}
constexpr unsigned long kHostKeyOn = reg::address(reg::kKeyOnLow);
constexpr uint32_t kNtscAsyncCycles = 49358;   // what pcsxr passes SPUasync, 64 frames

// A private config home (settings/config_home.h) whose home directory has
// the null PCM as ALSA's default.
class PluginHome {
public:
    PluginHome() {
        std::filesystem::create_directories(root() / "home");
        std::ofstream(root() / "home" / ".asoundrc") << "pcm.!default { type null }\n";
    }

    const std::filesystem::path& root() const { return home_.root; }
    // Replaces the settings file; SPUinit reads it.
    void writeSettings(const std::string& text) const { home_.write(text); }

private:
    ConfigHome home_;
};

class HostLibrary {
public:
    // With a copy, the file is copied into directory first.
    explicit HostLibrary(const std::filesystem::path& path, const std::filesystem::path& copyInto = {}) {
        std::filesystem::path load = path;
        if (!copyInto.empty()) {
            static std::atomic<int> copies{0};
            load = copyInto / ("libspuQuorvel-" + std::to_string(++copies) + ".so");
            std::filesystem::copy_file(path, load);
        }
        handle_ = dlopen(load.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle_) error_ = dlerror();
    }
    ~HostLibrary() {
        if (handle_) dlclose(handle_);
    }
    HostLibrary(const HostLibrary&) = delete;
    HostLibrary& operator=(const HostLibrary&) = delete;

    bool loaded() const { return handle_ != nullptr; }
    const std::string& error() const { return error_; }

    // Null when the export is missing.
    template <typename Fn>
    Fn* find(const char* name) const {
        return handle_ ? reinterpret_cast<Fn*>(dlsym(handle_, name)) : nullptr;
    }

private:
    void* handle_ = nullptr;
    std::string error_;
};

} // namespace quorvel::test
