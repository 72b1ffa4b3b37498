// quorvel: the companion command line of the Quorvel SPU Plugin. It loads the
// plug-in like a host does and drives it through its exports only.
#include <cstdio>
#include <string>
#include <vector>

#include "quorvel/commands.h"

namespace {

constexpr const char* kUsage =
    "usage: quorvel COMMAND [ARGS]\n"
    "  info [PLUGIN]   the plug-in's name, type and version as a host sees them, its settings file,\n"
    "                  and whether the sound device they choose plays here\n"
    "  info FILE.spu   what a recording holds: duration, events of each kind, first and last event\n"
    "  demo [OPTIONS]  play or render the built-in piece on the emulated chip (quorvel demo --help)\n"
    "  play FILE.spu   replay a recording, in real time or into a WAV (quorvel play --help)\n"
    "exit status: 0 ok, 1 run-time failure (e.g. output file, no sound device), 2 usage, 3 plug-in missing or\n"
    "unloadable, 4 library is not a PSEmu Pro sound plug-in\n";

} // namespace

// The first word picks the command and is removed, so the run functions see only their own
// arguments. What they return becomes the exit status.
int main(int argc, char** argv) {
    using namespace quorvel::tool;
    std::vector<std::string> args(argv + 1, argv + argc);
    // No arguments counts as a usage error: the text goes to standard error with kExitUsage.
    // Asking for help gives the same text on standard output with kExitOk.
    if (args.empty() || args[0] == "-h" || args[0] == "--help" || args[0] == "help") {
        std::fputs(kUsage, args.empty() ? stderr : stdout);
        return args.empty() ? kExitUsage : kExitOk;
    }
    // Copied, not referenced, because the erase below shifts the next argument into this slot.
    const std::string command = args[0];
    args.erase(args.begin());
    // Must come before the plain info test, which would take it too. "info a.spu" goes to
    // runRecordingInfo, while "info a.spu b" has two arguments and goes to runInfo.
    if (command == "info" && args.size() == 1 && namesRecording(args[0])) return runRecordingInfo(args[0]);
    if (command == "info") return runInfo(args);
    if (command == "demo") return runDemo(args);
    if (command == "play") return runPlay(args);
    reportError("unknown command '" + command + "'");
    std::fputs(kUsage, stderr);
    return kExitUsage;
}
