#pragma once
// The plug-in as a Linux host loads it, for the tests and the stress program:
// a private home with its settings file and a sound card (ALSA's default PCM
// is the null device there, which takes any amount at once), and the library
// loaded by path, optionally from a copy of its own so its statics start
// fresh whatever loaded it before in this process.
#include <dlfcn.h>
#include <stdlib.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace quorvel::test {

// Register window addresses as a host passes them.
constexpr unsigned long hostReg(unsigned long offset) { return 0x1F801000ul | offset; }
constexpr unsigned long hostVoiceReg(int voice, unsigned long offsetInBlock) {
    return 0x1F801C00ul + 16ul * static_cast<unsigned long>(voice) + offsetInBlock;
}
constexpr unsigned long kHostKeyOn = 0x1F801D88;
constexpr uint32_t kNtscAsyncCycles = 49358;   // what pcsxr passes SPUasync, 64 frames

// XDG_CONFIG_HOME and HOME in a fresh temporary directory for the life of
// the object.
class PluginHome {
public:
    PluginHome() : savedConfig_(saved("XDG_CONFIG_HOME")), savedHome_(saved("HOME")) {
        std::string pattern = (std::filesystem::temp_directory_path() / "quorvel-host-XXXXXX").string();
        root = mkdtemp(pattern.data());
        std::filesystem::create_directories(root / "home");
        std::ofstream(root / "home" / ".asoundrc") << "pcm.!default { type null }\n";
        setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        setenv("HOME", (root / "home").c_str(), 1);
    }
    ~PluginHome() {
        restore("XDG_CONFIG_HOME", savedConfig_);
        restore("HOME", savedHome_);
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    PluginHome(const PluginHome&) = delete;
    PluginHome& operator=(const PluginHome&) = delete;

    // Replaces the settings file; SPUinit reads it.
    void writeSettings(const std::string& text) const {
        const auto file = root / "config" / "spuQuorvel" / "spuQuorvel.cfg";
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
    }

    std::filesystem::path root;

private:
    static std::optional<std::string> saved(const char* name) {
        const char* value = getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    }
    static void restore(const char* name, const std::optional<std::string>& value) {
        if (value) {
            setenv(name, value->c_str(), 1);
        } else {
            unsetenv(name);
        }
    }

    std::optional<std::string> savedConfig_;
    std::optional<std::string> savedHome_;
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
