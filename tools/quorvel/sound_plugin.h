#pragma once
#include <memory>
#include <string>

#include "quorvel/plugin_library.h"
#include "quorvel/settings_file.h"
#include "quorvel/spu_exports.h"
#include "quorvel/wav_file.h"

namespace quorvel::tool {

// Loads the library at path and binds the SPU exports, as a host does before
// it uses a sound plug-in. kExitOk, or the exit status of the failure after
// saying what it was.
int loadSoundPlugin(const std::string& path, std::unique_ptr<PluginLibrary>& library, SpuExports& spu);

// What a command needs before its first call into the plug-in: the settings
// file the plug-in will read, the plug-in, and the WAV when one is asked for.
struct PluginRun {
    std::unique_ptr<PrivateSettings> settings;
    std::unique_ptr<PluginLibrary> library;
    SpuExports spu;
    WavFile wav;
};

// In that order; an empty output opens no WAV. kExitOk, or the exit status
// of the failure after saying what it was.
int preparePluginRun(const SettingsValues& settings, const std::string& plugin, const std::string& output,
                     PluginRun& run);

} // namespace quorvel::tool
