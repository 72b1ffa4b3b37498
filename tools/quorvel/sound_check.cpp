/*
 * Finds out whether the chosen audio device can play by opening the plug-in's output and reading
 * what it prints on standard error. openSound turns the captured text into a SoundReport, and
 * readyToPlay turns that report into messages and a go or stop answer. probeSound does the same
 * open against a private settings copy, then closes and shuts the plug-in down. The printed line
 * alone decides: the results of init and open are not looked at.
 */
#include "quorvel/sound_check.h"

#include <sstream>

#include "core/setting_values.h"
#include "quorvel/commands.h"
#include "quorvel/plugin_streams.h"

namespace quorvel::tool {
namespace {

// "SPU: AudioDevice <label> cannot play: <reason>; sound will be silent."
constexpr const char* kLineStart = "SPU: AudioDevice ";
constexpr const char* kCannotPlay = " cannot play: ";
constexpr const char* kLineEnd = "; sound will be silent.";

void readFaultLine(const std::string& line, SoundReport& report) {
    const std::string start = kLineStart, middle = kCannotPlay, end = kLineEnd;
    if (line.compare(0, start.size(), start) != 0) return;
    const auto split = line.find(middle, start.size());
    // The ending must start at or after the end of the separator. If the two could overlap, the
    // unsigned length computed for the reason below would wrap round.
    if (split == std::string::npos || line.size() < split + middle.size() + end.size() ||
        line.compare(line.size() - end.size(), end.size(), end) != 0) {
        return;
    }
    report.device = line.substr(start.size(), split - start.size());
    report.reason = line.substr(split + middle.size(), line.size() - end.size() - split - middle.size());
}

extern "C" void ignoreInterrupt() {}

} // namespace

SoundReport openSound(const SpuExports& spu) {
    SoundReport report;
    CapturedStderr captured;
    spu.open();
    report.stderrText = captured.finish();
    std::istringstream lines(report.stderrText);
    // Stops at the first line that yields a reason, so a later fault line cannot replace it.
    for (std::string line; std::getline(lines, line) && report.canPlay();) readFaultLine(line, report);
    return report;
}

bool readyToPlay(const SoundReport& report, bool writesWav, bool force, const std::string& command) {
    if (report.canPlay()) return true;
    reportError("no sound here: " + report.device + " cannot play: " + report.reason);
    // Tested before force, so a run that writes a WAV prints the one message above, with or
    // without --force.
    if (writesWav) return true;
    if (force) {
        reportError("playing anyway (--force): nothing will be heard");
        return true;
    }
    reportError("render to a WAV file instead (" + command +
                " -o FILE.wav), or choose another AudioDevice (quorvel info shows the settings file); "
                "--force plays in silence");
    return false;
}

std::optional<SoundReport> probeSound(const PluginLibrary& plugin, SettingsValues user, std::string& error) {
    SpuExports spu;
    std::string missing;
    if (!plugin.resolve(spu, missing)) {
        error = "the plug-in has no " + missing + " export";
        return std::nullopt;
    }
    // The device is what is asked about: no clock thread, no realtime window.
    user["AudioOutMethod"] = audio_out_method::kSpuAsync;
    user["ShowRealtimeConfigWindow"] = 0;
    // Has to be in place before init and lives until the function returns, after shutdown; its
    // destructor then restores the environment.
    const auto settings = PrivateSettings::create(user, error);
    if (!settings) return std::nullopt;
    const PluginChatter quiet(false);
    spu.init();
    spu.registerCallback(ignoreInterrupt);
    SoundReport report = openSound(spu);
    spu.close();
    spu.shutdown();
    return report;
}

} // namespace quorvel::tool
