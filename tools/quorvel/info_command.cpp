/*
 * Prints a report about one plug-in: its name, type and version, the user's settings, and whether
 * the chosen sound device opens here. runInfo loads the library, resolves its identity functions
 * and stops with a separate exit code at each step that fails. Only a sound plug-in gets as far as
 * reportSound, which probes the device and then tries to load SDL. The report goes to stdout,
 * while errors that end the command go to stderr through reportError.
 */
#include <dlfcn.h>

#include <cstdio>

#include "platform/library_names.h"
#include "quorvel/commands.h"
#include "quorvel/plugin_library.h"
#include "quorvel/settings_file.h"
#include "quorvel/sound_check.h"
#include "settings/setting_labels.h"

namespace quorvel::tool {

void reportError(const std::string& message) { std::fprintf(stderr, "quorvel: %s\n", message.c_str()); }

namespace {

// The device the settings choose, opened and closed through the plug-in, and
// the SDL library that device would load.
void reportSound(const PluginLibrary& plugin, const SettingsValues& user) {
    // A settings map without AudioDevice counts as 0, so the report has a number and a label to
    // show even with no settings file.
    const auto chosen = user.find("AudioDevice");
    const long value = chosen == user.end() ? 0 : chosen->second;
    const std::string device = audioDeviceLabel(static_cast<int32_t>(value));
    std::string error;
    const auto sound = probeSound(plugin, user, error);
    if (!sound) {
        // An empty result means the probe gave no verdict, so the label comes from the settings
        // value; the last branch prints the device name the probe returned.
        std::printf("output:   %s (AudioDevice=%ld): not checked: %s\n", device.c_str(), value, error.c_str());
    } else if (sound->canPlay()) {
        std::printf("output:   %s (AudioDevice=%ld): opens here\n", device.c_str(), value);
    } else {
        std::string choices;
        for (size_t i = 0; i < kAudioDeviceLabels.size(); ++i) {
            choices += (i ? ", " : "") + std::to_string(i) + " " + kAudioDeviceLabels[i];
        }
        std::printf("output:   %s (AudioDevice=%ld): cannot play here: %s\n", sound->device.c_str(), value,
                    sound->reason.c_str());
        std::printf("          hosts play in silence: choose another AudioDevice (%s) in the settings file,\n"
                    "          or render to a WAV file: quorvel demo -o FILE.wav\n",
                    choices.c_str());
    }

    // Clears any older loader error, so the text read below belongs to this dlopen. That text is
    // fetched only on failure and printed before another dl call can replace it.
    dlerror();
    void* sdl = dlopen(kSdlLibraryFile, RTLD_LAZY | RTLD_LOCAL);
    const char* why = sdl ? nullptr : dlerror();
    std::printf("SDL:      %s (%s%s)\n", kSdlLibraryFile, sdl ? "found" : "not loadable: ", why ? why : "");
    if (sdl) dlclose(sdl);
}

} // namespace

// Identity as a host reads it before deciding to use the library, then a
// short open and close of the sound device in a private copy of the
// settings, so the user's settings file is neither created nor changed.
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
    // These calls run code inside the loaded library, so lib must stay alive past them. A null
    // name is printed as "(none)".
    const char* name = id.getLibName();
    const unsigned long type = id.getLibType();
    const unsigned long version = id.getLibVersion();
    const LibVersion v = splitLibVersion(version);

    std::printf("plug-in:  %s\n", path.c_str());
    std::printf("name:     %s\n", name ? name : "(none)");
    std::printf("type:     %lu%s\n", type, type == kSoundPluginType ? " (sound)" : " (not a sound plug-in)");
    std::printf("version:  %u.%u.%u (0x%08lx)\n", v.version, v.revision, v.build, version);

    const auto settings = settingsFilePath();
    std::fputs(describeSettings(settings).c_str(), stdout);
    // Empties the buffer before stderr is written or the device is probed, so redirected output
    // keeps its order.
    std::fflush(stdout);
    if (type != kSoundPluginType) {
        reportError(path + " is a PSEmu Pro plug-in of type " + std::to_string(type) + ", not a sound plug-in (4)");
        return kExitNotAPlugin;
    }
    const auto values = readSettingsFile(settings);
    // A device that cannot play is only reported: the command still returns kExitOk.
    reportSound(*lib, values.value_or(SettingsValues{}));
    std::fflush(stdout);
    return kExitOk;
}

} // namespace quorvel::tool
