// Host parameters bound to a lowpass cutoff, a send level, a send reverb's
// size, the frequency of an LFO on pitch and the attack of an AHDSR envelope
// on volume, as a new user meets them: vhost with the parameter set from
// the command line renders the same bits as the multi saved with that value
// written through the engine; the cutoff's display text shows the frequency
// the running filter was set to; and the pitch swings at the LFO frequency
// the host value names.
#include "effects/base/ModuleClassId.h"
#include "engine/model/AutObj.h"
#include "engine/modules/EffectSlot.h"
#include "engine/model/Group.h"
#include "engine/model/GroupSubRecords.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentSlot.h"
#include "engine/modules/ModulatorRecords.h"
#include "engine/parametertable/ParameterConversion.h"
#include "engine/model/Zone.h"
#include "formats/PatchFileLayer.h"
#include "tests/engine/EngineFixture.h"
#include "tests/formats/PatchFixtures.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/Commands.h"
#include "tests/support/ExternalTools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace parameter_audible {

constexpr int32_t Rate = 48000;

int RunHost(const std::string& arguments)
{
    std::string command = std::string("'") + VANTREL_HOST_PATH + "' --quiet --rate 48000 " + arguments + " 2>&1";
    return std::system(command.c_str());
}

struct Binding {
    int32_t tag, objIdx, group;
};
// Host parameter k is bound to Bindings[k]; the modulators' parameters
// (group 0) only in the multis that hold the modulators.
constexpr Binding Bindings[] = {{15, 0, -1}, {79, 1, -1}, {117, 0, -1}, {182, 0, 0}, {152, 1, 0}};
constexpr int32_t InstrumentBindings = 3;

bool IsModulatorTag(int32_t tag) { return tag == 182 || tag == 152; }

// The sine of the tone sample: 480 whole periods in its two seconds, so
// that its loop is seamless.
constexpr double ToneHertz = 240.0;

// An engine holding one instrument on every channel that plays two seconds
// of looped white noise (or, with tone, of a sine of ToneHertz), written to
// scratch, on every key at its own pitch from key 60; null when the sample
// does not load.
std::unique_ptr<Engine> MakeNoiseEngine(const std::string& scratch, bool tone = false)
{
    std::vector<int16_t> noise(2 * Rate);
    uint32_t state = 12345;
    for (size_t i = 0; i < noise.size(); ++i) {
        state = state * 1664525u + 1013904223u;
        noise[i] = tone ? int16_t(std::lround(8192.0 * std::sin(2.0 * M_PI * ToneHertz * double(i) / Rate)))
                        : int16_t(int16_t(int32_t(state >> 16) - 32768) / 4);
    }
    const std::string file = scratch + (tone ? "/tone.wav" : "/noise.wav");
    WriteTestWav(file, Rate, 1, noise);
    auto engine = MakeEngine();
    engine->SetSampleRate(Rate);
    engine->rack.SetDefaultOutputs();
    engine->rack.ActivateSlot(0);
    engine->rack.midiChannel[0] = 0;
    Instrument* in = AddInstrument(*engine, 0);
    in->EnsureGroup();
    in->volume = 1.0f;
    in->GetGroup(0)->volume = 1.0f;
    int32_t z = in->AddZone(0);
    if (engine->LoadZoneSample(0, z, NativePath(file), Path(), false, true, true) !=
        ZoneSampleLoaded)
        return nullptr;
    Zone& zone = *in->GetZone(z);
    zone.lowKey = 0;
    zone.highKey = 127;
    zone.rootKey = 60;
    zone.lowVelocity = 0;
    zone.highVelocity = 127;
    zone.loops[0].mode = SampleLoopUntilEnd;
    zone.loops[0].loopStart = 0;
    zone.loops[0].loopLength = 2 * Rate;
    in->RebuildKeyMap();
    return engine;
}

