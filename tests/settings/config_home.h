/*
 * Points the settings code at a throwaway directory by changing two environment variables for the
 * object's lifetime, and puts them back on destruction. The environment belongs to the whole
 * process, so overlapping objects must be destroyed in reverse order of creation.
 */
#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

// A private config home for one test: XDG_CONFIG_HOME and HOME point into a
// fresh temporary directory, so nothing reaches the real user's settings.
class ConfigHome {
public:
    ConfigHome() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quorvel-settings-XXXXXX").string();
        // mkdtemp replaces the X's in place, so it needs a writable string.
        root = mkdtemp(pattern.data());
        saveVariable("XDG_CONFIG_HOME", savedConfig_);
        saveVariable("HOME", savedHome_);
        setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        setenv("HOME", (root / "home").c_str(), 1);
    }
    ~ConfigHome() {
        restoreVariable("XDG_CONFIG_HOME", savedConfig_);
        restoreVariable("HOME", savedHome_);
        // With an error code, a failed removal does not throw out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    ConfigHome(const ConfigHome&) = delete;
    ConfigHome& operator=(const ConfigHome&) = delete;

    std::filesystem::path file() const { return root / "config" / "spuQuorvel" / "spuQuorvel.cfg"; }

    void write(const std::string& text) const {
        std::filesystem::create_directories(file().parent_path());
        std::ofstream(file(), std::ios::binary) << text;
    }

    std::string read() const {
        // A missing file reads as an empty string.
        std::ifstream in(file(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    std::filesystem::path root;

private:
    static void saveVariable(const char* name, std::optional<std::string>& saved) {
        // Copied, because setenv may invalidate the pointer. An unset variable leaves the optional
        // empty, which is not the same as set but empty.
        if (const char* value = std::getenv(name)) saved = value;
    }
    static void restoreVariable(const char* name, const std::optional<std::string>& saved) {
        if (saved) {
            setenv(name, saved->c_str(), 1);
        } else {
            unsetenv(name);
        }
    }

    std::optional<std::string> savedConfig_;
    std::optional<std::string> savedHome_;
};
