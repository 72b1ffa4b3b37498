#pragma once
#include "platform/dialog_window.h"
#include "settings/realtime_host.h"

namespace quorvel {

class Settings;

// Dialog 101 as the realtime settings window: every change is applied at
// once, the buffer size and the clock restart the Mixer and the clock, and
// "Default" becomes "Record". Each message runs inside the global lock; the
// lock is left only around the nested Recording Option dialog, around
// stopping a clock that takes the lock itself, and between the polls of the
// recording start.
class RealtimeWindow final : public DialogHandler {
public:
    RealtimeWindow(Settings& settings, RealtimeHost& host) : settings_(settings), host_(host) {}
    void opened(DialogWindow& window) override;
    bool command(DialogWindow& window, int id, Notification notification) override;
    void enterMessage() override { host_.enterLock(); }
    void leaveMessage() override { host_.leaveLock(); }

private:
    void applyFrom(DialogWindow& window);
    void stopClock();
    void restart();
    void switchClock(DialogWindow& window);
    void toggleRecording(DialogWindow& window);

    Settings& settings_;
    RealtimeHost& host_;
};

} // namespace quorvel
