// The real dialogs of spuQuorvel.dll on the display Wine draws to: their
// templates control by control, what they save, and the realtime window
// during SPUopen ... SPUclose. The test script starts a virtual display; these
// cases find the dialogs by caption, so they run one at a time.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "check.h"
#include "core/registers.h"
#include "dialog_driver.h"
#include "loaded_plugin.h"
#include "quorvel_version.h"

using namespace qvtest;

namespace {

// The realtime window carries this caption too, so a search cannot tell the two apart; only one
// may be open at a time.
constexpr const char* kConfigureCaption = "Configure Quorvel SPU Plugin";
constexpr const char* kRecordingCaption = "Recording Option";
constexpr const char* kAboutCaption = "About Quorvel SPU Plugin";

// The order here is the order of the text storedSettings builds, which the expected strings
// repeat.
const char* const kSettingNames[] = {
    "AudioDevice",   "SoundBufferSize", "AudioOutMethod", "AsyncMode", "ShowRealtimeConfigWindow",
    "WaitForXABufferIsFree", "CacheVagDecode", "Finetune", "ReverbType", "RecOpt",
    "UpdateBeforeRegisterAccess", "SPUIRQWaitCPUAction", "SPUIRQForceInterruptFlag7",
};

// The thirteen stored values, "-" for one that is absent.
std::string storedSettings() {
    // Each value is printed as signed, so a Finetune stored as 0xFFFFFFE8 reads -24. Every entry
    // ends in a space, the last one too, and the expected text has to end the same way.
    std::string all;
    for (const char* name : kSettingNames) {
        uint32_t value = 0;
        DWORD type = REG_NONE;
        const bool found = readSetting(name, value, type);
        all += std::string(name) + "=" + (found ? std::to_string(static_cast<int32_t>(value)) : "-") + " ";
    }
    return all;
}

// A control as the template places it, in dialog units.
struct ExpectedControl {
    int id;   // -1: a static or group box without id
    const char* windowClass;
    const char* text;   // null: not checked (lists and edits show the settings)
    int x, y, width, height;
};

// Entries are matched to the dialog's children by position, not by id, so their order matters.
// Each up-down has to follow its edit directly, because checkTemplate pairs the two by adjacency.
const ExpectedControl kConfigureControls[] = {
    {-1, "Button", "Audio device", 6, 2, 156, 34},
    {1026, "ComboBox", nullptr, 12, 16, 66, 56},
    {-1, "Static", "Buffer size:", 81, 19, 40, 8},
    {1000, "Edit", nullptr, 124, 16, 33, 13},
    {1002, "msctls_updown32", "Spin1", 157, 16, 9, 13},
    {-1, "Button", "Audio out method", 6, 38, 156, 34},
    {1025, "ComboBox", nullptr, 12, 52, 52, 56},
    {-1, "Static", "Async mode:", 66, 55, 43, 8},
    {1024, "ComboBox", nullptr, 112, 52, 45, 56},
    {-1, "Button", "Misc", 167, 2, 134, 71},
    {1008, "Button", "Show realtime config window", 173, 11, 120, 10},
    {1007, "Button", "Wait for XA buffer is free", 173, 21, 120, 10},
    {1009, "Button", "Cache VAG decode", 173, 31, 77, 10},
    {1017, "Static", "Fine tune  [-360 - 360] :", 175, 43, 73, 8},
    {1016, "Edit", nullptr, 251, 40, 45, 13},
    {1015, "msctls_updown32", "Spin1", 296, 40, 9, 13},
    {-1, "Button", "Special game fix", 6, 74, 295, 46},
    {1019, "Button", "Update before accessing register", 12, 84, 125, 10},
    {1031, "Static", "FF8, FF9 and some SQUARE games", 141, 85, 152, 8},
    {1018, "Button", "SPU IRQ - Wait CPU action", 12, 95, 125, 10},
    {-1, "Static", "Valkyrie Profile, Star Ocean 2, Metal Gear Solid", 141, 96, 152, 8},
    {1020, "Button", "SPU IRQ - Force interruption flag7", 12, 106, 125, 10},
    {-1, "Static", "Valkyrie Profile, Tales of Destiny", 141, 107, 152, 8},
    {3, "Button", "Rec option", 173, 55, 44, 13},
    {1030, "Static", "Reverb:", 221, 57, 27, 10},
    {1028, "ComboBox", nullptr, 251, 55, 45, 79},
    {1, "Button", "OK", 149, 124, 46, 14},
    {2, "Button", "Cancel", 202, 124, 46, 14},
    {1006, "Button", "Default", 255, 124, 46, 14},
};

// These ids repeat some of Configure's for other controls: 1025 is a check box here and the clock
// list there. Always look them up in the right dialog.
const ExpectedControl kRecordingControls[] = {
    {-1, "Button", "Recording event", 7, 7, 102, 100},
    {1025, "Button", "REG write", 13, 20, 61, 10},
    {1027, "Button", "REG read", 13, 34, 61, 10},
    {1028, "Button", "DMA write", 13, 48, 61, 10},
    {1021, "Button", "DMA read", 13, 62, 61, 10},
    {1022, "Button", "XA play", 13, 76, 61, 10},
    {1023, "Button", "CDDA play", 13, 90, 61, 10},
    {1, "Button", "OK", 7, 114, 46, 14},
    {2, "Button", "Cancel", 63, 114, 46, 14},
};

// The window system converts a place and a size each on its own.
RECT dialogUnits(HWND dialog, int x, int y, int width, int height) {
    // The width and height travel in the right and bottom fields, so each is rounded by itself and
    // then added to the origin. With a base width of 6 pixels, 1 unit is 1.5 pixels and rounds to
    // 2: x 1 and width 1 end at 4, while converting the edge 2 would give 3.
    RECT r{x, y, width, height};
    MapDialogRect(dialog, &r);
    return RECT{r.left, r.top, r.left + r.right, r.top + r.bottom};
}

// Rectangles are compared as text because RECT has no equality operator, and a failed check can
// then print both as position and size.
std::string describeRect(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.right - r.left) + "x" +
           std::to_string(r.bottom - r.top);
}

