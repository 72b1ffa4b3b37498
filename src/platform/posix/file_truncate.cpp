/*
 * Resizes an open stream's file; buffered output goes out first, or it would land after the
 * resize.
 */
#include <sys/types.h>
#include <unistd.h>

#include "platform/file_truncate.h"

namespace quorvel::platform {

bool truncateFile(std::FILE* file, uint64_t size) {
    std::fflush(file);
    return ftruncate(fileno(file), static_cast<off_t>(size)) == 0;
}

} // namespace quorvel::platform
