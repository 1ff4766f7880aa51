// Multi scripts of two engines, each on its own audio thread, write the
// module-wide master volume and tune and post worker jobs (a convolution
// setting of an output, a slot unload, a patch load whose file the worker
// tests) while both render and the worker runs the jobs. Afterwards the
// master tune still reads back exactly.
#include "engine/core/ParameterJobs.h"
#include "tests/engine/ParameterJobRig.h"
#include "tests/engine/SoundingEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace script_parameter_threads_test {

const char* const MultiScript = "on midi_in\n"
                                "_set_engine_par_m($ENGINE_PAR_TUNE, $MIDI_BYTE_1 * 7000, -1, -1, 0)\n"
                                "_set_engine_par_m($ENGINE_PAR_VOLUME, $MIDI_BYTE_2 * 7000, -1, -1, 0)\n"
                                "_set_engine_par_m($ENGINE_PAR_IRC_PREDELAY, 200000, 0, 0, 0)\n"
                                "_unload_slot(63)\n"
                                "_load_patch(\"/nonexistent/folder/none.vqi\", 5)\n"
                                "end on\n";

struct Player {
    Player()
    {
        Sample* tone = rig.LoadSample(2, 4410, [](int32_t f, int32_t) { return 0.25f * std::sin(0.05f * float(f)); });
        SoundingEngine::SetLoop(*rig.AddZone(tone, 0, 127, 60), 0, 0, 4410);
        rig.engine->SetScriptSource(-1, 0, MultiScript, true);
    }
    void Run(uint32_t seed)
    {
        std::vector<MidiEvent> events;
        for (int32_t i = 0; i < 60; ++i) {
            const int32_t key = 40 + int32_t((seed + uint32_t(i) * 7) % 40);
            events.push_back(NoteOn(i * 300, key, 1 + i % 120));
            events.push_back(NoteOff(i * 300 + 200, key));
        }
        rig.Play(events, 60 * 300 + 1024, {256});
    }
    SoundingEngine rig;
};

TEST(ScriptParameterThreads, TwoEnginesWriteTheMasterSectionAndPostJobsWhileRendering)
{
    MasterTuningScope tuning;
    const float gain = GetPreferences().masterGain.load();
    {
        Player first, second;
        std::thread a([&] { first.Run(1); });
        std::thread b([&] { second.Run(2); });
        a.join();
        b.join();
        for (Player* p : {&first, &second})
            ASSERT_TRUE(PollUntil([&] { return p->rig.engine->loadingSlotsMask.load() == 0; }));
        // Every write left a master tune within two semitones either way.
        EXPECT_NEAR(std::log2(GetPreferences().GetMasterTuneFactor()), 0.0, 1.0 / 6.0 + 1e-6);

        Script script;
        script.Bind(first.rig.engine.get(), -1, 1);
        for (int32_t v : {0, 250000, 500000, 750000, 1000000}) {
            script.ClearProgram();
            const std::string text = "on init\ndeclare $r\n_set_engine_par_m($ENGINE_PAR_TUNE, " + std::to_string(v) +
                                     ", -1, -1, 0)\n$r := _get_engine_par_m($ENGINE_PAR_TUNE, -1, -1, 0)\nend on\n";
            script.Compile(text.c_str());
            NoteRecord own;
            own.Reset();
            script.RunCallback(ScriptCallbackInit, own);
            EXPECT_EQ(script.ReadVariable(script.FindVariable("$r"), 0, 0), v);
        }
    }
    GetPreferences().masterGain = gain;
}

} // namespace script_parameter_threads_test
