// The output devices over the real Windows services: DirectSound from
// dsound.dll and the wave mapper through winmm, which Wine plays into the
// test script's PulseAudio null sink, and "SDL.dll", absent or our stand-in.
#include <cstdint>
#include <cstdio>
#include <string>

#include "check.h"
#include "core/applied_settings.h"
#include "loaded_plugin.h"
#include "output/direct_sound_device.h"
#include "output/sdl_device.h"
#include "output/wave_out_device.h"
#include "platform/library_loader.h"
#include "platform/sdl_library.h"
#include "platform/win32/win_output.h"

using namespace qvtest;
using quorvel::SoundDevice;

namespace {

constexpr DWORD kPatienceMs = 3000;
constexpr DWORD kMeasureMs = 500;

quorvel::AppliedSettings playBufferOf64KiB() {
    quorvel::AppliedSettings applied;
    applied.bufferSize = 64;
    return applied;
}

// Frames the position moved on, modulo the loop, between two readings.
uint32_t movedOn(const SoundDevice& device, uint32_t from, uint32_t to) {
    return (to + device.bufferFrames - from) % device.bufferFrames;
}

// Waits until the position leaves where it stood (the wave mapper only
// moves when signalled, as the Mixer does after every write), then reports
// the rate over a short stretch for the record.
bool positionAdvances(SoundDevice& device, const char* what) {
    const uint32_t first = device.playPosition();
    const DWORD start = GetTickCount();
    uint32_t now = first;
    while (now == first && GetTickCount() - start < kPatienceMs) {
        device.signal();
        Sleep(5);
        now = device.playPosition();
    }
    if (now == first) return false;
    const DWORD from = GetTickCount();
    uint32_t moved = 0;
    uint32_t last = now;
    while (GetTickCount() - from < kMeasureMs) {
        device.signal();
        Sleep(5);
        const uint32_t reading = device.playPosition();
        moved += movedOn(device, last, reading);
        last = reading;
    }
    std::printf("  %s: position moved %u frames in %lu ms\n", what, moved,
                static_cast<unsigned long>(GetTickCount() - from));
    return true;
}

// Open, start, watch the position, stop, close: what the Mixer's open and
// close sequences ask of a device that works.
void playsAndAdvances(SoundDevice& device, const char* what) {
    QV_CHECK(device.open());
    QV_CHECK(device.start());
    QV_CHECK_EQ(device.bufferFrames, 16384u);
    if (!positionAdvances(device, what)) fail(__FILE__, __LINE__, std::string(what) + ": the position stood still");
    QV_CHECK(device.stop());
    QV_CHECK(device.close());
}

// The SDL device over the system's loader, which finds "SDL.dll" or not.
struct SdlOverSystemLibraries {
    quorvel::SystemLibraries libraries;
    quorvel::SdlLibrary sdl{libraries};
    quorvel::SystemTime time;
    quorvel::AppliedSettings applied = playBufferOf64KiB();
    quorvel::SdlDevice device{sdl, applied, time};
};

} // namespace

QV_CASE(DirectSoundPlayCursorAdvances) {
    quorvel::WinDirectSoundLibrary library;
    const quorvel::AppliedSettings applied = playBufferOf64KiB();
    quorvel::DirectSoundDevice device(library, applied, GetDesktopWindow());
    playsAndAdvances(device, "DirectSound");
}

QV_CASE(WaveMapperPositionAdvancesWhenSignalled) {
    quorvel::WinWaveOut waveOut;
    quorvel::SystemTime time;
    const quorvel::AppliedSettings applied = playBufferOf64KiB();
    quorvel::WaveOutDevice device(waveOut, applied, time);
    playsAndAdvances(device, "wave mapper");
}

// With "SDL.dll" on the search path the device finds it by name, asks for
// 44.1 kHz 16-bit stereo in 2048-frame callbacks and is played by them.
QV_CASE(SdlDevicePlaysThroughTheLibraryFoundByName) {
    FakeSdlOnSearchPath fake;
    FakeSdlRecord* record = fake.record();
    if (!record) return;
    SdlOverSystemLibraries sdl;
    CapturedStream err(2);
    playsAndAdvances(sdl.device, "SDL");
    QV_CHECK_EQ(err.finish(), std::string());
    QV_CHECK_EQ(record->inits, 1);
    QV_CHECK_EQ(record->opens, 1);
    QV_CHECK_EQ(record->freq, 44100);
    QV_CHECK_EQ(record->format, 0x8010);
    QV_CHECK_EQ(record->channels, 2);
    QV_CHECK_EQ(record->samples, 2048);
    QV_CHECK(record->callbacks > 0);
}

// Without the library the device says why on standard error and keeps time
// from the wall clock.
QV_CASE(MissingSdlDllReportsAndKeepsWallClockTime) {
    SdlOverSystemLibraries sdl;
    quorvel::SdlDevice& device = sdl.device;
    CapturedStream err(2);
    QV_CHECK(!device.open());
    QV_CHECK_EQ(err.finish(), std::string("SPU: SDL.dll load error.\nSPU: AudioDevice Disabled.\n"));
    QV_CHECK(!device.start());
    QV_CHECK(positionAdvances(device, "SDL without SDL.dll"));
    QV_CHECK(device.stop());
    QV_CHECK(!device.close());
}