// Controls in template order, each with its id, class, text and place. A
// drop-down list's window is only its closed field, so its height is the
// system's. An up-down aligned to its buddy moves onto the buddy's right
// edge, overlapping its border by a pixel or two, and the buddy gives up
// that width.
void checkTemplate(HWND dialog, int clientWidth, int clientHeight, const ExpectedControl* expected, size_t count) {
    // The template gives the size of the client area, without caption and frame, so that is what
    // is compared.
    RECT client{};
    GetClientRect(dialog, &client);
    const RECT size = dialogUnits(dialog, 0, 0, clientWidth, clientHeight);
    QV_CHECK_EQ(describeRect(client), describeRect(size));

    // The dialog manager creates controls in template order and siblings are walked in that order,
    // so entry i should be the i-th child.
    HWND child = GetWindow(dialog, GW_CHILD);
    RECT buddyPlace{};
    // The child advances in the loop header, so the continue statements below keep it in step with
    // i.
    for (size_t i = 0; i < count; ++i, child = GetWindow(child, GW_HWNDNEXT)) {
        const ExpectedControl& e = expected[i];
        const std::string what = "control " + std::to_string(i) + " (" + std::to_string(e.id) + ")";
        if (!child) {
            fail(__FILE__, __LINE__, what + " missing");
            // Nothing can follow a missing child, so going on would only repeat the same failure
            // for the remaining entries.
            return;
        }
        // Windows reports the template's id -1 as 65535 in 16 bits; the cast to short turns it
        // back into -1.
        QV_CHECK_EQ(static_cast<long long>(static_cast<short>(GetDlgCtrlID(child))), static_cast<long long>(e.id));
        char windowClass[64] = {};
        GetClassNameA(child, windowClass, sizeof windowClass);
        if (lstrcmpiA(windowClass, e.windowClass) != 0)
            fail(__FILE__, __LINE__, what + " is a " + windowClass + ", want " + e.windowClass);
        if (e.text) {
            char text[256] = {};
            GetWindowTextA(child, text, sizeof text);
            if (std::string(text) != e.text) fail(__FILE__, __LINE__, what + " reads \"" + text + "\"");
        }

        RECT place{};
        GetWindowRect(child, &place);
        // The rectangle is in screen coordinates; passed as two points, both its corners move into
        // the dialog's client coordinates.
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&place), 2);
        RECT want = dialogUnits(dialog, e.x, e.y, e.width, e.height);
        const bool upDown = lstrcmpiA(e.windowClass, "msctls_updown32") == 0;
        // The closed field's real height is taken over, so a combo box is still checked for left,
        // top and width.
        if (lstrcmpiA(e.windowClass, "ComboBox") == 0) want.bottom = want.top + (place.bottom - place.top);
        // The up-down has changed this edit's width, so the edit alone cannot match its entry. Its
        // template place is kept for the next round, where the pair is checked together.
        if (lstrcmpiA(e.windowClass, "Edit") == 0 && i + 1 < count &&
            lstrcmpiA(expected[i + 1].windowClass, "msctls_updown32") == 0) {
            buddyPlace = want;   // checked with its up-down below
            continue;
        }
        if (upDown) {
            // The pair covers the buddy's template place, the up-down at its right.
            RECT buddy{};
            GetWindowRect(GetWindow(child, GW_HWNDPREV), &buddy);
            MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&buddy), 2);
            // Strips one pixel wide compare the left, top and bottom edges and leave out the
            // width, which the edit has partly given up.
            QV_CHECK_EQ(describeRect(RECT{buddy.left, buddy.top, buddy.left + 1, buddy.bottom}),
                        describeRect(RECT{buddyPlace.left, buddyPlace.top, buddyPlace.left + 1, buddyPlace.bottom}));
            // The up-down must end where the edit's template place ends, and begin where the
            // narrowed edit ends, each within two pixels.
            if (std::abs(place.right - buddyPlace.right) > 2 || std::abs(place.left - buddy.right) > 2)
                fail(__FILE__, __LINE__, what + " at " + describeRect(place) + " beside its buddy at " +
                                             describeRect(buddy) + ", want both within " + describeRect(buddyPlace));
            continue;
        }
        if (describeRect(place) != describeRect(want))
            fail(__FILE__, __LINE__, what + " at " + describeRect(place) + ", want " + describeRect(want));
    }
    // The walk ended with a child left over, so the dialog holds a control that the table does not
    // list.
    if (child) fail(__FILE__, __LINE__, "more controls than the template has");
}

