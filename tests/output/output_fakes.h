/*
 * Stands in for three audio back ends at their interface and plays no sound: a call writes its
 * name to a CallLog, and a test compares the entries with the order or count it expects. Public
 * fields carry data both ways, since a test sets some beforehand to choose an answer or a failure
 * and reads others afterwards to see what the device passed in. No thread is started here, so a
 * position moves only when the test changes a cursor or counter or runs the callback. Position and
 * status queries stay out of the log, so polling does not disturb the expected order.
 */
#pragma once
// Fakes of the sound services, for faults real hardware will not produce on
// demand: lost buffers, counters that run backwards, missing libraries.
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/direct_sound.h"
#include "platform/sdl_audio.h"
#include "platform/wave_out.h"

namespace quorvel::test {

// A log of calls that any thread may append to.
class CallLog {
public:
    void add(std::string call) {
        std::lock_guard<std::mutex> guard(mutex_);
        calls_.push_back(std::move(call));
    }
    // Hands back a copy made under the lock, so a test can walk it while another thread still
    // appends.
    std::vector<std::string> calls() const {
        std::lock_guard<std::mutex> guard(mutex_);
        return calls_;
    }
    // Matches whole entries: "SDL_Init" does not count an entry "SDL_Init 16". Each comparison
    // adds 0 or 1 to n.
    size_t count(const std::string& call) const {
        std::lock_guard<std::mutex> guard(mutex_);
        size_t n = 0;
        for (const auto& c : calls_) n += c == call;
        return n;
    }
    void clear() {
        std::lock_guard<std::mutex> guard(mutex_);
        calls_.clear();
    }

private:
    // Mutable because the const readers must lock it too.
    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
};

// DirectSound with one secondary buffer of plain memory.
class FakeDirectSound final : public ds::DirectSoundLibrary, public ds::DirectSound {
public:
    // Created with new by createSoundBuffer and destroyed by its own release(), so a pointer to it
    // is dead after that call. It logs into the owner's log and takes its faults from the owner's
    // fields, so the owner must outlive it.
    class Buffer final : public ds::SoundBuffer {
    public:
        // Filled with 0xAB rather than zero, so bytes nobody has written can be told from written
        // silence.
        Buffer(FakeDirectSound& owner, bool primary, uint32_t bytes)
            : memory(bytes, 0xAB), owner_(owner), primary_(primary) {}
        ds::Result getCaps(ds::BufferCaps& caps) override {
            owner_.log.add(name("GetCaps"));
            // A primary buffer reports 0 bytes. A secondary one reports reportedBytes if that is
            // set, otherwise its real size.
            caps = {0, primary_ ? 0u : owner_.reportedBytes ? owner_.reportedBytes : uint32_t(memory.size())};
            // Memory follows the reported size, so locks within that size stay inside it: asked
            // for 4096 with reportedBytes 8192, it grows to 8192. The resize may move the memory,
            // which ends the life of pointers from an earlier lock().
            if (!primary_ && owner_.reportedBytes) memory.resize(owner_.reportedBytes, 0xAB);
            return primary_ && owner_.failAt == "primary GetCaps" ? ds::kGenericError : ds::kOk;
        }
        ds::Result setFormat(const WaveFormat& format) override {
            owner_.log.add(name("SetFormat"));
            owner_.format = format;
            return owner_.failAt == "SetFormat" ? ds::kGenericError : ds::kOk;
        }
        ds::Result lock(uint32_t offset, uint32_t bytes, void** p1, uint32_t* b1, void** p2, uint32_t* b2,
                        uint32_t) override {
            owner_.log.add(name("Lock"));
            // The four outputs stay untouched here, so a caller must look at the result before
            // using them. Each lock fails this way until restore() clears the flag.
            if (lost) return ds::kBufferLost;
            const uint32_t size = uint32_t(memory.size());
            // Splits a range that passes the end: with size 1024, offset 1000 and bytes 48, the
            // first part is 24 bytes at the offset and the second 24 at the start of memory. The
            // offset may not exceed size, as the subtraction is unsigned, and bytes may not exceed
            // size either.
            const uint32_t first = std::min(bytes, size - offset);
            *p1 = memory.data() + offset;
            *b1 = first;
            *p2 = first < bytes ? memory.data() : nullptr;
            *b2 = bytes - first;
            return ds::kOk;
        }
        ds::Result unlock(void*, uint32_t, void*, uint32_t) override {
            owner_.log.add(name("Unlock"));
            return ds::kOk;
        }
        ds::Result play(uint32_t flags) override {
            owner_.log.add(name("Play") + (flags == ds::kPlayLooping ? " looping" : ""));
            return ds::kOk;
        }
        ds::Result stop() override {
            owner_.log.add(name("Stop"));
            return ds::kOk;
        }
        // Gives the owner's cursor, in bytes rather than frames, and leaves the second output
        // unwritten.
        ds::Result getCurrentPosition(uint32_t* play, uint32_t*) override {
            *play = owner_.playCursorBytes;
            return ds::kOk;
        }
        ds::Result restore() override {
            owner_.log.add(name("Restore"));
            // Only the flag changes; the contents of memory stay as they were.
            lost = false;
            return ds::kOk;
        }
        void release() override {
            // Logging and clearing the owner's pointer both need the object alive, so they come
            // before the delete. The cleared pointer keeps the owner's destructor from deleting
            // the buffer again.
            owner_.log.add(name("Release"));
            (primary_ ? owner_.primary : owner_.secondary) = nullptr;
            delete this;
        }

