/* What our console test programs share: text output, time in video frames,
   the SPU's transfers and the CD-ROM controller's command protocol. */
#ifndef CONSOLE_CONSOLE_H
#define CONSOLE_CONSOLE_H

#include "hw.h"

void bios_putchar(int c);
void print(const char* text);
void print_hex(u32 value, int digits);
void print_dec(u32 value);
/* One line "tag: text value\n", the form the test script reads. */
void report(const char* tag, const char* text, u32 value);

/* Waits for n vertical blanks (60 a second), acknowledging each. */
void wait_frames(u32 n);
/* Frames seen by wait_frames since start. */
u32 frames_elapsed(void);

/* SPU: enable it silent with every voice off; uploads and reads back sound
   RAM by DMA channel 4 in blocks of 16 words. */
void spu_reset(void);
void spu_write_ram(u32 spu_byte_address, const void* words, u32 bytes);
void spu_read_ram(u32 spu_byte_address, void* words, u32 bytes);
void spu_set_ctrl(u16 value);
void spu_key_on(u32 voices);
void spu_key_off(u32 voices);
/* Keys voice v on at `address` with its pitch, volumes and envelope. */
void spu_start_voice(int v, u32 address, u16 pitch, u16 left, u16 right, u16 adsr1, u16 adsr2);
/* The CD-audio programs' start: the SPU reset with the CD audio on at these
   volumes and the main volume full, the drive initialised. */
void spu_cd_setup(u16 cd_left, u16 cd_right);

/* CD-ROM: one command with its parameters; returns the first response's
   interrupt type (3 acknowledge, 5 error) and stores up to `max` response
   bytes. `second` waits for the completion interrupt as well. */
int cd_command(u8 command, const u8* params, int count, u8* response, int max, int second);
/* Acknowledges whatever the controller raised (data ready, reports); returns
   the interrupt type seen, 0 if none. */
int cd_poll(void);
void cd_init(void);
u8 to_bcd(u32 value);

/* Waits n video frames (counted by frames_elapsed), acknowledging what the
   drive reports meanwhile; returns how many data-ready interrupts came. */
u32 cd_play_frames(u32 n);
/* A drive command whose answer the program reports as "tag: name ok stat
   XX" (or "failed stat XX"). */
void cd_report(const char* tag, const char* name, u8 command, const u8* params, int count, int second);
/* Plays a CD-DA track. */
void cd_play_audio(const char* tag, u8 track);
/* Reads the XA file from sector `lba` (of the data track) on at double
   speed, the drive's filter passing one channel of it to the SPU. */
void cd_play_xa(const char* tag, u8 file, u8 channel, u32 lba);
/* Pauses the drive and waits until it has. */
void cd_pause(const char* tag);

#endif
