// Every effect read from a patch renders finite sound whatever number the
// patch gives its parameters: each parameter of each kind is read through
// the effect reader at both ends of its range and at ±1e30, NaN and the
// infinities into an instrument's first insert slot, is held inside its
// range, and the instrument plays a note of noise through it.
#include "effects/convolution/ConvolutionExtension.h"
#include "engine/modules/EffectSlot.h"
#include "engine/model/Group.h"
#include "engine/model/GroupSubRecords.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentSlot.h"
#include "engine/model/Zone.h"
#include "VantrelUI/base/Preferences.h"
#include "tests/engine/EngineFixture.h"
#include "tests/formats/EffectElementSupport.h"
#include "tests/formats/ElementTestSupport.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/ExternalTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace held_effect_values_test {

// One case: a single parameter of an effect, written into an otherwise minimal element. EffectText
// builds the element from it, and low and high are both tried as values and used as the limits the
// read value must lie in.
struct EffectParameter {
    // The kind element's head (name and attributes) and, for settings the
    // parameter needs to act, further pairs of the element.
    std::string head;
    std::string key;
    float low, high;
    std::string extra = "";
};

// The two rows that set a note value as their extra allow -1e30 to 1e30: with sync on, the plain
// speed or time has to be finite there, and nothing narrower is asked of it.
std::vector<EffectParameter> Parameters()
{
    std::vector<EffectParameter> list = {
        {"Compressor version=\"0.60\"", "threshold", 0.00038755f, 0.70710677f},
        {"Compressor version=\"0.60\"", "ratio", 0.04f, 1.0f},
        {"Compressor version=\"0.60\"", "attack", 1.0f, 1000.0f},
        {"Compressor version=\"0.60\"", "release", 50.0f, 2500.0f},
        {"Limiter version=\"0.50\"", "inGain", 0.0625f, 16.0f},
        {"Limiter version=\"0.50\"", "rlsTime", 10.0f, 1000.0f},
        {"Shaper version=\"0.60\"", "shape", -0.5f, 0.5f},
        {"LoFi version=\"0.70\"", "bits", 0.0f, 1.0f},
        {"LoFi version=\"0.70\"", "downSample", 0.0f, 1.0f},
        {"LoFi version=\"0.70\"", "noiseLevel", 0.0f, 1.0f},
        {"LoFi version=\"0.70\"", "noiseColor", 0.0f, 1.0f},
        {"Stereo version=\"0.70\"", "spread", -1.0f, 1.0f},
        {"Stereo version=\"0.70\"", "pan", -1.0f, 1.0f},
        {"Distortion version=\"0.60\"", "drive", 0.0f, 1.0f},
        {"Distortion version=\"0.60\"", "damping", 0.0f, 1.0f},
        {"SendLevels version=\"0.50\"", "level_0", 0.0f, 4.0f},
        {"SendLevels version=\"0.50\"", "level_7", 0.0f, 4.0f},
        {"Phaser version=\"0.50\"", "depth", 0.0f, 1.0f},
        {"Phaser version=\"0.50\"", "speed", 0.05f, 8.0f},
        {"Phaser version=\"0.50\"", "phase", 0.0f, 1.0f},
        {"Phaser version=\"0.50\"", "feedback", 0.0f, 1.0f},
        {"Phaser version=\"0.50\"", "noteValue_speed", 0.0f, 1e30f},
        {"Flanger version=\"0.50\"", "depth", 0.0f, 1.0f},
        {"Flanger version=\"0.50\"", "speed", 0.05f, 8.0f},
        {"Flanger version=\"0.50\"", "phase", 0.0f, 1.0f},
        {"Flanger version=\"0.50\"", "feedback", 0.0f, 1.0f},
        {"Flanger version=\"0.50\"", "color", 0.0f, 5.0f},
        {"Chorus version=\"0.50\"", "depth", 0.0f, 1.0f},
        {"Chorus version=\"0.50\"", "speed", 0.05f, 8.0f},
        {"Chorus version=\"0.50\"", "phase", 0.0f, 1.0f},
        {"Chorus version=\"0.50\"", "speed", -1e30f, 1e30f, "<V name=\"noteValue_speed\" value=\"0.25\"/>"},
        {"Reverb version=\"0.50\"", "preDelay", 0.0f, 180.0f},
        {"Reverb version=\"0.50\"", "roomsize", 0.0f, 1.0f},
        {"Reverb version=\"0.50\"", "stereo", 0.0f, 1.0f},
        {"Reverb version=\"0.50\"", "color", 0.0f, 1.0f},
        {"Reverb version=\"0.50\"", "filter", 0.0f, 1.0f},
        {"Delay version=\"0.50\"", "time", 0.0f, 5800.0f},
        {"Delay version=\"0.50\"", "feedback", 0.0f, 1.0f},
        {"Delay version=\"0.50\"", "panning", 0.0f, 1.0f},
        {"Delay version=\"0.50\"", "damping", 0.0f, 1.0f},
        {"Delay version=\"0.50\"", "time", -1e30f, 1e30f, "<V name=\"noteValue_time\" value=\"0.5\"/>"},
        {"Gainer version=\"0.50\"", "gain", 0.0f, 16.0f},
    };
    // The panner with every option on and two sources.
    const char* pannerOptions = "<V name=\"useSpeakerDelays\" value=\"yes\"/><V name=\"useDopplerEffect\" value=\"yes\"/>"
                                "<V name=\"numSrc\" value=\"2\"/>";
    for (const char* key : {"lfeXOverFreq", "lfeVolume", "size", "divergence", "amountAir", "amountDelay",
                            "amountDoppler", "offsetDistance", "offsetAzimuth", "offsetX", "offsetY", "spk_00_x",
                            "spk_05_y", "src_00_x", "src_01_y"}) {
        const std::string k = key;
        // Keys the chain below does not name keep 0 to 1, among them the speaker and source
        // positions; size, for one, becomes 0.1 to 1.
        float low = 0.0f, high = 1.0f;
        if (k == "lfeXOverFreq")
            low = 20.0f, high = 1000.0f;
        else if (k == "lfeVolume")
            high = 64.0f;
        else if (k == "size")
            low = 0.1f;
        else if (k == "offsetDistance")
            high = 0.5f;
        else if (k == "offsetAzimuth")
            low = -1.0f;
        else if (k == "offsetX" || k == "offsetY")
            low = -0.5f, high = 0.5f;
        list.push_back({"SurroundPanner version=\"0.60\"", key, low, high, pannerOptions});
    }
    // Every single filter by cutoff and resonance, the versatile filter's
    // sections and the equalisers' bands.
    const std::vector<std::string> filterHeads = [] {
        // The order of the names matters: the loop below goes by position, with the sixteen single
        // filters at 0 to 15, versatile last of them at 15, and the equalisers from 16. A name
        // added in the wrong place would get the parameters of another kind.
        std::vector<std::string> heads;
        for (const char* name : {"lp1pole", "hp1pole", "bp2pole", "lp2pole", "hp2pole", "lp4pole", "hp4pole", "bp4pole",
                                 "br4pole", "lp6pole", "phaser", "vowelA", "vowelB", "quorvex", "ladder", "versatile"})
            heads.push_back(std::string("Filter type=\"") + name + "\" version=\"0.70\"");
        for (const char* name : {"eq1band", "eq2band", "eq3band"})
            heads.push_back(std::string("Filter type=\"") + name + "\" version=\"0.70\"");
        return heads;
    }();
    for (size_t h = 0; h < filterHeads.size(); ++h) {
        const std::string& head = filterHeads[h];
        if (h < 16) {
            list.push_back({head, "cutoff", 0.0f, 1.0f});
            list.push_back({head, "resonance", 0.0f, 1.0f});
        }
        if (h == 15)
            for (const char* key :
                 {"shiftB", "shiftC", "resB", "resC", "typeA", "typeB", "typeC", "bypA", "bypB", "bypC", "gain"})
                list.push_back({head, key, 0.0f, 1.0f});
        // Each equaliser gets all three bands, eq1band too. The test skips the range check for a
        // key that the slot does not write back, but still plays the note.
        if (h >= 16)
            for (const char* band : {"_1", "_2", "_3"}) {
                list.push_back({head, std::string("freq") + band, 20.0f, 20000.0f});
                list.push_back({head, std::string("bandWidth") + band, 0.3f, 3.0f});
                list.push_back({head, std::string("gain") + band, 0.125f, 8.0f});
            }
    }
    return list;
}

