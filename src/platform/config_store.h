#pragma once
#include <cstdint>

namespace quorvel {

// A store of named 32-bit values, shaped like the four registry calls the
// settings use: create-or-open the settings key, query a value, set a value,
// close the key. Windows forwards to the registry; Linux keeps a text file;
// tests inject a fake.
//
// Opening is re-entrant: an open inside an open shares the outer one (and
// reports the key as existing), so a save nested in a load works on every
// implementation.
class ConfigStore {
public:
    virtual ~ConfigStore() = default;

    // Opens the key, creating it if absent. False if it can be neither opened
    // nor created; then nothing else may be called until the next open.
    virtual bool openKey(bool& newlyCreated) = 0;
    // False if the value is absent or cannot be read; value is then untouched.
    virtual bool queryValue(const char* name, int32_t& value) = 0;
    virtual void setValue(const char* name, int32_t value) = 0;
    virtual void closeKey() = 0;
};

// The current user's store: the registry key on Windows, the settings file
// on Linux. One per process, owned by the platform layer.
ConfigStore& userConfigStore();

} // namespace quorvel
