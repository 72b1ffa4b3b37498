#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_dialog.h"
#include "settings/dialog_ids.h"
#include "settings/realtime_window.h"
#include "settings/settings.h"

namespace quorvel {
namespace {

using test::FakeDialog;
using test::NoStore;

// The running plug-in as the window sees it: a log of what it was asked,
// each step with whether the lock was held, and clocks that start by the
// record the way the plug-in's output sequence does.
class FakeHost final : public RealtimeHost, public RecordingControl {
public:
    void enterLock() override { ++depth; }
    void leaveLock() override {
        EXPECT_GT(depth, 0) << "left a lock not held";
        --depth;
    }
    void apply() override {
        add("apply");
        appliedBufferSize = settings->SoundBufferSize;
        appliedReverb = settings->ReverbType;
        appliedMethod = settings->AudioOutMethod;
    }
    bool clockTakesTheLock() override { return clockTakesLock; }
    void stopClock() override {
        add("stopClock");
        clockTakesLock = false;
    }
    void startClock() override {
        add("startClock " + std::to_string(settings->AudioOutMethod));
        clockTakesLock = settings->AudioOutMethod == 0 || settings->AudioOutMethod == 1;
    }
    RecordingControl& recorder() override { return *this; }

    bool recording() override { return running; }
    bool awaitConsistentStart() override {
        add("await");
        return quiet;
    }
    bool start() override {
        add("start recording");
        running = fileCreated;
        return fileCreated;
    }
    void stop() override {
        add("stop recording");
        running = false;
    }

    // Each step with the lock depth at the time: "stopClock/0" ran without it.
    std::vector<std::string> log;
    int depth = 0;
    bool clockTakesLock = true;   // the Thread clock runs
    int appliedBufferSize = -1;
    int appliedReverb = -1;
    int appliedMethod = -1;
    bool quiet = true;
    bool fileCreated = true;
    bool running = false;

private:
    void add(const std::string& step) { log.push_back(step + "/" + std::to_string(depth)); }

public:
    Settings* settings = nullptr;
};

class RealtimeWindowTest : public ::testing::Test {
protected:
    void SetUp() override { host.settings = &settings; }
    void openWindow() {
        host.clockTakesLock = settings.AudioOutMethod < 2;
        window.open(logic);
        host.log.clear();
    }

