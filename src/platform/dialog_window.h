#pragma once
#include <string>

namespace quorvel {

// What a command's notification says, as far as the dialogs' logic cares.
enum class Notification {
    Clicked,            // a button, or a command without a control (Enter, Escape)
    EditChanged,        // an edit's text changed (EN_CHANGE)
    SelectionChanged,   // a drop-down list's selection changed (CBN_SELCHANGE)
    Other,
};

enum class MessageBoxKind {
    Warning,    // warning icon, OK
    OkCancel,   // OK and Cancel; the answer is 1 or 2
};

// The end values of a dialog and the answers of a message box.
inline constexpr int kDialogOk = 1;
inline constexpr int kDialogCancel = 2;

// An opaque name of a shown dialog that another thread may use to reach it.
using DialogHandle = void*;

class DialogHandler;

// One shown dialog, as its logic sees it: controls by id. Only the thread
// that runs the dialog calls these.
class DialogWindow {
public:
    virtual ~DialogWindow() = default;

    virtual std::string text(int id) = 0;
    virtual void setText(int id, const std::string& text) = 0;
    // Drop-down lists: entries are added at the end; -1 selects nothing
    // (so does an index past the end), and selection is -1 when none is.
    virtual void addListEntry(int id, const char* label) = 0;
    virtual int selection(int id) = 0;
    virtual void setSelection(int id, int index) = 0;
    virtual bool checked(int id) = 0;
    virtual void setChecked(int id, bool checked) = 0;
    virtual void setEnabled(int id, bool enabled) = 0;
    virtual void setReadOnly(int id, bool readOnly) = 0;
    virtual void setVisible(int id, bool visible) = 0;
    // Up-downs: the values their arrows step through.
    virtual void setSpinRange(int id, int low, int high) = 0;

    // Modal to this dialog; the answer for OkCancel, otherwise kDialogOk.
    virtual int messageBox(const char* text, const char* caption, MessageBoxKind kind) = 0;
    // The dialog closes once the handler returns, with this end value. A
    // dialog that ends also ends the dialogs it owns.
    virtual void endDialog(int result) = 0;
    // Runs the template's dialog modally, owned by this one; its end value.
    virtual int runModal(int templateId, DialogHandler& handler) = 0;

    virtual DialogHandle handle() = 0;
};

// A dialog's logic: what happens when it opens and on each command.
class DialogHandler {
public:
    virtual ~DialogHandler() = default;
    virtual void opened(DialogWindow& window) = 0;
    // False leaves the command to the window system's default handling.
    virtual bool command(DialogWindow& window, int id, Notification notification) = 0;
    // Around every message the window receives, handled or not.
    virtual void enterMessage() {}
    virtual void leaveMessage() {}
};

// The window system's modal dialogs from the plug-in's templates.
class DialogSystem {
public:
    enum class Owner { ActiveWindow, None };

    virtual ~DialogSystem() = default;
    // The dialog's end value; -1 when it could not be shown.
    virtual int runModal(int templateId, DialogHandler& handler, Owner owner) = 0;
    // Sends a command to a shown dialog from any thread and returns once the
    // dialog has handled it; nothing happens for a dialog that has closed.
    virtual void sendCommand(DialogHandle dialog, int id) = 0;
};

// The operating system's dialogs: Win32 dialogs from the DLL's resources; on
// Linux the windows of spuQuorvel-config, a process of its own beside the
// plug-in, or none (-1 at once, the reason on standard error) without a
// display or that program.
DialogSystem& systemDialogs();

} // namespace quorvel
