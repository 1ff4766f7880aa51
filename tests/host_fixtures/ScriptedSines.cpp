// Writes a multi of two sine instruments for the script render tests: rack
// slot 0 listens on MIDI channel 1 and plays a looped sine of 441 Hz at its
// root key 69; rack slot 1 listens on channel 2 (its group takes notes of any
// channel, as a note redirected to it keeps its channel) and plays the same
// sine an octave up (root key 57). Both play through the first stereo output
// at unity. The instrument script goes into slot 0's first script slot, the
// multi script into the multi's first; "-" gives none. The scripts must
// compile without a message. The sample is written beside the multi, and so
// is slot 1's instrument alone, "octave.vqi", for a script to load into the
// empty rack slot 3, which listens on channel 3: the first channel no
// occupied slot uses, which a loaded instrument takes.
//
// A settings file, when given, sets slot 0's instrument up for the scripts
// the engine writes from its settings, one setting a line:
//   transpose N | cc64Mode N | useStdCC_7_10 N | useStdCC_120_123 N |
//   defaultKeyKeySwitch N
//   group ROOT LOW LOOPED RELEASE MONOPHONIC MODE A B
// Each group line adds a group (the first sets up the instrument's own) whose
// zone plays the sine from key LOW up at the root key ROOT, looped or once;
// RELEASE and MONOPHONIC are its release-trigger flags, MODE its first start
// criterion with A and B its keys (on key) or A its cycle class (round robin).
//
//   vsines OUT.vqm INSTRUMENT_SCRIPT MULTI_SCRIPT [SETTINGS]

#include "engine/core/Engine.h"
#include "engine/model/Group.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentSlot.h"
#include "engine/model/Zone.h"
#include "programs/startup/EngineStartup.h"
#include "samples/core/Sample.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

namespace {

constexpr int32_t Rate = 44100;
// 441 Hz: one period is 100 frames, so a loop of the whole second is seamless.
constexpr int32_t Period = 100;

int Fail(const std::string& text)
{
    std::fprintf(stderr, "vsines: %s\n", text.c_str());
    return 1;
}

Path PathOf(const std::string& text)
{
    Path path;
    path.SetFromNativeText(text.c_str());
    return path;
}

Sample* WriteSine(Engine& engine, const std::string& file)
{
    Sample source;
    source.sampleRate = Rate;
    if (source.AllocateData(SampleFormatFloat, 1, Rate) != 0)
        return nullptr;
    uint8_t* data =
        source.WithBufferSet([](auto& set) { return set.GetElement(0u)->GetFramePointer(); }, (uint8_t*)nullptr);
    const double pi = 3.14159265358979323846;
    for (int32_t f = 0; f < Rate; ++f)
        FloatSamples::Encode(data + int64_t(f) * 4, float(0.5 * std::sin(2.0 * pi * f / Period)));
    if (source.WriteWav(PathOf(file), 32, nullptr, false) != 0)
        return nullptr;
    return engine.samplePool.Acquire(PathOf(file), 0, 0, false, 0);
}

// Group g's zone: the sine from key low up at the root key given, looped
// endlessly or played once.
void AddSineZone(Engine& engine, Instrument& instrument, int32_t g, Sample* sine, int32_t rootKey, int32_t low,
                 bool looped)
{
    Zone* zone = instrument.GetZone(instrument.AddZone(g));
    zone->sample = engine.samplePool.AddReference(sine);
    zone->lowKey = int16_t(low);
    zone->highKey = 127;
    zone->rootKey = int16_t(rootKey);
    zone->lowVelocity = 0;
    zone->highVelocity = 127;
    if (!looped)
        return;
    SampleLoop& loop = zone->loops[0];
    loop.mode = SampleLoopUntilEnd;
    loop.loopStart = 0;
    loop.loopLength = Rate;
    loop.loopCount = 0;
}

// A group at unity through the first stereo output, taking the notes of
// the channel given.
void SetUpSineGroup(Group& group, int16_t channel)
{
    group.volume = 1.0f;
    group.channelCount = 2;
    group.midiChannel = channel;
    group.ResetOutputRouting();
}

// An instrument at the address with one group that plays the sine on every
// key from the root key given, looped endlessly.
Instrument* AddSineInstrument(Engine& engine, int32_t address, Sample* sine, int32_t rootKey, int16_t groupChannel)
{
    engine.rack.CreateInstrument(address, false);
    Instrument* instrument = engine.rack.GetInstrument(address);
    if (instrument == nullptr)
        return nullptr;
    instrument->volume = 1.0f;
    instrument->pan = 0.0f;
    engine.rack.GetSlot(address / 128)->SetOutput(0, true);
    instrument->EnsureGroup();
    SetUpSineGroup(*instrument->GetGroup(0), groupChannel);
    AddSineZone(engine, *instrument, 0, sine, rootKey, 0, true);
    instrument->RebuildKeyMap();
    return instrument;
}

// Applies a settings file to the instrument; false for a line it does not
// know or a group it cannot add.
bool ApplySettings(Engine& engine, Instrument& instrument, Sample* sine, const std::string& text)
{
    std::istringstream lines(text);
    std::string line;
    int32_t groups = 0;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string name;
        if (!(words >> name))
            continue;
        if (name == "group") {
            int32_t root, low, looped, release, monophonic, mode, a, b;
            if (!(words >> root >> low >> looped >> release >> monophonic >> mode >> a >> b))
                return false;
            if (groups == 0) {
                // The instrument's own group, without its zone.
                if (instrument.RemoveZone(0) != 1)
                    return false;
            } else if (instrument.AddGroup(0) != groups) {
                return false;
            }
            Group* group = instrument.GetGroup(groups);
            SetUpSineGroup(*group, instrument.GetGroup(0)->midiChannel);
            group->releaseTrigger = uint8_t(release);
            group->releaseTriggerNoteMonophonic = uint8_t(monophonic);
            StartCriteria& criterion = group->startCriteria[0];
            criterion.mode = mode;
            criterion.key_min = a;
            criterion.key_max = b;
            criterion.cycleClass = a;
            AddSineZone(engine, instrument, groups, sine, root, low, looped != 0);
            ++groups;
            continue;
        }
        int32_t value;
        if (!(words >> value))
            return false;
        if (name == "transpose")
            instrument.transpose = int8_t(value);
        else if (name == "cc64Mode")
            instrument.cc64Mode = int16_t(value);
        else if (name == "useStdCC_7_10")
            instrument.useStdCC_7_10 = uint8_t(value);
        else if (name == "useStdCC_120_123")
            instrument.useStdCC_120_123 = uint8_t(value);
        else if (name == "defaultKeyKeySwitch")
            instrument.defaultKeyKeySwitch = int16_t(value);
        else
            return false;
    }
    instrument.RebuildKeyMap();
    return true;
}

