#include "quorvel/demo_song.h"

#include <algorithm>
#include <cmath>

#include "core/registers.h"

namespace quorvel::tool {

// Delays in 8-byte units (0.18 ms each at the reverb's 22,050 updates per
// second). Eight lines of 0x800 units fill the 0x4000-unit work area; each
// line's write tap sits at the top of its segment and every read of that line
// lies below it and above the next line's write tap, so lines never overwrite
// each other. Feedback per pass stays below one: reflection 0.875, wall 0.78.
const std::array<uint16_t, 32> kHallReverb = {
    0x005D,  // apfOffset1: 17 ms
    0x003B,  // apfOffset2: 11 ms
    0x7000,  // reflectionVolume
    0x4000,  // combVolume1
    0x3800,  // combVolume2
    0x3000,  // combVolume3
    0x2800,  // combVolume4
    0x6400,  // wallVolume: about 1.6 s to fall by 60 dB
    0x5000,  // apfVolume1
    0x4400,  // apfVolume2
    0x3FF0,  // sameReflectL
    0x37F0,  // sameReflectR
    0x3EFD,  // comb1L: 44 ms behind sameReflectL
    0x36E9,  // comb1R: 48 ms behind sameReflectR
    0x2EB7,  // comb2L: 57 ms behind diffReflectL
    0x26CB,  // comb2R: 53 ms behind diffReflectR
    0x3E4D,  // sameSourceL: 76 ms loop
    0x3639,  // sameSourceR: 80 ms loop
    0x2FF0,  // diffReflectL
    0x27F0,  // diffReflectR
    0x3D0B,  // comb3L: 134 ms
    0x3527,  // comb3R: 129 ms
    0x2C99,  // comb4L: 155 ms
    0x247F,  // comb4R: 160 ms
    0x2E73,  // diffSourceL: 69 ms, feeds the right side
    0x265F,  // diffSourceR: 73 ms, feeds the left side
    0x1FF0,  // apf1L
    0x17F0,  // apf1R
    0x0FF0,  // apf2L
    0x07F0,  // apf2R
    0x4800,  // inputVolumeL
    0x4800,  // inputVolumeR
};

namespace {

constexpr uint32_t kFramesPerBeat = 22050;  // 120 beats per minute
constexpr uint32_t kFramesPerBar = 4 * kFramesPerBeat;

constexpr uint32_t at(double bar, double beat = 0) {
    return static_cast<uint32_t>(bar * kFramesPerBar + beat * kFramesPerBeat + 0.5);
}

// Voices.
constexpr int kBass = 0;
constexpr int kPadFirst = 1;  // 1-6: three chord notes, each doubled slightly detuned
constexpr int kBellA = 7;
constexpr int kVibrato = 8;   // modulates the lead on the next voice
constexpr int kLead = 9;
constexpr int kKick = 10;
constexpr int kSnare = 11;
constexpr int kHat = 12;
constexpr int kBellB = 13;
constexpr int kCrash = 14;

constexpr uint16_t kControlPlaying = reg::kControlEnable | reg::kControlUnmute | reg::kControlReverbEnable |
                                     reg::controlNoise(15, 3);  // noise stepped every sample: bright hats

uint16_t voiceBits(std::initializer_list<int> voices) {
    uint16_t bits = 0;
    for (int v : voices) bits |= static_cast<uint16_t>(1u << v);
    return bits;
}

class ScoreWriter {
public:
    explicit ScoreWriter(const InstrumentSet& set) : set_(set) {}

    void write(uint32_t frame, uint32_t address, uint16_t value) {
        ChipEvent e;
        e.frame = frame;
        e.address = address;
        e.value = value;
        song_.events.push_back(std::move(e));
    }

    // DMA upload as a game does it: transfer address, DMA-write mode, words.
    void upload(uint32_t frame, uint32_t byteAddress, std::vector<uint16_t> words) {
        write(frame, reg::address(reg::kTransferAddress), reg::ramUnits(byteAddress));
        write(frame, reg::address(reg::H_SPUctrl), reg::kControlEnable | reg::kControlUnmute | reg::kControlDmaWrite);
        ChipEvent e;
        e.frame = frame;
        e.kind = ChipEvent::Kind::Upload;
        e.words = std::move(words);
        song_.events.push_back(std::move(e));
    }

    // Places every instrument in sound RAM and uploads the image.
    void uploadInstruments(uint32_t frame) {
        std::vector<uint8_t> image;
        for (const Instrument* inst : {&set_.silence, &set_.bass, &set_.pad, &set_.bell, &set_.lead,
                                       &set_.vibrato, &set_.kick, &set_.snare}) {
            starts_.push_back({inst, kInstrumentBase + static_cast<uint32_t>(image.size())});
            image.insert(image.end(), inst->adpcm.begin(), inst->adpcm.end());
        }
        std::vector<uint16_t> words(image.size() / 2);
        for (size_t i = 0; i < words.size(); ++i) words[i] = static_cast<uint16_t>(image[2 * i] | image[2 * i + 1] << 8);
        upload(frame, kInstrumentBase, std::move(words));
    }

