// quorvel play: a recording made by the plug-in, replayed on a fresh chip.
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "core/chip_constants.h"
#include "core/setting_values.h"
#include "quorvel/chip_session.h"
#include "quorvel/commands.h"
#include "quorvel/plugin_streams.h"
#include "quorvel/recording_replay.h"
#include "quorvel/option_values.h"
#include "quorvel/settings_file.h"
#include "quorvel/sound_check.h"
#include "quorvel/sound_plugin.h"
#include "quorvel/wav_file.h"

namespace quorvel::tool {
namespace {

constexpr const char* kPlayUsage =
    "usage: quorvel play FILE.spu [-o OUT.wav] [--seconds N] [--reverb TYPE] [--voices LIST] [--plugin PATH] [--force]\n"
    "  -o OUT.wav     render through SPUrender into a 44.1 kHz 16-bit stereo WAV instead of playing\n"
    "  --seconds N    stop after N seconds (default: the whole recording)\n"
    "  --reverb TYPE  off, timidity, freeverb, vesk, hardware, echo, or a ReverbType number\n"
    "                 (default: the ReverbType of your settings)\n"
    "  --voices LIST  keep only these voices' notes, e.g. 0-3,7 (key-on bits of the others are dropped)\n"
    "  --plugin PATH  the plug-in to load (default: libspuQuorvel.so beside quorvel)\n"
    "  --force        play even when the sound device cannot play here (in silence)\n"
    "  --verbose      keep the plug-in's own diagnostic lines on standard output\n";

// An empty output means live playing, and no seconds means no limit. An empty plugin is replaced
// by the default path in runPlay.
struct PlayOptions {
    std::string recording;
    std::string output;
    std::optional<double> seconds;
    std::optional<long> reverbType;
    uint32_t voices = kAllVoices;
    std::string plugin;
    bool verbose = false;
    bool force = false;
};

// Stops at the first bad argument with the reason in error. The caller must pass error in empty,
// because its emptiness is what counts as success here.
bool parsePlay(const std::vector<std::string>& args, PlayOptions& opt, std::string& error) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        std::string v;
        // Takes the next argument as the option's value and moves i onto it, so the loop does not
        // read it again as an option. The reference a still names the option, which the message
        // needs. A value that begins with a dash is taken as it is.
        auto value = [&] {
            if (i + 1 < args.size()) v = args[++i];
            else error = a + " needs a value";
            return error.empty();
        };
        if (a == "-o" || a == "--output") {
            if (!value()) return false;
            opt.output = v;
        } else if (a == "--verbose") {
            opt.verbose = true;
        } else if (a == "--force") {
            opt.force = true;
        } else if (a == "--seconds") {
            if (!value()) return false;
            opt.seconds = parseSeconds(v);
            if (!opt.seconds) error = "--seconds wants a number of seconds above 0, not '" + v + "'";
        } else if (a == "--reverb") {
            if (!value()) return false;
            opt.reverbType = parseReverb(v);
            if (!opt.reverbType) error = "unknown reverb type '" + v + "'";
        } else if (a == "--voices") {
            if (!value()) return false;
            const auto voices = parseVoiceList(v);
            if (voices) opt.voices = *voices;
            else error = "--voices wants voices 0-23 as a list like 0-3,7, not '" + v + "'";
        } else if (a == "--plugin") {
            if (!value()) return false;
            opt.plugin = v;
        } else if (a.size() > 1 && a[0] == '-') {
            // A lone "-" is too short to be an option and is taken as the recording's name.
            error = "unknown option '" + a + "'";
        } else if (opt.recording.empty()) {
            opt.recording = a;
        } else {
            error = "one recording at a time, not also '" + a + "'";
        }
        // Branches that only set error, such as a bad --seconds value, leave the loop here.
        if (!error.empty()) return false;
    }
    if (opt.recording.empty()) error = "which recording? (quorvel play FILE.spu)";
    return error.empty();
}

// Replay is exact with the settings the recording was made with, so the
// user's own are kept; the host-driven clock lets quorvel pace the chip.
SettingsValues playSettings(const PlayOptions& opt) {
    SettingsValues values;
    // Without a readable file the map starts empty, and only the entries set below are in it.
    if (auto user = readSettingsFile(settingsFilePath())) values = *user;
    // Set after the user's values are copied in, so it replaces any AudioOutMethod from the file;
    // the --reverb value does the same for ReverbType.
    values["AudioOutMethod"] = audio_out_method::kSpuAsync;
    if (opt.reverbType) values["ReverbType"] = *opt.reverbType;
    return values;
}

// Shared by the signal handler, which does nothing but set it, and playEvents, which is handed it
// for the length of a live replay.
std::atomic<bool> gStop{false};
extern "C" void stopReplay(int) { gStop = true; }
// The interrupts are the recording's: its acknowledging writes are among its events.
extern "C" void ignoreSpuInterrupt() {}

} // namespace

