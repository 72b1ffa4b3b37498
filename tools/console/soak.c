/* The soak program: a steady voice on the left from start to end, and on
   the right the disc's CD-DA track and then its XA file, each for
   SOAK_CD_FRAMES (see soak_plan.h). Prints "soak: ..." lines for the script:
   the phases, the drive's answers and the video frames the voice lasted (as
   the program counts them: those it waited out). */
#include "assets.h"
#include "console.h"
#include "disc_layout.h"
#include "soak_plan.h"
#include "voices_plan.h"

int main(void) {
    print("soak: start\n");
    spu_cd_setup(0, 0x7FFF);
    spu_write_ram(PLAN_SINE_ADDRESS, sine_adpcm, sine_adpcm_bytes);
    cd_play_frames(SOAK_LEAD_IN_FRAMES);

    spu_start_voice(0, PLAN_SINE_ADDRESS, SOAK_VOICE_PITCH, SOAK_VOICE_VOLUME, 0, voice_adsr1, voice_adsr2);
    const u32 voiceOn = frames_elapsed();
    print("soak: voice on\n");
    cd_play_frames(SOAK_VOICE_ALONE_FRAMES);

    print("soak: phase cdda\n");
    cd_play_audio("soak", DISC_CDDA_TRACK);
    cd_play_frames(SOAK_CD_FRAMES);
    cd_pause("soak");
    print("soak: pause\n");
    cd_play_frames(SOAK_PAUSE_FRAMES);

    print("soak: phase xa\n");
    cd_play_xa("soak", DISC_XA_FILE, DISC_XA_CHANNEL, DISC_XA_LBA);
    cd_play_frames(SOAK_CD_FRAMES);
    cd_pause("soak");
    print("soak: pause\n");
    cd_play_frames(SOAK_PAUSE_FRAMES);

    spu_key_off(1);
    report("soak", "voice frames", frames_elapsed() - voiceOn);
    wait_frames(30);
    print("soak: done\n");
    for (;;) wait_frames(60);
}
