/*
 * Drives the SPU, its DMA channel and the CD-ROM controller by polling their registers, with no
 * interrupt handlers. The CD playback helpers go through cd_command, which sends a command, waits
 * for its response and acknowledges it. wait_frames and cd_play_frames advance one shared frame
 * count, and the second also keeps answering the drive. spu_cd_setup has to come before disc
 * playback: it resets the SPU, opens the CD path and initialises the drive.
 */
#include "console.h"

void print(const char* text) {
    while (*text) bios_putchar(*text++);
}

void print_hex(u32 value, int digits) {
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) bios_putchar("0123456789abcdef"[(value >> shift) & 15]);
}

void print_dec(u32 value) {
    char digits[10];
    int n = 0;
    /* Digits come out lowest first and are printed backwards. The body runs once even for 0, which
       prints "0"; ten digits hold the largest u32, 4294967295. */
    do {
        /* Repeated subtraction keeps us off the divider and libgcc. */
        u32 q = 0, r = value;
        while (r >= 10) {
            r -= 10;
            ++q;
        }
        digits[n++] = (char)('0' + r);
        value = q;
    } while (value && n < 10);
    while (n) bios_putchar(digits[--n]);
}

void report(const char* tag, const char* text, u32 value) {
    print(tag);
    print(": ");
    print(text);
    bios_putchar(' ');
    print_dec(value);
    bios_putchar('\n');
}

static u32 frame_count;

void wait_frames(u32 n) {
    /* Writing 0 clears just the vertical-blank bit, dropping a stale one so that the first wait
       ends at a fresh blank. */
    I_STAT = ~IRQ_VBLANK;
    while (n--) {
        while (!(I_STAT & IRQ_VBLANK)) {
        }
        I_STAT = ~IRQ_VBLANK;
        ++frame_count;
    }
}

u32 frames_elapsed(void) { return frame_count; }

/* The wait gives up after 100,000 reads, so a mode that does not show in the status cannot hang
   the program. */
void spu_set_ctrl(u16 value) {
    SPU_CTRL = value;
    /* The status register's low bits follow the control's transfer mode once
       the chip has taken it. */
    for (int i = 0; i < 100000 && (SPU_STATUS & SPUCTRL_MODE_MASK) != (value & SPUCTRL_MODE_MASK); ++i) {
    }
}

void spu_key_on(u32 voices) {
    SPU_KEY_ON_LO = (u16)voices;
    SPU_KEY_ON_HI = (u16)(voices >> 16);
}

void spu_key_off(u32 voices) {
    SPU_KEY_OFF_LO = (u16)voices;
    SPU_KEY_OFF_HI = (u16)(voices >> 16);
}

void spu_reset(void) {
    spu_set_ctrl(0);
    SPU_MAIN_VOL_L = 0;
    SPU_MAIN_VOL_R = 0;
    SPU_REVERB_VOL_L = 0;
    SPU_REVERB_VOL_R = 0;
    SPU_CD_VOL_L = 0;
    SPU_CD_VOL_R = 0;
    SPU_EXT_VOL_L = 0;
    SPU_EXT_VOL_R = 0;
    SPU_TRANSFER_CTRL = 0x0004;
    SPU_REVERB_ON_LO = 0;
    SPU_REVERB_ON_HI = 0;
    SPU_NOISE_LO = 0;
    SPU_PITCH_MOD_LO = 0;
    spu_key_off(0xFFFFFF);
    for (int v = 0; v < 24; ++v) {
        SPU_VOICE(v, VOICE_VOL_L) = 0;
        SPU_VOICE(v, VOICE_VOL_R) = 0;
    }
    DMA_DPCR |= 0x8u << (4 * DMA_SPU);
    spu_set_ctrl(SPUCTRL_ENABLE | SPUCTRL_UNMUTE);
}