bool ReadText(const std::string& file, std::string& text)
{
    if (file == "-")
        return true;
    std::ifstream in(file);
    if (!in)
        return false;
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4 && argc != 5)
        return Fail("usage: vsines OUT.vqm INSTRUMENT_SCRIPT MULTI_SCRIPT [SETTINGS]");
    const std::string out = argv[1];
    std::string instrumentScript, multiScript, settings;
    if (!ReadText(argv[2], instrumentScript) || !ReadText(argv[3], multiScript))
        return Fail("a script cannot be read");
    if (argc == 5 && !ReadText(argv[4], settings))
        return Fail("the settings cannot be read");
    StartEngineServices();
    auto engine = std::make_unique<Engine>();
    engine->SetSampleRate(Rate);
    engine->rack.SetDefaultOutputs();
    const std::string folder = std::filesystem::path(out).parent_path().string();
    Sample* sine = WriteSine(*engine, folder + "/sine441.wav");
    if (sine == nullptr)
        return Fail("the sine cannot be written");
    Instrument* first = AddSineInstrument(*engine, 0, sine, 69, -1);
    if (first == nullptr || AddSineInstrument(*engine, 128, sine, 57, 0) == nullptr)
        return Fail("no instrument");
    if (!ApplySettings(*engine, *first, sine, settings))
        return Fail("the settings do not apply");
    // The scripts written from the settings compile, as the host will
    // compile them again when it loads the multi.
    engine->RecompileInstrumentScripts(0, false);
    for (int32_t slot = 5; slot < 8; ++slot)
        if (Script* script = engine->FindCompiledScript(0, slot); script != nullptr && script->errorText.Length() != 0)
            return Fail("system script " + std::to_string(slot) + ": " + script->errorText.Text());
    engine->rack.midiChannel[0] = 1;
    engine->rack.midiChannel[1] = 2;
    engine->rack.midiChannel[3] = 3;
    if (engine->SavePatchFile(1, PathOf(folder + "/octave.vqi"), Path(), 0, false, true, -1, false) != 0)
        return Fail("octave.vqi cannot be written");
    for (auto [address, text] : {std::pair{0, &instrumentScript}, std::pair{-1, &multiScript}}) {
        if (text->empty())
            continue;
        engine->SetScriptSource(address, 0, text->c_str(), true);
        Script* script = engine->FindCompiledScript(address, 0);
        if (script == nullptr)
            return Fail("a script was not compiled");
        if (script->errorText.Length() != 0 || script->warningText.Length() != 0)
            return Fail(std::string(script->errorText.Length() != 0 ? script->errorText.Text()
                                                                     : script->warningText.Text()));
    }
    return engine->SavePatchFile(-1, PathOf(out), Path(), 0, false, true, -1, false) == 0
               ? 0
               : Fail(out + ": cannot be written");
}
