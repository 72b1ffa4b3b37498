#pragma once
#include "platform/library_loader.h"
#include "platform/sdl_audio.h"

namespace quorvel {

// The real SDL 1.2 library, loaded by name and reached through the nine
// entry points the SDL device uses (and SDL_GetError, where it has one, for
// the words of a failure).
class SdlLibrary final : public sdl::SdlAudio {
public:
    explicit SdlLibrary(LibraryLoader& loader);
    ~SdlLibrary() override;

    bool load() override;
    void unload() override;
    int init(uint32_t flags) override;
    void quit() override;
    int openAudio(sdl::AudioSpec* desired, sdl::AudioSpec* obtained) override;
    void closeAudio() override;
    void pauseAudio(int pauseOn) override;
    void lockAudio() override;
    void unlockAudio() override;
    int getAudioStatus() override;
    void mixAudio(uint8_t* destination, const uint8_t* source, uint32_t length, int volume) override;
    std::string failure() const override { return failure_; }

private:
    LibraryLoader& loader_;
    void* library_ = nullptr;
    std::string failure_;
    int(QV_SDLCALL* init_)(uint32_t) = nullptr;
    void(QV_SDLCALL* quit_)() = nullptr;
    void(QV_SDLCALL* lockAudio_)() = nullptr;
    void(QV_SDLCALL* unlockAudio_)() = nullptr;
    int(QV_SDLCALL* getAudioStatus_)() = nullptr;
    void(QV_SDLCALL* closeAudio_)() = nullptr;
    int(QV_SDLCALL* openAudio_)(sdl::AudioSpec*, sdl::AudioSpec*) = nullptr;
    void(QV_SDLCALL* mixAudio_)(uint8_t*, const uint8_t*, uint32_t, int) = nullptr;
    void(QV_SDLCALL* pauseAudio_)(int) = nullptr;
    const char*(QV_SDLCALL* getError_)() = nullptr;
};

} // namespace quorvel
