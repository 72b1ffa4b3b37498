// The plug-in's exports driven by a hostile host: each input is one session
// (export_program.h) from SPUinit (or SPU_Open) to SPUshutdown (or
// SPU_Close), with the output opened on the host-driven clock over a
// DirectSound device that finds no sound card, so nothing runs but the
// calls themselves. Buffers are sized exactly as the calls say, so
// AddressSanitizer sees any access past what the host gave; interrupt
// callbacks call back into the exports, and one that comes back inside
// itself ends the run.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/save_state.h"
#include "export_program.h"
#include "plugin/exports.h"
#include "plugin/plugin_state.h"
#include "stream/xa_block.h"

namespace {

using namespace quorvel::fuzz;
using quorvel::SaveStateLayout;
using quorvel::XaBlock;

constexpr unsigned long kWindow = 0x1F801C00;
constexpr size_t kMaxOps = 256;
// Calls that mix or move a block of audio or memory (SPUasync, SPUupdate,
// render, XA, CD-DA, DMA of many words) each take far longer than the rest;
// a session makes at most this many, so every input runs in milliseconds.
constexpr int kMaxBulkCalls = 8;
constexpr int kMaxCallbacks = 32;   // scripts per session; later interrupts run none
constexpr uint32_t kHostRamBytes = 0x200000;
constexpr int32_t kMaxCddaBytes = 0x9000;   // past the intake's 32 KiB limit
constexpr size_t kStreamBytes = 8064;

std::filesystem::path home;
std::filesystem::path settingsFile;
std::filesystem::path recordingFile;   // in memory where there is a /dev/shm

void removeTemporaries() {
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    std::filesystem::remove(recordingFile, ignored);
}

// The host's memory that outlives a session: made once (a fresh 2.5 MiB a
// session would cost more than the session), cleared where a session wrote.
struct HostMemory {
    std::vector<uint8_t> record = std::vector<uint8_t>(SaveStateLayout::kRecordBytes, 0);
    std::vector<uint8_t> edited = std::vector<uint8_t>(SaveStateLayout::kRecordBytes, 0);   // restored from
    std::vector<uint8_t> ram = std::vector<uint8_t>(kHostRamBytes, 0);
    bool recordWritten = false;
    bool ramWritten = false;

    void clearWhatWasWritten() {
        if (recordWritten) std::fill(record.begin(), record.end(), 0);
        if (ramWritten) std::fill(ram.begin(), ram.end(), 0);
        recordWritten = ramWritten = false;
    }
};

// What the session has open and holds for the host.
struct Session {
    explicit Session(HostMemory& m) : memory(m) {}
    HostMemory& memory;
    bool alt = false;
    bool open = false;
    std::vector<uint8_t> script;
    int callbacks = 0;
    int depth = 0;
    int bulkCalls = 0;
    void* hostRecord[13] = {};

    bool bulkCallAllowed() { return ++bulkCalls <= kMaxBulkCalls; }
};
Session* session = nullptr;

void run(ProgramReader& in, bool inCallback);

void countInterrupt() { ++session->callbacks; }

void scriptedInterrupt() {
    // The plug-in mixes nothing inside the callback, so it never calls it
    // again from inside: if it does, that is the fault this run has found.
    if (session->depth > 0) __builtin_trap();
    if (++session->callbacks > kMaxCallbacks) return;
    ++session->depth;
    const std::vector<uint8_t> script = session->script;   // the script may register another
    ProgramReader in(script.data(), script.size());
    run(in, true);
    --session->depth;
}

// The SPU_ family's notification, with host addresses: the range it names
// is never longer than the host's RAM (its end may wrap past 2^32 with it).
void memoryChanged(uint32_t start, uint32_t end) {
    if (end - start > kHostRamBytes) __builtin_trap();
}

unsigned long registerAddress(uint16_t offset) { return kWindow + (offset % 0x400u); }

void openOutput() {
    if (session->open) return;
    if (session->alt) {
        session->hostRecord[0] = session->memory.ram.data();
        session->hostRecord[11] = reinterpret_cast<void*>(&memoryChanged);
        SPU_Open(session->hostRecord);
    } else {
        SPUopen();
    }
    session->open = true;
}

void closeOutput() {
    if (!session->open) return;
    if (session->alt) {
        SPU_Close();
    } else {
        SPUclose();
    }
    session->open = false;
}

void playXa(ProgramReader& in, bool call) {
    const uint32_t rate = in.u32();
    const uint32_t stereo = in.u32();
    const uint32_t count = in.u32();
    const uint8_t pattern = in.u8();
    const bool misaligned = in.u8() & 1;
    // Exactly one block, at an odd address when asked: a host's byte buffer.
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[sizeof(XaBlock) + 1]);
    uint8_t* at = bytes.get() + (misaligned ? 1 : 0);
    std::memcpy(at + 0, &rate, 4);
    std::memset(at + 4, 0, 4);
    std::memcpy(at + 8, &stereo, 4);
    std::memcpy(at + 12, &count, 4);
    for (size_t i = 16; i < sizeof(XaBlock); ++i) at[i] = static_cast<uint8_t>(i * pattern + (i >> 8));
    if (call) SPUplayADPCMchannel(at);
}

