// No window system yet on Linux: every dialog ends at once, shown nowhere.
#include "platform/dialog_window.h"

namespace quorvel {

namespace {

class NoDialogs final : public DialogSystem {
public:
    int runModal(int, DialogHandler&, Owner) override { return -1; }
    void sendCommand(DialogHandle, int) override {}
};

} // namespace

DialogSystem& systemDialogs() {
    static NoDialogs dialogs;
    return dialogs;
}

} // namespace quorvel
