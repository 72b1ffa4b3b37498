// spuQuorvel-config: the plug-in's dialogs on Linux.
//
//   spuQuorvel-config            the Configure dialog, for hosts without a
//                                configure button: loads the plug-in beside
//                                this program and calls its SPUconfigure
//   spuQuorvel-config --about    the same for SPUabout
//   spuQuorvel-config --serve    the window process the plug-in starts
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "window_server.h"

// The sanitizer builds check the plug-in's code, not the toolkit's: what GTK
// and its libraries keep until the process ends is no leak of ours.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
    return "leak:libgtk-3.so\nleak:libgdk-3.so\nleak:libglib-2.0.so\nleak:libgobject-2.0.so\n"
           "leak:libgio-2.0.so\nleak:libpango\nleak:libfontconfig.so\nleak:libcairo.so\n"
           "leak:libharfbuzz.so\nleak:libgdk_pixbuf\nleak:libatk\nleak:libdbus-1.so\nleak:libX11.so\n"
           "leak:libxkbcommon\n";
}
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_options() {
    return "print_suppressions=0";
}

namespace {

int usage(FILE* to) {
    std::fprintf(to,
                 "usage: spuQuorvel-config [--about]\n"
                 "Shows the Configure dialog (or the About box) of libspuQuorvel.so beside this program;\n"
                 "OK stores the settings where the plug-in reads them.\n");
    return to == stdout ? 0 : 2;
}

// Calls one export of the plug-in installed beside this program.
int runExport(const char* name) {
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        std::fprintf(stderr, "spuQuorvel-config: cannot tell where it is installed: %s\n", error.message().c_str());
        return 1;
    }
    const std::string plugin = (self.parent_path() / "libspuQuorvel.so").string();
    void* library = dlopen(plugin.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        std::fprintf(stderr, "spuQuorvel-config: %s\n", dlerror());
        return 1;
    }
    void* entry = dlsym(library, name);
    if (!entry) {
        std::fprintf(stderr, "spuQuorvel-config: %s has no %s\n", plugin.c_str(), name);
        return 1;
    }
    if (std::strcmp(name, "SPUabout") == 0) {
        reinterpret_cast<void (*)()>(entry)();
    } else {
        reinterpret_cast<long (*)()>(entry)();
    }
    dlclose(library);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--serve") == 0) {
        // The plug-in's socket is our standard input and output. Keep it to
        // ourselves: whatever a library prints goes to standard error, and
        // nothing reads the socket behind our back.
        const int requests = fcntl(0, F_DUPFD_CLOEXEC, 3);
        const int answers = fcntl(1, F_DUPFD_CLOEXEC, 3);
        const int nothing = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (requests < 0 || answers < 0 || nothing < 0) return 1;
        dup2(nothing, 0);
        dup2(2, 1);
        close(nothing);
        return quorvel::config::serveWindows(argc, argv, requests, answers);
    }
    if (argc == 1) return runExport("SPUconfigure");
    if (argc == 2 && std::strcmp(argv[1], "--about") == 0) return runExport("SPUabout");
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) return usage(stdout);
    return usage(stderr);
}
