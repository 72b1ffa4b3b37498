#pragma once
// The recording file "spulog.spu": a snapshot of sound RAM and the first 512
// bytes of the register mirror, an int32 duration, then one record per host
// event, little-endian, no header or tag. This unit depends on nothing but
// the standard library and core/little_endian.h (header-only), so the
// plug-in's recorder, the companion's player and a fuzz target share one
// definition of the layout and one reader.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/little_endian.h"

namespace quorvel::recording {

constexpr size_t kSoundRamBytes = 524288;
constexpr size_t kRegisterBytes = 512;          // mirror of 0x1F801C00..0x1F801DFF
constexpr size_t kRegisterOffset = kSoundRamBytes;
constexpr size_t kDurationOffset = kRegisterOffset + kRegisterBytes;
constexpr size_t kEventsOffset = kDurationOffset + 4;
constexpr size_t kXaBlockBytes = 32800;

static_assert(kDurationOffset == 524800);
static_assert(kEventsOffset == 524804);

// The type byte after each record's int32 time; the bit of RecOpt that
// selects the kind has the same number.
enum class EventType : uint8_t {
    kRegisterWrite = 0,   // uint32 address, uint16 value
    kRegisterRead = 1,    // uint32 address
    kDmaWrite = 2,        // uint32 word count n, n 16-bit words
    kDmaRead = 3,         // uint32 word count n
    kXaSector = 4,        // the 32,800-byte XaBlock
    kCddaSector = 5,      // uint32 byte count n, n bytes
};
constexpr int kEventTypes = 6;

constexpr size_t kEventHeaderBytes = 5;   // int32 time, type byte

// Little-endian fields, as the file stores them.
using quorvel::getLe16;
using quorvel::getLe32;
using quorvel::putLe16;
using quorvel::putLe32;

// The record's header: time and type. Returns the position after it.
inline uint8_t* putEventHeader(uint8_t* at, int32_t time, EventType type) {
    at = putLe32(at, static_cast<uint32_t>(time));
    *at = static_cast<uint8_t>(type);
    return at + 1;
}

const char* eventTypeName(EventType type);

// Where the reader takes its bytes from: a file or memory, read in order.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual uint64_t size() const = 0;
    // Exactly count bytes from the current position; false when fewer remain
    // or the read fails.
    virtual bool read(void* into, size_t count) = 0;
};

class MemorySource final : public ByteSource {
public:
    MemorySource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint64_t size() const override { return size_; }
    bool read(void* into, size_t count) override;

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// A file opened for reading; its size is taken once, at open.
class FileSource final : public ByteSource {
public:
    // False with the system's reason.
    bool open(const std::string& path, std::string& error);
    ~FileSource() override;
    uint64_t size() const override { return size_; }
    bool read(void* into, size_t count) override;

private:
    std::FILE* file_ = nullptr;
    uint64_t size_ = 0;
};

struct Snapshot {
    std::vector<uint8_t> soundRam;    // kSoundRamBytes
    std::vector<uint8_t> registers;   // kRegisterBytes, register 0x1F801C00 + 2i at byte 2i
    int32_t duration = 0;
};

struct Event {
    uint64_t offset = 0;        // of the record in the file
    int32_t time = 0;           // output samples since the start
    EventType type = EventType::kRegisterWrite;
    uint32_t address = 0;       // register events
    uint16_t value = 0;         // register write
    uint32_t count = 0;         // DMA: words; CD-DA: bytes
    std::vector<uint8_t> data;  // DMA write words, XA block, CD-DA bytes

    size_t bytes() const;       // the record's size in the file
};

// Reads a recording in order. Every count is checked against what is left of
// the file before anything is allocated or read for it.
class Reader {
public:
    enum class Status { kEvent, kEnd, kBad };

    explicit Reader(ByteSource& source) : source_(source) {}

    // The snapshot and duration; false with a message for a file too short
    // to hold them.
    bool readSnapshot(Snapshot& snapshot, std::string& error);
    // The next record. kBad with a message naming the record's byte offset
    // for an unknown type, a record cut short, or a time before the one of
    // the record before it (or before the start).
    Status next(Event& event, std::string& error);

    uint64_t offset() const { return offset_; }

private:
    bool take(void* into, size_t count);
    uint64_t left() const { return source_.size() - offset_; }

    ByteSource& source_;
    uint64_t offset_ = 0;
    int32_t lastTime_ = 0;
};

} // namespace quorvel::recording