bool SaveDefaultMulti(Engine& engine, const std::string& install)
{
    std::filesystem::create_directories(install + "/default");
    return engine.SavePatchFile(-1, NativePath(install + "/default/vantrel_def.vqm"), Path(), 1, false, true, -1,
                                false) == 0;
}

// The multi: the noise instrument through a two-pole lowpass (insert 0) and
// a Send Levels effect (insert 1) into a reverb (send 0); host parameters
// 0..2 bound as Bindings says. With modulators, group 0 also holds an LFO on
// pitch (slot 0) and an AHDSR envelope on volume (slot 1), bound to host
// parameters 3 and 4, and plays the tone with the reverb's return muted, so
// that its pitch can be followed. With a tag, that parameter is first
// written with the value through the engine; tag 15, or tag 0 with a
// negative value, mutes the reverb's return. Saved as the default multi of
// install. Answers the cutoff's display text.
std::string WriteMulti(const std::string& install, const std::string& scratch, int32_t tag, float value,
                       bool modulators = false)
{
    auto engine = MakeNoiseEngine(scratch, modulators);
    if (engine == nullptr)
        return "no sample";
    Instrument* in = engine->rack.GetInstrument(0);
    EffectSlot& filter = *ProvideEffectSlot(in->insertEffects[0]);
    filter.effectType = EffectFilter;
    filter.filter.type = 6;
    filter.filter.resonance = 0.0f;
    ProvideEffectSlot(in->insertEffects[1])->effectType = EffectSendLevels;
    EffectSlot& reverb = *ProvideEffectSlot(in->sendEffects[0]);
    reverb.effectType = EffectReverb;
    // The cutoff is measured on the dry sound.
    if (tag == 15 || (tag == 0 && value < 0.0f) || modulators)
        reverb.outLevel = 0.0f;
    if (modulators) {
        Group& group = *in->GetGroup(0);
        IntMod& lfo = *ProvideIntMod(group.intMods[0]);
        lfo.kind = IntModLfo;
        lfo.lfo.type = 0;
        lfo.targets[0] = {6, -1, 0.5f};
        lfo.targetCount = 1;
        IntMod& envelope = *ProvideIntMod(group.intMods[1]);
        envelope.kind = IntModEnvelope;
        envelope.envelope.type = 0;
        envelope.targets[0] = {2, -1, 1.0f};
        envelope.targetCount = 1;
        group.RebuildDspObjects(true);
    }
    const int32_t bound = modulators ? int32_t(std::size(Bindings)) : InstrumentBindings;
    for (int32_t k = 0; k < bound; ++k)
        engine->AddAutomationObject(0, Bindings[k].group, Bindings[k].objIdx, false, Bindings[k].tag,
                              AutObjAddressHostParameter, k);
    for (const Binding& b : Bindings)
        if (b.tag == tag)
            engine->SetParameter(0, tag, ValueForm::Normalized, value, b.objIdx, b.group, 0, b.group >= 0, false);
    std::string text = engine->GetParameter(0, 15, ValueForm::Display, 0, -1, 0).AsText();
    return SaveDefaultMulti(*engine, install) ? text : "not saved";
}

// The noise instrument with a two-pole lowpass in its group's insert slot 2,
// whose cutoff host parameter 0 is bound to; with a value, the cutoff is
// first written through the engine. Saved as the default multi of install.
bool WriteGroupFilterMulti(const std::string& install, const std::string& scratch, float value)
{
    auto engine = MakeNoiseEngine(scratch);
    if (engine == nullptr)
        return false;
    Group& group = *engine->rack.GetInstrument(0)->GetGroup(0);
    EffectSlot& filter = *ProvideEffectSlot(group.insertFx[2]);
    filter.effectType = EffectFilter;
    filter.filter.type = 6;
    filter.filter.resonance = 0.0f;
    filter.filter.cutoff = 0.8f;
    group.RebuildDspObjects(true);
    engine->AddAutomationObject(0, 0, 2, false, 15, AutObjAddressHostParameter, 0);
    if (value >= 0.0f)
        engine->SetParameter(0, 15, ValueForm::Normalized, value, 2, 0, 0, true, false);
    return SaveDefaultMulti(*engine, install);
}

