// The settings key in the current user's registry.
#include <windows.h>

#include "platform/config_store.h"

namespace quorvel {

namespace {

constexpr const char* kSettingsKey = "Software\\Vision Thing\\PSEmu Pro\\SPU\\spuQuorvel";

// Opens nest: key_ is valid while depth_ is above zero. After two opens, the first close lowers
// depth_ to 1 and keeps the key; the second closes it.
class RegistryConfigStore final : public ConfigStore {
public:
    bool openKey(bool& newlyCreated) override {
        if (depth_ > 0) {
            ++depth_;
            // Only the outermost open can report a new key.
            newlyCreated = false;
            return true;
        }
        HKEY key = nullptr;
        DWORD disposition = 0;
        // Opens the key or creates it. On failure depth_ stays 0, so reads fail and writes do
        // nothing.
        if (RegCreateKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_ALL_ACCESS, nullptr, &key, &disposition) != ERROR_SUCCESS) {
            return false;
        }
        key_ = key;
        depth_ = 1;
        newlyCreated = disposition == REG_CREATED_NEW_KEY;
        return true;
    }

    // Four bytes whatever the stored type; a value of another size is
    // unreadable rather than half-read.
    bool queryValue(const char* name, int32_t& value) override {
        if (depth_ == 0) return false;
        DWORD data = 0;
        DWORD size = sizeof data;
        // size returns the stored length: a longer value makes the call fail, a shorter one is
        // caught by the comparison. Either way value keeps what the caller put there.
        if (RegQueryValueExA(key_, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&data), &size) !=
                ERROR_SUCCESS ||
            size != sizeof data) {
            return false;
        }
        value = static_cast<int32_t>(data);
        return true;
    }

    void setValue(const char* name, int32_t value) override {
        if (depth_ == 0) return;
        const DWORD data = static_cast<DWORD>(value);
        RegSetValueExA(key_, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof data);
    }

    void closeKey() override {
        // A close without an open is ignored, so depth_ cannot go negative.
        if (depth_ == 0 || --depth_ > 0) return;
        RegCloseKey(key_);
        key_ = nullptr;
    }

private:
    HKEY key_ = nullptr;
    int depth_ = 0;
};

} // namespace

ConfigStore& userConfigStore() {
    static RegistryConfigStore store;
    return store;
}

} // namespace quorvel
