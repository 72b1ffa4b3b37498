/*
 * Renders a built-in song to a WAV file, plays it through the plug-in, or does both in that order.
 * Arguments become a DemoOptions, from which the plug-in's settings are derived before the plug-in
 * is prepared. One initialised plug-in then serves both passes: rendering pulls frames through a
 * sink that measures and stores them, while playback opens the sound output and lets the wall
 * clock drive it. Playback is reached only if rendering, when asked for, succeeded. Once the
 * plug-in is initialised, control runs down to its shutdown whatever fails in between.
 */
#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "core/chip_constants.h"
#include "core/setting_values.h"
#include "quorvel/chip_session.h"
#include "quorvel/commands.h"
#include "quorvel/demo_song.h"
#include "quorvel/option_values.h"
#include "quorvel/plugin_library.h"
#include "quorvel/plugin_streams.h"
#include "quorvel/settings_file.h"
#include "quorvel/sound_check.h"
#include "quorvel/sound_plugin.h"
#include "quorvel/wav_file.h"

namespace quorvel::tool {
namespace {

constexpr const char* kDemoUsage =
    "usage: quorvel demo [-o FILE.wav] [--play] [--force] [--seconds N] [--reverb TYPE] [--plugin PATH]\n"
    "  -o FILE.wav    render through SPUrender into a 44.1 kHz 16-bit stereo WAV\n"
    "  --play         play through the plug-in's own output even with -o (the WAV is rendered first)\n"
    "  --force        play even when the sound device cannot play here (in silence)\n"
    "  --seconds N    length to render or play (default: the whole piece)\n"
    "  --reverb TYPE  off, timidity, freeverb, vesk, hardware (default), echo, or a ReverbType number\n"
    "  --plugin PATH  the plug-in to load (default: libspuQuorvel.so beside quorvel)\n"
    "  --verbose      keep the plug-in's own diagnostic lines on standard output\n";

// Empty strings and empty optionals mean that an option was not given. The fallbacks are filled in
// later, since the reverb's depends on whether the run plays.
struct DemoOptions {
    std::string output;
    bool play = false;
    bool force = false;
    std::optional<double> seconds;
    std::optional<long> reverbType;
    std::string plugin;
    bool verbose = false;
};

// False with a message on bad arguments.
bool parseDemo(const std::vector<std::string>& args, DemoOptions& opt, std::string& error) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument and moves `i` onto it, so the loop does not read it again as an
        // option. It is taken whatever it looks like: `-o --play` names a file "--play".
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        std::string v;
        if (a == "-o" || a == "--output") {
            if (!value(opt.output)) return false;
        } else if (a == "--play") {
            opt.play = true;
        } else if (a == "--force") {
            opt.force = true;
        } else if (a == "--verbose") {
            opt.verbose = true;
        } else if (a == "--seconds") {
            if (!value(v)) return false;
            opt.seconds = parseSeconds(v);
            if (!opt.seconds) {
                error = "--seconds wants a number of seconds above 0, not '" + v + "'";
                return false;
            }
        } else if (a == "--reverb") {
            if (!value(v)) return false;
            opt.reverbType = parseReverb(v);
            if (!opt.reverbType) {
                error = "unknown reverb type '" + v + "'";
                return false;
            }
        } else if (a == "--plugin") {
            if (!value(opt.plugin)) return false;
        } else {
            error = "unknown option '" + a + "'";
            return false;
        }
    }
    // Without a file to write, playing is the only thing left to do, so --play is implied.
    if (opt.output.empty()) opt.play = true;
    return true;
}

// Peak and RMS of what was rendered, so a user sees at once whether there is sound.
struct Level {
    int peak = 0;
    double sumSquares = 0;
    uint64_t samples = 0;
    void add(const int16_t* frames, size_t count) {
        for (size_t i = 0; i < count * 2; ++i) {
            // Widening to int before abs lets the lowest sample, -32768, count as 32768, which has
            // no 16-bit value.
            peak = std::max(peak, std::abs(int{frames[i]}));
            sumSquares += double(frames[i]) * frames[i];
        }
        // Both channels are counted, matching the number of squares summed, so the RMS covers left
        // and right together.
        samples += count * 2;
    }
    // Full scale, 32768, gives 0 dBFS and 16384 gives about -6.0. The test sends silence to
    // -INFINITY, and also the NaN that 0 / 0 yields when no frame was rendered.
    static double dbfs(double v) { return v > 0 ? 20 * std::log10(v / 32768.0) : -INFINITY; }
};

// Set by the SIGINT handler and polled by playSong between its short sleeps, so the handler itself
// does nothing but store a flag.
std::atomic<bool> gStop{false};
extern "C" void onInterrupt(int) { gStop = true; }
// The song needs no reaction to an SPU interrupt; this only gives the plug-in a function to call.
extern "C" void onSpuInterrupt() {}

