// The recording file as the loaded plug-in writes it: snapshot, duration,
// then records of the sizes and fields the format gives, each kind only
// while its RecOpt bit is on, and a finished file after SPUclose or
// SPUshutdown.
#include <filesystem>

#include "recording_plugin.h"
#include "stream/xa_block.h"

namespace rectest {
namespace {

constexpr size_t kEvents = 524804;
constexpr size_t kDuration = 524800;
constexpr size_t kRegisters = 524288;

using RecordingLayout = RecordingPlugin;

TEST_F(RecordingLayout, SnapshotHoldsRamAndRegistersAtTheStartAndTheDurationAtTheStop) {
    load("RecOpt=0\n");
    // Before SPUopen, so the snapshot has them: words from byte 0x1000 and a
    // voice pitch; control in DMA-write mode, which the consistent start
    // normalises to mode 0, with the transfer address as the DMA left it.
    write(hostReg(0xDA6), 0x0200);
    writeDma({0xBEEF, 1, 2, 3});
    write(hostVoiceReg(1, 0x4), 0x1234);
    write(hostReg(0xDAA), 0x0020);
    open();
    write(hostVoiceReg(1, 0x4), 0x0800);
    render(300);
    close();

    const std::string bytes = recorded();
    ASSERT_EQ(bytes.size(), kEvents);
    EXPECT_EQ(le16(bytes, 0x1000), 0xBEEF);
    EXPECT_EQ(le16(bytes, kRegisters + 0x14), 0x1234);   // 0x1F801C14: the later write is not in it
    EXPECT_EQ(le16(bytes, kRegisters + 0x1A6), 0x0201);
    EXPECT_EQ(le16(bytes, kRegisters + 0x1AA), 0x0000);
    EXPECT_EQ(le32(bytes, kDuration), 300u);
}

TEST_F(RecordingLayout, RegisterWritesOnlyWithBitZero) {
    load("RecOpt=1\n");
    open();
    render(5);
    write(0x1F801D80, 0x3FFF);
    read(0x1F801D80);
    write(0x1F801D82, 0x1234);   // the same sample: the same time
    render(2);
    write(0x1F801D84, 0x0001);
    close();

    const std::string bytes = recorded();
    ASSERT_EQ(bytes.size(), kEvents + 3 * 11);
    struct Record {
        uint32_t time, address;
        uint16_t value;
    };
    const Record expected[] = {{5, 0x1F801D80, 0x3FFF}, {5, 0x1F801D82, 0x1234}, {7, 0x1F801D84, 0x0001}};
    for (size_t i = 0; i < 3; ++i) {
        const size_t at = kEvents + 11 * i;
        EXPECT_EQ(le32(bytes, at), expected[i].time) << i;
        EXPECT_EQ(bytes[at + 4], 0) << i;
        EXPECT_EQ(le32(bytes, at + 5), expected[i].address) << i;
        EXPECT_EQ(le16(bytes, at + 9), expected[i].value) << i;
    }
    EXPECT_EQ(le32(bytes, kDuration), 7u);
}

TEST_F(RecordingLayout, EachKindHasItsSizeAndFields) {
    load("RecOpt=62\n");   // all but register writes
    open();
    write(hostReg(0xDA6), 0x0100);                     // not recorded
    read(0x1F801DAE);                               // 9
    std::vector<unsigned short> words(0x400);
    for (size_t i = 0; i < words.size(); ++i) words[i] = static_cast<unsigned short>(i * 3);
    writeDma(words);                                // 9 + 2,048
    get<void(unsigned short)>("SPUwriteDMA")(0xCAFE);   // 11
    get<unsigned short()>("SPUreadDMA")();          // 9
    quiet([&] { get<void(unsigned short*, int)>("SPUreadDMAMem")(words.data(), 16); });   // 9
    quorvel::XaBlock block{};
    block.sampleRate = 37800;
    block.stereo = 1;
    block.sampleCount = 8064;                       // the host's block then reads 2016
    get<void(void*)>("SPUplayADPCMchannel")(&block);    // 32,805
    block.sampleCount = 0;
    get<void(void*)>("SPUplayADPCMchannel")(&block);    // 32,805 all the same
    std::vector<short> sector(1176, 7);
    get<void(short*, int)>("SPUplayCDDAchannel")(sector.data(), 2352);   // 9 + 2,352
    close();

    const std::string bytes = recorded();
    size_t at = kEvents;
    auto expectRecord = [&](int type, size_t size, uint32_t field) {
        ASSERT_LE(at + size, bytes.size()) << "type " << type;
        EXPECT_EQ(le32(bytes, at), 0u);
        EXPECT_EQ(bytes[at + 4], type);
        if (type != 4) {
            EXPECT_EQ(le32(bytes, at + 5), field) << "type " << type;
        }
        at += size;
    };
    expectRecord(1, 9, 0x1F801DAE);
    expectRecord(2, 2057, 0x400);
    EXPECT_EQ(le16(bytes, at - 2), 0x3FF * 3);
    expectRecord(2, 11, 1);
    EXPECT_EQ(le16(bytes, at - 2), 0xCAFE);
    expectRecord(3, 9, 1);
    expectRecord(3, 9, 16);
    expectRecord(4, 32805, 0);
    EXPECT_EQ(le32(bytes, at - 32800 + 12), 8064u);   // as it arrived
    expectRecord(4, 32805, 0);
    expectRecord(5, 2361, 2352);
    EXPECT_EQ(le16(bytes, at - 2), 7);
    EXPECT_EQ(at, bytes.size());
}

TEST_F(RecordingLayout, ShutdownWithoutCloseFinishesTheFile) {
    load("RecOpt=1\n");
    open();
    render(1000);
    write(0x1F801D80, 0x0100);
    get<long()>("SPUshutdown")();
    const std::string bytes = recorded();
    EXPECT_EQ(bytes.size(), kEvents + 11);
    EXPECT_EQ(le32(bytes, kDuration), 1000u);
    // The output is still open; close it as a host would, then TearDown's
    // shutdown.
    quiet([&] { get<long()>("SPUinit")(); });
    close();
}

// A pending data-port word keeps the transfer from settling: after the wait
// the plug-in records anyway and says so.
TEST_F(RecordingLayout, RecordsAnywayWhenTheTransferDoesNotSettle) {
    load("RecOpt=1\n");
    write(hostReg(0xDA8), 0x1111);
    testing::internal::CaptureStderr();
    open();
    const std::string said = testing::internal::GetCapturedStderr();
    close();
    EXPECT_NE(said.find("might lack consistency"), std::string::npos) << said;
    EXPECT_EQ(recorded().size(), kEvents);
}

// Neither a file that cannot be created nor a device that is full starts a
// recording; the host goes on as before.
TEST_F(RecordingLayout, NoRecordingWhenTheFileCannotBeWritten) {
    struct Case {
        std::string path, says;
    };
    const Case cases[] = {
        {scratch / "no-such-folder/run.spu", "cannot create"},
        {"/dev/full", "writing the snapshot failed"},
    };
    for (const Case& c : cases) {
        load("RecOpt=63\n", c.path);
        testing::internal::CaptureStderr();
        open();
        write(0x1F801D80, 0x0100);
        EXPECT_EQ(read(0x1F801D80), 0x0100);
        render(10);
        close();
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find("spuQuorvel: cannot record"), std::string::npos) << said;
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
        unload();
    }
    EXPECT_FALSE(std::filesystem::exists(scratch / "no-such-folder"));
}

} // namespace
} // namespace rectest
