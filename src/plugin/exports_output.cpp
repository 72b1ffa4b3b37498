// Open and close of the sound output: SPUopen and SPUclose run the open and
// close sequences over the process-wide Mixer and settings.
#include "output/output_control.h"
#include "platform/library_pin.h"
#include "plugin/exports.h"
#include "plugin/global_lock.h"
#include "plugin/plugin_state.h"
#include "plugin/recording_control.h"
#include "settings/setting_labels.h"

namespace quorvel {

namespace {

OutputHooks hooksFor(PluginState& s) {
    OutputHooks hooks;
    hooks.openDevice = [&s] { s.mixer.openDevice(); };
    hooks.startMixer = [&s] { return s.mixer.start(); };
    hooks.stopMixer = [&s] { return s.mixer.stop(); };
    hooks.tick = [&s] { s.mixer.tick(); };
    hooks.closeDevice = [&s] { return s.mixer.closeDevice(); };
    hooks.audioOutMethod = [&s] {
        GlobalLockScope lock;
        return s.settings.AudioOutMethod;
    };
    hooks.showRealtimeWindow = [&s] {
        GlobalLockScope lock;
        return s.settings.ShowRealtimeConfigWindow != 0;
    };
    hooks.prepareWindow = [&s] {
        s.settings.windowReady = false;
        s.settings.closeRequested = false;
    };
    hooks.runWindow = [&s] { s.settings.runRealtimeWindow(); };
    hooks.closeWindow = [&s] { s.settings.closeRealtimeWindow(); };
    hooks.deviceFault = [&s] { return s.mixer.device ? s.mixer.device->fault() : std::string(); };
    hooks.deviceName = [&s] { return std::string(audioDeviceLabel(s.chip.applied.outputDevice)); };
    return hooks;
}

} // namespace

// Built at the first SPUopen, after the plug-in state, and so destroyed before it.
OutputControl& outputControl() {
    PluginState& s = pluginState();
    static OutputControl control(hooksFor(s), globalLockPort(), s.system.time(), s.system.timer());
    return control;
}

} // namespace quorvel

namespace {

// From inside the interrupt callback the output's lifecycle is refused: it
// would stop the device whose play buffer the frame is being mixed into.
long openSound(void* window) {
    quorvel::PluginState& s = quorvel::pluginState();
    if (quorvel::insideInterruptCallback(s)) return 0;
    quorvel::applySettings(s);
    s.mixer.ownerWindow = window;
    // Before the clock starts, so its first ticks never wait for the
    // snapshot's write; no host event can come before SPUopen returns.
    quorvel::startRecordingFromEnvironment(s);
    quorvel::platform::holdThisLibrary();
    quorvel::outputControl().openOutput();
    return 0;
}

} // namespace

#if defined(_WIN32)
QV_EXPORT long QV_PSE SPUopen(void* window) { return openSound(window); }
#else
QV_EXPORT long QV_PSE SPUopen(void) { return openSound(nullptr); }
#endif

QV_EXPORT long QV_PSE SPUclose(void) {
    if (quorvel::insideInterruptCallback(quorvel::pluginState())) return 0;
    {
        quorvel::GlobalLockScope lock;
        quorvel::stopRecording(quorvel::pluginState());
    }
    quorvel::outputControl().closeOutput();
    quorvel::platform::releaseThisLibrary();
    return 0;
}
