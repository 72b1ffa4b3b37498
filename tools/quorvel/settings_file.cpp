#include "quorvel/settings_file.h"

#include <cstdlib>
#include <fstream>

namespace quorvel::tool {
namespace {

std::string trim(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    const auto last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

} // namespace

std::filesystem::path settingsFilePath() {
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    std::filesystem::path base;
    if (configHome && *configHome) {
        base = configHome;
    } else {
        const char* home = std::getenv("HOME");
        base = std::filesystem::path(home && *home ? home : ".") / ".config";
    }
    return base / "spuQuorvel" / "spuQuorvel.cfg";
}

std::optional<SettingsValues> readSettingsFile(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) return std::nullopt;
    SettingsValues values;
    std::string line;
    while (std::getline(in, line)) {
        const auto hash = line.find('#');
        if (hash != std::string::npos) line.resize(hash);
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string name = trim(line.substr(0, eq));
        const std::string text = trim(line.substr(eq + 1));
        if (name.empty() || text.empty()) continue;
        char* end = nullptr;
        const long value = std::strtol(text.c_str(), &end, 10);
        if (*end != '\0') continue;
        values[name] = value;
    }
    return values;
}

std::unique_ptr<PrivateSettings> PrivateSettings::create(const SettingsValues& values, std::string& error) {
    std::error_code ec;
    std::string pattern = (std::filesystem::temp_directory_path(ec) / "quorvel-XXXXXX").string();
    if (ec || !mkdtemp(pattern.data())) {
        error = "cannot create a temporary settings directory";
        return nullptr;
    }
    std::unique_ptr<PrivateSettings> settings(new PrivateSettings);
    settings->dir_ = pattern;
    const auto folder = settings->dir_ / "spuQuorvel";
    settings->file_ = folder / "spuQuorvel.cfg";
    std::filesystem::create_directories(folder, ec);
    std::ofstream out(settings->file_);
    out << "# written by quorvel for one run\n";
    for (const auto& [name, value] : values) out << name << '=' << value << '\n';
    out.close();
    if (ec || !out) {
        error = "cannot write " + settings->file_.string();
        return nullptr;  // the destructor removes the directory
    }
    if (const char* old = std::getenv("XDG_CONFIG_HOME")) settings->savedConfigHome_ = old;
    setenv("XDG_CONFIG_HOME", settings->dir_.c_str(), 1);
    settings->environmentSet_ = true;
    return settings;
}

PrivateSettings::~PrivateSettings() {
    if (environmentSet_) {
        if (savedConfigHome_) setenv("XDG_CONFIG_HOME", savedConfigHome_->c_str(), 1);
        else unsetenv("XDG_CONFIG_HOME");
    }
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
}

} // namespace quorvel::tool
