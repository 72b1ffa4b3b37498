/*
 * Switches the process's descriptors for standard output and error, not just its own FILE objects,
 * so a loaded library's output is diverted too. Each class holds a duplicate of the original
 * descriptor to put back, and flushes before switching so buffered text goes where it was meant
 * to.
 */
#include "quorvel/plugin_streams.h"

#include <fcntl.h>
#include <unistd.h>

namespace quorvel::tool {

PluginChatter::PluginChatter(bool keep) {
    std::fflush(stdout);
    if (keep) return;
    const int devNull = ::open("/dev/null", O_WRONLY);
    saved_ = devNull >= 0 ? ::dup(STDOUT_FILENO) : -1;
    if (saved_ >= 0) {
        ::dup2(devNull, STDOUT_FILENO);
        // The stream now owns saved_, and fclose in the destructor closes both.
        ours_ = ::fdopen(saved_, "w");
    }
    if (devNull >= 0) ::close(devNull);
}

PluginChatter::~PluginChatter() {
    std::fflush(stdout);
    if (ours_) {
        std::fflush(ours_);
        ::dup2(saved_, STDOUT_FILENO);
        std::fclose(ours_);
    }
}

CapturedStderr::CapturedStderr() {
    std::fflush(stderr);
    file_ = std::tmpfile();
    saved_ = file_ ? ::dup(STDERR_FILENO) : -1;
    if (saved_ >= 0) ::dup2(::fileno(file_), STDERR_FILENO);
}

CapturedStderr::~CapturedStderr() { finish(); }

std::string CapturedStderr::finish() {
    std::string text;
    // Reached when the redirect failed, and on any later call, such as the destructor's after an
    // explicit finish().
    if (saved_ < 0) {
        if (file_) std::fclose(file_);
        file_ = nullptr;
        return text;
    }
    std::fflush(stderr);
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    saved_ = -1;
    // The duplicated descriptor shares its position with file_, which stands after the captured
    // text.
    std::rewind(file_);
    char buffer[1024];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file_)) > 0) text.append(buffer, n);
    std::fclose(file_);
    file_ = nullptr;
    return text;
}

} // namespace quorvel::tool
