// The DirectSound seam forwarded to the real dsound.dll.
#include <windows.h>

#include <mmsystem.h>
#include <dsound.h>

#include "platform/win32/native_wave_format.h"
#include "platform/win32/system_message.h"
#include "platform/win32/win_output.h"

namespace quorvel {

namespace {

// Owns one reference to the native buffer. The private destructor leaves release as the way to end
// both, and the wrapper must not be touched afterwards.
class WinSoundBuffer final : public ds::SoundBuffer {
public:
    explicit WinSoundBuffer(IDirectSoundBuffer* buffer) : buffer_(buffer) {}

    ds::Result getCaps(ds::BufferCaps& caps) override {
        DSBCAPS native{};
        // DirectSound checks dwSize to know the structure's layout and refuses the call without
        // it.
        native.dwSize = sizeof native;
        const HRESULT result = buffer_->GetCaps(&native);
        // Written even when the call fails, so callers must look at the result before using caps.
        caps = ds::BufferCaps{static_cast<uint32_t>(native.dwFlags), static_cast<uint32_t>(native.dwBufferBytes)};
        return result;
    }
    ds::Result setFormat(const WaveFormat& format) override {
        WAVEFORMATEX native = toNativeWaveFormat(format);
        return buffer_->SetFormat(&native);
    }
    // The buffer is a ring, so a range that passes its end comes back in two parts. In a buffer of
    // 1000 bytes, locking 300 at offset 900 gives 100 bytes in part1 and 200 in part2, which
    // starts at the beginning.
    ds::Result lock(uint32_t offset, uint32_t bytes, void** part1, uint32_t* bytes1, void** part2, uint32_t* bytes2,
                    uint32_t flags) override {
        // DWORD and uint32_t are distinct types here, so the sizes pass through locals, and the
        // caller may give null for either.
        DWORD size1 = 0;
        DWORD size2 = 0;
        const HRESULT result = buffer_->Lock(offset, bytes, part1, &size1, part2, &size2, flags);
        if (bytes1) *bytes1 = size1;
        if (bytes2) *bytes2 = size2;
        return result;
    }
    ds::Result unlock(void* part1, uint32_t bytes1, void* part2, uint32_t bytes2) override {
        return buffer_->Unlock(part1, bytes1, part2, bytes2);
    }
    ds::Result play(uint32_t flags) override { return buffer_->Play(0, 0, flags); }
    ds::Result stop() override { return buffer_->Stop(); }
    ds::Result getCurrentPosition(uint32_t* playCursor, uint32_t* writeCursor) override {
        DWORD play = 0;
        DWORD write = 0;
        const HRESULT result = buffer_->GetCurrentPosition(&play, writeCursor ? &write : nullptr);
        if (playCursor) *playCursor = play;
        if (writeCursor) *writeCursor = write;
        return result;
    }
    ds::Result restore() override { return buffer_->Restore(); }
    void release() override {
        buffer_->Release();
        delete this;
    }

private:
    ~WinSoundBuffer() override = default;
    IDirectSoundBuffer* buffer_;
};

class WinDirectSound final : public ds::DirectSound {
public:
    explicit WinDirectSound(IDirectSound* sound) : sound_(sound) {}

    ds::Result setCooperativeLevel(ds::WindowHandle window, uint32_t level) override {
        return sound_->SetCooperativeLevel(static_cast<HWND>(window), level);
    }
    ds::Result createSoundBuffer(const ds::BufferDescription& description, ds::SoundBuffer** buffer) override {
        WAVEFORMATEX format{};
        DSBUFFERDESC native{};
        // The size also selects the layout: DirectSound ignores fields after those of
        // DSBUFFERDESC1.
        native.dwSize = sizeof(DSBUFFERDESC1);   // the DirectX 3 description, 20 bytes on i686
        native.dwFlags = description.flags;
        native.dwBufferBytes = description.bufferBytes;
        // format is declared outside this block because native points to it until
        // CreateSoundBuffer returns. Without a format the pointer stays null, as a primary buffer
        // requires.
        if (description.format) {
            format = toNativeWaveFormat(*description.format);
            native.lpwfxFormat = &format;
        }
        IDirectSoundBuffer* created = nullptr;
        const HRESULT result = sound_->CreateSoundBuffer(&native, &created, nullptr);
        *buffer = result == DS_OK && created ? new WinSoundBuffer(created) : nullptr;
        // DS_OK without an object becomes an error, so a caller that sees DS_OK has a buffer to
        // use.
        return result == DS_OK && !created ? static_cast<ds::Result>(ds::kGenericError) : result;
    }
    void release() override {
        sound_->Release();
        delete this;
    }

private:
    ~WinDirectSound() override = default;
    IDirectSound* sound_;
};

using DirectSoundCreateFunction = HRESULT(WINAPI*)(LPCGUID, LPDIRECTSOUND*, LPUNKNOWN);

} // namespace

WinDirectSoundLibrary::~WinDirectSoundLibrary() { unload(); }

bool WinDirectSoundLibrary::load() {
    failure_.clear();
    // A library already loaded is kept, so there is one reference for unload to free.
    if (!library_) library_ = reinterpret_cast<void*>(LoadLibraryA("dsound.dll"));
    if (!library_) {
        // The error code is read before another Windows call can overwrite it.
        failure_ = "dsound.dll: " + systemMessage(GetLastError());
        return false;
    }
    create_ = reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library_), "DirectSoundCreate"));
    // The library stays loaded in this case; unload or the destructor frees it.
    if (!create_) failure_ = "dsound.dll has no DirectSoundCreate";
    return create_ != nullptr;
}

// Needs a successful load first. The null device identifier selects the default playback device,
// and *object stays null on every failure.
ds::Result WinDirectSoundLibrary::create(ds::DirectSound** object) {
    *object = nullptr;
    if (!create_) return ds::kGenericError;
    IDirectSound* sound = nullptr;
    const HRESULT result = reinterpret_cast<DirectSoundCreateFunction>(create_)(nullptr, &sound, nullptr);
    if (result != DS_OK || !sound) return result != DS_OK ? result : static_cast<HRESULT>(ds::kGenericError);
    *object = new WinDirectSound(sound);
    return ds::kOk;
}

// Release the objects made by create before this, since their code lives in the library being
// freed.
void WinDirectSoundLibrary::unload() {
    if (library_) FreeLibrary(static_cast<HMODULE>(library_));
    library_ = nullptr;
    create_ = nullptr;
}

} // namespace quorvel