// An instrument in rack slot 0 that plays a stereo noise sample on every
// key at unity gain, the convolution library bound and a short response.
class EffectRig {
public:
    EffectRig() : engine(MakeEngine())
    {
        EXPECT_EQ(1, LoadConvolutionExtensionFrom(VANTREL_DFD_LIBRARY_FOLDER));
        // A loaded machine must not make the overload protection kill the
        // voices.
        GetPreferences().overloadVoiceKillMode = 0;
        engine->SetHostObject(&host);
        engine->rack.SetDefaultOutputs();
        instrument = AddInstrument(*engine, 0);
        instrument->volume = 1.0f;
        instrument->pan = 0.0f;
        engine->rack.GetSlot(0)->SetOutput(0, true);
        instrument->EnsureGroup();
        Group& group = *instrument->GetGroup(0);
        group.volume = 1.0f;
        group.channelCount = 2;
        group.ResetOutputRouting();
        // The fixed seed repeats the same noise on each run. 2 * 44100 values are one second of
        // interleaved stereo at 44100 Hz, far more than the 3072 frames that Play renders, so the
        // note has sound to play throughout.
        std::mt19937 random(7);
        std::uniform_int_distribution<int> noise(-20000, 20000);
        std::vector<int16_t> values(2 * 44100);
        for (int16_t& v : values)
            v = int16_t(noise(random));
        WriteTestWav(scratch.Path() + "/noise.wav", 44100, 2, values);
        response = scratch.Path() + "/response.wav";
        WriteTestWav(response, 44100, 2, {16000, 16000, 8000, -8000, 0, 4000, -2000, 0});
        const int32_t z = instrument->AddZone(0);
        Zone& zone = *instrument->GetZone(z);
        zone.lowKey = 0;
        zone.highKey = 127;
        zone.lowVelocity = 1;
        zone.highVelocity = 127;
        zone.rootKey = 60;
        EXPECT_EQ(ZoneSampleLoaded,
                  engine->LoadZoneSample(0, z, NativePath(scratch.Path() + "/noise.wav"), Path(), false, true, false));
        // The ranges above are written straight into the zone's fields, so the map is rebuilt
        // after them.
        instrument->RebuildKeyMap();
    }
    ~EffectRig()
    {
        // The engine goes first, so none of its convolution effects is left when the library is
        // unloaded. The preference is then set to 1, ending the 0 set by the constructor.
        engine.reset();
        UnloadConvolutionExtension();
        GetPreferences().overloadVoiceKillMode = 1;
    }