// The frequency a cutoff text shows: "k" means thousands.
double TextHertz(const std::string& text)
{
    double number = std::atof(text.c_str());
    return text.find('k') != std::string::npos ? number * 1000.0 : number;
}

// The fader position whose running filter cuts at about hz.
float PositionFor(double hz)
{
    float low = 0.0f, high = 1.0f;
    for (int i = 0; i < 30; ++i) {
        float mid = 0.5f * (low + high);
        auto engine = MakeEngine();
        engine->SetSampleRate(Rate);
        Instrument* in = AddInstrument(*engine, 0);
        EffectSlot& f = *ProvideEffectSlot(in->insertEffects[0]);
        f.effectType = EffectFilter;
        f.filter.type = 6;
        f.filter.resonance = 0.0f;
        engine->SetParameter(0, 15, ValueForm::Normalized, mid, 0, -1, 0, false, false);
        (engine->GetFilterCutoffFrequency(0, -1, 0) < hz ? low : high) = mid;
    }
    return 0.5f * (low + high);
}

// The host value, to six decimals as the command line gives it, whose LFO
// frequency is about hz.
float LfoPositionFor(double hz)
{
    double position = ConvertParameterValue(182, ValueForm::Native, ValueForm::Normalized, float(hz), nullptr);
    return float(std::round(position * 1e6) / 1e6);
}

// The frequency at which the pitch of each rendered tone (by name) swings:
// the rising zero crossings give the pitch, period by period, from a
// quarter second into the note to its end; a sine of the pitch in octaves
// is fitted to it over a fine grid of frequencies. One line of Hz per name.
std::string SwingHertz(const std::string& folder, const std::vector<std::string>& names)
{
    std::string list;
    for (const std::string& name : names)
        list += "'" + name + "', ";
    return RunPython("import soundfile as sf, numpy as np\n"
                     "for name in [" + list + "]:\n"
                     "    a, rate = sf.read('" + folder + "/' + name + '.wav', dtype='float64')\n"
                     "    y = (a[:, 0] if a.ndim > 1 else a)[rate // 4:3 * rate]\n"
                     "    k = np.nonzero((y[:-1] < 0) & (y[1:] >= 0))[0]\n"
                     "    t = k + y[k] / (y[k] - y[k + 1])\n"
                     "    mid = (t[1:] + t[:-1]) / (2.0 * rate)\n"
                     "    octaves = np.log2(rate / np.diff(t))\n"
                     "    def residue(f):\n"
                     "        w = 2 * np.pi * f * mid\n"
                     "        A = np.stack([np.sin(w), np.cos(w), np.ones_like(mid)], 1)\n"
                     "        return np.sum((octaves - A @ np.linalg.lstsq(A, octaves, rcond=None)[0]) ** 2)\n"
                     "    grid = np.arange(0.2, 4.0, 0.001)\n"
                     "    print('%.4f' % grid[np.argmin([residue(f) for f in grid])])\n");
}