void playCdda(ProgramReader& in, bool call) {
    const uint32_t raw = in.u32();
    const bool null = in.u8() & 1;
    const int32_t count = (raw & 0x80000000u) ? -static_cast<int32_t>(raw & 0x7FFFFFFFu)
                                              : static_cast<int32_t>(raw % (kMaxCddaBytes + 1));
    std::vector<uint8_t> bytes(count > 0 ? static_cast<size_t>(count) : 0);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
    short* samples = null || bytes.empty() ? nullptr : reinterpret_cast<short*>(bytes.data());
    if (call) SPUplayCDDAchannel(samples, count);
}

void restoreEdited(ProgramReader& in, bool call) {
    std::vector<uint8_t>& edited = session->memory.edited;
    edited = session->memory.record;
    const int edits = in.u8() % 17;
    for (int e = 0; e < edits; ++e) {
        const uint32_t offset = in.u32() % SaveStateLayout::kRecordBytes;
        const uint32_t value = in.u32();
        const uint32_t width = in.u8() % 4 + 1;
        for (uint32_t b = 0; b < width && offset + b < edited.size(); ++b) {
            edited[offset + b] = static_cast<uint8_t>(value >> (8 * b));
        }
    }
    if (call) SPUfreeze(0, edited.data());
}

void registerCallback(ProgramReader& in) {
    const uint8_t kind = in.u8() % 3;
    const size_t length = in.u8() % (kMaxScriptBytes + 1);
    std::vector<uint8_t> script = in.bytes(length);
    if (kind == 2) session->script = std::move(script);
    SPUregisterCallback(kind == 0 ? nullptr : kind == 1 ? countInterrupt : scriptedInterrupt);
}

void altDmaExec(ProgramReader& in, bool call) {
    const uint32_t address = in.u32();
    // Bounded: at most 255 words a block, 15 blocks (7,650 halfwords); the
    // clip at the end of host RAM still comes with addresses near its end.
    const uint32_t block = in.u32() & 0x000F00FFu;
    const uint8_t channel = in.u8() % 3;
    const uint32_t control = channel == 0 ? 0x01000200u : channel == 1 ? 0x01000201u : in.u32();
    // The family needs its host record: only after SPU_Open.
    if (!call || !session->alt || !session->open) return;
    session->memory.ramWritten = true;
    SPU_DmaExec(address, block, control);
}

void altPlayStream(ProgramReader& in, bool call) {
    const uint32_t frequency = in.u32();
    const uint32_t channels = in.u32() % 4;
    std::vector<uint8_t> pcm(kStreamBytes);
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<uint8_t>(i * 13);
    if (call) SPU_PlayStream(pcm.data(), static_cast<int>(frequency), static_cast<int>(channels));
}

void emptyExports() {
    uint8_t sector[2352] = {};
    SPUgetOne(kWindow);
    SPUputOne(kWindow, 1);
    SPUsetAddr(0, 1);
    SPUsetPitch(0, 1);
    SPUsetVolumeL(0, 1);
    SPUsetVolumeR(0, 1);
    SPUplaySample(0);
    SPUstartChannels1(1);
    SPUstartChannels2(1);
    SPUstopChannels1(1);
    SPUstopChannels2(1);
    SPUplaySector(0, sector);
}

