/* The CD-audio test program: from the disc it booted from, it plays the
   CD-DA track and then the XA file with the drive's XA filter on one
   channel, while an SPU voice plays over both. Prints "cdaudio: ..." lines
   for the test script. */
#include "assets.h"
#include "console.h"
#include "disc_layout.h"
#include "voices_plan.h"

#define PLAY_FRAMES 300
#define GAP_FRAMES 60

int main(void) {
    print("cdaudio: start\n");
    spu_cd_setup(0x7FFF, 0x7FFF);
    spu_write_ram(PLAN_SINE_ADDRESS, sine_adpcm, sine_adpcm_bytes);
    wait_frames(PLAN_LEAD_IN_FRAMES);

    /* The voice over everything: a quiet held sine. */
    spu_start_voice(0, PLAN_SINE_ADDRESS, PLAN_PITCH_HOLD, 0x0800, 0x0800, voice_adsr1, voice_adsr2);
    wait_frames(GAP_FRAMES);

    print("cdaudio: phase cdda\n");
    cd_play_audio("cdaudio", DISC_CDDA_TRACK);
    cd_play_frames(PLAY_FRAMES);
    cd_pause("cdaudio");
    cd_play_frames(GAP_FRAMES);

    print("cdaudio: phase xa\n");
    cd_play_xa("cdaudio", DISC_XA_FILE, DISC_XA_CHANNEL, DISC_XA_LBA);
    const u32 data = cd_play_frames(PLAY_FRAMES);
    cd_pause("cdaudio");
    report("cdaudio", "data sectors", data);
    cd_play_frames(GAP_FRAMES);

    spu_key_off(1);
    wait_frames(30);
    print("cdaudio: done\n");
    for (;;) wait_frames(60);
}
