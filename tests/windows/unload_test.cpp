// A host that unloads the plug-in without SPUclose, with each clock running:
// FreeLibrary returns, the host runs on, and it exits cleanly with the output
// still open. Each run is a child process, so a hang fails the case.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "check.h"
#include "loaded_plugin.h"

using namespace qvtest;

namespace {

constexpr const char* kFlag = "--unload-without-close";
constexpr DWORD kPatienceMs = 3000;
constexpr DWORD kChildPatienceMs = 15000;
constexpr uint32_t kNtscAsyncCycles = 49358;

std::atomic<int> interrupts{0};
void __cdecl countInterrupt() { ++interrupts; }

std::string thisProgram() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    return path;
}

// The child: open with the clock and device asked for, wait until the Mixer
// has mixed (an interrupt), unload, and go on working.
int unloadWithoutClose(int argc, char** argv) {
    if (argc != 4) return 10;
    const uint32_t clock = static_cast<uint32_t>(std::atoi(argv[2]));
    deleteSettingsKey();
    writeSetting("AudioOutMethod", clock);
    writeSetting("AudioDevice", static_cast<uint32_t>(std::atoi(argv[3])));

    LoadedPlugin plugin;
    if (!plugin.loaded() || plugin.quietInit() != 0) return 11;
    plugin.pse<void, void (*)()>("SPUregisterCallback", countInterrupt);
    keyOnAtTheIrqAddress(plugin);
    plugin.pse<long, HWND>("SPUopen", GetDesktopWindow());
    const DWORD start = GetTickCount();
    while (interrupts == 0 && GetTickCount() - start < kPatienceMs) {
        if (clock == 2) plugin.pse<void, uint32_t>("SPUasync", kNtscAsyncCycles);
        Sleep(1);
    }
    if (interrupts == 0) return 12;

    if (!plugin.unload()) return 13;
    // The host runs on: its own work, its own threads.
    volatile unsigned sum = 0;
    for (unsigned i = 0; i < 10000000u; ++i) sum = sum + i;
    Sleep(100);
    std::printf("host ran on after FreeLibrary\n");
    std::fflush(stdout);
    deleteSettingsKey();
    return 0;   // and exits with the plug-in's output never closed
}
const ChildRegistration child(kFlag, unloadWithoutClose);

// Starts this program as the child, its standard output to a file; the
// child's exit code, or -1 if it had to be ended.
int runChild(uint32_t clock, uint32_t device, std::string& output) {
    char directory[MAX_PATH] = {};
    char file[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, directory);
    GetTempFileNameA(directory, "qvu", 0, file);
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE out = CreateFileA(file, GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = out;
    startup.hStdError = out;
    PROCESS_INFORMATION process{};
    // Appended piece by piece: GCC 12 warns (-Wrestrict, a false alarm) on
    // "literal" + std::string&&.
    std::string command = "\"";
    command += thisProgram();
    command += "\" ";
    command += kFlag;
    command += ' ';
    command += std::to_string(clock);
    command += ' ';
    command += std::to_string(device);
    int code = -2;
    if (CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
        if (WaitForSingleObject(process.hProcess, kChildPatienceMs) == WAIT_OBJECT_0) {
            DWORD exitCode = 0;
            GetExitCodeProcess(process.hProcess, &exitCode);
            code = static_cast<int>(exitCode);
        } else {
            TerminateProcess(process.hProcess, 99);
            WaitForSingleObject(process.hProcess, INFINITE);
            code = -1;
        }
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    CloseHandle(out);
    output.clear();
    if (FILE* in = std::fopen(file, "r")) {
        char buffer[256];
        size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0) output.append(buffer, got);
        std::fclose(in);
    }
    DeleteFileA(file);
    return code;
}

bool ranOn(const std::string& output) { return output.find("host ran on after FreeLibrary") != std::string::npos; }

const char* const kClockNames[] = {"Thread", "Timer", "SPUasync"};
const char* const kDeviceNames[] = {"DirectSound", "SDL", "Wave Mapper"};

} // namespace

QV_CASE(FreeLibraryWithoutCloseReturnsAndTheHostRunsOnWithEveryClock) {
    for (uint32_t clock = 0; clock < 3; ++clock) {
        for (uint32_t device : {0u, 2u}) {
            const std::string what = std::string(kClockNames[clock]) + " clock, " + kDeviceNames[device];
            std::string output;
            int code = runChild(clock, device, output);
            // Wine's own process exit now and then hangs (its pthread layer
            // asserts on a mutex) while it ends the threads still running,
            // ours and its sound drivers', after FreeLibrary and all of the
            // host's work are done. That child is run again, up to three
            // times in all; a hang before the host ran on is ours and fails
            // at once.
            for (int tries = 1; tries < 3 && code == -1 && ranOn(output); ++tries) {
                std::printf("  %s: hung at its exit, after running on; once more\n", what.c_str());
                code = runChild(clock, device, output);
            }
            std::printf("  %s: child exit %d\n", what.c_str(), code);
            if (code == -1) fail(__FILE__, __LINE__, what + ": the host hung (FreeLibrary or its exit)");
            if (code != 0) fail(__FILE__, __LINE__, what + ": exit code " + std::to_string(code));
            if (!ranOn(output)) {
                fail(__FILE__, __LINE__, what + ": the host did not run on; its output: " + output);
            }
        }
    }
}
