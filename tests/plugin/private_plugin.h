#pragma once
// The plug-in as a host loads it, in a copy of its own: a fresh file name
// gives fresh statics (the async-seen flag, the Mixer's staging) whatever
// loaded the plug-in before in this process. Its settings file and a sound
// card live in a private home: ALSA's default PCM is the null device there,
// which takes any amount at once.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>

#include "settings/config_home.h"

namespace quorvel::test {

class PrivatePlugin {
public:
    explicit PrivatePlugin(const std::string& settings) {
        home_.write(settings);
        std::filesystem::create_directories(home_.root / "home");
        std::ofstream(home_.root / "home" / ".asoundrc") << "pcm.!default { type null }\n";
        static std::atomic<int> copies{0};
        const std::filesystem::path copy = home_.root / ("libspuQuorvel-" + std::to_string(++copies) + ".so");
        std::filesystem::copy_file(QUORVEL_PLUGIN_PATH, copy);
        handle_ = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE(handle_, nullptr) << dlerror();
    }
    ~PrivatePlugin() {
        if (handle_) dlclose(handle_);
    }
    PrivatePlugin(const PrivatePlugin&) = delete;
    PrivatePlugin& operator=(const PrivatePlugin&) = delete;

    bool loaded() const { return handle_ != nullptr; }

    template <typename Fn>
    Fn* get(const char* name) const {
        void* symbol = handle_ ? dlsym(handle_, name) : nullptr;
        EXPECT_NE(symbol, nullptr) << name;
        return reinterpret_cast<Fn*>(symbol);
    }

    // SPUinit, without the reset's log lines.
    long init() const {
        testing::internal::CaptureStdout();
        const long result = get<long()>("SPUinit")();
        testing::internal::GetCapturedStdout();
        return result;
    }

private:
    ConfigHome home_;
    void* handle_ = nullptr;
};

} // namespace quorvel::test
