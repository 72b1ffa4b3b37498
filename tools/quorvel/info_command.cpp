#include <cstdio>

#include "quorvel/commands.h"
#include "quorvel/plugin_library.h"
#include "quorvel/settings_file.h"

namespace quorvel::tool {

void reportError(const std::string& message) { std::fprintf(stderr, "quorvel: %s\n", message.c_str()); }

// Identity as a host reads it before deciding to use the library; nothing
// else is called, so the settings file is neither created nor changed.
int runInfo(const std::vector<std::string>& args) {
    if (args.size() > 1) {
        reportError("usage: quorvel info [PLUGIN]");
        return kExitUsage;
    }
    const std::string path = args.empty() ? defaultPluginPath() : args[0];
    std::string error;
    const auto lib = PluginLibrary::load(path, error);
    if (!lib) {
        reportError(error);
        return kExitNoPlugin;
    }
    Identity id;
    std::string missing;
    if (!lib->resolve(id, missing)) {
        reportError(path + " is not a PSEmu Pro plug-in: it has no " + missing + " export");
        return kExitNotAPlugin;
    }
    const char* name = id.getLibName();
    const unsigned long type = id.getLibType();
    const unsigned long version = id.getLibVersion();
    const LibVersion v = splitLibVersion(version);

    std::printf("plug-in:  %s\n", path.c_str());
    std::printf("name:     %s\n", name ? name : "(none)");
    std::printf("type:     %lu%s\n", type, type == kSoundPluginType ? " (sound)" : " (not a sound plug-in)");
    std::printf("version:  %u.%u.%u (0x%08lx)\n", v.version, v.revision, v.build, version);

    std::fputs(describeSettings(settingsFilePath()).c_str(), stdout);
    std::fflush(stdout);
    if (type != kSoundPluginType) {
        reportError(path + " is a PSEmu Pro plug-in of type " + std::to_string(type) + ", not a sound plug-in (4)");
        return kExitNotAPlugin;
    }
    return kExitOk;
}

} // namespace quorvel::tool
