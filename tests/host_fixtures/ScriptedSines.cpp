// Writes a multi of two sine instruments for the script render tests: rack
// slot 0 listens on MIDI channel 1 and plays a looped sine of 441 Hz at its
// root key 69; rack slot 1 listens on channel 2 (its group takes notes of any
// channel, as a note redirected to it keeps its channel) and plays the same
// sine an octave up (root key 57). Both play through the first stereo output
// at unity. The instrument script goes into slot 0's first script slot, the
// multi script into the multi's first; "-" gives none. The scripts must
// compile without a message. The sample is written beside the multi.
//
//   vsines OUT.vqm INSTRUMENT_SCRIPT MULTI_SCRIPT

#include "engine/Engine.h"
#include "engine/Group.h"
#include "engine/Instrument.h"
#include "engine/InstrumentSlot.h"
#include "engine/Zone.h"
#include "samples/Sample.h"
#include "tests/support/EngineServices.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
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

// An instrument at the address with one group that plays the sine on every
// key from the root key given, looped endlessly.
bool AddSineInstrument(Engine& engine, int32_t address, Sample* sine, int32_t rootKey, int16_t groupChannel)
{
    engine.rack.CreateInstrument(address, false);
    Instrument* instrument = engine.rack.GetInstrument(address);
    if (instrument == nullptr)
        return false;
    instrument->volume = 1.0f;
    instrument->pan = 0.0f;
    engine.rack.GetSlot(address / 128)->SetOutput(0, true);
    instrument->EnsureGroup();
    Group* group = instrument->GetGroup(0);
    group->volume = 1.0f;
    group->channelCount = 2;
    group->midiChannel = groupChannel;
    group->ResetOutputRouting();
    Zone* zone = instrument->GetZone(instrument->AddZone(0));
    zone->sample = engine.samplePool.AddReference(sine);
    zone->lowKey = 0;
    zone->highKey = 127;
    zone->rootKey = int16_t(rootKey);
    zone->lowVelocity = 0;
    zone->highVelocity = 127;
    SampleLoop& loop = zone->loops[0];
    loop.mode = SampleLoopUntilEnd;
    loop.loopStart = 0;
    loop.loopLength = Rate;
    loop.loopCount = 0;
    instrument->RebuildKeyMap();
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
    if (argc != 4)
        return Fail("usage: vsines OUT.vqm INSTRUMENT_SCRIPT MULTI_SCRIPT");
    const std::string out = argv[1];
    std::string instrumentScript, multiScript;
    if (!ReadText(argv[2], instrumentScript) || !ReadText(argv[3], multiScript))
        return Fail("a script cannot be read");
    StartEngineServices();
    auto engine = std::make_unique<Engine>();
    engine->SetSampleRate(Rate);
    engine->rack.SetDefaultOutputs();
    const std::string folder = std::filesystem::path(out).parent_path().string();
    Sample* sine = WriteSine(*engine, folder + "/sine441.wav");
    if (sine == nullptr)
        return Fail("the sine cannot be written");
    if (!AddSineInstrument(*engine, 0, sine, 69, -1) || !AddSineInstrument(*engine, 128, sine, 57, 0))
        return Fail("no instrument");
    engine->rack.midiChannel[0] = 1;
    engine->rack.midiChannel[1] = 2;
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
