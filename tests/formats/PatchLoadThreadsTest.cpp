// A multi whose init callback loads an instrument into rack slot 3 through
// the parameter-job worker, loaded again and again the way a host's new
// instance loads its default multi twice: every load empties the rack while
// the slot load that the previous load's script posted may be running on
// the worker. The loads must take turns: a slot load that runs beside the
// emptying reads and fills freed instruments, which the sanitizers show.
#include "engine/core/Engine.h"
#include "engine/model/Group.h"
#include "engine/model/Instrument.h"
#include "engine/core/ParameterJobs.h"
#include "engine/model/Zone.h"
#include "formats/PatchFileLayer.h"
#include "formats/PatchFileLoading.h"
#include "tests/engine/EngineFixture.h"
#include "tests/engine/ParameterJobRig.h"
#include "tests/gp/Common/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr int32_t LoadedSlot = 3;
constexpr int Loads = 16;

Path PathOfText(const std::string& text)
{
    Path path;
    path.SetFromNativeText(text.c_str());
    return path;
}

std::string NameOf(const Instrument* instrument)
{
    return instrument != nullptr && instrument->name.Text() != nullptr ? instrument->name.Text() : "";
}

// The worker runs while the test lives, and stops after it when it was not
// running before.
class RunningWorker {
public:
    RunningWorker() : wasRunning_(IsParameterJobWorkerRunning()) { Engine::StartWorkerThread(); }
    ~RunningWorker()
    {
        if (!wasRunning_)
            Engine::StopWorkerThread();
    }
    RunningWorker(const RunningWorker&) = delete;
    RunningWorker& operator=(const RunningWorker&) = delete;

private:
    bool wasRunning_;
};

// The instrument the script loads holds several groups, each with a zone
// of a second of a sine: a load long enough for the next multi load to meet
// it. The multi holds another instrument in slot 0 and the script, which
// names the instrument file before it exists, so that its writer loads
// nothing.
void WriteMultiAndSlotInstrument(const ScratchFolder& scratch, const std::string& multi, const std::string& slot)
{
    std::vector<int16_t> values(44100);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = int16_t(12000 * std::sin(double(i) * 0.0627));
    WriteTestWav(scratch / "tone.wav", 44100, 1, values);
    auto writer = MakeEngine();
    writer->rack.SetDefaultOutputs();
    Instrument* instrument = AddInstrument(*writer, 0);
    ASSERT_NE(instrument, nullptr);
    instrument->EnsureGroup();
    for (int32_t g = 0; g < 6; ++g) {
        if (g > 0) {
            ASSERT_GE(instrument->AddGroup(-1), 0);
        }
        int32_t z = instrument->AddZone(g);
        ASSERT_EQ(writer->LoadZoneSample(0, z, PathOfText(scratch / "tone.wav"), Path(), false, true, true),
                  ZoneSampleLoaded);
    }
    instrument->name = String("kept");
    writer->SetScriptSource(-1, 0, ("on init\n_load_patch(\"" + slot + "\", 3)\nend on\n").c_str(), true);
    ASSERT_EQ(writer->SavePatchFile(-1, PathOfText(multi), Path(), 0, false, true, -1, false), 0);
    ASSERT_EQ(writer->WriteInstrumentFile(0, PathOfText(slot)), 0);
}

TEST(PatchLoadThreads, MultiLoadsTakeTurnsWithTheSlotLoadsTheirScriptsPost)
{
    ScratchFolder scratch;
    const std::string multi = scratch / "multi.vqm";
    const std::string slot = scratch / "loaded.vqi";
    InstallPatchFileServices();
    WriteMultiAndSlotInstrument(scratch, multi, slot);
    ASSERT_FALSE(HasFatalFailure());

    RunningWorker worker;
    auto engine = MakeEngine();
    engine->rack.SetDefaultOutputs();
    for (int i = 0; i < Loads; ++i)
        ASSERT_EQ(engine->LoadPatchFile(-1, PathOfText(multi), true, false, false, false, false, nullptr),
                  PatchLoaded)
            << "load " << i;
    ASSERT_TRUE(PollUntil([&] { return engine->loadingSlotsMask.load() == 0; }));
    // The last multi load came before the slot load its script posted,
    // which names the instrument after its file.
    EXPECT_EQ(NameOf(engine->rack.GetInstrument(0)), "kept");
    const Instrument* loaded = engine->rack.GetInstrument(LoadedSlot * InstrumentRack::ProgramCount);
    EXPECT_EQ(NameOf(loaded), "loaded");
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetGroupCount(), 6);
    EXPECT_EQ(engine->rack.GetInstrument(1 * InstrumentRack::ProgramCount), nullptr);
}

} // namespace