    // The element read into insert slot 0.
    EffectSlot& Read(const std::string& effectText)
    {
        // The slot is provided once and then reused. Reading does not build the sounding effect;
        // Play does that. The returned slot has to be written out before Play, which empties it at
        // the end.
        EffectSlot& slot = *ProvideEffectSlot(instrument->insertEffects[0]);
        EXPECT_TRUE(ReadEffectSlotText(slot, effectText));
        return slot;
    }
    // A note of the key played through it: the largest magnitude of the
    // host's first two channels, NaN when a frame is not finite.
    float Play(int32_t key)
    {
        instrument->RebuildInsertEffects(true);
        std::vector<float> host[2] = {std::vector<float>(512), std::vector<float>(512)};
        // The pointers after the first two are null, so the engine is given buffers for channels 0
        // and 1 alone. The local host hides the rig's member of that name.
        float* outputs[Engine::HostOutputCount] = {host[0].data(), host[1].data()};
        float peak = 0.0f;
        // Six blocks of 512 frames: the note starts with block 0 and is released with block 4, so
        // the last two cover the release as well as the held sound.
        for (int32_t block = 0; block < 6; ++block) {
            if (block == 0)
                engine->ReceiveMidiEvent(0x90, uint8_t(key), 100, 0, 0);
            if (block == 4)
                engine->ReceiveMidiEvent(0x80, uint8_t(key), 64, 0, 0);
            engine->DispatchDueInputEvents(512);
            engine->ProcessEvents(512);
            engine->ProcessBlock(outputs, 0, 512);
            // One bad sample makes the peak NaN, and the test on the peak keeps it so: 0.4, then
            // an infinity, gives NaN, and a following 0.2 does not bring a number back.
            for (const std::vector<float>& channel : host)
                for (float v : channel)
                    peak = std::isfinite(v) && !std::isnan(peak) ? std::max(peak, std::fabs(v)) : std::nanf("");
        }
        // The next case starts with a fresh object.
        instrument->insertEffects[0]->effectType = EffectEmpty;
        instrument->RebuildInsertEffects(true);
        return peak;
    }
    // Silence has a peak of 0 and counts as finite, which is why the tests first assert that a
    // known setting is heard above 0.05.
    bool PlaysFinite(int32_t key) { return std::isfinite(Play(key)); }

