#pragma once
#include <cstdint>

namespace quorvel {

// Divides by a voice's step, fixed for a block, with a multiply: how many
// frames reach a block end.
class StepDivider {
public:
    explicit StepDivider(int32_t step) : step_(step), inverse_(1.0 / step) {}

    // floor(x / step) for 0 <= x < 2^40.
    int32_t quotient(int64_t x) const {
        auto q = static_cast<int64_t>(static_cast<double>(x) * inverse_);
        if ((q + 1) * step_ <= x) ++q;
        if (q * step_ > x) --q;
        return static_cast<int32_t>(q);
    }

private:
    int64_t step_;
    double inverse_;
};

} // namespace quorvel