void run(ProgramReader& in, bool inCallback) {
    for (size_t ops = 0; !in.done() && ops < kMaxOps; ++ops) {
        const auto op = static_cast<Op>(in.u8() % kOpCount);
        const bool bulk = op == kWriteDmaMem || op == kReadDmaMem || op == kAsync || op == kUpdate ||
                          op == kRender || op == kPlayXa || op == kPlayCdda || op == kFreezeSave ||
                          op == kFreezeOtherMode || op == kFreezeRestore || op == kAltDmaExec ||
                          op == kAltPlayStream || op == kAltTimeAdapter;
        // Its operands are read all the same, so the rest of the input keeps its meaning.
        const bool skip = bulk && !session->bulkCallAllowed();
        switch (op) {
        case kWriteRegister: {
            const unsigned long address = registerAddress(in.u16());
            SPUwriteRegister(address, in.u16());
            break;
        }
        case kReadRegister: SPUreadRegister(registerAddress(in.u16())); break;
        case kWriteDma: SPUwriteDMA(in.u16()); break;
        case kReadDma: SPUreadDMA(); break;
        case kWriteDmaMem: {
            std::vector<unsigned short> words(in.u16() % 2049);
            for (auto& word : words) word = in.u16();
            if (!skip) SPUwriteDMAMem(words.empty() ? nullptr : words.data(), static_cast<int>(words.size()));
            break;
        }
        case kReadDmaMem: {
            std::vector<unsigned short> words(in.u16() % 2049);
            if (!skip) SPUreadDMAMem(words.empty() ? nullptr : words.data(), static_cast<int>(words.size()));
            break;
        }
        case kAsync: {
            const uint32_t cycles = in.u32();
            if (!skip) SPUasync(cycles);
            break;
        }
        case kUpdate:
            if (!skip) SPUupdate();
            break;
        case kRender: {
            const int frames = in.u16() % 301;
            const int byteCount = frames * 4 + in.u8() % 4;
            std::vector<uint8_t> buffer(static_cast<size_t>(byteCount));
            if (!skip) SPUrender(reinterpret_cast<short*>(buffer.data()), byteCount);
            break;
        }
        case kPlayXa: playXa(in, !skip); break;
        case kPlayCdda: playCdda(in, !skip); break;
        case kFreezeSave:
            if (skip) break;
            session->memory.recordWritten = true;
            SPUfreeze(1, session->memory.record.data());
            break;
        case kFreezeHeader: {
            std::unique_ptr<uint8_t[]> header(new uint8_t[16]);   // what hosts pass for mode 2
            SPUfreeze(2, header.get());
            break;
        }
        case kFreezeOtherMode: {
            const uint32_t mode = in.u32();
            if (mode > 2 && !skip) {
                session->memory.recordWritten = true;
                SPUfreeze(mode, session->memory.record.data());
            }
            break;
        }
        case kFreezeRestore: restoreEdited(in, !skip); break;
        case kRegisterCallback: registerCallback(in); break;
        case kOpenClose:
            if (inCallback) {
                // Refused inside the callback: the session stays as it was.
                if (!session->open) {
                    SPUopen();
                } else if (session->alt) {
                    SPU_Close();
                } else {
                    SPUclose();
                }
            } else if (session->open) {
                closeOutput();
            } else {
                openOutput();
            }
            break;
        case kAltRead: SPU_Read(registerAddress(in.u16())); break;
        case kAltWrite: {
            const unsigned long address = registerAddress(in.u16());
            SPU_Write(address, in.u32());
            break;
        }
        case kAltDmaExec: altDmaExec(in, !skip); break;
        case kAltPlayStream: altPlayStream(in, !skip); break;
        case kAltAbout: {
            std::unique_ptr<uint8_t[]> info(new uint8_t[1156]);
            SPU_About(info.get());
            break;
        }
        case kAltTimeAdapter:
            if (!skip) SPU_GetCallBack()();
            break;
        case kAltStates: {
            uint8_t state[16] = {};
            SPU_LoadState(state);
            SPU_SaveState(state);
            break;
        }
        case kRegisterCddaVolume: SPUregisterCDDAVolume(nullptr); break;
        case kEmptyExports: emptyExports(); break;
        case kOpCount: break;
        }
    }
}

