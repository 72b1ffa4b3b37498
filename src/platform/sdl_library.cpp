// SDL 1.2 loaded at run time, so the plug-in runs without it.
#include "platform/sdl_library.h"

namespace quorvel {

namespace {

constexpr const char* kName = "SDL.dll";

// Function is deduced from the member pointer, so the cast follows the signature declared in the
// header. failure is written only on a miss, and the && chain in load stops there, so the message
// names the first entry point not found.
template <typename Function>
bool find(LibraryLoader& loader, void* library, const char* name, Function& entry, std::string& failure) {
    entry = reinterpret_cast<Function>(loader.symbol(library, name));
    if (!entry) failure = loader.fileName(kName) + " has no " + name;
    return entry != nullptr;
}

} // namespace

SdlLibrary::SdlLibrary(LibraryLoader& loader) : loader_(loader) {}

// Unloading goes through loader_, so the loader must outlive this object.
SdlLibrary::~SdlLibrary() { unload(); }

bool SdlLibrary::load() {
    // A repeated load takes no second reference, which matches the single one that unload gives
    // back.
    if (library_) return true;
    failure_.clear();
    library_ = loader_.load(kName);
    if (!library_) {
        // Asked for at once, before another loader call can replace the stored error.
        failure_ = loader_.lastError(kName);
        return false;
    }
    // A library lacking any entry point counts as missing.
    const bool complete = find(loader_, library_, "SDL_Init", init_, failure_) &&
                          find(loader_, library_, "SDL_Quit", quit_, failure_) &&
                          find(loader_, library_, "SDL_LockAudio", lockAudio_, failure_) &&
                          find(loader_, library_, "SDL_UnlockAudio", unlockAudio_, failure_) &&
                          find(loader_, library_, "SDL_GetAudioStatus", getAudioStatus_, failure_) &&
                          find(loader_, library_, "SDL_CloseAudio", closeAudio_, failure_) &&
                          find(loader_, library_, "SDL_OpenAudio", openAudio_, failure_) &&
                          find(loader_, library_, "SDL_MixAudio", mixAudio_, failure_) &&
                          find(loader_, library_, "SDL_PauseAudio", pauseAudio_, failure_);
    if (!complete) {
        // Leaves failure_ in place for the caller to read and clears library_, so a later load
        // starts afresh.
        unload();
        return false;
    }
    // Optional: without it the library still loads, and openAudio falls back to a fixed text.
    getError_ = reinterpret_cast<const char*(QV_SDLCALL*)()>(loader_.symbol(library_, "SDL_GetError"));
    return true;
}

void SdlLibrary::unload() {
    if (library_) loader_.unload(library_);
    library_ = nullptr;
    getError_ = nullptr;
}

// This and the other forwarding calls use their pointers unchecked, so they need a load that
// returned true and no unload since.
int SdlLibrary::init(uint32_t flags) { return init_(flags); }
void SdlLibrary::quit() { quit_(); }
int SdlLibrary::openAudio(sdl::AudioSpec* desired, sdl::AudioSpec* obtained) {
    const int result = openAudio_(desired, obtained);
    // Cleared whatever the result, so a success after a failure leaves no old message behind.
    failure_.clear();
    if (result < 0) {
        const char* why = getError_ ? getError_() : nullptr;
        failure_ = std::string("SDL: ") + (why && *why ? why : "cannot open the audio device");
    }
    return result;
}
void SdlLibrary::closeAudio() { closeAudio_(); }
void SdlLibrary::pauseAudio(int pauseOn) { pauseAudio_(pauseOn); }
void SdlLibrary::lockAudio() { lockAudio_(); }
void SdlLibrary::unlockAudio() { unlockAudio_(); }
int SdlLibrary::getAudioStatus() { return getAudioStatus_(); }
void SdlLibrary::mixAudio(uint8_t* destination, const uint8_t* source, uint32_t length, int volume) {
    mixAudio_(destination, source, length, volume);
}

} // namespace quorvel
