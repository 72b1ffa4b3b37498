#include "stream/stream_buffer.h"

namespace quorvel {

StreamBuffer::StreamBuffer() = default;
StreamBuffer::~StreamBuffer() = default;

void StreamBuffer::reset() {
    cdVolumeLeft = 0;
    cdVolumeRight = 0;
}

} // namespace quorvel
