// The waveOut seam forwarded to winmm.
#include <windows.h>

#include <mmsystem.h>

#include <cstdio>

#include "platform/win32/native_wave_format.h"
#include "platform/win32/win_output.h"

namespace quorvel {

namespace {

// Forwards wave output calls to winmm, turning the program's handles and headers into native ones.
// The working order is open, prepareHeader and write, then reset, unprepareHeader and close, with
// getPosition reporting progress while sound plays. The native pointer in the header links it to
// its WAVEHDR from prepare to unprepare. Opening, preparing and writing also record their outcome
// in failure_.
HWAVEOUT native(wave::Handle handle) { return static_cast<HWAVEOUT>(handle); }
WAVEHDR* nativeHeader(wave::Header* header) { return static_cast<WAVEHDR*>(header->native); }

} // namespace

// Clearing first means a later success also removes the old message. Result 4 from waveOutOpen
// gives "waveOutOpen failed: " followed by winmm's text and "(error 4)", or by just "error 4" if
// winmm has no text.
wave::Result WinWaveOut::noted(const char* call, wave::Result result) {
    failure_.clear();
    if (result == MMSYSERR_NOERROR) return result;
    char text[MAXERRORLENGTH] = {};
    if (waveOutGetErrorTextA(result, text, sizeof text) != MMSYSERR_NOERROR) text[0] = '\0';
    char code[24];
    std::snprintf(code, sizeof code, "error %u", result);
    failure_ = std::string(call) + " failed: " + (text[0] ? std::string(text) + " (" + code + ")" : code);
    return result;
}

wave::Result WinWaveOut::open(wave::Handle* handle, uint32_t deviceId, const WaveFormat& format) {
    WAVEFORMATEX wfx = toNativeWaveFormat(format);
    HWAVEOUT opened = nullptr;
    // With CALLBACK_NULL winmm does not announce finished buffers, so progress has to be read
    // through getPosition.
    const MMRESULT result = waveOutOpen(&opened, deviceId, &wfx, 0, 0, CALLBACK_NULL);
    *handle = result == MMSYSERR_NOERROR ? opened : nullptr;
    return noted("waveOutOpen", result);
}

// The real header lives beside ours from prepare to unprepare: winmm keeps
// its address while the loop plays.
wave::Result WinWaveOut::prepareHeader(wave::Handle handle, wave::Header* header) {
    auto* hdr = new WAVEHDR{};
    // Only the address is stored, so the samples must stay in place until the header is
    // unprepared.
    hdr->lpData = reinterpret_cast<LPSTR>(header->data);
    hdr->dwBufferLength = header->bufferLength;
    hdr->dwFlags = header->flags;
    hdr->dwLoops = header->loops;
    const MMRESULT result = waveOutPrepareHeader(native(handle), hdr, sizeof *hdr);
    if (result != MMSYSERR_NOERROR) {
        delete hdr;
        return noted("waveOutPrepareHeader", result);
    }
    header->native = hdr;
    return noted("waveOutPrepareHeader", result);
}

wave::Result WinWaveOut::write(wave::Handle handle, wave::Header* header) {
    if (!header->native) return noted("waveOutWrite", MMSYSERR_INVALPARAM);
    return noted("waveOutWrite", waveOutWrite(native(handle), nativeHeader(header), sizeof(WAVEHDR)));
}

wave::Result WinWaveOut::getPosition(wave::Handle handle, wave::Time* time) {
    MMTIME mm{};
    mm.wType = time->type;
    const MMRESULT result = waveOutGetPosition(native(handle), &mm, sizeof mm);
    // winmm may answer in another unit than the one asked for, so the type goes back too; check it
    // before taking the value as a sample count.
    time->type = mm.wType;
    time->sample = mm.u.sample;
    return result;
}

wave::Result WinWaveOut::reset(wave::Handle handle) { return waveOutReset(native(handle)); }

wave::Result WinWaveOut::unprepareHeader(wave::Handle handle, wave::Header* header) {
    if (!header->native) return MMSYSERR_INVALPARAM;
    const MMRESULT result = waveOutUnprepareHeader(native(handle), nativeHeader(header), sizeof(WAVEHDR));
    delete nativeHeader(header);
    // A second unprepare or a later write now returns MMSYSERR_INVALPARAM instead of using the
    // deleted header.
    header->native = nullptr;
    return result;
}

wave::Result WinWaveOut::close(wave::Handle handle) { return waveOutClose(native(handle)); }

} // namespace quorvel
