/*
 * Checks the settings file from end to end: where it lives, how its lines are read, and what a
 * save leaves in it. A typical test prepares a private home, writes or omits the file, runs load
 * and perhaps save through a FileConfigStore, then compares the thirteen fields and the bytes on
 * disk. Load starts from the defaults and takes over each line that converts, and it writes only
 * when there is no file yet. The last tests leave the store out and ask the path functions
 * directly.
 */
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <filesystem>
#include <string>

#include "config_home.h"
#include "platform/posix/file_config_store.h"
#include "platform/posix/settings_path.h"
#include "settings/settings.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

// The lines a new file holds after its comment line, in the order save writes them. A new setting
// needs its place here, in record and in kDefaults.
const std::string kDefaultLines =
    "AudioDevice=0\n"
    "SoundBufferSize=64\n"
    "AudioOutMethod=0\n"
    "AsyncMode=0\n"
    "ShowRealtimeConfigWindow=0\n"
    "WaitForXABufferIsFree=1\n"
    "CacheVagDecode=0\n"
    "Finetune=0\n"
    "ReverbType=4\n"
    "RecOpt=5\n"
    "UpdateBeforeRegisterAccess=0\n"
    "SPUIRQWaitCPUAction=0\n"
    "SPUIRQForceInterruptFlag7=0\n";

// Flattens the fields in file order so that one comparison covers them all. Only the position ties
// a value to its name, so the arrays compared with it must keep the same order.
std::array<int32_t, 13> record(const Settings& s) {
    return {s.AudioDevice, s.SoundBufferSize, s.AudioOutMethod, s.AsyncMode, s.ShowRealtimeConfigWindow,
            s.WaitForXABufferIsFree, s.CacheVagDecode, s.Finetune, s.ReverbType, s.RecOpt,
            s.UpdateBeforeRegisterAccess, s.SPUIRQWaitCPUAction, s.SPUIRQForceInterruptFlag7};
}

// In the order of record: 64 is the buffer size, 1 the XA wait, 4 the reverb type and 5 the
// recording options.
const std::array<int32_t, 13> kDefaults = {0, 64, 0, 0, 0, 1, 0, 0, 4, 5, 0, 0, 0};

// Counts the saves that go through the overridable slot.
class CountingSettings : public Settings {
public:
    using Settings::Settings;
    // Load creates a missing file through this virtual call, so the count tells a load that wrote
    // from one that only read.
    void save() override {
        ++saves;
        Settings::save();
    }
    int saves = 0;
};

TEST(SettingsFile, FirstRunCreatesTheFileWithAllThirteenDefaults) {
    ConfigHome home;   // its config directory does not exist yet either
    FileConfigStore store;
    CountingSettings settings(store);
    // Load must put this back to 0: a missing file yields the defaults, not whatever the object
    // held before.
    settings.Finetune = 99;

    settings.load();

    EXPECT_EQ(settings.saves, 1);
    EXPECT_EQ(record(settings), kDefaults);
    const std::string text = home.read();
    ASSERT_EQ(text.front(), '#');
    // Skips the leading comment line, whose wording is left open, and compares the rest exactly.
    EXPECT_EQ(text.substr(text.find('\n') + 1), kDefaultLines);
    // Whole-file replacement leaves no temporary behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(home.file().parent_path()), fs::directory_iterator()), 1);
}

// The file lacks twelve of the settings and has a line that is no setting, yet neither makes load
// complete or tidy it.
TEST(SettingsFile, AnExistingFileIsReadButNotRewrittenByLoad) {
    ConfigHome home;
    const std::string text = "AudioDevice=2\nnonsense\n";
    home.write(text);
    FileConfigStore store;
    CountingSettings settings(store);

    settings.load();

    EXPECT_EQ(settings.saves, 0);
    EXPECT_EQ(settings.AudioDevice, 2);
    EXPECT_EQ(home.read(), text);
}

// ReverbType is the one name left out, so the ninth value expected is its default 4, between the
// -12 and 63 read from the lines around the gap.
TEST(SettingsFile, AMissingValueKeepsItsDefaultAndItsNeighboursAreRead) {
    ConfigHome home;
    home.write("AudioDevice=1\nSoundBufferSize=128\nAudioOutMethod=2\nAsyncMode=1\n"
               "ShowRealtimeConfigWindow=1\nWaitForXABufferIsFree=0\nCacheVagDecode=1\nFinetune=-12\n"
               "RecOpt=63\nUpdateBeforeRegisterAccess=1\nSPUIRQWaitCPUAction=1\nSPUIRQForceInterruptFlag7=1\n");
    FileConfigStore store;
    Settings settings(store);

    settings.load();

    const std::array<int32_t, 13> expected = {1, 128, 2, 1, 1, 0, 1, -12, 4, 63, 1, 1, 1};
    EXPECT_EQ(record(settings), expected);
}

