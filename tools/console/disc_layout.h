/* Where things lie on the CD-audio test disc and how its audio is made:
   shared by the disc builder (C++), the console program (C) and the
   analysis of what the host played. */
#ifndef CONSOLE_DISC_LAYOUT_H
#define CONSOLE_DISC_LAYOUT_H

/* The XA file: from this sector of the data track on (logical block address,
   0 = the track's first sector), one period of DISC_XA_INTERLEAVE sectors
   repeats: channel DISC_XA_CHANNEL's audio in slot 0, the decoy channel's in
   slot DISC_XA_INTERLEAVE / 2, data sectors in between. Mono, 37,800 Hz,
   4-bit: 4,032 samples per sector, 0.1067 s, which a double-speed drive
   reads in 16 sectors' time. */
#define DISC_XA_LBA 64
#define DISC_XA_FILE 1
#define DISC_XA_CHANNEL 1
#define DISC_XA_DECOY_CHANNEL 2
#define DISC_XA_INTERLEAVE 16
#define DISC_XA_AUDIO_SECTORS 72 /* per channel: 7.7 s */
#define DISC_XA_RATE 37800

/* Track 2, CD-DA: a known stereo signal of DISC_CDDA_SECONDS. */
#define DISC_CDDA_TRACK 2
#define DISC_CDDA_SECONDS 10

#endif
