/* The voices test program's score: what it plays and for how long, shared
   by the program (C) and the analysis of what the host played (C++).
   Durations count video frames (60 a second). */
#ifndef CONSOLE_VOICES_PLAN_H
#define CONSOLE_VOICES_PLAN_H

/* The looped sine: PLAN_SINE_CYCLES cycles of PLAN_SINE_CYCLE samples, so at
   pitch 0x1000 (one sample per output sample) it sounds at 44100 / 56 Hz. */
#define PLAN_SINE_CYCLE 56
#define PLAN_SINE_CYCLES 8
/* The one-shot: the same sine, PLAN_ONESHOT_BLOCKS blocks long, with the IRQ
   address on block PLAN_ONESHOT_IRQ_BLOCK. */
#define PLAN_ONESHOT_BLOCKS 900
#define PLAN_ONESHOT_IRQ_BLOCK 100

/* Sound RAM, byte addresses. */
#define PLAN_SINE_ADDRESS 0x1000
#define PLAN_ONESHOT_ADDRESS 0x2000
#define PLAN_REVERB_AREA 0x60000

/* Phase 1, two voices: voice 0 at A0, voice 1 at A1. */
#define PLAN_PITCH_A0 0x1000
#define PLAN_PITCH_A1 0x0800
/* Phase 2, a pitch change: voice 0 moves to B0, voice 1 is released. */
#define PLAN_PITCH_B0 0x1800
/* Phase 3, the interrupt: voice 2 plays the one-shot; the phase lasts
   PLAN_IRQ_FRAMES whatever the wait. */
#define PLAN_PITCH_ONESHOT 0x1400
/* Phases 4 and 5: a burst of voice 3 with the reverb send off, then on,
   each followed by its tail time. */
#define PLAN_PITCH_BURST 0x1000
/* Phase 6, a held note on voice 0 (a save state is loaded here). */
#define PLAN_PITCH_HOLD 0x0C00

#define PLAN_LEAD_IN_FRAMES 30
#define PLAN_TWO_VOICES_FRAMES 120
#define PLAN_PITCH_CHANGE_FRAMES 120
#define PLAN_IRQ_FRAMES 60
#define PLAN_BURST_FRAMES 18
#define PLAN_TAIL_FRAMES 90
#define PLAN_HOLD_FRAMES 240

#endif