// SPUconfigure on its own thread, over a settings key the case prepares.
struct ConfigureRun {
    // Members are initialised in the order they are declared, not as listed here: result exists
    // before the thread can write it, and the search for the dialog begins once the thread has
    // been started. Destruction runs backwards, so the thread has ended before result goes. The
    // body holds the plug-in by reference, so the LoadedPlugin must be declared before this
    // object.
    explicit ConfigureRun(const LoadedPlugin& plugin)
        : thread([&plugin, this] { result = plugin.pse<long>("SPUconfigure"); }),
          dialog(waitForWindow(kConfigureCaption)) {
        if (!dialog) fail(__FILE__, __LINE__, "no Configure dialog appeared");
    }
    // Starts at -1 so that an export which never returned cannot pass for the success value 0.
    std::atomic<long> result{-1};
    ExportThread thread;
    HWND dialog;
};

// Deleting the key first leaves the ten other settings absent, whatever an earlier case stored.
// The three written values differ from one another, so that mixed-up settings would show.
void prepareKey() {
    deleteSettingsKey();
    writeSetting("SoundBufferSize", 64);
    writeSetting("ReverbType", 1);
    writeSetting("RecOpt", 5);
}

// Atomic, because the case polls the count while the plug-in may be calling from a thread of its
// own.
std::atomic<int> interrupts{0};
void __cdecl countInterrupt() { ++interrupts; }

} // namespace

