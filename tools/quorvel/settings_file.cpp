/*
 * Reads settings lines into a map from name to number, and writes such a map into a temporary
 * directory for a single run. PrivateSettings points XDG_CONFIG_HOME at that directory while it
 * lives, then restores the variable and deletes the directory. The variable belongs to the whole
 * process, so create() must come before the settings are looked up, and overlapping objects must
 * be destroyed in reverse order.
 */
#include "quorvel/settings_file.h"

#include <cstdlib>
#include <fstream>
#include <set>

#include "platform/posix/settings_line.h"
#include "platform/posix/settings_path.h"

namespace quorvel::tool {

std::filesystem::path settingsFilePath() { return platform::userSettingsFilePath(); }

// nullopt means the file could not be opened; an empty map means it opened but held no readable
// setting.
std::optional<SettingsValues> readSettingsFile(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) return std::nullopt;
    SettingsValues values;
    std::set<std::string> named;
    std::string line;
    // The first line naming a value is the one the plug-in reads; when its
    // value is unreadable the plug-in keeps the default, and so shows nothing.
    while (std::getline(in, line)) {
        const auto assignment = platform::splitSettingsLine(line);
        if (!assignment || assignment->name.empty()) continue;
        const std::string name(assignment->name);
        // The name is marked before its value is parsed, so an unreadable first line still blocks
        // a later good one.
        if (!named.insert(name).second) continue;
        if (const auto value = platform::parseSettingsValue(assignment->valueText)) values.emplace(name, *value);
    }
    return values;
}

std::string describeSettings(const std::filesystem::path& file) {
    if (file.empty()) {
        return "settings: none (no home directory: the plug-in runs on its defaults and saves nothing)\n";
    }
    const auto values = readSettingsFile(file);
    if (!values) {
        return "settings: " + file.string() +
               " (not present: the plug-in creates it with its defaults when a host first starts it)\n";
    }
    std::string text = "settings: " + file.string() + "\n";
    for (const auto& [name, value] : *values) text += "          " + name + "=" + std::to_string(value) + "\n";
    return text;
}

// The environment is changed last. A failure before that returns nullptr with XDG_CONFIG_HOME as
// it was.
std::unique_ptr<PrivateSettings> PrivateSettings::create(const SettingsValues& values, std::string& error) {
    std::error_code ec;
    std::string pattern = (std::filesystem::temp_directory_path(ec) / "quorvel-XXXXXX").string();
    // mkdtemp overwrites the six X's in place, so afterwards pattern holds the name of the
    // directory it made.
    if (ec || !mkdtemp(pattern.data())) {
        error = "cannot create a temporary settings directory";
        return nullptr;
    }
    std::unique_ptr<PrivateSettings> settings(new PrivateSettings);
    // Set before anything else can fail, because the destructor removes only a directory recorded
    // here.
    settings->dir_ = pattern;
    const auto folder = settings->dir_ / "spuQuorvel";
    settings->file_ = folder / "spuQuorvel.cfg";
    std::filesystem::create_directories(folder, ec);
    std::ofstream out(settings->file_);
    out << "# written by quorvel for one run\n";
    for (const auto& [name, value] : values) out << name << '=' << value << '\n';
    // Closing flushes the file, so a write that fails only at that point still shows in the test
    // below, together with a failed create_directories in ec.
    out.close();
    if (ec || !out) {
        error = "cannot write " + settings->file_.string();
        return nullptr;  // the destructor removes the directory
    }
    // Copied before setenv, which may invalidate the pointer getenv returned. When the variable is
    // not set, nothing is saved.
    if (const char* old = std::getenv("XDG_CONFIG_HOME")) settings->savedConfigHome_ = old;
    setenv("XDG_CONFIG_HOME", settings->dir_.c_str(), 1);
    settings->environmentSet_ = true;
    return settings;
}

PrivateSettings::~PrivateSettings() {
    // False when create() failed early, and then the variable is left alone. One that was unset
    // before is unset again, not left empty.
    if (environmentSet_) {
        if (savedConfigHome_) setenv("XDG_CONFIG_HOME", savedConfigHome_->c_str(), 1);
        else unsetenv("XDG_CONFIG_HOME");
    }
    // The error_code form keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
}

} // namespace quorvel::tool
