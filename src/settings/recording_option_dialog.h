#pragma once
#include "platform/dialog_window.h"
#include "settings/settings_record.h"

namespace quorvel {

// Dialog 105: one box per RecOpt bit, the event kinds the recorder writes.
// OK stores the six boxes (higher bits drop); Cancel leaves RecOpt alone.
class RecordingOptionDialog final : public DialogHandler {
public:
    explicit RecordingOptionDialog(SettingsRecord& record) : record_(record) {}
    void opened(DialogWindow& window) override;
    bool command(DialogWindow& window, int id, Notification notification) override;

private:
    SettingsRecord& record_;
};

} // namespace quorvel
