/*
 * Resizes an open stdio file, flushing first because _chsize_s bypasses the stdio buffer.
 */
#include <io.h>

#include "platform/file_truncate.h"

namespace quorvel::platform {

bool truncateFile(std::FILE* file, uint64_t size) {
    std::fflush(file);
    return _chsize_s(_fileno(file), static_cast<__int64>(size)) == 0;
}

} // namespace quorvel::platform
