// The slots' refit to an output layout read over the rack's, against the
// chain rebuilds of the worker and the editor: the refit gives the slot a
// new channel count, which reshapes the chains, send rings and delay line
// that a rebuild reshapes outside the engine lock.
#include "formats/SlotOutputRefit.h"
#include "tests/engine/ChainRebuildRace.h"
#include "tests/engine/ChainRig.h"

#include <gtest/gtest.h>

TEST(SlotOutputRefitThreads, ARefitAndARebuildThatChangesTheLatencyTakeTurns)
{
    ChainRig rig;
    ChainRebuildRace race(rig);
    Engine& engine = *rig.engine;
    race.Run(200, [&](int32_t round) {
        // The first output's count as a layout read over the rack's leaves
        // it, the slot still at the count it had.
        {
            OV::GP::ScopedLock<OV::GP::CriticalSection> guard(engine.lock);
            engine.rack.outputs[0].numChannels = round % 2 == 0 ? 4 : 2;
        }
        RefitSlotOutputs(engine);
    });
}
