// The dialogs' process, spuQuorvel-config, from the plug-in's own directory.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/posix/pipe_dialogs.h"

namespace quorvel {

namespace {

bool isSet(const char* variable) {
    const char* value = std::getenv(variable);
    return value && *value;
}

// The directory of the file this code was loaded from: the plug-in, never the
// working directory or a PATH entry. Resolved as the library loads, while a
// relative name the host may have loaded it by still means what it meant.
std::string thisModuleDirectory() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&thisModuleDirectory), &info) == 0 || !info.dli_fname) return {};
    std::string path = info.dli_fname;
    if (char* real = realpath(path.c_str(), nullptr)) {
        path = real;
        std::free(real);
    }
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

PipeDialogSystem::Locator besideThisModule() {
    return [directory = thisModuleDirectory()](std::vector<std::string>& argv, std::string& why) {
        if (!isSet("DISPLAY") && !isSet("WAYLAND_DISPLAY")) {
            why = "no display (DISPLAY and WAYLAND_DISPLAY are unset)";
            return false;
        }
        if (directory.empty()) {
            why = std::string("the plug-in's own directory is unknown, so ") + dialog_protocol::kProgramName +
                  " cannot be found";
            return false;
        }
        const std::string program = directory + dialog_protocol::kProgramName;
        if (access(program.c_str(), X_OK) != 0) {
            why = program + " cannot be run: " + std::strerror(errno);
            return false;
        }
        argv = {program, "--serve"};
        return true;
    };
}

} // namespace

DialogSystem& systemDialogs() {
    static PipeDialogSystem dialogs(besideThisModule());
    return dialogs;
}

} // namespace quorvel
