#pragma once
// Every export of the plug-in, declared once. Each exports_*.cpp includes this,
// so a definition that drifts from its declaration fails to compile and the
// adapters call the exports through the same declarations.
#include <cstdint>

// Calling conventions of the two export families. Hosts on Windows expect the
// PSEmu family as __stdcall and the SPU_ family as __cdecl; Linux hosts use
// the plain C convention for both.
#if defined(_WIN32)
#define QV_EXPORT extern "C"
#define QV_PSE __stdcall
#define QV_ALT __cdecl
#else
#define QV_EXPORT extern "C" __attribute__((visibility("default")))
#define QV_PSE
#define QV_ALT
#endif

namespace quorvel {

// What SPU_GetCallBack hands out: the host calls it once per video frame.
using AltTimeAdapter = void(QV_ALT*)(void);

} // namespace quorvel

// Identification.
QV_EXPORT const char* QV_PSE PSEgetLibName(void);
QV_EXPORT unsigned long QV_PSE PSEgetLibType(void);
QV_EXPORT unsigned long QV_PSE PSEgetLibVersion(void);

// Lifecycle and dialogs. Windows hosts pass their window (an HWND, kept
// opaque here so this header needs no windows.h) for DirectSound; Linux hosts
// pass nothing.
QV_EXPORT long QV_PSE SPUinit(void);
#if defined(_WIN32)
QV_EXPORT long QV_PSE SPUopen(void* window);
#else
QV_EXPORT long QV_PSE SPUopen(void);
#endif
QV_EXPORT long QV_PSE SPUclose(void);
QV_EXPORT long QV_PSE SPUshutdown(void);
QV_EXPORT long QV_PSE SPUtest(void);
QV_EXPORT long QV_PSE SPUconfigure(void);
QV_EXPORT void QV_PSE SPUabout(void);

// Chip access.
QV_EXPORT void QV_PSE SPUwriteRegister(unsigned long address, unsigned short value);
QV_EXPORT unsigned short QV_PSE SPUreadRegister(unsigned long address);
QV_EXPORT void QV_PSE SPUwriteDMA(unsigned short value);
QV_EXPORT unsigned short QV_PSE SPUreadDMA(void);
QV_EXPORT void QV_PSE SPUwriteDMAMem(unsigned short* words, int count);
QV_EXPORT void QV_PSE SPUreadDMAMem(unsigned short* words, int count);
QV_EXPORT long QV_PSE SPUfreeze(uint32_t mode, void* record);
QV_EXPORT void QV_PSE SPUplayADPCMchannel(void* xaBlock);
QV_EXPORT void QV_PSE SPUplayCDDAchannel(short* samples, int byteCount);
QV_EXPORT void QV_PSE SPUrender(short* frames, int byteCount);

// Callbacks and time.
QV_EXPORT void QV_PSE SPUregisterCallback(void (*irq)(void));
QV_EXPORT void QV_PSE SPUregisterCDDAVolume(void (*volume)(unsigned short, unsigned short));
QV_EXPORT void QV_PSE SPUasync(uint32_t cycles);
QV_EXPORT void QV_PSE SPUupdate(void);

// Exports that do nothing.
QV_EXPORT unsigned short QV_PSE SPUgetOne(unsigned long address);
QV_EXPORT void QV_PSE SPUputOne(unsigned long address, unsigned short value);
QV_EXPORT void QV_PSE SPUsetAddr(int voice, unsigned short address);
QV_EXPORT void QV_PSE SPUsetPitch(int voice, unsigned short pitch);
QV_EXPORT void QV_PSE SPUsetVolumeL(int voice, short volume);
QV_EXPORT void QV_PSE SPUsetVolumeR(int voice, short volume);
QV_EXPORT void QV_PSE SPUplaySample(unsigned char voice);
QV_EXPORT void QV_PSE SPUstartChannels1(unsigned short bits);
QV_EXPORT void QV_PSE SPUstartChannels2(unsigned short bits);
QV_EXPORT void QV_PSE SPUstopChannels1(unsigned short bits);
QV_EXPORT void QV_PSE SPUstopChannels2(unsigned short bits);
// Hosts call this one with the caller cleaning the stack.
QV_EXPORT void QV_ALT SPUplaySector(unsigned long mode, unsigned char* sector);

// The second convention.
QV_EXPORT long QV_ALT SPU_Open(void* record);
QV_EXPORT long QV_ALT SPU_Close(void);
QV_EXPORT unsigned long QV_ALT SPU_Read(unsigned long address);
QV_EXPORT void QV_ALT SPU_Write(unsigned long address, unsigned long value);
QV_EXPORT long QV_ALT SPU_DmaExec(uint32_t address, uint32_t blockControl, uint32_t channelControl);
QV_EXPORT long QV_ALT SPU_PlayStream(void* pcm, int frequency, int channels);
QV_EXPORT long QV_ALT SPU_Configure(void);
QV_EXPORT void QV_ALT SPU_About(void* info);
QV_EXPORT quorvel::AltTimeAdapter QV_ALT SPU_GetCallBack(void);
QV_EXPORT void QV_ALT SPU_LoadState(void* state);
QV_EXPORT void QV_ALT SPU_SaveState(void* state);
