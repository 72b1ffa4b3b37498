// The plug-in under hosts that drive it from several threads at once.
//
//   host_stress cycles N     N SPUopen/SPUclose cycles for every clock and
//                            device while a second host thread hammers
//                            registers, DMA, XA, CD-DA and SPUasync; reports
//                            the time per cycle and the resident memory at the
//                            start, after 10 % of the cycles and at the end.
//   host_stress clocks S     how much of real time the Thread and Timer clocks
//                            keep over S seconds while a host thread writes
//                            registers in bursts once per video frame, or in a
//                            busy loop (interrupts seen against interrupts due).
//
// Not a test of speed: the test command runs the cycles briefly under
// ThreadSanitizer, which watches every interleaving it sees; the figures are
// for a person. The devices play into ALSA's null PCM and SDL's dummy driver.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "stream/xa_block.h"
#include "support/host_plugin.h"

namespace {

using namespace quorvel::test;
using Clock = std::chrono::steady_clock;

const char* const kClockNames[] = {"Thread", "Timer", "SPUasync"};
const char* const kDeviceNames[] = {"DirectSound", "SDL", "Wave Mapper"};

// The exports a host calls, looked up once.
struct Exports {
    long (*init)();
    long (*open)();
    long (*close)();
    long (*shutdown)();
    void (*registerCallback)(void (*)());
    void (*writeRegister)(unsigned long, unsigned short);
    unsigned short (*readRegister)(unsigned long);
    void (*writeDmaMem)(unsigned short*, int);
    void (*readDmaMem)(unsigned short*, int);
    void (*playXa)(void*);
    void (*playCdda)(short*, int);
    void (*async)(uint32_t);

    bool find(const HostLibrary& lib) {
        init = lib.find<long()>("SPUinit");
        open = lib.find<long()>("SPUopen");
        close = lib.find<long()>("SPUclose");
        shutdown = lib.find<long()>("SPUshutdown");
        registerCallback = lib.find<void(void (*)())>("SPUregisterCallback");
        writeRegister = lib.find<void(unsigned long, unsigned short)>("SPUwriteRegister");
        readRegister = lib.find<unsigned short(unsigned long)>("SPUreadRegister");
        writeDmaMem = lib.find<void(unsigned short*, int)>("SPUwriteDMAMem");
        readDmaMem = lib.find<void(unsigned short*, int)>("SPUreadDMAMem");
        playXa = lib.find<void(void*)>("SPUplayADPCMchannel");
        playCdda = lib.find<void(short*, int)>("SPUplayCDDAchannel");
        async = lib.find<void(uint32_t)>("SPUasync");
        return init && open && close && shutdown && registerCallback && writeRegister && readRegister &&
               writeDmaMem && readDmaMem && playXa && playCdda && async;
    }
};
Exports spu;

long residentKiB() {
    long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        long size = 0;
        if (std::fscanf(statm, "%ld %ld", &size, &pages) != 2) pages = 0;
        std::fclose(statm);
    }
    return pages * (sysconf(_SC_PAGESIZE) / 1024);
}

// The chip's chatter on standard output is not the report's: it goes to
// /dev/null, the report to standard error.
void silenceStandardOutput() {
    std::fflush(stdout);
    if (!std::freopen("/dev/null", "w", stdout)) std::perror("host_stress: /dev/null");
}

std::unique_ptr<quorvel::XaBlock> stereoSector() {
    auto block = std::make_unique<quorvel::XaBlock>();
    std::memset(block.get(), 0, sizeof *block);
    block->sampleRate = 37800;
    block->stereo = 1;
    block->sampleCount = 2016;
    for (int i = 0; i < 2 * 2016; ++i) block->samples[i] = static_cast<int16_t>(i % 2 ? -3000 : 3000);
    return block;
}

