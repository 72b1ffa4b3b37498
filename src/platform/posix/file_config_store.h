#pragma once
#include <string>
#include <vector>

#include "platform/config_store.h"

namespace quorvel {

// The Linux stand-in for the settings key: a text file with one "Name=value"
// line per value, in decimal. Lines starting with '#', unknown names and bad
// lines are ignored when reading and kept as they are when writing, so a save
// never drops what a user added by hand. The file is written whole to a
// temporary file beside it and renamed over it, so a crash mid-write leaves
// either the old file or the new one.
class FileConfigStore final : public ConfigStore {
public:
    // Resolves platform::userSettingsFilePath() at every outermost open; with
    // no home directory there is no file, and the key cannot be opened.
    FileConfigStore() = default;
    explicit FileConfigStore(std::string path) : fixedPath_(std::move(path)) {}

    bool openKey(bool& newlyCreated) override;
    bool queryValue(const char* name, int32_t& value) override;
    void setValue(const char* name, int32_t value) override;
    void closeKey() override;

private:
    std::string fixedPath_;
    std::string openPath_;
    std::vector<std::string> lines_;
    int depth_ = 0;
    bool dirty_ = false;
};

} // namespace quorvel
