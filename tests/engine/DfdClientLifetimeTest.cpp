#include "tests/engine/EngineFixture.h"

#include "engine/core/DfdBinding.h"
#include "platform/os/DynamicLibrary.h"
#include "tests/support/HangCeiling.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Stands in for an engine's audio thread: asks for service block after
// block and waits each time until the streaming thread has taken the
// request, at least once and then until told to stop. Answers the requests
// taken; one not taken within the deadline ends the run with late set.
int32_t RequestServiceUntilDone(Engine& engine, const std::atomic<bool>& done, bool& late)
{
    int32_t taken = 0;
    do {
        engine.streamingRequest.store(true, std::memory_order_release);
        engine.DispatchStreamRequests();
        const auto deadline = std::chrono::steady_clock::now() + HangCeiling;
        while (engine.streamingRequest.load(std::memory_order_acquire)) {
            if (std::chrono::steady_clock::now() > deadline) {
                late = true;
                return taken;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        ++taken;
    } while (!done.load());
    return taken;
}

// Each round keeps the streaming thread busy with one engine while others
// come and go, then stops the thread with some engines still alive and
// lets them go afterwards. The next round's thread walks the list from its
// first pass on: an engine that went while the thread was stopped must
// have left it, whatever the order engines go in.
TEST(DfdClientLifetime, EnginesThatOutliveTheThreadLeaveNoEntryForItsNextStart)
{
    const std::string path = std::string(VANTREL_DFD_LIBRARY_FOLDER) + "/" + DfdBinding::LibraryFileName();
    const bool loadedBefore = os::IsLibraryLoaded(path);
    struct Round {
        int32_t survivors;
        bool newestGoesFirst;
    };
    const Round rounds[] = {{1, false}, {2, false}, {2, true}, {4, false}, {4, true}};
    for (const Round& round : rounds) {
        SCOPED_TRACE(std::to_string(round.survivors) + (round.newestGoesFirst ? " survivors, newest first"
                                                                               : " survivors, oldest first"));
        ASSERT_TRUE(DfdBinding::Get().LoadFrom(VANTREL_DFD_LIBRARY_FOLDER));
        EXPECT_EQ(0, DfdBinding::Get().GetClientCount());
        std::vector<std::unique_ptr<Engine>> survivors;
        {
            auto busy = MakeEngine();
            std::atomic<bool> done{false};
            bool late = false;
            int32_t taken = 0;
            std::thread audio([&] { taken = RequestServiceUntilDone(*busy, done, late); });
            for (int32_t i = 0; i < 4; ++i)
                MakeEngine();
            for (int32_t i = 0; i < round.survivors; ++i)
                survivors.push_back(MakeEngine());
            EXPECT_EQ(1 + round.survivors, DfdBinding::Get().GetClientCount());
            done = true;
            audio.join();
            EXPECT_FALSE(late);
            EXPECT_GT(taken, 0);
        }
        DfdBinding::Get().Release();
        // Let go of while the survivors are its clients, the library stays,
        // with their buffers: their clients end as the library's other user
        // would end them, and the round then drops the reference the
        // binding forgot, so that the process keeps the library no longer
        // than it found it, for the next round and for later tests.
        void* forgotten = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(nullptr, forgotten);
        auto terminate = reinterpret_cast<DfdTerminateCall>(dlsym(forgotten, "Terminate"));
        ASSERT_NE(nullptr, terminate);
        for (const std::unique_ptr<Engine>& survivor : survivors)
            terminate(survivor->dfdClient);
        while (!survivors.empty()) {
            if (round.newestGoesFirst) {
                survivors.pop_back();
            } else {
                survivors.erase(survivors.begin());
            }
        }
        EXPECT_EQ(0, DfdBinding::Get().GetClientCount());
        dlclose(forgotten);
        dlclose(forgotten);
        EXPECT_EQ(loadedBefore, os::IsLibraryLoaded(path));
    }
}

} // namespace
