#pragma once
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

// The plug-in's settings file on Linux: Name=value lines in
// $XDG_CONFIG_HOME/spuQuorvel/spuQuorvel.cfg (default ~/.config/...).
namespace quorvel::tool {

using SettingsValues = std::map<std::string, long>;

// The file the plug-in reads, from the environment as it is now, by the
// plug-in's own rule; empty without a home directory, when the plug-in reads
// and writes no file and runs on its defaults.
std::filesystem::path settingsFilePath();

// Name=value pairs with a decimal value; comments and bad lines skipped.
// nullopt when the file cannot be read.
std::optional<SettingsValues> readSettingsFile(const std::filesystem::path& file);

// The lines `quorvel info` shows for that file: its values, or that it is
// not there yet, or that there is none at all.
std::string describeSettings(const std::filesystem::path& file);

// A settings file of our own for one run: points XDG_CONFIG_HOME at a fresh
// temporary directory holding it, and puts the old value back and removes the
// directory when destroyed. Must exist before SPUinit, which reads the file.
class PrivateSettings {
public:
    static std::unique_ptr<PrivateSettings> create(const SettingsValues& values, std::string& error);
    ~PrivateSettings();
    PrivateSettings(const PrivateSettings&) = delete;
    PrivateSettings& operator=(const PrivateSettings&) = delete;

    const std::filesystem::path& file() const { return file_; }

private:
    PrivateSettings() = default;
    std::filesystem::path dir_, file_;
    std::optional<std::string> savedConfigHome_;
    bool environmentSet_ = false;
};

} // namespace quorvel::tool
