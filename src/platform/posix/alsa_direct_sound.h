#pragma once
#include "platform/direct_sound.h"
#include "platform/posix/alsa_library.h"

namespace quorvel {

// DirectSound on Linux: the primary buffer only checks the format, and the
// one secondary buffer is a looping memory buffer played to an ALSA PCM,
// with the play cursor taken from what ALSA has played and DirectSound's
// two-piece lock. The buffer's memory is never lost here.
class AlsaDirectSound final : public ds::DirectSoundLibrary {
public:
    explicit AlsaDirectSound(AlsaLibrary& alsa, const char* device = "default");

    bool load() override;
    // Fails when the PCM cannot be opened (no sound card, no ALSA).
    ds::Result create(ds::DirectSound** object) override;
    void unload() override;
    std::string failure() const override { return failure_; }

private:
    AlsaLibrary& alsa_;
    const char* device_;
    std::string failure_;
};

} // namespace quorvel
