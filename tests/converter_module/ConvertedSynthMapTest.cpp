// Sample maps of the modular synthesizer converted by the built converter
// library in the current dialect load into the engine without a message,
// with the zones the python model of the mapping gives (keys, velocities,
// root keys and the standard amplitude envelope), and a note sounds.
#include "tests/converter_module/ConvertedBank.h"
#include "tests/converter_module/ModelZoneNumbers.h"

#include "engine/model/Instrument.h"
#include "engine/model/Zone.h"
#include "formats/PatchFileLoading.h"
#include "gp/src/Common/MessageBox.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// One script both writes the maps and prints the zones the model expects, so the two come from the
// same entries. The three maps hold the same zones and differ in tag, byte order and version. The
// last entry names a folder that the script does not create and carries no data; its sample lies
// next to the maps, and the check for a sample in every zone fails unless it is found there.
TEST(ConvertedSynthMap, MapsLoadWithTheModelsZonesAndSound)
{
    ScratchFolder scratch;
    const std::string root = scratch.Path();
    const std::string model = RunPython("import sys\nsys.path.insert(0, '" VANTREL_SOURCE_DIR
                                        "/tests/converter/readers/synthmaps')\nfrom fluxora_maps import *\nFOLDER = '" +
                                        root + "'\n" + R"py(
rng = np.random.default_rng(21)
sox_sample(FOLDER + '/beside.wav', 3000)
def keys(low, high, root, lowvel=0, highvel=127):
    return dict(low=low, high=high, root=root, lowvel=lowvel, highvel=highvel)
ENTRIES = [
    dict(folder=None, name='low.wav', data=tone(rng, 4000, 1, 0.8), bloop=(100, 3000, 48),
         p=dict(keys(0, 47, 40, 1, 100), frames=4000, loops=1, loopstart=100, loopend=3000, pan=-0.5)),
    dict(folder=None, name='stereo.wav', data=tone(rng, 3000, 2, 0.8), layout=0,
         p=dict(keys(48, 71, 60), frames=3000, pan=0.5)),
    dict(folder='C:\\nowhere-map\\', name='beside.wav', p=dict(keys(72, 127, 84, 20, 127), keyoffset=0)),
]
for name, magic, big, version in (('Tagged', True, False, 426), ('Plain', False, True, 300), ('Old', True, True, 354)):
    entries = [dict(e, p=dict(e['p'], low=[0, 48, 72][i])) for i, e in enumerate(ENTRIES)]
    open('%s/%s.map' % (FOLDER, name), 'wb').write(write_map(entries, magic, big, version))
    print('instrument ' + name)
    for i, e in enumerate(entries):
        print('zone %d' % i)
        print('\n'.join(map_zone(e, i, entries, magic, big, version, FOLDER, '').lines()))
)py");
    const auto want = ModelZones(model);
    // Stops here if the script's output was not understood; with an empty result the loop below
    // would run zero times and the test would pass without checking anything.
    ASSERT_EQ(want.size(), 3u);
    OV::GP::SetMessagePresenter(&RecordShownMessage);
    // The list is shared by the tests that record messages, so entries from an earlier one would
    // be reported here.
    shownConverterMessages.clear();
    for (const auto& [name, expected] : want) {
        SCOPED_TRACE(name);
        // The name is both the map's file name and the key under which the model printed its
        // zones.
        const std::vector<std::string> patches = ConvertSourceItem(root, root + "/" + name + ".map", 221, name);
        ASSERT_EQ(patches.size(), 1u);
        // A new player for each map, so that no zone or sounding note of the previous one carries
        // over.
        ConvertedPlayer player(44100);
        ASSERT_EQ(player.Load(0, patches[0]), PatchLoaded);
        const Instrument* instrument = player.engine->rack.GetInstrument(0);
        ASSERT_NE(instrument, nullptr);
        std::vector<ZoneNumbers> got;
        for (int32_t z = 0; z < instrument->GetZoneCount(); ++z) {
            const Zone& zone = *instrument->GetZone(z);
            ASSERT_NE(zone.sample, nullptr) << z;
            got.push_back(LoadedZone(*instrument, zone));
        }
        // Copied because the model's result is const here. Both sides are sorted since the order
        // of the zones is not part of what is compared, only their values.
        std::vector<ZoneNumbers> sorted = expected;
        std::sort(got.begin(), got.end());
        std::sort(sorted.begin(), sorted.end());
        ASSERT_EQ(got.size(), sorted.size());
        for (std::size_t z = 0; z < got.size(); ++z) {
            // Must come before the loop, which indexes both lists by the length of one.
            ASSERT_EQ(got[z].size(), sorted[z].size()) << z;
            // The tolerance is relative with a small absolute part, so that expected zeros can be
            // matched too. A value of 60 may be off by about 0.006, so a key wrong by one still
            // fails, while 44100 may be off by about 4.4.
            for (std::size_t i = 0; i < got[z].size(); ++i)
                EXPECT_NEAR(got[z][i], sorted[z][i], 1e-4 * std::fabs(sorted[z][i]) + 1e-4)
                    << "zone " << z << " field " << i;
        }
        // One key inside each zone: 30 in 0-47, 60 in 48-71 and 90 in 72-127. Velocity 90 fits the
        // narrowed ranges 1-100 and 20-127 as well, so each note has a zone to play. The note is
        // released at 4000 of the 6000 rendered.
        for (const uint8_t key : {30, 60, 90}) {
            const std::vector<float> out = player.Play({{0, 0x90, key, 90}, {4000, 0x80, key, 0}}, 6000);
            float peak = 0.0f;
            for (const float value : out)
                peak = std::max(peak, std::fabs(value));
            // The cast makes the key print as a number, since a uint8_t would be streamed as a
            // character.
            EXPECT_GT(peak, 0.001f) << int(key);
        }
    }
    OV::GP::SetMessagePresenter(nullptr);
    // Any message recorded during the conversions, loads or notes fails the test, with its text as
    // the explanation.
    for (const std::string& message : shownConverterMessages)
        ADD_FAILURE() << message;
}

