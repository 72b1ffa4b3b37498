/*
 * Runs the buttons of the Configure and About boxes. On opening, Configure fills its lists and
 * then copies the record into the controls, where most edits wait until OK. OK checks both numbers
 * and a chosen SDL before it copies the controls back; a failed check warns and leaves the dialog
 * open and the record as it was.
 */
#include "settings/configure_dialog.h"

#include "core/setting_values.h"
#include "settings/control_transfer.h"
#include "settings/dialog_ids.h"
#include "settings/dialog_numbers.h"
#include "settings/recording_option_dialog.h"
#include "settings/settings.h"

namespace quorvel {

namespace {

constexpr const char* kCaption = "spuQuorvel";

// An empty optional, the result for text that does not convert, counts as out of range.
bool inRange(auto value, int64_t low, int64_t high) { return value && *value >= low && *value <= high; }

} // namespace

void ConfigureDialog::opened(DialogWindow& window) {
    fillSettingLists(window);
    settings_.toDialog(window);
}

bool ConfigureDialog::command(DialogWindow& window, int id, Notification) {
    switch (id) {
    case QV_IDC_OK: ok(window); return true;
    case QV_IDC_CANCEL: window.endDialog(kDialogCancel); return true;
    case QV_IDC_REC_OPTION: {
        // The nested dialog writes RecOpt through this reference at its own OK, so a later Cancel
        // here does not undo it.
        RecordingOptionDialog options(settings_.record());
        window.runModal(QV_DLG_RECORDING_OPTION, options);
        return true;
    }
    case QV_IDC_DEFAULT:
        // The record itself takes the defaults: they stay even after Cancel.
        settings_.setDefaults();
        settings_.toDialog(window);
        return true;
    case QV_IDC_AUDIO_OUT_METHOD:
        enableForAudioOutMethod(window, window.selection(QV_IDC_AUDIO_OUT_METHOD));
        return true;
    default: return false;
    }
}

void ConfigureDialog::ok(DialogWindow& window) {
    // Passing this test also means fromDialog never falls back to 0 for either number here.
    if (!inRange(unsignedFromText(window.text(QV_IDC_BUFFER_SIZE)), 1, 999) ||
        !inRange(signedFromText(window.text(QV_IDC_FINETUNE)), -360, 360)) {
        window.messageBox("The dialog cannot handle the value.", kCaption, MessageBoxKind::Warning);
        return;
    }
    if (window.selection(QV_IDC_AUDIO_DEVICE) == audio_device::kSdl) {
        // A trial load only: the handle is released again below.
        void* sdl = libraries_.load("SDL.dll");
        if (!sdl) {
            window.messageBox("SDL library(SDL.dll) not found.", kCaption, MessageBoxKind::Warning);
            return;
        }
        libraries_.unload(sdl);
    }
    settings_.fromDialog(window);
    window.endDialog(kDialogOk);
}

bool AboutDialog::command(DialogWindow& window, int id, Notification) {
    if (id != QV_IDC_CANCEL) return false;
    window.endDialog(kDialogCancel);
    return true;
}

} // namespace quorvel
