// Why a device cannot play, as the open sequence will show it: the service's
// own words where it has them, else the call and its result; nothing once the
// device plays.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "output/direct_sound_device.h"
#include "output/output_fakes.h"
#include "output/sdl_device.h"
#include "output/wave_out_device.h"
#include "support/fake_time.h"

namespace quorvel {
namespace {

using test::FakeDirectSound;
using test::FakeSdl;
using test::FakeTime;
using test::FakeWaveOut;

// The fakes and settings that one device is built on. Each case makes its own set, so a failure
// set for one cannot reach the next.
struct Services {
    FakeDirectSound directSound;
    FakeWaveOut waveOut;
    FakeSdl sdl;
    FakeTime time;
    AppliedSettings applied;
    // For DirectSound, size 1 means a buffer of 256 frames, against 16,384 for the unset size 0.
    Services() { applied.bufferSize = 1; }
};

enum class Kind { DirectSound, WaveOut, Sdl };

// Returns the device unopened, for the loop to take through open, start, stop and close.
// DirectSound gets a null owner window where the other two take the clock.
std::unique_ptr<SoundDevice> make(Kind kind, Services& s) {
    switch (kind) {
    case Kind::DirectSound: return std::make_unique<DirectSoundDevice>(s.directSound, s.applied, nullptr);
    case Kind::WaveOut: return std::make_unique<WaveOutDevice>(s.waveOut, s.applied, s.time);
    case Kind::Sdl: return std::make_unique<SdlDevice>(s.sdl, s.applied, s.time);
    }
    // Reached only by a value outside Kind, since each enumerator returns above.
    return nullptr;
}

// Each row sets up one service, then compares the whole fault text after open and start. With
// failureWords set for a failed load or open, the fault is those words unchanged; without them the
// device builds its own text, such as "waveOutOpen failed: error 2".
TEST(DeviceFault, SaysWhatFailedInTheServicesWordsOrByCallAndResult) {
    const std::string kAlsa = "ALSA: cannot open playback device \"default\": No such file or directory";
    struct Case {
        const char* what;
        Kind kind;
        // Runs before the device is made. An empty body leaves every service working, and such a
        // row expects an empty fault.
        std::function<void(Services&)> breakIt;
        std::string fault;          // after open and start
        bool playsAfterAll = false; // start found a way to play: nothing to say then
    };
    const Case cases[] = {
        {"DirectSound plays", Kind::DirectSound, [](Services&) {}, ""},
        {"DirectSound library missing, in its words", Kind::DirectSound,
         [](Services& s) {
             // The words replace the whole text: the expected fault no longer mentions dsound.dll,
             // as the next row's does.
             s.directSound.failAt = "load";
             s.directSound.failureWords = "ALSA: libasound.so.2: cannot open shared object file";
         },
         "ALSA: libasound.so.2: cannot open shared object file"},
        {"DirectSound library missing, no words", Kind::DirectSound,
         [](Services& s) { s.directSound.failAt = "load"; }, "dsound.dll cannot be loaded"},
        {"no PCM under DirectSound", Kind::DirectSound,
         [&](Services& s) {
             // The library loads here and the failure comes one step later, yet the words win just
             // as for a failed load.
             s.directSound.failAt = "DirectSoundCreate";
             s.directSound.failureWords = kAlsa;
         },
         kAlsa},
        {"DirectSoundCreate fails, no words", Kind::DirectSound,
         [](Services& s) { s.directSound.failAt = "DirectSoundCreate"; },
         "DirectSoundCreate failed: an undetermined error (DSERR_GENERIC, 0x80004005)"},
        // The service's words speak of load and create only. The play
        // buffer converts from the format the card kept.
        {"the primary format is refused", Kind::DirectSound,
         [](Services& s) {
             // SetFormat fails during open, so its text stands until start finds that the device
             // plays. The words set below must not appear in it.
             s.directSound.failAt = "SetFormat";
             s.directSound.failureWords = "stale words";
         },
         "SetFormat failed: an undetermined error (DSERR_GENERIC, 0x80004005)", true},
        {"no play buffer", Kind::DirectSound, [](Services& s) { s.directSound.failAt = "CreateSoundBuffer"; },
         "CreateSoundBuffer failed: an undetermined error (DSERR_GENERIC, 0x80004005)"},
        {"wave mapper plays", Kind::WaveOut, [](Services&) {}, ""},
        {"no PCM under the wave mapper", Kind::WaveOut,
         [&](Services& s) {
             s.waveOut.failOpen = true;
             s.waveOut.failureWords = kAlsa;
         },
         kAlsa},
        {"waveOutOpen fails, no words", Kind::WaveOut, [](Services& s) { s.waveOut.failOpen = true; },
         "waveOutOpen failed: error 2"},
        {"SDL plays", Kind::Sdl, [](Services&) {}, ""},
        {"SDL missing", Kind::Sdl,
         [](Services& s) {
             s.sdl.present = false;
             s.sdl.failureWords = "libSDL-1.2.so.0: cannot open shared object file: No such file or directory";
         },
         "libSDL-1.2.so.0: cannot open shared object file: No such file or directory"},
        {"SDL missing, no words", Kind::Sdl, [](Services& s) { s.sdl.present = false; }, "SDL.dll cannot be loaded"},
        // Opens "successfully" all the same: no callback will ever come.
        {"SDL without an audio device", Kind::Sdl,
         [](Services& s) {
             // The library is there, unlike in the two rows above, so the fault has to come from
             // the result of the open call.
             s.sdl.openResult = -1;
             s.sdl.failureWords = "SDL: No available audio device";
         },
         "SDL: No available audio device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Declared before the device, so it is destroyed after it; the device works on these fakes
        // until its end.
        Services s;
        c.breakIt(s);
        auto device = make(c.kind, s);
        ::testing::internal::CaptureStderr();   // SDL's own two lines
        // The result is left unchecked: start also runs after a failed open, and the reason found
        // by open must survive it.
        device->open();
        ::testing::internal::GetCapturedStderr();
        // The other rows wait for the check after start, because some faults, such as a missing
        // play buffer, do not exist before it.
        if (c.playsAfterAll) {
            EXPECT_EQ(device->fault(), c.fault);
        }
        device->start();
        EXPECT_EQ(device->fault(), c.playsAfterAll ? "" : c.fault);
        device->stop();
        device->close();
    }
}

// The play buffer failed at first; a restart that plays clears the fault.
TEST(DeviceFault, ARestartThatPlaysClearsIt) {
    Services s;
    s.directSound.failAt = "CreateSoundBuffer";
    DirectSoundDevice device(s.directSound, s.applied, nullptr);
    // Succeeds although the play buffer cannot be made, since that step belongs to start.
    EXPECT_TRUE(device.open());
    EXPECT_FALSE(device.start());
    EXPECT_NE(device.fault(), "");
    device.stop();
    // Only start is repeated, without a new open, so the fault has to go without open's help.
    s.directSound.failAt.clear();
    EXPECT_TRUE(device.start());
    EXPECT_EQ(device.fault(), "");
    device.stop();
    device.close();
}

} // namespace
} // namespace quorvel
