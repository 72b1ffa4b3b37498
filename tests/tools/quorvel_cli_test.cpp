// The quorvel binary as a user meets it: identity of the built plug-in, the
// settings file it reports, and clear failures with distinct exit statuses.
#include <gtest/gtest.h>

#include "platform/posix/settings_path.h"
#include "quorvel/settings_file.h"
#include "tool_process.h"

namespace {

using tooltest::runQuorvel;
using tooltest::ScratchDir;

size_t occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST(QuorvelInfo, ShowsTheIdentityAHostSees) {
    ScratchDir home("info-home");
    const auto run = runQuorvel("info '" QUORVEL_PLUGIN_PATH "'", "-u XDG_CONFIG_HOME HOME=" + home.path().string());
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("name:     Quorvel SPU Plugin\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("type:     4 (sound)\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("version:  1.1.50 (0x00010132)\n"), std::string::npos) << run.output;
}

TEST(QuorvelInfo, FindsThePluginBesideItselfByDefault) {
    const auto run = runQuorvel("info");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("plug-in:  " QUORVEL_PLUGIN_PATH "\n"), std::string::npos) << run.output;
}

TEST(QuorvelInfo, ReportsTheSettingsFileTheEnvironmentSelects) {
    ScratchDir dir("info-settings");
    const std::string home = dir / "home", config = dir / "config";
    tooltest::writeFile(std::filesystem::path(config) / "spuQuorvel" / "spuQuorvel.cfg",
                        "# mine\nReverbType=2\nnonsense\nAudioOutMethod = 2\n"
                        // Lines the plug-in ignores, so info must not show them:
                        // a later Finetune too, since the first one is what it reads.
                        "ReverbType=3\nFinetune=5 # five\nFinetune=7\nCacheVagDecode=99999999999\n");
    struct Case {
        std::string env, expected;
    };
    const Case cases[] = {
        {"XDG_CONFIG_HOME=" + config + " HOME=" + home,
         "settings: " + config + "/spuQuorvel/spuQuorvel.cfg\n          AudioOutMethod=2\n          ReverbType=2\n"},
        {"-u XDG_CONFIG_HOME HOME=" + home,
         "settings: " + home + "/.config/spuQuorvel/spuQuorvel.cfg (not present"},
        {"XDG_CONFIG_HOME= HOME=" + home, "settings: " + home + "/.config/spuQuorvel/spuQuorvel.cfg (not present"},
        // The plug-in ignores a relative XDG_CONFIG_HOME, so the report does too.
        {"XDG_CONFIG_HOME=relative HOME=" + home,
         "settings: " + home + "/.config/spuQuorvel/spuQuorvel.cfg (not present"},
    };
    for (const Case& c : cases) {
        const auto run = runQuorvel("info", c.env);
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_NE(run.output.find(c.expected), std::string::npos) << c.env << "\n" << run.output;
    }
    // Asking for the identity starts nothing, so no settings file appears.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(home) / ".config"));
}

// With no home directory the plug-in has no settings file (the shared rule
// names none), so the companion neither reports one nor reads one in the
// current directory: info says so, and a played demo keeps the defaults.
TEST(QuorvelInfo, WithoutAnyHomeThereIsNoSettingsFile) {
    const std::filesystem::path none = quorvel::platform::settingsFilePath(nullptr, "");
    EXPECT_EQ(quorvel::tool::describeSettings(none),
              "settings: none (no home directory: the plug-in runs on its defaults and saves nothing)\n");
    EXPECT_FALSE(quorvel::tool::readSettingsFile(none));
}

