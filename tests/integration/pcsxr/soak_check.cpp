// soak_check: measures what the plug-in played of the soak program (see
// tools/console/soak_plan.h) inside a real host: the voice on the left, the
// CD audio on the right.
//
//   soak_check CAPTURE [--clean]
//
// Prints one line per measure and a last line "row: ..." for the script's
// table. With --clean it exits 1 unless the run has no gap, no repeat, no
// break or click in the voice, the voice's pitch within 5 cents and both CD
// phases found.
//
// Gaps: runs of at least 1 ms of exact zeros on a channel while it should
// sound (the voice from its first to its last sound; the CD audio within
// each of its two phases, which the program separates by silence of more
// than a second). Repeats: stretches of at least kRepeatWindow frames whose
// samples equal an earlier stretch of the capture within kRepeatLag, found
// where the CD's noise sounds on the right (it never repeats; the voice
// alone comes back to within a rounding of an earlier stretch at some
// distances). Where the voice sounds alone, old audio shows as breaks of
// its zero crossings and as clicks. Pitch: the voice's and the CD pilot's,
// second by second.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "capture_analysis.h"
#include "console/soak_plan.h"
#include "console/voices_plan.h"

namespace {

using namespace capture;

constexpr size_t kGapFrames = 44;            // 1 ms
constexpr size_t kPhaseSilence = 44100;      // the program's pauses last 1.5 s
constexpr size_t kRepeatWindow = 32;
constexpr size_t kRepeatLag = 30 * 44100;
constexpr double kVoiceLevel = 200;          // the voice's first and last sound

struct Frames {
    std::vector<int16_t> left, right;
    size_t size() const { return left.size(); }
};

Frames split(const std::vector<int16_t>& raw) {
    Frames f;
    for (size_t i = 0; i + 1 < raw.size(); i += 2) {
        f.left.push_back(raw[i]);
        f.right.push_back(raw[i + 1]);
    }
    return f;
}

struct Span {
    size_t from = 0, to = 0;
    size_t length() const { return to - from; }
};

// Runs of at least kGapFrames zeros of x within [from, to).
std::vector<Span> zeroRuns(const std::vector<int16_t>& x, size_t from, size_t to) {
    std::vector<Span> runs;
    size_t start = from;
    for (size_t i = from; i <= to; ++i) {
        if (i < to && x[i] == 0) continue;
        if (i - start >= kGapFrames) runs.push_back({start, i});
        start = i + 1;
    }
    return runs;
}

// The CD phases: stretches of sound on the right that the program's pauses
// (silence of more than kPhaseSilence) separate.
std::vector<Span> cdPhases(const std::vector<int16_t>& right) {
    std::vector<Span> phases;
    size_t lastSound = 0;
    bool open = false;
    Span current;
    for (size_t i = 0; i < right.size(); ++i) {
        if (right[i] == 0) continue;
        if (!open || i - lastSound > kPhaseSilence) {
            if (open) phases.push_back({current.from, lastSound + 1});
            current.from = i;
            open = true;
        }
        lastSound = i;
    }
    if (open) phases.push_back({current.from, lastSound + 1});
    // Stray samples (a click, a blip of old audio) are no phase.
    std::erase_if(phases, [](const Span& s) { return s.length() < 44100; });
    return phases;
}

// Frames that lie in a stretch equal to an earlier one, as spans.
struct Repeats {
    std::vector<Span> spans;
    std::vector<size_t> lags;   // of each span's first window
    size_t frames = 0;
};

Repeats findRepeats(const Frames& f) {
    const size_t n = f.size();
    Repeats out;
    if (n < kRepeatWindow) return out;
    auto frame = [&](size_t i) {
        return static_cast<uint64_t>(static_cast<uint16_t>(f.left[i])) << 16 | static_cast<uint16_t>(f.right[i]);
    };
    // Rolling polynomial hash of each window of kRepeatWindow frames.
    constexpr uint64_t kBase = 0x9E3779B97F4A7C15u;
    uint64_t top = 1;
    for (size_t k = 1; k < kRepeatWindow; ++k) top *= kBase;
    struct Entry {
        uint64_t hash;
        uint32_t at;
    };
    std::vector<Entry> entries;
    entries.reserve(n);
    uint64_t h = 0;
    size_t quietRight = 0;   // frames of the window without CD audio
    for (size_t i = 0; i < n; ++i) {
        h = h * kBase + frame(i) + 1;
        quietRight += f.right[i] == 0;
        if (i + 1 < kRepeatWindow) continue;
        const size_t start = i + 1 - kRepeatWindow;
        if (quietRight < kRepeatWindow) entries.push_back({h, static_cast<uint32_t>(start)});
        h -= top * (frame(start) + 1);
        quietRight -= f.right[start] == 0;
    }
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.hash != b.hash ? a.hash < b.hash : a.at < b.at; });
    std::vector<uint8_t> repeated(n, 0);
    std::vector<size_t> lagAt(n, 0);
    auto same = [&](size_t a, size_t b) {
        return std::memcmp(&f.left[a], &f.left[b], kRepeatWindow * 2) == 0 &&
               std::memcmp(&f.right[a], &f.right[b], kRepeatWindow * 2) == 0;
    };
    for (size_t k = 1; k < entries.size(); ++k) {
        const Entry& e = entries[k];
        const Entry& before = entries[k - 1];
        if (before.hash != e.hash || e.at - before.at > kRepeatLag || !same(e.at, before.at)) continue;
        lagAt[e.at] = e.at - before.at;
        for (size_t j = e.at; j < e.at + kRepeatWindow; ++j) repeated[j] = 1;
    }
    for (size_t i = 0; i < n;) {
        if (!repeated[i]) {
            ++i;
            continue;
        }
        Span s{i, i};
        size_t lag = 0;
        while (s.to < n && repeated[s.to]) {
            if (!lag) lag = lagAt[s.to];
            ++s.to;
        }
        out.spans.push_back(s);
        out.lags.push_back(lag);
        out.frames += s.length();
        i = s.to;
    }
    return out;
}

