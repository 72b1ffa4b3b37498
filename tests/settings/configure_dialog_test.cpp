/*
 * Plays the user against the logic of the configure, recording option and about dialogs, with a
 * fake window in place of a real one. Opening a dialog copies the record into its controls; a test
 * then changes controls, sends a command, and looks at the record, the messages shown and how the
 * dialog ended. The fake window, the library loader and the empty store keep all effects in
 * memory, so each can be read back afterwards.
 */
#include <gtest/gtest.h>

#include <string>

#include "fake_dialog.h"
#include "settings/configure_dialog.h"
#include "settings/dialog_ids.h"
#include "settings/recording_option_dialog.h"
#include "settings/settings.h"

namespace quorvel {
namespace {

using test::FakeDialog;
using test::FakeLibraries;
using test::NoStore;

constexpr const char* kBadValue = "The dialog cannot handle the value.";
constexpr const char* kNoSdl = "SDL library(SDL.dll) not found.";

class ConfigureDialogTest : public ::testing::Test {
protected:
    // Left to each test, because the controls are filled from the settings at this moment: values
    // meant to be shown must be set before it.
    void openDialog() { dialog.open(logic); }

    // Declared in order of dependence: settings uses the store, and the logic uses settings and
    // libraries.
    NoStore store;
    Settings settings{store};
    FakeLibraries libraries;
    ConfigureDialog logic{settings, libraries};
    FakeDialog dialog{QV_DLG_CONFIGURE};
};

TEST_F(ConfigureDialogTest, OpensWithTheFourListsAndTheRecord) {
    settings.AudioDevice = 2;
    settings.SoundBufferSize = 128;
    settings.Finetune = -12;
    settings.ReverbType = 1;
    settings.CacheVagDecode = 1;
    settings.SPUIRQForceInterruptFlag7 = 7;
    openDialog();

    // Entry order matters, since the record stores the index: 1 is SDL here, the device whose
    // library OK looks for.
    EXPECT_EQ(dialog.control(QV_IDC_AUDIO_DEVICE).entries,
              (std::vector<std::string>{"DirectSound", "SDL", "Wave Mapper"}));
    EXPECT_EQ(dialog.control(QV_IDC_AUDIO_OUT_METHOD).entries,
              (std::vector<std::string>{"Thread", "Timer", "SPUasync"}));
    EXPECT_EQ(dialog.control(QV_IDC_ASYNC_MODE).entries, (std::vector<std::string>{"Simple", "Wait", "Smooth"}));
    EXPECT_EQ(dialog.control(QV_IDC_REVERB).entries,
              (std::vector<std::string>{"Off", "TiMidity", "Freeverb", "Vesk's", "Orlan's"}));
    EXPECT_EQ(dialog.selection(QV_IDC_AUDIO_DEVICE), 2);
    EXPECT_EQ(dialog.selection(QV_IDC_REVERB), 1);
    EXPECT_EQ(dialog.text(QV_IDC_BUFFER_SIZE), "128");
    EXPECT_EQ(dialog.text(QV_IDC_FINETUNE), "-12");
    EXPECT_TRUE(dialog.checked(QV_IDC_CACHE_VAG));
    EXPECT_TRUE(dialog.checked(QV_IDC_IRQ_FLAG7));   // any nonzero value ticks
    EXPECT_FALSE(dialog.checked(QV_IDC_UPDATE_BEFORE_READ));
    // The arrows' ranges are the same as those OK accepts, 1 to 999 and -360 to 360.
    EXPECT_EQ(dialog.control(QV_IDC_BUFFER_SIZE_SPIN).spinLow, 1);
    EXPECT_EQ(dialog.control(QV_IDC_BUFFER_SIZE_SPIN).spinHigh, 999);
    EXPECT_EQ(dialog.control(QV_IDC_FINETUNE_SPIN).spinLow, -360);
    EXPECT_EQ(dialog.control(QV_IDC_FINETUNE_SPIN).spinHigh, 360);
}

// OK checks both numbers and a chosen SDL; a refusal says why, stores
// nothing and leaves the dialog open with the user's input.
TEST_F(ConfigureDialogTest, OkAcceptsOnlyNumbersInRangeAndAnSdlThatLoads) {
    // Rows sit on both sides of each limit: 999 passes and 1000 does not, 360 passes and 361 does
    // not. Spaces around a number and a plus sign are accepted, but a space inside it, as in "1
    // 2", is refused.
    const struct {
        const char* bufferSize;
        const char* finetune;
        int device;
        bool sdlInstalled;
        const char* message;   // null: accepted
    } cases[] = {
        {"0", "0", 0, false, kBadValue},
        {"1", "0", 0, false, nullptr},
        {"999", "0", 0, false, nullptr},
        {"1000", "0", 0, false, kBadValue},
        {"sixty", "0", 0, false, kBadValue},
        {"", "0", 0, false, kBadValue},
        {"-5", "0", 0, false, kBadValue},
        {" 64 ", "+7", 0, false, nullptr},
        {"64", "360", 0, false, nullptr},
        {"64", "-360", 0, false, nullptr},
        {"64", "361", 0, false, kBadValue},
        {"64", "-361", 0, false, kBadValue},
        {"64", "1 2", 0, false, kBadValue},
        {"64", "0", 1, false, kNoSdl},
        {"64", "0", 1, true, nullptr},
        {"64", "0", 2, false, nullptr},
        {"1000", "0", 1, false, kBadValue},   // the numbers first; SDL is not looked for
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.bufferSize) + " / " + c.finetune + " / device " + std::to_string(c.device));
        // A new window for each row, since an ended dialog stays ended and its messages pile up.
        FakeDialog fresh{QV_DLG_CONFIGURE};
        // An accepted row has changed the record; the refusal checks below count on the defaults,
        // device 0 and size 64.
        settings.setDefaults();
        // Assigned in place because the logic keeps using this same object. It also clears the
        // list of loads from the row before.
        libraries = FakeLibraries{};
        libraries.installed = c.sdlInstalled;
        fresh.open(logic);
        // The input must come after open, which would overwrite it with the stored values. The
        // device list is also empty until then, and the fake would turn any index into -1.
        fresh.setText(QV_IDC_BUFFER_SIZE, c.bufferSize);
        fresh.setText(QV_IDC_FINETUNE, c.finetune);
        fresh.setSelection(QV_IDC_AUDIO_DEVICE, c.device);

