// The host-driven clock through the loaded plug-in: which calls are counted,
// seen from when standard output gets flushed.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "settings/config_home.h"

namespace {

class HostClock : public testing::Test {
protected:
    void TearDown() override {
        if (!handle) return;
        get<long()>("SPUshutdown")();
        dlclose(handle);
    }

    // A private copy of the plug-in under a new name, so the async-seen flag
    // and the call count start fresh whatever ran before in this process.
    void load(int audioOutMethod) {
        home.write("AudioOutMethod=" + std::to_string(audioOutMethod) + "\n");
        const std::filesystem::path copy =
            home.root / ("libspuQuorvel-clock" + std::to_string(audioOutMethod) + ".so");
        std::filesystem::copy_file(QUORVEL_PLUGIN_PATH, copy);
        handle = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << dlerror();
        testing::internal::CaptureStdout();
        EXPECT_EQ(get<long()>("SPUinit")(), 0);
        testing::internal::GetCapturedStdout();
    }

    template <typename Fn>
    Fn* get(const char* name) {
        void* symbol = dlsym(handle, name);
        EXPECT_NE(symbol, nullptr) << name;
        return reinterpret_cast<Fn*>(symbol);
    }
    std::function<void()> async() {
        return [fn = get<void(uint32_t)>("SPUasync")] { fn(49358); };
    }
    std::function<void()> update() { return get<void()>("SPUupdate"); }

    // Makes count calls, each after leaving one byte in stdout's buffer; the
    // calls (from 1) after which that byte had reached the file.
    std::vector<int> flushingCalls(const std::function<void()>& call, int count) {
        const std::string path = (home.root / "stdout").string();
        std::fflush(stdout);
        const int saved = dup(1);
        const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(file, 1);
        std::vector<int> flushed;
        off_t written = 0;
        for (int i = 1; i <= count; ++i) {
            std::fputc('.', stdout);
            call();
            struct stat st {};
            fstat(file, &st);
            if (st.st_size != written) flushed.push_back(i);
            written = st.st_size;
        }
        std::fflush(stdout);
        dup2(saved, 1);
        close(saved);
        close(file);
        return flushed;
    }

    ConfigHome home;
    void* handle = nullptr;
};

TEST_F(HostClock, EveryTwoHundredFiftySixthCallFlushesAndSPUasyncSilencesSPUupdate) {
    load(2);
    EXPECT_EQ(flushingCalls(update(), 256), std::vector<int>{256});
    EXPECT_EQ(flushingCalls(async(), 512), (std::vector<int>{256, 512}));
    // Once SPUasync has been seen, SPUupdate returns at once and is not
    // counted: 300 of them leave the next flush where it was.
    EXPECT_EQ(flushingCalls(update(), 300), std::vector<int>{});
    EXPECT_EQ(flushingCalls(async(), 256), std::vector<int>{256});
}

// Neither the async-seen flag nor the call count belongs to one init: a host
// that shuts the plug-in down and starts it again keeps both.
TEST_F(HostClock, ShutdownAndInitResetNeitherTheAsyncFlagNorTheCount) {
    load(2);
    EXPECT_EQ(flushingCalls(async(), 100), std::vector<int>{});
    get<long()>("SPUshutdown")();
    testing::internal::CaptureStdout();
    EXPECT_EQ(get<long()>("SPUinit")(), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(flushingCalls(update(), 300), std::vector<int>{});
    EXPECT_EQ(flushingCalls(async(), 200), std::vector<int>{156});
}

// Only exactly 2 hands the Mixer to the host: 3, which the settings' apply
// step counts as host-paced, and -1 drive nothing.
TEST_F(HostClock, EveryOtherMethodNeverCountsACall) {
    for (int method : {0, 1, 3, -1}) {
        SCOPED_TRACE(method);
        load(method);
        EXPECT_EQ(flushingCalls(update(), 300), std::vector<int>{});
        EXPECT_EQ(flushingCalls(async(), 300), std::vector<int>{});
        TearDown();
        handle = nullptr;
    }
}

} // namespace
