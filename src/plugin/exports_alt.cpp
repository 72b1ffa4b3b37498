// The second plug-in convention: thin adapters onto the PSEmu exports.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "core/chip_constants.h"
#include "plugin/exports.h"
#include "plugin/plugin_state.h"
#include "stream/xa_block.h"

namespace {

using MemoryChanged = quorvel::AltHostState::MemoryChanged;

// The host record is a row of pointer-sized fields: the RAM base is field 0,
// the memory-change notification field 11, the window field 12. On 32-bit
// builds those are the host's byte offsets 0, 44 and 48.
#if defined(_WIN32)
long openOutput(void* window) { return SPUopen(window); }
#else
// Linux hosts give SPUopen no window; the record's handle has no use here.
long openOutput(void*) { return SPUopen(); }
#endif

constexpr size_t kRamBaseField = 0;
constexpr size_t kMemoryChangedField = 11;
constexpr size_t kWindowField = 12;

constexpr uint32_t kHostRamBytes = 0x200000;
constexpr uint32_t kHostAddressMask = kHostRamBytes - 1;
constexpr uint32_t kChipToHost = 0x01000200;
constexpr uint32_t kHostToChip = 0x01000201;
constexpr uint32_t kFrameCycles = quorvel::kCpuCyclesPerSecond / 60;   // one video frame at 60 Hz
constexpr int32_t kStreamBytes = quorvel::XaBlock::kFullSectorBytes;

quorvel::AltHostState& altHost() { return quorvel::pluginState().altHost; }

// Read byte-wise: the host's record carries no alignment promise.
template <typename T>
T hostField(size_t field) {
    T value{};
    if (const uint8_t* record = altHost().record.load()) {
        std::memcpy(&value, record + field * sizeof(void*), sizeof value);
    }
    return value;
}

// The SPU interrupt is bit 9 of the host's interrupt word, but no field of
// the host record and no entry of this family says where that word lives.
// Writing through a guessed address would corrupt the host, so the adapter
// stays silent: the chip still raises its IRQ flag (status bit 6), which the
// host can poll, and the adapter keeps other callbacks from being reached.
void interruptAdapter(void) {}

void QV_ALT timeAdapter(void) { SPUasync(kFrameCycles); }

constexpr uint32_t kBounceHalfwords = 2048;

// The chip's transfers work on halfwords. An odd host address cannot be one,
// so its data goes through an aligned copy, a piece at a time.
void transfer(uint32_t direction, uint8_t* host, uint32_t count) {
    if (reinterpret_cast<uintptr_t>(host) % alignof(unsigned short) == 0) {
        auto* words = reinterpret_cast<unsigned short*>(host);
        if (direction == kChipToHost) {
            SPUreadDMAMem(words, static_cast<int>(count));
        } else {
            SPUwriteDMAMem(words, static_cast<int>(count));
        }
        return;
    }
    unsigned short bounce[kBounceHalfwords];
    for (uint32_t done = 0; done < count;) {
        const uint32_t piece = std::min(count - done, kBounceHalfwords);
        uint8_t* at = host + static_cast<size_t>(done) * 2;
        if (direction == kChipToHost) {
            SPUreadDMAMem(bounce, static_cast<int>(piece));
            std::memcpy(at, bounce, piece * 2);
        } else {
            std::memcpy(bounce, at, piece * 2);
            SPUwriteDMAMem(bounce, static_cast<int>(piece));
        }
        done += piece;
    }
}

// The information record SPU_About copies out.
struct AboutRecord {
    uint8_t kind[4];
    char author[64];
    char name[64];
    char webAddress[1024];
};
static_assert(sizeof(AboutRecord) == 1156);

constexpr AboutRecord kAbout = {{0x02, 0x50, 0x01, 0x01}, "Keldaran", "Quorvel SPU Plugin", "https://quorvel.invalid/spu"};

} // namespace

QV_EXPORT long QV_ALT SPU_Open(void* record) {
    altHost().record.store(static_cast<const uint8_t*>(record));
    if (SPUinit() != 0) return -1;
    altHost().memoryChanged.store(hostField<MemoryChanged>(kMemoryChangedField));
    SPUregisterCallback(interruptAdapter);
    return openOutput(hostField<void*>(kWindowField)) != 0 ? -1 : 0;
}

QV_EXPORT long QV_ALT SPU_Close(void) {
    SPUclose();
    SPUshutdown();
    return 0;
}

QV_EXPORT unsigned long QV_ALT SPU_Read(unsigned long address) { return SPUreadRegister(address); }

QV_EXPORT void QV_ALT SPU_Write(unsigned long address, unsigned long value) {
    SPUwriteRegister(address, static_cast<unsigned short>(value));
}

QV_EXPORT long QV_ALT SPU_DmaExec(uint32_t address, uint32_t blockControl, uint32_t channelControl) {
    if (channelControl != kChipToHost && channelControl != kHostToChip) return 0;
    auto* ram = hostField<uint8_t*>(kRamBaseField);
    if (ram == nullptr) return 0;

    // Block size in 32-bit words times block count, as halfwords; clipped to
    // the end of the host's 2 MiB so a large count never leaves its RAM.
    const uint64_t halfwords = uint64_t{blockControl & 0xFFFF} * (blockControl >> 16) * 2;
    const uint32_t offset = address & kHostAddressMask;
    const auto count = static_cast<uint32_t>(std::min<uint64_t>(halfwords, (kHostRamBytes - offset) / 2));

    // Before the transfer and outside the lock: the host may drop what it
    // derived from this range.
    if (channelControl == kChipToHost) {
        if (MemoryChanged changed = altHost().memoryChanged.load()) changed(address, address + count * 2);
    }
    transfer(channelControl, ram + offset, count);
    return 0;
}

QV_EXPORT long QV_ALT SPU_PlayStream(void* pcm, int frequency, int channels) {
    if (pcm == nullptr || frequency == 0 || channels == 0) return 0;
    // Only the header and the PCM are filled; the intake reads no further.
    quorvel::XaBlock block;
    block.sampleRate = frequency;
    block.bitsPerSample = 4;
    // Wrapping keeps a nonsense channel count defined; the intake refuses it.
    block.stereo = static_cast<int32_t>(static_cast<uint32_t>(channels) - 1u);
    block.sampleCount = channels > 0 && channels < 32 ? kStreamBytes >> channels : 0;
    std::memcpy(block.samples, pcm, kStreamBytes);
    SPUplayADPCMchannel(&block);
    return 0;
}

QV_EXPORT long QV_ALT SPU_Configure(void) { return SPUconfigure() != 0 ? -1 : 0; }

QV_EXPORT void QV_ALT SPU_About(void* info) {
    if (info != nullptr) std::memcpy(info, &kAbout, sizeof kAbout);
}

QV_EXPORT quorvel::AltTimeAdapter QV_ALT SPU_GetCallBack(void) { return timeAdapter; }

// Save states of this convention go through SPUfreeze; these leave the
// host's arguments alone.
QV_EXPORT void QV_ALT SPU_LoadState(void* /*state*/) {}
QV_EXPORT void QV_ALT SPU_SaveState(void* /*state*/) {}
