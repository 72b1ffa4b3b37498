#pragma once
#include <cstdarg>
#include <mutex>
#include <string>

#include "platform/library_loader.h"

namespace quorvel {

// The few calls of ALSA's PCM API the Linux sound layers use, from
// libasound.so.2 loaded at run time: the plug-in lives in the host's process
// and must load and run where ALSA is absent.
class AlsaLibrary {
public:
    struct Pcm;   // snd_pcm_t
    using Frames = long;   // snd_pcm_sframes_t

    explicit AlsaLibrary(LibraryLoader& loader);
    ~AlsaLibrary();
    AlsaLibrary(const AlsaLibrary&) = delete;
    AlsaLibrary& operator=(const AlsaLibrary&) = delete;

    // Loads the library once; false when it or one of its calls is missing.
    bool load();
    // Why load failed, in words for the user.
    std::string loadFailure() const;

    // 16-bit little-endian interleaved stereo at 44,100 Hz; nullptr on
    // failure, with ALSA's reason in words in failure.
    Pcm* openPlayback(const char* device, unsigned latencyMicroseconds, std::string& failure);
    void close(Pcm* pcm);
    // Frames written, or a negative error after which recover() was tried.
    Frames write(Pcm* pcm, const void* frames, unsigned long count);
    // Frames queued and not yet played; 0 when unknown.
    Frames delay(Pcm* pcm);
    void drop(Pcm* pcm);

private:
    using LocalErrorHandler = void (*)(const char*, int, const char*, int, const char*, va_list);

    LibraryLoader& loader_;
    mutable std::mutex loadMutex_;
    bool tried_ = false;
    void* library_ = nullptr;
    std::string loadFailure_;
    int (*open_)(Pcm**, const char*, int, int) = nullptr;
    int (*setParams_)(Pcm*, int, int, unsigned, unsigned, int, unsigned) = nullptr;
    Frames (*writei_)(Pcm*, const void*, unsigned long) = nullptr;
    int (*delay_)(Pcm*, Frames*) = nullptr;
    int (*recover_)(Pcm*, int, int) = nullptr;
    int (*drop_)(Pcm*) = nullptr;
    int (*prepare_)(Pcm*) = nullptr;
    int (*close_)(Pcm*) = nullptr;
    LocalErrorHandler (*setLocalErrorHandler_)(LocalErrorHandler) = nullptr;
    int (*freeGlobalConfig_)() = nullptr;
    const char* (*strerror_)(int) = nullptr;

    std::string errorText(int error) const;

    friend class QuietAlsa;
};

} // namespace quorvel
