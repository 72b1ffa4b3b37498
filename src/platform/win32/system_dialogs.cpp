// Win32 dialogs from the plug-in's own resources (the DLL's resource script).
#include <windows.h>
#include <commctrl.h>

#include <string>

#include "platform/dialog_window.h"

namespace quorvel {

namespace {

// Runs modal dialogs from the plug-in's templates on behalf of a DialogHandler. runDialog keeps a
// Session on its stack, marks it as the one being opened and blocks in DialogBoxParamA;
// dialogProcedure ties that Session to the new window on its first message, then passes the
// opening and the control commands to the handler. The handler reaches the controls through
// Win32Dialog and closes the dialog with endDialog. Dialogs can nest: per-thread pointers link a
// running dialog to the one opened from it, so closing the outer one also closes the inner.
HMODULE thisModule() {
    HMODULE module = nullptr;
    // Looking up by address finds the DLL this code sits in, where a null module name would give
    // the host's executable. The reference count stays unchanged, so no FreeLibrary is owed.
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&thisModule), &module);
    return module;
}

Notification notificationOf(WORD code) {
    switch (code) {
    case BN_CLICKED: return Notification::Clicked;
    case EN_CHANGE: return Notification::EditChanged;
    case CBN_SELCHANGE: return Notification::SelectionChanged;
    default: return Notification::Other;
    }
}

int runDialog(int templateId, DialogHandler& handler, HWND owner);

class Win32Dialog final : public DialogWindow {
public:
    std::string text(int id) override {
        const HWND control = GetDlgItem(hwnd, id);
        // One more than the length leaves room for the terminating null. GetWindowTextA returns
        // the count without it, so a text of 5 characters is read into 6 and cut back to 5.
        std::string text(static_cast<size_t>(GetWindowTextLengthA(control)) + 1, '\0');
        text.resize(static_cast<size_t>(GetWindowTextA(control, text.data(), static_cast<int>(text.size()))));
        return text;
    }
    void setText(int id, const std::string& text) override { SetDlgItemTextA(hwnd, id, text.c_str()); }
    void addListEntry(int id, const char* label) override {
        SendDlgItemMessageA(hwnd, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(label));
    }
    int selection(int id) override {
        const LRESULT selected = SendDlgItemMessageA(hwnd, id, CB_GETCURSEL, 0, 0);
        return selected == CB_ERR ? -1 : static_cast<int>(selected);
    }
    void setSelection(int id, int index) override {
        const LRESULT count = SendDlgItemMessageA(hwnd, id, CB_GETCOUNT, 0, 0);
        // An index outside the list clears the selection: with 3 entries, 0 to 2 select, while 3
        // and -1 both send -1.
        const bool inList = index >= 0 && index < count;
        SendDlgItemMessageA(hwnd, id, CB_SETCURSEL, inList ? static_cast<WPARAM>(index) : static_cast<WPARAM>(-1), 0);
    }
    bool checked(int id) override { return IsDlgButtonChecked(hwnd, id) == BST_CHECKED; }
    void setChecked(int id, bool checked) override { CheckDlgButton(hwnd, id, checked ? BST_CHECKED : BST_UNCHECKED); }
    void setEnabled(int id, bool enabled) override { EnableWindow(GetDlgItem(hwnd, id), enabled); }
    void setReadOnly(int id, bool readOnly) override { SendDlgItemMessageA(hwnd, id, EM_SETREADONLY, readOnly, 0); }
    void setVisible(int id, bool visible) override { ShowWindow(GetDlgItem(hwnd, id), visible ? SW_SHOW : SW_HIDE); }
    void setSpinRange(int id, int low, int high) override {
        SendDlgItemMessageA(hwnd, id, UDM_SETRANGE32, static_cast<WPARAM>(low), static_cast<LPARAM>(high));
    }
    int messageBox(const char* text, const char* caption, MessageBoxKind kind) override {
        const UINT type = kind == MessageBoxKind::OkCancel ? MB_OKCANCEL : MB_OK | MB_ICONWARNING;
        return MessageBoxA(hwnd, text, caption, type);
    }
    void endDialog(int result) override {
        // A nested dialog would otherwise keep this one's modal loop alive.
        if (child) child->endDialog(kDialogCancel);
        // EndDialog only marks the dialog to close; the window goes after the current message has
        // been handled, so the Session is still there for leaveMessage.
        EndDialog(hwnd, result);
    }
    int runModal(int templateId, DialogHandler& handler) override { return runDialog(templateId, handler, hwnd); }
    DialogHandle handle() override { return hwnd; }

    HWND hwnd = nullptr;
    // Not owned: it points into the nested runDialog's stack frame and is null again once that
    // call returns.
    Win32Dialog* child = nullptr;
};

struct Session {
    DialogHandler& handler;
    Win32Dialog window;
};

// The dialog being created on this thread: its first messages (WM_SETFONT
// comes before WM_INITDIALOG) arrive before its window can carry it.
thread_local Session* opening = nullptr;
thread_local Win32Dialog* running = nullptr;

INT_PTR CALLBACK dialogProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM) {
    auto* session = reinterpret_cast<Session*>(GetWindowLongPtrA(hwnd, DWLP_USER));
    if (!session) {
        if (!opening) return FALSE;
        // Claimed once: later messages find the Session in DWLP_USER, which starts at zero, and a
        // nested dialog can then use the pointer for its own Session.
        session = opening;
        opening = nullptr;
        session->window.hwnd = hwnd;
        SetWindowLongPtrA(hwnd, DWLP_USER, reinterpret_cast<LONG_PTR>(session));
    }
    session->handler.enterMessage();
    INT_PTR handled = FALSE;
    switch (message) {
    case WM_INITDIALOG:
        session->handler.opened(session->window);
        handled = TRUE;   // the system sets the default focus
        break;
    case WM_COMMAND:
        handled = session->handler.command(session->window, LOWORD(wParam), notificationOf(HIWORD(wParam)));
        break;
    default: break;
    }
    session->handler.leaveMessage();
    return handled;
}

int runDialog(int templateId, DialogHandler& handler, HWND owner) {
    static const bool commonControls = [] {
        INITCOMMONCONTROLSEX classes{sizeof(INITCOMMONCONTROLSEX), ICC_UPDOWN_CLASS | ICC_STANDARD_CLASSES};
        return InitCommonControlsEx(&classes) != FALSE;
    }();
    (void)commonControls;
    Session session{handler, {}};
    Win32Dialog* const parent = running;
    if (parent) parent->child = &session.window;
    running = &session.window;
    opening = &session;
    const INT_PTR result = DialogBoxParamA(thisModule(), MAKEINTRESOURCEA(templateId), owner, dialogProcedure, 0);
    // If creation fails before a first message arrives, nothing has claimed the Session; clearing
    // the pointer keeps it from outliving this stack frame.
    opening = nullptr;
    running = parent;
    if (parent) parent->child = nullptr;
    return static_cast<int>(result);
}

class SystemDialogs final : public DialogSystem {
public:
    int runModal(int templateId, DialogHandler& handler, Owner owner) override {
        return runDialog(templateId, handler, owner == Owner::ActiveWindow ? GetActiveWindow() : nullptr);
    }
    void sendCommand(DialogHandle dialog, int id) override {
        // SendMessageA returns only after the dialog has handled the command. BN_CLICKED is 0, so
        // id 5 packs to wParam 5 and reaches the handler as Clicked.
        SendMessageA(static_cast<HWND>(dialog), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
    }
};

} // namespace

DialogSystem& systemDialogs() {
    static SystemDialogs dialogs;
    return dialogs;
}

} // namespace quorvel
