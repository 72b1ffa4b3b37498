#pragma once
#include <cstdio>
#include <string>

// The plug-in shares quorvel's standard streams: these keep its lines apart
// from quorvel's own.
namespace quorvel::tool {

// The plug-in prints its diagnostics on standard output; unless asked for,
// they go to /dev/null and our own lines to the real standard output.
class PluginChatter {
public:
    explicit PluginChatter(bool keep);
    ~PluginChatter();
    PluginChatter(const PluginChatter&) = delete;
    PluginChatter& operator=(const PluginChatter&) = delete;

    std::FILE* out() const { return ours_ ? ours_ : stdout; }

private:
    int saved_ = -1;
    std::FILE* ours_ = nullptr;
};

// Standard error into a temporary file until finish, which gives back what
// was written there meanwhile.
class CapturedStderr {
public:
    CapturedStderr();
    ~CapturedStderr();
    CapturedStderr(const CapturedStderr&) = delete;
    CapturedStderr& operator=(const CapturedStderr&) = delete;

    std::string finish();

private:
    std::FILE* file_ = nullptr;
    int saved_ = -1;
};

} // namespace quorvel::tool
