#pragma once
#include <cstdint>
#include <memory>

#include "stream/stream_pace.h"
#include "stream/xa_block.h"

namespace quorvel {

// The ring of 44,100 Hz stereo frames between the host's CD audio (XA blocks
// and CD-DA sectors) and the Mixer, with the resampler that fills it.
// Not thread-safe: every caller holds the global lock.
class StreamBuffer {
public:
    static constexpr int32_t kMaxBlockValues = XaBlock::kSampleValues;   // int16 values of one block
    static constexpr int32_t kMaxBlockBytes = kMaxBlockValues * 2;
    static constexpr int32_t kStagingValues = kMaxBlockValues + 2;
    static constexpr int32_t kLeadInValues = 294;               // 147 silent frames
    // A block must produce at least the lead-in's worth of values, and at most
    // this many: a ring of 1 MiB, which takes full mono blocks down to 5,513 Hz.
    // An overrun blends nearly the whole ring, every 1,024 frames while the
    // writer keeps catching the reader, so the ring's size bounds that work.
    static constexpr int32_t kMinBlockOutput = kLeadInValues / 2;
    static constexpr int32_t kMaxBlockOutput = 1 << 18;
    static constexpr int32_t kMaxFadeSpan = 2048;

    StreamBuffer();
    virtual ~StreamBuffer();
    StreamBuffer(const StreamBuffer&) = delete;
    StreamBuffer& operator=(const StreamBuffer&) = delete;

    // CD volumes, indices, phase and fade to 0; the ring and its size stay.
    void reset();

    // Takes the next frame; false (and 0, 0) when the ring is empty. An
    // elastic ring also gives false while it fills up to its slack, and
    // takes its frames at the pace's rate, between ring frames when that
    // is not 1.
    bool readFrame(int16_t& left, int16_t& right);

    // How the Mixer's device path takes the ring's frames; it tells the ring
    // before every write, with the ring frames per output frame it expects
    // to need (which scales the pace's rate).
    enum class Consumer {
        // The host's clock at the nominal rate: one frame per sample, as the
        // host delivers them. The ring is as it always was: two blocks, read
        // frame for frame.
        kPlain,
        // The host's clock with a trimmed rate: the Mixer knows the rate it
        // takes frames at. The ring grows and reads between frames at that
        // rate, the pace correcting only what the knowledge misses.
        kLocked,
        // A clock of the plug-in's own, or Smooth pacing: the host delivers
        // at a rate nobody knows. The ring grows, starts a stream only once
        // it holds its slack, and the pace follows the host.
        kFreeRunning,
    };
    void setConsumer(Consumer consumer, double expectedRatio);
    bool elastic() const { return consumer_ != Consumer::kPlain; }
    // Ring frames per output frame while elastic.
    double readRatio() const { return expected_ * pace_.ratio(); }
    int32_t queuedFrames() const {
        const int32_t values = writeIndex_ - readIndex_;
        return (values < 0 ? values + size_ : values) / 2;
    }

    // The int16 values (both channels) that a block of this shape produces at
    // 44,100 Hz, computed wide so that no shape can overflow it.
    static int64_t outputValues(int32_t lenBytes, int32_t rate, int32_t channels);

    // Whether the resampler can take a block of this shape without reading or
    // writing out of bounds: 1 or 2 channels, a positive rate, whole frames of
    // at most kMaxBlockValues values, and an output within the limits above.
    static bool acceptsShape(int32_t lenBytes, int32_t rate, int32_t channels);

    // Sizes the ring to two blocks of this shape (a new, silent and empty ring
    // when the shape changes) and tells whether the block may be written now:
    // always without the wait or into an empty ring, else only when the whole
    // block fits before the reader (more than half the ring free for whole
    // 37,800 Hz and CD-DA sectors).
    // Shapes that acceptsShape refuses leave everything alone and give false.
    bool prepare(int32_t lenBytes, int32_t rate, int32_t channels, bool waitForRoom);

    // Resamples one block into the ring, fading over the oldest unread audio
    // when the writer catches the reader. Does nothing for a refused shape or
    // before a ring exists.
    void write(const int16_t* source, int32_t lenBytes, int32_t rate, int32_t channels);

    // Frames taken by readFrame since construction: the intake watches it to
    // tell whether anything is draining the ring while it waits.
    uint64_t framesTaken() const { return framesTaken_; }
    // A wait that found nothing draining marks the count it saw; later waits
    // give up at once until a frame has been taken since.
    void markStalled() { stalled_ = true; stalledAt_ = framesTaken_; }
    bool stillStalled() const { return stalled_ && stalledAt_ == framesTaken_; }

    int32_t size() const { return size_; }
    const int16_t* ring() const { return ring_.get(); }
    int32_t writeIndex() const { return writeIndex_; }
    int32_t readIndex() const { return readIndex_; }
    int32_t phase() const { return phase_; }
    int32_t fade() const { return fade_; }
    const int16_t* staging() const { return staging_; }

    int32_t cdVolumeLeft = 0;    // signed 16-bit, register 0xDB0
    int32_t cdVolumeRight = 0;   // signed 16-bit, register 0xDB2
    int32_t cdReverb = 0;        // control bit 2

private:
    int32_t advance(int32_t index) const { return index + 2 == size_ ? 0 : index + 2; }
    int32_t valuesToWrite(int32_t lenBytes, int32_t rate, int32_t channels) const;
    void overrun();
    bool readElastic(int16_t& left, int16_t& right);
    // An elastic ring's frames to hold before it plays: the slack under a block.
    int32_t startFrames() const { return StreamPace::kSlackFrames + blockValues_ / 2; }
    int32_t elasticValues() const { return 2 * blockValues_ + 2 * StreamPace::kExtraFrames; }
    bool keepsSlack() const { return consumer_ == Consumer::kFreeRunning; }
    // Takes up a new way of being read: at once while nothing is queued; a
    // stream that plays turns elastic at once but plain only once it ends.
    void becomeConsumer(Consumer consumer);
    // A new, silent ring of `values`; false without memory.
    bool allocate(int32_t values);
    // Moves what is queued to the start of a larger ring of `values`.
    void grow(int32_t values);

    int32_t size_ = 0;                    // int16 values in the ring, even
    std::unique_ptr<int16_t[]> ring_;     // left at even index
    int32_t writeIndex_ = 0;
    int32_t readIndex_ = 0;
    int16_t staging_[kStagingValues] = {};  // previous block's last frame, then the block
    int32_t phase_ = 0;                   // input frames x 44,100 from staging_[0]
    int32_t fade_ = 0;                    // equal-power fade counter, 0..size_
    uint64_t framesTaken_ = 0;
    uint64_t stalledAt_ = 0;
    bool stalled_ = false;

    int32_t blockValues_ = 0;             // values a block of the ring's shape produces
    Consumer consumer_ = Consumer::kPlain;
    Consumer wanted_ = Consumer::kPlain;  // what the Mixer last asked for
    bool holding_ = false;                // free-running: filling up before it plays
    bool hostWaits_ = false;              // the last block was admitted with the wait
    double expected_ = 1.0;               // the Mixer's ring frames per output frame
    double fraction_ = 0.0;               // elastic: position between ring frames
    int64_t outputFrames_ = 0;            // elastic: readFrame calls since the last block or the start
    StreamPace pace_;
};

} // namespace quorvel