TEST(ParameterAudible, HostValuesRenderAsSavedValuesAndCutoffTextsShowTheSetting)
{
    ScratchFolder scratch;
    const std::string& folder = scratch.Path();
    InstallPatchFileServices();
    RunPython("import mido\n"
              "song = mido.MidiFile(ticks_per_beat=480)\n"
              "track = mido.MidiTrack(); song.tracks.append(track)\n"
              "track.append(mido.MetaMessage('set_tempo', tempo=500000, time=0))\n"
              "track.append(mido.Message('note_on', note=60, velocity=100, time=0))\n"
              "track.append(mido.Message('note_off', note=60, velocity=0, time=2880))\n"
              "song.save('" + folder + "/song.mid')\n");
    const float at500 = PositionFor(500.0);
    const float at2000 = PositionFor(2000.0);
    const float lfoValue = LfoPositionFor(0.7);
    struct Case {
        const char* name;
        int32_t parameter, tag;
        float value;
    };
    const Case cases[] = {{"c500", 0, 15, at500},  {"c2000", 0, 15, at2000}, {"send", 1, 79, 0.3f},
                          {"size", 2, 117, 0.9f}, {"lfo", 3, 182, lfoValue},      {"attack", 4, 152, 0.6f}};
    std::vector<std::string> texts;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string param = folder + "/param-" + c.name;
        const std::string saved = folder + "/saved-" + c.name;
        const bool modulators = IsModulatorTag(c.tag);
        texts.push_back(WriteMulti(saved, folder, c.tag, c.value, modulators));
        const std::string song = " '" + folder + "/song.mid' '" + folder + "/";
        // The filter glides from the loaded cutoff to a host value set at
        // the start, so its renders would not match bit for bit; the saved
        // cutoffs are rendered for their corner frequencies.
        if (c.tag == 15) {
            ASSERT_EQ(RunHost("--install-dir '" + saved + "'" + song + c.name + "-saved.wav'"), 0);
            continue;
        }
        WriteMulti(param, folder, 0, 0.0f, modulators);
        ASSERT_EQ(RunHost("--install-dir '" + param + "' --param " + std::to_string(c.parameter) + "=" +
                          std::to_string(c.value) + "@0" + song + c.name + "-param.wav'"),
                  0);
        ASSERT_EQ(RunHost("--install-dir '" + saved + "'" + song + c.name + "-saved.wav'"), 0);
        // The attack is heard: the multi without it renders otherwise. The
        // LFO too: the pitch swings at the frequency the value names, the
        // default's 1 Hz without it.
        if (c.tag == 182) {
            ASSERT_EQ(RunHost("--install-dir '" + param + "'" + song + c.name + "-default.wav'"), 0);
            std::istringstream swings(SwingHertz(folder, {"lfo-param", "lfo-saved", "lfo-default"}));
            const double set = ConvertParameterValue(182, ValueForm::Normalized, ValueForm::Native, c.value, nullptr);
            double hertz[3] = {};
            ASSERT_TRUE(swings >> hertz[0] >> hertz[1] >> hertz[2]);
            EXPECT_NEAR(set, 0.7, 0.001);
            EXPECT_NEAR(hertz[0], set, 0.02 * set) << "the host value";
            EXPECT_NEAR(hertz[1], set, 0.02 * set) << "the saved value";
            EXPECT_NEAR(hertz[2], 1.0, 0.02) << "the default";
        }
        if (c.tag == 152) {
            ASSERT_EQ(RunHost("--install-dir '" + param + "'" + song + c.name + "-default.wav'"), 0);
            EXPECT_EQ(RunPython("import soundfile as sf, numpy as np\n"
                                "a, _ = sf.read('" + folder + "/" + c.name + "-default.wav', dtype='float32')\n"
                                "b, _ = sf.read('" + folder + "/" + c.name + "-saved.wav', dtype='float32')\n"
                                "print(a.shape == b.shape and not np.array_equal(a, b))\n"),
                      "True\n");
        }
        EXPECT_EQ(RunPython("import soundfile as sf, numpy as np\n"
                            "a, _ = sf.read('" + folder + "/" + c.name + "-param.wav', dtype='float32')\n"
                            "b, _ = sf.read('" + folder + "/" + c.name + "-saved.wav', dtype='float32')\n"
                            "print(a.shape == b.shape and np.array_equal(a, b), np.abs(b).max() > 1e-3)\n"),
                  "True True\n");
    }
    // The texts show the frequencies the running filter was set to.
    EXPECT_NEAR(TextHertz(texts[0]), 500.0, 50.0) << texts[0];
    EXPECT_NEAR(TextHertz(texts[1]), 2000.0, 200.0) << texts[1];
    // What is heard agrees: the ratio of the -3 dB points of the two renders
    // is the ratio of the frequencies the texts show. The filter's response
    // is the render's spectrum (Welch's method) over the spectrum of the
    // looped noise it plays, so that the two seconds of noise, whose own
    // spectrum wanders by a decibel from bin to bin, do not move the points.
    const std::string corners = RunPython(
        "import soundfile as sf, numpy as np\n"
        "noise, _ = sf.read('" + folder + "/noise.wav', dtype='float64')\n"
        "def welch(x, n=8192):\n"
        "    w = np.hanning(n)\n"
        "    return np.mean([np.abs(np.fft.rfft(x[i:i + n] * w)) ** 2 for i in range(0, len(x) - n, n // 2)], axis=0)\n"
        "def corner(name):\n"
        "    a, rate = sf.read('" + folder + "/' + name + '-saved.wav', dtype='float64')\n"
        "    y = a[:, 0] if a.ndim > 1 else a\n"
        "    x = np.tile(noise, len(y) // len(noise) + 1)[:len(y)]\n"
        "    span = slice(rate // 2, 5 * rate // 2)\n"
        "    f = np.fft.rfftfreq(8192, 1.0 / rate)\n"
        "    db = 10 * np.log10(welch(y[span]) / welch(x[span]))\n"
        "    db -= db[(f >= 40) & (f <= 200)].mean()\n"
        "    k = int(np.argmax((f > 200) & (db < -3.0)))\n"
        "    return f[k - 1] + (f[k] - f[k - 1]) * (-3.0 - db[k - 1]) / (db[k] - db[k - 1])\n"
        "print('%.1f %.1f' % (corner('c500'), corner('c2000')))\n");
    double low = 0.0, high = 0.0;
    ASSERT_EQ(std::sscanf(corners.c_str(), "%lf %lf", &low, &high), 2) << corners;
    EXPECT_NEAR(high / low, TextHertz(texts[1]) / TextHertz(texts[0]), 0.05 * TextHertz(texts[1]) / TextHertz(texts[0]))
        << "-3 dB at " << low << " and " << high << " Hz";
}

