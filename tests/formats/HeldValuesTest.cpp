// Levels, tunes and rates that a patch gives outside the range of the
// control that sets them are held to that range by every reader that takes
// them: the group, instrument, zone, loop, rack slot, multi, output and
// playback-mode and offset elements, and the first-generation instrument
// and zone.
#include "engine/model/Group.h"
#include "engine/model/GroupSettings.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentRack.h"
#include "engine/model/InstrumentSlot.h"
#include "samples/core/SampleLoop.h"
#include "engine/model/Zone.h"
#include "formats/elements/GroupElement.h"
#include "formats/elements/GroupSettingsElements.h"
#include "formats/elements/InstrumentElement.h"
#include "formats/legacy/LegacyEntries.h"
#include "formats/elements/MultiElement.h"
#include "formats/elements/RackSlotElement.h"
#include "formats/elements/ZoneElement.h"
#include "tests/engine/EngineFixture.h"
#include "tests/formats/ElementTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace held_values_test {

// The value a reader keeps of one pair.
using ReadOne = std::function<float(const std::string& key, const std::string& value)>;

// A reader under test, found by its name. Its function feeds a single key and value to the element
// reader and returns the field that pair should have set, so cases of quite different elements can
// share one loop.
struct Reader {
    // Must match the reader text of the cases letter for letter, as the lookup is by this string.
    const char* name;
    ReadOne read;
};

// One row of the table: the pair as it would stand in a patch, and the number the model must hold
// after reading it. The value stays text so that the row also goes through the reader's own
// parsing.
struct HeldCase {
    const char* reader;
    const char* key;
    const char* value;
    // Compared exactly, so a bound here has to be the very float the reader holds to.
    float held;
};

// First-generation entries over texts the object owns.
class LegacyPairs {
public:
    // Builds a list of one entry whose pointers lead into this object's own members. A copy would
    // still point into the original, so the object is meant to be used where it is built.
    LegacyPairs(const std::string& key, const std::string& value) : key_(key), value_(value)
    {
        pair_ = {key_.c_str(), value_.c_str()};
        // Only the first node is filled. The second keeps its zeroed pointers from the member
        // initialiser and so ends the list.
        nodes_[0] = {&pair_, &nodes_[1]};
    }
    // The pointer is good only while the object lives. In a call such as LegacyPairs(k, v).Head()
    // the temporary lasts to the end of the full expression, which covers the whole read but
    // nothing after it.
    const LegacyEntry* Head() const { return nodes_; }

private:
    std::string key_, value_;
    LegacyPair pair_{};
    LegacyEntry nodes_[2] = {};
};

