/*
 * Finds, reads and operates another thread's dialogs through window messages, and runs the
 * blocking export on that other thread. Reads and settings are sent with a time limit, while
 * clicks are posted so that the caller goes on at once. The waits all poll through one helper, and
 * results that depend on a posted click have to be waited for. Cleanup cancels windows by caption
 * until the export returns.
 */
#include "dialog_driver.h"

#include <cstdio>
#include <vector>

#include "check.h"

namespace qvtest {

namespace {

// Message boxes and the recording dialog stand before Configure, so cleanup cancels an owned
// window before its owner.
const char* const kPluginCaptions[] = {"spuQuorvel", "SPU Recording", "Recording Option",
                                       "About Quorvel SPU Plugin", "Configure Quorvel SPU Plugin"};

std::string windowText(HWND window) {
    char text[512] = {};
    // Across threads WM_GETTEXT is answered by the dialog's thread: bounded.
    DWORD_PTR ignored = 0;
    // The buffer starts zeroed and the result is not checked, so a window that gives no answer
    // reads as an empty text.
    SendMessageTimeoutA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG,
                        kDialogPatienceMs, &ignored);
    return text;
}

// A failed send is recorded and yields 0, which callers cannot tell from a real 0: selectedIndex
// would then report the first entry and isChecked false.
LRESULT sendBounded(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutA(window, message, wParam, lParam, SMTO_ABORTIFHUNG, kDialogPatienceMs, &result))
        fail(__FILE__, __LINE__, "a dialog did not answer within the limit");
    return static_cast<LRESULT>(result);
}

struct OwnedSearch {
    HWND owner;
    const char* caption;
    HWND found;
};

// Returning TRUE goes on to the next top-level window, FALSE ends the enumeration at the first
// match. Hidden windows are passed over, so a box still being built is found on a later poll.
BOOL CALLBACK findOwned(HWND window, LPARAM data) {
    auto* search = reinterpret_cast<OwnedSearch*>(data);
    if (GetWindow(window, GW_OWNER) != search->owner || !IsWindowVisible(window)) return TRUE;
    char caption[256] = {};
    GetWindowTextA(window, caption, sizeof caption);
    if (std::string(caption) != search->caption) return TRUE;
    search->found = window;
    return FALSE;
}

BOOL CALLBACK collectStatic(HWND child, LPARAM data) {
    char name[64] = {};
    GetClassNameA(child, name, sizeof name);
    if (lstrcmpiA(name, "Static") == 0) {
        auto* texts = reinterpret_cast<std::string*>(data);
        *texts += windowText(child) + "\n";
    }
    return TRUE;
}

} // namespace

// The thread starts in the constructor's body, after body_ is initialised, because run uses it
// straight away through the this pointer.
ExportThread::ExportThread(std::function<void()> body) : body_(std::move(body)) {
    thread_ = CreateThread(nullptr, 0, &ExportThread::run, this, 0, nullptr);
    if (!thread_) fail(__FILE__, __LINE__, "cannot create a thread");
}

DWORD WINAPI ExportThread::run(LPVOID self) {
    static_cast<ExportThread*>(self)->body_();
    return 0;
}

// Without a thread there is nothing to wait for, so this reports true; the constructor has already
// recorded the failure.
bool ExportThread::finished(DWORD ms) { return !thread_ || WaitForSingleObject(thread_, ms) == WAIT_OBJECT_0; }

ExportThread::~ExportThread() {
    if (!thread_) return;
    // Up to three rounds, since cancelling one dialog may let the export show another. An export
    // that has already returned skips the loop.
    for (int attempt = 0; attempt < 3 && !finished(0); ++attempt) {
        closeStrayDialogs();
        if (finished(kDialogPatienceMs)) break;
    }
    if (!finished(0)) {
        fail(__FILE__, __LINE__, "an export did not return; its thread is ended");
        // Last resort: the thread must not outlive this object, whose body_ it is running.
        TerminateThread(thread_, 1);
    }
    CloseHandle(thread_);
}

// The condition is tested before the clock, so a limit of 0 still checks once. The unsigned
// difference of tick counts stays right when the counter wraps.
bool waitFor(const std::function<bool()>& condition, DWORD ms) {
    const DWORD start = GetTickCount();
    while (!condition()) {
        if (GetTickCount() - start >= ms) return false;
        Sleep(10);
    }
    return true;
}

HWND waitForWindow(const char* caption, DWORD ms) {
    HWND found = nullptr;
    waitFor([&] { return (found = FindWindowA(nullptr, caption)) != nullptr && IsWindowVisible(found); }, ms);
    // After a timeout the lambda may have left a window that exists but never became visible; that
    // counts as none.
    if (found && !IsWindowVisible(found)) found = nullptr;
    return found;
}

