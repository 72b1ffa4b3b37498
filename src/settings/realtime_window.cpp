#include "settings/realtime_window.h"

#include "settings/control_transfer.h"
#include "settings/dialog_ids.h"
#include "settings/dialog_numbers.h"
#include "settings/recording_option_dialog.h"
#include "settings/settings.h"

namespace quorvel {

void RealtimeWindow::opened(DialogWindow& window) {
    settings_.windowReady = false;
    settings_.windowHandle = window.handle();
    fillSettingLists(window);
    settings_.toDialog(window);
    window.setVisible(QV_IDC_OK, false);
    window.setVisible(QV_IDC_CANCEL, false);
    window.setText(QV_IDC_DEFAULT, "Record");
    // What cannot change while the device is open; the two numbers move only
    // by their arrows, so they are never seen half-typed.
    window.setEnabled(QV_IDC_AUDIO_DEVICE, false);
    window.setEnabled(QV_IDC_SHOW_REALTIME, false);
    window.setEnabled(QV_IDC_CACHE_VAG, false);
    window.setReadOnly(QV_IDC_BUFFER_SIZE, true);
    window.setReadOnly(QV_IDC_FINETUNE, true);
    settings_.windowReady = true;
    // A close that came while the window was opening.
    if (settings_.closeRequested) window.endDialog(kDialogCancel);
}

bool RealtimeWindow::command(DialogWindow& window, int id, Notification notification) {
    const bool ready = settings_.windowReady;
    switch (id) {
    case QV_IDC_CANCEL: window.endDialog(kDialogCancel); return true;
    case QV_IDC_REC_OPTION: {
        // The dialog runs without the lock, so it edits a copy; the record
        // takes the answer under the lock.
        SettingsRecord edited = settings_.record();
        RecordingOptionDialog options(edited);
        host_.leaveLock();
        const int answer = window.runModal(QV_DLG_RECORDING_OPTION, options);
        host_.enterLock();
        if (answer == kDialogOk) settings_.RecOpt = edited.RecOpt;
        return true;
    }
    case QV_IDC_BUFFER_SIZE:
    case QV_IDC_FINETUNE:
        if (!ready || notification != Notification::EditChanged) return false;
        if (signedFromText(window.text(id))) applyFrom(window);
        if (id == QV_IDC_BUFFER_SIZE) restart();
        return true;
    case QV_IDC_XA_WAIT:
    case QV_IDC_SHOW_REALTIME:
    case QV_IDC_CACHE_VAG:
    case QV_IDC_IRQ_WAIT_CPU:
    case QV_IDC_UPDATE_BEFORE_READ:
    case QV_IDC_IRQ_FLAG7:
    case QV_IDC_ASYNC_MODE:
    case QV_IDC_REVERB:
        if (!ready) return false;
        applyFrom(window);
        return true;
    case QV_IDC_AUDIO_OUT_METHOD:
        if (!ready || notification != Notification::SelectionChanged) return false;
        enableForAudioOutMethod(window, window.selection(QV_IDC_AUDIO_OUT_METHOD));
        switchClock(window);
        return true;
    case QV_IDC_DEFAULT: toggleRecording(window); return true;
    default: return false;
    }
}

void RealtimeWindow::applyFrom(DialogWindow& window) {
    settings_.fromDialog(window);
    host_.apply();
}

// A clock thread or timer tick waiting for the lock must be able to finish
// its pass and end; the host-driven clock has nothing to wait for.
void RealtimeWindow::stopClock() {
    const bool leave = host_.clockTakesTheLock();
    if (leave) host_.leaveLock();
    host_.stopClock();
    if (leave) host_.enterLock();
}

// Mixer::start makes the play buffer anew, at the new size.
void RealtimeWindow::restart() {
    stopClock();
    host_.startClock();
}

void RealtimeWindow::switchClock(DialogWindow& window) {
    stopClock();
    applyFrom(window);
    host_.startClock();
}

void RealtimeWindow::toggleRecording(DialogWindow& window) {
    RecordingControl& recorder = host_.recorder();
    if (recorder.recording()) {
        recorder.stop();
        window.setText(QV_IDC_DEFAULT, "Record");
        window.setEnabled(QV_IDC_REC_OPTION, true);
        return;
    }
    if (!recorder.awaitConsistentStart() &&
        window.messageBox("The record might lack consistency.", "SPU Recording", MessageBoxKind::OkCancel) !=
            kDialogOk)
        return;
    if (!recorder.start()) {
        window.messageBox("The recording file spulog.spu cannot be created.", "spuQuorvel", MessageBoxKind::Warning);
        return;
    }
    window.setText(QV_IDC_DEFAULT, "Recording...");
    window.setEnabled(QV_IDC_REC_OPTION, false);
}

} // namespace quorvel
