// libasound.so.2 at run time, with its error messages kept off standard error.
#include "platform/posix/alsa_library.h"

#include "core/chip_constants.h"

namespace quorvel {

namespace {

constexpr int kStreamPlayback = 0;       // SND_PCM_STREAM_PLAYBACK
constexpr int kFormatS16Le = 2;          // SND_PCM_FORMAT_S16_LE
constexpr int kAccessRwInterleaved = 3;  // SND_PCM_ACCESS_RW_INTERLEAVED

void silentHandler(const char*, int, const char*, int, const char*, va_list) {}

template <typename Function>
bool find(LibraryLoader& loader, void* library, const char* name, Function& entry) {
    entry = reinterpret_cast<Function>(loader.symbol(library, name));
    return entry != nullptr;
}

} // namespace

// ALSA prints its own errors to standard error; the plug-in prints only its
// own lines, so the calls on this thread report to a silent handler.
class QuietAlsa {
public:
    // The handler found on this thread is kept and put back by the destructor, so a host that set
    // its own has it again after each call.
    explicit QuietAlsa(AlsaLibrary& alsa) : alsa_(alsa) {
        if (alsa_.setLocalErrorHandler_) previous_ = alsa_.setLocalErrorHandler_(&silentHandler);
    }
    ~QuietAlsa() {
        if (alsa_.setLocalErrorHandler_) alsa_.setLocalErrorHandler_(previous_);
    }

private:
    AlsaLibrary& alsa_;
    AlsaLibrary::LocalErrorHandler previous_ = nullptr;
};

AlsaLibrary::AlsaLibrary(LibraryLoader& loader) : loader_(loader) {}

// After a failed load library_ is null, so neither the cleanup call nor the unload runs on a
// library already released.
AlsaLibrary::~AlsaLibrary() {
    if (!library_) return;
    // ALSA caches its parsed configuration for the life of the library;
    // unloading without freeing it would lose that memory on every cycle of
    // a host that opens and closes the plug-in.
    if (freeGlobalConfig_) freeGlobalConfig_();
    loader_.unload(library_);
}

// The first call settles the result for the object's life: a failure is remembered, not retried.
// The mutex makes a second caller wait for that result instead of seeing half-filled entry points.
bool AlsaLibrary::load() {
    std::lock_guard<std::mutex> guard(loadMutex_);
    if (tried_) return library_ != nullptr;
    tried_ = true;
    constexpr const char* kName = "libasound.so.2";
    library_ = loader_.load(kName);
    if (!library_) {
        loadFailure_ = "ALSA: " + loader_.lastError(kName);
        return false;
    }
    // These three are optional: they do not count towards complete, and their users test them for
    // null.
    find(loader_, library_, "snd_lib_error_set_local", setLocalErrorHandler_);
    find(loader_, library_, "snd_config_update_free_global", freeGlobalConfig_);
    find(loader_, library_, "snd_strerror", strerror_);
    const bool complete = find(loader_, library_, "snd_pcm_open", open_) &&
                          find(loader_, library_, "snd_pcm_set_params", setParams_) &&
                          find(loader_, library_, "snd_pcm_writei", writei_) &&
                          find(loader_, library_, "snd_pcm_delay", delay_) &&
                          find(loader_, library_, "snd_pcm_recover", recover_) &&
                          find(loader_, library_, "snd_pcm_drop", drop_) &&
                          find(loader_, library_, "snd_pcm_prepare", prepare_) &&
                          find(loader_, library_, "snd_pcm_close", close_);
    if (!complete) {
        loadFailure_ = "ALSA: " + loader_.lastError(kName);
        // Entry points found so far keep their old addresses. The null library_ makes load()
        // answer false, which stops openPlayback before it uses one.
        loader_.unload(library_);
        library_ = nullptr;
    }
    return complete;
}

std::string AlsaLibrary::loadFailure() const {
    std::lock_guard<std::mutex> guard(loadMutex_);
    return loadFailure_;
}

AlsaLibrary::Pcm* AlsaLibrary::openPlayback(const char* device, unsigned latencyMicroseconds, std::string& failure) {
    if (!load()) {
        failure = loadFailure();
        return nullptr;
    }
    QuietAlsa quiet(*this);
    Pcm* pcm = nullptr;
    // Mode 0 opens the PCM in blocking mode, so writei_ waits for room in ALSA's buffer.
    const int opened = open_(&pcm, device, kStreamPlayback, 0);
    if (opened < 0 || !pcm) {
        failure = "ALSA: cannot open playback device \"" + std::string(device) + "\": " + errorText(opened);
        return nullptr;
    }
    // The 2 is the channel count. The 1 after the rate allows ALSA to resample in software, so a
    // card with another native rate can still be accepted.
    const int set = setParams_(pcm, kFormatS16Le, kAccessRwInterleaved, 2, kOutputRate, 1, latencyMicroseconds);
    if (set < 0) {
        failure = "ALSA: playback device \"" + std::string(device) + "\" refuses 44.1 kHz 16-bit stereo: " +
                  errorText(set);
        close_(pcm);
        return nullptr;
    }
    return pcm;
}

std::string AlsaLibrary::errorText(int error) const {
    const char* text = strerror_ && error < 0 ? strerror_(error) : nullptr;
    return text ? text : "error " + std::to_string(error);
}

void AlsaLibrary::close(Pcm* pcm) {
    if (!pcm) return;
    QuietAlsa quiet(*this);
    close_(pcm);
}

// Fewer frames than count may be taken, so the caller must advance by the result. After an error
// such as an underrun, recover_ readies the PCM again, its last argument keeping it silent; the
// failed frames are not resent here.
AlsaLibrary::Frames AlsaLibrary::write(Pcm* pcm, const void* frames, unsigned long count) {
    QuietAlsa quiet(*this);
    const Frames written = writei_(pcm, frames, count);
    if (written < 0) recover_(pcm, static_cast<int>(written), 1);
    return written;
}

// ALSA can report a negative delay after an underrun; returning 0 lets the caller convert the
// result to unsigned.
AlsaLibrary::Frames AlsaLibrary::delay(Pcm* pcm) {
    QuietAlsa quiet(*this);
    Frames queued = 0;
    if (delay_(pcm, &queued) < 0 || queued < 0) return 0;
    return queued;
}

// Dropping discards the queued frames and leaves the PCM stopped; without prepare_ the next write
// would be refused.
void AlsaLibrary::drop(Pcm* pcm) {
    QuietAlsa quiet(*this);
    drop_(pcm);
    prepare_(pcm);
}

} // namespace quorvel
