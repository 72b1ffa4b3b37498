#pragma once
#include "platform/dialog_window.h"
#include "platform/library_loader.h"

namespace quorvel {

class Settings;

// Dialog 101 as the Configure dialog: edits the record, and ends with 1 only
// when both numbers are in range and a chosen SDL can be loaded.
class ConfigureDialog final : public DialogHandler {
public:
    ConfigureDialog(Settings& settings, LibraryLoader& libraries) : settings_(settings), libraries_(libraries) {}
    void opened(DialogWindow& window) override;
    bool command(DialogWindow& window, int id, Notification notification) override;

private:
    void ok(DialogWindow& window);

    Settings& settings_;
    LibraryLoader& libraries_;
};

// About box (dialog 106): its one button carries the Cancel id.
class AboutDialog final : public DialogHandler {
public:
    void opened(DialogWindow&) override {}
    bool command(DialogWindow& window, int id, Notification notification) override;
};

} // namespace quorvel
