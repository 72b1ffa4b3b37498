#pragma once
#include <cstdint>
#include <string>

namespace quorvel::sdl {

#if defined(_WIN32)
#define QV_SDLCALL __cdecl
#else
#define QV_SDLCALL
#endif

constexpr uint32_t kInitAudio = 0x10;       // SDL_INIT_AUDIO
constexpr uint16_t kAudioS16Lsb = 0x8010;   // AUDIO_S16LSB
constexpr int kMixMaxVolume = 128;          // SDL_MIX_MAXVOLUME
enum AudioStatus { kStopped = 0, kPlaying = 1, kPaused = 2 };

using AudioCallback = void(QV_SDLCALL*)(void* user, uint8_t* stream, int length);

// SDL_AudioSpec of the 1.2 API, field for field.
struct AudioSpec {
    int freq;
    uint16_t format;
    uint8_t channels;
    uint8_t silence;
    uint16_t samples;
    uint16_t padding;
    uint32_t size;
    AudioCallback callback;
    void* userdata;
};

// The SDL 1.2 audio calls the SDL device makes.
class SdlAudio {
public:
    virtual ~SdlAudio() = default;
    // Loads "SDL.dll" and looks its entry points up; false when it is missing.
    virtual bool load() = 0;
    virtual void unload() = 0;
    virtual int init(uint32_t flags) = 0;
    virtual void quit() = 0;
    virtual int openAudio(AudioSpec* desired, AudioSpec* obtained) = 0;
    virtual void closeAudio() = 0;
    virtual void pauseAudio(int pauseOn) = 0;
    virtual void lockAudio() = 0;
    virtual void unlockAudio() = 0;
    virtual int getAudioStatus() = 0;
    virtual void mixAudio(uint8_t* destination, const uint8_t* source, uint32_t length, int volume) = 0;
    // Why the last load or openAudio failed, in words for the user; empty
    // when there is nothing to add.
    virtual std::string failure() const { return {}; }
};

} // namespace quorvel::sdl
