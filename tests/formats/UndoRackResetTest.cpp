// A new multi leaves no undo history of the instruments it removed, also
// when there is no default multi to load.
#include "engine/model/Instrument.h"
#include "engine/core/UndoHistory.h"
#include "formats/PatchFileLayer.h"
#include "tests/engine/EngineFixture.h"
#include "tests/formats/UndoFolderScope.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "VantrelUI/base/Preferences.h"

#include <gtest/gtest.h>

namespace {

TEST(UndoRackReset, ANewMultiWithoutDefaultMultiDropsEveryHistory)
{
    ScratchFolder work;
    const UndoFolderScope undo(work.Path());
    UndoHistory& history = GetUndoHistory();
    auto engine = MakeEngine();
    AddInstrument(*engine, 130)->EnsureGroup();
    engine->ResetUndoHistory(130);
    engine->rack.GetInstrument(130)->volume = 0.5f;
    engine->RecordUndoStep(130, 13, 0, 0);
    ASSERT_TRUE(history.HasSteps(engine->GetUndoOwner(), -1));
    engine->ResetToDefaultMulti();
    EXPECT_EQ(engine->rack.GetInstrument(130), nullptr);
    EXPECT_FALSE(history.HasHistory(engine->GetUndoOwner(), 130));
    EXPECT_FALSE(history.HasSteps(engine->GetUndoOwner(), -1));
}

} // namespace
