// A stand-in "SDL.dll" for the Windows tests: the nine SDL 1.2 audio calls
// the plug-in makes, with an audio thread that runs the callback every 2048
// frames' worth of time, as SDL does. Debian has no SDL for mingw; this
// shows the plug-in finds the library by name, looks its entries up and is
// called back across the C calling convention. It also tells the test what
// was asked of it.
#include <windows.h>

#include <cstdint>
#include <cstring>

#include "fake_sdl_record.h"
#include "platform/sdl_audio.h"

#define FAKE_SDL_EXPORT extern "C" __declspec(dllexport)

using quorvel::sdl::AudioSpec;

namespace {

struct State {
    CRITICAL_SECTION audioLock;
    HANDLE thread = nullptr;
    volatile LONG quit = 0;
    volatile LONG paused = 1;
    bool open = false;
    AudioSpec spec{};
    uint8_t stream[2048 * 4];
};

State state;

FakeSdlRecord record;

DWORD WINAPI audioThread(LPVOID) {
    const DWORD periodMs = static_cast<DWORD>(state.spec.samples * 1000u / static_cast<unsigned>(state.spec.freq));
    const int length = state.spec.samples * state.spec.channels * 2;
    while (!state.quit) {
        Sleep(periodMs);
        EnterCriticalSection(&state.audioLock);
        if (!state.paused && !state.quit) {
            std::memset(state.stream, 0, static_cast<size_t>(length));
            state.spec.callback(state.spec.userdata, state.stream, length);
            InterlockedIncrement(&record.callbacks);
        }
        LeaveCriticalSection(&state.audioLock);
    }
    return 0;
}

} // namespace

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) InitializeCriticalSection(&state.audioLock);
    if (reason == DLL_PROCESS_DETACH) DeleteCriticalSection(&state.audioLock);
    return TRUE;
}

FAKE_SDL_EXPORT int __cdecl SDL_Init(uint32_t) {
    ++record.inits;
    return 0;
}

FAKE_SDL_EXPORT void __cdecl SDL_CloseAudio(void) {
    if (!state.open) return;
    state.quit = 1;
    WaitForSingleObject(state.thread, INFINITE);
    CloseHandle(state.thread);
    state.thread = nullptr;
    state.open = false;
}

FAKE_SDL_EXPORT void __cdecl SDL_Quit(void) { SDL_CloseAudio(); }

// Only what the plug-in asks for is served: 16-bit stereo, at most 2048
// frames a callback.
FAKE_SDL_EXPORT int __cdecl SDL_OpenAudio(AudioSpec* desired, AudioSpec* obtained) {
    ++record.opens;
    record.freq = desired->freq;
    record.format = desired->format;
    record.channels = desired->channels;
    record.samples = desired->samples;
    if (state.open || desired->channels != 2 || desired->samples > 2048 || desired->freq <= 0 || !desired->callback)
        return -1;
    state.spec = *desired;
    if (obtained) *obtained = *desired;
    state.quit = 0;
    state.paused = 1;
    state.thread = CreateThread(nullptr, 0, &audioThread, nullptr, 0, nullptr);
    state.open = state.thread != nullptr;
    return state.open ? 0 : -1;
}

FAKE_SDL_EXPORT void __cdecl SDL_PauseAudio(int pauseOn) {
    if (!pauseOn) InterlockedIncrement(&record.unpauses);
    state.paused = pauseOn ? 1 : 0;
}
FAKE_SDL_EXPORT void __cdecl SDL_LockAudio(void) { EnterCriticalSection(&state.audioLock); }
FAKE_SDL_EXPORT void __cdecl SDL_UnlockAudio(void) { LeaveCriticalSection(&state.audioLock); }

FAKE_SDL_EXPORT int __cdecl SDL_GetAudioStatus(void) {
    if (!state.open) return quorvel::sdl::kStopped;
    return state.paused ? quorvel::sdl::kPaused : quorvel::sdl::kPlaying;
}

// Mixing into silence at full volume is a copy.
FAKE_SDL_EXPORT void __cdecl SDL_MixAudio(uint8_t* destination, const uint8_t* source, uint32_t length, int) {
    std::memcpy(destination, source, length);
}

FAKE_SDL_EXPORT FakeSdlRecord* __cdecl FakeSdl_record(void) { return &record; }
