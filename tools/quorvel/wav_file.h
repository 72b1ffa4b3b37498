#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

// A 44.1 kHz 16-bit stereo WAV file written as frames arrive; the sizes in
// the header are filled in by finish().
namespace quorvel::tool {

class WavFile {
public:
    WavFile() = default;
    ~WavFile();
    WavFile(const WavFile&) = delete;
    WavFile& operator=(const WavFile&) = delete;

    // Creates or truncates the file; false with a message when it cannot.
    bool open(const std::string& path, std::string& error);
    // Interleaved left/right frames.
    bool append(const int16_t* frames, size_t frameCount);
    // Fills in the header and closes; on failure the file is removed.
    bool finish(std::string& error);

    uint32_t frames() const { return frames_; }

private:
    void discard();

    std::FILE* file_ = nullptr;
    std::string path_;
    uint32_t frames_ = 0;
    bool failed_ = false;
    int errno_ = 0;
};

} // namespace quorvel::tool