bool waitUntilClosed(HWND window, DWORD ms) {
    return waitFor([&] { return !IsWindow(window); }, ms);
}

HWND waitForOwnedWindow(HWND owner, const char* caption, DWORD ms) {
    OwnedSearch search{owner, caption, nullptr};
    waitFor([&] {
        EnumWindows(findOwned, reinterpret_cast<LPARAM>(&search));
        return search.found != nullptr;
    }, ms);
    return search.found;
}

std::string staticTexts(HWND dialog) {
    std::string texts;
    EnumChildWindows(dialog, collectStatic, reinterpret_cast<LPARAM>(&texts));
    return texts;
}

std::string controlText(HWND dialog, int id) { return windowText(GetDlgItem(dialog, id)); }

void setControlText(HWND dialog, int id, const char* text) {
    sendBounded(GetDlgItem(dialog, id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
}

// Posted, not sent: a click whose handler opens a modal dialog would hold a sender until that
// dialog closed.
void press(HWND dialog, int id) { PostMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0); }

void pick(HWND dialog, int id, int index) {
    const HWND list = GetDlgItem(dialog, id);
    sendBounded(list, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    // CB_SETCURSEL does not notify the parent, so the CBN_SELCHANGE a user's choice would cause is
    // sent by hand.
    sendBounded(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
}

int selectedIndex(HWND dialog, int id) {
    return static_cast<int>(sendBounded(GetDlgItem(dialog, id), CB_GETCURSEL, 0, 0));
}

bool isChecked(HWND dialog, int id) {
    return sendBounded(GetDlgItem(dialog, id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void clickUpArrow(HWND dialog, int spinId) {
    const HWND spin = GetDlgItem(dialog, spinId);
    RECT client{};
    GetClientRect(spin, &client);
    // A quarter of the way down lies inside the upper arrow: a client area of 16 by 20 gives the
    // point 8,5.
    const LPARAM upperHalf = MAKELPARAM(client.right / 2, client.bottom / 4);
    PostMessageA(spin, WM_LBUTTONDOWN, MK_LBUTTON, upperHalf);
    PostMessageA(spin, WM_LBUTTONUP, 0, upperHalf);
}

void closeStrayDialogs() {
    for (const char* caption : kPluginCaptions) {
        // Several windows may share a caption, so each is tried up to five times, with a second
        // for each to go.
        for (int i = 0; i < 5; ++i) {
            const HWND window = FindWindowA(nullptr, caption);
            if (!window) break;
            PostMessageA(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            waitUntilClosed(window, 1000);
        }
    }
}

void saveScreenshot(HWND window, const char* name) {
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
    // Gives the display time to show the repaint, because the pixels are copied from the screen,
    // along with anything that covers the window.
    Sleep(300);
    RECT area{};
    GetWindowRect(window, &area);
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    if (width <= 0 || height <= 0) return;

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;   // bottom-up, as a BMP file stores it
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    // Rows of a 24-bit bitmap are padded to a multiple of four bytes: a width of 101 needs 303
    // bytes and takes 304.
    const int stride = (width * 3 + 3) & ~3;
    info.bmiHeader.biSizeImage = static_cast<DWORD>(stride * height);

    void* bits = nullptr;
    const HDC screen = GetDC(nullptr);
    const HDC memory = CreateCompatibleDC(screen);
    const HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    const HGDIOBJ previous = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, area.left, area.top, SRCCOPY);
    // A bitmap still selected into a device context cannot be deleted, so the former one goes back
    // first. The pixels at bits belong to the bitmap, which is why DeleteObject waits until the
    // file is written.
    SelectObject(memory, previous);

    CreateDirectoryA("screenshots", nullptr);
    const std::string path = std::string("screenshots\\") + name + ".bmp";
    if (FILE* out = std::fopen(path.c_str(), "wb")) {
        BITMAPFILEHEADER header{};
        header.bfType = 0x4D42;   // "BM"
        // The pixels follow both headers directly: 14 + 40 = 54 bytes.
        header.bfOffBits = sizeof header + sizeof info.bmiHeader;
        header.bfSize = header.bfOffBits + info.bmiHeader.biSizeImage;
        std::fwrite(&header, sizeof header, 1, out);
        std::fwrite(&info.bmiHeader, sizeof info.bmiHeader, 1, out);
        std::fwrite(bits, 1, info.bmiHeader.biSizeImage, out);
        std::fclose(out);
    } else {
        fail(__FILE__, __LINE__, "cannot write " + path);
    }
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
}

} // namespace qvtest
