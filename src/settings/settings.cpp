/*
 * Keeps the settings record and moves it between the configuration store, the dialogs and the
 * running values. One table of names, fields and defaults drives setDefaults, load and save. A
 * changed record reaches the running values only through apply or applyAtInit. runRealtimeWindow
 * holds its thread until closeRealtimeWindow, called from another one, sets closeRequested.
 */
#include "settings/settings.h"

#include <array>
#include <chrono>
#include <cmath>
#include <thread>

#include "core/sample_math.h"
#include "core/setting_values.h"
#include "settings/configure_dialog.h"
#include "settings/dialog_ids.h"
#include "settings/realtime_window.h"

namespace quorvel {

namespace {

struct StoredValue {
    const char* name;
    int32_t SettingsRecord::*field;
    int32_t defaultValue;
};

// A row is enough for a setting to be reset, loaded and saved; apply and the dialogs' control map
// name their fields separately.
constexpr std::array<StoredValue, 13> kStoredValues = {{
    {"AudioDevice", &Settings::AudioDevice, audio_device::kDirectSound},
    {"SoundBufferSize", &Settings::SoundBufferSize, 64},
    {"AudioOutMethod", &Settings::AudioOutMethod, audio_out_method::kThread},
    {"AsyncMode", &Settings::AsyncMode, async_mode::kSimple},
    {"ShowRealtimeConfigWindow", &Settings::ShowRealtimeConfigWindow, 0},
    {"WaitForXABufferIsFree", &Settings::WaitForXABufferIsFree, 1},
    {"CacheVagDecode", &Settings::CacheVagDecode, 0},
    {"Finetune", &Settings::Finetune, 0},
    {"ReverbType", &Settings::ReverbType, reverb_type::kHardware},
    {"RecOpt", &Settings::RecOpt, 5},
    {"UpdateBeforeRegisterAccess", &Settings::UpdateBeforeRegisterAccess, 0},
    {"SPUIRQWaitCPUAction", &Settings::SPUIRQWaitCPUAction, 0},
    {"SPUIRQForceInterruptFlag7", &Settings::SPUIRQForceInterruptFlag7, 0},
}};

} // namespace

// Scales 32767 by 2^(finetune / 120), so 120 steps double it: 0 gives 32767 and 120 gives 65534.
int32_t finetuneFactor(int32_t finetune) {
    const double factor = std::pow(2.0, finetune * 0.008333333333333333) * 32767.0;
    // Far outside the dialog's ±360 (only a hand-edited store gets there) the
    // product leaves the 32-bit range.
    return truncToInt32(factor);
}

Settings::Settings(ConfigStore& store) : store_(store) { setDefaults(); }

Settings::Settings(ConfigStore& store, const DialogServices& dialogs)
    : store_(store), windows_(&dialogs.windows), libraries_(&dialogs.libraries), realtime_(dialogs.realtime) {
    setDefaults();
}

void Settings::setDefaults() {
    for (const auto& value : kStoredValues) this->*value.field = value.defaultValue;
}

void Settings::load() {
    bool newlyCreated = false;
    const bool opened = store_.openKey(newlyCreated);
    // Set before any value is read, so a value the store lacks keeps its default, and a store that
    // does not open leaves the defaults rather than earlier settings.
    setDefaults();
    if (!opened) return;
    if (newlyCreated) save();
    for (const auto& value : kStoredValues) {
        int32_t stored = 0;
        // Taken without a range check, so the record can hold numbers the dialogs would refuse.
        if (store_.queryValue(value.name, stored)) this->*value.field = stored;
    }
    store_.closeKey();
}

void Settings::save() {
    bool newlyCreated = false;
    if (!store_.openKey(newlyCreated)) return;
    for (const auto& value : kStoredValues) store_.setValue(value.name, this->*value.field);
    store_.closeKey();
}

void Settings::apply(AppliedSettings& applied) const {
    // With the host pacing, its own calls drain the ring the XA intake would wait on.
    const bool hostPaced = hostPacesOutput(AudioOutMethod);
    applied.outputDevice = AudioDevice;
    applied.bufferSize = SoundBufferSize;
    // Without host pacing the chosen mode stays in the record but runs as kSimple.
    applied.asyncMode = hostPaced ? AsyncMode : async_mode::kSimple;
    applied.xaWait = hostPaced ? 0 : WaitForXABufferIsFree;
    applied.cacheVagDecode = CacheVagDecode;
    applied.finetune = Finetune;
    applied.finetuneFactor = finetuneFactor(Finetune);
    applied.reverbType = ReverbType;
    applied.recOpt = RecOpt;
    applied.waitForCpu = SPUIRQWaitCPUAction;
    applied.forceFlag7 = SPUIRQForceInterruptFlag7;
}

void Settings::applyAtInit(AppliedSettings& applied) const {
    apply(applied);
    // These zeros must follow apply, which has just written both fields from the record. A later
    // plain apply brings the user's choices into force.
    applied.xaWait = 0;
    applied.waitForCpu = 0;
}

int Settings::configure() {
    // The result equals a user's Cancel. The constructor that sets windows_ also sets libraries_,
    // so this test covers the dereference below.
    if (!windows_) return kDialogCancel;
    ConfigureDialog dialog(*this, *libraries_);
    // OK changes only the record; writing it to the store takes a separate save.
    return windows_->runModal(QV_DLG_CONFIGURE, dialog, DialogSystem::Owner::ActiveWindow);
}

int Settings::about() {
    if (!windows_) return kDialogCancel;
    AboutDialog dialog;
    return windows_->runModal(QV_DLG_ABOUT, dialog, DialogSystem::Owner::ActiveWindow);
}

// Once the user has closed the window, the thread waits only to be told to end.
void Settings::runRealtimeWindow() {
    // With either one absent no window opens, and the thread goes straight to waiting.
    if (windows_ && realtime_) {
        RealtimeWindow window(*this, *realtime_);
        windows_->runModal(QV_DLG_CONFIGURE, window, DialogSystem::Owner::None);
        // Cleared once the dialog has ended, so a later close request finds no window to send
        // Cancel to.
        windowHandle = nullptr;
    }
    while (!closeRequested.load()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

void Settings::closeRealtimeWindow() {
    // The flag goes up before the handle is read. A window still opening publishes its handle
    // first and tests the flag last, so it either receives the Cancel or sees the flag; in the
    // reverse order it could miss both.
    closeRequested.store(true);
    if (DialogHandle window = windowHandle.load(); window && windows_) windows_->sendCommand(window, QV_IDC_CANCEL);
}

} // namespace quorvel