        bool lost = false;
        std::vector<uint8_t> memory;

    private:
        std::string name(const char* call) const { return std::string(primary_ ? "primary " : "") + call; }
        FakeDirectSound& owner_;
        bool primary_;
    };

    // Frees buffers that were not released, without a "Release" entry; released ones are null
    // here, and deleting null does nothing.
    ~FakeDirectSound() override {
        delete primary;
        delete secondary;
    }

    bool load() override {
        log.add("load");
        return failAt != "load";
    }
    // Hands out this same object as the DirectSound, so release() below only logs and the test
    // keeps ownership.
    ds::Result create(ds::DirectSound** object) override {
        log.add("DirectSoundCreate");
        if (failAt == "DirectSoundCreate") return ds::kGenericError;
        *object = this;
        return ds::kOk;
    }
    void unload() override { log.add("unload"); }

    ds::Result setCooperativeLevel(ds::WindowHandle w, uint32_t level) override {
        log.add("SetCooperativeLevel");
        // Stored before the result is chosen, so a test can read both values even when the call is
        // made to fail.
        window = w;
        cooperativeLevel = level;
        return failAt == "SetCooperativeLevel" ? ds::kGenericError : ds::kOk;
    }
    ds::Result createSoundBuffer(const ds::BufferDescription& d, ds::SoundBuffer** out) override {
        const bool isPrimary = (d.flags & ds::kCapsPrimaryBuffer) != 0;
        log.add(isPrimary ? "CreateSoundBuffer primary" : "CreateSoundBuffer");
        // The name that is logged is also the one failAt is compared with, so either kind of
        // buffer can fail alone. On failure nothing is allocated and the output is not written.
        if (failAt == (isPrimary ? "CreateSoundBuffer primary" : "CreateSoundBuffer")) return ds::kGenericError;
        auto* buffer = new Buffer(*this, isPrimary, d.bufferBytes);
        (isPrimary ? primary : secondary) = buffer;
        if (!isPrimary) secondaryFlags = d.flags;
        *out = buffer;
        return ds::kOk;
    }
    void release() override { log.add("DirectSound Release"); }
    std::string failure() const override { return failureWords; }