    // Declared before the engine so that the folder and the host are still there while the engine
    // exists; members are destroyed in reverse order, and the destructor resets the engine even
    // earlier.
    ScratchFolder scratch;
    RecordingHost host;
    std::unique_ptr<Engine> engine;
    Instrument* instrument = nullptr;
    std::string response;
};

std::string EffectText(const EffectParameter& p, const std::string& value,
                       const std::string& slotPairs = "<V name=\"bypass\" value=\"no\"/>\n")
{
    // The closing tag needs the bare element name, which is the head up to its first space: a head
    // of Filter with a type and a version closes as Filter. The parameter stands before the extra
    // pairs, so an option it needs is read after it.
    const std::string name = p.head.substr(0, p.head.find(' '));
    return "<V2_Effect index=\"0\" version=\"0.50\">\n" + slotPairs + "<" + p.head + ">\n<V name=\"" + p.key +
           "\" value=\"" + value + "\"/>\n" + p.extra + "\n</" + name + ">\n</V2_Effect>\n";
}

std::string Number(float v)
{
    char text[32];
    // Nine significant digits bring any finite float back exactly, so the ends of a range are
    // tried as themselves and not as a rounded neighbour outside it.
    std::snprintf(text, sizeof text, "%.9g", double(v));
    return text;
}

// 2147483647 is the largest 32-bit signed integer; as a float it rounds up to 2147483648, one more
// than such an integer holds.
const char* const Extremes[] = {"1e30", "-1e30", "nan", "inf", "-inf", "2147483647"};

TEST(HeldEffectValues, EveryEffectParameterIsHeldToItsRangeAndRendersFinite)
{
    EffectRig rig;
    rig.Read(EffectText({"Reverb version=\"0.50\"", "roomsize", 0.0f, 1.0f}, "0.5"));
    ASSERT_GT(rig.Play(60), 0.05f) << "the noise sounds through the chain";
    int32_t key = 40;
    for (const EffectParameter& p : Parameters()) {
        std::vector<std::string> values = {Number(p.low), Number(p.high)};
        values.insert(values.end(), std::begin(Extremes), std::end(Extremes));
        for (const std::string& value : values) {
            SCOPED_TRACE(p.head + " " + p.key + " " + value);
            const std::string text = EffectText(p, value);
            EffectSlot& slot = rig.Read(text);
            // Written out before the note is played, because playing empties the slot. A key
            // missing from the text gives (none) and has no range to check.
            const std::string held = ValueOf(EffectSlotText(slot), p.key);
            if (held != "(none)") {
                const float v = std::strtof(held.c_str(), nullptr);
                // A NaN fails both comparisons, so this rejects it along with values outside the
                // range.
                EXPECT_TRUE(v >= p.low && v <= p.high) << "held as " << held;
            }
            EXPECT_TRUE(rig.PlaysFinite(key));
            // The key moves through 40 to 79 and wraps: 40 gives 41, and 79 gives 40 + 40 % 40 =
            // 40. Two cases in a row therefore use different keys.
            key = 40 + (key - 39) % 40;
        }
    }
}

