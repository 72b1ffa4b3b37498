/* The console's memory-mapped hardware as our test programs use it. */
#ifndef CONSOLE_HW_H
#define CONSOLE_HW_H

typedef unsigned char u8;
typedef unsigned short u16;
typedef unsigned int u32;
typedef signed short s16;
typedef signed int s32;

#define MMIO8(a) (*(volatile u8*)(a))
#define MMIO16(a) (*(volatile u16*)(a))
#define MMIO32(a) (*(volatile u32*)(a))

/* Interrupt controller: a bit stays set in I_STAT until written as 0. */
#define I_STAT MMIO32(0x1F801070)
#define I_MASK MMIO32(0x1F801074)
#define IRQ_VBLANK (1u << 0)
#define IRQ_CDROM (1u << 2)
#define IRQ_DMA (1u << 3)
#define IRQ_SPU (1u << 9)

/* DMA: channel n has its registers at 0x1F801080 + 16 n; channel 4 is the SPU. */
#define DMA_MADR(n) MMIO32(0x1F801080 + 16 * (n))
#define DMA_BCR(n) MMIO32(0x1F801084 + 16 * (n))
#define DMA_CHCR(n) MMIO32(0x1F801088 + 16 * (n))
#define DMA_DPCR MMIO32(0x1F8010F0)
#define DMA_DICR MMIO32(0x1F8010F4)
#define DMA_SPU 4
#define CHCR_FROM_RAM 0x00000001u
#define CHCR_SYNC_BLOCKS 0x00000200u
#define CHCR_START 0x01000000u

/* SPU registers (16-bit). Voice n's block is at 0x1F801C00 + 16 n. */
#define SPU_BASE 0x1F801C00
#define SPU_VOICE(n, reg) MMIO16(SPU_BASE + 16 * (n) + (reg))
#define VOICE_VOL_L 0x0
#define VOICE_VOL_R 0x2
#define VOICE_PITCH 0x4
#define VOICE_START 0x6
#define VOICE_ADSR1 0x8
#define VOICE_ADSR2 0xA
#define VOICE_ENVX 0xC
#define VOICE_REPEAT 0xE
#define SPU_MAIN_VOL_L MMIO16(0x1F801D80)
#define SPU_MAIN_VOL_R MMIO16(0x1F801D82)
#define SPU_REVERB_VOL_L MMIO16(0x1F801D84)
#define SPU_REVERB_VOL_R MMIO16(0x1F801D86)
#define SPU_KEY_ON_LO MMIO16(0x1F801D88)
#define SPU_KEY_ON_HI MMIO16(0x1F801D8A)
#define SPU_KEY_OFF_LO MMIO16(0x1F801D8C)
#define SPU_KEY_OFF_HI MMIO16(0x1F801D8E)
#define SPU_PITCH_MOD_LO MMIO16(0x1F801D90)
#define SPU_NOISE_LO MMIO16(0x1F801D94)
#define SPU_REVERB_ON_LO MMIO16(0x1F801D98)
#define SPU_REVERB_ON_HI MMIO16(0x1F801D9A)
#define SPU_ENDX_LO MMIO16(0x1F801D9C)
#define SPU_ENDX_HI MMIO16(0x1F801D9E)
#define SPU_REVERB_BASE MMIO16(0x1F801DA2)
#define SPU_IRQ_ADDR MMIO16(0x1F801DA4)
#define SPU_TRANSFER_ADDR MMIO16(0x1F801DA6)
#define SPU_DATA MMIO16(0x1F801DA8)
#define SPU_CTRL MMIO16(0x1F801DAA)
#define SPU_TRANSFER_CTRL MMIO16(0x1F801DAC)
#define SPU_STATUS MMIO16(0x1F801DAE)
#define SPU_CD_VOL_L MMIO16(0x1F801DB0)
#define SPU_CD_VOL_R MMIO16(0x1F801DB2)
#define SPU_EXT_VOL_L MMIO16(0x1F801DB4)
#define SPU_EXT_VOL_R MMIO16(0x1F801DB6)
#define SPU_REVERB_REG(i) MMIO16(0x1F801DC0 + 2 * (i))

/* Control bits. */
#define SPUCTRL_ENABLE 0x8000
#define SPUCTRL_UNMUTE 0x4000
#define SPUCTRL_REVERB 0x0080
#define SPUCTRL_IRQ 0x0040
#define SPUCTRL_DMA_WRITE 0x0020
#define SPUCTRL_CD_AUDIO 0x0001
#define SPUCTRL_MODE_MASK 0x0030
#define SPUSTAT_IRQ 0x0040

/* CD-ROM controller: four ports whose meaning depends on the index in 0x1F801800. */
#define CD_INDEX MMIO8(0x1F801800)
#define CD_REG1 MMIO8(0x1F801801)
#define CD_REG2 MMIO8(0x1F801802)
#define CD_REG3 MMIO8(0x1F801803)
#define CDSTAT_PARAM_EMPTY 0x08
#define CDSTAT_RESPONSE_READY 0x20
#define CDSTAT_BUSY 0x80

#define CDCMD_GETSTAT 0x01
#define CDCMD_SETLOC 0x02
#define CDCMD_PLAY 0x03
#define CDCMD_READN 0x06
#define CDCMD_STOP 0x08
#define CDCMD_PAUSE 0x09
#define CDCMD_INIT 0x0A
#define CDCMD_DEMUTE 0x0C
#define CDCMD_SETFILTER 0x0D
#define CDCMD_SETMODE 0x0E
#define CDCMD_SEEKL 0x15
#define CDCMD_READS 0x1B

#define CDMODE_CDDA 0x01
#define CDMODE_XA_FILTER 0x08
#define CDMODE_XA_ADPCM 0x40
#define CDMODE_DOUBLE_SPEED 0x80

/* Root counter 1 counts horizontal blanks with source 1: our clock. */
#define TIMER_COUNT(n) MMIO32(0x1F801100 + 16 * (n))
#define TIMER_MODE(n) MMIO32(0x1F801104 + 16 * (n))
#define TIMER_TARGET(n) MMIO32(0x1F801108 + 16 * (n))

#endif
