#include "stream/xa_intake.h"

namespace quorvel {

void applyFullSectorCount(XaBlock& block) {
    if (block.sampleCount != XaBlock::kFullSectorBytes) return;
    // 2 x stereo + 2 is 0 for stereo -1, so only the two real layouts divide.
    if (block.stereo != 0 && block.stereo != 1) return;
    block.sampleCount = XaBlock::kFullSectorBytes / (2 * block.stereo + 2);
}

// Refused: rate 0 or below, stereo other than 0 and 1, count 0 or below, and
// shapes the ring cannot take (fewer than 147 output values, or more than
// StreamBuffer::kMaxBlockOutput). A count beyond the 16,384-value array is
// clipped to the whole frames it holds.
bool readXaShape(const XaBlock& block, XaShape& shape) {
    if (block.sampleRate <= 0) return false;
    if (block.stereo != 0 && block.stereo != 1) return false;
    if (block.sampleCount <= 0) return false;
    const int32_t channels = block.stereo + 1;
    const int32_t maxFrames = XaBlock::kSampleValues / channels;
    const int32_t frames = block.sampleCount < maxFrames ? block.sampleCount : maxFrames;
    shape.lenBytes = channels * frames * 2;
    shape.rate = block.sampleRate;
    shape.channels = channels;
    return StreamBuffer::acceptsShape(shape.lenBytes, shape.rate, shape.channels);
}

void playXaBlock(StreamBuffer& stream, XaBlock& block, const int32_t& xaWait, IntakeLock& lock) {
    applyFullSectorCount(block);
    XaShape shape;
    const bool write = waitForRoom(stream, lock, [&] {
        // Reread at every poll: the host's block is only borrowed, and the
        // lock was released in between.
        if (!readXaShape(block, shape)) return Admission::kRefused;
        const bool room = stream.prepare(shape.lenBytes, shape.rate, shape.channels, xaWait != 0);
        return room ? Admission::kAdmitted : Admission::kNoRoom;
    });
    if (write) stream.write(block.samples, shape.lenBytes, shape.rate, shape.channels);
}

} // namespace quorvel
