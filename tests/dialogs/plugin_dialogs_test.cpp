// The plug-in's dialogs on Linux through its exports, as a host calls them:
// SPUconfigure, SPUabout and the realtime window between SPUopen and
// SPUclose, shown by the real spuQuorvel-config on a private display, where
// the test presses the keys a user would. Screenshots of the four windows go
// to the build directory. Without a display, without the program, or where
// GTK cannot open, the same exports say why and return at once.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "settings/config_home.h"
#include "virtual_display.h"

namespace quorvel::test {
namespace {

constexpr const char* kConfigure = "Configure Quorvel SPU Plugin";
constexpr const char* kProgram = "spuQuorvel-config";
const std::string kScreenshots = QUORVEL_BINARY_DIR "/screenshots/";

class LoadedPlugin {
public:
    explicit LoadedPlugin(const std::string& path = QUORVEL_PLUGIN_PATH)
        : handle_(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {}
    ~LoadedPlugin() {
        if (handle_) dlclose(handle_);
    }
    bool loaded() const { return handle_ != nullptr; }
    long call(const char* name) const {
        auto* entry = reinterpret_cast<long (*)()>(dlsym(handle_, name));
        return entry ? entry() : -1;
    }
    void about() const {
        if (auto* entry = reinterpret_cast<void (*)()>(dlsym(handle_, "SPUabout"))) entry();
    }
    void async(uint32_t cycles) const {
        if (auto* entry = reinterpret_cast<void (*)(uint32_t)>(dlsym(handle_, "SPUasync"))) entry(cycles);
    }

private:
    void* handle_;
};

// An export on a thread of its own, as a host's GUI thread calls it. One that
// never returns fails the test; its dialog's process is then killed, and the
// export returns.
class ExportCall {
public:
    explicit ExportCall(std::function<void()> call)
        : thread_([this, call = std::move(call)] {
              call();
              done = true;
          }) {}
    ~ExportCall() {
        if (!finish(15s)) {
            ADD_FAILURE() << "the export did not return";
            for (const pid_t pid : childProcesses(kProgram)) kill(pid, SIGKILL);
        }
        thread_.join();
    }
    bool finish(std::chrono::milliseconds limit = 10s) { return waitUntil([&] { return done.load(); }, limit); }

    std::atomic<bool> done{false};

private:
    std::thread thread_;
};

std::string fileIdentity(const std::filesystem::path& file) {
    struct stat info{};
    return stat(file.c_str(), &info) == 0 ? std::to_string(info.st_ino) : std::string("none");
}

const char* const kSettingNames[] = {
    "AudioDevice", "SoundBufferSize", "AudioOutMethod", "AsyncMode", "ShowRealtimeConfigWindow",
    "WaitForXABufferIsFree", "CacheVagDecode", "Finetune", "ReverbType", "RecOpt",
    "UpdateBeforeRegisterAccess", "SPUIRQWaitCPUAction", "SPUIRQForceInterruptFlag7",
};

class PluginDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(display.ready()) << "Xvfb did not start";
        ASSERT_TRUE(plugin.loaded()) << dlerror();
    }
    void TearDown() override {
        EXPECT_TRUE(waitUntil([] { return childProcesses(kProgram).empty(); }, 5s))
            << "a dialog process was left behind";
        for (const char* caption : {kConfigure, "Recording Option", "About Quorvel SPU Plugin", "spuQuorvel"})
            EXPECT_TRUE(display.windows(caption).empty()) << caption << " was left open";
    }