void spu_start_voice(int v, u32 address, u16 pitch, u16 left, u16 right, u16 adsr1, u16 adsr2) {
    SPU_VOICE(v, VOICE_VOL_L) = left;
    SPU_VOICE(v, VOICE_VOL_R) = right;
    SPU_VOICE(v, VOICE_PITCH) = pitch;
    /* Sound RAM addresses are set in 8-byte units: 0x1000 becomes 0x200. Key-on comes last, as it
       starts the voice from these registers. */
    SPU_VOICE(v, VOICE_START) = (u16)(address >> 3);
    SPU_VOICE(v, VOICE_ADSR1) = adsr1;
    SPU_VOICE(v, VOICE_ADSR2) = adsr2;
    spu_key_on(1u << v);
}

/* The transfer mode is off while the address changes and again at the end; the other control bits
   keep their values. Returns once the channel drops its start bit. */
static void spu_dma(u32 spu_byte_address, const void* words, u32 bytes, int to_spu) {
    const u16 ctrl = SPU_CTRL & ~SPUCTRL_MODE_MASK;
    spu_set_ctrl(ctrl);
    SPU_TRANSFER_ADDR = (u16)(spu_byte_address >> 3);
    spu_set_ctrl(ctrl | (to_spu ? SPUCTRL_DMA_WRITE : 0x0030));
    /* Rounds up to whole 64-byte blocks, so 100 bytes move as 128; `words` needs room for the
       rounded size in both directions. */
    const u32 blocks = (bytes + 63) / 64;
    DMA_MADR(DMA_SPU) = (u32)words & 0x00FFFFFF;
    DMA_BCR(DMA_SPU) = (blocks << 16) | 16;
    DMA_CHCR(DMA_SPU) = CHCR_START | CHCR_SYNC_BLOCKS | (to_spu ? CHCR_FROM_RAM : 0);
    while (DMA_CHCR(DMA_SPU) & CHCR_START) {
    }
    spu_set_ctrl(ctrl);
}

void spu_write_ram(u32 spu_byte_address, const void* words, u32 bytes) { spu_dma(spu_byte_address, words, bytes, 1); }

void spu_read_ram(u32 spu_byte_address, void* words, u32 bytes) { spu_dma(spu_byte_address, words, bytes, 0); }

u8 to_bcd(u32 value) {
    u32 tens = 0;
    while (value >= 10) {
        value -= 10;
        ++tens;
    }
    return (u8)(tens << 4 | value);
}

/* Returns 0 when nothing arrives within the polling limit. */
static int cd_wait_interrupt(void) {
    CD_INDEX = 1;
    for (u32 i = 0; i < 20000000; ++i) {
        const int type = CD_REG3 & 7;
        if (type) return type;
    }
    return 0;
}

static void cd_acknowledge(void) {
    CD_INDEX = 1;
    CD_REG3 = 0x1F;
    CD_REG3 = 0x40; /* and empty the parameter FIFO */
}

int cd_poll(void) {
    CD_INDEX = 1;
    const int type = CD_REG3 & 7;
    if (type) {
        while (CD_INDEX & CDSTAT_RESPONSE_READY) (void)CD_REG1;
        cd_acknowledge();
    }
    return type;
}

/* Drains the whole response even past `max`, so that leftovers do not mix with the next one, then
   acknowledges. */
static int cd_read_response(u8* response, int max) {
    const int type = cd_wait_interrupt();
    int n = 0;
    while (CD_INDEX & CDSTAT_RESPONSE_READY) {
        const u8 byte = CD_REG1;
        if (n < max) response[n] = byte;
        ++n;
    }
    cd_acknowledge();
    return type;
}

int cd_command(u8 command, const u8* params, int count, u8* response, int max, int second) {
    while (CD_INDEX & CDSTAT_BUSY) {
    }
    /* Drops an interrupt still pending, which would otherwise be taken for this command's answer.
       It leaves the index at 1, hence the switch to 0 for the parameter and command ports. */
    cd_acknowledge();
    CD_INDEX = 0;
    for (int i = 0; i < count; ++i) CD_REG2 = params[i];
    CD_INDEX = 0;
    CD_REG1 = command;
    const int first = cd_read_response(response, max);
    /* The completion response overwrites the first in `response`. Completion type 2 is returned as
       3, anything else, a timeout included, as 5. */
    if (second && first == 3) return cd_read_response(response, max) == 2 ? 3 : 5;
    return first;
}

