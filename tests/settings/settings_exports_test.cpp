/*
 * Loads the built plug-in with dlopen, as a host would, and calls its exported functions in host
 * order against a settings file in a private home, which has to be set up before SPUinit looks for
 * the file.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <string>

#include "config_home.h"

namespace {

using LongCall = long (*)();
using VoidCall = void (*)();

template <typename Call>
Call symbol(void* library, const char* name) {
    return reinterpret_cast<Call>(dlsym(library, name));
}

TEST(SettingsExports, InitCreatesTheFileAndConfigureReloadsWithoutSaving) {
    ConfigHome home;
    void* library = dlopen(QUORVEL_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    const auto init = symbol<LongCall>(library, "SPUinit");
    const auto configure = symbol<LongCall>(library, "SPUconfigure");
    const auto about = symbol<VoidCall>(library, "SPUabout");
    const auto shutdown = symbol<LongCall>(library, "SPUshutdown");
    // dlsym returns null for a name the library does not export; stopping here avoids a call
    // through a null pointer.
    ASSERT_TRUE(init && configure && about && shutdown);

    EXPECT_EQ(init(), 0);
    const std::string created = home.read();
    // The newlines on both sides force a whole-line match, so 640 would not pass for 64.
    EXPECT_NE(created.find("\nSoundBufferSize=64\n"), std::string::npos);
    EXPECT_NE(created.find("\nSPUIRQForceInterruptFlag7=0\n"), std::string::npos);

    // Until the dialog exists, Configure ends as Cancel: the file is read,
    // never written.
    home.write("ReverbType=1\n");
    EXPECT_EQ(configure(), 0);
    EXPECT_EQ(home.read(), "ReverbType=1\n");
    about();

    EXPECT_EQ(shutdown(), 0);
    dlclose(library);
}

} // namespace
