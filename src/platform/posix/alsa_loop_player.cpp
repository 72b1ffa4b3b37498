// A looping memory buffer streamed to ALSA, paced to the output rate.
#include "platform/posix/alsa_loop_player.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <system_error>

#include "core/chip_constants.h"

namespace quorvel {

namespace {

constexpr unsigned kLatencyMicroseconds = 40000;
constexpr uint32_t kChunkFrames = kOutputRate / 100;   // 10 ms
constexpr uint64_t kRate = kOutputRate;
// Outputs that take any amount at once (ALSA's null device) are held to the
// output rate, no further ahead of the wall clock than this.
constexpr uint64_t kLeadFrames = kRate * kLatencyMicroseconds / 1000000;

} // namespace

AlsaLoopPlayer::AlsaLoopPlayer(AlsaLibrary& alsa) : alsa_(alsa) {}

AlsaLoopPlayer::~AlsaLoopPlayer() { close(); }

bool AlsaLoopPlayer::open(const char* device, std::string& failure) {
    if (pcm_) return true;
    pcm_ = alsa_.openPlayback(device, kLatencyMicroseconds, failure);
    return pcm_ != nullptr;
}

void AlsaLoopPlayer::close() {
    stop();
    alsa_.close(pcm_);
    pcm_ = nullptr;
}

// Refuses an empty loop, since run() takes its position modulo loopFrames_, and a second start
// until stop() has joined the first thread. The loop memory is borrowed and must outlive playback.
bool AlsaLoopPlayer::play(const uint8_t* loop, uint32_t frames, Mutex* guard) {
    if (!pcm_ || !loop || frames == 0 || thread_.joinable()) return false;
    loop_ = loop;
    loopFrames_ = frames;
    guard_ = guard;
    stopping_ = false;
    played_ = 0;
    try {
        thread_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

// Joining before the drop keeps the PCM from being used by two threads at once. The thread sees
// stopping_ only between chunks, so this can wait for a write and a sleep to finish.
void AlsaLoopPlayer::stop() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
    if (pcm_) alsa_.drop(pcm_);
}

void AlsaLoopPlayer::run() {
    using Clock = std::chrono::steady_clock;
    const auto begin = Clock::now();
    uint8_t chunk[kChunkFrames * 4];
    uint32_t position = 0;
    uint64_t written = 0;
    while (!stopping_) {
        // The last chunk is cut at the loop's end: with full writes, 1,000 frames go out as 441,
        // 441 and 118, then position wraps to 0.
        const uint32_t count = std::min(kChunkFrames, loopFrames_ - position);
        // The guard covers only the copy, so a writer is not held up while the ALSA write blocks.
        if (guard_) guard_->lock();
        std::memcpy(chunk, loop_ + static_cast<size_t>(position) * 4, count * 4u);
        if (guard_) guard_->unlock();
        AlsaLibrary::Frames done = alsa_.write(pcm_, chunk, count);
        if (done < 0) {
            // A device that keeps failing still plays silence at the output rate.
            std::this_thread::sleep_for(std::chrono::microseconds(count * 1000000ull / kRate));
            done = count;
        }
        position = (position + static_cast<uint32_t>(done)) % loopFrames_;
        written += static_cast<uint64_t>(done);
        const uint64_t queued = static_cast<uint64_t>(alsa_.delay(pcm_));
        const uint64_t played = written > queued ? written - queued : 0;
        // The reported delay can jump between readings; storing only larger values keeps the count
        // from running backwards.
        if (played > played_.load(std::memory_order_relaxed)) played_.store(played, std::memory_order_release);

        const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - begin).count();
        // After 100 ms due is 4,410 + 1,764 = 6,174 frames; with 6,615 written, the surplus of 441
        // gives a sleep of 10 ms.
        const uint64_t due = static_cast<uint64_t>(elapsed) * kRate / 1000000 + kLeadFrames;
        if (written > due) std::this_thread::sleep_for(std::chrono::microseconds((written - due) * 1000000 / kRate));
    }
}

} // namespace quorvel