// Covers the whole way from store to controls and back: the prepared values must appear, edits
// must enable or disable the dependent controls, and OK must write all thirteen settings. RecOpt
// stays 5 although the recording dialog is never opened.
QV_CASE(ConfigureShowsTemplate101AndOkSavesTheControls) {
    prepareKey();
    LoadedPlugin plugin;
    if (!plugin.loaded()) return;
    ConfigureRun run(plugin);
    if (!run.dialog) return;
    checkTemplate(run.dialog, 307, 141, kConfigureControls, std::size(kConfigureControls));
    QV_CHECK_EQ(controlText(run.dialog, 1000), std::string("64"));
    QV_CHECK_EQ(static_cast<long long>(selectedIndex(run.dialog, 1028)), 1ll);
    // The case wrote no AudioOutMethod, so this also checks which clock the dialog starts with.
    QV_CHECK(!IsWindowEnabled(GetDlgItem(run.dialog, 1024)));   // Thread clock: no async mode
    saveScreenshot(run.dialog, "configure");

    setControlText(run.dialog, 1000, "128");
    setControlText(run.dialog, 1016, "-24");
    pick(run.dialog, 1028, 2);
    pick(run.dialog, 1025, 2);
    // Index 2 is the host-driven clock: it makes the async mode available and takes the XA wait
    // away.
    QV_CHECK(IsWindowEnabled(GetDlgItem(run.dialog, 1024)));
    QV_CHECK(!IsWindowEnabled(GetDlgItem(run.dialog, 1007)));
    press(run.dialog, 1009);
    // press returns before the click is handled, so the tick is waited for rather than read at
    // once.
    QV_CHECK(waitFor([&] { return isChecked(run.dialog, 1009); }));
    press(run.dialog, 1);
    QV_CHECK(run.thread.finished());
    QV_CHECK_EQ(run.result.load(), 0l);
    QV_CHECK_EQ(storedSettings(), std::string("AudioDevice=0 SoundBufferSize=128 AudioOutMethod=2 AsyncMode=0 "
                                              "ShowRealtimeConfigWindow=0 WaitForXABufferIsFree=1 CacheVagDecode=1 "
                                              "Finetune=-24 ReverbType=2 RecOpt=5 UpdateBeforeRegisterAccess=0 "
                                              "SPUIRQWaitCPUAction=0 SPUIRQForceInterruptFlag7=0 "));
    deleteSettingsKey();
}

// SPUconfigure loads first: on a missing key it writes the defaults, and
// after that only OK writes.
QV_CASE(ConfigureCancelAndDefaultThenCancelSaveNothing) {
    // The first pass only types and cancels; the second also presses Default, which must change
    // the controls without touching the store.
    for (const bool defaultFirst : {false, true}) {
        prepareKey();
        // Default returns the device to index 0, so starting from 2 makes the reset visible.
        // ReverbType goes from 1 to 4 in the same way, and the typed 300 back to 64.
        writeSetting("AudioDevice", 2);
        const std::string before = storedSettings();
        LoadedPlugin plugin;
        if (!plugin.loaded()) return;
        ConfigureRun run(plugin);
        if (!run.dialog) return;
        setControlText(run.dialog, 1000, "300");
        if (defaultFirst) {
            press(run.dialog, 1006);
            QV_CHECK(waitFor([&] { return controlText(run.dialog, 1000) == "64"; }));
            QV_CHECK_EQ(static_cast<long long>(selectedIndex(run.dialog, 1026)), 0ll);
            QV_CHECK_EQ(static_cast<long long>(selectedIndex(run.dialog, 1028)), 4ll);
        }
        press(run.dialog, 2);
        QV_CHECK(run.thread.finished());
        // Settings absent beforehand show as "-" in both texts, so a Cancel that wrote defaults
        // would fail here as well.
        QV_CHECK_EQ(storedSettings(), before);
    }
    deleteSettingsKey();
}

// A refused OK shows its warning owned by the dialog and leaves the dialog
// open with what was typed; nothing is saved.
QV_CASE(ConfigureRefusesBadNumbersAndAMissingSdl) {
    // One refused OK: what is typed, the device picked and the text its warning must contain.
    struct Row {
        const char* bufferSize;
        const char* finetune;
        int device;
        const char* message;
    };
    // Each of the first five rows has one bad number beside valid ones. 361 and -361 lie one step
    // outside the range of -360 to 360 that the dialog prints. The last row's numbers are valid,
    // so only the choice of SDL without its library can cause the refusal.
    for (const Row row : {Row{"0", "0", 0, "The dialog cannot handle the value."},
                          Row{"1000", "0", 0, "The dialog cannot handle the value."},
                          Row{"many", "0", 0, "The dialog cannot handle the value."},
                          Row{"64", "361", 0, "The dialog cannot handle the value."},
                          Row{"64", "-361", 0, "The dialog cannot handle the value."},
                          Row{"64", "0", 1, "SDL library(SDL.dll) not found."}}) {
        prepareKey();
        const std::string before = storedSettings();
        LoadedPlugin plugin;
        if (!plugin.loaded()) return;
        ConfigureRun run(plugin);
        if (!run.dialog) return;
        setControlText(run.dialog, 1000, row.bufferSize);
        setControlText(run.dialog, 1016, row.finetune);
        pick(run.dialog, 1026, row.device);
        press(run.dialog, 1);
        const HWND box = waitForOwnedWindow(run.dialog, "spuQuorvel");
        if (!box) {
            fail(__FILE__, __LINE__, std::string("no message for ") + row.bufferSize + "/" + row.finetune);
            // Leaving this round destroys run, whose thread closes the open Configure dialog
            // before the next row starts.
            continue;
        }
        if (staticTexts(box).find(row.message) == std::string::npos)
            fail(__FILE__, __LINE__, "the message reads: " + staticTexts(box));
        // True for the last row alone, the only one with device 1.
        if (row.device == 1 && row.bufferSize == std::string("64")) saveScreenshot(box, "sdl-missing");
        PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        QV_CHECK(waitUntilClosed(box));
        // A short wait that is meant to run out: the export must still be blocked by the open
        // dialog 200 ms after the warning has gone.
        QV_CHECK(!run.thread.finished(200));
        QV_CHECK(IsWindow(run.dialog));
        QV_CHECK_EQ(controlText(run.dialog, 1000), std::string(row.bufferSize));
        press(run.dialog, 2);
        QV_CHECK(run.thread.finished());
        QV_CHECK_EQ(storedSettings(), before);
    }
    deleteSettingsKey();
}

