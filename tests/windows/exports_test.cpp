// The exports as a Windows host reaches them: by name through GetProcAddress,
// with the calling convention of their family.
#include <cstdint>
#include <cstring>
#include <string>

#include "check.h"
#include "core/registers.h"
#include "loaded_plugin.h"
#include "quorvel_version.h"

using namespace qvtest;
using namespace quorvel::reg;

namespace {

#if defined(__i386__)
// Calls fn with two 32-bit arguments on the stack and returns how many bytes
// of them the callee removed: 4 per argument for __stdcall, 0 for __cdecl.
// A callee of fewer arguments ignores the rest.
int bytesRemovedByCallee(void* fn, uint32_t first, uint32_t second) {
    // Ends up as the stack pointer after the call minus the one before the two pushes, so it is
    // zero or negative.
    int32_t moved;
    // edi keeps the old stack pointer across the call because both conventions make the callee
    // preserve it. The second argument is pushed first, so the first lies on top as the callee
    // expects. Restoring esp from edi drops whatever the callee left. eax is written only after
    // the inputs have been used, so an input may share it.
    asm volatile(
        "movl %%esp, %%edi\n\t"
        "pushl %[second]\n\t"
        "pushl %[first]\n\t"
        "call *%[fn]\n\t"
        "movl %%esp, %%eax\n\t"
        "subl %%edi, %%eax\n\t"
        "movl %%edi, %%esp\n\t"
        : "=a"(moved)
        : [fn] "r"(fn), [first] "r"(first), [second] "r"(second)
        : "ecx", "edx", "edi", "memory", "cc");
    // The two pushes move the stack by -8. A __cdecl callee leaves it there, 8 - 8 = 0; a
    // __stdcall callee of one argument gives 8 - 4 = 4, and one of two arguments 8 + 0 = 8.
    return 8 + moved;
}
#endif

} // namespace

QV_CASE(EveryExportResolvesByItsUndecoratedName) {
    LoadedPlugin plugin;
    // The constructor has already reported the failed load, so the case just ends.
    if (!plugin.loaded()) return;
    QV_CHECK_EQ(kExportCount, 47);
    // symbol() reports each missing name itself, so one run lists them all.
    for (int i = 0; i < kExportCount; ++i) plugin.symbol(kExportNames[i]);
}

QV_CASE(IdentifiesItself) {
    LoadedPlugin plugin;
    if (!plugin.loaded()) return;
    // Wrapped in std::string so that the text is compared, not the pointers.
    QV_CHECK_EQ(std::string(plugin.pse<const char*>("PSEgetLibName")), std::string("Quorvel SPU Plugin"));
    QV_CHECK_EQ(plugin.pse<unsigned long>("PSEgetLibType"), 4ul);
    // The project's version, one byte each: 1.1.50 reads 0x00010132.
    const unsigned long version = plugin.pse<unsigned long>("PSEgetLibVersion");
    const unsigned long parts[] = {QV_VERSION_MAJOR, QV_VERSION_MINOR, QV_VERSION_PATCH};
    // Unmasked, so a stray bit above the major byte fails too. With 0x00010132 the three checks
    // see 1, 1 and 0x32, which is 50.
    QV_CHECK_EQ(version >> 16, parts[0]);
    QV_CHECK_EQ((version >> 8) & 0xFF, parts[1]);
    QV_CHECK_EQ(version & 0xFF, parts[2]);
    QV_CHECK_EQ(plugin.pse<long>("SPUtest"), 0l);
}

