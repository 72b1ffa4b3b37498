#include "quorvel/recording_replay.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/registers.h"
#include "core/save_state.h"

namespace quorvel::tool {

namespace rec = recording;

namespace {

using State = SaveStateLayout;
constexpr uint32_t kFreezeRestore = 0;   // SPUfreeze's mode
static_assert(State::kMirrorBytes == rec::kRegisterBytes && State::kSoundRam + rec::kSoundRamBytes == State::kXaBlock);

// Sound RAM holds 0x40000 words; a DMA read longer than that goes round it.
constexpr uint32_t kRamWords = 0x40000;
// DMA is handed over in pieces of at most this many words.
constexpr uint32_t kDmaPiece = 0x100000;

size_t registerByte(uint32_t offset) { return offset - reg::kWindowStart; }

} // namespace

std::optional<uint32_t> parseVoiceList(const std::string& text) {
    uint32_t mask = 0;
    size_t at = 0;
    auto number = [&](long& out) {
        char* end = nullptr;
        const char* from = text.c_str() + at;
        if (*from < '0' || *from > '9') return false;
        out = std::strtol(from, &end, 10);
        at = static_cast<size_t>(end - text.c_str());
        return out >= 0 && out < 24;
    };
    while (true) {
        long first = 0, last = 0;
        if (!number(first)) return std::nullopt;
        last = first;
        if (at < text.size() && text[at] == '-') {
            ++at;
            if (!number(last) || last < first) return std::nullopt;
        }
        for (long v = first; v <= last; ++v) mask |= 1u << v;
        if (at == text.size()) return mask;
        if (text[at] != ',') return std::nullopt;
        ++at;
    }
}

void restoreSnapshot(const SpuExports& spu, const rec::Snapshot& snapshot) {
    std::vector<uint8_t> state(State::kRecordBytes, 0);
    // The restore ignores the header; it is filled in as a host would find it.
    std::memcpy(state.data() + State::kTag, "KWELM", 6);
    rec::putLe32(state.data() + State::kVersion, State::kVersionValue);
    rec::putLe32(state.data() + State::kSize, State::kRecordBytes);
    std::memcpy(state.data() + State::kMirror, snapshot.registers.data(), rec::kRegisterBytes);
    std::memcpy(state.data() + State::kSoundRam, snapshot.soundRam.data(), rec::kSoundRamBytes);
    for (uint32_t offset : {reg::kKeyOnLow, reg::kKeyOnHigh, reg::kKeyOffLow, reg::kKeyOffHigh, reg::kDataPort}) {
        rec::putLe16(state.data() + State::kMirror + registerByte(offset), 0);
    }
    spu.freeze(kFreezeRestore, state.data());
}

RecordingFeed::RecordingFeed(rec::Reader& reader, int32_t duration, uint32_t voices)
    : reader_(reader), duration_(duration > 0 ? static_cast<uint32_t>(duration) : 0), voices_(voices) {}

uint32_t RecordingFeed::nextFrame() {
    if (!loaded_ && !ended_) {
        switch (reader_.next(event_, error_)) {
        case rec::Reader::Status::kEvent: loaded_ = true; break;
        case rec::Reader::Status::kEnd: ended_ = true; break;
        case rec::Reader::Status::kBad: ended_ = true; break;
        }
    }
    if (loaded_) return static_cast<uint32_t>(event_.time);
    // A bad record is due at once, so the run stops where the good ones end.
    return error_.empty() ? kNoEvent : lastFrame_;
}

bool RecordingFeed::applyNext(const SpuExports& spu) {
    if (!loaded_) return false;
    apply(spu, event_);
    loaded_ = false;
    lastFrame_ = static_cast<uint32_t>(event_.time);
    ++applied_;
    return true;
}

uint32_t RecordingFeed::endFrame() const { return std::max(duration_, lastFrame_); }

void RecordingFeed::apply(const SpuExports& spu, rec::Event& event) {
    switch (event.type) {
    case rec::EventType::kRegisterWrite: {
        uint16_t value = event.value;
        const uint32_t offset = reg::offsetOf(event.address);
        if (offset == reg::kKeyOnLow) value &= static_cast<uint16_t>(voices_);
        if (offset == reg::kKeyOnHigh) value &= static_cast<uint16_t>(voices_ >> 16);
        spu.writeRegister(event.address, value);
        return;
    }
    case rec::EventType::kRegisterRead:
        spu.readRegister(event.address);
        return;
    case rec::EventType::kDmaWrite: {
        // A single word is what SPUwriteDMA records; the block export would
        // also reset the transfer mode, which only a status read could see.
        if (event.count == 1) {
            spu.writeDMA(rec::getLe16(event.data.data()));
            return;
        }
        uint32_t done = 0;
        do {
            const uint32_t piece = std::min(event.count - done, kDmaPiece);
            words_.resize(std::max<uint32_t>(piece, 1));
            if (piece != 0) std::memcpy(words_.data(), event.data.data() + size_t{done} * 2, size_t{piece} * 2);
            spu.writeDMAMem(words_.data(), static_cast<int>(piece));
            done += piece;
        } while (done < event.count);
        return;
    }
    case rec::EventType::kDmaRead: {
        if (event.count == 1) {
            spu.readDMA();
            return;
        }
        // Past one turn round sound RAM a read only repeats itself: one turn
        // and the rest leave the transfer address and the interrupt as the
        // full count does.
        uint32_t count = event.count > kRamWords ? kRamWords + event.count % kRamWords : event.count;
        do {
            const uint32_t piece = std::min(count, kDmaPiece);
            words_.resize(std::max<uint32_t>(piece, 1));
            spu.readDMAMem(words_.data(), static_cast<int>(piece));
            count -= piece;
        } while (count != 0);
        return;
    }
    case rec::EventType::kXaSector:
        // The export may store a corrected sample count into the block; it
        // is this copy's to change.
        spu.playADPCMchannel(event.data.data());
        return;
    case rec::EventType::kCddaSector: {
        samples_.resize((event.data.size() + 1) / 2);
        if (!event.data.empty()) std::memcpy(samples_.data(), event.data.data(), event.data.size());
        spu.playCDDAchannel(samples_.data(), static_cast<int>(std::min<size_t>(event.data.size(), INT_MAX)));
        return;
    }
    }
}

} // namespace quorvel::tool
