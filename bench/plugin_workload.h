#pragma once
#include <memory>
#include <string>

#include "quorvel/plugin_library.h"
#include "quorvel/settings_file.h"
#include "quorvel/spu_exports.h"

// The mixing benchmark's chip programmed through the plug-in's exports, so
// that one driver measures any build of the plug-in, of any revision: looped
// samples uploaded by DMA, voices keyed on with a held sustain, reverb on
// every voice, the room of bench_mix_frame.
namespace quorvel::bench {

class PluginWorkload {
public:
    // Loads the plug-in; nullptr and a message on failure.
    static std::unique_ptr<PluginWorkload> load(const std::string& path, std::string& error);

    // SPUinit under these settings, then the program with `voices` voices
    // keyed on. False with a message when the settings cannot be written.
    bool start(int voices, long reverbType, long cacheVagDecode, std::string& error);
    // SPUopen, as a host does before it plays (the device may fail to open:
    // rendering does not need it).
    void open();
    // SPUclose when opened, SPUshutdown.
    void finish();

    // count frames (at most kMaxFrames) through SPUrender; the sum of the
    // left samples' magnitudes, so nothing is optimised away.
    long render(int count);
    static constexpr int kMaxFrames = 4096;

private:
    PluginWorkload() = default;
    void write(unsigned long offset, unsigned short value);

    std::unique_ptr<tool::PluginLibrary> library_;
    std::unique_ptr<tool::PrivateSettings> settings_;
    tool::SpuExports spu_;
    bool opened_ = false;
    short frames_[2 * kMaxFrames] = {};
};

} // namespace quorvel::bench