// An entry of four channels loads as a sample of four channels, and a note
// of it sounds.
TEST(ConvertedSynthMap, FourChannelEntriesLoadAndSound)
{
    ScratchFolder scratch;
    const std::string root = scratch.Path();
    RunPython("import sys\nsys.path.insert(0, '" VANTREL_SOURCE_DIR
              "/tests/converter/readers/synthmaps')\nfrom fluxora_maps import *\nFOLDER = '" +
              root + "'\n" + R"py(
rng = np.random.default_rng(23)
entry = dict(folder=None, name='quad.wav', data=tone(rng, 3000, 4, 0.8), layout=0,
             p=dict(low=0, high=127, root=60, lowvel=0, highvel=127, frames=3000))
open(FOLDER + '/Quad.map', 'wb').write(write_map([entry]))
)py");
    OV::GP::SetMessagePresenter(&RecordShownMessage);
    shownConverterMessages.clear();
    const std::vector<std::string> patches = ConvertSourceItem(root, root + "/Quad.map", 221, "Quad");
    ASSERT_EQ(patches.size(), 1u);
    ConvertedPlayer player(44100);
    ASSERT_EQ(player.Load(0, patches[0]), PatchLoaded);
    const Instrument* instrument = player.engine->rack.GetInstrument(0);
    ASSERT_NE(instrument, nullptr);
    // Fatal, because zone 0 is dereferenced next. It also requires the four channels to stay
    // together in one zone and not be spread over several.
    ASSERT_EQ(instrument->GetZoneCount(), 1);
    const Zone& zone = *instrument->GetZone(0);
    ASSERT_NE(zone.sample, nullptr);
    EXPECT_EQ(zone.sample->channelCount, 4);
    // Plays the root key, and at velocity 90 the note lies within the entry's full ranges.
    const std::vector<float> out = player.Play({{0, 0x90, 60, 90}, {4000, 0x80, 60, 0}}, 6000);
    float peak = 0.0f;
    for (const float value : out)
        peak = std::max(peak, std::fabs(value));
    EXPECT_GT(peak, 0.001f);
    OV::GP::SetMessagePresenter(nullptr);
    for (const std::string& message : shownConverterMessages)
        ADD_FAILURE() << message;
}

} // namespace