// A host compiled for the other convention would unbalance its stack on every
// call; on x86_64 there is only one convention.
QV_CASE(EachFamilyKeepsItsCallingConvention) {
#if defined(__i386__)
    LoadedPlugin plugin;
    if (!plugin.loaded()) return;
    QV_CHECK_EQ(plugin.quietInit(), 0l);
    struct Convention {
        const char* name;
        uint32_t first, second;
        // Expected count of bytes. A 16-bit parameter still takes a 4-byte slot, hence 8 for
        // SPUwriteRegister and SPUsetPitch.
        int removed;
    };
    // Arguments that change nothing visible: AudioOutMethod 0 keeps SPUasync
    // from advancing, and the written register is plain storage.
    const Convention table[] = {
        {"SPUwriteRegister", voiceAddress(0, kEnvelopeLevel), 0x1234, 8},
        {"SPUreadRegister", voiceAddress(0, kEnvelopeLevel), 0, 4},
        {"SPUasync", 768, 0, 4},
        {"SPUupdate", 0, 0, 0},
        {"SPUgetOne", voiceAddress(0, kPitch), 0, 4},
        {"SPUsetPitch", 0, 0x1000, 8},
        {"SPUplaySample", 0, 0, 4},
        {"SPUplaySector", 0, 0, 0},   // leaves its arguments to the caller
        {"SPU_Read", voiceAddress(0, kEnvelopeLevel), 0, 0},
        {"SPU_Write", voiceAddress(0, kRepeatAddress), 0x0042, 0},
        {"SPU_LoadState", 0, 0, 0},
        {"SPU_SaveState", 0, 0, 0},
    };
    for (const auto& row : table) {
        void* fn = plugin.symbol(row.name);
        // symbol() has reported the missing name; the remaining rows are still worth running.
        if (!fn) continue;
        CapturedStream quiet(1);
        const int removed = bytesRemovedByCallee(fn, row.first, row.second);
        // Puts stdout back before a mismatch is reported.
        quiet.finish();
        if (removed != row.removed)
            fail(__FILE__, __LINE__, std::string(row.name) + " removed " + std::to_string(removed) +
                                         " argument bytes, want " + std::to_string(row.removed));
    }
    // The byte count alone can't show that the arguments arrived in the right order. Reading back
    // the values written by one function of each family does.
    QV_CHECK_EQ(plugin.readRegister(voiceAddress(0, kEnvelopeLevel)), 0x1234);
    QV_CHECK_EQ(plugin.readRegister(voiceAddress(0, kRepeatAddress)), 0x0042);
    plugin.pse<long>("SPUshutdown");
#endif
}

QV_CASE(InitResetsTheChipAndShutdownReturnsZero) {
    LoadedPlugin plugin;
    if (!plugin.loaded()) return;
    CapturedStream out(1);
    const long result = plugin.pse<long>("SPUinit");
    // Finishing here restores stdout before the checks and gives the log with plain newlines,
    // which the search below relies on.
    const std::string log = out.finish();
    QV_CHECK_EQ(result, 0l);
    QV_CHECK(log.find("SPU::writeRegister H_SPUirqAddr value=0000 (00000000)\n") != std::string::npos);
    // After init the end flags of all 24 voices are set: 16 in the low register and 8 in the high
    // one.
    QV_CHECK_EQ(plugin.readRegister(address(kEndFlagsLow)), 0xFFFF);
    QV_CHECK_EQ(plugin.readRegister(address(kEndFlagsHigh)), 0x00FF);
    QV_CHECK_EQ(plugin.readRegister(address(H_SPUctrl)), 0);
    QV_CHECK_EQ(plugin.readRegister(address(kStatus)), 0);
    QV_CHECK_EQ(plugin.pse<long>("SPUshutdown"), 0l);
}

QV_CASE(MovesSoundRamThroughDmaAndTheDataPort) {
    LoadedPlugin plugin;
    if (!plugin.loaded() || plugin.quietInit() != 0) return;
    unsigned short words[4] = {0x1111, 0x2222, 0x3333, 0x4444};
    // The transfer address counts units of 8 bytes: 0x0100 is byte 0x800, as the log line checked
    // below shows.
    plugin.writeRegister(address(kTransferAddress), 0x0100);
    // The size is in words. Four of them fill 0x800 to 0x807 and leave the address at 0x808, where
    // the single SPUwriteDMA word follows.
    plugin.pse<void, unsigned short*, int>("SPUwriteDMAMem", words, 4);
    plugin.pse<void, unsigned short>("SPUwriteDMA", 0x5555);

    // 0x0101 * 8 = 0x808, the place of the 0x5555 just written, so the data port replaces it with
    // 0x6666.
    plugin.writeRegister(address(kTransferAddress), 0x0101);
    plugin.writeRegister(address(kDataPort), 0x6666);
    plugin.writeRegister(address(H_SPUctrl), 0x0010);

    // Transfers advance the address, so it has to go back to the start before reading.
    plugin.writeRegister(address(kTransferAddress), 0x0100);
    unsigned short back[5] = {};
    CapturedStream out(1);
    plugin.pse<void, unsigned short*, int>("SPUreadDMAMem", back, 4);
    QV_CHECK_EQ(out.finish(), std::string("SPU::readDMAMemory addr=000800, size=000008\n"));
    // Continues where the block read stopped, at 0x808.
    back[4] = plugin.pse<unsigned short>("SPUreadDMA");
    QV_CHECK_EQ(back[0], 0x1111);
    QV_CHECK_EQ(back[3], 0x4444);
    QV_CHECK_EQ(back[4], 0x6666);   // the data port overwrote the single DMA word at 0x808
    plugin.pse<long>("SPUshutdown");
}

