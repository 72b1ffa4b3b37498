#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "platform/posix/alsa_library.h"
#include "platform/threading.h"

namespace quorvel {

// Plays one memory loop of frames to an ALSA PCM over and over on a thread of
// its own, and counts the frames played since play began: the sound card that
// the Linux DirectSound and waveOut layers stand on.
class AlsaLoopPlayer {
public:
    explicit AlsaLoopPlayer(AlsaLibrary& alsa);
    ~AlsaLoopPlayer();
    AlsaLoopPlayer(const AlsaLoopPlayer&) = delete;
    AlsaLoopPlayer& operator=(const AlsaLoopPlayer&) = delete;

    // False with ALSA's reason in failure.
    bool open(const char* device, std::string& failure);
    void close();
    bool isOpen() const { return pcm_ != nullptr; }

    // Starts at frame 0. When guard is given, the loop memory is read only
    // while holding it, so a writer that holds it too never races the reads.
    bool play(const uint8_t* loop, uint32_t frames, Mutex* guard);
    void stop();
    uint64_t framesPlayed() const { return played_.load(std::memory_order_acquire); }

private:
    void run();

    AlsaLibrary& alsa_;
    AlsaLibrary::Pcm* pcm_ = nullptr;
    const uint8_t* loop_ = nullptr;
    uint32_t loopFrames_ = 0;
    Mutex* guard_ = nullptr;
    std::atomic<bool> stopping_{false};
    std::atomic<uint64_t> played_{0};
    std::thread thread_;
};

} // namespace quorvel