// The second host thread of the cycles run: an emulator's core, which does
// not stop for the output opening and closing.
class Hammer {
public:
    Hammer() : thread_([this] { run(); }) {}
    ~Hammer() {
        quit_ = true;
        thread_.join();
    }
    uint64_t rounds() const { return rounds_; }
    void waitForRounds(uint64_t count) const {
        const uint64_t target = rounds_ + count;
        while (rounds_ < target && !quit_) std::this_thread::yield();
    }

private:
    void run() {
        auto xa = stereoSector();
        std::vector<short> cdda(2352 / 2, 1000);
        std::vector<unsigned short> words(256);
        for (uint32_t round = 0; !quit_; ++round) {
            for (int voice = 0; voice < 24; ++voice) {
                spu.writeRegister(hostVoiceReg(voice, 0x4), static_cast<unsigned short>(0x400 + voice * 64));
                spu.writeRegister(hostVoiceReg(voice, 0x6), 0x0200);
                spu.writeRegister(hostVoiceReg(voice, 0x0), 0x3FFF);
                spu.writeRegister(hostVoiceReg(voice, 0x2), 0x3FFF);
            }
            spu.writeRegister(kHostKeyOn, static_cast<unsigned short>(1u << (round % 16)));
            spu.readRegister(hostReg(0xDAE));
            spu.writeRegister(hostReg(0xDA6), 0x0200);
            spu.writeDmaMem(words.data(), static_cast<int>(words.size()));
            spu.writeRegister(hostReg(0xDA6), 0x0200);
            spu.readDmaMem(words.data(), static_cast<int>(words.size()));
            if (round % 4 == 0) spu.playXa(xa.get());
            if (round % 4 == 2) spu.playCdda(cdda.data(), static_cast<int>(cdda.size() * 2));
            spu.async(kNtscAsyncCycles);
            ++rounds_;
        }
    }

    std::atomic<bool> quit_{false};
    std::atomic<uint64_t> rounds_{0};
    std::thread thread_;
};

int runCycles(const PluginHome& home, int cyclesPerKind) {
    struct Kind {
        int clock;
        int device;
        double msPerCycle;
        long tenthKiB;  // resident memory after 10 % of this kind's cycles
        long endKiB;    // and after the last of them
    };
    std::vector<Kind> kinds;
    for (int clock = 0; clock < 3; ++clock) {
        for (int device = 0; device < 3; ++device) kinds.push_back({clock, device, 0.0, 0, 0});
    }
    const int total = cyclesPerKind * static_cast<int>(kinds.size());
    const int tenth = std::max(1, total / 10);
    const int kindTenth = std::max(1, cyclesPerKind / 10);
    const long startKiB = residentKiB();
    long tenthKiB = startKiB;
    int done = 0;
    uint64_t hammerRounds = 0;

    for (Kind& kind : kinds) {
        home.writeSettings("AudioOutMethod=" + std::to_string(kind.clock) + "\nAudioDevice=" +
                           std::to_string(kind.device) + "\nSoundBufferSize=16\nWaitForXABufferIsFree=1\n");
        spu.init();
        spu.registerCallback(nullptr);
        const auto began = Clock::now();
        {
            Hammer hammer;
            for (int cycle = 0; cycle < cyclesPerKind; ++cycle) {
                spu.open();
                hammer.waitForRounds(2);
                spu.close();
                hammer.waitForRounds(1);
                if (++done == tenth) tenthKiB = residentKiB();
                if (cycle + 1 == kindTenth) kind.tenthKiB = residentKiB();
            }
            kind.endKiB = residentKiB();
            hammerRounds += hammer.rounds();
        }
        kind.msPerCycle = std::chrono::duration<double, std::milli>(Clock::now() - began).count() / cyclesPerKind;
        spu.shutdown();
    }
    const long endKiB = residentKiB();

    std::fprintf(stderr, "host_stress: %d open/close cycles (%d per clock and device), %llu host rounds\n", total,
                 cyclesPerKind, static_cast<unsigned long long>(hammerRounds));
    // Each kind's memory after a tenth of its cycles and after the last: a
    // leak per cycle shows as a kind whose figures part; what the first use of
    // a device maps (SDL, ALSA) shows once, as a step between kinds.
    for (const Kind& kind : kinds) {
        std::fprintf(stderr, "  %-8s clock, %-11s  %8.2f ms per cycle, %6ld KiB after 10 %%, %6ld KiB after all\n",
                     kClockNames[kind.clock], kDeviceNames[kind.device], kind.msPerCycle, kind.tenthKiB,
                     kind.endKiB);
    }
    std::fprintf(stderr, "  resident memory: %ld KiB at the start, %ld KiB after %d cycles, %ld KiB at the end\n",
                 startKiB, tenthKiB, tenth, endKiB);
    return 0;
}