    uint32_t startOf(const Instrument& inst) const {
        for (const auto& [which, byte] : starts_) {
            if (which == &inst) return byte;
        }
        return kInstrumentBase;  // the silent block
    }

    void setVolume(uint32_t frame, int voice, int volume, double pan) {
        const int left = static_cast<int>(volume * std::min(1.0, 1.0 - pan));
        const int right = static_cast<int>(volume * std::min(1.0, 1.0 + pan));
        write(frame, reg::voiceAddress(voice, reg::kVolumeLeft), reg::fixedVolume(left));
        write(frame, reg::voiceAddress(voice, reg::kVolumeRight), reg::fixedVolume(right));
    }

    void keyOn(uint32_t frame, int voice, const Instrument& inst, uint16_t pitch, int volume, double pan) {
        keyOn(frame, voice, inst, pitch, volume, pan, inst.adsr1, inst.adsr2);
    }

    void keyOn(uint32_t frame, int voice, const Instrument& inst, uint16_t pitch, int volume, double pan,
               uint16_t adsr1, uint16_t adsr2) {
        setVolume(frame, voice, volume, pan);
        write(frame, reg::voiceAddress(voice, reg::kPitch), pitch);
        write(frame, reg::voiceAddress(voice, reg::kStartAddress), reg::ramUnits(startOf(inst)));
        write(frame, reg::voiceAddress(voice, reg::kAdsr1), adsr1);
        write(frame, reg::voiceAddress(voice, reg::kAdsr2), adsr2);
        write(frame, reg::address(reg::kKeyOnLow) + (voice >= 16 ? 2 : 0), static_cast<uint16_t>(1u << (voice % 16)));
        pitch_[voice] = pitch;
    }

    void note(uint32_t frame, int voice, const Instrument& inst, double midi, int volume, double pan) {
        keyOn(frame, voice, inst, pitchFor(inst, midiToHz(midi)), volume, pan);
    }

    void keyOff(uint32_t frame, int voice) {
        write(frame, reg::address(reg::kKeyOffLow) + (voice >= 16 ? 2 : 0), static_cast<uint16_t>(1u << (voice % 16)));
    }

    // Portamento: pitch written every 5 ms from the current pitch to `to`,
    // along an exponential (even in cents).
    void glide(uint32_t frame, uint32_t frames, int voice, uint16_t to) {
        const double from = pitch_[voice] ? pitch_[voice] : to;
        constexpr uint32_t kStep = 220;
        for (uint32_t t = kStep; t < frames; t += kStep) {
            const double p = from * std::pow(double(to) / from, double(t) / frames);
            write(frame + t, reg::voiceAddress(voice, reg::kPitch), static_cast<uint16_t>(std::lround(p)));
        }
        write(frame + frames, reg::voiceAddress(voice, reg::kPitch), to);
        pitch_[voice] = to;
    }

    void glideTo(uint32_t frame, uint32_t frames, int voice, const Instrument& inst, double midi) {
        glide(frame, frames, voice, pitchFor(inst, midiToHz(midi)));
    }

