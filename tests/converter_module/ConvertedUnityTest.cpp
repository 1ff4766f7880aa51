// Unity banks of every format kind converted by the built converter
// library in the current dialect: every program's instrument loads into
// the engine without a message, with the zones of the python model of the
// mapping (ranges, root keys), and a note sounds.
#include "tests/converter_module/ConvertedBank.h"

#include "engine/model/Instrument.h"
#include "engine/model/Zone.h"
#include "formats/PatchFileLoading.h"
#include "gp/src/Common/MessageBox.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace {

using UnityZoneKeys = std::vector<int>;

// The model prints one line for each program that has a zone with a sample file and skips the
// others. It limits high keys to 127 and raises a low velocity of 0 to 1, so the loaded zones are
// expected to show those limits too.
TEST(ConvertedUnity, ProgramsLoadWithTheModelsZonesAndSound)
{
    ScratchFolder scratch;
    const std::string root = scratch.Path();
    // One line per written program: its zones' key and velocity ranges and
    // root keys, as the model maps them.
    const std::string model = RunPython("import sys\nsys.path.insert(0, '" VANTREL_SOURCE_DIR
                                        "/tests/converter/readers/unity')\nfrom unity_banks import *\nFOLDER = '" +
                                        root + "'\n" + R"py(
for kind in (1, 2, 3, 4):
    P, K, S = example(kind)
    open('%s/Bank%d.uds' % (FOLDER, kind), 'wb').write(bank(kind, P, K, S)[0])
    for p in P:
        zones = [z for z in map_zones(kind, p, K, S, [s['name'] for s in S]) if z['file'] is not None]
        if zones:
            print(kind, ' '.join('%d,%d,%d,%d,%d' % (z['lowKey'], min(z['highKey'], 127),
                                                  max(z.get('lowVelocity', 0), 1), z.get('highVelocity', 127),
                                                  z['rootKey']) for z in zones))
)py");
    OV::GP::SetMessagePresenter(&RecordShownMessage);
    shownConverterMessages.clear();
    // One stream serves all four kinds and is read a line per patch, so the converter has to
    // deliver its files in the order in which the model walks the programs.
    std::istringstream lines(model);
    std::string line;
    for (int kind = 1; kind <= 4; ++kind) {
        SCOPED_TRACE(kind);
        const std::string name = "Bank" + std::to_string(kind);
        const std::vector<std::string> patches = ConvertSourceItem(root, root + "/" + name + ".uds", 275, name);
        // An exact count keeps the stream in step: a missing or extra patch would pair the next
        // bank with the wrong lines.
        ASSERT_EQ(patches.size(), 3u);
        for (const std::string& patch : patches) {
            SCOPED_TRACE(patch);
            ASSERT_TRUE(std::getline(lines, line));
            std::istringstream words(line);
            int modelKind = 0;
            words >> modelKind;
            // The kind at the head of the line shows at once when patches and model lines have
            // slipped apart.
            EXPECT_EQ(modelKind, kind);
            std::vector<std::string> want;
            // Splits the rest of the line at spaces, one word per zone, such as 36,60,1,127,48 for
            // keys 36 to 60, velocities 1 to 127 and root key 48.
            for (std::string zone; words >> zone;)
                want.push_back(zone);
            ConvertedPlayer player(44100);
            ASSERT_EQ(player.Load(0, patch), PatchLoaded);
            const Instrument* instrument = player.engine->rack.GetInstrument(0);
            ASSERT_NE(instrument, nullptr);
            std::vector<std::string> got;
            for (int32_t z = 0; z < instrument->GetZoneCount(); ++z) {
                const Zone& zone = *instrument->GetZone(z);
                ASSERT_NE(zone.sample, nullptr) << z;
                // Builds the same text as the model, with the fields in the same order and no
                // spaces, so that zones can be compared as whole strings and without any
                // tolerance.
                got.push_back(std::to_string(zone.lowKey) + "," + std::to_string(zone.highKey) + "," +
                              std::to_string(zone.lowVelocity) + "," + std::to_string(zone.highVelocity) + "," +
                              std::to_string(zone.rootKey));
            }
            // The sort is by text, which puts 100 before 36; that does no harm because both lists
            // are sorted the same way.
            std::sort(got.begin(), got.end());
            std::sort(want.begin(), want.end());
            EXPECT_EQ(got, want);
            // Key 62 at velocity 100 is played on every program, so each one needs a zone that
            // covers it.
            const std::vector<float> out = player.Play({{0, 0x90, 62, 100}, {4000, 0x80, 62, 0}}, 6000);
            float peak = 0.0f;
            for (const float value : out)
                peak = std::max(peak, std::fabs(value));
            EXPECT_GT(peak, 0.0001f);
        }
    }
    OV::GP::SetMessagePresenter(nullptr);
    for (const std::string& message : shownConverterMessages)
        ADD_FAILURE() << message;
}

} // namespace