struct PitchTrack {
    size_t windows = 0;
    double mean = 0, lowest = 0, highest = 0;   // deviation from the nominal
    std::vector<double> hz;                      // per window
};

// The tone's frequency in one-second windows of [from, to).
PitchTrack trackPitch(const std::vector<double>& x, size_t from, size_t to, double nominal, bool cents) {
    PitchTrack t;
    double sum = 0;
    for (size_t s = from; s + 44100 <= to; s += 44100) {
        const double hz = peakNear(x, s, s + 44100, nominal, nominal * 0.25).hz;
        const double deviation = cents ? 1200 * std::log2(hz / nominal) : 100 * (hz / nominal - 1);
        t.lowest = t.windows ? std::min(t.lowest, deviation) : deviation;
        t.highest = t.windows ? std::max(t.highest, deviation) : deviation;
        sum += deviation;
        t.hz.push_back(hz);
        ++t.windows;
    }
    t.mean = t.windows ? sum / static_cast<double>(t.windows) : 0;
    return t;
}

// Jumps in a steady tone: second differences far beyond what a sine of its
// level and pitch makes (a gap's edges, a skip, a splice of old audio).
std::vector<size_t> clicks(const std::vector<double>& x, size_t from, size_t to, double hz) {
    const double w = 2 * kPi * hz / kRate;
    const double limit = 8 * rms(x, from, to) * std::sqrt(2.0) * w * w + 150;
    std::vector<size_t> at;
    for (size_t i = from + 1; i + 1 < to; ++i) {
        if (std::abs(x[i + 1] - 2 * x[i] + x[i - 1]) > limit) {
            at.push_back(i);
            i += kGapFrames;   // one event, not its every sample
        }
    }
    return at;
}

