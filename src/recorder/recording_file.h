#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace quorvel {

// The recorder's way to its file: appends at the end, a cut back to a size,
// one write at an offset for the duration, and the close. Tests put a file
// that fills up or fails in its place.
class RecordingFile {
public:
    virtual ~RecordingFile() = default;
    virtual bool append(const void* bytes, size_t count) = 0;
    virtual bool truncate(uint64_t size) = 0;
    // Leaves the position after the bytes written; only the finish uses it.
    virtual bool writeAt(uint64_t offset, const void* bytes, size_t count) = 0;
    virtual bool close() = 0;
    // Why the last call that failed did, in words for the user.
    virtual std::string lastError() const = 0;
};

// The file on disk through the C library, created or emptied; null with the
// reason when it cannot be created.
std::unique_ptr<RecordingFile> createRecordingFile(const std::string& path, std::string& why);

} // namespace quorvel
