/*
 * Implements RecordingFile on a C stream. Each operation runs through attempt(), which turns its
 * outcome into a bool and keeps the error code for lastError(), so a later success does not erase
 * the reason.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/file_truncate.h"
#include "recorder/recording_file.h"

namespace quorvel {

namespace {

// Unbuffered: the recorder gathers whole records itself, so every append is
// one write whose failure is seen at once.
class StdioRecordingFile final : public RecordingFile {
public:
    // setvbuf has to come before any other operation on the stream.
    explicit StdioRecordingFile(std::FILE* file) : file_(file) { std::setvbuf(file_, nullptr, _IONBF, 0); }
    ~StdioRecordingFile() override {
        if (file_) std::fclose(file_);
    }

    bool append(const void* bytes, size_t count) override {
        return attempt([&] { return std::fwrite(bytes, 1, count, file_) == count; });
    }
    bool truncate(uint64_t size) override {
        // Truncating need not move the stream position; without the seek the next append could
        // land past the new end and leave a gap.
        return attempt([&] { return platform::truncateFile(file_, size) && std::fseek(file_, 0, SEEK_END) == 0; });
    }
    bool writeAt(uint64_t offset, const void* bytes, size_t count) override {
        // The duration field lies well inside what a long reaches everywhere.
        return attempt([&] {
            return std::fseek(file_, static_cast<long>(offset), SEEK_SET) == 0 &&
                   std::fwrite(bytes, 1, count, file_) == count;
        });
    }
    bool close() override {
        return attempt([&] {
            const bool closed = std::fclose(file_) == 0;
            // fclose gives up the stream even when it fails, so the pointer is dropped either way
            // and the destructor cannot close it twice.
            file_ = nullptr;
            return closed;
        });
    }
    std::string lastError() const override { return std::strerror(errno_); }

private:
    template <typename Call>
    bool attempt(Call call) {
        errno = 0;
        const bool ok = call();
        // A short write may leave errno at 0, which would read as success; EIO stands in.
        if (!ok) errno_ = errno != 0 ? errno : EIO;
        return ok;
    }

    std::FILE* file_;
    int errno_ = 0;
};

} // namespace

std::unique_ptr<RecordingFile> createRecordingFile(const std::string& path, std::string& why) {
    errno = 0;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        why = std::strerror(errno != 0 ? errno : EIO);
        return nullptr;
    }
    return std::make_unique<StdioRecordingFile>(file);
}

} // namespace quorvel
