// The wave mapper device: one looping header over the ring, a feeder thread
// that follows the device's sample position.
#include "output/wave_out_device.h"

#include <cstring>

#include "output/play_buffer_size.h"

namespace quorvel {

// Plays the ring by giving its memory to the wave mapper once, as a header that loops, and then
// only tracking how far playback has come. The writer fills regions under bufferLock_ and calls
// signal, which wakes the feeder to read the device's sample position and move the read cursor by
// the difference. A region keeps the lock from lockRegion to commitRegion, and start must have
// made the ring before that. Failures to open or play are kept in fault_ while open and start
// still return true.
WaveOutDevice::WaveOutDevice(wave::WaveOut& waveOut, const AppliedSettings& applied, TimeServices& time)
    : waveOut_(waveOut), applied_(applied), time_(time) {}

WaveOutDevice::~WaveOutDevice() {
    stop();
    close();
}

void WaveOutDevice::failed(const char* call, wave::Result result) {
    fault_ = waveOut_.failure();
    if (fault_.empty()) fault_ = std::string(call) + " failed: error " + std::to_string(result);
}

bool WaveOutDevice::open() {
    const wave::Result result = waveOut_.open(&handle_, wave::kWaveMapper, kStereo16At44100);
    if (result != wave::kOk) {
        handle_ = nullptr;
        failed("waveOutOpen", result);
    }
    // The sequence goes on regardless; without a handle nothing is played.
    return true;
}

bool WaveOutDevice::close() {
    if (handle_) waveOut_.close(handle_);
    handle_ = nullptr;
    return true;
}

bool WaveOutDevice::start() {
    if (ring_) return true;
    bufferFrames = playBufferFrames(applied_.bufferSize);
    ring_ = SoundRingBuffer::create(bufferFrames, time_);

    header_ = wave::Header{};
    header_.data = reinterpret_cast<uint8_t*>(ring_->frames());
    // Four bytes per frame: two channels of 16 bits.
    header_.bufferLength = bufferFrames * 4u;
    header_.flags = wave::kBeginLoop | wave::kEndLoop;
    header_.loops = 0xFFFFFFFFu;
    header_.guard = &bufferLock_;
    std::memset(header_.data, 0, header_.bufferLength);
    if (handle_) {
        const wave::Result prepared = waveOut_.prepareHeader(handle_, &header_);
        headerPrepared_ = prepared == wave::kOk;
        // A header that was not prepared is never written; the prepare error is then the one
        // reported.
        const wave::Result written = headerPrepared_ ? waveOut_.write(handle_, &header_) : prepared;
        if (written == wave::kOk) fault_.clear();
        else failed(headerPrepared_ ? "waveOutWrite" : "waveOutPrepareHeader", written);
    }

    // The count and the stop flag are reset before the thread starts, since feed and its loop read
    // them at once.
    framesAccounted_ = 0;
    stopFeeder_ = false;
    feeder_.start([this] {
        while (!stopFeeder_) feed();
    });
    ring_->clockFromTime = false;
    return true;
}

void WaveOutDevice::feed() {
    dataReady_.wait();
    bufferLock_.lock();
    wave::Time time{wave::kTimeSamples, 0};
    if (handle_) waveOut_.getPosition(handle_, &time);
    // The signed difference survives the 32-bit counter's wrap: from 0xFFFFFFF0 to 0x10 it is 32.
    const int32_t delta = static_cast<int32_t>(time.sample - framesAccounted_);
    // A counter that ran backwards (a driver reset) consumes nothing.
    if (delta >= 0 && ring_) {
        const uint32_t played = static_cast<uint32_t>(delta) > bufferFrames ? bufferFrames : static_cast<uint32_t>(delta);
        ring_->consume(played);
        // Only what was consumed is counted, so a backlog carries over: 20000 frames with a
        // 16384-frame buffer leave 3616 for the next pass.
        framesAccounted_ += played;
    }
    bufferLock_.unlock();
}

bool WaveOutDevice::stop() {
    if (!ring_) return true;
    stopFeeder_ = true;
    // The feeder may be waiting in feed; without this wake-up it would not see the flag and join
    // would hang.
    dataReady_.set();
    feeder_.join();
    if (handle_) {
        // The reset makes the driver give the header back, without which it cannot be unprepared;
        // the ring is freed last because the header points into it.
        waveOut_.reset(handle_);
        if (headerPrepared_) waveOut_.unprepareHeader(handle_, &header_);
    }
    headerPrepared_ = false;
    ring_.reset();
    return true;
}

uint32_t WaveOutDevice::playPosition() { return ring_ ? ring_->position() : 0; }

Frame* WaveOutDevice::lockRegion(uint32_t startFrame, uint32_t frameCount) {
    bufferLock_.lock();
    return ring_->lockRegion(startFrame, frameCount);
}

void WaveOutDevice::commitRegion() {
    ring_->commit();
    bufferLock_.unlock();
}

void WaveOutDevice::signal() { dataReady_.set(); }

} // namespace quorvel
