// Writes the seed corpora of the export and recording fuzzers, one file a
// seed, named after the test case it replays: for export_calls the sessions
// of the plug-in's tests (tests/plugin, tests/stream, tests/voice) in that
// fuzzer's program format; for recording_reader the recordings of the
// recorder's tests (tests/recorder), good and bad.
//
//   make_seeds DIRECTORY    (writes DIRECTORY/export_calls, DIRECTORY/recording_reader)
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/save_state.h"
#include "export_program.h"
#include "recorder/recording_format.h"

namespace {

using namespace quorvel::fuzz;

// Session bytes (export_program.h).
constexpr uint8_t kPsemu = 0;
constexpr uint8_t kNeverOpened = 1;
constexpr uint8_t kAltFamily = 2;
constexpr uint8_t kSmooth = 3 << 2;
constexpr uint8_t kWait = 6 << 2;
constexpr uint8_t kUpdateBeforeRead = 1 << 5;
constexpr uint8_t kWaitForCpu = 1 << 6;
constexpr uint8_t kCache = 1 << 7;
constexpr uint8_t kHardwareReverb = 4;
constexpr uint8_t kBuffer4KiB = 2 << 3;
constexpr uint32_t kNtscAsyncCycles = 49358;

constexpr uint8_t kRecordEverything = 1 | 0x3F << 1;

ProgramWriter session(uint8_t sessionByte, uint8_t chipByte = kHardwareReverb, uint8_t finetune = 0,
                      uint8_t recording = 0) {
    ProgramWriter w;
    w.u8(sessionByte).u8(chipByte).u8(finetune).u8(recording);
    return w;
}

ProgramWriter& write(ProgramWriter& w, uint32_t offset, uint32_t value) {
    return w.op(kWriteRegister).u16(offset - 0xC00).u16(value);
}

// Voice 0 resting on the block at the IRQ address (the re-entrant callback
// cases): every frame with the flag clear raises the interrupt.
ProgramWriter& restOnTheIrqBlock(ProgramWriter& w) {
    write(w, 0xDA4, 0x0200);
    write(w, 0xC04, 0x0000);
    write(w, 0xC06, 0x0200);
    write(w, 0xDAA, 0x0040);
    return write(w, 0xD88, 0x0001);
}

std::vector<uint8_t> acknowledgeThen(const std::vector<uint8_t>& more) {
    ProgramWriter script;
    write(script, 0xDAA, 0x0000);
    write(script, 0xDAA, 0x0040);
    return script.append(more).bytes;
}

ProgramWriter& callback(ProgramWriter& w, const std::vector<uint8_t>& script) {
    return w.op(kRegisterCallback).u8(2).u8(static_cast<uint32_t>(script.size())).append(script);
}

ProgramWriter& drive(ProgramWriter& w, int times, Op how = kAsync) {
    for (int i = 0; i < times; ++i) {
        w.op(how);
        if (how == kAsync) w.u32(kNtscAsyncCycles);
    }
    return w;
}

// An ADPCM sample of blocks with the loop flags the voice tests use: start
// (4), plain, end and repeat (3).
ProgramWriter& uploadLoopedSample(ProgramWriter& w, uint32_t unit) {
    write(w, 0xDA6, unit);
    w.op(kWriteDmaMem).u16(24);
    for (int block = 0; block < 3; ++block) {
        const uint32_t flags = block == 0 ? 0x04 : block == 2 ? 0x03 : 0x00;
        w.u16(0x0040 | flags << 8);
        for (int i = 0; i < 7; ++i) w.u16(0x1357 + 0x1111 * static_cast<uint32_t>(i + block));
    }
    return w;
}

ProgramWriter& keyOn(ProgramWriter& w, int voice, uint32_t startUnit, uint32_t pitch) {
    const uint32_t base = 0xC00 + 16u * static_cast<uint32_t>(voice);
    write(w, base + 0x0, 0x3FFF);
    write(w, base + 0x2, 0x3FFF);
    write(w, base + 0x4, pitch);
    write(w, base + 0x6, startUnit);
    write(w, base + 0x8, 0x00FF);
    write(w, base + 0xA, 0x0000);
    const uint32_t bit = 1u << (voice % 16);
    return write(w, voice < 16 ? 0xD88 : 0xD8A, bit);
}

ProgramWriter& playXa(ProgramWriter& w, uint32_t rate, uint32_t stereo, uint32_t count, bool misaligned = false) {
    return w.op(kPlayXa).u32(rate).u32(stereo).u32(count).u8(3).u8(misaligned ? 1 : 0);
}

struct Seed {
    std::string name;
    std::vector<uint8_t> bytes;
};

std::vector<Seed> seeds() {
    std::vector<Seed> out;
    auto add = [&out](const char* name, const ProgramWriter& w) { out.push_back({name, w.bytes}); };

    {   // Re-entrant callbacks: reentrant_callback_test.cpp, one seed per handler.
        ProgramWriter read;
        read.op(kReadRegister).u16(0xDAE - 0xC00);
        ProgramWriter async;
        async.op(kAsync).u32(kNtscAsyncCycles);
        ProgramWriter update;
        update.op(kUpdate);
        ProgramWriter render;
        render.op(kRender).u16(64).u8(0);
        ProgramWriter reopen;
        reopen.op(kOpenClose).op(kOpenClose);
        struct Handler {
            const char* name;
            uint8_t sessionByte;
            const ProgramWriter& body;
            Op drive;
        } handlers[] = {{"reentrant_read_with_update_before_register_access", kUpdateBeforeRead, read, kAsync},
                        {"reentrant_async", 0, async, kAsync},
                        {"reentrant_update", 0, update, kUpdate},
                        {"reentrant_render", 0, render, kAsync},
                        {"reentrant_close_and_open", 0, reopen, kAsync}};
        for (const Handler& h : handlers) {
            ProgramWriter w = session(h.sessionByte);
            restOnTheIrqBlock(w);
            callback(w, acknowledgeThen(h.body.bytes));
            drive(w, 20, h.drive);
            add(h.name, w);
        }
        ProgramWriter dma;
        dma.op(kWriteDmaMem).u16(8);
        for (int i = 0; i < 8; ++i) dma.u16(0);
        ProgramWriter w = session(kWaitForCpu);
        restOnTheIrqBlock(w);
        callback(w, acknowledgeThen(dma.bytes));
        drive(w, 20);
        add("reentrant_dma_under_wait_for_cpu", w);
    }
    {   // plugin_load_test.cpp: DMA and the data port.
        ProgramWriter w = session(kNeverOpened);
        write(w, 0xDA6, 0x0100);
        w.op(kWriteDmaMem).u16(4).u16(0x1111).u16(0x2222).u16(0x3333).u16(0x4444);
        w.op(kWriteDma).u16(0x5555);
        write(w, 0xDA6, 0x0101);
        write(w, 0xDA8, 0x6666);
        write(w, 0xDAA, 0x0010);
        write(w, 0xDA6, 0x0100);
        w.op(kReadDmaMem).u16(4).op(kReadDma);
        w.op(kWriteDmaMem).u16(0).op(kReadDmaMem).u16(0);
        add("dma_and_data_port", w);
    }
    {   // render_test.cpp and mixer_render_test.cpp: a voice, an interrupt in frame 10.
        ProgramWriter w = session(kNeverOpened | kWaitForCpu);
        uploadLoopedSample(w, 0x200);
        write(w, 0xDA4, 0x1000);
        write(w, 0xDAA, 0x0040);
        keyOn(w, 0, 0x200, 11000);
        w.op(kRegisterCallback).u8(1).u8(0);
        w.op(kRender).u16(100).u8(3).op(kRender).u16(100).u8(0).op(kRender).u16(0).u8(1);
        add("render_interrupt_in_frame_ten", w);
    }
    {   // open_close_threads_test.cpp and plugin_stream_test.cpp: XA and CD-DA intake,
        // recorded as recording_layout_test.cpp records every kind.
        ProgramWriter w = session(kPsemu, kHardwareReverb, 0, kRecordEverything);
        playXa(w, 37800, 1, 2016);
        playXa(w, 18900, 0, 8064, true);   // the full-sector count, in a byte buffer
        playXa(w, 44100, 2, 100);          // refused: no such layout
        playXa(w, 0, 1, 2016);
        w.op(kPlayCdda).u32(2352).u8(0).op(kPlayCdda).u32(2351).u8(0).op(kPlayCdda).u32(0x80000010).u8(0);
        w.op(kPlayCdda).u32(4096).u8(1);
        drive(w, 30);
        write(w, 0xDB0, 0x7FFF);
        write(w, 0xDB2, 0x7FFF);
        drive(w, 30);
        add("xa_and_cdda_intake", w);
    }
    {   // freeze_test.cpp: save, header only, restore, a pending XA block.
        ProgramWriter w = session(kPsemu);
        uploadLoopedSample(w, 0x200);
        keyOn(w, 1, 0x200, 0x1000);
        drive(w, 4);
        w.op(kFreezeHeader).op(kFreezeSave).op(kFreezeOtherMode).u32(7);
        w.op(kFreezeRestore).u8(0);
        const uint32_t xa = quorvel::SaveStateLayout::kXaBlock;
        w.op(kFreezeRestore).u8(4);
        w.u32(xa).u32(37800).u8(4);
        w.u32(xa + 8).u32(1).u8(4);
        w.u32(xa + 12).u32(2016).u8(4);
        w.u32(20).u32(0xFFFF).u8(2);   // a mirror entry
        drive(w, 4);
        add("freeze_save_and_restore", w);
    }
    {   // alt_family_test.cpp: the SPU_ family over host RAM.
        ProgramWriter w = session(kAltFamily);
        w.op(kAltWrite).u16(0xDA6 - 0xC00).u32(0x0100);
        w.op(kAltDmaExec).u32(0x80100000).u32(0x00040010).u8(1);
        w.op(kAltWrite).u16(0xDA6 - 0xC00).u32(0x0100);
        w.op(kAltDmaExec).u32(0x801FFF00).u32(0x00040010).u8(0);
        w.op(kAltDmaExec).u32(0).u32(0xFFFFFFFF).u8(0);
        w.op(kAltDmaExec).u32(0).u32(0x00010001).u8(2).u32(0x01000202);
        w.op(kAltRead).u16(0xDAE - 0xC00);
        w.op(kAltPlayStream).u32(44100).u32(2).op(kAltPlayStream).u32(0).u32(1);
        w.op(kAltAbout).op(kAltStates);
        for (int i = 0; i < 3; ++i) w.op(kAltTimeAdapter);
        w.op(kOpenClose).op(kOpenClose).op(kAltTimeAdapter);
        add("alt_family_over_host_ram", w);
    }
    {   // host_clock_test.cpp and mixer_advance_test.cpp: pacing and odd cycle counts.
        for (uint8_t mode : {uint8_t(0), kSmooth, kWait}) {
            ProgramWriter w = session(kPsemu | mode, kHardwareReverb | kBuffer4KiB);
            uploadLoopedSample(w, 0x200);
            keyOn(w, 2, 0x200, 0x0800);
            w.op(kAsync).u32(767).op(kAsync).u32(1).op(kAsync).u32(0xFFFFFFFF).op(kAsync).u32(0x7FFFFFFF);
            w.op(kAsync).u32(0x80000000).op(kUpdate).op(kUpdate);
            drive(w, 40);
            w.op(kOpenClose).op(kAsync).u32(kNtscAsyncCycles).op(kOpenClose);
            drive(w, 10);
            add(mode == 0 ? "pacing_simple" : mode == kSmooth ? "pacing_smooth" : "pacing_wait", w);
        }
    }
    {   // engine_digest_test.cpp: every reverb engine, noise, pitch modulation, cache.
        for (uint8_t reverb = 0; reverb < 8; ++reverb) {
            ProgramWriter w = session(kNeverOpened | (reverb % 2 ? kCache : 0), reverb | 0x80, 20);
            uploadLoopedSample(w, 0x200);
            write(w, 0xDA2, 0xE000);           // work area
            for (uint32_t r = 0xDC0; r < 0xE00; r += 2) write(w, r, 0x1000 + r);
            write(w, 0xD84, 0x3000);
            write(w, 0xD86, 0x3000);
            write(w, 0xD80, 0x3FFF);
            write(w, 0xD82, 0x3FFF);
            write(w, 0xD90, 0x0004);           // pitch modulation on voice 2
            write(w, 0xD94, 0x0002);           // noise on voice 1
            write(w, 0xD98, 0x0007);           // reverb on voices 0-2
            write(w, 0xDAA, 0xC0FF);
            for (int voice = 0; voice < 4; ++voice) keyOn(w, voice, 0x200, 0x0800 + 0x400 * voice);
            for (int i = 0; i < 6; ++i) w.op(kRender).u16(512).u8(0);
            write(w, 0xD8C, 0x000F);           // key off
            w.op(kRender).u16(1024).u8(0);
            out.push_back({"engine_reverb_type_" + std::to_string(reverb), w.bytes});
        }
    }
    {   // The empty exports and the CD-DA volume function (plugin_load_test.cpp).
        ProgramWriter w = session(kPsemu);
        w.op(kEmptyExports).op(kRegisterCddaVolume);
        add("empty_exports", w);
    }
    return out;
}

// A recording's events as the recording fuzzer reads them: a mode byte
// (even: behind a zero snapshot), the duration, then the records.
class RecordingWriter {
public:
    explicit RecordingWriter(int32_t duration) {
        bytes.push_back(0);
        put32(static_cast<uint32_t>(duration));
    }
    RecordingWriter& event(int32_t time, quorvel::recording::EventType type) {
        put32(static_cast<uint32_t>(time));
        bytes.push_back(static_cast<uint8_t>(type));
        return *this;
    }
    RecordingWriter& put16(uint32_t v) {
        bytes.push_back(static_cast<uint8_t>(v));
        bytes.push_back(static_cast<uint8_t>(v >> 8));
        return *this;
    }
    RecordingWriter& put32(uint32_t v) { return put16(v).put16(v >> 16); }
    RecordingWriter& fill(size_t count, uint8_t value) {
        bytes.insert(bytes.end(), count, value);
        return *this;
    }

