#include "stream/stream_buffer.h"

namespace quorvel {

StreamBuffer::StreamBuffer() = default;
StreamBuffer::~StreamBuffer() = default;

void StreamBuffer::reset() {
    cdVolumeLeft = 0;
    cdVolumeRight = 0;
}

bool StreamBuffer::readFrame(int16_t& left, int16_t& right) {
    left = right = 0;
    return false;
}

} // namespace quorvel