// The slot's own output and dry levels (up to +24 dB) and a convolution's
// settings.
TEST(HeldEffectValues, LevelsAndConvolutionSettingsRenderFinite)
{
    EffectRig rig;
    const std::string stored = NativePath(rig.response).ToStoredText().Text();
    const EffectParameter reverb{"Reverb version=\"0.50\"", "roomsize", 0.0f, 1.0f};
    // 16 is the +24 dB limit, as 20 * log10(16) is about 24.1.
    std::vector<std::string> values = {"0", "16"};
    values.insert(values.end(), std::begin(Extremes), std::end(Extremes));
    for (const char* level : {"outLevel", "outLevelDry"})
        for (const std::string& value : values) {
            SCOPED_TRACE(std::string(level) + " " + value);
            // The level belongs to the slot and not to the effect, so it is passed as the slot
            // pairs, in place of the default bypass line.
            EffectSlot& slot = rig.Read(EffectText(reverb, "1", "<V name=\"" + std::string(level) + "\" value=\"" + value + "\"/>\n"));
            const double v = std::strtod(ValueOf(EffectSlotText(slot), level).c_str(), nullptr);
            EXPECT_TRUE(v >= 0.0 && v <= 16.0) << v;
            EXPECT_TRUE(rig.PlaysFinite(60));
        }
    const std::string irc = "<V name=\"irFile\" value=\"" + stored + "\"/>\n";
    const auto convolution = [&](const EffectParameter& p, const std::string& value) {
        std::string text = EffectText(p, value);
        // The opening tag is 20 characters long, so the irFile line lands right behind it, before
        // the parameter under test. The head of every setting must have exactly this text; with
        // another the search finds nothing.
        text.insert(text.find("<IRC version=\"0.50\">") + 20, "\n" + irc);
        return text;
    };
    const EffectParameter plain{"IRC version=\"0.50\"", "preDelay", 0.0f, 300.0f};
    rig.Read(convolution(plain, "0"));
    ASSERT_GT(rig.Play(60), 0.05f) << "the response convolves the noise";
    const std::string envelope = "<V name=\"envActive\" value=\"yes\"/>";
    const EffectParameter settings[] = {
        {"IRC version=\"0.50\"", "sampleRateDecFactor", -1.0f, 8.0f},
        {"IRC version=\"0.50\"", "convolutionBlockSize", 0.0f, 1024.0f},
        plain,
        {"IRC version=\"0.50\"", "lengthRatio_ER", 0.5f, 1.5f},
        {"IRC version=\"0.50\"", "lengthRatio_LR", 0.5f, 1.5f},
        {"IRC version=\"0.50\"", "freqHighPass_ER", 20.0f, 20000.0f},
        {"IRC version=\"0.50\"", "freqLowPass_ER", 20.0f, 20000.0f},
        {"IRC version=\"0.50\"", "freqHighPass_LR", 20.0f, 20000.0f},
        {"IRC version=\"0.50\"", "freqLowPass_LR", 20.0f, 20000.0f},
        {"IRC version=\"0.50\"", "er_lr_XPoint", -1.0f, 1.0f},
        {"IRC version=\"0.50\"", "envTime_3", 0.0f, 1.0f, envelope},
        {"IRC version=\"0.50\"", "envLevel_3", -144.0f, 0.0f, envelope},
        {"IRC version=\"0.50\"", "envLevel_0", -144.0f, 0.0f, envelope},
    };
    for (const EffectParameter& p : settings) {
        // A divisor between 0 and 1 would multiply the processing rate.
        std::vector<std::string> values = {Number(p.low), Number(p.high), "0.001"};
        values.insert(values.end(), std::begin(Extremes), std::end(Extremes));
        for (const std::string& value : values) {
            SCOPED_TRACE(p.key + " " + value);
            EffectSlot& slot = rig.Read(convolution(p, value));
            // No exception is made for a missing key here: (none) converts to 0, which fails for
            // settings whose range starts above 0.
            const float v = std::strtof(ValueOf(EffectSlotText(slot), p.key).c_str(), nullptr);
            EXPECT_TRUE(v >= p.low && v <= p.high) << "held as " << v;
            if (p.key == "sampleRateDecFactor") {
                // The range -1 to 8 also takes in values such as 0.001, which would pass the check
                // above. Within it, the rule is -1 or a divisor of at least 1.
                EXPECT_TRUE(v == -1.0f || v >= 1.0f) << v;
            }
            EXPECT_TRUE(rig.PlaysFinite(60));
        }
    }
}

} // namespace held_effect_values_test