// Builds the table of readers. Several lambdas capture references to the engine's instrument,
// group and rack, so the engine must outlive the returned vector. Those objects also carry their
// state from one case to the next, while the zone, loop, playback-mode and offset readers start
// with a new object on every call.
std::vector<Reader> Readers(Engine& engine)
{
    Instrument& in = *AddInstrument(engine, 0);
    // The group has to exist before the reference to group 0 is taken below.
    in.EnsureGroup();
    Group& group = *in.GetGroup(0);
    InstrumentRack& rack = engine.rack;
    return {
        {"group",
         [&group](const std::string& k, const std::string& v) {
             ReadXmlParameters(group, Pairs({{k, v}}));
             // The last branch takes any other key, here and in the readers below, so a case with
             // a new key needs its own branch or it would be checked against the wrong field.
             return k == "volume" ? group.volume : k == "pan" ? group.pan : group.tune;
         }},
        {"instrument",
         [&in](const std::string& k, const std::string& v) {
             ReadXmlParameters(in, Pairs({{k, v}}), Path());
             return k == "volume" ? in.volume : k == "pan" ? in.pan : in.tune;
         }},
        {"zone",
         [](const std::string& k, const std::string& v) {
             Zone zone;
             ReadXmlParameters(zone, Pairs({{k, v}}));
             return k == "zoneVolume" ? zone.zoneVolume : k == "zonePan" ? zone.zonePan : zone.zoneTune;
         }},
        {"loop",
         [](const std::string& k, const std::string& v) {
             SampleLoop loop;
             loop.SetDefaults();
             ReadXml(loop, Pairs({{k, v}}));
             return loop.loopTuning;
         }},
        {"rack slot",
         [&rack](const std::string& k, const std::string& v) {
             InstrumentSlot& slot = *rack.GetSlot(5);
             // Slot 5 is shared by the cases, and the reset keeps one case's value from reaching
             // the next.
             slot.Reset();
             ReadXmlParameters(slot, Pairs({{k, v}}));
             return k == "volume" ? slot.volume : slot.pan;
         }},
        {"multi",
         [&rack](const std::string& k, const std::string& v) {
             ReadXmlParameters(rack, Pairs({{k, v}}));
             // The key carries the send first and the slot second, the array the other way round:
             // auxSendLevel2_slot007 lands in [7][2].
             return rack.auxSendLevel[7][2];
         }},
        {"output",
         [&rack](const std::string& k, const std::string& v) {
             ReadXml(rack.outputs[1], Pairs({{k, v}}));
             return rack.outputs[1].volume;
         }},
        {"playback mode",
         [](const std::string& k, const std::string& v) {
             PlaybackMode mode;
             // A pair sets one field, so the rest must come from the defaults. The speed cases
             // rely on this: with no note value given, 1e30 is held to 8 and not kept as a note
             // count.
             mode.SetDefaults();
             ReadXml(mode, Pairs({{k, v}}));
             return k == "speed"          ? mode.speed
                    : k == "smooth"       ? mode.smooth
                    : k == "formantShift" ? mode.formantShift
                    : k == "grainLength"  ? mode.grainLength
                    : k == "sliceAttack"  ? mode.sliceAttack
                    : k == "sliceRelease" ? mode.sliceRelease
                                          : float(mode.transientSize);
         }},
        {"play position offset",
         [](const std::string& k, const std::string& v) {
             PlayPosOffset offset;
             offset.SetDefaults();
             ReadXml(offset, Pairs({{k, v}}));
             return offset.offset;
         }},
        {"loop offset",
         [](const std::string& k, const std::string& v) {
             LoopOffset offset;
             offset.SetDefaults();
             ReadXml(offset, Pairs({{k, v}}));
             return k == "offsetLoopStart" ? offset.offsetLoopStart : offset.offsetLoopLength;
         }},
        {"first-generation instrument",
         [&engine, &in](const std::string& k, const std::string& v) {
             ReadLegacyParameters(engine, in, LegacyPairs(k, v).Head(), 0x60);
             return k == "masterVolume" ? in.volume : k == "masterPan" ? in.pan : in.tune;
         }},
        {"first-generation group",
         [&group](const std::string& k, const std::string& v) {
             ReadLegacyParameters(group, LegacyPairs(k, v).Head(), 0x70);
             return k == "volume" ? group.volume : k == "pan" ? group.pan : group.tune;
         }},
        {"first-generation zone",
         [](const std::string& k, const std::string& v) {
             Zone zone;
             ReadLegacyParameters(zone, LegacyPairs(k, v).Head(), 0x70);
             return k == "zoneVolume" ? zone.zoneVolume : k == "zonePan" ? zone.zonePan : zone.zoneTune;
         }},
    };
}

