#include "quorvel/chip_session.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "core/chip_constants.h"

namespace quorvel::tool {

void applyEvent(const SpuExports& spu, const ChipEvent& event) {
    if (event.kind == ChipEvent::Kind::Write) {
        spu.writeRegister(event.address, event.value);
        return;
    }
    // The export takes a mutable buffer, as a host hands over its own RAM.
    std::vector<unsigned short> words(event.words.begin(), event.words.end());
    spu.writeDMAMem(words.data(), static_cast<int>(words.size()));
}

bool renderSong(const SpuExports& spu, const Song& song, uint32_t frames, const FrameSink& sink) {
    constexpr uint32_t kChunk = 4096;
    std::vector<int16_t> buffer(kChunk * 2);
    uint32_t done = 0;
    auto renderUntil = [&](uint32_t target) {
        while (done < target) {
            const uint32_t n = std::min(kChunk, target - done);
            // Cleared first so that a short render leaves silence, not old frames.
            std::fill_n(buffer.begin(), n * 2, int16_t{0});
            spu.render(buffer.data(), static_cast<int>(n * 4));
            if (!sink(buffer.data(), n)) return false;
            done += n;
        }
        return true;
    };
    for (const ChipEvent& event : song.events) {
        if (event.frame >= frames) break;
        if (!renderUntil(event.frame)) return false;
        applyEvent(spu, event);
    }
    return renderUntil(frames);
}

void playSong(const SpuExports& spu, const Song& song, uint32_t frames, const std::atomic<bool>& stop) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    uint32_t done = 0;
    size_t next = 0;
    while (done < frames && !stop) {
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        const uint32_t due = std::min<uint32_t>(frames, static_cast<uint32_t>(elapsed * kOutputRate));
        // Advance to each event's frame in turn, so it lands on time.
        while (done < due) {
            const uint32_t target =
                next < song.events.size() ? std::min(due, song.events[next].frame) : due;
            if (target > done) {
                spu.async((target - done) * kCyclesPerSample);
                done = target;
            }
            while (next < song.events.size() && song.events[next].frame <= done) applyEvent(spu, song.events[next++]);
        }
        // Small, frequent calls, like a host that advances the chip in bursts.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

} // namespace quorvel::tool