TEST(QuorvelErrors, FailWithAMessageAndADistinctStatus) {
    ScratchDir dir("errors");
    const std::string notALibrary = dir / "notes.so";
    tooltest::writeFile(notALibrary, "just text\n");
    std::filesystem::create_directories(dir / "a-directory.wav");
    struct Case {
        std::string args;
        int status;
        std::string message;
    };
    const Case cases[] = {
        {"info " + dir / "missing.so", 3, "no plug-in at " + dir / "missing.so"},
        {"info " + notALibrary, 3, "cannot load " + notALibrary},
        {"info " QUORVEL_NOT_A_PLUGIN_PATH, 4, "is not a PSEmu Pro plug-in: it has no PSEgetLibName export"},
        {"demo --plugin " + dir / "missing.so" + " -o " + dir / "x.wav", 3, "no plug-in at"},
        {"demo --plugin " QUORVEL_NOT_A_PLUGIN_PATH " -o " + dir / "x.wav", 4, "has no PSEgetLibName export"},
        {"demo --seconds 1 -o " + dir / "no-such-dir/x.wav", 1, "cannot write " + dir / "no-such-dir/x.wav"},
        {"demo --seconds 1 -o " + dir / "a-directory.wav", 1, "cannot write"},
        {"demo --seconds soon -o " + dir / "x.wav", 2, "--seconds wants a number"},
        {"demo --reverb cathedral -o " + dir / "x.wav", 2, "unknown reverb type 'cathedral'"},
        {"demo -o", 2, "-o needs a value"},
        {"frobnicate", 2, "unknown command 'frobnicate'"},
        {"", 2, "usage: quorvel COMMAND"},
    };
    for (const Case& c : cases) {
        const auto run = runQuorvel(c.args);
        EXPECT_EQ(run.status, c.status) << c.args << "\n" << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << c.args << "\n" << run.output;
    }
    // A failed start leaves no half-written output behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "x.wav"));
}