// Checks the cheap things first: arguments, then the recording and its snapshot, and only then the
// plug-in. After that the order is fixed: init, callback, snapshot, events, and shutdown before
// the results are reported. Rendering skips openSound and close altogether.
int runPlay(const std::vector<std::string>& args) {
    if (!args.empty() && (args[0] == "-h" || args[0] == "--help")) {
        std::fputs(kPlayUsage, stdout);
        return kExitOk;
    }
    PlayOptions opt;
    std::string error;
    if (!parsePlay(args, opt, error)) {
        reportError(error);
        std::fputs(kPlayUsage, stderr);
        return kExitUsage;
    }
    if (opt.plugin.empty()) opt.plugin = defaultPluginPath();

    // The reader is built on file, and the feed further down keeps a reference to the reader, so
    // both must stay alive until the last use of the feed.
    recording::FileSource file;
    recording::Snapshot snapshot;
    if (!file.open(opt.recording, error)) {
        reportError(error);
        return kExitFailure;
    }
    recording::Reader reader(file);
    if (!reader.readSnapshot(snapshot, error)) {
        reportError(opt.recording + ": " + error);
        return kExitFailure;
    }

    PluginRun run;
    // The user's settings are read while the argument is built, before preparePluginRun begins. A
    // status other than kExitOk is passed on as the exit status.
    if (const int status = preparePluginRun(playSettings(opt), opt.plugin, opt.output, run); status != kExitOk) return status;
    // References into run, which therefore has to outlive every call made through them.
    const SpuExports& spu = run.spu;
    WavFile& wav = run.wav;

    // Made before init so that what the plug-in prints from there on is kept apart, and destroyed
    // only at return, after shutdown. Lines of our own must go to out, since stdout may lead to
    // /dev/null by now.
    const PluginChatter chatter(opt.verbose);
    std::FILE* out = chatter.out();
    // Seconds become a sample count, rounded to the nearest: 1.5 s at 44100 samples a second gives
    // 66150. The hour that parseSeconds allows is 158760000 samples, which fits 32 bits.
    // UINT32_MAX stands for no limit.
    const uint32_t limit = opt.seconds ? static_cast<uint32_t>(*opt.seconds * kOutputRate + 0.5) : UINT32_MAX;
    RecordingFeed feed(reader, snapshot.duration, opt.voices);
    spu.init();
    spu.registerCallback(ignoreSpuInterrupt);
    // Has to follow init and come before the first event, because the events continue from the
    // state the snapshot holds.
    restoreSnapshot(spu, snapshot);

    int status = kExitOk;
    RunEnd end = RunEnd::kDone;
    if (!opt.output.empty()) {
        // The sink returns append's result, so a failed write is passed back to renderEvents;
        // kSinkStopped is tested for when the WAV is finished.
        end = renderEvents(spu, feed, limit, [&](const int16_t* f, size_t n) { return wav.append(f, n); });
    } else {
        const SoundReport sound = openSound(spu);
        if (opt.verbose) std::fputs(sound.stderrText.c_str(), stderr);
        if (readyToPlay(sound, false, opt.force, "quorvel play " + opt.recording)) {
            std::fprintf(out, "quorvel: playing %s through %s (Ctrl-C stops)\n", opt.recording.c_str(),
                         opt.plugin.c_str());
            std::fflush(out);
            // The earlier handler is kept and put back after the replay, so Ctrl-C is caught only
            // while playEvents runs and has gStop to look at.
            auto previous = std::signal(SIGINT, stopReplay);
            end = playEvents(spu, feed, limit, gStop);
            std::signal(SIGINT, previous);
        } else {
            // Nothing is played in this case, yet close and shutdown below still run, and the
            // failure is carried to the return at the end.
            status = kExitFailure;
        }
        spu.close();
    }
    spu.shutdown();

    // Compares with the last event applied, not the last in the file. A duration of 0 with an
    // event played at sample 44100 prints the note; a run cut short by --seconds before passing
    // the duration does not.
    if (feed.durationBeforeLastEvent()) {
        std::fprintf(out,
                     "quorvel: note: %s says it lasts %u samples but has events up to sample %u (the host may "
                     "have ended without finishing it); played to its last event\n",
                     opt.recording.c_str(), feed.duration(), feed.lastEventFrame());
    }
    if (!opt.output.empty()) {
        // finish() also runs after a failed write: it reports why and removes the half file.
        if (!wav.finish(error) || end == RunEnd::kSinkStopped) {
            // error can be empty here: finish() may succeed although the run ended with
            // kSinkStopped, and then the general message is used.
            reportError(error.empty() ? "writing " + opt.output + " failed" : error);
            return kExitFailure;
        }
        // The length comes from the frames written, so it reflects a --seconds limit and can
        // differ from the recording's own duration.
        std::fprintf(out, "quorvel: wrote %s: %.3f s of 44.1 kHz stereo from %llu events\n", opt.output.c_str(),
                     static_cast<double>(wav.frames()) / kOutputRate, static_cast<unsigned long long>(feed.eventsApplied()));
    }
    // A bad record does not discard the output: the WAV up to that point has been finished and
    // reported above, but the exit status still says failure.
    if (end == RunEnd::kFeedStopped) {
        // Flushed first so that our earlier lines come out ahead of the error message.
        std::fflush(out);
        reportError(opt.recording + ": " + feed.error() + "; replay stopped at sample " +
                    std::to_string(feed.lastEventFrame()));
        status = kExitFailure;
    }
    return status;
}

} // namespace quorvel::tool