// The settings the plug-in will read. A render uses only ReverbType, so the
// WAV is the same whatever the user's own settings say; playing keeps the
// user's file (device, buffer size) but needs the host-driven clock.
SettingsValues demoSettings(const DemoOptions& opt) {
    SettingsValues values;
    if (opt.play) {
        if (auto user = readSettingsFile(settingsFilePath())) values = *user;
        // Written after the user's values so that it replaces theirs: playSong advances the chip
        // through SPUasync calls.
        values["AudioOutMethod"] = audio_out_method::kSpuAsync;
    }
    // An explicit --reverb wins over the user's file. The file's entry stands only when playing,
    // and the hardware reverb fills in when neither supplies a type.
    if (opt.reverbType) values["ReverbType"] = *opt.reverbType;
    else if (!opt.play || !values.count("ReverbType")) values["ReverbType"] = reverb_type::kHardware;
    return values;
}

} // namespace

int runDemo(const std::vector<std::string>& args) {
    // Help is recognised only as the first argument; further on, parseDemo rejects it as an
    // unknown option.
    if (!args.empty() && (args[0] == "-h" || args[0] == "--help")) {
        std::fputs(kDemoUsage, stdout);
        return kExitOk;
    }
    DemoOptions opt;
    std::string error;
    if (!parseDemo(args, opt, error)) {
        reportError(error);
        std::fputs(kDemoUsage, stderr);
        return kExitUsage;
    }
    if (opt.plugin.empty()) opt.plugin = defaultPluginPath();

    // Taken before the song is built and the plug-in prepared, so the time reported for the WAV
    // includes both.
    const auto started = std::chrono::steady_clock::now();
    const InstrumentSet instruments = makeInstruments();
    const Song song = makeDemoSong(instruments);
    // Adding 0.5 rounds to the nearest frame: 0.33333 s at 44,100 Hz is 14699.85 frames and
    // becomes 14700, where plain truncation would give 14699.
    const uint32_t frames = opt.seconds ? static_cast<uint32_t>(*opt.seconds * kOutputRate + 0.5) : song.frames;

    PluginRun run;
    // A failure here is already an exit status and is passed on as it is. `spu` and `wav` below
    // refer into `run`, which therefore has to live until the end of the function.
    if (const int status = preparePluginRun(demoSettings(opt), opt.plugin, opt.output, run); status != kExitOk) return status;
    const SpuExports& spu = run.spu;
    WavFile& wav = run.wav;

    // Constructed before init() and destroyed after shutdown(), so it spans the plug-in calls made
    // here. The command's own lines go to chatter.out() instead of straight to stdout.
    const PluginChatter chatter(opt.verbose);
    std::FILE* out = chatter.out();
    spu.init();
    spu.registerCallback(onSpuInterrupt);
    int status = kExitOk;
    if (!opt.output.empty()) {
        Level level;
        // A false from append() stops the render at that block and comes back as `written` being
        // false.
        const bool written = renderSong(spu, song, frames, [&](const int16_t* f, size_t n) {
            level.add(f, n);
            return wav.append(f, n);
        });
        // finish() also runs after a failed write: it reports why and removes the half file.
        if (!wav.finish(error) || !written) {
            // finish() may succeed although the render was cut short; a general message then
            // stands in for the missing reason.
            if (error.empty()) error = "writing " + opt.output + " failed";
            reportError(error);
            status = kExitFailure;
        } else {
            const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            std::fprintf(out, "quorvel: wrote %s: %.1f s of 44.1 kHz stereo in %.2f s; peak %.1f dBFS, RMS %.1f dBFS\n",
                         opt.output.c_str(), static_cast<double>(frames) / kOutputRate, took, Level::dbfs(level.peak),
                         Level::dbfs(std::sqrt(level.sumSquares / double(level.samples))));
            // Silence is pointed out but is not a failure: the exit status stays kExitOk.
            if (level.peak == 0) std::fprintf(out, "quorvel: the plug-in rendered silence\n");
        }
    }
    if (status == kExitOk && opt.play) {
        const SoundReport sound = openSound(spu);
        if (opt.verbose) std::fputs(sound.stderrText.c_str(), stderr);
        if (readyToPlay(sound, !opt.output.empty(), opt.force, "quorvel demo")) {
            std::fprintf(out, "quorvel: playing %.1f s through %s (Ctrl-C stops)\n",
                         static_cast<double>(frames) / kOutputRate, opt.plugin.c_str());
            // Playback can last a long time, and a buffered line would otherwise not appear until
            // later.
            std::fflush(out);
            // The handler is in place only during playback, so Ctrl-C while rendering keeps its
            // earlier effect. An interrupted playback still exits with kExitOk, since playSong
            // returns no result.
            auto previous = std::signal(SIGINT, onInterrupt);
            playSong(spu, song, frames, gStop);
            std::signal(SIGINT, previous);
        } else {
            // Counts as failure even when the WAV was written, because the playback that was asked
            // for did not happen.
            status = kExitFailure;
        }
        // Pairs with openSound() and runs whether or not playback went ahead.
        spu.close();
    }
    spu.shutdown();
    return status;
}

} // namespace quorvel::tool