QV_CASE(KeyOnThroughRegistersShowsInChannelActive) {
    LoadedPlugin plugin;
    if (!plugin.loaded() || plugin.quietInit() != 0) return;
    plugin.writeRegister(voiceAddress(0, kAdsr1), 0x0000);
    // Bits 0 and 2 key on voices 0 and 2, which clears their end flags: 0xFFFF becomes 0xFFFA.
    plugin.writeRegister(address(kKeyOnLow), 0x0005);
    CapturedStream out(1);
    // Called directly, because plugin.readRegister() would throw away the log line this case
    // checks.
    const unsigned short active = plugin.pse<unsigned short, unsigned long>("SPUreadRegister", address(kEndFlagsLow));
    QV_CHECK_EQ(out.finish(), std::string("SPU::readRegister ChannelActive-L value=XXfffa\n"));
    QV_CHECK_EQ(active, 0xFFFA);
    plugin.pse<long>("SPUshutdown");
}

QV_CASE(EmptyExportsChangeNothing) {
    LoadedPlugin plugin;
    if (!plugin.loaded() || plugin.quietInit() != 0) return;
    // Differs from the 0x2000 passed to SPUputOne and SPUsetPitch below, so a write by either
    // would show in the final check.
    plugin.writeRegister(voiceAddress(0, kPitch), 0x1000);
    // Returns 0 although the register holds 0x1000. The extra parentheses keep the macro from
    // splitting its argument at the template's comma.
    QV_CHECK_EQ((plugin.pse<unsigned short, unsigned long>("SPUgetOne", voiceAddress(0, kPitch))), 0);
    plugin.pse<void, unsigned long, unsigned short>("SPUputOne", voiceAddress(0, kPitch), 0x2000);
    plugin.pse<void, int, unsigned short>("SPUsetAddr", 0, 0x100);
    plugin.pse<void, int, unsigned short>("SPUsetPitch", 0, 0x2000);
    plugin.pse<void, int, short>("SPUsetVolumeL", 0, 0x3FFF);
    plugin.pse<void, int, short>("SPUsetVolumeR", 0, 0x3FFF);
    plugin.pse<void, unsigned char>("SPUplaySample", 0);
    // Keying on a voice clears its end flag, so the flags still reading 0xFFFF at the end show
    // that no voice among the first 16 was started.
    plugin.pse<void, unsigned short>("SPUstartChannels1", 0xFFFF);
    plugin.pse<void, unsigned short>("SPUstartChannels2", 0xFFFF);
    plugin.pse<void, unsigned short>("SPUstopChannels1", 0xFFFF);
    plugin.pse<void, unsigned short>("SPUstopChannels2", 0xFFFF);
    unsigned char sector[16] = {};
    // Goes through alt because this export, unlike its neighbours, leaves its arguments to the
    // caller, as the convention table above records.
    plugin.alt<void, unsigned long, unsigned char*>("SPUplaySector", 0, sector);
    QV_CHECK_EQ(plugin.readRegister(voiceAddress(0, kPitch)), 0x1000);
    QV_CHECK_EQ(plugin.readRegister(address(kEndFlagsLow)), 0xFFFF);
    plugin.pse<long>("SPUshutdown");
}

// Hosts have been seen touching the chip around init and shutdown; neither
// side may crash them.
QV_CASE(ChipAccessOutsideInitAndShutdownIsHarmless) {
    LoadedPlugin plugin;
    if (!plugin.loaded()) return;
    // Neither this write nor the DMA below has an SPUinit before it; init must still succeed
    // afterwards.
    plugin.writeRegister(address(kTransferAddress), 0x0010);
    unsigned short word = 0x7777;
    plugin.pse<void, unsigned short*, int>("SPUwriteDMAMem", &word, 1);
    QV_CHECK_EQ(plugin.quietInit(), 0l);
    plugin.pse<long>("SPUshutdown");
    // A second shutdown in a row must return 0 as well.
    QV_CHECK_EQ(plugin.pse<long>("SPUshutdown"), 0l);
    plugin.writeRegister(address(kTransferAddress), 0x0010);
    // Registers still keep what is written to them after shutdown.
    QV_CHECK_EQ(plugin.readRegister(address(kTransferAddress)), 0x0010);
    plugin.pse<void, unsigned short>("SPUwriteDMA", 1);
}
