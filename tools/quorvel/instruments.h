#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The demo's instruments: waveforms synthesised here and encoded to ADPCM at
// start-up. No recorded sound goes into them.
namespace quorvel::tool {

struct Instrument {
    std::string name;
    std::vector<int16_t> pcm;     // what was encoded
    std::vector<uint8_t> adpcm;   // whole 16-byte blocks with loop flags
    // Samples per cycle of a looped single-cycle wave: the pitch of a note
    // follows from it. 0 for one-shots, which sound right at pitch 4096.
    unsigned cycleSamples = 0;
    uint16_t adsr1 = 0;
    uint16_t adsr2 = 0;
};

struct InstrumentSet {
    Instrument bass, pad, bell, lead, vibrato, kick, snare, silence;
};

InstrumentSet makeInstruments();

// Pitch register value that plays `hz` with an instrument's cycle length.
uint16_t pitchFor(const Instrument& instrument, double hz);

double midiToHz(double note);

} // namespace quorvel::tool
