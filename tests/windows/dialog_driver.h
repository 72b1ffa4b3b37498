#pragma once
// Driving the plug-in's dialogs from the test host as a user would, from a
// thread of its own: a modal dialog blocks the export that shows it, so the
// export runs on a second thread while this one finds the dialog by its
// caption, reads and sets its controls and presses its buttons. Every wait
// has a limit, and whatever is left open at the end of a case is closed.
#include <windows.h>

#include <functional>
#include <string>

namespace qvtest {

constexpr DWORD kDialogPatienceMs = 5000;

// An export run on its own thread. The destructor closes the plug-in's
// windows still open and waits for the thread, within limits.
class ExportThread {
public:
    explicit ExportThread(std::function<void()> body);
    ~ExportThread();
    ExportThread(const ExportThread&) = delete;
    ExportThread& operator=(const ExportThread&) = delete;
    // True once the export has returned, waiting at most ms.
    bool finished(DWORD ms = kDialogPatienceMs);

private:
    static DWORD WINAPI run(LPVOID self);
    std::function<void()> body_;
    HANDLE thread_ = nullptr;
};

// The top-level window with this caption, waiting for it; null if none came.
HWND waitForWindow(const char* caption, DWORD ms = kDialogPatienceMs);
// Until the window is gone; false if it stayed.
bool waitUntilClosed(HWND window, DWORD ms = kDialogPatienceMs);
// A message box (or other dialog) with this caption owned by owner.
HWND waitForOwnedWindow(HWND owner, const char* caption, DWORD ms = kDialogPatienceMs);
// Until condition holds; false if it never did.
bool waitFor(const std::function<bool()>& condition, DWORD ms = kDialogPatienceMs);

// The texts of a dialog's static controls, joined by newlines.
std::string staticTexts(HWND dialog);
std::string controlText(HWND dialog, int id);
void setControlText(HWND dialog, int id, const char* text);
// A click the window system delivers to the dialog's own thread; returns at once.
void press(HWND dialog, int id);
// A list's selection changed by the user: selected, then the list notifies.
void pick(HWND dialog, int id, int index);
int selectedIndex(HWND dialog, int id);
bool isChecked(HWND dialog, int id);
// A mouse click on an up-down's upper (increasing) arrow.
void clickUpArrow(HWND dialog, int spinId);

// Closes every window of the plug-in's that is still open.
void closeStrayDialogs();

// Saves what the screen shows of the window to screenshots/NAME.bmp in the
// working directory (the test script turns them into PNG files).
void saveScreenshot(HWND window, const char* name);

} // namespace qvtest
