#pragma once
#include <atomic>
#include <cstdint>

#include "core/applied_settings.h"
#include "platform/config_store.h"
#include "platform/dialog_window.h"
#include "platform/library_loader.h"
#include "settings/realtime_host.h"
#include "settings/setting_labels.h"
#include "settings/settings_record.h"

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

// What the dialogs need from outside the settings layer.
struct DialogServices {
    DialogSystem& windows;
    LibraryLoader& libraries;        // Configure's check for "SDL.dll"
    RealtimeHost* realtime = nullptr; // none: the realtime window never shows
};

// The settings record with its store and its dialogs.
class Settings : public SettingsBase, public SettingsRecord {
public:
    // Without dialog services every dialog ends at once as if cancelled.
    explicit Settings(ConfigStore& store);
    Settings(ConfigStore& store, const DialogServices& dialogs);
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

    SettingsRecord& record() { return *this; }
    const SettingsRecord& record() const { return *this; }

    void setDefaults();
    // Copies the record into the values the running plug-in reads.
    void apply(AppliedSettings& applied) const;
    // SPUinit's apply: XA wait and wait-for-CPU stay off until SPUopen
    // applies again.
    void applyAtInit(AppliedSettings& applied) const;

    // The Configure dialog's controls (dialog 101) from and into the record.
    // fromDialog does not validate: a number that does not convert reads as 0.
    void toDialog(DialogWindow& dialog) const;
    void fromDialog(DialogWindow& dialog);

    // Realtime settings window state; never stored. The window thread
    // writes the handle, closeRealtimeWindow reads it on the host's thread.
    bool windowReady = false;
    std::atomic<bool> closeRequested{false};
    std::atomic<DialogHandle> windowHandle{nullptr};

private:
    ConfigStore& store_;
    DialogSystem* windows_ = nullptr;
    LibraryLoader* libraries_ = nullptr;
    RealtimeHost* realtime_ = nullptr;
};

// 2^(finetune/120) * 32767 in double precision, truncated toward zero; the
// pitch scale a voice's pitch write uses.
int32_t finetuneFactor(int32_t finetune);

} // namespace quorvel
