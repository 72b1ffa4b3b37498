#pragma once
#include <cstdint>

namespace quorvel {

// The thirteen stored settings, in stored order. Field names are the stored
// value names. A plain record, so the plug-in can edit a copy and publish it
// whole under its lock.
struct SettingsRecord {
    int32_t AudioDevice = 0;
    int32_t SoundBufferSize = 0;
    int32_t AudioOutMethod = 0;
    int32_t AsyncMode = 0;
    int32_t ShowRealtimeConfigWindow = 0;
    int32_t WaitForXABufferIsFree = 0;
    int32_t CacheVagDecode = 0;
    int32_t Finetune = 0;
    int32_t ReverbType = 0;
    int32_t RecOpt = 0;
    int32_t UpdateBeforeRegisterAccess = 0;
    int32_t SPUIRQWaitCPUAction = 0;
    int32_t SPUIRQForceInterruptFlag7 = 0;
};

} // namespace quorvel