QV_CASE(ConfigureAcceptsSdlWhenTheLibraryIsThere) {
    prepareKey();
    FakeSdlOnSearchPath fake;
    if (!fake.record()) return;
    LoadedPlugin plugin;
    if (!plugin.loaded()) return;
    ConfigureRun run(plugin);
    if (!run.dialog) return;
    pick(run.dialog, 1026, 1);
    press(run.dialog, 1);
    QV_CHECK(run.thread.finished());
    uint32_t device = 0;
    DWORD type = REG_NONE;
    QV_CHECK(readSetting("AudioDevice", device, type));
    QV_CHECK_EQ(device, 1u);
    deleteSettingsKey();
}

// "Rec option" opens dialog 105 owned by Configure, ticked by RecOpt; its OK
// reaches the store with Configure's OK, bits above the six boxes dropped.
QV_CASE(RecOptionShowsTemplate105AndItsBoxesReachTheStore) {
    prepareKey();
    // 0x45 sets bits 0, 2 and 6. The six boxes stand for bits 0 to 5, so the first and third start
    // ticked and bit 6 has no box.
    writeSetting("RecOpt", 0x45);
    LoadedPlugin plugin;
    if (!plugin.loaded()) return;
    ConfigureRun run(plugin);
    if (!run.dialog) return;
    press(run.dialog, 3);
    const HWND options = waitForOwnedWindow(run.dialog, kRecordingCaption);
    if (!options) {
        fail(__FILE__, __LINE__, "no Recording Option dialog appeared");
        return;
    }
    checkTemplate(options, 117, 135, kRecordingControls, std::size(kRecordingControls));
    const bool ticked[] = {true, false, true, false, false, false};
    // In bit order, which is not id order: 1025 is bit 0, 1027 bit 1, 1028 bit 2, 1021 bit 3, 1022
    // bit 4 and 1023 bit 5.
    const int boxes[] = {1025, 1027, 1028, 1021, 1022, 1023};
    for (int i = 0; i < 6; ++i) QV_CHECK_EQ(isChecked(options, boxes[i]), ticked[i]);
    saveScreenshot(options, "recording-option");
    // Ticks bit 5, adding 0x20.
    press(options, 1023);
    QV_CHECK(waitFor([&] { return isChecked(options, 1023); }));
    press(options, 1);
    QV_CHECK(waitUntilClosed(options));
    // The new ticks are still only held by Configure; this OK is the one that writes them.
    press(run.dialog, 1);
    QV_CHECK(run.thread.finished());
    uint32_t recOpt = 0;
    DWORD type = REG_NONE;
    QV_CHECK(readSetting("RecOpt", recOpt, type));
    // 0x45 without bit 6 is 0x05, and the added 0x20 makes 0x25.
    QV_CHECK_EQ(recOpt, 0x25u);
    deleteSettingsKey();
}