struct LineCase {
    const char* line;
    int32_t bufferSize;   // what SoundBufferSize reads as; 64 is the default
};

// The line under test sits between two good ones, so a bad line must neither stop the reading nor
// spoil its neighbours. A number outside 32 bits is dropped, not clamped: 2147483648 leaves 64,
// not INT32_MAX.
TEST(SettingsFile, EachLineIsReadOnlyIfItIsAPlainDecimalThatFits32Bits) {
    const LineCase cases[] = {
        {"SoundBufferSize=128", 128},
        {"  SoundBufferSize = 128 \r", 128},   // spaces and a Windows line end
        {"SoundBufferSize=-2147483648", INT32_MIN},
        {"SoundBufferSize=2147483647", INT32_MAX},
        {"SoundBufferSize=2147483648", 64},
        {"SoundBufferSize=-2147483649", 64},
        {"SoundBufferSize=99999999999999999999999", 64},
        {"SoundBufferSize=", 64},
        {"SoundBufferSize=12abc", 64},
        {"SoundBufferSize=0x40", 64},
        {"SoundBufferSize=+12", 64},
        {"SoundBufferSize=1 2", 64},
        {"SoundBuf", 64},
        {"SoundBufferSize", 64},
        {"#SoundBufferSize=128", 64},
        {"soundbuffersize=128", 64},
        {"\x01\xff\x80=\x7f", 64},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        ConfigHome home;
        home.write(std::string("AudioDevice=2\n") + c.line + "\nReverbType=1");   // last line unterminated
        FileConfigStore store;
        Settings settings(store);

        settings.load();

        EXPECT_EQ(settings.SoundBufferSize, c.bufferSize);
        EXPECT_EQ(settings.AudioDevice, 2);
        EXPECT_EQ(settings.ReverbType, 1);
    }
}

TEST(SettingsFile, ABinaryGarbageFileGivesDefaultsAndStaysAsItWas) {
    ConfigHome home;
    std::string garbage(4096, '\0');
    // Each byte is 37 above the one before, modulo 256. As 37 is odd, all 256 values occur, zero
    // bytes, newlines and equals signs among them, but no setting name can form.
    for (size_t n = 0; n < garbage.size(); ++n) garbage[n] = static_cast<char>((n * 37 + 11) & 0xFF);
    home.write(garbage);
    FileConfigStore store;
    Settings settings(store);

    settings.load();

    EXPECT_EQ(record(settings), kDefaults);
    EXPECT_EQ(home.read(), garbage);
}

// A path that exists but cannot be read is not a first run: load falls back to the defaults, and
// even an explicit save leaves it alone. The single entry in the parent directory shows that no
// temporary stayed behind.
TEST(SettingsFile, AFileThatCannotBeReadGivesDefaultsAndIsNeverReplaced) {
    ConfigHome home;
    fs::create_directories(home.file());   // a directory where the file should be
    FileConfigStore store;
    Settings settings(store);
    settings.ReverbType = 2;

    settings.load();
    EXPECT_EQ(record(settings), kDefaults);
    settings.save();

    EXPECT_TRUE(fs::is_directory(home.file()));
    EXPECT_TRUE(fs::is_empty(home.file()));
    EXPECT_EQ(std::distance(fs::directory_iterator(home.file().parent_path()), fs::directory_iterator()), 1);
}

TEST(SettingsFile, ADirectoryThatCannotBeCreatedGivesDefaultsAndWritesNothing) {
    ConfigHome home;
    // An ofstream creates no directories, so the root has to exist before the blocking file can be
    // written into it.
    fs::create_directories(home.root);
    std::ofstream(home.root / "config") << "a file, not a directory\n";
    FileConfigStore store;
    Settings settings(store);
    // Load must replace this with 64 even though it can neither read nor create the file.
    settings.SoundBufferSize = 7;

    settings.load();
    EXPECT_EQ(record(settings), kDefaults);
    settings.save();

    EXPECT_TRUE(fs::is_regular_file(home.root / "config"));
    EXPECT_EQ(std::distance(fs::directory_iterator(home.root), fs::directory_iterator()), 1);
}