    NoStore store;
    Settings settings{store};
    FakeHost host;
    RealtimeWindow logic{settings, host};
    FakeDialog window{QV_DLG_CONFIGURE};
};

TEST_F(RealtimeWindowTest, OpensAsTheConfigureDialogWithoutOkCancelAndDefaultAsRecord) {
    settings.ReverbType = 2;
    window.open(logic);

    EXPECT_TRUE(settings.windowReady);
    EXPECT_EQ(settings.windowHandle.load(), window.handle());
    EXPECT_EQ(window.selection(QV_IDC_REVERB), 2);
    EXPECT_EQ(window.text(QV_IDC_BUFFER_SIZE), "64");
    EXPECT_FALSE(window.control(QV_IDC_OK).visible);
    EXPECT_FALSE(window.control(QV_IDC_CANCEL).visible);
    EXPECT_EQ(window.text(QV_IDC_DEFAULT), "Record");
    for (int fixed : {QV_IDC_AUDIO_DEVICE, QV_IDC_SHOW_REALTIME, QV_IDC_CACHE_VAG})
        EXPECT_FALSE(window.control(fixed).enabled) << fixed;
    EXPECT_TRUE(window.control(QV_IDC_BUFFER_SIZE).readOnly);
    EXPECT_TRUE(window.control(QV_IDC_FINETUNE).readOnly);
    EXPECT_TRUE(window.control(QV_IDC_REVERB).enabled);
    EXPECT_FALSE(window.ended);
    EXPECT_EQ(host.depth, 0);
    EXPECT_TRUE(host.log.empty());   // opening applies nothing and restarts nothing
}

TEST_F(RealtimeWindowTest, ACloseRequestedWhileOpeningEndsTheWindowOnceOpen) {
    settings.closeRequested = true;
    window.open(logic);
    EXPECT_EQ(window.ended, kDialogCancel);
}

// One arrow click on the buffer size: applied, then the clock stopped
// without the lock (its thread must be able to take it and end) and started
// again, so the device gets a play buffer of the new size.
TEST_F(RealtimeWindowTest, ABufferSizeArrowAppliesAndRestartsTheClockItRuns) {
    const struct {
        int method;
        std::vector<std::string> steps;
    } cases[] = {
        {0, {"apply/1", "stopClock/0", "startClock 0/1"}},
        {1, {"apply/1", "stopClock/0", "startClock 1/1"}},
        {2, {"apply/1", "stopClock/1", "startClock 2/1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        FakeDialog fresh{QV_DLG_CONFIGURE};
        settings.setDefaults();
        settings.AudioOutMethod = c.method;
        host.clockTakesLock = c.method < 2;
        fresh.open(logic);
        host.log.clear();

        EXPECT_TRUE(fresh.spin(logic, QV_IDC_BUFFER_SIZE_SPIN, QV_IDC_BUFFER_SIZE, +1));

        EXPECT_EQ(host.log, c.steps);
        EXPECT_EQ(host.appliedBufferSize, 65);
        EXPECT_EQ(settings.AudioOutMethod, c.method);
        EXPECT_EQ(host.depth, 0);
    }
}

TEST_F(RealtimeWindowTest, AFineTuneArrowAppliesWithoutARestart) {
    openWindow();
    EXPECT_TRUE(window.spin(logic, QV_IDC_FINETUNE_SPIN, QV_IDC_FINETUNE, -1));
    EXPECT_EQ(host.log, std::vector<std::string>{"apply/1"});
    EXPECT_EQ(settings.Finetune, -1);
}

// The buffer size restarts even when its text does not convert; nothing is
// applied then.
TEST_F(RealtimeWindowTest, ABufferSizeThatDoesNotConvertStillRestarts) {
    openWindow();
    window.setText(QV_IDC_BUFFER_SIZE, "x");
    window.send(logic, QV_IDC_BUFFER_SIZE, Notification::EditChanged);
    EXPECT_EQ(host.log, (std::vector<std::string>{"stopClock/0", "startClock 0/1"}));
    EXPECT_EQ(settings.SoundBufferSize, 64);
}

// The old clock stops under the method the record still holds; the new one
// starts once the record has it and it is applied.
TEST_F(RealtimeWindowTest, TheClockListSwitchesClockThreadToTimerToSpuAsyncAndBack) {
    openWindow();
    const struct {
        int pick;
        std::vector<std::string> steps;
        bool asyncEnabled;
    } switches[] = {
        {1, {"stopClock/0", "apply/1", "startClock 1/1"}, false},
        {2, {"stopClock/0", "apply/1", "startClock 2/1"}, true},
        {0, {"stopClock/1", "apply/1", "startClock 0/1"}, false},
    };
    for (const auto& s : switches) {
        SCOPED_TRACE(s.pick);
        host.log.clear();
        EXPECT_TRUE(window.pick(logic, QV_IDC_AUDIO_OUT_METHOD, s.pick));
        EXPECT_EQ(host.log, s.steps);
        EXPECT_EQ(host.appliedMethod, s.pick);
        EXPECT_EQ(window.control(QV_IDC_ASYNC_MODE).enabled, s.asyncEnabled);
        EXPECT_EQ(window.control(QV_IDC_XA_WAIT).enabled, !s.asyncEnabled);
        EXPECT_EQ(host.depth, 0);
    }
    // Other notifications of the list (it opening, losing focus) change nothing.
    host.log.clear();
    EXPECT_FALSE(window.send(logic, QV_IDC_AUDIO_OUT_METHOD, Notification::Other));
    EXPECT_TRUE(host.log.empty());
}

TEST_F(RealtimeWindowTest, AReverbPickIsAppliedAtOnce) {
    openWindow();
    EXPECT_TRUE(window.pick(logic, QV_IDC_REVERB, 2));
    EXPECT_EQ(host.log, std::vector<std::string>{"apply/1"});
    EXPECT_EQ(host.appliedReverb, 2);
}

TEST_F(RealtimeWindowTest, CheckBoxesAndTheAsyncModeListApplyOnAnyNotification) {
    openWindow();
    window.tick(logic, QV_IDC_IRQ_WAIT_CPU);
    window.send(logic, QV_IDC_ASYNC_MODE, Notification::Other);
    EXPECT_EQ(host.log, (std::vector<std::string>{"apply/1", "apply/1"}));
    EXPECT_EQ(settings.SPUIRQWaitCPUAction, 1);
}

// Until the window has opened, the edits' and lists' notifications (the
// record being written into them) are not changes of the user's.
TEST_F(RealtimeWindowTest, NothingIsHandledBeforeTheWindowIsReady) {
    openWindow();
    settings.windowReady = false;
    EXPECT_FALSE(window.send(logic, QV_IDC_BUFFER_SIZE, Notification::EditChanged));
    EXPECT_FALSE(window.pick(logic, QV_IDC_AUDIO_OUT_METHOD, 2));
    EXPECT_FALSE(window.pick(logic, QV_IDC_REVERB, 1));
    EXPECT_TRUE(host.log.empty());
}

TEST_F(RealtimeWindowTest, CancelEndsTheWindow) {
    openWindow();
    EXPECT_TRUE(window.send(logic, QV_IDC_CANCEL));
    EXPECT_EQ(window.ended, kDialogCancel);
}

// The nested dialog runs without the lock: the host keeps playing while the
// user picks event kinds. Cancel there changes nothing.
TEST_F(RealtimeWindowTest, RecOptionRunsTheRecordingOptionDialogWithoutTheLock) {
    openWindow();
    window.nestedScript = [this](FakeDialog& options, DialogHandler& handler) {
        EXPECT_EQ(host.depth, 0);
        options.tick(handler, QV_IDC_REC_REG_READ);
        options.send(handler, QV_IDC_OK);
        EXPECT_EQ(settings.RecOpt, 5);   // the record changes only under the lock
    };
    EXPECT_TRUE(window.send(logic, QV_IDC_REC_OPTION));
    EXPECT_EQ(settings.RecOpt, 7);
    EXPECT_TRUE(host.log.empty());   // the recorder sees it at the next apply
    EXPECT_EQ(host.depth, 0);

    window.nestedScript = [](FakeDialog& options, DialogHandler& handler) {
        options.tick(handler, QV_IDC_REC_CDDA);
        options.send(handler, QV_IDC_CANCEL);
    };
    window.send(logic, QV_IDC_REC_OPTION);
    EXPECT_EQ(settings.RecOpt, 7);
}

TEST_F(RealtimeWindowTest, RecordStartsAndStopsTheRecorder) {
    openWindow();
    EXPECT_TRUE(window.send(logic, QV_IDC_DEFAULT));
    EXPECT_EQ(host.log, (std::vector<std::string>{"await/1", "start recording/1"}));
    EXPECT_EQ(window.text(QV_IDC_DEFAULT), "Recording...");
    EXPECT_FALSE(window.control(QV_IDC_REC_OPTION).enabled);
    EXPECT_TRUE(window.messages.empty());

    host.log.clear();
    window.send(logic, QV_IDC_DEFAULT);
    EXPECT_EQ(host.log, std::vector<std::string>{"stop recording/1"});
    EXPECT_EQ(window.text(QV_IDC_DEFAULT), "Record");
    EXPECT_TRUE(window.control(QV_IDC_REC_OPTION).enabled);
}

// A core that stays busy brings up the question; Cancel records nothing,
// OK records anyway.
TEST_F(RealtimeWindowTest, RecordWithABusyCoreAsksFirst) {
    const struct {
        int answer;
        std::vector<std::string> steps;
        const char* button;
    } cases[] = {
        {kDialogCancel, {"await/1"}, "Record"},
        {kDialogOk, {"await/1", "start recording/1"}, "Recording..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        FakeDialog fresh{QV_DLG_CONFIGURE};
        host.running = false;
        host.quiet = false;
        fresh.answer = c.answer;
        fresh.open(logic);
        host.log.clear();

        fresh.send(logic, QV_IDC_DEFAULT);

        ASSERT_EQ(fresh.messages.size(), 1u);
        EXPECT_EQ(fresh.messages[0].text, "The record might lack consistency.");
        EXPECT_EQ(fresh.messages[0].caption, "SPU Recording");
        EXPECT_EQ(fresh.messages[0].kind, MessageBoxKind::OkCancel);
        EXPECT_EQ(host.log, c.steps);
        EXPECT_EQ(fresh.text(QV_IDC_DEFAULT), c.button);
        EXPECT_EQ(fresh.control(QV_IDC_REC_OPTION).enabled, c.answer == kDialogCancel);
    }
}

TEST_F(RealtimeWindowTest, ARecordingFileThatCannotBeCreatedStartsNoRecording) {
    host.fileCreated = false;
    openWindow();
    window.send(logic, QV_IDC_DEFAULT);
    ASSERT_EQ(window.messages.size(), 1u);
    EXPECT_EQ(window.messages[0].kind, MessageBoxKind::Warning);
    EXPECT_EQ(window.text(QV_IDC_DEFAULT), "Record");
    EXPECT_TRUE(window.control(QV_IDC_REC_OPTION).enabled);
}

// The dialogs' side of the window thread: the window runs without owner; a
// close reaches its handle, and once it has ended the thread only waits.
class FakeDialogSystem final : public DialogSystem {
public:
    int runModal(int templateId, DialogHandler& handler, Owner owner) override {
        runs.push_back(templateId);
        owners.push_back(owner);
        FakeDialog dialog(templateId);
        dialog.open(handler);
        shown = &dialog;
        if (onShown) onShown();
        shown = nullptr;
        return dialog.ended.value_or(-1);
    }
    void sendCommand(DialogHandle dialog, int id) override { sent.push_back({dialog, id}); }

    std::vector<int> runs;
    std::vector<Owner> owners;
    std::vector<std::pair<DialogHandle, int>> sent;
    FakeDialog* shown = nullptr;
    std::function<void()> onShown;
};

TEST(RealtimeWindowThread, RunsDialog101WithoutOwnerAndCloseSendsCancelToIt) {
    NoStore store;
    FakeDialogSystem windows;
    test::FakeLibraries libraries;
    FakeHost host;
    Settings settings(store, DialogServices{windows, libraries, &host});
    host.settings = &settings;

    windows.onShown = [&] {
        EXPECT_EQ(settings.windowHandle.load(), windows.shown->handle());
        settings.closeRealtimeWindow();
        EXPECT_EQ(windows.sent, (std::vector<std::pair<DialogHandle, int>>{{windows.shown->handle(), QV_IDC_CANCEL}}));
    };
    settings.runRealtimeWindow();   // returns: the close was requested

    EXPECT_EQ(windows.runs, std::vector<int>{QV_DLG_CONFIGURE});
    EXPECT_EQ(windows.owners, std::vector<DialogSystem::Owner>{DialogSystem::Owner::None});
    EXPECT_EQ(settings.windowHandle.load(), nullptr);
    // A closed window gets no command.
    windows.sent.clear();
    settings.closeRealtimeWindow();
    EXPECT_TRUE(windows.sent.empty());
}

} // namespace
} // namespace quorvel
