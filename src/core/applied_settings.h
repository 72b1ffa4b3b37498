#pragma once
#include <cstdint>

namespace quorvel {

// The running copies of the settings that the core, the Mixer, the reverb,
// the stream intake and the recorder read while running. All zero until the
// first apply; the settings apply step is their only writer.
struct AppliedSettings {
    int32_t outputDevice = 0;        // AudioDevice
    int32_t bufferSize = 0;          // SoundBufferSize, KiB
    int32_t asyncMode = 0;           // AsyncMode, forced 0 below AudioOutMethod 2
    int32_t xaWait = 0;              // WaitForXABufferIsFree, forced 0 from AudioOutMethod 2
    int32_t cacheVagDecode = 0;      // CacheVagDecode
    int32_t finetune = 0;            // Finetune
    int32_t finetuneFactor = 0;      // 2^(Finetune/120) * 32767, truncated
    int32_t reverbType = 0;          // ReverbType
    int32_t recOpt = 0;              // RecOpt
    int32_t waitForCpu = 0;          // SPUIRQWaitCPUAction
    int32_t forceFlag7 = 0;          // SPUIRQForceInterruptFlag7
};

} // namespace quorvel
