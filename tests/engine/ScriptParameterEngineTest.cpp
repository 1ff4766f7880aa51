// The engine-parameter built-ins on a real engine: the volume a script sets
// is the volume the render has (by the fader law, gain = 4 x^3 for a fader
// position x), the standard CC7 controller script follows it, the master
// tune goes through the shared preferences and reads back exactly, the
// master volume reaches silence, a script's patch load tests its file on
// the worker, and parameter writes from a callback allocate nothing.
#include "engine/core/ParameterJobs.h"
#include "tests/engine/ParameterJobRig.h"
#include "tests/engine/SoundingEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

namespace script_parameter_engine_test {

// A script bound to the engine at the address (-1: a multi script), its init
// callback run.
void Install(Script& script, Engine& engine, int32_t address, const std::string& text)
{
    script.Bind(&engine, address, 0);
    script.ClearProgram();
    script.Compile(text.c_str());
    ASSERT_EQ(nullptr, script.errorText.Text()) << script.errorText.Text();
    NoteRecord own;
    own.Reset();
    script.RunCallback(ScriptCallbackInit, own);
}

int32_t ValueOf(Script& script, const char* name) { return script.ReadVariable(script.FindVariable(name), 0, 0); }

std::string TakeStatus(Engine& engine)
{
    String text;
    engine.TakeStatusText(text);
    return text.Text() != nullptr ? text.Text() : "";
}

// The level of the last quarter of a render of a constant sample.
double SteadyLevel(const StereoOut& out)
{
    double sum = 0.0;
    const std::size_t from = out.left.size() * 3 / 4;
    for (std::size_t i = from; i < out.left.size(); ++i)
        sum += std::fabs(out.left[i]);
    return sum / double(out.left.size() - from);
}

constexpr int32_t Frames = 16384;

// A rig playing a constant 0.25 on every key.
struct ConstantRig {
    ConstantRig()
    {
        Sample* level = rig.LoadSample(2, 4410, [](int32_t, int32_t) { return 0.25f; });
        SoundingEngine::SetLoop(*rig.AddZone(level, 0, 127, 60), 0, 0, 4410);
    }
    SoundingEngine rig;
};

double UnscriptedLevel()
{
    ConstantRig plain;
    return SteadyLevel(plain.rig.Play({NoteOn(0, 60)}, Frames));
}

TEST(ScriptParameterEngine, SetVolumeFollowsTheFaderLawInTheRender)
{
    const double unity = UnscriptedLevel();
    ASSERT_GT(unity, 0.01);
    for (int32_t v : {0, 100000, 250000, 500000, 629961, 750000, 1000000}) {
        SCOPED_TRACE(v);
        ConstantRig c;
        Script script;
        Install(script, *c.rig.engine, 0,
                "on init\ndeclare $r\n_set_engine_par($ENGINE_PAR_VOLUME, " + std::to_string(v) +
                    ", -1, -1, -1)\n$r := _get_engine_par($ENGINE_PAR_VOLUME, -1, -1, -1)\nend on\n");
        EXPECT_EQ(ValueOf(script, "$r"), v);
        EXPECT_TRUE(c.rig.engine->TestFlagBit(0, 138));
        const double x = double(v) / 1000000.0;
        EXPECT_NEAR(SteadyLevel(c.rig.Play({NoteOn(0, 60)}, Frames)), unity * 4.0 * x * x * x, unity * 1e-4);
    }
}

// The generated controller script sets the volume from CC7 by the factor
// of the instrument's largest volume.
TEST(ScriptParameterEngine, StandardVolumeControllerFollowsCC7)
{
    const double unity = UnscriptedLevel();
    struct Case {
        int32_t maxVolume, factor, cc;
    };
    for (const Case& k : {Case{0, 4956, 127}, Case{0, 4956, 64}, Case{12, 7874, 127}, Case{-12, 3113, 100}}) {
        SCOPED_TRACE(std::to_string(k.maxVolume) + " dB, CC " + std::to_string(k.cc));
        ConstantRig c;
        c.rig.instrument->useStdCC_7_10 = 1;
        c.rig.instrument->cc7MaxVolume = k.maxVolume;
        c.rig.engine->RecompileInstrumentScripts(0, false);
        const double x = double(k.cc * k.factor) / 1000000.0;
        const StereoOut out = c.rig.Play({{0, 0xB0, 7, uint8_t(k.cc)}, NoteOn(64, 60)}, Frames);
        EXPECT_NEAR(SteadyLevel(out), unity * 4.0 * x * x * x, unity * 1e-4);
    }
}

// The master tune a script sets is the shared factor every instance tunes
// by, kept as the factor itself: any value reads back, not only those on the
// stored preference's steps of a tenth of a cent, and the stored preference
// keeps the value it was loaded with.
TEST(ScriptParameterEngine, MasterTuneGoesThroughTheSharedPreferences)
{
    MasterTuningScope tuning;
    auto engine = MakeEngine();
    const float stored = GetPreferences().masterTuneFactorSaved.load();
    for (int32_t v : {0, 123456, 250000, 500000, 654321, 750000, 1000000}) {
        SCOPED_TRACE(v);
        Script script;
        Install(script, *engine, -1,
                "on init\ndeclare $r\n_set_engine_par_m($ENGINE_PAR_TUNE, " + std::to_string(v) +
                    ", -1, -1, 0)\n$r := _get_engine_par_m($ENGINE_PAR_TUNE, -1, -1, 0)\nend on\n");
        EXPECT_EQ(ValueOf(script, "$r"), v);
        // Two semitones either way.
        EXPECT_NEAR(GetPreferences().GetMasterTuneFactor(), std::exp2((double(v) - 500000.0) / 3000000.0), 1e-6);
        EXPECT_EQ(GetPreferences().masterTuneFactorSaved.load(), stored);
        EXPECT_TRUE(GetPreferences().masterTuneChangedByScript.exchange(false)) << "the master controls are told";
    }
}

// A multi script's master volume is the fader law's gain over the whole
// range, down to silence at 0, and held to the fader's ends; it reads back
// as written, and the stored preference keeps the value it was loaded with.
TEST(ScriptParameterEngine, MasterVolumeFollowsTheFaderLawDownToSilence)
{
    const double unity = UnscriptedLevel();
    const float stored = GetPreferences().masterGainSaved.load();
    struct Case {
        int32_t written, position;
    };
    for (const Case& k : {Case{0, 0}, Case{100000, 100000}, Case{500000, 500000}, Case{629961, 629961},
                          Case{1000000, 1000000}, Case{-500000, 0}, Case{2000000, 1000000}}) {
        SCOPED_TRACE(k.written);
        ConstantRig c;
        Script script;
        Install(script, *c.rig.engine, -1,
                "on init\ndeclare $r\n_set_engine_par_m($ENGINE_PAR_VOLUME, " + std::to_string(k.written) +
                    ", -1, -1, 0)\n$r := _get_engine_par_m($ENGINE_PAR_VOLUME, -1, -1, 0)\nend on\n");
        EXPECT_EQ(ValueOf(script, "$r"), k.position);
        // The engine glides to a new master gain while it sounds: the last
        // quarter of a longer note lies well past the glide.
        const double x = double(k.position) / 1000000.0;
        EXPECT_NEAR(SteadyLevel(c.rig.Play({NoteOn(0, 60)}, 3 * Frames)), unity * 4.0 * x * x * x, unity * 1e-4);
        EXPECT_EQ(GetPreferences().masterGainSaved.load(), stored);
        GetPreferences().masterGain = 1.0f;
    }
}

// The script posts its load at once; the worker tests the file, warns for
// a missing one and lets the slot go as after a load.
TEST(ScriptParameterEngine, PatchLoadsTestTheirFileOnTheWorker)
{
    InstalledPatchFiles layer;
    auto engine = MakeEngine();
    const std::string folder = std::string(VANTREL_TEST_BINARY_DIR) + "/patch-load-" + std::to_string(getpid());
    std::filesystem::create_directories(folder);
    const std::string present = folder + "/present.vqi";
    std::ofstream(present) << "x";
    TakeStatus(*engine);

    Script script;
    Install(script, *engine, -1, "on init\n_load_patch(\"" + folder + "/missing.vqi\", 3)\nend on\n");
    ASSERT_TRUE(PollUntil([&] { return engine->loadingSlotsMask.load() == 0; }));
    ASSERT_TRUE(PollUntil([&] { return TakeStatus(*engine) == "SCRIPT WARNING: patch file not found or not loadable"; }));
    EXPECT_TRUE(layer.files.Loads().empty());

    Install(script, *engine, -1, "on init\n_load_patch(\"" + present + "\", 3)\n_load_patch(\"" + present +
                                     "\", 70)\nend on\n");
    ASSERT_TRUE(layer.files.WaitForLoads(1));
    ASSERT_TRUE(PollUntil([&] { return engine->loadingSlotsMask.load() == 0; }));
    const std::vector<RecordedLoad> loads = layer.files.Loads();
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0].address, 3 * 128);
    EXPECT_EQ(loads[0].file, "present.vqi");
    engine.reset();
    std::filesystem::remove_all(folder);
}

