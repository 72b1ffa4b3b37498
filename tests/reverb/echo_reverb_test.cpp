/*
 * Checks the echo engine through its impulse response on a bench, then directly with extreme
 * sends.
 */
#include <gtest/gtest.h>

#include "reverb_fixture.h"

namespace quorvel::test {
namespace {

constexpr int32_t kEcho = reverb_type::kEcho;

TEST(EchoReverb, ImpulseComesBackEvery4096SamplesAtThreeQuarters) {
    ReverbBench bench;
    bench.unit->masterEnable = 1;
    const auto out = impulseResponse(bench, kEcho, 1000, 0, 2 * 4096 + 1);
    for (int n = 0; n <= 2 * 4096; ++n) {
        // Each return keeps three quarters of the one before, fraction dropped: left 375 gives
        // 281, right 187 gives 140.
        const ReverbOutput expected = n == 4096 ? ReverbOutput{375, 187} : n == 8192 ? ReverbOutput{281, 140}
                                                                                     : ReverbOutput{0, 0};
        ASSERT_EQ(out[n], expected) << "sample " << n;
    }
}

TEST(EchoReverb, RightSendMirrorsTheLeft) {
    ReverbBench bench;
    bench.unit->masterEnable = 1;
    const auto out = impulseResponse(bench, kEcho, 0, 1000, 4097);
    EXPECT_EQ(out[4096], (ReverbOutput{187, 375}));
}

TEST(EchoReverb, ExtremeSendsWrapWithoutFault) {
    EchoReverb echo;
    for (int n = 0; n < 3 * 4096; ++n) {
        echo.process(n % 2 ? INT32_MAX : INT32_MIN, INT32_MAX);
    }
    // The position counts buffer entries, two per processed frame, so 12288 frames advance it by
    // 24576 before the wrap.
    EXPECT_EQ(echo.framePosition(), (3 * 4096 * 2) % EchoReverb::kBufferEntries);
}

} // namespace
} // namespace quorvel::test