// A host parameter bound to a group's lowpass cutoff and set before the
// first note renders the same bits as the multi saved with that cutoff:
// each voice's copy of the filter starts at its target, so no glide sounds.
TEST(ParameterAudible, AGroupCutoffSetByTheHostRendersAsTheSavedValue)
{
    ScratchFolder scratch;
    const std::string& folder = scratch.Path();
    InstallPatchFileServices();
    RunPython("import mido\n"
              "song = mido.MidiFile(ticks_per_beat=480)\n"
              "track = mido.MidiTrack(); song.tracks.append(track)\n"
              "track.append(mido.Message('note_on', note=60, velocity=100, time=0))\n"
              "track.append(mido.Message('note_on', note=67, velocity=90, time=240))\n"
              "track.append(mido.Message('note_off', note=60, velocity=0, time=960))\n"
              "track.append(mido.Message('note_off', note=67, velocity=0, time=240))\n"
              "song.save('" + folder + "/song.mid')\n");
    const std::string song = " '" + folder + "/song.mid' '" + folder + "/";
    const float value = 0.3f;
    ASSERT_TRUE(WriteGroupFilterMulti(folder + "/param", folder, -1.0f));
    ASSERT_TRUE(WriteGroupFilterMulti(folder + "/saved", folder, value));
    ASSERT_EQ(RunHost("--install-dir '" + folder + "/param' --param 0=" + std::to_string(value) + "@0" + song +
                      "param.wav'"),
              0);
    ASSERT_EQ(RunHost("--install-dir '" + folder + "/saved'" + song + "saved.wav'"), 0);
    ASSERT_EQ(RunHost("--install-dir '" + folder + "/param'" + song + "unset.wav'"), 0);
    EXPECT_EQ(RunPython("import soundfile as sf, numpy as np\n"
                        "a, _ = sf.read('" + folder + "/param.wav', dtype='float32')\n"
                        "b, _ = sf.read('" + folder + "/saved.wav', dtype='float32')\n"
                        "c, _ = sf.read('" + folder + "/unset.wav', dtype='float32')\n"
                        "print(a.shape == b.shape and np.array_equal(a, b), np.abs(b).max() > 1e-3,\n"
                        "      a.shape != c.shape or not np.array_equal(a, c))\n"),
              "True True True\n")
        << "the host value renders as the saved one, and differs from the cutoff left as loaded";
}