    Song finish(uint32_t frames) {
        std::stable_sort(song_.events.begin(), song_.events.end(),
                         [](const ChipEvent& a, const ChipEvent& b) { return a.frame < b.frame; });
        song_.frames = frames;
        return std::move(song_);
    }

private:
    const InstrumentSet& set_;
    Song song_;
    std::vector<std::pair<const Instrument*, uint32_t>> starts_;
    std::array<uint16_t, 24> pitch_{};
};

struct Chord {
    std::array<int, 3> pad;  // MIDI notes
    int root;                // bass root
    std::array<int, 4> arp;  // bell arpeggio tones
};
// i - VI - III - VII in A minor.
constexpr std::array<Chord, 4> kProgression = {{
    {{57, 60, 64}, 33, {69, 72, 76, 81}},  // Am
    {{57, 60, 65}, 29, {65, 69, 72, 77}},  // F
    {{55, 60, 64}, 36, {67, 72, 76, 79}},  // C
    {{55, 59, 62}, 31, {67, 71, 74, 79}},  // G
}};

struct LeadNote {
    double bar, beat, beats;
    int midi;
    bool slide;  // glide from the previous note instead of striking again
};
constexpr LeadNote kMelody[] = {
    {4, 0, 1, 76, false}, {4, 1, .5, 74, false}, {4, 1.5, .5, 72, false}, {4, 2, 1, 74, false}, {4, 3, 1, 76, false},
    {5, 0, 3, 72, false}, {5, 3, 1, 69, false},
    {6, 0, 1, 67, false}, {6, 1, .5, 72, false}, {6, 1.5, .5, 74, false}, {6, 2, 1, 76, false}, {6, 3, 1, 79, false},
    {7, 0, 2, 74, true}, {7, 2, 1, 71, false}, {7, 3, 1, 74, false},
    {8, 0, 1, 81, true}, {8, 1, .5, 79, false}, {8, 1.5, .5, 76, false}, {8, 2, 1, 74, false}, {8, 3, 1, 76, false},
    {9, 0, 1, 77, false}, {9, 1, .5, 76, false}, {9, 1.5, .5, 74, false}, {9, 2, 2, 72, false},
    {10, 0, 1, 76, false}, {10, 1, 1, 79, false}, {10, 2, 1, 84, true}, {10, 3, .5, 83, false}, {10, 3.5, .5, 79, false},
    {11, 0, 2, 81, true}, {11, 2, 1, 79, false}, {11, 3, 1, 83, false},
    {12, 0, 4, 81, true},
};

constexpr double kLastBar = 12;  // the closing A minor chord

void setUp(ScoreWriter& s) {
    // Quiet and still: main volume off, every voice stopped, then the flags.
    s.write(0, reg::address(reg::kMainVolumeLeft), 0);
    s.write(0, reg::address(reg::kMainVolumeRight), 0);
    s.write(0, reg::address(reg::H_SPUctrl), reg::kControlEnable | reg::kControlUnmute);
    s.write(0, reg::address(reg::kEndFlagsLow), 0xFFFF);
    s.write(0, reg::address(reg::kEndFlagsHigh), 0x00FF);
    s.write(0, reg::address(reg::kPitchModulationLow), voiceBits({kLead}));
    s.write(0, reg::address(reg::kPitchModulationHigh), 0);
    s.write(0, reg::address(reg::kNoiseLow), voiceBits({kHat, kCrash}));
    s.write(0, reg::address(reg::kNoiseHigh), 0);
    s.write(0, reg::address(reg::kReverbOnLow),
            voiceBits({kPadFirst, kPadFirst + 1, kPadFirst + 2, kPadFirst + 3, kPadFirst + 4, kPadFirst + 5, kBellA,
                       kBellB, kLead, kSnare, kCrash}));
    s.write(0, reg::address(reg::kReverbOnHigh), 0);

    s.uploadInstruments(0);
    // A clean work area, so the first notes do not echo whatever RAM held.
    s.upload(0, kReverbWorkAreaByte, std::vector<uint16_t>((0x80000 - kReverbWorkAreaByte) / 2, 0));

    s.write(0, reg::address(reg::kReverbVolumeLeft), 0);
    s.write(0, reg::address(reg::kReverbVolumeRight), 0);
    s.write(0, reg::address(reg::kWorkAreaStart), reg::ramUnits(kReverbWorkAreaByte));
    for (size_t i = 0; i < kHallReverb.size(); ++i) {
        s.write(0, reg::address(reg::reverbOffset(i)), kHallReverb[i]);
    }
    s.write(0, reg::address(reg::H_SPUctrl), kControlPlaying);
    s.write(0, reg::address(reg::kReverbVolumeLeft), 0x4000);
    s.write(0, reg::address(reg::kReverbVolumeRight), 0x4000);
    s.write(0, reg::address(reg::kMainVolumeLeft), reg::fixedVolume(0x2800));
    s.write(0, reg::address(reg::kMainVolumeRight), reg::fixedVolume(0x2800));
}

void pad(ScoreWriter& s, const InstrumentSet& in) {
    // Struck once; the chords change by gliding the held voices (30 ms).
    constexpr double kDetuneCents = 6;
    for (int bar = 0; bar <= kLastBar; ++bar) {
        const Chord& chord = kProgression[bar % 4];
        for (int n = 0; n < 3; ++n) {
            for (int d = 0; d < 2; ++d) {
                const int voice = kPadFirst + 2 * n + d;
                const double midi = chord.pad[n] + (d ? kDetuneCents : -kDetuneCents) / 100.0;
                if (bar == 0) s.note(at(0), voice, in.pad, midi, 0x0900, d ? 0.5 : -0.5);
                else s.glideTo(at(bar), 1323, voice, in.pad, midi);
            }
        }
    }
    for (int v = kPadFirst; v < kPadFirst + 6; ++v) s.keyOff(at(kLastBar, 3), v);
}

void bells(ScoreWriter& s, const InstrumentSet& in) {
    // Eighth-note arpeggio, two voices taking turns so each rings on.
    constexpr int kPattern[8] = {0, 1, 2, 3, 2, 1, 0, 1};
    for (int bar = 0; bar < kLastBar; ++bar) {
        const Chord& chord = kProgression[bar % 4];
        for (int e = 0; e < 8; ++e) {
            const int voice = e % 2 ? kBellB : kBellA;
            const double pan = e % 2 ? 0.35 : -0.35;
            s.note(at(bar, e * 0.5), voice, in.bell, chord.arp[kPattern[e]], bar < 4 ? 0x1000 : 0x0C00, pan);
        }
    }
    s.note(at(kLastBar), kBellA, in.bell, 81, 0x1000, 0);
}

void bass(ScoreWriter& s, const InstrumentSet& in) {
    constexpr int kOctave[8] = {0, 0, 12, 0, 0, 12, 0, 12};
    for (int bar = 4; bar < kLastBar; ++bar) {
        const int root = kProgression[bar % 4].root;
        for (int e = 0; e < 8; ++e) {
            s.note(at(bar, e * 0.5), kBass, in.bass, root + kOctave[e], 0x1600, 0);
            s.keyOff(at(bar, e * 0.5 + 0.35), kBass);
        }
    }
    s.note(at(kLastBar), kBass, in.bass, 33, 0x1600, 0);
    s.keyOff(at(kLastBar, 3), kBass);
}

void drums(ScoreWriter& s, const InstrumentSet& in) {
    for (int bar = 4; bar < kLastBar; ++bar) {
        for (double beat : {0.0, 2.0}) s.keyOn(at(bar, beat), kKick, in.kick, 4096, 0x2000, 0);
        if (bar % 2) s.keyOn(at(bar, 2.5), kKick, in.kick, 4096, 0x1800, 0);
        for (double beat : {1.0, 3.0}) s.keyOn(at(bar, beat), kSnare, in.snare, 4096, 0x1800, 0.1);
    }
    s.keyOn(at(kLastBar), kKick, in.kick, 4096, 0x2000, 0);

    // Hi-hats on the noise voice: closed on the eighths, open before each bar.
    const uint16_t closed1 = reg::adsr1(false, 0, 9, 0), closed2 = reg::adsr2(true, true, 0x24, true, 8);
    const uint16_t open1 = reg::adsr1(false, 0, 11, 2), open2 = reg::adsr2(true, true, 0x2C, true, 10);
    for (int bar = 2; bar < kLastBar; ++bar) {
        for (int e = 0; e < 8; ++e) {
            const uint32_t f = at(bar, e * 0.5);
            const bool open = e == 7;
            s.keyOn(f, kHat, in.silence, 4096, e % 2 ? 0x0A00 : 0x0700, -0.3, open ? open1 : closed1,
                    open ? open2 : closed2);
        }
    }
    // Crash: a long noise swell at each section.
    for (double bar : {4.0, 8.0, kLastBar}) {
        s.keyOn(at(bar), kCrash, in.silence, 4096, 0x0900, 0.3, reg::adsr1(false, 0, 14, 3),
                reg::adsr2(true, true, 0x3A, true, 14));
    }
}

void lead(ScoreWriter& s, const InstrumentSet& in) {
    // Vibrato source keyed on once, heard only through the lead's pitch.
    s.keyOn(at(4), kVibrato, in.vibrato, pitchFor(in.vibrato, 5.5), 0, 0);
    const size_t count = std::size(kMelody);
    for (size_t i = 0; i < count; ++i) {
        const LeadNote& n = kMelody[i];
        const uint32_t start = at(n.bar, n.beat);
        if (n.slide && i > 0) s.glideTo(start, 2646, kLead, in.lead, n.midi);
        else s.note(start, kLead, in.lead, n.midi, 0x1400, 0.15);
        const bool legato = i + 1 < count && kMelody[i + 1].slide;
        if (!legato) s.keyOff(at(n.bar, n.beat + n.beats * 0.85), kLead);
    }
}

} // namespace

Song makeDemoSong(const InstrumentSet& in) {
    ScoreWriter s(in);
    setUp(s);
    pad(s, in);
    bells(s, in);
    bass(s, in);
    drums(s, in);
    lead(s, in);
    // Fade out with an exponential main-volume sweep over the last chord.
    s.write(at(kLastBar, 2), reg::address(reg::kMainVolumeLeft), reg::sweepVolume(true, true, 0x38));
    s.write(at(kLastBar, 2), reg::address(reg::kMainVolumeRight), reg::sweepVolume(true, true, 0x38));
    return s.finish(at(kLastBar + 1.5));
}

} // namespace quorvel::tool