// Clocks run: the capture buffers meet the IRQ address once every 512
// frames; the handler acknowledges each interrupt, so they count mixed time.
std::atomic<int> interrupts{0};
void countAndAcknowledge() {
    ++interrupts;
    spu.writeRegister(hostReg(0xDAA), 0x0000);
    spu.writeRegister(hostReg(0xDAA), 0x0040);
}

enum class Pattern { Idle, Bursts, Busy };
const char* const kPatternNames[] = {"no host thread", "bursts per video frame", "busy loop"};

// What the host thread does: a burst of 300 register accesses, a sample
// upload by DMA and the frame's SPUasync once per video frame (60 Hz), or
// accesses and uploads without pause.
void hostPattern(Pattern pattern, const std::atomic<bool>& quit) {
    auto access = [](int i) {
        spu.writeRegister(hostVoiceReg(i % 24, 0x0), static_cast<unsigned short>(i & 0x3FFF));
        if (i % 8 == 0) spu.readRegister(hostVoiceReg(i % 24, 0xC));
    };
    // A sample upload far from the IRQ address, which it must not meet.
    std::vector<unsigned short> sample(512);
    auto upload = [&sample] {
        spu.writeRegister(hostReg(0xDA6), 0x8000);
        spu.writeDmaMem(sample.data(), static_cast<int>(sample.size()));
    };
    auto next = Clock::now();
    for (int i = 0; !quit; ++i) {
        if (pattern == Pattern::Busy) {
            access(i);
            upload();
            continue;
        }
        for (int n = 0; n < 300; ++n) access(i * 300 + n);
        upload();
        spu.async(564480);
        next += std::chrono::microseconds(16667);
        std::this_thread::sleep_until(next);
    }
}

int runClocks(const PluginHome& home, double seconds) {
    std::fprintf(stderr, "host_stress: interrupts seen of those due in %.1f s (one per 512 frames)\n", seconds);
    for (int clock = 0; clock < 2; ++clock) {
        for (Pattern pattern : {Pattern::Idle, Pattern::Bursts, Pattern::Busy}) {
            home.writeSettings("AudioOutMethod=" + std::to_string(clock) + "\nAudioDevice=0\n");
            spu.init();
            spu.registerCallback(countAndAcknowledge);
            spu.writeRegister(hostReg(0xDA4), 0x0080);   // byte 0x400: the CD-right capture at offset 0
            spu.writeRegister(hostReg(0xDAA), 0x0040);
            std::atomic<bool> quit{false};
            std::thread host;
            spu.open();
            interrupts = 0;
            const auto began = Clock::now();
            if (pattern != Pattern::Idle) host = std::thread(hostPattern, pattern, std::cref(quit));
            std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
            const int seen = interrupts;
            const double elapsed = std::chrono::duration<double>(Clock::now() - began).count();
            quit = true;
            if (host.joinable()) host.join();
            spu.close();
            spu.registerCallback(nullptr);
            spu.shutdown();
            const double due = elapsed * 44100.0 / 512.0;
            std::fprintf(stderr, "  %-6s clock, %-22s  %5d of %5.0f  %5.1f %%\n", kClockNames[clock],
                         kPatternNames[static_cast<int>(pattern)], seen, due, 100.0 * seen / due);
        }
    }
    return 0;
}

int usage() {
    std::fprintf(stderr, "usage: host_stress cycles N | host_stress clocks SECONDS\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) return usage();
    const std::string mode = argv[1];
    const double amount = std::atof(argv[2]);
    if ((mode != "cycles" && mode != "clocks") || amount <= 0) return usage();

    setenv("SDL_AUDIODRIVER", "dummy", 1);
    PluginHome home;
    HostLibrary plugin(QUORVEL_PLUGIN_PATH);
    if (!plugin.loaded() || !spu.find(plugin)) {
        std::fprintf(stderr, "host_stress: cannot load %s: %s\n", QUORVEL_PLUGIN_PATH, plugin.error().c_str());
        return 1;
    }
    silenceStandardOutput();
    return mode == "cycles" ? runCycles(home, static_cast<int>(amount)) : runClocks(home, amount);
}