        // A refused OK still counts as handled; the refusal shows only in the message and in the
        // dialog staying open.
        EXPECT_TRUE(fresh.send(logic, QV_IDC_OK));

        // Compares pointers, not text, which works because the rows use the constant itself. For
        // "1000" with device 1 it is false, so no load is expected; for "64" with device 1 it is
        // true whether or not SDL is installed.
        const bool sdlChecked = c.device == 1 && c.message != kBadValue;
        EXPECT_EQ(libraries.loads, sdlChecked ? std::vector<std::string>{"SDL.dll"} : std::vector<std::string>{});
        EXPECT_EQ(libraries.loaded, 0);   // a library that loaded is unloaded again
        if (c.message) {
            ASSERT_EQ(fresh.messages.size(), 1u);
            EXPECT_EQ(fresh.messages[0].text, c.message);
            EXPECT_EQ(fresh.messages[0].caption, "spuQuorvel");
            EXPECT_EQ(fresh.messages[0].kind, MessageBoxKind::Warning);
            EXPECT_FALSE(fresh.ended);
            EXPECT_EQ(fresh.text(QV_IDC_BUFFER_SIZE), c.bufferSize);
            EXPECT_EQ(settings.AudioDevice, 0);
            EXPECT_EQ(settings.SoundBufferSize, 64);
        } else {
            EXPECT_TRUE(fresh.messages.empty());
            // An empty optional equals no number, so this also proves that the dialog ended.
            EXPECT_EQ(fresh.ended, kDialogOk);
            EXPECT_EQ(settings.AudioDevice, c.device);
            // std::stoi skips leading spaces, takes a plus sign and stops at trailing text, so "
            // 64 " gives 64 and "+7" below gives 7.
            EXPECT_EQ(settings.SoundBufferSize, std::stoi(c.bufferSize));
            EXPECT_EQ(settings.Finetune, std::stoi(c.finetune));
        }
    }
}

