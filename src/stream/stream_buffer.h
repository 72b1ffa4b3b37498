#pragma once
#include <cstdint>

namespace quorvel {

// The ring of 44,100 Hz stereo frames between the host's CD audio and the Mixer.
// (The intake is filled in by the stream work; the chip relies on the fields
// and operations declared here.)
class StreamBuffer {
public:
    StreamBuffer();
    virtual ~StreamBuffer();
    StreamBuffer(const StreamBuffer&) = delete;
    StreamBuffer& operator=(const StreamBuffer&) = delete;

    // CD volumes, indices, phase and fade to 0; the ring and its size stay.
    void reset();

    // Takes the next frame; false (and 0, 0) when the ring is empty.
    bool readFrame(int16_t& left, int16_t& right);

    int32_t cdVolumeLeft = 0;    // signed 16-bit, register 0xDB0
    int32_t cdVolumeRight = 0;   // signed 16-bit, register 0xDB2
    int32_t cdReverb = 0;        // control bit 2
};

} // namespace quorvel
