// SPUopen and SPUclose with every clock and every device, chosen the way a
// user chooses them: through the settings key before SPUinit.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "check.h"
#include "core/registers.h"
#include "loaded_plugin.h"

using namespace qvtest;
using namespace quorvel::reg;

namespace {

constexpr uint32_t kNtscAsyncCycles = 49358;     // what a real host passes
constexpr DWORD kPatienceMs = 3000;

std::atomic<int> interrupts{0};
void __cdecl countInterrupt() { ++interrupts; }

struct OpenRun {
    std::string errors;    // standard error during SPUopen
    int interrupts;        // callbacks seen before SPUclose
};

// Runs until the first interrupt, and at least minimumMs.
OpenRun openRunClose(uint32_t audioOutMethod, uint32_t audioDevice, DWORD minimumMs = 0) {
    deleteSettingsKey();
    writeSetting("AudioOutMethod", audioOutMethod);
    writeSetting("AudioDevice", audioDevice);
    OpenRun run{"", -1};
    LoadedPlugin plugin;
    if (!plugin.loaded() || plugin.quietInit() != 0) return run;
    interrupts = 0;
    plugin.pse<void, void (*)()>("SPUregisterCallback", countInterrupt);
    keyOnAtTheIrqAddress(plugin);

    CapturedStream err(2);
    QV_CHECK_EQ((plugin.pse<long, HWND>("SPUopen", GetDesktopWindow())), 0l);
    run.errors = err.finish();
    const DWORD start = GetTickCount();
    while ((interrupts == 0 || GetTickCount() - start < minimumMs) && GetTickCount() - start < kPatienceMs) {
        if (audioOutMethod == 2) plugin.pse<void, uint32_t>("SPUasync", kNtscAsyncCycles);
        Sleep(1);
    }
    run.interrupts = interrupts;
    QV_CHECK_EQ(plugin.pse<long>("SPUclose"), 0l);
    plugin.pse<void, void (*)()>("SPUregisterCallback", nullptr);
    QV_CHECK_EQ(plugin.pse<long>("SPUshutdown"), 0l);
    return run;
}

const char* const kClockNames[] = {"Thread", "Timer", "SPUasync"};
const char* const kDeviceNames[] = {"DirectSound", "SDL", "Wave Mapper"};
const std::string kSdlMissing = "SPU: SDL.dll load error.\nSPU: AudioDevice Disabled.\n";

// The open sequence's line for a device whose library is missing; the
// system's words between the module and the code are its own (Wine's differ
// from Windows').
bool isMissingModuleLine(const std::string& text, const std::string& device, const std::string& module) {
    const std::string start = "SPU: AudioDevice " + device + " cannot play: " + module + ": ";
    const std::string end = " (error 126); sound will be silent.\n";
    return text.size() > start.size() + end.size() && text.compare(0, start.size(), start) == 0 &&
           text.compare(text.size() - end.size(), end.size(), end) == 0 &&
           text.find('\n') == text.size() - 1;
}

} // namespace

// "SDL.dll" is not installed here: that device plays silence on the wall
// clock, so the Mixer still runs and the interrupt still comes.
QV_CASE(EveryClockDrivesTheMixerWithEveryDevice) {
    deleteSettingsKey();
    for (uint32_t clock = 0; clock < 3; ++clock) {
        for (uint32_t device = 0; device < 3; ++device) {
            const OpenRun run = openRunClose(clock, device);
            const std::string what = std::string(kClockNames[clock]) + " clock, " + kDeviceNames[device];
            std::printf("  %s: %d interrupt(s)\n", what.c_str(), run.interrupts);
            if (run.interrupts < 1) fail(__FILE__, __LINE__, what + ": the Mixer never mixed a frame");
            // SDL's own two lines, then the one line of the open.
            const bool expected = device == 1 ? run.errors.compare(0, kSdlMissing.size(), kSdlMissing) == 0 &&
                                                    isMissingModuleLine(run.errors.substr(kSdlMissing.size()), "SDL",
                                                                        "SDL.dll")
                                              : run.errors.empty();
            if (!expected) fail(__FILE__, __LINE__, what + ": standard error was \"" + run.errors + "\"");
        }
    }
    deleteSettingsKey();
}

// With "SDL.dll" present the SDL device opens without a word on standard
// error, and SDL's callbacks play what the Mixer writes.
QV_CASE(WithSdlDllPresentTheSdlDeviceOpensQuietlyAndPlays) {
    FakeSdlOnSearchPath fake;
    if (!fake.record()) return;
    const OpenRun run = openRunClose(0, 1, 300);
    QV_CHECK_EQ(run.errors, std::string());
    QV_CHECK(run.interrupts >= 1);
    QV_CHECK_EQ(fake.record()->opens, 1);
    QV_CHECK(fake.record()->callbacks > 0);
    deleteSettingsKey();
}

// Run by the test script a second time with dsound.dll disabled in Wine: the
// DirectSound device then says once why it is silent, and the Mixer, and so
// the exports, go on all the same. Where dsound.dll loads there is nothing
// to see.
QV_CASE(WithoutDsoundDllTheDirectSoundDeviceSaysWhyOnce) {
    if (HMODULE dsound = LoadLibraryA("dsound.dll")) {
        FreeLibrary(dsound);
        std::printf("  dsound.dll loads here; the script's run without it checks this case\n");
        return;
    }
    const OpenRun run = openRunClose(2, 0);
    if (!isMissingModuleLine(run.errors, "DirectSound", "dsound.dll")) {
        fail(__FILE__, __LINE__, "standard error was \"" + run.errors + "\"");
    }
    QV_CHECK(run.interrupts >= 1);
    deleteSettingsKey();
}

// With the host-driven clock only SPUasync advances the Mixer; with a clock
// value the settings do not know (3, from a hand-edited key) nothing does.
QV_CASE(OnlyTheHostDrivenClockListensToSPUasync) {
    struct Row {
        uint32_t audioOutMethod;
        int interruptsAfterAsync;
    };
    for (const Row row : {Row{2, 1}, Row{3, 0}}) {
        deleteSettingsKey();
        writeSetting("AudioOutMethod", row.audioOutMethod);
        LoadedPlugin plugin;
        if (!plugin.loaded() || plugin.quietInit() != 0) return;
        interrupts = 0;
        plugin.pse<void, void (*)()>("SPUregisterCallback", countInterrupt);
        keyOnAtTheIrqAddress(plugin);
        plugin.pse<long, HWND>("SPUopen", GetDesktopWindow());
        Sleep(200);
        QV_CHECK_EQ(interrupts.load(), 0);
        for (int i = 0; i < 10; ++i) plugin.pse<void, uint32_t>("SPUasync", kNtscAsyncCycles);
        plugin.pse<long>("SPUclose");
        QV_CHECK_EQ(interrupts.load(), row.interruptsAfterAsync);
        plugin.pse<void, void (*)()>("SPUregisterCallback", nullptr);
        plugin.pse<long>("SPUshutdown");
    }
    deleteSettingsKey();
}