// Writes of ids that change no object class, and reads, from a note
// callback: nothing is allocated.
TEST(ScriptParameterEngine, ParameterWritesFromACallbackAllocateNothing)
{
    ConstantRig c;
    Script script;
    Install(script, *c.rig.engine, 0,
            "on init\ndeclare $r\nend on\non note\n"
            "_set_engine_par($ENGINE_PAR_VOLUME, $EVENT_VELOCITY * 5000, -1, -1, -1)\n"
            "_set_engine_par($ENGINE_PAR_PAN, 300000, -1, -1, -1)\n"
            "_set_engine_par($ENGINE_PAR_TUNE, 600000, -1, -1, -1)\n"
            "_set_engine_par($ENGINE_PAR_VOLUME, 400000, 0, -1, -1)\n"
            "$r := _get_engine_par($ENGINE_PAR_PAN, -1, -1, -1) + _get_engine_par($ENGINE_PAR_VOLUME, 0, -1, -1)\n"
            "end on\n");
    c.rig.Play({NoteOn(0, 60)}, 1024);
    NoteRecord note;
    note.Reset();
    note.key = 60;
    note.velocity = 100;
    const long before = AllocationCount();
    for (int i = 0; i < 4; ++i)
        script.RunCallback(ScriptCallbackNote, note);
    EXPECT_EQ(AllocationCount(), before);
    EXPECT_EQ(ValueOf(script, "$r"), 700000);
}

