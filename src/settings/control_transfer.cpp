// The Configure dialog's controls and the settings record, both ways.
#include <array>
#include <string>

#include "core/setting_values.h"
#include "settings/control_transfer.h"
#include "settings/dialog_ids.h"
#include "settings/dialog_numbers.h"
#include "settings/settings.h"

namespace quorvel {

namespace {

enum class Transfer { Selection, UnsignedText, SignedText, Check };

// Ties one record field to its control. The member pointer lets the same row serve reading and
// writing.
struct ControlSetting {
    int32_t SettingsRecord::*field;
    int control;
    Transfer transfer;
};

// A row here carries a setting both ways. RecOpt has none, as dialog 105 edits it, so toDialog and
// fromDialog leave it alone.
constexpr std::array<ControlSetting, 12> kControlMap = {{
    {&SettingsRecord::AudioDevice, QV_IDC_AUDIO_DEVICE, Transfer::Selection},
    {&SettingsRecord::SoundBufferSize, QV_IDC_BUFFER_SIZE, Transfer::UnsignedText},
    {&SettingsRecord::AudioOutMethod, QV_IDC_AUDIO_OUT_METHOD, Transfer::Selection},
    {&SettingsRecord::AsyncMode, QV_IDC_ASYNC_MODE, Transfer::Selection},
    {&SettingsRecord::ShowRealtimeConfigWindow, QV_IDC_SHOW_REALTIME, Transfer::Check},
    {&SettingsRecord::WaitForXABufferIsFree, QV_IDC_XA_WAIT, Transfer::Check},
    {&SettingsRecord::CacheVagDecode, QV_IDC_CACHE_VAG, Transfer::Check},
    {&SettingsRecord::Finetune, QV_IDC_FINETUNE, Transfer::SignedText},
    {&SettingsRecord::ReverbType, QV_IDC_REVERB, Transfer::Selection},
    {&SettingsRecord::UpdateBeforeRegisterAccess, QV_IDC_UPDATE_BEFORE_READ, Transfer::Check},
    {&SettingsRecord::SPUIRQWaitCPUAction, QV_IDC_IRQ_WAIT_CPU, Transfer::Check},
    {&SettingsRecord::SPUIRQForceInterruptFlag7, QV_IDC_IRQ_FLAG7, Transfer::Check},
}};

// Entries go in by array order because a Selection transfer uses the list position as the stored
// value: "SDL" at index 1 is stored as 1.
template <size_t N>
void fill(DialogWindow& dialog, int id, const std::array<const char*, N>& labels) {
    for (const char* label : labels) dialog.addListEntry(id, label);
}

} // namespace

// Has to run before toDialog, which selects entries by position in these lists.
void fillSettingLists(DialogWindow& dialog) {
    fill(dialog, QV_IDC_AUDIO_DEVICE, kAudioDeviceLabels);
    fill(dialog, QV_IDC_AUDIO_OUT_METHOD, kAudioOutMethodLabels);
    fill(dialog, QV_IDC_ASYNC_MODE, kAsyncModeLabels);
    fill(dialog, QV_IDC_REVERB, kReverbTypeLabels);
}

void enableForAudioOutMethod(DialogWindow& dialog, int32_t audioOutMethod) {
    dialog.setEnabled(QV_IDC_ASYNC_MODE, audioOutMethod == audio_out_method::kSpuAsync);
    dialog.setEnabled(QV_IDC_XA_WAIT, audioOutMethod != audio_out_method::kSpuAsync);
}

void Settings::toDialog(DialogWindow& dialog) const {
    // Works from the record alone, so it can also refresh an open dialog, as the Default button
    // does.
    for (const ControlSetting& entry : kControlMap) {
        const int32_t value = this->*entry.field;
        switch (entry.transfer) {
        case Transfer::Selection: dialog.setSelection(entry.control, value); break;
        // Shown through uint32_t, so a stored -1 appears as 4294967295, which fromDialog turns
        // back into -1.
        case Transfer::UnsignedText: dialog.setText(entry.control, std::to_string(static_cast<uint32_t>(value))); break;
        case Transfer::SignedText: dialog.setText(entry.control, std::to_string(value)); break;
        case Transfer::Check: dialog.setChecked(entry.control, value != 0); break;
        }
    }
    // The same limits that ConfigureDialog::ok checks.
    dialog.setSpinRange(QV_IDC_BUFFER_SIZE_SPIN, 1, 999);
    dialog.setSpinRange(QV_IDC_FINETUNE_SPIN, -360, 360);
    // The greying must follow the method just loaded, which may differ from the one the dialog
    // showed before.
    enableForAudioOutMethod(dialog, AudioOutMethod);
}

// Reads greyed controls too, so AsyncMode and WaitForXABufferIsFree keep their settings while the
// output method makes them idle; Settings::apply decides whether they count.
void Settings::fromDialog(DialogWindow& dialog) {
    for (const ControlSetting& entry : kControlMap) {
        int32_t& value = this->*entry.field;
        switch (entry.transfer) {
        case Transfer::Selection: value = dialog.selection(entry.control); break;
        case Transfer::UnsignedText:
            // Text that does not convert is stored as 0, so a caller that must not store that
            // checks the text first, as ConfigureDialog::ok does.
            value = static_cast<int32_t>(unsignedFromText(dialog.text(entry.control)).value_or(0));
            break;
        case Transfer::SignedText: value = signedFromText(dialog.text(entry.control)).value_or(0); break;
        // Normalises to 0 or 1, whatever nonzero value the field held before.
        case Transfer::Check: value = dialog.checked(entry.control) ? 1 : 0; break;
        }
    }
}

} // namespace quorvel
