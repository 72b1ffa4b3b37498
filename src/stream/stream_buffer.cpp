#include "stream/stream_buffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "core/chip_constants.h"

namespace quorvel {

namespace {

// One channel between two input samples; the product needs 33 bits.
int32_t interpolate(int16_t from, int16_t to, int32_t fraction) {
    const int64_t step = (static_cast<int64_t>(to) - from) * fraction / kOutputRate;
    return from + static_cast<int32_t>(step);
}

// The equal-power weights at this fade position: h for what the ring holds,
// g for what comes in.
struct FadeWeights {
    double h;
    double g;
};

FadeWeights fadeWeights(int32_t fade, int32_t size) {
    const double h = std::sqrt(static_cast<double>(fade) / size);
    return {h, std::sqrt(std::max(0.0, 1.0 - h * h))};
}

int16_t blend(int32_t incoming, int16_t held, FadeWeights w) {
    double v = incoming * w.g + held * w.h;
    // Written as negations so that a NaN could only land on a bound.
    if (!(v >= -32768.0)) v = -32768.0;
    if (!(v <= 32767.0)) v = 32767.0;
    return static_cast<int16_t>(static_cast<int32_t>(v));
}

} // namespace

StreamBuffer::StreamBuffer() = default;
StreamBuffer::~StreamBuffer() = default;

void StreamBuffer::reset() {
    cdVolumeLeft = 0;
    cdVolumeRight = 0;
    writeIndex_ = 0;
    readIndex_ = 0;
    phase_ = 0;
    fade_ = 0;
    holding_ = keepsSlack();
    fraction_ = 0.0;
    pace_.reset(keepsSlack());
}

bool StreamBuffer::readFrame(int16_t& left, int16_t& right) {
    if (elastic()) return readElastic(left, right);
    if (readIndex_ == writeIndex_) {
        left = right = 0;
        return false;
    }
    left = ring_[readIndex_];
    right = ring_[readIndex_ + 1];
    readIndex_ = advance(readIndex_);
    ++framesTaken_;
    return true;
}

bool StreamBuffer::readElastic(int16_t& left, int16_t& right) {
    ++outputFrames_;
    left = right = 0;
    const int32_t queued = queuedFrames();
    if (queued == 0) {
        // Run dry: the next stream starts the way the Mixer now asks for,
        // free-running only once the slack is there again.
        holding_ = keepsSlack();
        if (wanted_ != consumer_) becomeConsumer(wanted_);
        return false;
    }
    if (holding_) {
        // A stream shorter than the slack plays once it would have filled
        // it even from a host at three quarters of real time.
        if (queued < startFrames() && outputFrames_ < startFrames() * 4 / 3) return false;
        holding_ = false;
    }
    left = ring_[readIndex_];
    right = ring_[readIndex_ + 1];
    if (fraction_ > 0.0 && queued > 1) {
        const int32_t next = advance(readIndex_);
        left = static_cast<int16_t>(std::lround(left + (ring_[next] - left) * fraction_));
        right = static_cast<int16_t>(std::lround(right + (ring_[next + 1] - right) * fraction_));
    }
    fraction_ += readRatio();
    while (fraction_ >= 1.0 && readIndex_ != writeIndex_) {
        fraction_ -= 1.0;
        readIndex_ = advance(readIndex_);
        ++framesTaken_;
    }
    // Caught up with the writer: what is left of the step is not carried.
    if (fraction_ >= 1.0) fraction_ = 0.0;
    return true;
}

void StreamBuffer::setConsumer(Consumer consumer, double expectedRatio) {
    expected_ = expectedRatio;
    wanted_ = consumer;
    if (consumer == consumer_) return;
    // A stream that plays stays elastic to its end: a rate that settles back
    // to 1 leaves its queue as it is.
    if (consumer == Consumer::kPlain && queuedFrames() != 0) return;
    becomeConsumer(consumer);
}

void StreamBuffer::becomeConsumer(Consumer consumer) {
    consumer_ = consumer;
    fraction_ = 0.0;
    outputFrames_ = 0;
    pace_.reset(keepsSlack());
    const bool playing = queuedFrames() != 0;
    // A stream that plays goes on, filling up to the slack as it plays.
    holding_ = keepsSlack() && !playing;
    if (!ring_) return;
    if (!elastic()) {
        // Two blocks, empty and silent, as a plain ring starts.
        if (size_ != 2 * blockValues_) allocate(2 * blockValues_);
    } else if (size_ < elasticValues()) {
        grow(elasticValues());
    }
}

bool StreamBuffer::allocate(int32_t values) {
    ring_.reset(new (std::nothrow) int16_t[static_cast<size_t>(values)]());
    size_ = ring_ ? values : 0;
    readIndex_ = 0;
    writeIndex_ = 0;
    return ring_ != nullptr;
}

void StreamBuffer::grow(int32_t values) {
    std::unique_ptr<int16_t[]> old(std::move(ring_));
    const int32_t oldSize = size_;
    const int32_t oldRead = readIndex_;
    const int32_t queued = (writeIndex_ - readIndex_ + oldSize) % oldSize;
    if (!allocate(values)) {
        // Without memory the old ring stays as it was.
        ring_ = std::move(old);
        size_ = oldSize;
        readIndex_ = oldRead;
        writeIndex_ = (oldRead + queued) % oldSize;
        return;
    }
    for (int32_t i = 0; i < queued; ++i) ring_[i] = old[(oldRead + i) % oldSize];
    writeIndex_ = queued;
}

int64_t StreamBuffer::outputValues(int32_t lenBytes, int32_t rate, int32_t channels) {
    if (rate <= 0) return 0;
    return static_cast<int64_t>(lenBytes) * kOutputRate / rate * (3 - channels) / 2;
}

bool StreamBuffer::acceptsShape(int32_t lenBytes, int32_t rate, int32_t channels) {
    if (channels != 1 && channels != 2) return false;
    if (rate <= 0 || lenBytes <= 0 || lenBytes > kMaxBlockBytes) return false;
    if (lenBytes % (2 * channels) != 0) return false;
    const int64_t a = outputValues(lenBytes, rate, channels);
    return a >= kMinBlockOutput && a <= kMaxBlockOutput;
}

bool StreamBuffer::prepare(int32_t lenBytes, int32_t rate, int32_t channels, bool waitForRoom) {
    if (!acceptsShape(lenBytes, rate, channels)) return false;
    const auto a = static_cast<int32_t>(outputValues(lenBytes, rate, channels));

    if (blockValues_ != a || !ring_) {
        blockValues_ = a;
        const bool allocated = allocate(elastic() ? elasticValues() : 2 * a);
        // A fade belongs to the old ring; carried over it could exceed the new size.
        fade_ = 0;
        holding_ = keepsSlack();
        fraction_ = 0.0;
        pace_.reset(keepsSlack());
        // Without memory the block is admitted and write drops it, so nobody waits.
        if (!allocated) return true;
    }
    hostWaits_ = waitForRoom;

    if (!waitForRoom || readIndex_ == writeIndex_) return true;
    // Room for a block's worth is not enough: a block that ends exactly on
    // the reader (every 37,800 Hz sector, every CD-DA sector) would set off
    // the overrun fade over audio that was never late. The block must stop
    // short of the reader.
    const int32_t free = readIndex_ - writeIndex_ + (readIndex_ < writeIndex_ ? size_ : 0);
    if (free <= valuesToWrite(lenBytes, rate, channels)) return false;
    // An elastic ring holds the host back once it has its slack and a block
    // more than it starts with, not only when it is full: the wait keeps
    // the queue, and so the CD audio's delay, where the ring started it.
    return !keepsSlack() || holding_ || queuedFrames() < startFrames() + StreamPace::kSlackFrames;
}

int32_t StreamBuffer::valuesToWrite(int32_t lenBytes, int32_t rate, int32_t channels) const {
    // The resampler emits a frame for every position before the block's end.
    const int64_t end = static_cast<int64_t>(lenBytes / 2 / channels) * kOutputRate;
    const int64_t frames = (end - phase_ + rate - 1) / rate;
    return static_cast<int32_t>(2 * (frames > 1 ? frames : 1));
}

void StreamBuffer::write(const int16_t* source, int32_t lenBytes, int32_t rate, int32_t channels) {
    if (!ring_ || source == nullptr || !acceptsShape(lenBytes, rate, channels)) return;
    const int32_t values = lenBytes / 2;
    int16_t* const buffer = ring_.get();
    int16_t* const staged = staging_;

    if (elastic()) {
        if (readIndex_ == writeIndex_) {
            // A stream starts: its own level, and its slack first.
            holding_ = keepsSlack();
            pace_.reset(keepsSlack());
            outputFrames_ = 0;
        } else if (!holding_) {
            pace_.blockArriving(queuedFrames(), outputFrames_, hostWaits_);
            outputFrames_ = 0;
        }
    }
    if (readIndex_ != writeIndex_) {
        // The previous block's last frame becomes the frame before this one.
        std::memmove(staged, staged + values, static_cast<size_t>(channels) * sizeof(int16_t));
    } else {
        // Starting from silence: 147 silent frames, then interpolate up from zero.
        staged[0] = staged[1] = 0;
        phase_ = 0;
        int32_t at = writeIndex_;
        for (int32_t i = 0; i < kLeadInValues; ++i) {
            buffer[at] = 0;
            if (++at == size_) at = 0;
        }
        writeIndex_ = at;
    }
    std::memcpy(staged + channels, source, static_cast<size_t>(values) * sizeof(int16_t));

    // The staged input frame at or before the phase: each output frame lies
    // between it and the next.
    int32_t from = phase_ / kOutputRate * channels;
    do {
        const int32_t frame = from / channels;
        const int32_t fraction = phase_ - frame * kOutputRate;
        const int32_t left = interpolate(staged[from], staged[from + channels], fraction);
        const int32_t right = interpolate(staged[from + channels - 1], staged[from + 2 * channels - 1], fraction);
        const int32_t at = writeIndex_;
        if (fade_ == 0) {
            // h = 0 and g = 1 exactly: the weights would change nothing.
            buffer[at] = static_cast<int16_t>(left);
            buffer[at + 1] = static_cast<int16_t>(right);
        } else {
            const FadeWeights weights = fadeWeights(fade_, size_);
            buffer[at] = blend(left, buffer[at], weights);
            buffer[at + 1] = blend(right, buffer[at + 1], weights);
            fade_ -= 2;
        }
        phase_ += rate;
        from = phase_ / kOutputRate * channels;
        writeIndex_ = advance(at);
        if (writeIndex_ == readIndex_) overrun();
    } while (from * 2 < lenBytes);

    phase_ -= from / channels * kOutputRate;
}

// The writer has reached the reader: blend the oldest unread audio towards
// the audio `span` values later, leaving the writer `span` values short of
// the reader, and let the fade run on into the frames still to come.
void StreamBuffer::overrun() {
    const int32_t span = std::min(size_ / 2, kMaxFadeSpan) & ~1;
    int16_t* const buffer = ring_.get();
    int32_t later = readIndex_ + span;
    if (later >= size_) later -= size_;
    int32_t at = writeIndex_;
    fade_ = size_;
    do {
        const FadeWeights weights = fadeWeights(fade_, size_);
        buffer[at] = blend(buffer[later], buffer[at], weights);
        buffer[at + 1] = blend(buffer[later + 1], buffer[at + 1], weights);
        at = advance(at);
        later = advance(later);
        fade_ -= 2;
    } while (fade_ > span);
    writeIndex_ = at;
}

} // namespace quorvel
