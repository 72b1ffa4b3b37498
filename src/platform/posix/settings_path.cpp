/*
 * Builds the settings file's path below XDG_CONFIG_HOME, or else below .config in the home
 * directory; it is empty when neither is known.
 */
#include "platform/posix/settings_path.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace quorvel::platform {

namespace {

std::string homeDirectory() {
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') return home;
    char buffer[4096];
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr) {
        // pw_dir may point into buffer, so it is copied into the returned string before buffer
        // goes away.
        return found->pw_dir;
    }
    return {};
}

} // namespace

std::string settingsFilePath(const char* xdgConfigHome, const std::string& home) {
    constexpr const char* kFile = "/spuQuorvel/spuQuorvel.cfg";
    // A relative path would depend on the working directory, so it counts as unset.
    if (xdgConfigHome != nullptr && xdgConfigHome[0] == '/') return std::string(xdgConfigHome) + kFile;
    if (home.empty()) return {};
    return home + "/.config" + kFile;
}

std::string userSettingsFilePath() { return settingsFilePath(std::getenv("XDG_CONFIG_HOME"), homeDirectory()); }

} // namespace quorvel::platform