// The session's settings, as the host's user left them in the file.
void writeSettings(uint8_t sessionByte, uint8_t chipByte, uint8_t finetuneByte, uint8_t recordingByte) {
    static const int kAsyncModes[8] = {0, 0, 0, 2, 2, 2, 1, 5};   // Wait sleeps: rarely; 5 names no mode
    static const int kBufferKiB[4] = {1, 2, 4, 8};
    // Every engine, the echo only the file reaches, and two values that name none.
    static const int kReverbTypes[8] = {0, 1, 2, 3, 4, 99, 5, -1};
    const int asyncMode = kAsyncModes[(sessionByte >> 2) & 7];
    const int finetune = (chipByte & 0x80) ? static_cast<int8_t>(finetuneByte) * 3 : 0;
    std::ofstream out(settingsFile, std::ios::trunc);
    out << "AudioDevice=0\n"
        << "AudioOutMethod=" << ((chipByte & 0x40) ? 3 : 2) << "\n"
        << "AsyncMode=" << asyncMode << "\n"
        // Wait pacing sleeps up to half a buffer: the smallest one keeps it short.
        << "SoundBufferSize=" << (asyncMode == 1 ? 1 : kBufferKiB[(chipByte >> 3) & 3]) << "\n"
        << "UpdateBeforeRegisterAccess=" << ((sessionByte >> 5) & 1) << "\n"
        << "SPUIRQWaitCPUAction=" << ((sessionByte >> 6) & 1) << "\n"
        << "CacheVagDecode=" << ((sessionByte >> 7) & 1) << "\n"
        << "ReverbType=" << kReverbTypes[chipByte & 7] << "\n"
        << "SPUIRQForceInterruptFlag7=" << ((chipByte >> 5) & 1) << "\n"
        << "Finetune=" << finetune << "\n"
        << "RecOpt=" << ((recordingByte >> 1) & 0x3F) << "\n";
}

// State the plug-in keeps for the life of the library, which a host that
// loaded it afresh would find at its start values.
void forgetEarlierSessions() {
    quorvel::PluginState& s = quorvel::pluginState();
    s.hostClock.asyncSeen = false;
    s.hostClock.countedCalls = 0;
    s.mixer.pendingFrames = 0;
    s.mixer.cycleAccumulator = 0;
    s.mixer.samplesPerCycle = quorvel::Mixer::kDefaultSamplesPerCycle;
    s.mixer.smoothRate = quorvel::kOutputRate;
    s.mixer.smoothTime = 0;
    s.mixer.pendingIrq = 0;
    s.mixer.waitingForCpu = false;
    s.mixer.irqCallback = nullptr;
    s.cddaVolume = nullptr;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A private home: the settings file, and an ALSA whose default PCM does
    // not exist, so the DirectSound device fails at once on every machine.
    std::string pattern = (std::filesystem::temp_directory_path() / "quorvel-fuzz-XXXXXX").string();
    const std::filesystem::path root = mkdtemp(pattern.data());
    home = root;
    std::atexit(removeTemporaries);
    std::filesystem::create_directories(root / "config" / "spuQuorvel");
    std::filesystem::create_directories(root / "home");
    std::ofstream(root / "home" / ".asoundrc") << "pcm.!default { type hw card 99 }\n";
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    setenv("HOME", (root / "home").c_str(), 1);
    settingsFile = root / "config" / "spuQuorvel" / "spuQuorvel.cfg";
    recordingFile = (std::filesystem::exists("/dev/shm") ? std::filesystem::path("/dev/shm") : root) /
                    ("quorvel-fuzz-" + std::to_string(getpid()) + ".spu");
    // The chip's log lines would only slow the run down.
    if (!std::freopen("/dev/null", "w", stdout)) return 1;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ProgramReader in(data, size);
    const uint8_t sessionByte = in.u8();
    const uint8_t chipByte = in.u8();
    const uint8_t finetuneByte = in.u8();
    const uint8_t recordingByte = in.u8();
    writeSettings(sessionByte, chipByte, finetuneByte, recordingByte);
    // The recorder's hooks in the exports, from the first SPUopen to its
    // SPUclose. Only that open records: the start of a recording waits up to
    // 100 ms for a quiet data port, which a later open may not find.
    if (recordingByte & 1) setenv("QUORVEL_RECORD", recordingFile.c_str(), 1);
    forgetEarlierSessions();

    static HostMemory memory;
    memory.clearWhatWasWritten();
    Session current(memory);
    session = &current;
    const int family = sessionByte & 3;
    current.alt = family == 2;
    if (!current.alt) SPUinit();
    if (family != 1) openOutput();
    unsetenv("QUORVEL_RECORD");
    run(in, false);
    if (current.alt) {
        if (current.open) {
            closeOutput();
        } else {
            SPUshutdown();   // SPU_Close was called; nothing left open
        }
    } else {
        closeOutput();
        SPUregisterCallback(nullptr);
        SPUshutdown();
    }
    session = nullptr;
    return 0;
}
