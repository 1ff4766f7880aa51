// Loads into the rack whose work throws on its way (memory that runs out
// halfway, say): the engine and the slot they suspended sound again. The
// throw comes from a suspension the load's work takes inside its own (the
// engine's hook at the start of a suspension).
#include "tests/engine/SoundingEngine.h"
#include "tests/formats/UndoFolderScope.h"
#include "tests/gp/Common/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct LoadThrew : std::runtime_error {
    LoadThrew() : std::runtime_error("the load ran out of memory") {}
};

} // namespace

// The second suspension is the first the load's work takes inside the one
// the load holds itself: it throws.
TEST(LoadsThatThrow, ASuspensionThatThrowsInsideTheLoadsOwnGivesTheLoadsBack)
{
    ScratchFolder work;
    std::filesystem::create_directories(work / "install/default");
    const UndoFolderScope install(work / "install");
    const std::string tone = work / "tone.wav";
    WriteTestWav(tone, 44100, 1, std::vector<int16_t>(4000, 1200));
    const std::string patch = work / "saved.vqi";
    struct Load {
        const char* what;
        std::function<void(Engine&)> prepare, run;
    } loads[] = {
        {"making an instrument of a sample file", [](Engine&) {},
         [&](Engine& e) { e.CreateInstrumentFromSamples(0, {NativePath(tone)}); }},
        {"loading an instrument's patch",
         [&](Engine& e) {
             ASSERT_EQ(e.CreateInstrumentFromSamples(0, {NativePath(tone)}), 0);
             ASSERT_EQ(e.SavePatchFile(0, NativePath(patch), Path(), 1, false, true, 0, false), 0);
         },
         [&](Engine& e) { e.LoadPatchFile(0, NativePath(patch), true, false, false, false, false, nullptr); }},
    };
    for (const Load& load : loads) {
        SCOPED_TRACE(load.what);
        SoundingEngine s;
        Engine& engine = *s.engine;
        load.prepare(engine);
        int32_t started = 0;
        engine.SetSuspensionStartHook([&] {
            if (++started == 2)
                throw LoadThrew();
        });
        EXPECT_THROW(load.run(engine), LoadThrew);
        engine.SetSuspensionStartHook({});
        EXPECT_EQ(started, 2);
        EXPECT_FALSE(engine.IsSuspended());
        for (int32_t slot = 0; slot < InstrumentRack::SlotCount; ++slot)
            EXPECT_EQ(engine.rack.GetSlot(slot)->suspendCount, 0) << slot;
    }
}
