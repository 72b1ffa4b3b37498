#pragma once
#include <string>

// Where the Linux settings file lives: one rule for the plug-in's store and
// for the companion, which compiles this file on its own (it reaches the
// plug-in only through its exports).
namespace quorvel::platform {

// $XDG_CONFIG_HOME/spuQuorvel/spuQuorvel.cfg when that is an absolute path
// (XDG says to ignore a relative one), else <home>/.config/spuQuorvel/...;
// empty, meaning no settings file at all, when there is no home either.
std::string settingsFilePath(const char* xdgConfigHome, const std::string& home);

// The same for this process as its environment is now: the home is $HOME,
// else the password database's entry for the user.
std::string userSettingsFilePath();

} // namespace quorvel::platform
