// Save-state export.
#include <cstring>

#include "core/save_state.h"
#include "plugin/exports.h"
#include "plugin/global_lock.h"
#include "plugin/plugin_state.h"

namespace {

enum FreezeMode : uint32_t { kRestore = 0, kSave = 1, kHeaderOnly = 2 };

} // namespace

QV_EXPORT long QV_PSE SPUfreeze(uint32_t mode, void* record) {
    if (record == nullptr) return 0;
    auto* bytes = static_cast<uint8_t*>(record);
    quorvel::PluginState& state = quorvel::pluginState();

    if (mode == kRestore) {
        {
            quorvel::GlobalLockScope lock;
            quorvel::restoreChipState(state.chip.spu, bytes);
        }
        // The intake takes the lock itself and may wait for room, so the
        // replay runs with the lock released.
        if (uint8_t* xaBlock = quorvel::pendingXaBlock(bytes)) SPUplayADPCMchannel(xaBlock);
        return 1;
    }

    // Any mode other than these three saves over whatever the record held.
    if (mode == kSave) std::memset(bytes, 0, quorvel::SaveStateLayout::kRecordBytes);
    quorvel::writeStateHeader(bytes);
    if (mode == kHeaderOnly) return 1;

    quorvel::GlobalLockScope lock;
    quorvel::saveChipState(state.chip.spu, bytes);
    return 1;
}
