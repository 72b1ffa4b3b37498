/*
 * Loads the built plug-in with dlopen and checks its exports from outside, through C signatures
 * looked up by name. The fixture opens the library before a test and closes it afterwards, but it
 * neither starts nor stops the chip. A test that needs the chip calls init() first and SPUshutdown
 * itself before it ends. What the plug-in prints on standard output counts as behaviour too, so
 * several tests capture it and compare the text.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <string>

#include "core/registers.h"
#include "quorvel_version.h"

namespace {

using namespace quorvel::reg;

// Drives the built plug-in the way a Linux host does: dlopen and exports only.
class LoadedPlugin : public testing::Test {
protected:
    void SetUp() override {
        // RTLD_NOW resolves the undefined functions at load, so a missing one fails here instead
        // of in the middle of a test.
        handle = dlopen(QUORVEL_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << dlerror();
    }
    void TearDown() override {
        // TearDown also runs when the ASSERT in SetUp has failed, and then there is no handle to
        // close.
        if (handle) dlclose(handle);
    }

    // Fn is the function's plain type, such as long(). dlsym knows only names, so nothing checks
    // that type against the export, and it must match exactly.
    template <typename Fn>
    Fn* get(const char* name) {
        void* symbol = dlsym(handle, name);
        EXPECT_NE(symbol, nullptr) << name;
        return reinterpret_cast<Fn*>(symbol);
    }

    // SPUinit prints the register writes of its reset. They are kept in initLog so that a test can
    // search them. Google Test allows one stdout capture at a time, so no capture may be open when
    // this is called.
    long init() {
        testing::internal::CaptureStdout();
        const long result = get<long()>("SPUinit")();
        initLog = testing::internal::GetCapturedStdout();
        return result;
    }
    void writeRegister(unsigned long address, unsigned short value) {
        get<void(unsigned long, unsigned short)>("SPUwriteRegister")(address, value);
    }
    unsigned short readRegister(unsigned long address) {
        return get<unsigned short(unsigned long)>("SPUreadRegister")(address);
    }

    void* handle = nullptr;
    std::string initLog;
};

TEST_F(LoadedPlugin, IdentifiesItself) {
    EXPECT_STREQ(get<const char*()>("PSEgetLibName")(), "Quorvel SPU Plugin");
    EXPECT_EQ(get<unsigned long()>("PSEgetLibType")(), 4ul);
    // The project's version, one byte each: 1.1.50 reads 0x00010132.
    const unsigned long version = get<unsigned long()>("PSEgetLibVersion")();
    const unsigned long parts[] = {QV_VERSION_MAJOR, QV_VERSION_MINOR, QV_VERSION_PATCH};
    // The top part is compared without a mask, so bits above the major number must be zero as
    // well.
    EXPECT_EQ(version >> 16, parts[0]);
    EXPECT_EQ((version >> 8) & 0xFF, parts[1]);
    EXPECT_EQ(version & 0xFF, parts[2]);
    EXPECT_EQ(get<long()>("SPUtest")(), 0);
}

TEST_F(LoadedPlugin, InitResetsTheChipAndShutdownReturnsZero) {
    ASSERT_EQ(init(), 0);
    EXPECT_NE(initLog.find("SPU::writeRegister H_SPUirqAddr value=0000 (00000000)\n"), std::string::npos);
    testing::internal::CaptureStdout();
    // With no voice keyed on, the 24 flags read as ones: 16 in the low register and 8 in the high
    // one. The capture keeps the line printed by such a read out of the test output.
    EXPECT_EQ(readRegister(address(kEndFlagsLow)), 0xFFFF);
    EXPECT_EQ(readRegister(address(kEndFlagsHigh)), 0x00FF);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(readRegister(address(H_SPUctrl)), 0);
    EXPECT_EQ(readRegister(address(kStatus)), 0);
    EXPECT_EQ(get<long()>("SPUshutdown")(), 0);
}

TEST_F(LoadedPlugin, MovesSoundRamThroughDmaAndTheDataPort) {
    ASSERT_EQ(init(), 0);
    unsigned short words[4] = {0x1111, 0x2222, 0x3333, 0x4444};
    // The register counts in units of 8 bytes: 0x0100 * 8 = 0x800. The four words fill 0x800 to
    // 0x807 and the single DMA word follows at 0x808.
    writeRegister(address(kTransferAddress), 0x0100);
    get<void(unsigned short*, int)>("SPUwriteDMAMem")(words, 4);
    get<void(unsigned short)>("SPUwriteDMA")(0x5555);

    writeRegister(address(kTransferAddress), 0x0101);
    writeRegister(address(kDataPort), 0x6666);
    writeRegister(address(H_SPUctrl), 0x0010);

    // Transfers move the address on, so it goes back to the start before reading. Reading four
    // words (8 bytes) leaves it at 0x808, where SPUreadDMA picks up the fifth.
    writeRegister(address(kTransferAddress), 0x0100);
    unsigned short back[5] = {};
    testing::internal::CaptureStdout();
    get<void(unsigned short*, int)>("SPUreadDMAMem")(back, 4);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "SPU::readDMAMemory addr=000800, size=000008\n");
    back[4] = get<unsigned short()>("SPUreadDMA")();
    EXPECT_EQ(back[0], 0x1111);
    EXPECT_EQ(back[3], 0x4444);
    EXPECT_EQ(back[4], 0x6666);   // the data port overwrote the single DMA word at 0x808
    get<long()>("SPUshutdown")();
}

// A null buffer with a positive count: no word moves and the transfer
// address stays where it was.
TEST_F(LoadedPlugin, DmaWithANullBufferMovesNothing) {
    ASSERT_EQ(init(), 0);
    writeRegister(0x1F801DA6, 0x0100);
    get<void(unsigned short*, int)>("SPUwriteDMAMem")(nullptr, 64);
    testing::internal::CaptureStdout();
    get<void(unsigned short*, int)>("SPUreadDMAMem")(nullptr, 64);
    // The address still shows 0x800, which proves that the null write before it did not advance.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "SPU::readDMAMemory addr=000800, size=000000\n");
    unsigned short word = 0x1234;
    // Written without setting the address again, so this also checks the null read: had that moved
    // on by 64 words, this word would land at 0x880 and not be found at 0x800.
    get<void(unsigned short*, int)>("SPUwriteDMAMem")(&word, 1);
    writeRegister(0x1F801DA6, 0x0100);
    EXPECT_EQ(get<unsigned short()>("SPUreadDMA")(), 0x1234);
    get<long()>("SPUshutdown")();
}

TEST_F(LoadedPlugin, KeyOnThroughRegistersShowsInChannelActive) {
    ASSERT_EQ(init(), 0);
    writeRegister(voiceAddress(0, kAdsr1), 0x0000);
    writeRegister(address(kKeyOnLow), 0x0005);
    testing::internal::CaptureStdout();
    // Key-on value 0x0005 selects voices 0 and 2, and their bits drop out of the flags: 0xFFFF
    // without 0x0005 is 0xFFFA.
    EXPECT_EQ(readRegister(address(kEndFlagsLow)), 0xFFFA);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "SPU::readRegister ChannelActive-L value=XXfffa\n");
    writeRegister(voiceAddress(0, kEnvelopeLevel), 0x1234);
    EXPECT_EQ(readRegister(voiceAddress(0, kEnvelopeLevel)), 0x1234);
    get<long()>("SPUshutdown")();
}

TEST_F(LoadedPlugin, EmptyExportsChangeNothing) {
    ASSERT_EQ(init(), 0);
    // A known pitch comes first, so that the 0x2000 passed to SPUputOne and SPUsetPitch would show
    // in the final read. Likewise, a SPUstartChannels1 that worked would clear low flags.
    writeRegister(voiceAddress(0, kPitch), 0x1000);
    EXPECT_EQ(get<unsigned short(unsigned long)>("SPUgetOne")(voiceAddress(0, kPitch)), 0);
    get<void(unsigned long, unsigned short)>("SPUputOne")(voiceAddress(0, kPitch), 0x2000);
    get<void(int, unsigned short)>("SPUsetAddr")(0, 0x100);
    get<void(int, unsigned short)>("SPUsetPitch")(0, 0x2000);
    get<void(int, short)>("SPUsetVolumeL")(0, 0x3FFF);
    get<void(int, short)>("SPUsetVolumeR")(0, 0x3FFF);
    get<void(unsigned char)>("SPUplaySample")(0);
    get<void(unsigned short)>("SPUstartChannels1")(0xFFFF);
    get<void(unsigned short)>("SPUstartChannels2")(0xFFFF);
    get<void(unsigned short)>("SPUstopChannels1")(0xFFFF);
    get<void(unsigned short)>("SPUstopChannels2")(0xFFFF);
    unsigned char sector[16] = {};
    get<void(unsigned long, unsigned char*)>("SPUplaySector")(0, sector);
    EXPECT_EQ(readRegister(voiceAddress(0, kPitch)), 0x1000);
    testing::internal::CaptureStdout();
    EXPECT_EQ(readRegister(address(kEndFlagsLow)), 0xFFFF);
    testing::internal::GetCapturedStdout();
    get<long()>("SPUshutdown")();
}

// Hosts have been seen touching the chip around init and shutdown; neither
// side may crash them.
TEST_F(LoadedPlugin, ChipAccessOutsideInitAndShutdownIsHarmless) {
    writeRegister(address(kTransferAddress), 0x0010);
    unsigned short word = 0x7777;
    get<void(unsigned short*, int)>("SPUwriteDMAMem")(&word, 1);
    ASSERT_EQ(init(), 0);
    get<long()>("SPUshutdown")();
    // A second shutdown in a row must report success too.
    EXPECT_EQ(get<long()>("SPUshutdown")(), 0);
    writeRegister(address(kTransferAddress), 0x0010);
    EXPECT_EQ(readRegister(address(kTransferAddress)), 0x0010);
    get<void(unsigned short)>("SPUwriteDMA")(1);
}

} // namespace
