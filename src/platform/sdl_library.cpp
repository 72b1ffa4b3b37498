// SDL 1.2 loaded at run time, so the plug-in runs without it.
#include "platform/sdl_library.h"

namespace quorvel {

namespace {

template <typename Function>
bool find(LibraryLoader& loader, void* library, const char* name, Function& entry) {
    entry = reinterpret_cast<Function>(loader.symbol(library, name));
    return entry != nullptr;
}

} // namespace

SdlLibrary::SdlLibrary(LibraryLoader& loader) : loader_(loader) {}

SdlLibrary::~SdlLibrary() { unload(); }

bool SdlLibrary::load() {
    if (library_) return true;
    library_ = loader_.load("SDL.dll");
    if (!library_) return false;
    // A library lacking any entry point counts as missing.
    const bool complete = find(loader_, library_, "SDL_Init", init_) && find(loader_, library_, "SDL_Quit", quit_) &&
                          find(loader_, library_, "SDL_LockAudio", lockAudio_) &&
                          find(loader_, library_, "SDL_UnlockAudio", unlockAudio_) &&
                          find(loader_, library_, "SDL_GetAudioStatus", getAudioStatus_) &&
                          find(loader_, library_, "SDL_CloseAudio", closeAudio_) &&
                          find(loader_, library_, "SDL_OpenAudio", openAudio_) &&
                          find(loader_, library_, "SDL_MixAudio", mixAudio_) &&
                          find(loader_, library_, "SDL_PauseAudio", pauseAudio_);
    if (!complete) unload();
    return complete;
}

void SdlLibrary::unload() {
    if (library_) loader_.unload(library_);
    library_ = nullptr;
}

int SdlLibrary::init(uint32_t flags) { return init_(flags); }
void SdlLibrary::quit() { quit_(); }
int SdlLibrary::openAudio(sdl::AudioSpec* desired, sdl::AudioSpec* obtained) { return openAudio_(desired, obtained); }
void SdlLibrary::closeAudio() { closeAudio_(); }
void SdlLibrary::pauseAudio(int pauseOn) { pauseAudio_(pauseOn); }
void SdlLibrary::lockAudio() { lockAudio_(); }
void SdlLibrary::unlockAudio() { unlockAudio_(); }
int SdlLibrary::getAudioStatus() { return getAudioStatus_(); }
void SdlLibrary::mixAudio(uint8_t* destination, const uint8_t* source, uint32_t length, int volume) {
    mixAudio_(destination, source, length, volume);
}

} // namespace quorvel
