/*
 * Reads a recording back into a snapshot and a sequence of events, refusing what does not fit the
 * layout. Reader pulls its bytes from a ByteSource through take(), which keeps offset_ in step
 * with the source, so the offsets in messages are file offsets. readSnapshot() has to run first on
 * a fresh source, because next() takes whatever stands at the current position for a record
 * header. After kBad that position may lie inside a record, so reading cannot simply go on from
 * there.
 */
#include "recorder/recording_format.h"

#include <cerrno>
#include <cstring>

namespace quorvel::recording {

const char* eventTypeName(EventType type) {
    switch (type) {
    case EventType::kRegisterWrite: return "register write";
    case EventType::kRegisterRead: return "register read";
    case EventType::kDmaWrite: return "DMA write";
    case EventType::kDmaRead: return "DMA read";
    case EventType::kXaSector: return "XA sector";
    case EventType::kCddaSector: return "CD-DA sector";
    }
    return "unknown";
}

bool MemorySource::read(void* into, size_t count) {
    // at_ never passes size_, so this subtraction cannot wrap, whereas at_ + count could for a
    // huge count.
    if (count > size_ - at_) return false;
    // An empty vector may hand over a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (count != 0) std::memcpy(into, data_ + at_, count);
    at_ += count;
    return true;
}

bool FileSource::open(const std::string& path, std::string& error) {
    file_ = std::fopen(path.c_str(), "rb");
    if (!file_) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    // The size bounds every count the reader believes; a file that grows
    // while it is read is read only as far as it was long at open.
    if (std::fseek(file_, 0, SEEK_END) != 0) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    const long long end = ftello(file_);
    std::rewind(file_);
    if (end < 0) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    size_ = static_cast<uint64_t>(end);
    return true;
}

FileSource::~FileSource() {
    // file_ is also still set when open() failed after fopen, so that case is closed here too.
    if (file_) std::fclose(file_);
}

bool FileSource::read(void* into, size_t count) { return std::fread(into, 1, count, file_) == count; }

// Sizes come from the payload held, not from count: a DMA write of 3 words gives 5 + 4 + 6 = 15
// bytes.
size_t Event::bytes() const {
    switch (type) {
    case EventType::kRegisterWrite: return kEventHeaderBytes + 6;
    case EventType::kRegisterRead:
    case EventType::kDmaRead: return kEventHeaderBytes + 4;
    case EventType::kDmaWrite:
    case EventType::kCddaSector: return kEventHeaderBytes + 4 + data.size();
    case EventType::kXaSector: return kEventHeaderBytes + kXaBlockBytes;
    }
    return kEventHeaderBytes;
}

bool Reader::take(void* into, size_t count) {
    // The bound is tested first, so a refused request leaves the source where it was; offset_
    // moves only when all the bytes arrived.
    if (count > left() || !source_.read(into, count)) return false;
    offset_ += count;
    return true;
}

bool Reader::readSnapshot(Snapshot& snapshot, std::string& error) {
    // A file of exactly 524804 bytes passes; next() then reports kEnd at once.
    if (source_.size() < kEventsOffset) {
        error = "the file is " + std::to_string(source_.size()) + " bytes, shorter than the " +
                std::to_string(kEventsOffset) + "-byte snapshot every recording starts with";
        return false;
    }
    snapshot.soundRam.resize(kSoundRamBytes);
    snapshot.registers.resize(kRegisterBytes);
    uint8_t duration[4];
    if (!take(snapshot.soundRam.data(), kSoundRamBytes) || !take(snapshot.registers.data(), kRegisterBytes) ||
        !take(duration, sizeof duration)) {
        error = "cannot read the snapshot";
        return false;
    }
    snapshot.duration = static_cast<int32_t>(getLe32(duration));
    return true;
}

Reader::Status Reader::next(Event& event, std::string& error) {
    if (left() == 0) return Status::kEnd;
    const uint64_t start = offset_;
    const std::string where = "at byte offset " + std::to_string(start) + ": ";
    // Both figures count from the record's first byte, header included: a DMA write of 100 words
    // needs 5 + 4 + 200 = 209 bytes.
    auto cutShort = [&](const char* what, uint64_t needs) {
        error = where + "the " + std::string(what) + " record is cut short: it needs " + std::to_string(needs) +
                " bytes, the file has " + std::to_string(source_.size() - start) + " left";
        return Status::kBad;
    };

    uint8_t header[kEventHeaderBytes];
    if (!take(header, sizeof header)) return cutShort("last", kEventHeaderBytes);
    const auto time = static_cast<int32_t>(getLe32(header));
    // Tested before the cast, so the switch below meets only the six named types.
    if (header[4] >= kEventTypes) {
        error = where + "unknown event type " + std::to_string(header[4]);
        return Status::kBad;
    }
    const auto type = static_cast<EventType>(header[4]);
    // Equal times pass, so several events can share a sample. lastTime_ starts at 0, which refuses
    // a negative first time.
    if (time < lastTime_) {
        error = where + "the " + std::string(eventTypeName(type)) + " at sample " + std::to_string(time) +
                " goes back in time (the event before it is at sample " + std::to_string(lastTime_) + ")";
        return Status::kBad;
    }

    // The caller may reuse one Event, so fields the new type does not fill must not keep old
    // values.
    event.offset = start;
    event.time = time;
    event.type = type;
    event.address = 0;
    event.value = 0;
    event.count = 0;
    event.data.clear();

    uint8_t field[6];
    const char* name = eventTypeName(type);
    uint64_t payload = 0;
    switch (type) {
    case EventType::kRegisterWrite:
        if (!take(field, 6)) return cutShort(name, kEventHeaderBytes + 6);
        event.address = getLe32(field);
        event.value = getLe16(field + 4);
        break;
    case EventType::kRegisterRead:
    case EventType::kDmaRead:
        if (!take(field, 4)) return cutShort(name, kEventHeaderBytes + 4);
        (type == EventType::kRegisterRead ? event.address : event.count) = getLe32(field);
        break;
    case EventType::kDmaWrite:
    case EventType::kCddaSector:
        if (!take(field, 4)) return cutShort(name, kEventHeaderBytes + 4);
        event.count = getLe32(field);
        // Widened before doubling: 0x80000000 words would wrap to 0 bytes in 32 bits and slip past
        // the check below.
        payload = type == EventType::kDmaWrite ? uint64_t{event.count} * 2 : event.count;
        break;
    case EventType::kXaSector:
        payload = kXaBlockBytes;
        break;
    }
    // Checked before the allocation: no count makes the reader reserve more
    // than the file still holds.
    if (payload > left()) return cutShort(name, offset_ - start + payload);
    event.data.resize(static_cast<size_t>(payload));
    // A failed take() leaves offset_ after the fixed fields, so the same sum still gives the whole
    // record's size.
    if (!take(event.data.data(), event.data.size())) return cutShort(name, offset_ - start + payload);
    lastTime_ = time;
    return Status::kEvent;
}

} // namespace quorvel::recording