// The installation and content-library folders set while the test lasts.
class FolderPreferencesScope {
public:
    explicit FolderPreferencesScope(const std::string& folder)
        : installDir_(GetPreferences().installDir), contentDir_(GetPreferences().contentDir)
    {
        GetPreferences().installDir = String((folder + "/").c_str());
        GetPreferences().contentDir = String((folder + "/content").c_str());
    }
    ~FolderPreferencesScope()
    {
        GetPreferences().installDir = installDir_;
        GetPreferences().contentDir = contentDir_;
    }
    FolderPreferencesScope(const FolderPreferencesScope&) = delete;
    FolderPreferencesScope& operator=(const FolderPreferencesScope&) = delete;

private:
    String installDir_, contentDir_;
};

// A multi script's slot, output and master commands with their display
// texts, an instrument script's display text and folders (its slot's patch
// folder among them), and the posts of slot resets and convolution
// settings, from event callbacks: nothing is allocated. The worker is held
// inside a patch load meanwhile, so that only the callbacks are counted.
TEST(ScriptParameterEngine, MultiCommandsAndJobPostsFromACallbackAllocateNothing)
{
    MasterTuningScope tuning;
    InstalledPatchFiles layer;
    ConstantRig c;
    Engine& engine = *c.rig.engine;
    const std::string folder = std::string(VANTREL_TEST_BINARY_DIR) + "/job-posts-" + std::to_string(getpid());
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/hold-worker.vqi") << "x";
    FolderPreferencesScope folders(folder);
    c.rig.instrument->libraryID = 0;
    Path patch;
    patch.SetFromNativeText((folder + "/patches/x.vqi").c_str());
    engine.rack.GetSlot(0)->SetPatchPath(patch.GetFolder());
    Script multi, own;
    Install(multi, engine, -1,
            "on init\ndeclare $r\ndeclare @t\nend on\non midi_in\n"
            "_set_engine_par_m($ENGINE_PAR_VOLUME, 400000, 0, -1, 0)\n"
            "$r := _get_engine_par_m($ENGINE_PAR_VOLUME, 0, -1, 0)\n"
            "@t := _get_engine_par_disp_m($ENGINE_PAR_PAN, 0, -1, 0)\n"
            "_set_engine_par_m(20, 300000, 0, 1, 0)\n"
            "$r := _get_engine_par_m(20, 0, 1, 0)\n"
            "@t := _get_engine_par_disp_m(20, 0, 1, 0)\n"
            "_set_engine_par_m($ENGINE_PAR_VOLUME, 629961, -1, -1, 0)\n"
            "_set_engine_par_m($ENGINE_PAR_TUNE, 500000, -1, -1, 0)\n"
            "$r := _get_engine_par_m($ENGINE_PAR_TUNE, -1, -1, 0) + _get_engine_par_m($ENGINE_PAR_VOLUME, -1, -1, 0)\n"
            "@t := _get_engine_par_disp_m($ENGINE_PAR_VOLUME, -1, -1, 0)\n"
            "@t := _get_engine_par_disp_m($ENGINE_PAR_TUNE, -1, -1, 0)\n"
            "@t := _get_folder($GET_FOLDER_INSTALL_DIR)\n"
            "@t := _get_folder($GET_FOLDER_PATCH_DIR)\n"
            "_set_engine_par_m($ENGINE_PAR_IRC_PREDELAY, 100000, 0, 0, 0)\n"
            "_reset_engine(5)\n_unload_slot(64)\n"
            "end on\n");
    Install(own, engine, 0,
            "on init\ndeclare @t\ndeclare @u\ndeclare @p\nend on\non note\n"
            "@t := _get_engine_par_disp($ENGINE_PAR_VOLUME, -1, -1, -1)\n"
            "@p := _get_folder($GET_FOLDER_PATCH_DIR)\n"
            "@u := _get_folder($GET_FOLDER_INSTALL_DIR)\n"
            "@u := _get_folder($GET_FOLDER_LIBRARY_DIR)\n"
            "_set_engine_par($ENGINE_PAR_IRC_PREDELAY, 100000, -1, 0, 0)\n"
            "end on\n");
    NoteRecord note;
    note.Reset();
    note.key = 60;
    note.velocity = 100;
    // Once outside the count, for what a first run sets up.
    multi.RunCallback(ScriptCallbackMidiIn, note);
    own.RunCallback(ScriptCallbackNote, note);

    // The worker runs the table in order: when it starts this later load,
    // the jobs of the first run are done.
    Script loader;
    Install(loader, engine, -1, "on init\n_load_patch(\"" + folder + "/hold-worker.vqi\", 3)\nend on\n");
    ASSERT_TRUE(layer.files.WaitForStart("hold-worker.vqi"));
    const long before = AllocationCount();
    for (int i = 0; i < 4; ++i) {
        multi.RunCallback(ScriptCallbackMidiIn, note);
        own.RunCallback(ScriptCallbackNote, note);
    }
    const long counted = AllocationCount() - before;
    layer.files.Permit(1);
    ASSERT_TRUE(PollUntil([&] { return engine.loadingSlotsMask.load() == 0; }));
    EXPECT_EQ(counted, 0);
    EXPECT_EQ(ValueOf(multi, "$r"), 500000 + 629961) << "the master section was read";
    char library[ScriptStringExpression::TextLimit + 1] = {};
    own.ReadStringVariable(own.FindVariable("@u"), false, 0, library);
    EXPECT_EQ(std::string(library), folder + "/content/") << "the folders were read";
    char patchFolder[ScriptStringExpression::TextLimit + 1] = {};
    own.ReadStringVariable(own.FindVariable("@p"), false, 0, patchFolder);
    EXPECT_EQ(std::string(patchFolder), folder + "/patches/") << "the patch folder was read";
    GetPreferences().masterGain = 1.0f;
    std::filesystem::remove_all(folder);
}

} // namespace script_parameter_engine_test
