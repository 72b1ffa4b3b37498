#pragma once
#include <atomic>
#include <cstdint>

#include "core/applied_settings.h"
#include "platform/config_store.h"
#include "settings/setting_labels.h"

namespace quorvel {

// The settings object's overridable operations, in table order; the plug-in
// and the dialogs reach the settings only through these and the plain ones
// of Settings.
class SettingsBase {
public:
    virtual ~SettingsBase() = default;
    virtual void load() = 0;
    virtual void save() = 0;
    virtual int configure() = 0;            // 1 OK, 2 Cancel
    virtual void runRealtimeWindow() = 0;   // window thread; returns once asked to close
    virtual void closeRealtimeWindow() {}
    virtual int about() = 0;
};

// The settings record. Field names are the stored value names.
class Settings : public SettingsBase {
public:
    explicit Settings(ConfigStore& store);
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

    // Reads the store over the defaults; a store seen for the first time
    // receives all defaults first.
    void load() override;
    // Writes all thirteen values; nothing when the store cannot be opened.
    void save() override;
    int configure() override;
    void runRealtimeWindow() override;
    void closeRealtimeWindow() override;
    int about() override;

    void setDefaults();
    // Copies the record into the values the running plug-in reads.
    void apply(AppliedSettings& applied) const;
    // SPUinit's apply: XA wait and wait-for-CPU stay off until SPUopen
    // applies again.
    void applyAtInit(AppliedSettings& applied) const;

    // The record, in stored order.
    int32_t AudioDevice = 0;
    int32_t SoundBufferSize = 0;
    int32_t AudioOutMethod = 0;
    int32_t AsyncMode = 0;
    int32_t ShowRealtimeConfigWindow = 0;
    int32_t WaitForXABufferIsFree = 0;
    int32_t CacheVagDecode = 0;
    int32_t Finetune = 0;
    int32_t ReverbType = 0;
    int32_t RecOpt = 0;
    int32_t UpdateBeforeRegisterAccess = 0;
    int32_t SPUIRQWaitCPUAction = 0;
    int32_t SPUIRQForceInterruptFlag7 = 0;

    // Realtime settings window state; never stored.
    bool windowReady = false;
    std::atomic<bool> closeRequested{false};
    void* windowHandle = nullptr;

private:
    ConfigStore& store_;
};

// 2^(finetune/120) * 32767 in double precision, truncated toward zero; the
// pitch scale a voice's pitch write uses.
int32_t finetuneFactor(int32_t finetune);

} // namespace quorvel
