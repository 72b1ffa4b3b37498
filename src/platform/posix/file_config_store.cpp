#include "platform/posix/file_config_store.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/settings_line.h"
#include "platform/posix/settings_path.h"

namespace quorvel {

namespace {

// True if the line assigns to name; valueText receives what follows the '='.
bool lineAssigns(std::string_view line, std::string_view name, std::string_view& valueText) {
    const auto assignment = platform::splitSettingsLine(line);
    if (!assignment || assignment->name != name) return false;
    valueText = assignment->valueText;
    return true;
}

// mkdir -p of the file's directory; private to the user like any config home.
bool makeParentDirectories(const std::string& filePath) {
    const auto slash = filePath.rfind('/');
    if (slash == std::string::npos || slash == 0) return true;
    const std::string directory = filePath.substr(0, slash);
    for (std::size_t at = 1; at <= directory.size(); ++at) {
        if (at != directory.size() && directory[at] != '/') continue;
        const std::string prefix = directory.substr(0, at);
        if (mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    struct stat info{};
    return stat(directory.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool readWhole(int fd, std::string& text) {
    char chunk[4096];
    for (;;) {
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got == 0) return true;
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        text.append(chunk, static_cast<std::size_t>(got));
    }
}

bool writeWhole(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t put = write(fd, text.data() + done, text.size() - done);
        if (put < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(put);
    }
    return true;
}

void splitLines(const std::string& text, std::vector<std::string>& lines) {
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.emplace_back(text, start, end - start);
        start = end + 1;
    }
}

// The new contents go to a temporary file in the same directory, reach the
// disk, and only then replace the old file in one rename.
void replaceFile(const std::string& path, const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) {
        text += line;
        text += '\n';
    }
    std::string temporary = path + ".XXXXXX";
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return;
    const bool written = writeWhole(fd, text) && fsync(fd) == 0;
    const bool closed = close(fd) == 0;
    if (!written || !closed || rename(temporary.c_str(), path.c_str()) != 0) {
        unlink(temporary.c_str());
    }
}

} // namespace

bool FileConfigStore::openKey(bool& newlyCreated) {
    if (depth_ > 0) {
        ++depth_;
        newlyCreated = false;
        return true;
    }
    const std::string path = fixedPath_.empty() ? platform::userSettingsFilePath() : fixedPath_;
    if (path.empty()) return false;
    lines_.clear();
    dirty_ = false;

    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // Only a file that is simply not there yet counts as a new key; one
        // that exists but cannot be read must not be replaced by defaults.
        if (errno != ENOENT || !makeParentDirectories(path)) return false;
        lines_.emplace_back("# Quorvel SPU Plugin settings, one Name=value per line");
        newlyCreated = true;
    } else {
        std::string text;
        const bool read = readWhole(fd, text);
        close(fd);
        if (!read) return false;
        splitLines(text, lines_);
        newlyCreated = false;
    }
    openPath_ = path;
    depth_ = 1;
    return true;
}

bool FileConfigStore::queryValue(const char* name, int32_t& value) {
    if (depth_ == 0) return false;
    // The first line naming the value is the one that counts, and the one a
    // later set rewrites.
    for (const auto& line : lines_) {
        std::string_view valueText;
        if (!lineAssigns(line, name, valueText)) continue;
        const auto parsed = platform::parseSettingsValue(valueText);
        if (parsed) value = *parsed;
        return parsed.has_value();
    }
    return false;
}

void FileConfigStore::setValue(const char* name, int32_t value) {
    if (depth_ == 0) return;
    std::string assignment = std::string(name) + '=' + std::to_string(value);
    for (auto& line : lines_) {
        std::string_view valueText;
        if (!lineAssigns(line, name, valueText)) continue;
        if (line != assignment) {
            line = std::move(assignment);
            dirty_ = true;
        }
        return;
    }
    lines_.push_back(std::move(assignment));
    dirty_ = true;
}

void FileConfigStore::closeKey() {
    if (depth_ == 0 || --depth_ > 0) return;
    if (dirty_) replaceFile(openPath_, lines_);
    lines_.clear();
    dirty_ = false;
}

ConfigStore& userConfigStore() {
    static FileConfigStore store;
    return store;
}

} // namespace quorvel
