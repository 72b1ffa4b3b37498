// Configure and About exports.
#include "plugin/exports.h"
#include "plugin/global_lock.h"
#include "plugin/plugin_state.h"

// The dialog edits what is stored, not what runs: the next SPUopen or SPUinit
// applies it. It runs on the host's thread while the host may play, so it
// edits a copy, and the record the running plug-in reads takes the result
// whole, under the lock (what was reloaded, Default and the Recording Option
// dialog change it even after Cancel).
QV_EXPORT long QV_PSE SPUconfigure(void) {
    quorvel::PluginState& state = quorvel::pluginState();
    quorvel::Settings edited(quorvel::userConfigStore(), state.dialogs);
    edited.load();
    if (edited.configure() == quorvel::kDialogOk) edited.save();
    quorvel::GlobalLockScope lock;
    state.settings.record() = edited.record();
    return 0;
}

QV_EXPORT void QV_PSE SPUabout(void) { quorvel::pluginState().settings.about(); }