const char* phaseName(size_t i) { return i == 0 ? "cdda" : i == 1 ? "xa" : "extra"; }

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3 || (argc == 3 && std::strcmp(argv[2], "--clean") != 0)) {
        std::fprintf(stderr, "usage: soak_check CAPTURE [--clean]\n");
        return 2;
    }
    const bool clean = argc == 3;
    const std::vector<int16_t> raw = readRaw(argv[1]);
    const Frames f = split(raw);
    std::vector<double> left(f.left.begin(), f.left.end()), right(f.right.begin(), f.right.end());
    std::printf("capture: %.2f s\n", seconds(f.size()));

    size_t voiceFrom = 0, voiceTo = 0;
    for (size_t i = 0; i < f.size(); ++i) {
        if (std::abs(f.left[i]) <= kVoiceLevel) continue;
        if (!voiceTo) voiceFrom = i;
        voiceTo = i + 1;
    }
    const double voiceHz = kRate * SOAK_VOICE_PITCH / 4096.0 / PLAN_SINE_CYCLE;
    if (voiceTo - voiceFrom < 44100 * 5) {
        std::printf("voice: not found\nrow: no voice\n");
        return 1;
    }
    std::printf("voice: %.2f s from %.2f s\n", seconds(voiceTo - voiceFrom), seconds(voiceFrom));

    const std::vector<Span> voiceGaps = zeroRuns(f.left, voiceFrom, voiceTo);
    size_t gaps = voiceGaps.size();
    std::printf("gaps voice: %zu", voiceGaps.size());
    for (size_t i = 0; i < voiceGaps.size() && i < 8; ++i)
        std::printf("%s %zu frames at %.3f s", i ? ";" : "", voiceGaps[i].length(), seconds(voiceGaps[i].from));
    std::printf("\n");

    const std::vector<Span> phases = cdPhases(f.right);
    std::string pilotRow;
    for (size_t p = 0; p < phases.size(); ++p) {
        const Span& s = phases[p];
        const std::vector<Span> g = zeroRuns(f.right, s.from, s.to);
        gaps += g.size();
        size_t zeros = 0;
        for (const Span& r : g) zeros += r.length();
        std::printf("%s: %.2f s from %.2f s, %zu gaps (%zu frames)", phaseName(p), seconds(s.length()),
                    seconds(s.from), g.size(), zeros);
        for (size_t i = 0; i < g.size() && i < 6; ++i)
            std::printf("%s %zu at %.3f s", i ? ";" : ":", g[i].length(), seconds(g[i].from));
        std::printf("\n");
        // The pilot's pitch: how fast the CD audio played against the output.
        const PitchTrack pilot = trackPitch(right, s.from + 4410, s.to - 4410, SOAK_PILOT_HZ, false);
        std::printf("%s pilot: %+.2f %% (%+.2f .. %+.2f) over %zu s\n", phaseName(p), pilot.mean, pilot.lowest,
                    pilot.highest, pilot.windows);
        char part[64];
        std::snprintf(part, sizeof part, " %s_pilot=%+.2f%%", phaseName(p), pilot.mean);
        pilotRow += part;
    }

    const Repeats repeats = findRepeats(f);
    std::printf("repeats: %zu (%zu frames)", repeats.spans.size(), repeats.frames);
    for (size_t i = 0; i < repeats.spans.size() && i < 8; ++i)
        std::printf("%s %zu frames at %.3f s, %zu back", i ? ";" : ":", repeats.spans[i].length(),
                    seconds(repeats.spans[i].from), repeats.lags[i]);
    std::printf("\n");

    const size_t from = voiceFrom + 4410, to = voiceTo - 4410;
    const PitchTrack voice = trackPitch(left, from, to, voiceHz, true);
    const double voiceWorst = std::max(std::abs(voice.lowest), std::abs(voice.highest));
    std::printf("voice pitch: %+.2f cents (%+.2f .. %+.2f) over %zu s, programmed %.3f Hz\n", voice.mean,
                voice.lowest, voice.highest, voice.windows, voiceHz);
    int breaks = 0;
    for (size_t w = 0; w < voice.hz.size(); ++w) {
        breaks += misplacedCrossings(left, from + w * 44100, from + (w + 1) * 44100, voice.hz[w]);
    }
    const std::vector<size_t> clickAt = clicks(left, from, to, voiceHz);
    const size_t voiceClicks = clickAt.size();
    std::printf("voice breaks: %d misplaced zero crossings, %zu clicks", breaks, voiceClicks);
    for (size_t i = 0; i < clickAt.size() && i < 8; ++i) std::printf("%s %.3f s", i ? "," : ":", seconds(clickAt[i]));
    std::printf("\n");

    std::printf("row: gaps=%zu repeats=%zu repeated_frames=%zu voice_cents=%+.1f..%+.1f breaks=%d clicks=%zu "
                "phases=%zu%s\n",
                gaps, repeats.spans.size(), repeats.frames, voice.lowest, voice.highest, breaks, voiceClicks,
                phases.size(), pilotRow.c_str());
    if (!clean) return 0;
    const bool ok = gaps == 0 && repeats.spans.empty() && breaks == 0 && voiceClicks == 0 && voiceWorst < 5 &&
                    phases.size() == 2;
    std::printf("clean: %s\n", ok ? "yes" : "NO");
    return ok ? 0 : 1;
}
