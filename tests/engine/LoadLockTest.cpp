// A readout's try of the load lock: it skips its turn only where a load on
// another thread holds the lock, never for want of an engine, and a
// readout inside a press that holds the lock takes its turn.
#include "engine/core/LoadLock.h"
#include "tests/engine/EngineFixture.h"
#include "tests/rtas/HeldOnThread.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>

TEST(LoadLock, AReadoutSkipsItsTurnOnlyWhileALoadOnAnotherThreadHoldsTheLock)
{
    enum Holder { Nobody, AnotherThread, ThisThread };
    const struct {
        const char* name;
        bool withEngine;
        Holder holder;
        bool skips, owns;
    } cases[] = {
        {"no engine", false, Nobody, false, false},
        {"the lock free", true, Nobody, false, true},
        {"a load on another thread", true, AnotherThread, true, false},
        {"a press on this thread", true, ThisThread, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Engine> engine = c.withEngine ? MakeEngine() : nullptr;
        std::optional<HeldOnThread> load;
        if (c.holder == AnotherThread)
            load.emplace([&] { engine->loadMutex.lock(); }, [&] { engine->loadMutex.unlock(); },
                         "the load lock was never free");
        std::unique_lock<std::recursive_mutex> press;
        if (c.holder == ThisThread)
            press = LockLoadsOf(engine.get());
        const std::unique_lock<std::recursive_mutex> tried = TryLockLoadsOf(engine.get());
        EXPECT_EQ(LoadHeld(tried), c.skips);
        EXPECT_EQ(tried.owns_lock(), c.owns);
    }
}
