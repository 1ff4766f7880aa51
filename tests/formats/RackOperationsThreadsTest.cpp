// The rack operations against a stand-in audio thread that plays notes into
// the rack the whole time, on the MIDI channels of the first four slots:
// default instruments whose zones sound are created, renamed, deleted and
// unloaded, banks made and the rack reset to the default multi, while the
// audio thread starts and renders voices of those very instruments. The
// suspensions must keep it away from every instrument that goes; a voice
// left on a freed instrument shows under the sanitizers.
#include "engine/core/Engine.h"
#include "engine/model/Zone.h"
#include "tests/engine/EngineFixture.h"
#include "tests/engine/StandInAudioThread.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "VantrelUI/base/Preferences.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

Path RackThreadPath(const std::string& text)
{
    Path path;
    path.SetFromNativeText(text.c_str());
    return path;
}

// The installation folder's default instrument: one group, one zone over
// every key playing a second of a sine.
void WriteSoundingDefaultInstrument(const ScratchFolder& scratch)
{
    std::vector<int16_t> values(44100);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = int16_t(12000 * std::sin(double(i) * 0.0627));
    WriteTestWav(scratch / "tone.wav", 44100, 1, values);
    auto writer = MakeEngine();
    Instrument* instrument = AddInstrument(*writer, 0);
    ASSERT_NE(instrument, nullptr);
    instrument->EnsureGroup();
    int32_t z = instrument->AddZone(0);
    ASSERT_EQ(writer->LoadZoneSample(0, z, RackThreadPath(scratch / "tone.wav"), Path(), false, true, true),
              ZoneSampleLoaded);
    Zone* zone = instrument->GetZone(z);
    zone->lowKey = 0;
    zone->highKey = 127;
    zone->lowVelocity = 0;
    zone->highVelocity = 127;
    instrument->name = String("Tone");
    ASSERT_EQ(writer->WriteInstrumentFile(0, RackThreadPath(scratch / "default/vantrel_def.vqi")), 0);
    // The default multi: the same instrument in slot 0.
    ASSERT_TRUE(writer->SaveDefaultMulti(true));
}

TEST(RackOperationsThreads, InstrumentsComeAndGoWhileTheirVoicesPlay)
{
    ScratchFolder scratch;
    std::filesystem::create_directories(scratch / "default");
    String keptInstall = GetPreferences().installDir;
    GetPreferences().installDir = String((scratch.Path() + "/").c_str());
    WriteSoundingDefaultInstrument(scratch);

    RecordingHost host;
    auto engine = MakeEngine();
    engine->SetHostObject(&host);
    engine->rack.SetDefaultOutputs();
    {
        StandInNotes notes;
        notes.firstKey = 48;
        notes.lastKey = 72;
        notes.releaseDistance = 12;
        notes.channels = 4;
        StandInAudioThread audio(*engine, notes);
        for (int round = 0; round < 12; ++round) {
            int32_t first = engine->AddDefaultInstrument();
            int32_t second = engine->AddDefaultInstrument();
            ASSERT_GE(first, 0);
            ASSERT_GE(second, 0);
            engine->SetInstrumentName(first, "renamed");
            engine->lock.Enter();
            engine->rack.editedAddress = second;
            engine->lock.Leave();
            audio.WaitForBlocks(6);
            int32_t bank = engine->AddEmptyBank();
            ASSERT_GE(bank, 0);
            engine->CreateDefaultInstrument(bank * 128 + 5);
            audio.WaitForBlocks(6);
            engine->DeleteInstrument(first);
            engine->UnloadSlot(second / 128);
            engine->DeleteInstrument(bank * 128 + 5);
            if (round % 4 == 3) {
                EXPECT_EQ(engine->ResetToDefaultMulti(), 0);
            }
        }
        EXPECT_GT(audio.blocks(), 12);
        EXPECT_TRUE(audio.heard());
        EXPECT_EQ(audio.outside(), 0);
    }
    EXPECT_FALSE(engine->IsSuspended());
    for (int32_t s = 0; s < InstrumentRack::SlotCount; ++s)
        EXPECT_EQ(engine->rack.GetSlot(s)->suspendCount, 0) << s;
    GetPreferences().installDir = keptInstall;
}

} // namespace
