/*
 * Checks what an engine does without rendering a block: its starting state, its handling of sample
 * rate, tempo and modified flags, sample path lookup, and the memory it sets up for DFD. Each test
 * that needs an engine builds its own on the heap, so engine members start fresh every time. The
 * module sample rate, the DFD binding, the window sample and the engine count live outside any
 * single engine and carry over between tests. That is why the DFD test releases the binding at its
 * end and the count test compares with a number read beforehand.
 */
#include "tests/engine/EngineFixture.h"

#include "engine/core/DfdBinding.h"
#include "engine/core/EngineModule.h"
#include "samples/core/Sample.h"
#include "samples/core/SampleFiles.h"
#include "samples/core/SampleLoadResult.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

TEST(EngineObject, AFreshEngineHasEmptyPoolsAndCountsEventsFromOne)
{
    auto owner = std::make_unique<Engine>();
    Engine& engine = *owner;
    EXPECT_EQ(0.0f, engine.GetSampleRate());
    EXPECT_EQ(16, engine.GetMaxVoiceCount());
    EXPECT_EQ(16, engine.voicePool.GetCapacity());
    EXPECT_EQ(8192, engine.notePool.GetCapacity());
    EXPECT_EQ(8192, engine.releasePool.GetCapacity());
    EXPECT_EQ(4096, engine.controllerPool.GetCapacity());
    EXPECT_EQ(2048, engine.waitPool.GetCapacity());
    EXPECT_EQ(256, engine.uiEventPool.GetCapacity());
    EXPECT_EQ(4096, engine.midiEventPool.GetCapacity());
    EXPECT_EQ(4096, engine.schedulePool.GetCapacity());
    EXPECT_TRUE(engine.notePool.IsEmpty());
    EXPECT_EQ(-1, engine.rpnNumber[63]);
    // An address divided by 128 gives its slot, so slot 64 is where addresses from 8192 on fall
    // (8192 / 128 = 64).
    EXPECT_EQ(&engine, engine.rack.GetSlot(64)->GetEngine());
    EXPECT_EQ(-1, engine.rack.GetSlot(3)->controllerAutomation[0]);
    // The event is already signalled while no voice plays, and the zero timeout makes this a poll
    // that cannot block.
    EXPECT_EQ(1, engine.noVoicesEvent.WaitFor(0));
    EXPECT_EQ(120.0, engine.hostTimeInfo.tempo);
    EXPECT_EQ(1, engine.NewEventId());
    // At the top of the int32_t range the counter starts over at 1, so ids never overflow into
    // negative numbers.
    engine.nextEventId = INT32_MAX;
    EXPECT_EQ(1, engine.NewEventId());
}

// A rate that is too low is replaced by 44100, not by the rate set before it: 9 after 48000 gives
// 44100. The module-wide rate follows the engine's.
TEST(EngineObject, SampleRates)
{
    auto owner = std::make_unique<Engine>();
    Engine& engine = *owner;
    engine.SetSampleRate(0);
    EXPECT_EQ(44100.0f, engine.GetSampleRate());
    EXPECT_EQ(44100.0f, GetModuleSampleRate());
    engine.SetSampleRate(48000);
    EXPECT_EQ(48000.0f, engine.GetSampleRate());
    EXPECT_DOUBLE_EQ(1000.0 / 48000.0, engine.msPerSample);
    EXPECT_FLOAT_EQ(1000.0f / 48000.0f, engine.GetMillisecondsPerFrame());
    engine.SetSampleRate(9);
    EXPECT_EQ(44100.0f, engine.GetSampleRate());
}

