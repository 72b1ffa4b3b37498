#pragma once
#include <algorithm>
#include <cstddef>

namespace quorvel {

// Delay-line storage that reads as silence until its engine first runs, and
// is not written before then: the reverb unit lives in static storage, so
// the lines of an engine a game never selects take no memory.
template <typename T, size_t N>
class SilentLines {
public:
    // The lines, silenced the first time.
    T* use() {
        if (!used_) {
            std::fill_n(items_, N, T{});
            used_ = true;
        }
        return items_;
    }
    T at(size_t i) const { return used_ ? items_[i] : T{}; }
    bool silent() const { return !used_ || std::all_of(items_, items_ + N, [](T v) { return v == T{}; }); }

    bool operator==(const SilentLines& other) const {
        if (used_ && other.used_) return std::equal(items_, items_ + N, other.items_);
        return silent() && other.silent();
    }

private:
    T items_[N];   // indeterminate until use()
    bool used_ = false;
};

} // namespace quorvel
