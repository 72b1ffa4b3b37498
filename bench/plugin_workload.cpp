/*
 * Runs the mixing workload through a plug-in's exported functions. A loaded object can be used for
 * several runs, each of them start, optionally open, any number of render calls, then finish. The
 * settings file lives from start to finish, so it outlasts the plug-in's shutdown.
 */
#include "plugin_workload.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/registers.h"
#include "core/setting_values.h"
#include "mix_workload.h"

namespace quorvel::bench {

using namespace reg;

std::unique_ptr<PluginWorkload> PluginWorkload::load(const std::string& path, std::string& error) {
    std::unique_ptr<PluginWorkload> w(new PluginWorkload);
    w->library_ = tool::PluginLibrary::load(path, error);
    if (!w->library_) return nullptr;
    std::string missing;
    // On failure the partly built object is dropped, and the library it owns goes with it.
    if (!w->library_->resolve(w->spu_, missing)) {
        error = path + " lacks " + missing;
        return nullptr;
    }
    return w;
}

void PluginWorkload::write(unsigned long offset, unsigned short value) { spu_.writeRegister(address(offset), value); }

bool PluginWorkload::start(int voices, long reverbType, long cacheVagDecode, std::string& error) {
    // The host-driven clock: no thread of the plug-in's mixes beside us.
    settings_ = tool::PrivateSettings::create(
        {{"ReverbType", reverbType}, {"CacheVagDecode", cacheVagDecode}, {"AudioOutMethod", audio_out_method::kSpuAsync}}, error);
    if (!settings_) return false;
    spu_.init();
    spu_.registerCallback(nullptr);

    std::vector<uint16_t> words = mixWorkloadSamples();
    // The transfer address must be set before the DMA write, which stores from there on.
    write(kTransferAddress, ramUnits(kSampleStart));
    spu_.writeDMAMem(words.data(), static_cast<int>(words.size()));
    for (const RegisterWrite& w : mixWorkloadRegisters(voices)) write(w.offset, w.value);
    return true;
}

void PluginWorkload::open() {
    spu_.open();
    opened_ = true;
}

void PluginWorkload::finish() {
    // A run that never opened the device skips the close but still shuts down.
    if (opened_) spu_.close();
    opened_ = false;
    spu_.shutdown();
    settings_.reset();
}

long PluginWorkload::render(int count) {
    // The export takes bytes: a frame is two 16-bit samples, so 256 frames are 1,024 bytes. Left
    // samples sit at the even indices.
    spu_.render(frames_, count * 4);
    long loudness = 0;
    for (int i = 0; i < count; ++i) loudness += std::abs(frames_[2 * i]);
    return loudness;
}

} // namespace quorvel::bench
