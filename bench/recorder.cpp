// What recording costs the host, through the loaded plug-in with and without
// QUORVEL_RECORD: each kind of event alone, and one second of busy play (24
// voices, 10,000 register writes a second, an XA sector every 13 ms)
// rendered through SPUrender. The recording goes to a temporary directory.
#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/registers.h"
#include "stream/xa_block.h"

namespace {

using namespace quorvel::reg;

// The plug-in, loaded once; settings of its own in a temporary directory.
struct Plugin {
    Plugin() {
        // mkdtemp replaces the XXXXXX in place, so it needs a writable string and not a literal.
        std::string pattern = (std::filesystem::temp_directory_path() / "quorvel-bench-XXXXXX").string();
        dir = mkdtemp(pattern.data());
        std::filesystem::create_directories(dir / "spuQuorvel");
        std::ofstream(dir / "spuQuorvel" / "spuQuorvel.cfg") << "AudioDevice=1\nAudioOutMethod=2\nRecOpt=63\n";
        // The environment is set before dlopen, so the library finds it both while loading and
        // later. It holds for the rest of the process.
        setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        handle = dlopen(QUORVEL_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
        if (!handle) std::fprintf(stderr, "%s\n", dlerror());
    }
    // The library is unloaded before its directory goes. The error_code overload keeps a failed
    // removal from throwing out of a destructor.
    ~Plugin() {
        if (handle) dlclose(handle);
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    template <typename Fn>
    Fn* get(const char* name) const {
        // Fn must match the export's real signature, as dlsym knows only the name. An unknown name
        // gives a null pointer.
        return reinterpret_cast<Fn*>(dlsym(handle, name));
    }

    std::filesystem::path dir;
    void* handle = nullptr;
};

// Built on first use and kept until exit, so the sessions share one loaded library and one
// directory.
Plugin& plugin() {
    static Plugin p;
    return p;
}

// SPUinit and SPUopen, recording or not; the chip's log lines go nowhere.
class Session {
public:
    // The recording variable is settled before SPUinit and SPUopen run. The plain case unsets it,
    // because a value left by an earlier session or inherited from the shell would still be there.
    explicit Session(bool record) : p_(plugin()) {
        const std::string file = (p_.dir / "bench.spu").string();
        if (record) setenv("QUORVEL_RECORD", file.c_str(), 1);
        else unsetenv("QUORVEL_RECORD");
        // The chip's log lines (one per SPUreadDMAMem) go nowhere until the
        // session ends and the benchmark reports.
        std::fflush(stdout);
        // Keeps a second descriptor for the real standard output, which the destructor needs to
        // put it back.
        savedStdout_ = dup(STDOUT_FILENO);
        const int devNull = ::open("/dev/null", O_WRONLY);
        dup2(devNull, STDOUT_FILENO);
        ::close(devNull);
        p_.get<long()>("SPUinit")();
        p_.get<long()>("SPUopen")();
        writeRegister = p_.get<void(unsigned long, unsigned short)>("SPUwriteRegister");
        render = p_.get<void(short*, int)>("SPUrender");
    }
    // Closes and shuts down while output is still redirected, then flushes, so that buffered log
    // lines reach /dev/null and not the report. The recording is deleted last, once the plug-in
    // has been shut down.
    ~Session() {
        p_.get<long()>("SPUclose")();
        p_.get<long()>("SPUshutdown")();
        std::fflush(stdout);
        dup2(savedStdout_, STDOUT_FILENO);
        ::close(savedStdout_);
        std::error_code ignored;
        std::filesystem::remove(p_.dir / "bench.spu", ignored);
    }

    const Plugin& p_;
    int savedStdout_ = -1;
    void (*writeRegister)(unsigned long, unsigned short) = nullptr;
    void (*render)(short*, int) = nullptr;
};

quorvel::XaBlock xaSector() {
    quorvel::XaBlock block{};
    block.sampleRate = 37800;
    block.stereo = 1;
    block.sampleCount = 2016;
    // The sine runs over the interleaved index, so right is 0.03 radians ahead of left. The peak
    // of 8000 stays well inside 16 bits.
    for (int i = 0; i < 2 * 2016; ++i) block.samples[i] = static_cast<int16_t>(8000 * std::sin(i * 0.03));
    return block;
}

// The order matters: the registration below casts a table index to Kind, so a new kind needs its
// row at the same position.
enum Kind { kRegisterWrite, kRegisterRead, kDmaWrite, kDmaRead, kXaSector, kCddaSector };

// One event per iteration; the file stays in the tens of megabytes.
void BM_Event(benchmark::State& state, Kind kind, bool record) {
    Session session(record);
    const Plugin& p = plugin();
    // Exports are looked up before the timed loop, which keeps dlsym out of the measurement.
    auto read = p.get<unsigned short(unsigned long)>("SPUreadRegister");
    auto dmaWrite = p.get<void(unsigned short*, int)>("SPUwriteDMAMem");
    auto dmaRead = p.get<void(unsigned short*, int)>("SPUreadDMAMem");
    auto xa = p.get<void(void*)>("SPUplayADPCMchannel");
    auto cdda = p.get<void(short*, int)>("SPUplayCDDAchannel");
    std::vector<unsigned short> words(0x400, 0x1234);
    std::vector<short> sector(1176, 100);
    quorvel::XaBlock block = xaSector();
    unsigned short value = 0;
    for (auto _ : state) {
        switch (kind) {
        case kRegisterWrite:
            ++value;
            // Consecutive writes go to different voices with a new value: 25 sets voice 1 to pitch
            // 25. The counter wraps after 65,535, which is harmless.
            session.writeRegister(voiceAddress(value % 24, kPitch), value);
            break;
        case kRegisterRead: benchmark::DoNotOptimize(read(address(kStatus))); break;
        case kDmaWrite: dmaWrite(words.data(), 0x400); break;
        case kDmaRead: dmaRead(words.data(), 16); break;
        case kXaSector: xa(&block); break;
        // The size is in bytes: 1,176 samples of two bytes make 2,352, one CD audio sector.
        case kCddaSector: cdda(sector.data(), 2352); break;
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

// A fixed count per kind keeps the recording in the tens of megabytes.
const bool eventsRegistered = [] {
    struct Registered {
        const char* name;
        int64_t iterations;
    };
    // Rows follow the order of Kind. Larger events get fewer iterations: 40,000 DMA writes of 2
    // KiB already carry about 80 MB.
    const Registered kinds[] = {{"register_write", 2000000}, {"register_read", 2000000}, {"dma_write_0x400", 40000},
                                {"dma_read_16", 1000000},    {"xa_sector", 3000},         {"cdda_sector", 40000}};
    for (int64_t kind = 0; kind < 6; ++kind) {
        for (int64_t record = 0; record < 2; ++record) {
            const std::string name = std::string("BM_Event/") + kinds[kind].name + (record ? "/record" : "/plain");
            benchmark::RegisterBenchmark(name.c_str(), BM_Event, static_cast<Kind>(kind), record != 0)
                ->Iterations(kinds[kind].iterations)
                ->Unit(benchmark::kNanosecond);
        }
    }
    return true;
}();

// One emulated second per iteration, in 10 ms slices as a host renders them.
void BM_BusyPlay(benchmark::State& state) {
    Session session(state.range(0) != 0);
    const Plugin& p = plugin();
    auto dmaWrite = p.get<void(unsigned short*, int)>("SPUwriteDMAMem");
    auto xa = p.get<void(void*)>("SPUplayADPCMchannel");

    // A looped sample of 64 blocks at byte 0x1000; 24 voices on it.
    std::vector<unsigned short> sample(64 * 8);
    uint32_t seed = 1;
    for (size_t i = 0; i < sample.size(); ++i) {
        seed = seed * 1103515245u + 12345u;
        sample[i] = static_cast<unsigned short>(seed >> 16);
    }
    // Replaces the random header word of each block, low byte first: 0x0414 starts the loop,
    // 0x0314 ends it, and 0x0014 lies between.
    for (int b = 0; b < 64; ++b) sample[b * 8] = static_cast<unsigned short>(0x14 | (b == 0 ? 0x04 : b == 63 ? 0x03 : 0) << 8);
    // 0x0200 units of 8 bytes is byte 0x1000. The voices' start address below must name the same
    // place.
    session.writeRegister(address(kTransferAddress), 0x0200);
    dmaWrite(sample.data(), static_cast<int>(sample.size()));
    session.writeRegister(address(kMainVolumeLeft), 0x3FFF);
    session.writeRegister(address(kMainVolumeRight), 0x3FFF);
    session.writeRegister(address(kCdVolumeLeft), 0x3000);
    session.writeRegister(address(kCdVolumeRight), 0x3000);
    for (int v = 0; v < 24; ++v) {
        session.writeRegister(voiceAddress(v, kVolumeLeft), 0x0800);
        session.writeRegister(voiceAddress(v, kVolumeRight), 0x0800);
        session.writeRegister(voiceAddress(v, kPitch), static_cast<unsigned short>(0x0800 + 0x100 * v));
        session.writeRegister(voiceAddress(v, kStartAddress), 0x0200);
        session.writeRegister(voiceAddress(v, kAdsr1), 0x00FF);
        // Bits 6 to 12 hold the sustain rate, here 127, the slowest, so the voices keep sounding
        // through the run.
        session.writeRegister(voiceAddress(v, kAdsr2), 0x1FC0);
    }
    session.writeRegister(address(kKeyOnLow), 0xFFFF);
    session.writeRegister(address(kKeyOnHigh), 0x00FF);

    constexpr int kSliceFrames = 441;       // 10 ms
    constexpr int kWritesPerSlice = 100;    // 10,000 a second
    // About 573.3 frames; kept fractional so the rounding error does not build up.
    constexpr double kXaEveryFrames = 44100 * 0.013;
    std::vector<short> frames(kSliceFrames * 2);
    quorvel::XaBlock block = xaSector();
    unsigned short value = 0;
    for (auto _ : state) {
        // Restarts with each emulated second, so every iteration delivers the same 77 sectors.
        double nextXa = 0;
        for (int slice = 0; slice < 100; ++slice) {
            // value runs on across slices and iterations, so the writes keep rotating through the
            // voices, with pitches from 0x0800 to 0x0BFF.
            for (int w = 0; w < kWritesPerSlice; ++w, ++value) {
                const auto pitch = static_cast<unsigned short>(0x0800 + (value & 0x3FF));
                session.writeRegister(voiceAddress(value % 24, kPitch), pitch);
            }
            // Delivers the sectors due before this slice ends. Slices 0 to 3 get one each; slice 4
            // ends at frame 2,205, before the next is due at 2,293.2, and gets none.
            while (nextXa < (slice + 1) * kSliceFrames) {
                xa(&block);
                nextXa += kXaEveryFrames;
            }
            session.render(frames.data(), kSliceFrames * 4);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 44100);
    // An iteration is one second of sound, so iterations per second is directly the multiple of
    // real time.
    state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BusyPlay)->ArgName("record")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