TEST_F(ConfigureDialogTest, OkStoresEveryControlOfTheMap) {
    openDialog();
    // Values differ from the defaults where those are known from the other tests, so a control
    // that OK forgot would show up as an old value.
    dialog.setSelection(QV_IDC_AUDIO_DEVICE, 2);
    dialog.setText(QV_IDC_BUFFER_SIZE, "32");
    dialog.setSelection(QV_IDC_AUDIO_OUT_METHOD, 2);
    dialog.setSelection(QV_IDC_ASYNC_MODE, 1);
    dialog.setChecked(QV_IDC_SHOW_REALTIME, true);
    dialog.setChecked(QV_IDC_XA_WAIT, false);
    dialog.setChecked(QV_IDC_CACHE_VAG, true);
    dialog.setText(QV_IDC_FINETUNE, "-100");
    dialog.setSelection(QV_IDC_REVERB, 3);
    dialog.setChecked(QV_IDC_UPDATE_BEFORE_READ, true);
    dialog.setChecked(QV_IDC_IRQ_WAIT_CPU, true);
    dialog.setChecked(QV_IDC_IRQ_FLAG7, true);
    settings.RecOpt = 9;   // no control: OK leaves it

    dialog.send(logic, QV_IDC_OK);

    const SettingsRecord& r = settings.record();
    EXPECT_EQ(r.AudioDevice, 2);
    EXPECT_EQ(r.SoundBufferSize, 32);
    EXPECT_EQ(r.AudioOutMethod, 2);
    EXPECT_EQ(r.AsyncMode, 1);
    EXPECT_EQ(r.ShowRealtimeConfigWindow, 1);
    EXPECT_EQ(r.WaitForXABufferIsFree, 0);
    EXPECT_EQ(r.CacheVagDecode, 1);
    EXPECT_EQ(r.Finetune, -100);
    EXPECT_EQ(r.ReverbType, 3);
    EXPECT_EQ(r.RecOpt, 9);
    EXPECT_EQ(r.UpdateBeforeRegisterAccess, 1);
    EXPECT_EQ(r.SPUIRQWaitCPUAction, 1);
    EXPECT_EQ(r.SPUIRQForceInterruptFlag7, 1);
}

// Values only a hand-edited store holds: no entry is selected, and OK stores
// what an empty list reports.
TEST_F(ConfigureDialogTest, AStoredValueOutsideItsListShowsNoSelectionAndOkStoresMinusOne) {
    settings.AudioDevice = 3;
    settings.AudioOutMethod = -1;
    settings.AsyncMode = 7;
    settings.ReverbType = 99;
    openDialog();
    for (int list : {QV_IDC_AUDIO_DEVICE, QV_IDC_AUDIO_OUT_METHOD, QV_IDC_ASYNC_MODE, QV_IDC_REVERB})
        EXPECT_EQ(dialog.selection(list), -1) << list;

    // The two numbers are still valid and device -1 is not SDL, so OK has nothing to refuse and
    // stores the missing selections.
    dialog.send(logic, QV_IDC_OK);

    EXPECT_EQ(dialog.ended, kDialogOk);
    EXPECT_EQ(settings.AudioDevice, -1);
    EXPECT_EQ(settings.AudioOutMethod, -1);
    EXPECT_EQ(settings.AsyncMode, -1);
    EXPECT_EQ(settings.ReverbType, -1);
}

// A negative buffer size (from the store) shows as the unsigned number it is.
TEST_F(ConfigureDialogTest, TheBufferSizeIsShownUnsigned) {
    settings.SoundBufferSize = -1;
    openDialog();
    // The bits of -1 in 32 bits, read as unsigned: 2^32 - 1.
    EXPECT_EQ(dialog.text(QV_IDC_BUFFER_SIZE), "4294967295");
}