TEST(SettingsFile, SaveAndLoadRoundTripByteForByte) {
    ConfigHome home;
    FileConfigStore store;
    Settings first(store);
    first.load();
    // In the order of record, with a negative number and both 32-bit limits, so that sign and full
    // range survive the text form.
    const std::array<int32_t, 13> values = {2, 999, 3, 2, 1, 0, 1, -360, 7, 63, 1, INT32_MIN, INT32_MAX};
    first.AudioDevice = values[0];
    first.SoundBufferSize = values[1];
    first.AudioOutMethod = values[2];
    first.AsyncMode = values[3];
    first.ShowRealtimeConfigWindow = values[4];
    first.WaitForXABufferIsFree = values[5];
    first.CacheVagDecode = values[6];
    first.Finetune = values[7];
    first.ReverbType = values[8];
    first.RecOpt = values[9];
    first.UpdateBeforeRegisterAccess = values[10];
    first.SPUIRQWaitCPUAction = values[11];
    first.SPUIRQForceInterruptFlag7 = values[12];
    first.save();
    const std::string saved = home.read();

    FileConfigStore otherStore;
    // A separate store and record make the file the only way the values can get across.
    Settings second(otherStore);
    second.load();
    second.save();

    EXPECT_EQ(record(second), values);
    EXPECT_EQ(home.read(), saved);
}

// AudioDevice and ReverbType keep their lines and get new values; oops does not convert, so the
// default 4 replaces it. The eleven settings the file lacks follow at the end in the usual order.
TEST(SettingsFile, SaveKeepsCommentsUnknownNamesAndBadLinesAndRewritesValuesInPlace) {
    ConfigHome home;
    home.write("# tuned by hand\n"
               "ReverbType=oops\n"
               "FutureOption=12\n"
               "not a setting\n"
               "AudioDevice=1\n");
    FileConfigStore store;
    Settings settings(store);
    settings.load();
    settings.AudioDevice = 2;

    settings.save();

    EXPECT_EQ(home.read(),
              "# tuned by hand\n"
              "ReverbType=4\n"
              "FutureOption=12\n"
              "not a setting\n"
              "AudioDevice=2\n"
              "SoundBufferSize=64\n"
              "AudioOutMethod=0\n"
              "AsyncMode=0\n"
              "ShowRealtimeConfigWindow=0\n"
              "WaitForXABufferIsFree=1\n"
              "CacheVagDecode=0\n"
              "Finetune=0\n"
              "RecOpt=5\n"
              "UpdateBeforeRegisterAccess=0\n"
              "SPUIRQWaitCPUAction=0\n"
              "SPUIRQForceInterruptFlag7=0\n");
}

struct PathCase {
    const char* name;
    const char* xdgConfigHome;   // nullptr: unset
    // Relative to the private root; nullptr marks the case whose path lies outside it, under /xdg.
    const char* expectedUnderRoot;
};

TEST(SettingsFile, TheFileLivesInTheXdgConfigHomeOrElseInDotConfig) {
    const PathCase cases[] = {
        {"absolute XDG_CONFIG_HOME", "/xdg", nullptr},
        {"unset", nullptr, "home/.config/spuQuorvel/spuQuorvel.cfg"},
        {"empty", "", "home/.config/spuQuorvel/spuQuorvel.cfg"},
        {"relative, which XDG says to ignore", "relative/dir", "home/.config/spuQuorvel/spuQuorvel.cfg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConfigHome home;
        if (c.xdgConfigHome) {
            // The final 1 lets setenv replace a value already present. An empty string is set as
            // such here, which is a different case from unset.
            setenv("XDG_CONFIG_HOME", c.xdgConfigHome, 1);
        } else {
            unsetenv("XDG_CONFIG_HOME");
        }
        const std::string expected =
            c.expectedUnderRoot ? (home.root / c.expectedUnderRoot).string() : "/xdg/spuQuorvel/spuQuorvel.cfg";
        EXPECT_EQ(platform::userSettingsFilePath(), expected);
    }
}

// The rule the companion shares. Without a usable XDG_CONFIG_HOME and with no
// home directory at all (no HOME, no password entry) there is no file: the
// store cannot open, and the plug-in runs on its defaults and writes nothing.
TEST(SettingsFile, WithoutAnyHomeThereIsNoFile) {
    // An empty path means there is no file. Both inputs are passed as arguments, so these cases
    // leave the environment alone; an absolute xdgConfigHome is enough even when home is empty.
    struct Case {
        const char* xdgConfigHome;
        const char* home;
        const char* path;
    };
    const Case cases[] = {
        {"/xdg", "/home/u", "/xdg/spuQuorvel/spuQuorvel.cfg"},
        {"/xdg", "", "/xdg/spuQuorvel/spuQuorvel.cfg"},
        {nullptr, "/home/u", "/home/u/.config/spuQuorvel/spuQuorvel.cfg"},
        {nullptr, "", ""},
        {"", "", ""},
        {"relative", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::settingsFilePath(c.xdgConfigHome, c.home), c.path)
            << (c.xdgConfigHome ? c.xdgConfigHome : "unset") << ", home '" << c.home << "'";
    }
}

} // namespace
} // namespace quorvel
