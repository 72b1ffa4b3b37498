#include "settings/settings.h"

#include <array>
#include <chrono>
#include <cmath>
#include <thread>

#include "core/sample_math.h"
#include "core/setting_values.h"

namespace quorvel {

namespace {

struct StoredValue {
    const char* name;
    int32_t Settings::*field;
    int32_t defaultValue;
};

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

int32_t finetuneFactor(int32_t finetune) {
    const double factor = std::pow(2.0, finetune * 0.008333333333333333) * 32767.0;
    // Far outside the dialog's ±360 (only a hand-edited store gets there) the
    // product leaves the 32-bit range.
    return truncToInt32(factor);
}

Settings::Settings(ConfigStore& store) : store_(store) { setDefaults(); }

void Settings::setDefaults() {
    for (const auto& value : kStoredValues) this->*value.field = value.defaultValue;
}

void Settings::load() {
    bool newlyCreated = false;
    const bool opened = store_.openKey(newlyCreated);
    setDefaults();
    if (!opened) return;
    if (newlyCreated) save();
    for (const auto& value : kStoredValues) {
        int32_t stored = 0;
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
    applied.xaWait = 0;
    applied.waitForCpu = 0;
}

// The dialogs come later: until then Configure behaves as if cancelled (so
// nothing is saved), About as if dismissed, and the realtime window as one the
// user has already closed, whose thread waits only to be told to end.
int Settings::configure() { return 2; }

int Settings::about() { return 2; }

void Settings::runRealtimeWindow() {
    while (!closeRequested.load()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

void Settings::closeRealtimeWindow() { closeRequested.store(true); }

} // namespace quorvel
