// The streaming options' walks over every registered engine (the streamed
// samples reloaded, the streaming memory allocated again) meet engines that
// their instances destroy on another thread meanwhile: an engine that went
// before the walk came to it is left out, and one the walk is working on
// goes only once the walk is done with it, even when the walk's work on it
// throws.
#include "tests/engine/EngineFixture.h"

#include "engine/core/DfdBinding.h"
#include "tests/support/ReturnsWithin.h"
#include "tests/support/WaitingWorker.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

namespace {

struct Walk {
    const char* what;
    std::function<void()> run;
};

const Walk walks[] = {
    {"the samples reloaded", [] { DfdBinding::Get().ReloadClientSamples(); }},
    {"the memory allocated again", [] { DfdBinding::Get().ReallocateClientMemory(); }},
};

} // namespace

TEST(DfdClientWalkThreads, AnEngineDestroyedDuringAWalkOverTheClientsIsNeverUsedOnceGone)
{
    for (const Walk& walk : walks) {
        // The first engine's suspension is the walk at work on it; the
        // second engine comes after it in the list.
        for (const bool theOneAtWork : {false, true}) {
            SCOPED_TRACE(std::string(walk.what) + (theOneAtWork ? ", the engine at work" : ", the next engine"));
            ASSERT_TRUE(DfdBinding::Get().LoadFrom(VANTREL_DFD_LIBRARY_FOLDER));
            std::unique_ptr<Engine> first = MakeEngine();
            std::unique_ptr<Engine> second = MakeEngine();
            ASSERT_EQ(DfdBinding::Get().GetClientCount(), 2);
            std::unique_ptr<Engine>& destroyed = theOneAtWork ? first : second;
            std::unique_ptr<ThreadTesting::Worker> closing;
            bool started = false;
            first->SetSuspensionStartHook([&] {
                if (std::exchange(started, true))
                    return;
                closing = std::make_unique<ThreadTesting::Worker>([&] { destroyed.reset(); });
                // The next engine is not held by the walk: its instance
                // closes at once, before the walk comes to it. The one at
                // work closes as far as it may before the walk goes on with
                // it: it waits for the walk, or it is gone.
                if (theOneAtWork)
                    closing->WaitUntilAsleep();
                else
                    closing->Join();
            });
            walk.run();
            if (closing != nullptr && theOneAtWork)
                closing->Join();
            EXPECT_TRUE(started);
            EXPECT_EQ(destroyed, nullptr);
            EXPECT_EQ(DfdBinding::Get().GetClientCount(), 1);
            first.reset();
            second.reset();
            EXPECT_EQ(DfdBinding::Get().GetClientCount(), 0);
            DfdBinding::Get().Release();
        }
    }
}

// The work on an engine throws (memory that runs out while the samples
// reload, say): the walk lets the engine go on its way out, so that the
// engine's instance can still close.
TEST(DfdClientWalkThreads, AWalkWhoseWorkOnAnEngineThrowsLetsThatEngineGo)
{
    for (const Walk& walk : walks) {
        SCOPED_TRACE(walk.what);
        ASSERT_TRUE(DfdBinding::Get().LoadFrom(VANTREL_DFD_LIBRARY_FOLDER));
        std::unique_ptr<Engine> engine = MakeEngine();
        ASSERT_EQ(DfdBinding::Get().GetClientCount(), 1);
        bool thrown = false;
        engine->SetSuspensionStartHook([&] {
            if (!std::exchange(thrown, true))
                throw std::runtime_error("the work failed");
        });
        EXPECT_THROW(walk.run(), std::runtime_error);
        EXPECT_TRUE(thrown);
        ReturnsWithin([&] { engine.reset(); });
        EXPECT_EQ(DfdBinding::Get().GetClientCount(), 0);
        DfdBinding::Get().Release();
    }
}
