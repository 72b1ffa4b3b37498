// The settings file as a user (or anything else) may leave it: each input is
// the whole file. Loading it must not fail in any way, and what a load found
// must survive a save: loaded again, the record is the same, and saving that
// changes nothing more.
#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/posix/file_config_store.h"
#include "settings/settings.h"

namespace {

std::filesystem::path file;

void removeTemporaries() {
    std::error_code ignored;
    std::filesystem::remove_all(file.parent_path(), ignored);
}

std::string contents() {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool sameRecord(const quorvel::Settings& a, const quorvel::Settings& b) {
    return a.AudioDevice == b.AudioDevice && a.SoundBufferSize == b.SoundBufferSize &&
           a.AudioOutMethod == b.AudioOutMethod && a.AsyncMode == b.AsyncMode &&
           a.ShowRealtimeConfigWindow == b.ShowRealtimeConfigWindow &&
           a.WaitForXABufferIsFree == b.WaitForXABufferIsFree && a.CacheVagDecode == b.CacheVagDecode &&
           a.Finetune == b.Finetune && a.ReverbType == b.ReverbType && a.RecOpt == b.RecOpt &&
           a.UpdateBeforeRegisterAccess == b.UpdateBeforeRegisterAccess &&
           a.SPUIRQWaitCPUAction == b.SPUIRQWaitCPUAction && a.SPUIRQForceInterruptFlag7 == b.SPUIRQForceInterruptFlag7;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // In memory where there is a /dev/shm: every save syncs and renames.
    std::filesystem::path base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
    std::string pattern = (base / "quorvel-settings-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return 1;
    file = std::filesystem::path(pattern) / "spuQuorvel.cfg";
    std::atexit(removeTemporaries);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                   static_cast<std::streamsize>(size));
    quorvel::FileConfigStore store(file.string());
    quorvel::Settings loaded(store);
    loaded.load();
    loaded.save();
    const std::string saved = contents();

    quorvel::Settings again(store);
    again.load();
    if (!sameRecord(loaded, again)) __builtin_trap();
    again.save();
    if (contents() != saved) __builtin_trap();
    return 0;
}
