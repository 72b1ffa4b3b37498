#pragma once
// The plug-in loaded from a copy of its own in a private home (see
// support/host_plugin.h), with the exports checked as they are looked up.
#include <gtest/gtest.h>

#include <string>

#include "support/host_plugin.h"

namespace quorvel::test {

class PrivatePlugin {
public:
    explicit PrivatePlugin(const std::string& settings) {
        home_.writeSettings(settings);
        EXPECT_TRUE(library_.loaded()) << library_.error();
    }

    bool loaded() const { return library_.loaded(); }

    template <typename Fn>
    Fn* get(const char* name) const {
        Fn* found = library_.find<Fn>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // SPUinit, without the reset's log lines.
    long init() const {
        testing::internal::CaptureStdout();
        const long result = get<long()>("SPUinit")();
        testing::internal::GetCapturedStdout();
        return result;
    }

private:
    PluginHome home_;
    HostLibrary library_{QUORVEL_PLUGIN_PATH, home_.root()};
};

} // namespace quorvel::test
