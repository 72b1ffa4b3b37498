#pragma once
// The built plug-in loaded as a Linux host loads it, recording through
// QUORVEL_RECORD into a scratch directory of the build tree: settings of the
// test's own, SDL's dummy driver as the device, the host-driven clock so that
// only SPUrender moves time.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "settings/config_home.h"
#include "tools/tool_process.h"

namespace rectest {

constexpr unsigned long reg(unsigned long offset) { return 0x1F801000ul | offset; }
constexpr unsigned long voiceReg(int voice, unsigned long offsetInBlock) {
    return 0x1F801C00ul + 16ul * static_cast<unsigned long>(voice) + offsetInBlock;
}

inline uint32_t le32(const std::string& bytes, size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}
inline uint16_t le16(const std::string& bytes, size_t at) {
    uint16_t v = 0;
    std::memcpy(&v, bytes.data() + at, 2);
    return v;
}

class RecordingPlugin : public testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        // SDL 1.2 keeps a block of its own past SDL_Quit; held loaded, the
        // leak checker keeps to our code.
        dlopen("libSDL-1.2.so.0", RTLD_NOW | RTLD_NODELETE);
    }

    explicit RecordingPlugin(const std::string& name = "recording") : scratch(name), file(scratch / "run.spu") {}

    // Loads and initialises the plug-in with these settings lines on top of
    // the device and clock; records into `into` from SPUopen on.
    void load(const std::string& settings, const std::string& into) {
        home.write("AudioDevice=1\nAudioOutMethod=2\n" + settings);
        setenv("QUORVEL_RECORD", into.c_str(), 1);
        handle = dlopen(QUORVEL_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << dlerror();
        quiet([&] { get<long()>("SPUinit")(); });
        get<void(void (*)())>("SPUregisterCallback")(nullptr);
    }
    void load(const std::string& settings) { load(settings, file); }

    void TearDown() override {
        unsetenv("QUORVEL_RECORD");
        if (!handle) return;
        get<void(void (*)())>("SPUregisterCallback")(nullptr);
        get<long()>("SPUshutdown")();
        dlclose(handle);
    }

    template <typename Fn>
    Fn* get(const char* name) {
        void* symbol = dlsym(handle, name);
        EXPECT_NE(symbol, nullptr) << name;
        return reinterpret_cast<Fn*>(symbol);
    }
    // Runs a call with the plug-in's log lines on standard output set aside.
    template <typename Call>
    void quiet(Call call) {
        testing::internal::CaptureStdout();
        call();
        testing::internal::GetCapturedStdout();
    }

    void open() { quiet([&] { get<long()>("SPUopen")(); }); }
    void close() { get<long()>("SPUclose")(); }
    void write(unsigned long address, unsigned short value) {
        quiet([&] { get<void(unsigned long, unsigned short)>("SPUwriteRegister")(address, value); });
    }
    unsigned short read(unsigned long address) {
        unsigned short value = 0;
        quiet([&] { value = get<unsigned short(unsigned long)>("SPUreadRegister")(address); });
        return value;
    }
    void writeDma(std::vector<unsigned short> words) {
        get<void(unsigned short*, int)>("SPUwriteDMAMem")(words.data(), static_cast<int>(words.size()));
    }
    // Frames appended to `into`, as the host's buffer.
    void render(std::vector<short>& into, int frames) {
        const size_t at = into.size();
        into.resize(at + static_cast<size_t>(frames) * 2);
        get<void(short*, int)>("SPUrender")(into.data() + at, frames * 4);
    }
    void render(int frames) {
        std::vector<short> dropped;
        render(dropped, frames);
    }

    std::string recorded() const { return tooltest::readFile(file); }

    ConfigHome home;
    tooltest::ScratchDir scratch;
    std::string file;
    void* handle = nullptr;
};

} // namespace rectest
