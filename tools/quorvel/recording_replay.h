#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quorvel/chip_session.h"
#include "quorvel/spu_exports.h"
#include "recorder/recording_format.h"

// Replaying a recording: the chip rebuilt from its snapshot, then every
// event handed to the export the host used, at its sample time.
namespace quorvel::tool {

constexpr uint32_t kAllVoices = 0xFFFFFF;

// "0-3,7" → bits 0, 1, 2, 3 and 7; nullopt unless every item is a voice
// 0..23 or a rising range of them.
std::optional<uint32_t> parseVoiceList(const std::string& text);

// Rebuilds the chip from the snapshot's sound RAM and registers through a
// save-state restore (SPUfreeze). The key-on, key-off and data-port entries
// are cleared first: the restore replays every register, and those three
// would start or stop voices, or queue a word, that the recorded chip did not.
void restoreSnapshot(const SpuExports& spu, const recording::Snapshot& snapshot);

// The recording's events, read as they are played. A bad record ends the run
// at the last good event; error() says what and where.
class RecordingFeed final : public EventFeed {
public:
    // voices: the voices whose key-on bits are kept.
    RecordingFeed(recording::Reader& reader, int32_t duration, uint32_t voices);

    uint32_t nextFrame() override;
    bool applyNext(const SpuExports& spu) override;
    // The duration, or the last event when the duration comes before it
    // (the host ended without finishing the file).
    uint32_t endFrame() const override;

    const std::string& error() const { return error_; }
    bool durationBeforeLastEvent() const { return duration_ < lastFrame_; }
    uint32_t duration() const { return duration_; }
    uint32_t lastEventFrame() const { return lastFrame_; }
    uint64_t eventsApplied() const { return applied_; }

private:
    void apply(const SpuExports& spu, recording::Event& event);

    recording::Reader& reader_;
    uint32_t duration_;
    uint32_t voices_;
    recording::Event event_;
    bool loaded_ = false;
    bool ended_ = false;
    std::string error_;
    uint32_t lastFrame_ = 0;
    uint64_t applied_ = 0;
    std::vector<unsigned short> words_;   // DMA buffers for the exports
    std::vector<short> samples_;          // CD-DA, aligned for the export
};

} // namespace quorvel::tool