    CallLog log;
    // Name of the call that is to fail, spelled as in the checks above, such as "SetFormat" or
    // "primary GetCaps".
    std::string failAt;
    std::string failureWords;         // what the layer under it says of a failure
    Buffer* primary = nullptr;
    Buffer* secondary = nullptr;
    uint32_t secondaryFlags = 0;
    uint32_t reportedBytes = 0;       // a size other than the one asked for
    uint32_t playCursorBytes = 0;
    ds::WindowHandle window = nullptr;
    uint32_t cooperativeLevel = 0;
    WaveFormat format{};
};

// The wave mapper with a sample counter the test moves.
class FakeWaveOut final : public wave::WaveOut {
public:
    wave::Result open(wave::Handle* handle, uint32_t deviceId, const WaveFormat& f) override {
        log.add("waveOutOpen");
        if (failOpen) return wave::kBadDevice;
        device = deviceId;
        format = f;
        *handle = this;
        return wave::kOk;
    }
    wave::Result prepareHeader(wave::Handle, wave::Header* h) override {
        log.add("waveOutPrepareHeader");
        // A copy taken at this moment; later changes to the caller's header do not show in it.
        header = *h;
        return wave::kOk;
    }
    wave::Result write(wave::Handle, wave::Header*) override {
        log.add("waveOutWrite");
        return wave::kOk;
    }
    wave::Result getPosition(wave::Handle, wave::Time* time) override {
        // Answers only a request for samples whose sample field came in as 0; otherwise the
        // caller's value is left as it was. The read is counted in both cases.
        if (time->type == wave::kTimeSamples && time->sample == 0) time->sample = position.load();
        positionReads++;
        return wave::kOk;
    }
    wave::Result reset(wave::Handle) override {
        log.add("waveOutReset");
        return wave::kOk;
    }
    wave::Result unprepareHeader(wave::Handle, wave::Header*) override {
        log.add("waveOutUnprepareHeader");
        return wave::kOk;
    }
    wave::Result close(wave::Handle) override {
        log.add("waveOutClose");
        return wave::kOk;
    }
    std::string failure() const override { return failureWords; }

    CallLog log;
    bool failOpen = false;
    std::string failureWords;
    // Atomic, as are the counted reads, so a test can move or check them while another thread asks
    // for the position.
    std::atomic<uint32_t> position{0};
    std::atomic<int> positionReads{0};
    uint32_t device = 0;
    WaveFormat format{};
    wave::Header header{};
};

// SDL 1.2 whose audio thread is the test: it calls the callback itself.
class FakeSdl final : public sdl::SdlAudio {
public:
    bool load() override { return present; }
    void unload() override { log.add("unload"); }
    int init(uint32_t flags) override {
        log.add("SDL_Init " + std::to_string(flags));
        return 0;
    }
    void quit() override { log.add("SDL_Quit"); }
    int openAudio(sdl::AudioSpec* desired, sdl::AudioSpec* obtained) override {
        log.add(obtained ? "SDL_OpenAudio obtained" : "SDL_OpenAudio");
        // Kept before the result is returned, so the request can be inspected after a failed open
        // too. The obtained spec is never filled in; only the log entry tells whether one was
        // passed.
        spec = *desired;
        return openResult;
    }
    void closeAudio() override { log.add("SDL_CloseAudio"); }
    void pauseAudio(int on) override { log.add("SDL_PauseAudio " + std::to_string(on)); }
    void lockAudio() override {
        // The entry is written after the lock is taken, and in unlockAudio() before it is given
        // back, so the log shows the order in which threads really held it.
        audioLock.lock();
        log.add("SDL_LockAudio");
    }
    void unlockAudio() override {
        log.add("SDL_UnlockAudio");
        audioLock.unlock();
    }
    int getAudioStatus() override { return status; }
    // Copies the source over the destination instead of mixing, so the stream holds the exact
    // samples; the volume is only recorded.
    void mixAudio(uint8_t* dst, const uint8_t* src, uint32_t length, int volume) override {
        mixedBytes = length;
        mixedVolume = volume;
        std::memcpy(dst, src, length);
    }
    std::string failure() const override { return failureWords; }

    // What SDL's audio thread does: the callback runs under the audio lock.
    void runCallback(uint8_t* stream, int length) {
        // Needs a spec from an earlier openAudio(). The mutex is recursive, so a callback that
        // calls lockAudio() on this thread does not deadlock, and taking it directly adds no log
        // entry.
        std::lock_guard<std::recursive_mutex> guard(audioLock);
        spec.callback(spec.userdata, stream, length);
    }

    CallLog log;
    bool present = true;
    int openResult = 0;
    std::string failureWords;
    int status = sdl::kStopped;
    sdl::AudioSpec spec{};
    std::recursive_mutex audioLock;
    uint32_t mixedBytes = 0;
    int mixedVolume = 0;
};

} // namespace quorvel::test