    ConfigHome home;
    VirtualDisplay display;
    LoadedPlugin plugin;
};

constexpr const char* kHandTuned =
    "# tuned by hand\nSoundBufferSize=64\nReverbType=1\nUnknownName=7\nnot a setting\n";

// Only OK saves, and then into the file as it was: its comments, unknown
// names and odd lines kept, the file replaced whole.
TEST_F(PluginDialogs, ConfigureSavesOnlyOnOk) {
    const struct {
        const char* how;
        const char* keys;   // after typing 128 into the buffer size
        bool saves;
    } rows[] = {
        {"Escape", "Escape", false},
        {"close box", nullptr, false},
        {"Default, then Escape", "shift+Tab shift+Tab space Escape", false},
        {"Enter", "Return", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.how);
        home.write(kHandTuned);
        const std::string before = fileIdentity(home.file());
        {
            ExportCall configure([&] { EXPECT_EQ(plugin.call("SPUconfigure"), 0); });
            const std::string window = display.waitForWindow(kConfigure);
            ASSERT_FALSE(window.empty());
            if (row.saves) {
                EXPECT_TRUE(display.screenshot(window, kScreenshots + "linux-configure.png"));
            }
            // The first control has the focus; the buffer size is next.
            ASSERT_TRUE(display.key(window, "Tab"));
            ASSERT_TRUE(display.type(window, "128"));
            ASSERT_TRUE(row.keys ? display.key(window, row.keys) : display.closeBox(window));
            ASSERT_TRUE(configure.finish());
        }
        const std::string after = home.read();
        if (!row.saves) {
            EXPECT_EQ(after, kHandTuned);
            EXPECT_EQ(fileIdentity(home.file()), before);
            continue;
        }
        EXPECT_EQ(after.rfind("# tuned by hand\nSoundBufferSize=128\nReverbType=1\nUnknownName=7\nnot a setting\n", 0),
                  0u)
            << after;
        for (const char* name : kSettingNames) EXPECT_NE(after.find(std::string("\n") + name + "="), std::string::npos) << name;
        EXPECT_NE(fileIdentity(home.file()), before);
        for (const auto& entry : std::filesystem::directory_iterator(home.file().parent_path()))
            EXPECT_EQ(entry.path().filename(), "spuQuorvel.cfg") << "left over: " << entry.path();
    }
}

// A buffer size out of range: the warning, and the dialog stays open with
// what was typed until the user decides.
TEST_F(PluginDialogs, ConfigureRefusesABufferSizeOutOfRange) {
    home.write(kHandTuned);
    ExportCall configure([&] { plugin.call("SPUconfigure"); });
    const std::string window = display.waitForWindow(kConfigure);
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(display.key(window, "Tab"));
    ASSERT_TRUE(display.type(window, "0"));
    ASSERT_TRUE(display.key(window, "Return"));
    const std::string warning = display.waitForWindow("spuQuorvel");
    ASSERT_FALSE(warning.empty()) << "no message box";
    ASSERT_TRUE(display.key(warning, "Return"));
    ASSERT_TRUE(display.waitForNoWindow("spuQuorvel"));
    EXPECT_FALSE(configure.done);
    EXPECT_EQ(display.windows(kConfigure).size(), 1u);
    ASSERT_TRUE(display.key(window, "Escape"));
    ASSERT_TRUE(configure.finish());
    EXPECT_EQ(home.read(), kHandTuned);
}

// Rec option opens the Recording Option dialog over Configure; its OK edits
// RecOpt, which Configure's OK stores.
TEST_F(PluginDialogs, RecOptionEditsWhatOkStores) {
    home.write(kHandTuned);
    {
        ExportCall configure([&] { plugin.call("SPUconfigure"); });
        const std::string window = display.waitForWindow(kConfigure);
        ASSERT_FALSE(window.empty());
        // Backwards from the first control: Default, Cancel, OK, the reverb list, Rec option.
        ASSERT_TRUE(display.key(window, "shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab space"));
        const std::string options = display.waitForWindow("Recording Option");
        ASSERT_FALSE(options.empty());
        EXPECT_TRUE(display.screenshot(options, kScreenshots + "linux-recording-option.png"));
        // "REG write" has the focus; tick "REG read" and take OK.
        ASSERT_TRUE(display.key(options, "Tab space Return"));
        ASSERT_TRUE(display.waitForNoWindow("Recording Option"));
        // Back on Rec option: away from it, then OK.
        ASSERT_TRUE(display.key(window, "Tab Return"));
        ASSERT_TRUE(configure.finish());
    }
    EXPECT_NE(home.read().find("\nRecOpt=7\n"), std::string::npos) << home.read();
}

TEST_F(PluginDialogs, AboutOpensAndClosesOnOk) {
    ExportCall about([&] { plugin.about(); });
    const std::string window = display.waitForWindow("About Quorvel SPU Plugin");
    ASSERT_FALSE(window.empty());
    EXPECT_TRUE(display.screenshot(window, kScreenshots + "linux-about.png"));
    ASSERT_TRUE(display.key(window, "Return"));
    ASSERT_TRUE(about.finish());
}

// The realtime window comes with SPUopen and goes with SPUclose, whether the
// user closed it before, it is still open, or it is still opening; the host
// plays on meanwhile.
TEST_F(PluginDialogs, RealtimeWindowLivesBetweenOpenAndClose) {
    enum class Closing { BySpuClose, ByTheUserFirst, WhileOpening };
    const struct {
        const char* how;
        Closing closing;
    } rows[] = {{"by SPUclose", Closing::BySpuClose},
                {"by the user first", Closing::ByTheUserFirst},
                {"while it opens", Closing::WhileOpening}};
    home.write("ShowRealtimeConfigWindow=1\nAudioOutMethod=2\nReverbType=2\n");
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();   // the sound device's own line: no sound card here
    ASSERT_EQ(plugin.call("SPUinit"), 0);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.how);
        ASSERT_EQ(plugin.call("SPUopen"), 0);
        if (row.closing != Closing::WhileOpening) {
            const std::string window = display.waitForWindow(kConfigure);
            ASSERT_FALSE(window.empty());
            if (row.closing == Closing::BySpuClose) {
                EXPECT_TRUE(display.screenshot(window, kScreenshots + "linux-realtime.png"));
            }
            for (int i = 0; i < 100; ++i) plugin.async(49358);
            if (row.closing == Closing::ByTheUserFirst) {
                ASSERT_TRUE(display.closeBox(window));
                ASSERT_TRUE(display.waitForNoWindow(kConfigure));
            }
        }
        const auto start = std::chrono::steady_clock::now();
        ExportCall close([&] { plugin.call("SPUclose"); });
        ASSERT_TRUE(close.finish(15s));
        EXPECT_LT(std::chrono::steady_clock::now() - start, 12s);
        EXPECT_TRUE(display.waitForNoWindow(kConfigure, 2s));
        EXPECT_TRUE(childProcesses(kProgram).empty());
    }
    plugin.call("SPUshutdown");
    testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
}

