#pragma once
#include <cstdint>

#include "reverb/silent_lines.h"

namespace quorvel {

// Eight parallel damped combs and four serial all-passes per channel, in
// single precision, with fixed tunings. Denormals are flushed to exact zeros
// inside the feedback paths so a decaying tail stays cheap.
class FreeverbModel {
public:
    static constexpr int kCombs = 8;
    static constexpr int kAllPasses = 4;
    static constexpr int32_t kLeftCombLengths[kCombs] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
    static constexpr int32_t kLeftAllPassLengths[kAllPasses] = {556, 441, 341, 225};
    static constexpr int32_t kStereoSpread = 23;   // right lines are this much longer
    static constexpr int32_t kLineFloats = 25450;  // all 24 lines together

    // The room value the unit sets at every register write: 0.3 plus the
    // "Studio Medium" work area over the largest preset work area.
    static constexpr float kRoomValue = 0.4879626f;

    FreeverbModel();
    virtual ~FreeverbModel() = default;

    void setRoomSize(float value);
    float roomSize() const { return room; }

    // count samples; each pointer advances by stride floats per sample.
    void process(const float* inL, const float* inR, float* outL, float* outR, int32_t count, int32_t stride);

    bool operator==(const FreeverbModel&) const = default;

private:
    // Lines are referred to by their start in `lines`, so a copied model
    // works on its own storage.
    struct Comb {
        float feedback = 0;
        float filterState = 0;
        float damping = 0;
        float undamped = 0;   // 1 - damping
        int32_t line = 0;
        int32_t length = 0;
        int32_t index = 0;
        bool operator==(const Comb&) const = default;
    };
    struct AllPass {
        float feedback = 0;
        int32_t line = 0;
        int32_t length = 0;
        int32_t index = 0;
        bool operator==(const AllPass&) const = default;
    };

    static float runComb(Comb& comb, float* storage, float input);
    static float runAllPass(AllPass& allPass, float* storage, float input);

    float gain = 0.015f;
    float room = 0;
    float damping = 0.25f * 0.4f;
    float wet = 0.333333f * 3.0f;
    float wet1 = 0;
    float wet2 = 0;
    float dry = 0.0f * 2.0f;
    float width = 1.0f;
    Comb leftCombs[kCombs];
    Comb rightCombs[kCombs];
    AllPass leftAllPasses[kAllPasses];
    AllPass rightAllPasses[kAllPasses];
    SilentLines<float, kLineFloats> lines;
};

} // namespace quorvel
