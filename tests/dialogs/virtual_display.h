#pragma once
// A private X display for one test (Xvfb, on a display number it picks
// itself, ended by its PID), with xdotool for the user's keys and clicks and
// ImageMagick for screenshots. Every wait has a limit.
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace quorvel::test {

using namespace std::chrono_literals;

struct ToolRun {
    int status = -1;   // exit status; -1 when it did not finish within the limit
    std::string output;
};

// Runs a program without a shell; killed when it outlives the limit.
ToolRun runTool(const std::vector<std::string>& argv, std::chrono::milliseconds limit = 10s);

// Polls until the condition holds; false when the limit passed first.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = 10s);

// The processes this one has started and not yet reaped, by their program's name.
std::vector<pid_t> childProcesses(const std::string& name);

class VirtualDisplay {
public:
    // Starts Xvfb and points DISPLAY at it (WAYLAND_DISPLAY unset). GTK_CSD=1
    // asks spuQuorvel-config for title bars of its own: there is no window
    // manager to draw captions and close boxes.
    VirtualDisplay();
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    bool ready() const { return pid_ > 0; }
    const std::string& name() const { return name_; }

    // Shown windows whose title is exactly this.
    std::vector<std::string> windows(const std::string& title) const;
    // The one window of this title once it shows; empty after the limit.
    std::string waitForWindow(const std::string& title, std::chrono::milliseconds limit = 15s) const;
    bool waitForNoWindow(const std::string& title, std::chrono::milliseconds limit = 10s) const;

    // The user: focus the window and press keys ("Escape", "shift+Tab space"), type,
    // click at a point of the window, or click its close box (the message
    // a window manager sends for that click).
    bool key(const std::string& window, const std::string& keys) const;
    bool type(const std::string& window, const std::string& text) const;
    bool click(const std::string& window, int x, int y) const;
    bool closeBox(const std::string& window) const;

    bool screenshot(const std::string& window, const std::string& pngPath) const;

private:
    bool focus(const std::string& window) const;

    pid_t pid_ = -1;
    std::string name_;
    std::string savedDisplay_;
    bool hadDisplay_ = false;
};

} // namespace quorvel::test