// The instrument's insert filter runs from the load on, so a host cutoff
// set before the first note glides there from the loaded cutoff, 1.5 % of
// the distance per 32 frames, and stops within 1e-5 of it. The render
// against the multi saved with that cutoff differs by the glide: clearly
// while it lasts, and afterwards only by what a cutoff within 1e-5 of the
// target leaves, at least 70 dB below the sound, until the note ends.
TEST(ParameterAudible, AnInstrumentCutoffSetByTheHostDiffersOnlyByItsGlide)
{
    ScratchFolder scratch;
    const std::string& folder = scratch.Path();
    InstallPatchFileServices();
    RunPython("import mido\n"
              "song = mido.MidiFile(ticks_per_beat=480)\n"
              "track = mido.MidiTrack(); song.tracks.append(track)\n"
              "track.append(mido.MetaMessage('set_tempo', tempo=500000, time=0))\n"
              "track.append(mido.Message('note_on', note=60, velocity=100, time=0))\n"
              "track.append(mido.Message('note_off', note=60, velocity=0, time=2880))\n"
              "song.save('" + folder + "/song.mid')\n");
    const std::string song = " '" + folder + "/song.mid' '" + folder + "/";
    const float position = PositionFor(500.0);
    WriteMulti(folder + "/saved", folder, 15, position);
    WriteMulti(folder + "/param", folder, 0, -1.0f);
    ASSERT_EQ(RunHost("--install-dir '" + folder + "/param' --param 0=" + std::to_string(position) + "@0" + song +
                      "param.wav'"),
              0);
    ASSERT_EQ(RunHost("--install-dir '" + folder + "/saved'" + song + "saved.wav'"), 0);
    // The glide's length: from the loaded cutoff 0.4 the distance shrinks by
    // 0.985 per control period after the first, until it is within 1e-5.
    const double target = ConvertParameterValue(15, ValueForm::Normalized, ValueForm::Native, position, nullptr);
    const int32_t periods = int32_t(std::ceil(std::log(1e-5 / std::fabs(target - 0.4)) / std::log(0.985))) + 1;
    const int32_t glideEnd = periods * 32;
    ASSERT_LT(glideEnd, Rate);
    const std::string verdict = RunPython(
        "import soundfile as sf, numpy as np\n"
        "a, _ = sf.read('" + folder + "/param.wav', dtype='float64')\n"
        "b, _ = sf.read('" + folder + "/saved.wav', dtype='float64')\n"
        "d = np.abs(a - b).max(axis=1)\n"
        "peak = np.abs(b).max()\n"
        "end, off = " + std::to_string(glideEnd) + " + " + std::to_string(Rate / 10) + ", 3 * " +
        std::to_string(Rate) + "\n"
        "print(a.shape == b.shape, d[:" + std::to_string(glideEnd) + "].max() / peak > 0.05,\n"
        "      d[end:off].max() / peak < 10 ** (-70 / 20), d[end:off].max() / peak > 0)\n");
    EXPECT_EQ(verdict, "True True True True\n")
        << "same length; the glide is heard; after it only the residue of a cutoff within 1e-5; never bit for bit";
}

} // namespace parameter_audible
