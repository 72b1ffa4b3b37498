/* The voices test program: uploads its samples by DMA and plays the score of
   voices_plan.h (two voices with envelopes, a pitch change, an SPU interrupt
   waited for through the interrupt controller, bursts with and without the
   hardware reverb, a held note), reading voice and status registers on the
   way as games do. Each step prints one line "voices: ..." that the test
   script reads. */
#include "assets.h"
#include "console.h"
#include "voices_plan.h"

#define VOICE_A 0
#define VOICE_B 1
#define VOICE_ONESHOT 2
#define VOICE_BURST 3

static u32 zero_block[1024];      /* 4 KiB of silence to clear the reverb area */
static u32 readback[2048];

static void start_voice(int v, u32 address, u16 pitch, u16 volume) {
    spu_start_voice(v, address, pitch, volume, volume, voice_adsr1, voice_adsr2);
}

static void phase(const char* name) {
    print("voices: phase ");
    print(name);
    bios_putchar('\n');
}

static void upload(void) {
    spu_write_ram(PLAN_SINE_ADDRESS, sine_adpcm, sine_adpcm_bytes);
    spu_write_ram(PLAN_ONESHOT_ADDRESS, oneshot_adpcm, oneshot_adpcm_bytes);
    for (u32 a = PLAN_REVERB_AREA; a < 0x80000; a += sizeof zero_block) spu_write_ram(a, zero_block, sizeof zero_block);

    /* Read the samples back the way they went in and compare. */
    u32 mismatches = 0;
    spu_read_ram(PLAN_SINE_ADDRESS, readback, sine_adpcm_bytes);
    for (u32 i = 0; i < sine_adpcm_bytes / 4; ++i) mismatches += readback[i] != sine_adpcm[i];
    spu_read_ram(PLAN_ONESHOT_ADDRESS, readback, sizeof readback);
    for (u32 i = 0; i < sizeof readback / 4; ++i) mismatches += readback[i] != oneshot_adpcm[i];
    report("voices", "dma readback mismatches", mismatches);
}

static void set_reverb(void) {
    SPU_REVERB_BASE = PLAN_REVERB_AREA >> 3;
    for (int i = 0; i < 32; ++i) SPU_REVERB_REG(i) = hall_reverb[i];
    SPU_REVERB_VOL_L = 0x4000;
    SPU_REVERB_VOL_R = 0x4000;
}

/* Waits for the SPU interrupt in I_STAT with a time limit; returns the frames
   waited, or limit + 1 if none came. */
static u32 wait_spu_irq(u32 limit) {
    u32 waited = 0;
    I_STAT = ~IRQ_VBLANK;
    for (;;) {
        const u32 stat = I_STAT;
        if (stat & IRQ_SPU) return waited;
        if (stat & IRQ_VBLANK) {
            I_STAT = ~IRQ_VBLANK;
            if (++waited > limit) return waited;
        }
    }
}

static void burst(int reverb) {
    SPU_REVERB_ON_LO = reverb ? 1u << VOICE_BURST : 0;
    start_voice(VOICE_BURST, PLAN_SINE_ADDRESS, PLAN_PITCH_BURST, 0x2000);
    wait_frames(PLAN_BURST_FRAMES);
    spu_key_off(1u << VOICE_BURST);
    wait_frames(PLAN_TAIL_FRAMES);
}

int main(void) {
    print("voices: start\n");
    spu_reset();
    upload();
    set_reverb();
    const u16 ctrl = SPUCTRL_ENABLE | SPUCTRL_UNMUTE | SPUCTRL_REVERB;
    spu_set_ctrl(ctrl);
    SPU_MAIN_VOL_L = 0x3FFF;
    SPU_MAIN_VOL_R = 0x3FFF;
    wait_frames(PLAN_LEAD_IN_FRAMES);

    phase("two-voices");
    start_voice(VOICE_A, PLAN_SINE_ADDRESS, PLAN_PITCH_A0, 0x1800);
    start_voice(VOICE_B, PLAN_SINE_ADDRESS, PLAN_PITCH_A1, 0x1800);
    wait_frames(PLAN_TWO_VOICES_FRAMES / 2);
    /* A game's look at its voices: envelope levels, loops still running. */
    report("voices", "envelope voice0", SPU_VOICE(VOICE_A, VOICE_ENVX));
    report("voices", "envelope voice1", SPU_VOICE(VOICE_B, VOICE_ENVX));
    report("voices", "repeat voice0", SPU_VOICE(VOICE_A, VOICE_REPEAT));
    wait_frames(PLAN_TWO_VOICES_FRAMES / 2);

    phase("pitch-change");
    SPU_VOICE(VOICE_A, VOICE_PITCH) = PLAN_PITCH_B0;
    spu_key_off(1u << VOICE_B);
    wait_frames(PLAN_PITCH_CHANGE_FRAMES / 2);
    report("voices", "released envelope voice1", SPU_VOICE(VOICE_B, VOICE_ENVX));
    wait_frames(PLAN_PITCH_CHANGE_FRAMES / 2);
    spu_key_off(1u << VOICE_A);

    phase("irq");
    /* The interrupt comes when voice 2 reaches the marked block. */
    I_MASK |= IRQ_SPU;
    I_STAT = ~IRQ_SPU;
    SPU_IRQ_ADDR = (PLAN_ONESHOT_ADDRESS + 16 * PLAN_ONESHOT_IRQ_BLOCK) >> 3;
    spu_set_ctrl(ctrl | SPUCTRL_IRQ);
    SPU_ENDX_LO = 0;
    start_voice(VOICE_ONESHOT, PLAN_ONESHOT_ADDRESS, PLAN_PITCH_ONESHOT, 0x1800);
    const u32 waited = wait_spu_irq(PLAN_IRQ_FRAMES / 2);
    report("voices", "irq status flag", (SPU_STATUS & SPUSTAT_IRQ) ? 1 : 0);
    report("voices", "irq after frames", waited);
    /* Acknowledge at the SPU (bit 6 low) and at the controller. */
    spu_set_ctrl(ctrl);
    I_STAT = ~IRQ_SPU;
    report("voices", "irq status flag after ack", (SPU_STATUS & SPUSTAT_IRQ) ? 1 : 0);
    wait_frames(PLAN_IRQ_FRAMES - (waited < PLAN_IRQ_FRAMES ? waited : PLAN_IRQ_FRAMES));
    report("voices", "end flag voice2", (SPU_ENDX_LO >> VOICE_ONESHOT) & 1);

    /* Without the send first, so its silence after the key off is not the
       other burst's tail. */
    phase("reverb-off");
    burst(0);
    phase("reverb-on");
    burst(1);

    phase("hold");
    start_voice(VOICE_A, PLAN_SINE_ADDRESS, PLAN_PITCH_HOLD, 0x1800);
    wait_frames(PLAN_HOLD_FRAMES);
    spu_key_off(1u << VOICE_A);
    wait_frames(30);
    print("voices: done\n");
    for (;;) wait_frames(60);
}
