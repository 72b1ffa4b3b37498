#pragma once
#include <cstdio>
#include <optional>
#include <string>

#include "quorvel/plugin_library.h"
#include "quorvel/settings_file.h"
#include "quorvel/spu_exports.h"

// Whether the sound device the settings choose plays here, as the plug-in
// itself tells it: its SPUopen says so in one line on standard error when the
// device cannot open or start. The commands that play ask before they play.
namespace quorvel::tool {

struct SoundReport {
    std::string device;    // the AudioDevice label, from the plug-in's line
    std::string reason;    // why it cannot play; empty when it can
    std::string stderrText;   // all the plug-in wrote on standard error meanwhile
    bool canPlay() const { return reason.empty(); }
};

// SPUopen with the plug-in's standard error captured. The output stays open
// for the caller to play through or close.
SoundReport openSound(const SpuExports& spu);

// Before playing: when the device cannot play, says so on standard error
// and, when the sound is all the user gets (no WAV), suggests rendering
// instead: `command` with -o FILE.wav. False when the caller should close and
// exit 1: the device cannot play, nothing else is made and --force is not
// given.
bool readyToPlay(const SoundReport& report, bool writesWav, bool force, const std::string& command);

// A short open and close of the device that `user` (the user's settings)
// chooses, in a private copy of them with the host's own clock and no
// window, so the user's file stays as it is. nullopt with error when the
// probe could not run.
std::optional<SoundReport> probeSound(const PluginLibrary& plugin, SettingsValues user, std::string& error);

} // namespace quorvel::tool
