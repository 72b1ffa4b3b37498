#pragma once
#include <cstdint>
#include <cstdio>

namespace quorvel::platform {

// Cuts an open file back to size bytes, so a write that failed halfway
// leaves nothing of itself behind. The stream's own buffer is flushed first.
bool truncateFile(std::FILE* file, uint64_t size);

} // namespace quorvel::platform
