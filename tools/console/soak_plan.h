/* The soak program's score: a steady voice on the left for the whole run,
   CD audio on the right only (CD-DA, then XA), so that what the host plays
   can be judged channel by channel: a gap is a run of exact zeros on a
   channel that should sound, a repeat is a stretch equal to an earlier one
   (the noise on the right never repeats, and the voice's pitch is chosen so
   that its samples repeat only after 41.6 s; it plays the looped sine of
   voices_plan.h). Shared by the program (C), the disc builder and the
   analysis (C++). Durations count video frames.

   SOAK_CD_FRAMES, each CD phase, is the build's choice: the long soak of the
   by-hand measurement or the short one of the test. */
#ifndef CONSOLE_SOAK_PLAN_H
#define CONSOLE_SOAK_PLAN_H

#define SOAK_LONG_CD_FRAMES 1500  /* 25 s at 60 frames a second */
#define SOAK_SHORT_CD_FRAMES 180  /* 3 s */

/* 0x0C03 is odd and prime to 7: over the 448-sample loop the voice's
   position comes back to the same fraction only every 448 x 4096 output
   frames. */
#define SOAK_VOICE_PITCH 0x0C03
#define SOAK_VOICE_VOLUME 0x1800
#define SOAK_LEAD_IN_FRAMES 30
#define SOAK_VOICE_ALONE_FRAMES 90
/* Silence on the right between and after the CD phases: long enough that
   the analysis tells it from a fault. */
#define SOAK_PAUSE_FRAMES 90

/* A steady tone under the noise of each CD signal (the noise's band starts
   at 1,200 Hz), whose pitch shows the rate the CD audio played at. */
#define SOAK_PILOT_HZ 300
#define SOAK_PILOT_AMPLITUDE 4000

/* The disc carries this much more CD audio than a phase plays at PAL speed
   (a PAL frame is 1/50 s). */
#define SOAK_DISC_SPARE_SECONDS 3

#endif