// Without a display, without the program beside the plug-in, or where GTK
// cannot open the display: Configure and About say why on standard error,
// store nothing and return at once; the output opens without its realtime
// window. Never a program from the working directory or the PATH.
TEST(PluginDialogsUnavailable, SayWhyStoreNothingAndReturnAtOnce) {
    const std::filesystem::path scratch =
        std::filesystem::temp_directory_path() / ("quorvel-dialogs-" + std::to_string(getpid()));
    std::filesystem::create_directories(scratch / "alone");
    std::filesystem::copy_file(QUORVEL_PLUGIN_PATH, scratch / "alone" / "libspuQuorvel.so");
    // A spuQuorvel-config where the plug-in must not look: it would leave a mark.
    const std::filesystem::path impostor = scratch / kProgram, mark = scratch / "impostor-ran";
    std::ofstream(impostor) << "#!/bin/sh\ntouch '" << mark.string() << "'\n";
    std::filesystem::permissions(impostor, std::filesystem::perms::owner_all);
    const std::string savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    const auto savedDirectory = std::filesystem::current_path();
    setenv("PATH", (scratch.string() + ":" + savedPath).c_str(), 1);
    std::filesystem::current_path(scratch);

    const struct {
        const char* condition;
        const char* display;   // null: unset
        std::string plugin;
        std::string reason;
    } rows[] = {
        {"no display", nullptr, QUORVEL_PLUGIN_PATH, "no display (DISPLAY and WAYLAND_DISPLAY are unset)"},
        {"no program", ":0", (scratch / "alone" / "libspuQuorvel.so").string(),
         (scratch / "alone" / kProgram).string() + " cannot be run: No such file or directory"},
        {"GTK cannot open", ":65000", QUORVEL_PLUGIN_PATH, "GTK cannot open the display :65000"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.condition);
        if (row.display) {
            setenv("DISPLAY", row.display, 1);
        } else {
            unsetenv("DISPLAY");
        }
        ConfigHome home;
        home.write(kHandTuned);
        LoadedPlugin plugin(row.plugin);
        ASSERT_TRUE(plugin.loaded()) << dlerror();
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(plugin.call("SPUconfigure"), 0);
        plugin.about();
        EXPECT_EQ(home.read(), kHandTuned);
        home.write("ShowRealtimeConfigWindow=1\nAudioOutMethod=2\n");
        plugin.call("SPUinit");
        plugin.call("SPUopen");
        for (int i = 0; i < 100; ++i) plugin.async(49358);
        plugin.call("SPUclose");
        plugin.call("SPUshutdown");
        EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
        const std::string said = testing::internal::GetCapturedStderr();
        testing::internal::GetCapturedStdout();
        // Configure, About, and the realtime window (Configure's template).
        const auto lines = [&](const char* caption) {
            const std::string line = std::string("SPU: cannot show \"") + caption + "\": " + row.reason + ".\n";
            int count = 0;
            for (auto at = said.find(line); at != std::string::npos; at = said.find(line, at + 1)) ++count;
            return count;
        };
        EXPECT_EQ(lines(kConfigure), 2) << said;
        EXPECT_EQ(lines("About Quorvel SPU Plugin"), 1) << said;
        EXPECT_TRUE(childProcesses(kProgram).empty());
    }
    EXPECT_FALSE(std::filesystem::exists(mark));
    std::filesystem::current_path(savedDirectory);
    setenv("PATH", savedPath.c_str(), 1);
    unsetenv("DISPLAY");
    std::filesystem::remove_all(scratch);
}

} // namespace
} // namespace quorvel::test
