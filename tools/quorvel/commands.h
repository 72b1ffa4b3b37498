#pragma once
#include <string>
#include <vector>

// The quorvel subcommands. Each returns the process exit status.
namespace quorvel::tool {

enum ExitStatus : int {
    kExitOk = 0,
    kExitFailure = 1,    // output file or other run-time failure
    kExitUsage = 2,
    kExitNoPlugin = 3,   // missing or unloadable library
    kExitNotAPlugin = 4, // loads, but lacks the exports or is not a sound plug-in
};

int runInfo(const std::vector<std::string>& args);
int runDemo(const std::vector<std::string>& args);
int runPlay(const std::vector<std::string>& args);

// `info` of a recording: its name ends in .spu.
bool namesRecording(const std::string& path);
int runRecordingInfo(const std::string& path);

// "quorvel: <message>" on standard error.
void reportError(const std::string& message);

} // namespace quorvel::tool
