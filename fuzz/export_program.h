#pragma once
// The export fuzzer's input: a host's session with the plug-in as bytes. The
// harness reads it with ProgramReader; the seed generator writes it with
// ProgramWriter, so both keep to one format.
//
//   header   u8 session (bits 0-1: 0, 3 PSEmu family opened, 1 never opened,
//               2 the SPU_ family; bits 2-4 AsyncMode choice; bit 5
//               UpdateBeforeRegisterAccess; bit 6 SPUIRQWaitCPUAction;
//               bit 7 CacheVagDecode)
//            u8 chip (bits 0-2 ReverbType 0-4, 99, 5 or -1; bits 3-4
//               SoundBufferSize 1, 2, 4 or 8 KiB; bit 5
//               SPUIRQForceInterruptFlag7; bit 6 AudioOutMethod 3 instead
//               of 2; bit 7 Finetune from the next byte)
//            u8 finetune (signed, times 3)
//            u8 recording (bit 0: the session records, as QUORVEL_RECORD
//               makes any host do; bits 1-6: RecOpt)
//   then     operations, an opcode byte and its operands each, until the
//            bytes end (missing operand bytes read as 0).
#include <cstddef>
#include <cstdint>
#include <vector>

namespace quorvel::fuzz {

enum Op : uint8_t {
    kWriteRegister,   // u16 offset in the register window, u16 value
    kReadRegister,    // u16 offset
    kWriteDma,        // u16 value
    kReadDma,
    kWriteDmaMem,     // u16 count (at most 2048 words), then the words
    kReadDmaMem,      // u16 count (at most 2048 words)
    kAsync,           // u32 cycles, any
    kUpdate,
    kRender,          // u16 frames (at most 300), u8 extra bytes of the count (0-3)
    kPlayXa,          // u32 rate, u32 stereo, u32 sample count, u8 pattern, u8 misaligned
    kPlayCdda,        // u32 byte count (bit 31: negative), u8 null buffer
    kFreezeSave,      // mode 1 into a whole record
    kFreezeHeader,    // mode 2 into 16 bytes
    kFreezeOtherMode, // u32 mode, any but 0-2: a save
    kFreezeRestore,   // u8 edits (at most 16), each u32 offset, u32 value, u8 width 1-4
    kRegisterCallback,// u8 kind (0 none, 1 counts, 2 runs a script), u8 length, the script's bytes
    kOpenClose,       // closes an open output, opens a closed one
    kAltRead,         // u16 offset
    kAltWrite,        // u16 offset, u32 value
    kAltDmaExec,      // u32 address, u32 block control (masked 0x000F00FF), u8 channel (0 to host, 1 to chip, else u32 raw)
    kAltPlayStream,   // u32 frequency, u32 channels
    kAltAbout,
    kAltTimeAdapter,
    kAltStates,       // SPU_LoadState and SPU_SaveState
    kRegisterCddaVolume,
    kEmptyExports,
    kOpCount
};

// The script of a callback (kRegisterCallback kind 2) is a program of its
// own without the header, run each time the interrupt comes.
constexpr size_t kMaxScriptBytes = 48;

class ProgramReader {
public:
    ProgramReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool done() const { return at_ >= size_; }
    uint8_t u8() { return at_ < size_ ? data_[at_++] : 0; }
    uint16_t u16() { return static_cast<uint16_t>(u8() | u8() << 8); }
    uint32_t u32() { return static_cast<uint32_t>(u16()) | static_cast<uint32_t>(u16()) << 16; }
    // Up to count bytes from here on; fewer when the input ends.
    std::vector<uint8_t> bytes(size_t count) {
        const size_t take = count < size_ - at_ ? count : size_ - at_;
        std::vector<uint8_t> out(data_ + at_, data_ + at_ + take);
        at_ += take;
        return out;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

class ProgramWriter {
public:
    ProgramWriter& u8(uint32_t v) {
        bytes.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    ProgramWriter& u16(uint32_t v) { return u8(v).u8(v >> 8); }
    ProgramWriter& u32(uint32_t v) { return u16(v).u16(v >> 16); }
    ProgramWriter& op(Op o) { return u8(o); }
    ProgramWriter& append(const std::vector<uint8_t>& more) {
        bytes.insert(bytes.end(), more.begin(), more.end());
        return *this;
    }

    std::vector<uint8_t> bytes;
};

} // namespace quorvel::fuzz