// The box blocks SPUabout, so the export runs on its own thread and the case ends by checking that
// OK lets it return. ConfigureRun does not fit here: it waits for another caption and stores a
// result this export does not have.
QV_CASE(AboutShowsTemplate106AndItsOkEndsIt) {
    LoadedPlugin plugin;
    if (!plugin.loaded()) return;
    ExportThread thread([&plugin] { plugin.pse<void>("SPUabout"); });
    const HWND about = waitForWindow(kAboutCaption);
    if (!about) {
        fail(__FILE__, __LINE__, "no About box appeared");
        return;
    }
    RECT client{};
    GetClientRect(about, &client);
    QV_CHECK_EQ(describeRect(client), describeRect(dialogUnits(about, 0, 0, 239, 249)));
    const std::string texts = staticTexts(about);
    const std::string version = "version " + std::to_string(QV_VERSION_MAJOR) + "." +
                                std::to_string(QV_VERSION_MINOR) + "." + std::to_string(QV_VERSION_PATCH);
    // The first line is fixed text, while the version line is built from the version macros and
    // follows them when they change.
    for (const std::string& line : {std::string("+ Quorvel SPU Plugin v.1.50 beta 1 +"), version,
                                    std::string("Keldaran"), std::string("Freeverb"), std::string("TiMidity")})
        if (texts.find(line) == std::string::npos) fail(__FILE__, __LINE__, "no \"" + line + "\" in: " + texts);
    // The button reads "OK" but has the id IDCANCEL, so looking for IDOK would miss it.
    const HWND ok = GetDlgItem(about, IDCANCEL);
    QV_CHECK(ok != nullptr);
    char label[16] = {};
    GetWindowTextA(ok, label, sizeof label);
    QV_CHECK_EQ(std::string(label), std::string("OK"));
    RECT place{};
    GetWindowRect(ok, &place);
    MapWindowPoints(nullptr, about, reinterpret_cast<POINT*>(&place), 2);
    QV_CHECK_EQ(describeRect(place), describeRect(dialogUnits(about, 94, 225, 50, 14)));
    // The button type is a number in the low bits of the style, not a flag, so it is masked out
    // and compared as a whole.
    QV_CHECK((GetWindowLongA(ok, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON);
    saveScreenshot(about, "about");
    press(about, IDCANCEL);
    QV_CHECK(thread.finished());
}

// ShowRealtimeConfigWindow opens dialog 101 on its own thread with the
// output; changes apply while the Mixer plays into the stand-in SDL.
QV_CASE(TheRealtimeWindowChangesTheRunningOutputAndClosesWithIt) {
    deleteSettingsKey();
    writeSetting("ShowRealtimeConfigWindow", 1);
    writeSetting("AudioDevice", 1);
    writeSetting("AudioOutMethod", 0);
    FakeSdlOnSearchPath fake;
    if (!fake.record()) return;
    LoadedPlugin plugin;
    if (!plugin.loaded() || plugin.quietInit() != 0) return;
    // The counter is shared by the whole program and must be cleared before anything can
    // interrupt.
    interrupts = 0;
    plugin.pse<void, void (*)()>("SPUregisterCallback", countInterrupt);
    // The key on is set up before SPUopen, so the first interrupt waited for below shows that the
    // opened output is really running.
    keyOnAtTheIrqAddress(plugin);
    QV_CHECK_EQ((plugin.pse<long, HWND>("SPUopen", GetDesktopWindow())), 0l);
    // SPUclose always runs, on a thread of its own, so a window that will not
    // close cannot hang the test.
    struct CloseAtEnd {
        const LoadedPlugin& plugin;
        ~CloseAtEnd() {
            ExportThread close([this] { plugin.pse<long>("SPUclose"); });
            if (!close.finished(10000)) fail(__FILE__, __LINE__, "SPUclose did not return");
        }
    } closeAtEnd{plugin};

    const HWND window = waitForWindow(kConfigureCaption);
    if (!window) {
        fail(__FILE__, __LINE__, "no realtime window appeared");
        return;
    }
    // Changes apply at once here, so OK and Cancel are hidden, and the button that Configure uses
    // for Default serves as Record.
    QV_CHECK(!IsWindowVisible(GetDlgItem(window, 1)));
    QV_CHECK(!IsWindowVisible(GetDlgItem(window, 2)));
    QV_CHECK_EQ(controlText(window, 1006), std::string("Record"));
    // The device, the realtime window's own switch and the VAG cache cannot be changed while the
    // output runs.
    for (int fixed : {1026, 1008, 1009}) QV_CHECK(!IsWindowEnabled(GetDlgItem(window, fixed)));
    // The two number fields are read-only, which leaves their arrows as the way to change them;
    // hence the arrow click below instead of setControlText.
    for (int edit : {1000, 1016}) QV_CHECK((GetWindowLongA(GetDlgItem(window, edit), GWL_STYLE) & ES_READONLY) != 0);
    QV_CHECK(waitFor([] { return interrupts > 0; }));
    saveScreenshot(window, "realtime");

    // One arrow click: a new play buffer, the clock kind kept.
    const long startsBefore = fake.record()->unpauses;
    // The unpause count is read before the click, since the restart may happen as soon as the
    // click is handled. Exactly one more is expected for the step from 64 to 65.
    clickUpArrow(window, 1002);
    QV_CHECK(waitFor([&] { return controlText(window, 1000) == "65"; }));
    QV_CHECK(waitFor([&] { return fake.record()->unpauses == startsBefore + 1; }));
    QV_CHECK_EQ(static_cast<long long>(selectedIndex(window, 1025)), 0ll);

    // Thread, Timer, SPUasync: each switch restarts the Mixer under the new
    // clock, which the interrupt of a fresh key on shows (the host-driven
    // clock only when the host calls SPUasync).
    for (int clock : {1, 2}) {
        // Taken anew for each clock, so that each switch has to cause one restart of its own.
        const long starts = fake.record()->unpauses;
        pick(window, 1025, clock);
        QV_CHECK(waitFor([&] { return fake.record()->unpauses == starts + 1; }));
        // IsWindowEnabled returns a BOOL that may be any nonzero value; comparing with FALSE makes
        // it a bool that can be checked against the expected one.
        QV_CHECK_EQ(IsWindowEnabled(GetDlgItem(window, 1024)) != FALSE, clock == 2);
        QV_CHECK_EQ(IsWindowEnabled(GetDlgItem(window, 1007)) != FALSE, clock != 2);
        plugin.writeRegister(quorvel::reg::address(quorvel::reg::H_SPUctrl), 0);
        // Cleared after the control register is zeroed and before the new key on, so a count left
        // from the previous clock cannot pass for the new one.
        interrupts = 0;
        keyOnAtTheIrqAddress(plugin);
        if (clock == 2) {
            // With the host-driven clock nothing may happen by itself: 300 ms without a call must
            // leave the count at 0. Only then is SPUasync called, at most 20 times, stopping at
            // the first interrupt.
            Sleep(300);
            QV_CHECK_EQ(interrupts.load(), 0);
            for (int i = 0; i < 20 && interrupts == 0; ++i) plugin.pse<void, uint32_t>("SPUasync", 49358);
        }
        if (!waitFor([] { return interrupts > 0; }))
            fail(__FILE__, __LINE__, "the Mixer did not run after the switch to clock " + std::to_string(clock));
    }

    // Record: the button turns to "Recording..." and back, and the file holds
    // at least the snapshot.
    DeleteFileA("spulog.spu");
    // Any earlier spulog.spu has just been deleted, so the file checked below must come from this
    // recording.
    press(window, 1006);
    // No box within half a second is the normal course. If one does come, its text is reported and
    // it is dismissed, because an open modal box would block the window and the close that
    // follows.
    if (const HWND box = waitForOwnedWindow(window, "spuQuorvel", 500)) {
        fail(__FILE__, __LINE__, "Record refused: " + staticTexts(box));
        PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        waitUntilClosed(box);
    } else {
        QV_CHECK(waitFor([&] { return controlText(window, 1006) == "Recording..."; }));
        // The recorded events cannot be changed during a recording: "Rec option" is disabled until
        // it stops.
        QV_CHECK(!IsWindowEnabled(GetDlgItem(window, 3)));
        press(window, 1006);
        // The file is examined only after the label has changed back, the visible sign that the
        // recording has stopped.
        QV_CHECK(waitFor([&] { return controlText(window, 1006) == "Record"; }));
        WIN32_FILE_ATTRIBUTE_DATA file{};
        QV_CHECK(GetFileAttributesExA("spulog.spu", GetFileExInfoStandard, &file));
        QV_CHECK(file.nFileSizeLow >= 524804u);
    }

    // Closed here on a separate thread as well, so that a hang becomes a failed check, and the
    // window can then be seen to vanish with the output.
    ExportThread close([&plugin] { plugin.pse<long>("SPUclose"); });
    QV_CHECK(close.finished(10000));
    QV_CHECK(waitUntilClosed(window));
    plugin.pse<void, void (*)()>("SPUregisterCallback", nullptr);
    plugin.pse<long>("SPUshutdown");
    deleteSettingsKey();
}
