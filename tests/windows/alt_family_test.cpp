// The second family as its Windows hosts use it: __cdecl entries, a host
// record of pointer-sized fields with the RAM base, the memory-change
// notification and the window, and DMA by raw channel parameters.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "check.h"
#include "core/registers.h"
#include "loaded_plugin.h"

using namespace qvtest;
using namespace quorvel::reg;

namespace {

constexpr uint32_t kChipToHost = 0x01000200;
constexpr uint32_t kHostToChip = 0x01000201;

struct Notification {
    int calls = 0;
    uint32_t start = 0, end = 0;
    uint16_t firstWordThen = 0;   // what host RAM held when notified
};
Notification notified;
const uint8_t* hostRam = nullptr;

void __cdecl memoryChanged(uint32_t start, uint32_t end) {
    ++notified.calls;
    notified.start = start;
    notified.end = end;
    std::memcpy(&notified.firstWordThen, hostRam + (start & 0x1FFFFF), 2);
}

} // namespace

QV_CASE(SecondFamilyOpensMovesDmaThroughHostRamAndCloses) {
    deleteSettingsKey();
    writeSetting("AudioOutMethod", 2);   // no clock thread racing the checks
    LoadedPlugin plugin;
    if (!plugin.loaded()) return;
    std::vector<uint8_t> ram(0x200000, 0);
    hostRam = ram.data();
    void* record[16] = {};
    record[0] = ram.data();
    record[11] = reinterpret_cast<void*>(&memoryChanged);
    record[12] = GetDesktopWindow();

    CapturedStream quiet(1);
    QV_CHECK_EQ((plugin.alt<long, void*>("SPU_Open", record)), 0l);
    // 0x10 words of 32 bits in 1 block: 32 halfwords from 0x80100000 to the
    // transfer address 0x1000.
    for (int i = 0; i < 32; ++i) {
        const uint16_t word = static_cast<uint16_t>(0xA000 + i);
        std::memcpy(&ram[0x100000 + 2 * i], &word, 2);
    }
    plugin.alt<void, unsigned long, unsigned long>("SPU_Write", address(kTransferAddress), 0x0200);
    plugin.alt<long, uint32_t, uint32_t, uint32_t>("SPU_DmaExec", 0x80100000u, 0x00010010u, kHostToChip);
    QV_CHECK_EQ(notified.calls, 0);

    const uint16_t marker = 0x5A5A;
    std::memcpy(&ram[0x180000], &marker, 2);
    plugin.alt<void, unsigned long, unsigned long>("SPU_Write", address(kTransferAddress), 0x0200);
    plugin.alt<long, uint32_t, uint32_t, uint32_t>("SPU_DmaExec", 0x00180000u, 0x00010010u, kChipToHost);
    quiet.finish();
    QV_CHECK_EQ(notified.calls, 1);
    QV_CHECK_EQ(notified.start, 0x00180000u);
    QV_CHECK_EQ(notified.end, 0x00180040u);
    QV_CHECK_EQ(notified.firstWordThen, marker);   // notified before the data arrived
    QV_CHECK(std::memcmp(&ram[0x180000], &ram[0x100000], 64) == 0);

    QV_CHECK_EQ((plugin.alt<unsigned long, unsigned long>("SPU_Read", address(kTransferAddress))), 0x0200ul);
    using TimeAdapter = void(__cdecl*)();
    const auto tick = plugin.alt<TimeAdapter>("SPU_GetCallBack");
    QV_CHECK(tick != nullptr);
    if (tick) tick();
    QV_CHECK_EQ(plugin.alt<long>("SPU_Close"), 0l);
    deleteSettingsKey();
}

QV_CASE(AboutRecordOfTheSecondFamilyFillsExactly1156Bytes) {
    LoadedPlugin plugin;
    if (!plugin.loaded()) return;
    unsigned char record[1156 + 4];
    std::memset(record, 0xAA, sizeof record);
    plugin.alt<void, void*>("SPU_About", record);
    QV_CHECK_EQ(record[0], 0x02);
    QV_CHECK_EQ(record[1], 0x50);
    QV_CHECK_EQ(record[2], 0x01);
    QV_CHECK_EQ(record[3], 0x01);
    QV_CHECK_EQ(std::string(reinterpret_cast<char*>(record + 4)), std::string("Keldaran"));
    QV_CHECK_EQ(std::string(reinterpret_cast<char*>(record + 68)), std::string("Quorvel SPU Plugin"));
    QV_CHECK_EQ(record[1155], 0);
    QV_CHECK_EQ(record[1156], 0xAA);
}
