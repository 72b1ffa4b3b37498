// Configure and About exports.
#include "plugin/exports.h"
#include "plugin/plugin_state.h"

// The dialog edits what is stored, not what runs: the next SPUopen or SPUinit
// applies it.
QV_EXPORT long QV_PSE SPUconfigure(void) {
    quorvel::Settings& settings = quorvel::pluginState().settings;
    settings.load();
    if (settings.configure() == 1) settings.save();
    return 0;
}

QV_EXPORT void QV_PSE SPUabout(void) { quorvel::pluginState().settings.about(); }
