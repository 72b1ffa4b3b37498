// The settings key under HKEY_CURRENT_USER, as SPUinit leaves it.
#include <cstdint>
#include <string>

#include "check.h"
#include "loaded_plugin.h"

using namespace qvtest;

namespace {

struct StoredDefault {
    const char* name;
    uint32_t value;
};

const StoredDefault kDefaults[] = {
    {"AudioDevice", 0},
    {"SoundBufferSize", 64},
    {"AudioOutMethod", 0},
    {"AsyncMode", 0},
    {"ShowRealtimeConfigWindow", 0},
    {"WaitForXABufferIsFree", 1},
    {"CacheVagDecode", 0},
    {"Finetune", 0},
    {"ReverbType", 4},
    {"RecOpt", 5},
    {"UpdateBeforeRegisterAccess", 0},
    {"SPUIRQWaitCPUAction", 0},
    {"SPUIRQForceInterruptFlag7", 0},
};

} // namespace

QV_CASE(FirstRunCreatesTheKeyWithThirteenDwordDefaults) {
    deleteSettingsKey();
    LoadedPlugin plugin;
    if (!plugin.loaded()) return;
    QV_CHECK_EQ(plugin.quietInit(), 0l);
    for (const auto& stored : kDefaults) {
        uint32_t value = 0xDEADBEEF;
        DWORD type = REG_NONE;
        if (!readSetting(stored.name, value, type)) {
            fail(__FILE__, __LINE__, std::string("no value ") + stored.name);
            continue;
        }
        QV_CHECK_EQ(static_cast<long long>(type), static_cast<long long>(REG_DWORD));
        if (value != stored.value)
            fail(__FILE__, __LINE__, std::string(stored.name) + " = " + std::to_string(value) + ", want " +
                                         std::to_string(stored.value));
    }
    plugin.pse<long>("SPUshutdown");
}

// Only a new key is filled in: an existing one is read, never rewritten, so
// a value the user set survives and one that is missing stays missing.
QV_CASE(AnExistingKeyIsReadNotRewritten) {
    deleteSettingsKey();
    writeSetting("ReverbType", 2);
    LoadedPlugin plugin;
    if (!plugin.loaded()) return;
    QV_CHECK_EQ(plugin.quietInit(), 0l);
    plugin.pse<long>("SPUshutdown");
    uint32_t value = 0;
    DWORD type = REG_NONE;
    QV_CHECK(readSetting("ReverbType", value, type));
    QV_CHECK_EQ(value, 2u);
    QV_CHECK(!readSetting("AudioDevice", value, type));
    deleteSettingsKey();
}