// What the companion says about the sound device the settings choose, on a
// machine without sound and with some: ALSA pointed at a configuration
// without a default PCM or with the null PCM as default, SDL with its dummy
// driver or hidden behind a broken libSDL-1.2.so.0 first on the library path.
TEST(QuorvelSound, SaysWhenTheDeviceCannotPlayAndStopsOnlyWhenThereIsNothingElse) {
    const ScratchDir dir("sound");
    tooltest::writeFile(dir / "alsa-none.conf", "pcm.quorvel_other { type null }\n");
    tooltest::writeFile(dir / "alsa-null.conf", "pcm.!default { type null }\n");
    tooltest::writeFile(dir / "no-sdl/libSDL-1.2.so.0", "not a library\n");
    for (int device : {0, 1}) {
        tooltest::writeFile(std::filesystem::path(dir / ("config" + std::to_string(device))) / "spuQuorvel" /
                                "spuQuorvel.cfg",
                            "AudioDevice=" + std::to_string(device) + "\n");
    }
    const std::string dsound = "XDG_CONFIG_HOME=" + dir / "config0";
    const std::string sdl = "XDG_CONFIG_HOME=" + dir / "config1";
    const std::string noAlsa = dsound + " ALSA_CONFIG_PATH=" + dir / "alsa-none.conf";
    const std::string nullAlsa = dsound + " ALSA_CONFIG_PATH=" + dir / "alsa-null.conf";
    const std::string noSdl = sdl + " SDL_AUDIODRIVER=dummy LD_LIBRARY_PATH=" + dir / "no-sdl";
    // SDL 1.2 keeps a block of its own past SDL_Quit, which the plug-in's
    // unload of the library loses: under the leak checker that would be
    // blamed on quorvel. The in-process suites hold SDL loaded instead.
    const std::string dummySdl = sdl + " SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0:abort_on_error=1";
    const std::string noPcm = "ALSA: cannot open playback device \"default\": No such file or directory";
    const std::string brokenSdl = dir / "no-sdl/libSDL-1.2.so.0" + ": file too short";
    const std::string wav = " -o " + dir / "x.wav";
    // cannotPlay: how often "cannot play" is said, by quorvel once and, where
    // --verbose keeps the plug-in's lines, once more by the plug-in.
    struct Case {
        std::string env, args;
        int status;
        size_t cannotPlay;
        std::vector<std::string> said, unsaid;
    };
    const Case cases[] = {
        {noAlsa, "info", 0, 1,
         {"output:   DirectSound (AudioDevice=0): cannot play here: " + noPcm + "\n",
          "or render to a WAV file: quorvel demo -o FILE.wav\n"},
         {}},
        {nullAlsa, "info", 0, 0, {"output:   DirectSound (AudioDevice=0): opens here\n"}, {"render"}},
        {dummySdl, "info", 0, 0,
         {"output:   SDL (AudioDevice=1): opens here\n", "SDL:      libSDL-1.2.so.0 (found)\n"}, {}},
        {noSdl, "info", 0, 1,
         {"output:   SDL (AudioDevice=1): cannot play here: " + brokenSdl + "\n",
          "SDL:      libSDL-1.2.so.0 (not loadable: " + brokenSdl + ")\n"},
         {"SPU:"}},
        // Playing without -o: nothing would come of it, so it stops before the piece.
        {noAlsa, "demo --seconds 0.2", 1, 1,
         {"quorvel: no sound here: DirectSound cannot play: " + noPcm + "\n",
          "render to a WAV file instead (quorvel demo -o FILE.wav)"},
         {"playing", "SPU:"}},
        {noSdl, "demo --seconds 0.2", 1, 1, {"quorvel: no sound here: SDL cannot play: " + brokenSdl + "\n"},
         {"playing"}},
        {noAlsa, "demo --force --seconds 0.2", 0, 1,
         {"playing anyway (--force): nothing will be heard\n", "quorvel: playing 0.2 s"}, {"-o FILE.wav"}},
        // The plug-in's own lines: the SDL device's two, then the open's one.
        {noSdl, "demo --force --verbose --seconds 0.2", 0, 2,
         {"SPU: SDL.dll load error.\nSPU: AudioDevice Disabled.\nSPU: AudioDevice SDL cannot play: " + brokenSdl +
          "; sound will be silent.\n"},
         {}},
        {nullAlsa, "demo --seconds 0.2", 0, 0, {"quorvel: playing 0.2 s"}, {"no sound", "SPU:"}},
        {dummySdl, "demo --seconds 0.2", 0, 0, {"quorvel: playing 0.2 s"}, {"no sound", "SPU:"}},
        // A WAV needs no device; asked to play as well, it plays in silence after a word.
        {noAlsa, "demo --seconds 0.2" + wav, 0, 0, {"quorvel: wrote "}, {"no sound", "SPU:"}},
        {noAlsa, "demo --play --seconds 0.2" + wav, 0, 1,
         {"quorvel: wrote ", "quorvel: no sound here: DirectSound", "quorvel: playing 0.2 s"}, {"-o FILE.wav"}},
    };
    for (const Case& c : cases) {
        const auto run = runQuorvel(c.args, c.env);
        const std::string trace = c.env + " quorvel " + c.args + "\n" + run.output;
        EXPECT_EQ(run.status, c.status) << trace;
        for (const auto& text : c.said) EXPECT_NE(run.output.find(text), std::string::npos) << text << "\n" << trace;
        for (const auto& text : c.unsaid) EXPECT_EQ(run.output.find(text), std::string::npos) << text << "\n" << trace;
        EXPECT_EQ(occurrences(run.output, "cannot play"), c.cannotPlay) << trace;
    }
    // The probe reads the user's settings and leaves them as they were.
    EXPECT_EQ(tooltest::readFile(std::filesystem::path(dir / "config0") / "spuQuorvel" / "spuQuorvel.cfg"),
              "AudioDevice=0\n");
}

// Writes that fail half-way (a file-size limit, a full device) say why, and
// remove the half file but never a device given as the output.
TEST(QuorvelErrors, AWriteFailingHalfWaySaysWhyAndLeavesNoHalfFile) {
    const ScratchDir dir("write-fails");
    const std::string limited = "sh -c \"trap '' XFSZ; ulimit -f 64; exec '" QUORVEL_TOOL_PATH "' demo --seconds 2 -o " +
                                dir / "x.wav" + "\" 2>&1";
    FILE* pipe = popen(limited.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[512];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    const int raw = pclose(pipe);
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 1) << output;
    EXPECT_NE(output.find("writing " + dir / "x.wav" + " failed: File too large"), std::string::npos) << output;
    EXPECT_FALSE(std::filesystem::exists(dir / "x.wav"));

    if (std::filesystem::exists("/dev/full")) {
        const auto run = runQuorvel("demo --seconds 1 -o /dev/full");
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_NE(run.output.find("writing /dev/full failed: No space left on device"), std::string::npos) << run.output;
        EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
    }
}

} // namespace