TEST(HeldValues, EveryReaderHoldsLevelsTunesAndRatesToTheirControlsRanges)
{
    // Tunes are frequency ratios, 2^(semitones/12): 12 semitones give 0.5 and 2, 36 give 0.125 and
    // 8. Levels are gains: 4 is about 12 dB, 64 about 36 dB. The input 1e-30 is above zero yet far
    // below the range, so a check for zero alone would let it through, and values already in
    // range, such as 1.5, must come back unchanged.
    const HeldCase cases[] = {
        // Tunes of ±12 semitones; 0 would stop a voice, and a tone machine
        // would repeat its grains never.
        {"group", "tune", "0", 0.5f},
        {"group", "tune", "1e-30", 0.5f},
        {"group", "tune", "-1", 0.5f},
        {"group", "tune", "2147483647", 2.0f},
        {"group", "tune", "1.5", 1.5f},
        {"group", "volume", "1e30", 4.0f},
        {"group", "volume", "-3", 0.0f},
        {"group", "volume", "0.25", 0.25f},
        {"group", "pan", "-1e30", -1.0f},
        {"group", "pan", "7", 1.0f},
        {"instrument", "tune", "0", 0.5f},
        {"instrument", "tune", "1e30", 2.0f},
        {"instrument", "volume", "1e30", 4.0f},
        {"instrument", "pan", "-2", -1.0f},
        // A zone's fields reach ±36 dB and ±36 semitones.
        {"zone", "zoneTune", "0", 0.125f},
        {"zone", "zoneTune", "1e30", 8.0f},
        {"zone", "zoneTune", "6", 6.0f},
        {"zone", "zoneVolume", "1e30", 64.0f},
        {"zone", "zoneVolume", "-1", 0.0f},
        {"zone", "zonePan", "3", 1.0f},
        {"loop", "loopTuning", "0", 0.5f},
        {"loop", "loopTuning", "1e30", 2.0f},
        {"loop", "loopTuning", "0.75", 0.75f},
        {"rack slot", "volume", "1e30", 4.0f},
        {"rack slot", "pan", "-9", -1.0f},
        {"multi", "auxSendLevel2_slot007", "1e30", 4.0f},
        {"multi", "auxSendLevel2_slot007", "-1", 0.0f},
        {"output", "volume", "1e30", 4.0f},
        {"output", "volume", "2", 2.0f},
        // Speed 0 … 8, smoothing 0 … 1, formant ±12 semitones, grains of
        // 0.3 … 100 ms, slice fades of 0.05 … 30 and 0.5 … 70 ms,
        // transients of 100 … 5000 frames.
        {"playback mode", "speed", "1e30", 8.0f},
        {"playback mode", "speed", "-1", 0.0f},
        {"playback mode", "smooth", "5", 1.0f},
        {"playback mode", "formantShift", "0", 0.5f},
        {"playback mode", "formantShift", "1e30", 2.0f},
        {"playback mode", "grainLength", "0", 0.3f},
        {"playback mode", "grainLength", "1e30", 100.0f},
        {"playback mode", "sliceAttack", "-1", 0.05f},
        {"playback mode", "sliceRelease", "1e30", 70.0f},
        {"playback mode", "transientSize", "2147483647", 5000.0f},
        {"playback mode", "transientSize", "0", 100.0f},
        // Offsets are fractions of the sample's length.
        {"play position offset", "offset", "1e30", 1.0f},
        {"play position offset", "offset", "0.25", 0.25f},
        {"loop offset", "offsetLoopStart", "-1e30", -1.0f},
        {"loop offset", "offsetLoopLength", "2147483647", 1.0f},
        {"first-generation instrument", "masterTune", "0", 0.5f},
        {"first-generation instrument", "masterVolume", "1e30", 4.0f},
        {"first-generation instrument", "masterPan", "1e30", 1.0f},
        {"first-generation group", "volume", "1e30", 4.0f},
        {"first-generation group", "pan", "1e30", 1.0f},
        {"first-generation group", "pan", "-1e30", -1.0f},
        {"first-generation group", "tune", "0", 0.5f},
        {"first-generation zone", "zoneTune", "0", 0.125f},
        {"first-generation zone", "zoneVolume", "1e30", 64.0f},
    };
    // Declared before the readers, so it is destroyed after them and their references stay valid.
    auto engine = MakeEngine();
    engine->rack.SetDefaultOutputs();
    const std::vector<Reader> readers = Readers(*engine);
    for (const HeldCase& c : cases) {
        // Names the case in a failure message, since all rows share the same expectation line.
        SCOPED_TRACE(std::string(c.reader) + " " + c.key + " " + c.value);
        // The names are compared as strings, because comparing the two char pointers would test
        // addresses.
        const auto reader = std::find_if(readers.begin(), readers.end(),
                                         [&](const Reader& r) { return std::string(r.name) == c.reader; });
        // Stops the test at a misspelt reader name, before the end iterator could be dereferenced.
        ASSERT_NE(reader, readers.end());
        EXPECT_EQ(reader->read(c.key, c.value), c.held);
    }
}

// A speed synchronised to the tempo is a count of note values, which the
// conversion limits: it is kept as read.
TEST(HeldValues, ASynchronisedPlaybackSpeedKeepsItsNoteCount)
{
    PlaybackMode mode;
    mode.SetDefaults();
    // The speed comes before its note value here, so a reader that limited it on sight would give
    // 8 instead of 32.
    ReadXml(mode, Pairs({{"speed", "32"}, {"noteValue_speed", "0.25"}}));
    EXPECT_EQ(mode.speed, 32.0f);
    // The same object is read again in the opposite order. The note value 0 ends the
    // synchronisation left by the first read, and 32 is then held to the plain limit of 8.
    ReadXml(mode, Pairs({{"noteValue_speed", "0"}, {"speed", "32"}}));
    EXPECT_EQ(mode.speed, 8.0f);
}

} // namespace held_values_test
