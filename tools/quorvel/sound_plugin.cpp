/*
 * Gets a sound plug-in ready for a command, turning each failure into a printed message and an
 * exit status. preparePluginRun fills a PluginRun step by step and calls loadSoundPlugin for the
 * library; on failure, whatever was already filled in stays with the caller's PluginRun.
 */
#include "quorvel/sound_plugin.h"

#include "quorvel/commands.h"

namespace quorvel::tool {

int loadSoundPlugin(const std::string& path, std::unique_ptr<PluginLibrary>& library, SpuExports& spu) {
    std::string error;
    library = PluginLibrary::load(path, error);
    if (!library) {
        reportError(error);
        return kExitNoPlugin;
    }
    Identity id;
    std::string missing;
    // The || stops at the first failure, so missing still names the export that was not found.
    if (!library->resolve(id, missing) || !library->resolve(spu, missing)) {
        reportError(path + " is not a PSEmu Pro sound plug-in: it has no " + missing + " export");
        return kExitNotAPlugin;
    }
    if (id.getLibType() != kSoundPluginType) {
        reportError(path + " is not a sound plug-in (type " + std::to_string(id.getLibType()) + ")");
        return kExitNotAPlugin;
    }
    return kExitOk;
}

int preparePluginRun(const SettingsValues& settings, const std::string& plugin, const std::string& output,
                     PluginRun& run) {
    std::string error;
    run.settings = PrivateSettings::create(settings, error);
    if (!run.settings) {
        reportError(error);
        return kExitFailure;
    }
    if (const int status = loadSoundPlugin(plugin, run.library, run.spu); status != kExitOk) return status;
    // Opened last because opening truncates: a plug-in that fails to load leaves an existing
    // output file untouched.
    if (!output.empty() && !run.wav.open(output, error)) {
        reportError(error);
        return kExitFailure;
    }
    return kExitOk;
}

} // namespace quorvel::tool
