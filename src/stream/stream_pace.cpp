#include "stream/stream_pace.h"

#include <algorithm>
#include <cmath>

#include "core/chip_constants.h"

namespace quorvel {

namespace {

constexpr double kSmoothingSeconds = 0.25;

} // namespace

void StreamPace::reset(bool withSlack) {
    *this = StreamPace{};
    withSlack_ = withSlack;
}

void StreamPace::blockArriving(int32_t queued, int64_t elapsed, bool hostWaits) {
    if (!haveLevel_) {
        haveLevel_ = true;
        const int32_t least = withSlack_ ? kMinLevel : 0;
        level_ = std::max(queued, least);
        building_ = queued < least;
        smoothed_ = queued - level_;
        buildFrom_ = smoothed_;
        if (building_) loop_.engage();
        return;
    }
    const double seconds = static_cast<double>(elapsed) / kOutputRate;
    const double weight = 1.0 - std::exp(-seconds / kSmoothingSeconds);
    smoothed_ += (queued - level_ - smoothed_) * weight;
    if (building_ && smoothed_ >= 0) building_ = false;
    double error = smoothed_;
    double learned = smoothed_;
    if (building_) {
        // The filling up is the proportional term's alone, and gentle; the
        // integral sees only a queue that sinks below where it started.
        error = std::max(error, -kBuildUp / kProportionalGain);
        learned = std::min(0.0, smoothed_ - buildFrom_);
    }
    loop_.step(error, learned, seconds, kLowest, hostWaits ? 1.0 : kHighest);
}

} // namespace quorvel