// A refused change returns false and leaves the stored tempo exactly as it was. From 120, a step
// of 0.0005 is dropped and one of 0.002 is taken.
TEST(EngineObject, TempoChangesBelowAThousandthAreIgnored)
{
    auto owner = std::make_unique<Engine>();
    Engine& engine = *owner;
    EXPECT_FALSE(engine.SetTempo(120.0005f));
    EXPECT_EQ(120.0f, engine.tempo);
    EXPECT_TRUE(engine.SetTempo(120.002f));
    EXPECT_EQ(120.002f, engine.tempo);

    // The host's tempo counts only when its valid flag is set: the same 90 is ignored first and
    // taken once the flag is there. With host sync off, the engine goes to 120 although the info
    // still offers a valid 90.
    OV::AB::TimeInfo info;
    info.tempo = 90.0;
    engine.UpdateTempo(&info);
    EXPECT_EQ(120.002f, engine.tempo);
    info.flags = OV::AB::TimeInfoTempoValid;
    engine.UpdateTempo(&info);
    EXPECT_EQ(90.0f, engine.tempo);
    engine.UpdateTempo(nullptr);
    engine.hostSync = false;
    engine.UpdateTempo(&info);
    EXPECT_EQ(120.0f, engine.tempo);
}

// Address -1 marks the rack alone. An address without an instrument, whether outside the range or
// merely empty like 131, returns null, so callers must check the result.
TEST(EngineObject, MarkingModified)
{
    auto owner = std::make_unique<Engine>();
    Engine& engine = *owner;
    Instrument* instrument = AddInstrument(engine, 130);
    // Both flags are cleared first because creating the instrument may already have set them.
    instrument->modified = false;
    engine.rack.modified = false;
    EXPECT_EQ(nullptr, engine.MarkModified(-1));
    EXPECT_TRUE(engine.rack.modified);
    EXPECT_FALSE(instrument->modified);
    EXPECT_EQ(nullptr, engine.MarkModified(8192));
    EXPECT_EQ(nullptr, engine.MarkModified(-2));
    EXPECT_EQ(nullptr, engine.MarkModified(131));
    EXPECT_EQ(instrument, engine.MarkModified(130));
    EXPECT_TRUE(instrument->modified);
}

// Builds a Path from slash-separated text, for the tests that compare paths or load a file.
Path PathOf(const std::string& text)
{
    Path path;
    path.SetFromText(String(text.c_str()), SlashSeparators);
    return path;
}

TEST(EngineObject, SamplePathsResolveThroughTheUsersReplacements)
{
    // The process id keeps test programs that run at the same time out of each other's folders.
    std::string folder = ::testing::TempDir() + "resolve_" + std::to_string(::getpid());
    std::filesystem::create_directories(folder);
    std::string present = folder + "/present.wav", other = folder + "/other.wav";
    std::ofstream(present) << "x";
    std::ofstream(other) << "x";
    auto owner = std::make_unique<Engine>();
    Engine& engine = *owner;
    engine.samplePathReplacements.push_back({PathOf(folder + "/gone.wav"), PathOf(other)});
    // This replacement names a file that is never created, so looking up lost.wav must give an
    // empty path rather than a target that does not exist.
    engine.samplePathReplacements.push_back({PathOf(folder + "/lost.wav"), PathOf(folder + "/lost too.wav")});
    EXPECT_TRUE(engine.ResolveSamplePath(PathOf(present)).Equals(PathOf(present)));
    EXPECT_TRUE(engine.ResolveSamplePath(PathOf(folder + "/gone.wav")).Equals(PathOf(other)));
    EXPECT_TRUE(engine.ResolveSamplePath(PathOf(folder + "/lost.wav")).IsEmpty());
    EXPECT_TRUE(engine.ResolveSamplePath(PathOf(folder + "/unknown.wav")).IsEmpty());
    std::filesystem::remove_all(folder);
}

TEST(EngineObject, XmlHeader)
{
    String text;
    Engine::WriteXmlHeader(text);
    EXPECT_STREQ("<?xml version=\"1.0\"?>", text.Text());
}

TEST(EngineObject, EasyModeGeometry)
{
    // In each case the budget is exactly count times size, for example 256 * 49152 = 12582912. The
    // smallest budget keeps the 49152 slot size and lowers only the count, to 100.
    struct Case {
        uint32_t budget;
        int32_t count, size;
    } cases[] = {
        {12582912, 256, 49152},
        {377487360, 768, 491520},
        // Below 12 MB the curve goes on down instead of wrapping around.
        {768 * 6400, 100, 49152},
    };
    for (const Case& c : cases) {
        DfdGeometry geometry = Engine::ComputeDfdEasyModeGeometry(c.budget);
        EXPECT_EQ(c.count, geometry.slotCount) << c.budget;
        EXPECT_EQ(c.size, geometry.slotSize) << c.budget;
    }
}

