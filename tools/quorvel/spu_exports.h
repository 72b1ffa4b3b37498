/*
 * Describes the plug-in's C interface as two tables of function pointers, one for identification
 * and one for sound. The pointers start out null and must be bound from a loaded library before a
 * call goes through them. The version helper unpacks the packed number into its parts.
 */
#pragma once
#include <cstdint>

// The plug-in's exports as a Linux host declares them (SPUopen without an
// argument, long results, unsigned long register addresses).
namespace quorvel::tool {

struct Identity {
    const char* (*getLibName)() = nullptr;
    unsigned long (*getLibType)() = nullptr;
    unsigned long (*getLibVersion)() = nullptr;
};

struct SpuExports {
    long (*init)() = nullptr;
    long (*open)() = nullptr;
    long (*close)() = nullptr;
    long (*shutdown)() = nullptr;
    void (*writeRegister)(unsigned long address, unsigned short value) = nullptr;
    unsigned short (*readRegister)(unsigned long address) = nullptr;
    void (*writeDMA)(unsigned short value) = nullptr;
    unsigned short (*readDMA)() = nullptr;
    void (*writeDMAMem)(unsigned short* words, int count) = nullptr;
    void (*readDMAMem)(unsigned short* words, int count) = nullptr;
    long (*freeze)(uint32_t mode, void* record) = nullptr;
    void (*playADPCMchannel)(void* xaBlock) = nullptr;
    void (*playCDDAchannel)(short* samples, int byteCount) = nullptr;
    void (*render)(short* frames, int byteCount) = nullptr;
    void (*async)(uint32_t cycles) = nullptr;
    // The handler takes no arguments, so any state it needs must be reachable without a context
    // pointer.
    void (*registerCallback)(void (*irq)()) = nullptr;
};

// What getLibType must return for loadSoundPlugin to accept a library.
constexpr unsigned long kSoundPluginType = 4;

// "1.1.50": version, revision and build in bytes 2, 1 and 0.
struct LibVersion {
    unsigned version, revision, build;
};
// 0x010132 gives 1, 1 and 0x32 = 50, which reads "1.1.50"; bits above the low 24 are dropped.
constexpr LibVersion splitLibVersion(unsigned long v) {
    return {static_cast<unsigned>((v >> 16) & 0xFF), static_cast<unsigned>((v >> 8) & 0xFF),
            static_cast<unsigned>(v & 0xFF)};
}

} // namespace quorvel::tool
