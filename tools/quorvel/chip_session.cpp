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

namespace {

class SongFeed final : public EventFeed {
public:
    explicit SongFeed(const Song& song) : song_(song) {}
    uint32_t nextFrame() override { return next_ < song_.events.size() ? song_.events[next_].frame : kNoEvent; }
    bool applyNext(const SpuExports& spu) override {
        applyEvent(spu, song_.events[next_++]);
        return true;
    }
    // A piece ends where the caller asks: past its last note the reverb and
    // silence go on.
    uint32_t endFrame() const override { return kNoEvent; }

private:
    const Song& song_;
    size_t next_ = 0;
};

} // namespace

RunEnd renderEvents(const SpuExports& spu, EventFeed& feed, uint32_t limit, const FrameSink& sink) {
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
    for (uint32_t frame = feed.nextFrame(); frame != EventFeed::kNoEvent && frame < limit; frame = feed.nextFrame()) {
        if (!renderUntil(frame)) return RunEnd::kSinkStopped;
        if (!feed.applyNext(spu)) return RunEnd::kFeedStopped;
    }
    return renderUntil(std::min(limit, feed.endFrame())) ? RunEnd::kDone : RunEnd::kSinkStopped;
}

RunEnd playEvents(const SpuExports& spu, EventFeed& feed, uint32_t limit, const std::atomic<bool>& stop) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    uint32_t done = 0;
    // The end is known once the events are spent.
    uint32_t end = limit;
    while (done < end && !stop) {
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        const uint32_t due = std::min<uint32_t>(end, static_cast<uint32_t>(elapsed * kOutputRate));
        // Advance to each event's frame in turn, so it lands on time.
        while (done < due) {
            uint32_t next = feed.nextFrame();
            const bool eventAhead = next != EventFeed::kNoEvent && next < limit;
            if (next == EventFeed::kNoEvent) end = std::min(limit, feed.endFrame());
            if (!eventAhead) next = end;
            const uint32_t target = std::min(due, next);
            if (target > done) {
                spu.async((target - done) * kCyclesPerSample);
                done = target;
            }
            if (!eventAhead || next > done) break;
            if (!feed.applyNext(spu)) return RunEnd::kFeedStopped;
        }
        // Small, frequent calls, like a host that advances the chip in bursts.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return RunEnd::kDone;
}

bool renderSong(const SpuExports& spu, const Song& song, uint32_t frames, const FrameSink& sink) {
    SongFeed feed(song);
    return renderEvents(spu, feed, frames, sink) == RunEnd::kDone;
}

void playSong(const SpuExports& spu, const Song& song, uint32_t frames, const std::atomic<bool>& stop) {
    SongFeed feed(song);
    playEvents(spu, feed, frames, stop);
}

} // namespace quorvel::tool
