// Resident memory of a host process that loads the plug-in, calls SPUinit
// and SPUopen and renders ten seconds of the mixing workload (by default 24
// voices, hardware reverb) through SPUrender. "none" runs the same process
// without the plug-in; the difference is what the plug-in costs.
//   bench_plugin_memory PLUGIN|none [CacheVagDecode [voices [ReverbType [seconds [open]]]]]
// prints "max_rss_kib N". open 0 leaves out SPUopen, and with it the sound
// device and the libraries the system loads for it. Under callgrind with --toggle-collect=SPUrender it
// also gives the instructions per frame.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/chip_constants.h"
#include "core/setting_values.h"
#include "plugin_workload.h"

int main(int argc, char** argv) {
    using namespace quorvel;
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: bench_plugin_memory PLUGIN|none [CacheVagDecode [voices [ReverbType [seconds [open]]]]]\n");
        return 2;
    }
    const std::string plugin = argv[1];
    const long cache = argc > 2 ? std::atol(argv[2]) : 0;
    const int voices = argc > 3 ? std::atoi(argv[3]) : 24;
    const long reverbType = argc > 4 ? std::atol(argv[4]) : reverb_type::kHardware;
    const int seconds = argc > 5 ? std::atoi(argv[5]) : 10;
    const bool openDevice = argc > 6 ? std::atoi(argv[6]) != 0 : true;
    // The plug-in's diagnostic lines (a silent device says so on standard
    // error) go nowhere; the result is printed last.
    std::fflush(stdout);
    std::fflush(stderr);
    const int out = dup(STDOUT_FILENO);
    FILE* errors = fdopen(dup(STDERR_FILENO), "w");
    const int devNull = open("/dev/null", O_WRONLY);
    if (devNull >= 0) {
        dup2(devNull, STDOUT_FILENO);
        dup2(devNull, STDERR_FILENO);
    }
    long loudness = 0;
    if (plugin == "none") {
        // The driver's own share: a settings file like the one the plug-in gets.
        std::string error;
        const auto settings =
            tool::PrivateSettings::create({{"ReverbType", reverbType}, {"CacheVagDecode", cache}}, error);
        if (!settings) {
            std::fprintf(errors, "bench_plugin_memory: %s\n", error.c_str());
            return 1;
        }
    } else {
        std::string error;
        auto workload = bench::PluginWorkload::load(plugin, error);
        if (!workload || !workload->start(voices, reverbType, cache, error)) {
            std::fprintf(errors, "bench_plugin_memory: %s\n", error.c_str());
            return 1;
        }
        if (openDevice) workload->open();
        for (int done = 0; done < seconds * kOutputRate; done += 1024) loudness += workload->render(1024);
        workload->finish();
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::fflush(stdout);
    if (out >= 0) dup2(out, STDOUT_FILENO);
    std::printf("max_rss_kib %ld\nloudness %ld\n", usage.ru_maxrss, loudness);
    return 0;
}