// Async mode counts only with the host-driven clock, the XA wait only without.
TEST_F(ConfigureDialogTest, TheAudioOutMethodListEnablesAsyncModeOrTheXaWait) {
    const struct {
        int stored;
        // Only index 2, SPUasync, enables the async mode. 3 and -1 select no entry and count as
        // not async, so the XA wait stays available.
        bool asyncEnabled;
    } opening[] = {{0, false}, {1, false}, {2, true}, {3, false}, {-1, false}};
    for (const auto& c : opening) {
        SCOPED_TRACE(c.stored);
        FakeDialog fresh{QV_DLG_CONFIGURE};
        settings.AudioOutMethod = c.stored;
        fresh.open(logic);
        EXPECT_EQ(fresh.control(QV_IDC_ASYNC_MODE).enabled, c.asyncEnabled);
        EXPECT_EQ(fresh.control(QV_IDC_XA_WAIT).enabled, !c.asyncEnabled);
    }

    settings.AudioOutMethod = 0;
    openDialog();
    // Goes to 2 and back twice, leaving it once for each of the other methods, so the enabling
    // must work in both directions.
    for (int method : {2, 0, 2, 1}) {
        SCOPED_TRACE(method);
        EXPECT_TRUE(dialog.pick(logic, QV_IDC_AUDIO_OUT_METHOD, method));
        EXPECT_EQ(dialog.control(QV_IDC_ASYNC_MODE).enabled, method == 2);
        EXPECT_EQ(dialog.control(QV_IDC_XA_WAIT).enabled, method != 2);
    }
    EXPECT_EQ(settings.AudioOutMethod, 0);   // the record waits for OK
}

// Default writes the record itself: Cancel afterwards does not bring the old
// values back (the caller saves only after OK).
TEST_F(ConfigureDialogTest, DefaultThenCancelLeavesTheDefaultsInTheRecord) {
    settings.ReverbType = 1;
    settings.SoundBufferSize = 300;
    // Has no control in this dialog, so only a reset of the whole record can bring it back to 5
    // below.
    settings.RecOpt = 0;
    openDialog();

    dialog.send(logic, QV_IDC_DEFAULT);
    EXPECT_EQ(dialog.text(QV_IDC_BUFFER_SIZE), "64");
    // The last entry of the reverb list, Orlan's.
    EXPECT_EQ(dialog.selection(QV_IDC_REVERB), 4);
    EXPECT_TRUE(dialog.checked(QV_IDC_XA_WAIT));
    dialog.send(logic, QV_IDC_CANCEL);

    EXPECT_EQ(dialog.ended, kDialogCancel);
    EXPECT_EQ(settings.ReverbType, 4);
    EXPECT_EQ(settings.SoundBufferSize, 64);
    EXPECT_EQ(settings.RecOpt, 5);
}

TEST_F(ConfigureDialogTest, CancelKeepsTheRecord) {
    openDialog();
    dialog.setText(QV_IDC_BUFFER_SIZE, "5");
    dialog.send(logic, QV_IDC_CANCEL);
    EXPECT_EQ(dialog.ended, kDialogCancel);
    // The default, not the 5 typed above: an edit stays in its control until OK.
    EXPECT_EQ(settings.SoundBufferSize, 64);
}

TEST_F(ConfigureDialogTest, RecOptionOpensTheRecordingOptionDialogOnTheRecord) {
    openDialog();
    // Runs inside the send below, once the nested dialog has opened and before it returns, so it
    // must be set first. The handler it gets is the nested dialog's own, not logic.
    dialog.nestedScript = [](FakeDialog& options, DialogHandler& handler) {
        EXPECT_TRUE(options.checked(QV_IDC_REC_REG_WRITE));
        EXPECT_TRUE(options.checked(QV_IDC_REC_DMA_WRITE));
        options.tick(handler, QV_IDC_REC_CDDA);
        options.send(handler, QV_IDC_OK);
    };
    EXPECT_TRUE(dialog.send(logic, QV_IDC_REC_OPTION));
    EXPECT_EQ(dialog.nestedTemplates, std::vector<int>{QV_DLG_RECORDING_OPTION});
    // The default 5 plus the CDDA bit, 37. The nested OK writes it at once, without waiting for OK
    // in the outer dialog.
    EXPECT_EQ(settings.RecOpt, 5 | 32);
    EXPECT_FALSE(dialog.ended);
}

