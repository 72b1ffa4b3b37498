// The loaded plug-in on a machine whose chosen device cannot play: ALSA
// pointed at a configuration without a default PCM. Each SPUopen says so in
// one line on standard error and the chip runs on; with ALSA's null PCM as
// the default the same devices open without a word.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "settings/config_home.h"

namespace {

constexpr unsigned long kVoice0Adsr1 = 0x1F801C08;
constexpr unsigned long kVoice0Level = 0x1F801C0C;
constexpr unsigned long kKeyOn = 0x1F801D88;
constexpr uint32_t kNtscAsyncCycles = 49358;

const std::string kNoDefault = "pcm.quorvel_other { type null }\n";
const std::string kNullDefault = "pcm.!default { type null }\n";

class NoSoundPlugin : public testing::Test {
protected:
    void TearDown() override { unsetenv("ALSA_CONFIG_PATH"); }

    template <typename Fn>
    Fn* get(void* handle, const char* name) {
        void* symbol = dlsym(handle, name);
        EXPECT_NE(symbol, nullptr) << name;
        return reinterpret_cast<Fn*>(symbol);
    }

    // Two opens with the host-driven clock: what each SPUopen wrote on
    // standard error, and whether the envelope rose under SPUasync.
    struct Open {
        std::string errors;
        bool chipRuns;
    };
    std::vector<Open> openTwice(const std::string& settings, const std::string& alsaConfig) {
        home.write(settings + "AudioOutMethod=2\n");
        const auto config = home.root / "asound.conf";
        std::ofstream(config) << alsaConfig;
        setenv("ALSA_CONFIG_PATH", config.c_str(), 1);

        std::vector<Open> opens;
        void* handle = dlopen(QUORVEL_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE(handle, nullptr) << dlerror();
        if (!handle) return opens;
        auto write = get<void(unsigned long, unsigned short)>(handle, "SPUwriteRegister");
        testing::internal::CaptureStdout();   // the reset's own lines
        get<long()>(handle, "SPUinit")();
        get<void(void (*)())>(handle, "SPUregisterCallback")(nullptr);
        for (int open = 0; open < 2; ++open) {
            testing::internal::CaptureStderr();
            EXPECT_EQ(get<long()>(handle, "SPUopen")(), 0);
            Open result{testing::internal::GetCapturedStderr(), false};
            write(kVoice0Adsr1, 0x0000);   // linear attack at the fastest rate
            write(kKeyOn, 0x0001);
            for (int i = 0; i < 50 && !result.chipRuns; ++i) {
                get<void(uint32_t)>(handle, "SPUasync")(kNtscAsyncCycles);
                result.chipRuns = get<unsigned short(unsigned long)>(handle, "SPUreadRegister")(kVoice0Level) != 0;
            }
            EXPECT_EQ(get<long()>(handle, "SPUclose")(), 0);
            opens.push_back(result);
        }
        get<long()>(handle, "SPUshutdown")();
        testing::internal::GetCapturedStdout();
        dlclose(handle);
        return opens;
    }

    ConfigHome home;
};

TEST_F(NoSoundPlugin, EachOpenSaysOnceWhyItIsSilentAndTheChipRunsOn) {
    const std::string kNoPcm =
        " cannot play: ALSA: cannot open playback device \"default\": No such file or directory; "
        "sound will be silent.\n";
    struct Case {
        std::string settings, alsaConfig, line;
    };
    const Case cases[] = {
        {"AudioDevice=0\n", kNoDefault, "SPU: AudioDevice DirectSound" + kNoPcm},
        {"AudioDevice=2\n", kNoDefault, "SPU: AudioDevice Wave Mapper" + kNoPcm},
        // A value without a device of its own plays through DirectSound.
        {"AudioDevice=7\n", kNoDefault, "SPU: AudioDevice DirectSound" + kNoPcm},
        {"AudioDevice=0\n", kNullDefault, ""},
        {"AudioDevice=2\n", kNullDefault, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings + c.alsaConfig);
        const auto opens = openTwice(c.settings, c.alsaConfig);
        ASSERT_EQ(opens.size(), 2u);
        for (const Open& open : opens) {
            EXPECT_EQ(open.errors, c.line);
            EXPECT_TRUE(open.chipRuns);
        }
    }
}

} // namespace
