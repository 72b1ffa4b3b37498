// capture_check: judges what the plug-in played inside a real host, from the
// raw stream SDL's disk driver captured (44,100 Hz, 16-bit stereo).
//
//   capture_check voices  CAPTURE RAN_SECONDS [--state-restored]
//   capture_check cdaudio CAPTURE RAN_SECONDS REFERENCE_DIR [--rate-follows-host]
//
// Prints one line per figure ("name: value ... ok|FAIL") and exits 1 if any
// check fails. Times in the score are counted from the first sound.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "capture_analysis.h"
#include "console/disc_layout.h"
#include "console/voices_plan.h"

namespace {

using namespace capture;

bool failed = false;

void check(bool ok, const char* format, ...) __attribute__((format(printf, 2, 3)));
void check(bool ok, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::printf(" %s\n", ok ? "ok" : "FAIL");
    failed |= !ok;
}

// First frame whose level passes `threshold` on either side.
size_t onset(const Stereo& c, double threshold) {
    for (size_t i = 0; i < c.frames(); ++i)
        if (std::abs(c.left[i]) > threshold || std::abs(c.right[i]) > threshold) return i;
    return c.frames();
}

double toneHz(int pitch) { return kRate * pitch / 4096.0 / PLAN_SINE_CYCLE; }

// Longest run of frames that are exactly silent on both sides.
size_t longestSilence(const Stereo& c, size_t from, size_t to) {
    size_t longest = 0, run = 0;
    for (size_t i = from; i < std::min(to, c.frames()); ++i) {
        run = (c.left[i] == 0 && c.right[i] == 0) ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

// Lowest 10 ms level against the median 10 ms level: a dropout shows as a dip.
double deepestDip(const std::vector<double>& x, size_t from, size_t to) {
    const size_t w = 441;
    std::vector<double> levels;
    for (size_t i = from; i + w <= to; i += w) levels.push_back(rms(x, i, i + w));
    if (levels.empty()) return 0;
    std::vector<double> sorted = levels;
    std::sort(sorted.begin(), sorted.end());
    return sorted.front() / sorted[sorted.size() / 2];
}

// The plug-in's output pacing keeps its write position about half a play
// buffer ahead of the device. When the two clocks drift apart by a quarter
// of the buffer it moves the write position, and the frames skipped over
// play what they held one buffer earlier: the capture then repeats itself at
// a distance of exactly one play buffer. Such runs are found exactly (at
// least 1,024 identical, not silent frames) and kept out of the gap checks.
constexpr size_t kPlayBufferFrames = 64 * 256;  // SoundBufferSize's default

struct Span {
    size_t from, to;
};

std::vector<Span> pacingRepeats(const Stereo& c) {
    std::vector<Span> spans;
    size_t run = 0;
    bool sound = false;
    for (size_t i = kPlayBufferFrames; i <= c.frames(); ++i) {
        const bool same = i < c.frames() && c.left[i] == c.left[i - kPlayBufferFrames] &&
                          c.right[i] == c.right[i - kPlayBufferFrames];
        if (same) {
            ++run;
            sound |= c.left[i] != 0 || c.right[i] != 0;
            continue;
        }
        if (run >= 1024 && sound) spans.push_back({i - run, i});
        run = 0;
        sound = false;
    }
    return spans;
}

std::vector<Span> reportRepeats(const Stereo& c, double ranSeconds) {
    const std::vector<Span> spans = pacingRepeats(c);
    std::printf("pacing: %zu move(s) of the write position:", spans.size());
    for (const Span& s : spans) std::printf(" %zu frames at %.3f s;", s.to - s.from, seconds(s.from));
    std::printf("\n");
    check(static_cast<double>(spans.size()) <= ranSeconds / 5 + 1, "pacing: %zu moves in %.1f s (at most one per 5 s)",
          spans.size(), ranSeconds);
    return spans;
}

void checkLength(const Stereo& c, double ranSeconds) {
    const double captured = seconds(c.frames());
    check(captured > ranSeconds - 3.0 && captured < ranSeconds + 1.0,
          "length: captured %.2f s, host ran %.2f s (difference %+.2f s)", captured, ranSeconds, captured - ranSeconds);
}

void checkTone(const char* name, const std::vector<double>& x, size_t from, size_t to, int pitch) {
    const double expected = toneHz(pitch);
    const Peak p = peakNear(x, from, to, expected, 30);
    const double floorLevel = magnitudeAt(x, from, to, expected * 1.37);
    check(std::abs(p.hz - expected) < 2.0 && p.magnitude > 10 * floorLevel,
          "pitch %s: peak %.2f Hz, programmed %.2f Hz (pitch 0x%04x), %.1f dB above the spectrum beside it", name, p.hz,
          expected, pitch, decibels(p.magnitude / floorLevel));
}

// Score times, in seconds from the first sound (60 frames a second).
double at(int frames) { return frames / 60.0; }

// Steady stretches of [from, to): the pieces between the pacing's repeats,
// with 20 ms kept clear on either side of each.
std::vector<Span> steadyPieces(size_t from, size_t to, const std::vector<Span>& repeats) {
    std::vector<Span> pieces;
    const size_t margin = frameAt(0.02);
    size_t at = from;
    for (const Span& r : repeats) {
        if (r.to + margin <= at || r.from >= to + margin) continue;
        if (r.from > at + margin) pieces.push_back({at, r.from - margin});
        at = std::max(at, r.to + margin);
    }
    if (at + frameAt(0.1) < to) pieces.push_back({at, to});
    return pieces;
}

int voices(const Stereo& c, double ranSeconds, bool stateRestored) {
    checkLength(c, ranSeconds);
    const std::vector<Span> repeats = reportRepeats(c, ranSeconds);
    const size_t t0 = onset(c, 100);
    check(t0 < c.frames(), "sound: first sound at %.2f s of the capture", seconds(t0));
    if (t0 >= c.frames()) return 1;
    auto window = [&](double a, double b) { return std::make_pair(t0 + frameAt(a), t0 + frameAt(b)); };
    const double pitchChange = at(PLAN_TWO_VOICES_FRAMES), irq = pitchChange + at(PLAN_PITCH_CHANGE_FRAMES);
    const double burst = at(PLAN_BURST_FRAMES);
    const double reverbOff = irq + at(PLAN_IRQ_FRAMES), reverbOn = reverbOff + burst + at(PLAN_TAIL_FRAMES);
    const double hold = reverbOn + burst + at(PLAN_TAIL_FRAMES), end = hold + at(PLAN_HOLD_FRAMES);

    auto [a0, a1] = window(0.3, pitchChange - 0.3);
    check(rms(c.mono, a0, a1) > 500, "level two-voices: RMS %.0f", rms(c.mono, a0, a1));
    checkTone("voice 0", c.mono, a0, a1, PLAN_PITCH_A0);
    checkTone("voice 1", c.mono, a0, a1, PLAN_PITCH_A1);
    auto [b0, b1] = window(pitchChange + 0.3, irq - 0.3);
    checkTone("voice 0 after the change", c.mono, b0, b1, PLAN_PITCH_B0);
    const double leftOver = peakNear(c.mono, b0, b1, toneHz(PLAN_PITCH_A1), 3).magnitude /
                            peakNear(c.mono, b0, b1, toneHz(PLAN_PITCH_B0), 3).magnitude;
    check(leftOver < 0.01, "key off: voice 1 after its release %.1f dB below voice 0", -decibels(leftOver));
    auto [i0, i1] = window(irq + 0.1, irq + 0.4);
    checkTone("one-shot (IRQ voice)", c.mono, i0, i1, PLAN_PITCH_ONESHOT);

    // Bursts: located by their rise, then the level after the key off.
    auto tail = [&](const char* name, double start) {
        // The first rise after a quiet 20 ms from a little before the planned start.
        size_t rise = t0 + frameAt(start - 0.2);
        while (rise + frameAt(0.02) < c.frames() && rms(c.mono, rise, rise + frameAt(0.02)) > 10) rise += frameAt(0.005);
        while (rise < c.frames() && std::abs(c.mono[rise]) < 100) ++rise;
        const size_t keyOff = rise + frameAt(burst);
        const double level = rms(c.mono, rise + frameAt(0.05), keyOff - frameAt(0.02));
        const double after = rms(c.mono, keyOff + frameAt(0.1), keyOff + frameAt(1.0));
        std::printf("burst %s: starts %.3f s after the first sound, RMS %.0f; 0.1-1.0 s after key off RMS %.1f (%.1f dB)\n",
                    name, seconds(rise - t0), level, after, decibels(after / level));
        return decibels(after / level);
    };
    const double off = tail("reverb off", reverbOff), on = tail("reverb on", reverbOn);
    check(on > -40, "reverb tail: %.1f dB with the reverb on (want above -40)", on);
    check(off < -60, "no tail: %.1f dB with the reverb off (want below -60)", off);

    auto [h0, h1] = window(hold + 0.3, end - 0.3);
    // With a save state the program goes back to the saved moment during the
    // held note: the two voices of the saved moment sound again from there,
    // and the held note is judged only up to that point.
    size_t again = 0;
    if (stateRestored) {
        for (size_t s = h0; s + frameAt(0.5) < c.frames(); s += frameAt(0.1)) {
            const size_t e = s + frameAt(0.5);
            const double v0 = peakNear(c.mono, s, e, toneHz(PLAN_PITCH_A0), 2).magnitude;
            const double v1 = peakNear(c.mono, s, e, toneHz(PLAN_PITCH_A1), 2).magnitude;
            const double held = peakNear(c.mono, s, e, toneHz(PLAN_PITCH_HOLD), 2).magnitude;
            if (v0 > 20 && v1 > 20 && held < v0 / 10) {
                again = s;
                break;
            }
        }
        if (again) h1 = std::max(h0, std::min(h1, again - frameAt(0.3)));
    }
    checkTone("held note", c.mono, h0, h1, PLAN_PITCH_HOLD);

    // No gaps where the score plays steadily.
    size_t silence = 0;
    double dip = 1;
    int breaks = 0;
    for (const Span& phaseSpan : {Span{a0, a1}, Span{b0, b1}, Span{h0, h1}}) {
        for (const Span& piece : steadyPieces(phaseSpan.from, phaseSpan.to, repeats)) {
            silence = std::max(silence, longestSilence(c, piece.from, piece.to));
            dip = std::min(dip, deepestDip(c.mono, piece.from, piece.to));
            // Single tones only: the two voices' sum has no regular crossings.
            if (phaseSpan.from == b0) breaks += misplacedCrossings(c.mono, piece.from, piece.to, toneHz(PLAN_PITCH_B0));
            if (phaseSpan.from == h0) breaks += misplacedCrossings(c.mono, piece.from, piece.to, toneHz(PLAN_PITCH_HOLD));
        }
    }
    check(silence < 16, "gaps: longest silent run in the steady phases %zu frames", silence);
    check(dip > 0.5, "gaps: deepest 10 ms dip in the steady phases %.1f dB", decibels(dip));
    check(breaks == 0, "continuity: %d breaks in the single tones' zero crossings outside the pacing's repeats", breaks);

    if (stateRestored) {
        check(again != 0, "save state: the two voices of the saved moment sound again %.2f s after the first sound",
              again ? seconds(again - t0) : 0.0);
        if (again) {
            const size_t s = again + frameAt(0.1), e = s + frameAt(0.8);
            checkTone("voice 0 after the load", c.mono, s, e, PLAN_PITCH_A0);
            checkTone("voice 1 after the load", c.mono, s, e, PLAN_PITCH_A1);
            check(longestSilence(c, again - frameAt(1.0), e) < 16, "save state: no silent run around the load");
        }
    }
    return failed ? 1 : 0;
}

// In-place radix-2 FFT.
void fft(std::vector<std::complex<double>>& a, bool inverse) {
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const double angle = 2 * kPi / static_cast<double>(len) * (inverse ? 1 : -1);
        const std::complex<double> step(std::cos(angle), std::sin(angle));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> w(1);
            for (size_t k = 0; k < len / 2; ++k) {
                const auto u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= step;
            }
        }
    }
}

// The delay at which `reference` best matches `signal` (cross-correlation).
size_t bestLag(const std::vector<double>& signal, const std::vector<double>& reference) {
    size_t n = 1;
    while (n < signal.size() + reference.size()) n <<= 1;
    std::vector<std::complex<double>> a(n), b(n);
    for (size_t i = 0; i < signal.size(); ++i) a[i] = signal[i];
    for (size_t i = 0; i < reference.size(); ++i) b[i] = reference[i];
    fft(a, false);
    fft(b, false);
    for (size_t i = 0; i < n; ++i) a[i] *= std::conj(b[i]);
    fft(a, true);
    size_t best = 0;
    for (size_t i = 1; i < signal.size(); ++i)
        if (a[i].real() > a[best].real()) best = i;
    return best;
}

struct Match {
    size_t lag = 0;
    double correlation = 0, gain = 0;
};

// Normalised correlation of signal[lag + k] with reference[k] over k in
// [from, to), and the least-squares gain of the reference in the signal.
Match matchAt(const std::vector<double>& signal, const std::vector<double>& reference, size_t lag, size_t from, size_t to) {
    double xy = 0, xx = 0, yy = 0;
    for (size_t k = from; k < to && lag + k < signal.size() && k < reference.size(); ++k) {
        xy += signal[lag + k] * reference[k];
        xx += reference[k] * reference[k];
        yy += signal[lag + k] * signal[lag + k];
    }
    return {lag, xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : 0, xx > 0 ? xy / xx : 0};
}

// Linear interpolation to 44,100 Hz.
std::vector<double> resample(const std::vector<int16_t>& x, double rate) {
    std::vector<double> out(static_cast<size_t>(static_cast<double>(x.size()) * kRate / rate));
    for (size_t i = 0; i < out.size(); ++i) {
        const double p = static_cast<double>(i) * rate / kRate;
        const size_t k = static_cast<size_t>(p);
        const double f = p - static_cast<double>(k);
        out[i] = x[k] * (1 - f) + (k + 1 < x.size() ? x[k + 1] : 0) * f;
    }
    return out;
}

std::vector<double> channel(const std::vector<int16_t>& stereo, int side) {
    std::vector<double> out(stereo.size() / 2);
    for (size_t i = 0; i < out.size(); ++i) out[i] = stereo[2 * i + side];
    return out;
}

// A search window of the capture: [from, to) frames.
std::vector<double> slice(const std::vector<double>& x, size_t from, size_t to) {
    to = std::max(from, to);
    return {x.begin() + static_cast<long>(std::min(from, x.size())), x.begin() + static_cast<long>(std::min(to, x.size()))};
}

// Follows a known signal through the capture in 0.2 s windows: each window
// is found anywhere in the reference, so the output pacing's occasional
// moves of the write position show as changes of the delay, not as misses.
struct Tracking {
    size_t windows = 0, matched = 0, delayChanges = 0;
    double worst = 1, best = 0;
    std::vector<double> residual;  // the capture less the fitted reference
    size_t firstLag = 0;
};

Tracking track(const std::vector<double>& capture, const std::vector<double>& reference, size_t from, double playSeconds,
               double threshold) {
    Tracking t;
    const size_t w = frameAt(0.2);
    long previousDelay = 0;
    size_t expected = 0;  // where in the reference the next window should be
    for (size_t s = from; s + w <= from + frameAt(playSeconds) && s + w <= capture.size(); s += w) {
        const std::vector<double> segment(capture.begin() + static_cast<long>(s), capture.begin() + static_cast<long>(s + w));
        // Search half a second either side of where the previous window leads.
        const size_t low = expected > frameAt(0.5) ? expected - frameAt(0.5) : 0;
        const size_t at = low + bestLag(slice(reference, low, expected + w + frameAt(0.5)), segment);
        const Match m = matchAt(reference, segment, at, 0, w);
        expected = at + w;
        ++t.windows;
        if (m.correlation > threshold) ++t.matched;
        t.worst = std::min(t.worst, m.correlation);
        t.best = std::max(t.best, m.correlation);
        const long delay = static_cast<long>(s) - static_cast<long>(at);
        if (t.windows == 1) t.firstLag = s - at;
        else if (std::labs(delay - previousDelay) > 8) ++t.delayChanges;
        previousDelay = delay;
        // Gain of the reference in the capture: the same fit the other way round.
        double xy = 0, xx = 0;
        for (size_t k = 0; k < w && at + k < reference.size(); ++k) {
            xy += segment[k] * reference[at + k];
            xx += reference[at + k] * reference[at + k];
        }
        const double gain = xx > 0 ? xy / xx : 0;
        for (size_t k = 0; k < w; ++k) t.residual.push_back(segment[k] - gain * (at + k < reference.size() ? reference[at + k] : 0));
    }
    return t;
}

int cdaudio(const Stereo& c, double ranSeconds, const std::string& refs, bool rateFollowsHost) {
    checkLength(c, ranSeconds);
    const std::vector<Span> repeats = reportRepeats(c, ranSeconds);
    // A delay change not explained by a move of the write position (the
    // window across a move matches nothing, so a move makes two changes)
    // means the stream itself skipped or stalled.
    auto movesWithin = [&](size_t from, double playSeconds) {
        size_t n = 0;
        for (const Span& r : repeats) n += r.from >= from && r.from < from + frameAt(playSeconds);
        return n;
    };
    auto continuous = [&](const Tracking& t, size_t from, double playSeconds) {
        const size_t moves = movesWithin(from, playSeconds);
        const bool ok = t.delayChanges <= 2 * moves && t.matched + 2 * moves >= t.windows;
        return ok || rateFollowsHost;
    };
    const size_t t0 = onset(c, 100);
    check(t0 < c.frames(), "sound: first sound (the voice) at %.2f s of the capture", seconds(t0));
    if (t0 >= c.frames()) return 1;

    // The voice alone before the CD-DA starts.
    checkTone("voice alone", c.mono, t0 + frameAt(0.2), t0 + frameAt(0.9), PLAN_PITCH_HOLD);

    const std::vector<int16_t> cdda = readRaw(refs + "/cdda.raw");
    const std::vector<double> cddaLeft = channel(cdda, 0), cddaRight = channel(cdda, 1);
    const size_t head = frameAt(1.0);
    const std::vector<double> cddaHead(cddaLeft.begin(), cddaLeft.begin() + static_cast<long>(head));
    const size_t cddaStart = bestLag(slice(c.left, t0, t0 + frameAt(15)), cddaHead) + t0;
    std::printf("cdda: track starts %.3f s after the first sound\n", seconds(cddaStart - t0));
    const double cddaSeconds = 4.6;  // of the 5 s the program plays
    const Tracking left = track(c.left, cddaLeft, cddaStart, cddaSeconds, 0.9);
    const Tracking right = track(c.right, cddaRight, cddaStart, cddaSeconds, 0.9);
    // A window across a move of the write position matches only in part.
    check(left.best > 0.9 && right.best > 0.9 && left.windows > 20,
          "cdda: recognised, best window correlation %.4f left, %.4f right", left.best, right.best);
    check(continuous(left, cddaStart, cddaSeconds) && continuous(right, cddaStart, cddaSeconds),
          "cdda: %zu/%zu left and %zu/%zu right 0.2 s windows match the track (correlation above 0.9; lowest %.4f, "
          "%.4f), %zu delay changes, %zu pacing moves%s",
          left.matched, left.windows, right.matched, right.windows, left.worst, right.worst, left.delayChanges,
          movesWithin(cddaStart, cddaSeconds), rateFollowsHost ? " (the CD audio plays at the host's rate: not judged here)" : "");
    const Match crossed = matchAt(c.left, cddaRight, cddaStart, 0, frameAt(1.0));
    check(std::abs(crossed.correlation) < 0.1, "cdda: left against the track's right %.4f (sides kept apart)",
          crossed.correlation);
    checkTone("voice over the cdda", left.residual, 0, left.residual.size(), PLAN_PITCH_HOLD);
    check(longestSilence(c, cddaStart + frameAt(0.2), cddaStart + frameAt(cddaSeconds)) < 16,
          "gaps: longest silent run in the cdda %zu frames",
          longestSilence(c, cddaStart + frameAt(0.2), cddaStart + frameAt(cddaSeconds)));

    const std::vector<double> music = resample(readRaw(refs + "/xa_channel.raw"), DISC_XA_RATE);
    const std::vector<double> decoy = resample(readRaw(refs + "/xa_decoy.raw"), DISC_XA_RATE);
    const std::vector<double> musicHead(music.begin(), music.begin() + static_cast<long>(head));
    const size_t searchFrom = cddaStart + frameAt(4.5);
    const size_t xaStart = bestLag(slice(c.mono, searchFrom, searchFrom + frameAt(15)), musicHead) + searchFrom;
    std::printf("xa: channel %d starts %.3f s after the first sound\n", DISC_XA_CHANNEL, seconds(xaStart - t0));
    const double xaSeconds = 4.6;
    const Tracking xa = track(c.mono, music, xaStart, xaSeconds, 0.8);
    check(xa.best > 0.8 && xa.windows > 20, "xa: recognised, best window correlation %.4f", xa.best);
    check(continuous(xa, xaStart, xaSeconds),
          "xa: %zu/%zu 0.2 s windows match channel %d's source (correlation above 0.8; lowest %.4f), %zu delay changes, "
          "%zu pacing moves%s",
          xa.matched, xa.windows, DISC_XA_CHANNEL, xa.worst, xa.delayChanges, movesWithin(xaStart, xaSeconds),
          rateFollowsHost ? " (the CD audio plays at the host's rate: not judged here)" : "");
    const Tracking other = track(c.mono, decoy, xaStart, xaSeconds, 0.2);
    check(other.matched == 0, "xa filter: %zu/%zu windows match the other channel %d (best correlation %.4f)",
          other.matched, other.windows, DISC_XA_DECOY_CHANNEL, other.best);
    checkTone("voice over the xa", xa.residual, 0, xa.residual.size(), PLAN_PITCH_HOLD);
    check(longestSilence(c, xaStart + frameAt(0.2), xaStart + frameAt(xaSeconds)) < 16,
          "gaps: longest silent run in the xa %zu frames", longestSilence(c, xaStart + frameAt(0.2), xaStart + frameAt(xaSeconds)));
    return failed ? 1 : 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (argc >= 4 && mode == "voices" && (argc == 4 || (argc == 5 && std::strcmp(argv[4], "--state-restored") == 0)))
        return voices(readCapture(argv[2]), std::atof(argv[3]), argc == 5);
    if ((argc == 5 || (argc == 6 && std::strcmp(argv[5], "--rate-follows-host") == 0)) && mode == "cdaudio")
        return cdaudio(readCapture(argv[2]), std::atof(argv[3]), argv[4], argc == 6);
    std::fprintf(stderr,
                 "usage: capture_check voices CAPTURE RAN_SECONDS [--state-restored]\n"
                 "       capture_check cdaudio CAPTURE RAN_SECONDS REFERENCE_DIR [--rate-follows-host]\n");
    return 2;
}