// Without a binding nothing is allocated. With one, the engine reports its voice buffer size to
// the DFD library, and a fake library records those reports for the test to read back.
TEST(EngineObject, DfdMemoryFollowsTheGeometry)
{
    auto owner = std::make_unique<Engine>();
    Engine& engine = *owner;
    engine.AllocateDfdMemory(false);
    EXPECT_FALSE(engine.dfdSegmentMemory.IsAllocated());
    DfdBinding& binding = DfdBinding::Get();
    ASSERT_TRUE(binding.LoadFrom(std::string(VANTREL_DFD_FAKES) + "/match"));
    engine.dfdBinding = &binding;
    engine.dfdClient = 7;
    engine.AllocateDfdMemory(false);
    ASSERT_FALSE(engine.dfdMemoryMissing);
    int32_t size = engine.dfdSlotSize;
    os::DynamicLibrary fake;
    // Opening the library file that the binding already loaded gives access to the same loaded
    // copy, and so to the sizes recorded there.
    ASSERT_TRUE(fake.Open(std::string(VANTREL_DFD_FAKES) + "/match/" + DfdBinding::LibraryFileName()));
    auto recorded = reinterpret_cast<int32_t (*)(int32_t*, int64_t*, int32_t)>(fake.Symbol("FakeRecordedSizes"));
    ASSERT_NE(nullptr, recorded);
    int32_t clients[4] = {};
    int64_t sizes[4] = {};
    ASSERT_EQ(2, recorded(clients, sizes, 4));
    EXPECT_EQ(7, clients[0]);
    EXPECT_EQ(0, sizes[0]);
    // The client's size is first set to 0 and then to the new total, one slot size for each of the
    // 16 voices.
    EXPECT_EQ(7, clients[1]);
    EXPECT_EQ(int64_t(size) * 16, sizes[1]);
    // Every slot carries 128 extra bytes, and 128 more are added once. With 256 slots of 49152
    // bytes that makes 49280 * 256 + 128 = 12615808.
    EXPECT_EQ((size + 128) * engine.dfdSlotCount + 128, engine.dfdSegmentMemory.GetSize());
    EXPECT_EQ(size * 16, engine.dfdVoiceBufferMemory.GetSize());
    EXPECT_EQ(static_cast<uint8_t*>(engine.dfdVoiceBuffers[0]) + 15 * size, engine.dfdVoiceBuffers[15]);
    // The engine is destroyed after the binding is released, when the scope ends, so it gives up
    // client 7 first.
    engine.dfdClient = -1;
    binding.Release();
}

TEST(EngineObject, DestroyingAnEngineLetsTheFileWindowGo)
{
    std::string folder = ::testing::TempDir() + "window_" + std::to_string(::getpid());
    std::filesystem::create_directories(folder);
    std::string file = folder + "/ramp.wav";
    WriteTestWav(file, 44100, 1, {0, 1000, 2000, 3000});
    Sample header;
    ASSERT_EQ(SampleLoadOk, header.Load(PathOf(file), 0, true, 0));
    Sample* window = GetWindowSample();
    ASSERT_NE(nullptr, window);
    EXPECT_EQ(1000, header.GetSample16(1, 0, true));
    EXPECT_EQ(3, window->frameCount) << "a window from frame 1 to the end";
    // The window belongs to no particular engine: destroying one that never touched the sample
    // still empties it.
    std::make_unique<Engine>().reset();
    EXPECT_EQ(0, window->frameCount);
    EXPECT_FALSE(window->HasData());
    EXPECT_EQ(3000, header.GetSample16(3, 0, true)) << "the next read loads the window again";
    std::filesystem::remove_all(folder);
}

// Counts relative to the number found at the start, so engines alive elsewhere do not matter. The
// inner block ends both lifetimes before the last check.
TEST(EngineObject, EngineCountFollowsTheEngines)
{
    int32_t before = Engine::GetEngineCount();
    {
        auto a = std::make_unique<Engine>();
        auto b = std::make_unique<Engine>();
        EXPECT_EQ(before + 2, Engine::GetEngineCount());
    }
    EXPECT_EQ(before, Engine::GetEngineCount());
}

} // namespace
