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

/* Plays for n frames, acknowledging what the drive reports meanwhile;
   returns how many data-ready interrupts came. */
static u32 play_frames(u32 n) {
    u32 data = 0;
    I_STAT = ~IRQ_VBLANK;
    while (n) {
        if (cd_poll() == 1) ++data;
        if (I_STAT & IRQ_VBLANK) {
            I_STAT = ~IRQ_VBLANK;
            --n;
        }
    }
    return data;
}

static void command(const char* name, u8 cmd, const u8* params, int count, int second) {
    u8 response[8];
    const int type = cd_command(cmd, params, count, response, sizeof response, second);
    print("cdaudio: ");
    print(name);
    print(type == 3 ? " ok stat " : " failed stat ");
    print_hex(response[0], 2);
    bios_putchar('\n');
}

int main(void) {
    print("cdaudio: start\n");
    spu_reset();
    spu_write_ram(PLAN_SINE_ADDRESS, sine_adpcm, sine_adpcm_bytes);
    spu_set_ctrl(SPUCTRL_ENABLE | SPUCTRL_UNMUTE | SPUCTRL_CD_AUDIO);
    SPU_MAIN_VOL_L = 0x3FFF;
    SPU_MAIN_VOL_R = 0x3FFF;
    SPU_CD_VOL_L = 0x7FFF;
    SPU_CD_VOL_R = 0x7FFF;
    cd_init();
    wait_frames(PLAN_LEAD_IN_FRAMES);

    /* The voice over everything: a quiet held sine. */
    SPU_VOICE(0, VOICE_VOL_L) = 0x0800;
    SPU_VOICE(0, VOICE_VOL_R) = 0x0800;
    SPU_VOICE(0, VOICE_PITCH) = PLAN_PITCH_HOLD;
    SPU_VOICE(0, VOICE_START) = PLAN_SINE_ADDRESS >> 3;
    SPU_VOICE(0, VOICE_ADSR1) = voice_adsr1;
    SPU_VOICE(0, VOICE_ADSR2) = voice_adsr2;
    spu_key_on(1);
    wait_frames(GAP_FRAMES);

    print("cdaudio: phase cdda\n");
    u8 mode = CDMODE_CDDA;
    command("setmode", CDCMD_SETMODE, &mode, 1, 0);
    u8 track = to_bcd(DISC_CDDA_TRACK);
    command("play", CDCMD_PLAY, &track, 1, 0);
    play_frames(PLAY_FRAMES);
    command("pause", CDCMD_PAUSE, 0, 0, 1);
    play_frames(GAP_FRAMES);

    print("cdaudio: phase xa\n");
    const u8 filter[2] = {DISC_XA_FILE, DISC_XA_CHANNEL};
    command("setfilter", CDCMD_SETFILTER, filter, 2, 0);
    mode = CDMODE_XA_ADPCM | CDMODE_XA_FILTER | CDMODE_DOUBLE_SPEED;
    command("setmode", CDCMD_SETMODE, &mode, 1, 0);
    const u32 address = DISC_XA_LBA + 150; /* sector 0 lies 2 s into the disc */
    const u8 location[3] = {to_bcd(address / 4500), to_bcd(address / 75 % 60), to_bcd(address % 75)};
    command("setloc", CDCMD_SETLOC, location, 3, 0);
    command("reads", CDCMD_READS, 0, 0, 0);
    const u32 data = play_frames(PLAY_FRAMES);
    command("pause", CDCMD_PAUSE, 0, 0, 1);
    report("cdaudio", "data sectors", data);
    play_frames(GAP_FRAMES);

    spu_key_off(1);
    wait_frames(30);
    print("cdaudio: done\n");
    for (;;) wait_frames(60);
}
