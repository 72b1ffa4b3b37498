/*
 * Checks the Freeverb engine at two levels: through ReverbUnit with integer sends, where timing,
 * side differences and saturation show, and on a bare FreeverbModel with float buffers, where
 * decay and strides can be compared exactly. Tests on the unit turn the master enable on first,
 * since this type returns silence without it. Bare models that are compared get the same room size
 * before any sample runs.
 */
#include <gtest/gtest.h>

#include "reverb_fixture.h"

namespace quorvel::test {
namespace {

constexpr int32_t kFreeverb = reverb_type::kFreeverb;

TEST(FreeverbModel, FirstReflectionsArriveWithTheShortestCombs) {
    // Either send alone must give the same result on both sides, which shows that the engine mixes
    // the two into one input.
    for (const auto& [sendL, sendR] : {std::pair{10000, 0}, std::pair{0, 10000}}) {
        ReverbBench bench;
        bench.unit->masterEnable = 1;
        const auto out = impulseResponse(bench, kFreeverb, sendL, sendR, 1189);
        for (int n = 0; n < 1189; ++n) {
            // The left combs answer at 1116 and 1188 samples and the right ones 23 samples later,
            // so the right side's second return, at 1211, falls beyond this window of 1189.
            const ReverbOutput expected = n == 1116 ? ReverbOutput{149, 0} : n == 1139 ? ReverbOutput{0, 149}
                                          : n == 1188 ? ReverbOutput{149, 0} : ReverbOutput{0, 0};
            ASSERT_EQ(out[n], expected) << "sample " << n << " send (" << sendL << ", " << sendR << ")";
        }
    }
}

TEST(FreeverbModel, TuningsAndRoomSize) {
    auto model = std::make_unique<FreeverbModel>();
    model->setRoomSize(FreeverbModel::kRoomValue);
    EXPECT_FLOAT_EQ(model->roomSize(), 0.8366295f);
    EXPECT_EQ(0.4879626f * 0.28f + 0.7f, model->roomSize());
}

TEST(FreeverbModel, EqualSendsGiveDifferentSides) {
    ReverbBench bench;
    bench.unit->masterEnable = 1;
    bool differ = false;
    for (int n = 0; n < 3000; ++n) {
        const ReverbOutput out = bench.run(n < 200 ? 8000 : 0, n < 200 ? 8000 : 0, kFreeverb);
        differ = differ || out.left != out.right;
    }
    EXPECT_TRUE(differ);
}

// The tail decays through the denormal range to exact zeros, and once silent
// the model is indistinguishable from one that never heard a sound.
TEST(FreeverbModel, SilentTailFallsToExactZeros) {
    auto model = std::make_unique<FreeverbModel>();
    model->setRoomSize(FreeverbModel::kRoomValue);
    const float loud = 30000.0f;
    const float quiet = 0.0f;
    float outL = 0.0f;
    float outR = 0.0f;
    for (int n = 0; n < 500; ++n) {
        model->process(&loud, &loud, &outL, &outR, 1, 1);
    }
    int lastNonZero = 0;
    for (int n = 0; n < 2'000'000; ++n) {
        model->process(&quiet, &quiet, &outL, &outR, 1, 1);
        if (outL != 0.0f || outR != 0.0f) {
            lastNonZero = n;
        }
    }
    // At least the final 100,000 outputs, from sample 1,900,000 onwards, must be exactly zero.
    EXPECT_LT(lastNonZero, 1'900'000);

    // A fresh model run through the same number of silent samples has the
    // same indices; a fully decayed model must then match it exactly.
    auto fresh = std::make_unique<FreeverbModel>();
    fresh->setRoomSize(FreeverbModel::kRoomValue);
    for (int n = 0; n < 500 + 2'000'000; ++n) {
        fresh->process(&quiet, &quiet, &outL, &outR, 1, 1);
    }
    EXPECT_TRUE(*model == *fresh);
}

TEST(FreeverbModel, StrideWalksInterleavedFrames) {
    auto strided = std::make_unique<FreeverbModel>();
    auto single = std::make_unique<FreeverbModel>();
    strided->setRoomSize(FreeverbModel::kRoomValue);
    single->setRoomSize(FreeverbModel::kRoomValue);
    float in[2 * 1200] = {};
    in[0] = 10000.0f;
    in[1] = 2500.0f;
    float out[2 * 1200] = {};
    // The stride is counted in floats: 2 leads from one left sample to the next, over the right
    // one between them. 1200 frames reach past the comb returns at 1116 to 1188, so non-zero
    // output is compared too.
    strided->process(&in[0], &in[1], &out[0], &out[1], 1200, 2);
    for (int n = 0; n < 1200; ++n) {
        float l = 0.0f;
        float r = 0.0f;
        single->process(&in[2 * n], &in[2 * n + 1], &l, &r, 1, 1);
        ASSERT_EQ(out[2 * n], l) << n;
        ASSERT_EQ(out[2 * n + 1], r) << n;
    }
}

TEST(FreeverbModel, ExtremeSendsSaturateInsteadOfOverflowing) {
    ReverbBench bench;
    bench.unit->masterEnable = 1;
    bool saturated = false;
    for (int n = 0; n < 20000; ++n) {
        const ReverbOutput out = bench.run(INT32_MAX, INT32_MAX, kFreeverb);
        // One side reaching the ceiling once is enough; a wrapped sum would turn negative instead.
        saturated = saturated || out.left == INT32_MAX || out.right == INT32_MAX;
    }
    EXPECT_TRUE(saturated);
}

} // namespace
} // namespace quorvel::test
