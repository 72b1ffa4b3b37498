#pragma once
// The dialogs on Linux: each modal run starts spuQuorvel-config, a GTK
// process that shows the templates and reports what the user does, and runs
// the dialog's logic here against its windows (docs/dialog-protocol.md).
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/dialog_window.h"
#include "platform/posix/dialog_process.h"

namespace quorvel {

class DialogSession;

// One window of the dialog process as the logic sees it.
class PipeDialog final : public DialogWindow {
public:
    PipeDialog(DialogSession& session, int number, DialogHandler& handler);

    std::string text(int id) override;
    void setText(int id, const std::string& text) override;
    void addListEntry(int id, const char* label) override;
    int selection(int id) override;
    void setSelection(int id, int index) override;
    bool checked(int id) override;
    void setChecked(int id, bool checked) override;
    void setEnabled(int id, bool enabled) override;
    void setReadOnly(int id, bool readOnly) override;
    void setVisible(int id, bool visible) override;
    void setSpinRange(int id, int low, int high) override;
    int messageBox(const char* text, const char* caption, MessageBoxKind kind) override;
    void endDialog(int result) override;
    int runModal(int templateId, DialogHandler& handler) override;
    DialogHandle handle() override { return this; }

    // What the process shows, for tests: "layout" with the base units, the
    // client area's size and its place in the window, in pixels; "control"
    // with the id, kind, place, size, enabled, visible, clipped text and text
    // of the template's control at this index.
    std::optional<dialog_protocol::Message> layout();
    std::optional<dialog_protocol::Message> describe(int index);
    pid_t processId() const;

    int number() const { return number_; }
    DialogHandler& handler() { return handler_; }

private:
    friend class DialogSession;
    // An answer of this word and field count; an "error" answer is empty, any
    // other fails the process.
    std::optional<dialog_protocol::Message> call(const std::string& line, const char* word, std::size_t fields);
    void order(const std::string& line) { call(line, "ok", 0); }

    DialogSession& session_;
    int number_;
    DialogHandler& handler_;
    PipeDialog* child_ = nullptr;
    std::optional<int> ended_;
};

class PipeDialogSystem final : public DialogSystem {
public:
    // The argument vector of the program to run; false, with the reason, when
    // no dialog can be shown here.
    using Locator = std::function<bool(std::vector<std::string>& argv, std::string& why)>;

    explicit PipeDialogSystem(Locator locator, const DialogLimits& limits = {});

    // -1 when the dialog could not be shown or its process failed while it
    // was shown, whatever the logic ended it with; the reason goes to
    // standard error in one line.
    int runModal(int templateId, DialogHandler& handler, Owner owner) override;
    void sendCommand(DialogHandle dialog, int id) override;

private:
    friend class DialogSession;

    Locator locator_;
    DialogLimits limits_;
    // The dialogs that are open, and the commands posted to them from other
    // threads.
    std::mutex mutex_;
    std::condition_variable handled_;
    std::map<PipeDialog*, DialogSession*> open_;
};

} // namespace quorvel