    std::vector<uint8_t> bytes;
};

std::vector<Seed> recordingSeeds() {
    using quorvel::recording::EventType;
    using quorvel::recording::kXaBlockBytes;
    std::vector<Seed> out;
    {   // Each kind once, two of them in the same sample (recording_layout_test.cpp).
        RecordingWriter w(4410);
        w.event(0, EventType::kRegisterWrite).put32(0x1F801D88).put16(0x0001);
        w.event(0, EventType::kRegisterRead).put32(0x1F801DAE);
        w.event(10, EventType::kDmaWrite).put32(4).put16(1).put16(2).put16(3).put16(4);
        w.event(20, EventType::kDmaRead).put32(4);
        w.event(30, EventType::kXaSector).put32(37800).put32(4).put32(1).put32(2016).fill(kXaBlockBytes - 16, 7);
        w.event(40, EventType::kCddaSector).put32(2352).fill(2352, 9);
        out.push_back({"every_kind", w.bytes});
    }
    {   // Bad recordings (replay_test.cpp's table): cut short, back in time, unknown kind, huge counts.
        RecordingWriter cut(100);
        cut.event(5, EventType::kDmaWrite).put32(1000).put16(1);
        out.push_back({"dma_write_cut_short", cut.bytes});
        RecordingWriter back(100);
        back.event(50, EventType::kRegisterRead).put32(0x1F801C00).event(49, EventType::kRegisterRead).put32(0);
        out.push_back({"back_in_time", back.bytes});
        RecordingWriter unknown(100);
        unknown.event(1, static_cast<EventType>(6)).put32(0);
        out.push_back({"unknown_kind", unknown.bytes});
        RecordingWriter huge(100);
        huge.event(1, EventType::kCddaSector).put32(0xFFFFFFFF).event(2, EventType::kDmaWrite).put32(0x80000000);
        out.push_back({"huge_counts", huge.bytes});
        RecordingWriter header(0);
        header.put32(7);
        out.push_back({"header_cut_short", header.bytes});
    }
    // A file shorter than the snapshot (odd mode byte: the input is the file).
    out.push_back({"shorter_than_the_snapshot", std::vector<uint8_t>(100, 1)});
    return out;
}

void writeAll(const std::filesystem::path& directory, const std::vector<Seed>& all) {
    std::filesystem::create_directories(directory);
    for (const Seed& seed : all) {
        std::ofstream(directory / seed.name, std::ios::binary)
            .write(reinterpret_cast<const char*>(seed.bytes.data()), static_cast<std::streamsize>(seed.bytes.size()));
    }
    std::printf("%zu seeds in %s\n", all.size(), directory.c_str());
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds DIRECTORY\n");
        return 2;
    }
    const std::filesystem::path directory = argv[1];
    writeAll(directory / "export_calls", seeds());
    writeAll(directory / "recording_reader", recordingSeeds());
    return 0;
}