TEST_F(ConfigureDialogTest, OtherCommandsAreLeftToTheSystem) {
    openDialog();
    // False means the logic did not take the command. Typing and ticking need no reaction, as OK
    // reads the controls itself.
    EXPECT_FALSE(dialog.send(logic, QV_IDC_BUFFER_SIZE, Notification::EditChanged));
    EXPECT_FALSE(dialog.send(logic, QV_IDC_CACHE_VAG));
    EXPECT_FALSE(dialog.ended);
}

// RecOpt's six bits, one box each; bits above them do not survive OK.
TEST(RecordingOptionDialog, TicksTheBitsOfRecOptAndOkStoresOnlyTheSixBoxes) {
    const struct {
        int32_t recOpt;
        std::vector<int> ticked;
        int32_t afterOk;
    } cases[] = {
        {5, {QV_IDC_REC_REG_WRITE, QV_IDC_REC_DMA_WRITE}, 5},
        {0x3F,
         {QV_IDC_REC_REG_WRITE, QV_IDC_REC_REG_READ, QV_IDC_REC_DMA_WRITE, QV_IDC_REC_DMA_READ, QV_IDC_REC_XA,
          QV_IDC_REC_CDDA},
         0x3F},
        {0x40 | 0x80 | 0x100 | 0x12, {QV_IDC_REC_REG_READ, QV_IDC_REC_XA}, 0x12},
        {-1, {QV_IDC_REC_REG_WRITE, QV_IDC_REC_REG_READ, QV_IDC_REC_DMA_WRITE, QV_IDC_REC_DMA_READ, QV_IDC_REC_XA,
              QV_IDC_REC_CDDA}, 0x3F},
    };
    const int boxes[] = {QV_IDC_REC_REG_WRITE, QV_IDC_REC_REG_READ, QV_IDC_REC_DMA_WRITE,
                         QV_IDC_REC_DMA_READ,  QV_IDC_REC_XA,       QV_IDC_REC_CDDA};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.recOpt);
        // The logic works on a bare record and writes into it on OK, so no settings object or
        // store is needed, but the record must outlive the logic.
        SettingsRecord record;
        record.RecOpt = c.recOpt;
        RecordingOptionDialog logic(record);
        FakeDialog dialog{QV_DLG_RECORDING_OPTION};
        dialog.open(logic);
        // Goes through all six boxes, so a box ticked without its bit fails as well as one left
        // empty.
        for (int box : boxes)
            EXPECT_EQ(dialog.checked(box), std::find(c.ticked.begin(), c.ticked.end(), box) != c.ticked.end()) << box;
        dialog.send(logic, QV_IDC_OK);
        EXPECT_EQ(dialog.ended, kDialogOk);
        EXPECT_EQ(record.RecOpt, c.afterOk);
    }
}

TEST(RecordingOptionDialog, CancelLeavesRecOpt) {
    SettingsRecord record;
    // 0x40 + 5. The high bit tells Cancel from OK: OK would have stored 0x25, without that bit and
    // with CDDA added.
    record.RecOpt = 0x45;
    RecordingOptionDialog logic(record);
    FakeDialog dialog{QV_DLG_RECORDING_OPTION};
    dialog.open(logic);
    dialog.tick(logic, QV_IDC_REC_CDDA);
    dialog.send(logic, QV_IDC_CANCEL);
    EXPECT_EQ(dialog.ended, kDialogCancel);
    EXPECT_EQ(record.RecOpt, 0x45);
}

TEST(AboutDialog, ItsOneButtonEndsItWithTheCancelId) {
    AboutDialog logic;
    FakeDialog dialog{QV_DLG_ABOUT};
    dialog.open(logic);
    // OK is not handled here and leaves the dialog open, unlike in the other two dialogs.
    EXPECT_FALSE(dialog.send(logic, QV_IDC_OK));
    EXPECT_FALSE(dialog.ended);
    EXPECT_TRUE(dialog.send(logic, QV_IDC_CANCEL));
    EXPECT_EQ(dialog.ended, kDialogCancel);
}

} // namespace
} // namespace quorvel
