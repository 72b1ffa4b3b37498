// quorvel_compare: runs seeded random programs through two builds of the
// plug-in, each loaded through its exports as a host loads it, and reports
// the first byte in which their SPUrender output differs.
//   quorvel_compare PLUGIN_A PLUGIN_B [--programs N] [--first SEED] [--frames N]
// Exit status 0 when every program matched, 1 on a difference, 2 on misuse.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "check/random_program.h"
#include "core/setting_values.h"
#include "quorvel/settings_file.h"

namespace {

using namespace quorvel;

// A plug-in loaded from its own copy of the file, so that two paths naming
// the same library still give two chips.
class LoadedPlugin final : public check::ChipHost {
public:
    LoadedPlugin(const std::string& path, const std::filesystem::path& copy) {
        std::filesystem::copy_file(path, copy, std::filesystem::copy_options::overwrite_existing);
        handle_ = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle_) {
            std::fprintf(stderr, "quorvel_compare: cannot load %s: %s\n", path.c_str(), dlerror());
            std::exit(2);
        }
        bind("SPUinit", init);
        bind("SPUopen", open);
        bind("SPUclose", close);
        bind("SPUshutdown", shutdown);
        bind("SPUregisterCallback", registerCallback);
        bind("SPUwriteRegister", writeRegister_);
        bind("SPUwriteDMAMem", writeDma_);
        bind("SPUplayADPCMchannel", playXa_);
        bind("SPUplayCDDAchannel", playCdda_);
        bind("SPUrender", render_);
    }
    ~LoadedPlugin() override { dlclose(handle_); }

    void writeRegister(uint32_t address, uint16_t value) override { writeRegister_(address, value); }
    void writeDma(uint16_t* words, int count) override { writeDma_(words, count); }
    void playXa(void* block) override { playXa_(block); }
    void playCdda(int16_t* samples, int byteCount) override { playCdda_(samples, byteCount); }
    void render(int16_t* frames, int count) override { render_(frames, count * 4); }

    long (*init)() = nullptr;
    long (*open)() = nullptr;
    long (*close)() = nullptr;
    long (*shutdown)() = nullptr;
    void (*registerCallback)(void (*)()) = nullptr;

private:
    template <typename Fn>
    void bind(const char* name, Fn& slot) {
        slot = reinterpret_cast<Fn>(dlsym(handle_, name));
        if (!slot) {
            std::fprintf(stderr, "quorvel_compare: the plug-in lacks %s\n", name);
            std::exit(2);
        }
    }

    void* handle_ = nullptr;
    void (*writeRegister_)(unsigned long, unsigned short) = nullptr;
    void (*writeDma_)(unsigned short*, int) = nullptr;
    void (*playXa_)(void*) = nullptr;
    void (*playCdda_)(short*, int) = nullptr;
    void (*render_)(short*, int) = nullptr;
};

struct Result {
    std::vector<int16_t> frames;
    int interrupts = 0;
};

// One program from SPUinit to SPUshutdown; SPUopen applies the wait for the
// CPU, with the host-driven clock so that nothing but SPUrender mixes.
Result runOn(LoadedPlugin& plugin, uint32_t seed, int32_t frames) {
    check::RandomProgram program(seed, frames);
    const check::ProgramSettings& s = program.settings();
    std::string error;
    const auto settings = tool::PrivateSettings::create({{"ReverbType", s.reverbType},
                                                          {"CacheVagDecode", s.cacheVagDecode},
                                                          {"SPUIRQWaitCPUAction", s.waitForCpu},
                                                          {"SPUIRQForceInterruptFlag7", s.forceFlag7},
                                                          {"AudioOutMethod", audio_out_method::kSpuAsync}},
                                                         error);
    if (!settings) {
        std::fprintf(stderr, "quorvel_compare: %s\n", error.c_str());
        std::exit(2);
    }
    plugin.init();
    plugin.open();
    plugin.registerCallback(check::forwardInterrupt);
    Result r;
    r.frames = program.run(plugin);
    r.interrupts = program.interrupts();
    plugin.registerCallback(nullptr);
    plugin.close();
    plugin.shutdown();
    return r;
}

int usage() {
    std::fprintf(stderr, "usage: quorvel_compare PLUGIN_A PLUGIN_B [--programs N] [--first SEED] [--frames N]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    int programs = 200;
    long first = 1;
    int32_t frames = 44100;
    for (int i = 3; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc) return usage();
        const long v = std::atol(argv[++i]);
        if (a == "--programs") programs = static_cast<int>(v);
        else if (a == "--first") first = v;
        else if (a == "--frames") frames = static_cast<int32_t>(v);
        else return usage();
    }

    std::string pattern = (std::filesystem::temp_directory_path() / "quorvel-compare-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return usage();
    const std::filesystem::path dir = pattern;
    LoadedPlugin a(argv[1], dir / "a.so");
    LoadedPlugin b(argv[2], dir / "b.so");

    // The plug-ins' diagnostic lines (IRQ addresses on standard output, the
    // silent device on standard error) go nowhere; the report goes to the
    // standard error we were given.
    std::fflush(stdout);
    std::fflush(stderr);
    FILE* report = fdopen(dup(STDERR_FILENO), "w");
    if (!report) return usage();
    const int devNull = ::open("/dev/null", O_WRONLY);
    if (devNull >= 0) {
        dup2(devNull, STDOUT_FILENO);
        dup2(devNull, STDERR_FILENO);
    }

    int differing = 0;
    long frameCount = 0, interrupts = 0;
    for (long seed = first; seed < first + programs; ++seed) {
        const Result ra = runOn(a, static_cast<uint32_t>(seed), frames);
        const Result rb = runOn(b, static_cast<uint32_t>(seed), frames);
        frameCount += frames;
        interrupts += ra.interrupts;
        size_t at = 0;
        while (at < ra.frames.size() && at < rb.frames.size() && ra.frames[at] == rb.frames[at]) ++at;
        if (at == ra.frames.size() && ra.frames.size() == rb.frames.size() && ra.interrupts == rb.interrupts) continue;
        ++differing;
        const check::ProgramSettings s = check::RandomProgram(static_cast<uint32_t>(seed), frames).settings();
        std::fprintf(report,
                     "seed %ld (ReverbType %d, CacheVagDecode %d, wait %d, flag 7 %d): first difference at frame %zu "
                     "(%s), interrupts %d and %d\n",
                     seed, s.reverbType, s.cacheVagDecode, s.waitForCpu, s.forceFlag7, at / 2,
                     at % 2 ? "right" : "left", ra.interrupts, rb.interrupts);
    }
    std::filesystem::remove_all(dir);
    std::fprintf(report, "%d of %d programs differ (%ld frames, %ld interrupts each side)\n", differing, programs,
                 frameCount, interrupts);
    return differing == 0 ? 0 : 1;
}
