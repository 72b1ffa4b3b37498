// Delay lines that take no memory until their engine runs: they read as
// silence before, whatever the memory under them held, and compare as the
// silence they stand for.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>

#include "reverb/silent_lines.h"

namespace quorvel {
namespace {

using Lines = SilentLines<int32_t, 64>;

// Built over memory full of noise, as a heap or stack object would be.
struct OverNoise {
    OverNoise() {
        std::memset(storage, 0xA5, sizeof storage);
        lines = new (storage) Lines;
    }
    ~OverNoise() { lines->~Lines(); }
    alignas(Lines) unsigned char storage[sizeof(Lines)];
    Lines* lines;
};

TEST(SilentLines, ReadAsSilenceUntilUsedAndAfter) {
    OverNoise fresh;
    EXPECT_TRUE(fresh.lines->silent());
    EXPECT_EQ(fresh.lines->at(10), 0);

    OverNoise used;
    int32_t* samples = used.lines->use();
    for (int i = 0; i < 64; ++i) ASSERT_EQ(samples[i], 0) << i;
    EXPECT_TRUE(*fresh.lines == *used.lines);

    samples[7] = 3;
    EXPECT_FALSE(used.lines->silent());
    EXPECT_EQ(used.lines->at(7), 3);
    EXPECT_FALSE(*fresh.lines == *used.lines);
    // Using them again keeps what they hold.
    EXPECT_EQ(used.lines->use()[7], 3);
}

} // namespace
} // namespace quorvel
