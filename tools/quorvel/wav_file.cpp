/*
 * Writes 16-bit stereo samples to disk behind a header whose sizes are not known until the end.
 * open puts down a header for zero data bytes, append adds frames and counts them, and finish
 * seeks back to write the real sizes. A write error is remembered in failed_, which makes later
 * appends refuse and finish report it and remove the file. An object destroyed without finish also
 * removes its output.
 */
#include "quorvel/wav_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "core/chip_constants.h"

namespace quorvel::tool {
namespace {

constexpr uint32_t kSampleRate = kOutputRate;
constexpr uint16_t kChannels = 2;
constexpr uint16_t kBitsPerSample = 16;
// 12 bytes of RIFF and WAVE tags with the size, 24 of format chunk and 8 of data chunk head.
constexpr uint32_t kHeaderBytes = 44;

void put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
    put16(p, static_cast<uint16_t>(v));
    put16(p + 2, static_cast<uint16_t>(v >> 16));
}

// RIFF header of a PCM file with `dataBytes` of samples.
void makeHeader(uint8_t* h, uint32_t dataBytes) {
    std::memcpy(h, "RIFF", 4);
    // The RIFF size leaves out its own tag and size field: 44 - 8 = 36 bytes of header, plus the
    // samples.
    put32(h + 4, 36 + dataBytes);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, 16);
    put16(h + 20, 1);  // PCM
    put16(h + 22, kChannels);
    put32(h + 24, kSampleRate);
    // Bytes per second: 44,100 * 2 * 16 / 8 = 176,400.
    put32(h + 28, kSampleRate * kChannels * kBitsPerSample / 8);
    put16(h + 32, kChannels * kBitsPerSample / 8);
    put16(h + 34, kBitsPerSample);
    std::memcpy(h + 36, "data", 4);
    put32(h + 40, dataBytes);
}

} // namespace

WavFile::~WavFile() {
    if (!file_) return;
    // Never finished: a half file with a header of 0 data bytes is no use.
    std::fclose(file_);
    discard();
}

// Only a regular file goes: a device or pipe given as the output stays.
void WavFile::discard() {
    struct stat info {};
    if (::stat(path_.c_str(), &info) == 0 && S_ISREG(info.st_mode)) std::remove(path_.c_str());
}

bool WavFile::open(const std::string& path, std::string& error) {
    path_ = path;
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    uint8_t header[kHeaderBytes];
    makeHeader(header, 0);
    // A failed header write does not fail open; it shows up as a refused append and a failed
    // finish.
    failed_ = std::fwrite(header, 1, sizeof header, file_) != sizeof header;
    return true;
}

// Zero frames succeed and write nothing. Once a write has failed, frames_ stays at the count of
// frames accepted before it.
bool WavFile::append(const int16_t* frames, size_t frameCount) {
    if (!file_ || failed_) return false;
    // Little-endian on every host.
    std::vector<uint8_t> bytes(frameCount * 4);
    for (size_t i = 0; i < frameCount * 2; ++i) put16(&bytes[i * 2], static_cast<uint16_t>(frames[i]));
    failed_ = std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size();
    if (failed_) errno_ = errno;
    if (!failed_) frames_ += static_cast<uint32_t>(frameCount);
    return !failed_;
}

bool WavFile::finish(std::string& error) {
    if (!file_) {
        error = "no output file open";
        return false;
    }
    uint8_t header[kHeaderBytes];
    makeHeader(header, frames_ * 4);
    if (!failed_) {
        failed_ = std::fseek(file_, 0, SEEK_SET) != 0 || std::fwrite(header, 1, sizeof header, file_) != sizeof header;
        if (failed_) errno_ = errno;
    }
    // Buffered data may reach the disk only here, so a failed close counts as a failed write. An
    // earlier error keeps its errno.
    const bool closed = std::fclose(file_) == 0;
    if (!closed && !failed_) errno_ = errno;
    // Cleared on success and failure alike, so the destructor does not close the file a second
    // time.
    file_ = nullptr;
    if (failed_ || !closed) {
        error = "writing " + path_ + " failed: " + std::strerror(errno_);
        discard();
        return false;
    }
    return true;
}

} // namespace quorvel::tool