void cd_init(void) {
    CD_INDEX = 1;
    CD_REG2 = 0x1F; /* every interrupt type on */
    cd_acknowledge();
    u8 response[8];
    cd_command(CDCMD_INIT, 0, 0, response, sizeof response, 1);
    cd_command(CDCMD_DEMUTE, 0, 0, response, sizeof response, 0);
    /* The drive's audio reaches the SPU unattenuated: left to left, right to
       right, nothing crossed. */
    CD_INDEX = 2;
    CD_REG2 = 0x80;
    CD_REG3 = 0x00;
    CD_INDEX = 3;
    CD_REG1 = 0x80;
    CD_REG2 = 0x00;
    /* Writing 0x20 makes the four volumes take effect. */
    CD_REG3 = 0x20;
}

u32 cd_play_frames(u32 n) {
    u32 data = 0;
    I_STAT = ~IRQ_VBLANK;
    while (n) {
        /* Polled on each pass, not once a frame, because a double-speed drive delivers about 150
           sectors a second against 60 frames. */
        if (cd_poll() == 1) ++data;
        if (I_STAT & IRQ_VBLANK) {
            I_STAT = ~IRQ_VBLANK;
            ++frame_count;
            --n;
        }
    }
    return data;
}

void cd_report(const char* tag, const char* name, u8 command, const u8* params, int count, int second) {
    u8 response[8];
    const int type = cd_command(command, params, count, response, sizeof response, second);
    print(tag);
    print(": ");
    print(name);
    print(type == 3 ? " ok stat " : " failed stat ");
    print_hex(response[0], 2);
    bios_putchar('\n');
}

void cd_play_audio(const char* tag, u8 track) {
    u8 mode = CDMODE_CDDA;
    cd_report(tag, "setmode", CDCMD_SETMODE, &mode, 1, 0);
    const u8 bcd = to_bcd(track);
    cd_report(tag, "play", CDCMD_PLAY, &bcd, 1, 0);
}

void cd_play_xa(const char* tag, u8 file, u8 channel, u32 lba) {
    const u8 filter[2] = {file, channel};
    cd_report(tag, "setfilter", CDCMD_SETFILTER, filter, 2, 0);
    const u8 mode = CDMODE_XA_ADPCM | CDMODE_XA_FILTER | CDMODE_DOUBLE_SPEED;
    cd_report(tag, "setmode", CDCMD_SETMODE, &mode, 1, 0);
    const u32 address = lba + 150; /* sector 0 lies 2 s into the disc */
    /* Setloc just stores the position; the read command then starts there. Sector 64 has address
       214, sent as 00 02 64 in BCD. */
    const u8 location[3] = {to_bcd(address / 4500), to_bcd(address / 75 % 60), to_bcd(address % 75)};
    cd_report(tag, "setloc", CDCMD_SETLOC, location, 3, 0);
    cd_report(tag, "reads", CDCMD_READS, 0, 0, 0);
}

void cd_pause(const char* tag) { cd_report(tag, "pause", CDCMD_PAUSE, 0, 0, 1); }

void spu_cd_setup(u16 cd_left, u16 cd_right) {
    spu_reset();
    spu_set_ctrl(SPUCTRL_ENABLE | SPUCTRL_UNMUTE | SPUCTRL_CD_AUDIO);
    SPU_MAIN_VOL_L = 0x3FFF;
    SPU_MAIN_VOL_R = 0x3FFF;
    SPU_CD_VOL_L = cd_left;
    SPU_CD_VOL_R = cd_right;
    cd_init();
}
