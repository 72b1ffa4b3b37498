#pragma once
// The built plug-in loaded as a Linux host loads it, recording through
// QUORVEL_RECORD into a scratch directory of the build tree: settings of the
// test's own, SDL's dummy driver as the device, the host-driven clock so that
// only SPUrender moves time.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "settings/config_home.h"
#include "support/host_plugin.h"
#include "tools/tool_process.h"

namespace rectest {

using quorvel::test::hostReg;
using quorvel::test::hostVoiceReg;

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
    static void SetUpTestSuite() { setenv("SDL_AUDIODRIVER", "dummy", 1); }

    explicit RecordingPlugin(const std::string& name = "recording") : scratch(name), file(scratch / "run.spu") {}

    // Loads and initialises the plug-in with these settings lines on top of
    // the device and clock; records into `into` from SPUopen on.
    void load(const std::string& settings, const std::string& into) {
        home.write("AudioDevice=1\nAudioOutMethod=2\n" + settings);
        setenv("QUORVEL_RECORD", into.c_str(), 1);
        library.emplace(QUORVEL_PLUGIN_PATH);
        ASSERT_TRUE(library->loaded()) << library->error();
        quiet([&] { get<long()>("SPUinit")(); });
        get<void(void (*)())>("SPUregisterCallback")(nullptr);
    }
    void load(const std::string& settings) { load(settings, file); }
    // SPUshutdown, then the library unloaded.
    void unload() {
        get<void(void (*)())>("SPUregisterCallback")(nullptr);
        get<long()>("SPUshutdown")();
        library.reset();
    }

    void TearDown() override {
        unsetenv("QUORVEL_RECORD");
        if (library) unload();
    }

    template <typename Fn>
    Fn* get(const char* name) {
        Fn* found = library ? library->find<Fn>(name) : nullptr;
        EXPECT_NE(found, nullptr) << name;
        return found;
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
    std::optional<quorvel::test::HostLibrary> library;
};

} // namespace rectest
