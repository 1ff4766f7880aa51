// Drum-sampler kits read by the converter: sample references resolved,
// each element's own attributes, a layer mapped into a zone by the kit's
// pitch, level and pan laws, status bits and routings, and seeded random
// kits (written by the kit writer the module's tests share) mapped as a
// python model of the mapping says.
#include "converter/drivers/DriverSetup.h"
#include "converter/files/PathUtil.h"
#include "converter/readers/kits/KitConversion.h"
#include "converter/readers/kits/KitText.h"
#include "converter/readers/kits/KitZoneMapping.h"

#include "tests/converter/ConverterTestSupport.h"
#include "tests/converter/WriterTestSupport.h"
#include "tests/converter/readers/kits/KitTestSupport.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>

namespace {

TEST(KitText, ReferencesResolveBesideInsideOrAboveTheKit)
{
    struct Case {
        const char16_t* reference;
        const char16_t* kit;
        const char16_t* path;
    } cases[] = {
        {u"kick.wav", u"D:\\Kits\\Rock.kit", u"D:\\Kits\\Rock samples\\kick.wav"},
        {u"..\\Shared\\snare.wav", u"C:\\Kits\\Rock.kit", u"C:\\Shared\\snare.wav"},
        {u"..\\..\\x.wav", u"C:\\a\\b\\Rock.kit", u"C:\\x.wav"},
        {u"Kick\\Kick1.wav", u"C:\\Kits\\Rock.kit", u"C:\\Kits\\Kick\\Kick1.wav"},
        {u"C:\\Samples\\hat.wav", u"C:\\Kits\\Rock.kit", u"C:\\Samples\\hat.wav"},
        {u"", u"C:\\Kits\\Rock.kit", u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResolvePercivoKitSample(c.reference, c.kit), c.path) << N(c.reference);
}

TEST(KitText, AnElementGivesItsOwnAttributesAndTellsAnUnclosedQuote)
{
    const std::u16string text = u"<SampleSlot index=\"3\" pan=\"0.25\" label=\"pitch=&quot;\" status=\"\" x y=1>"
                                u"<Sample file=\"a.wav\" lowVelo=\"5\"/></SampleSlot><SampleSlot index=\"4\" pitch=\"2\">";
    const KitElement cell = ReadKitElement(text, 0);
    ASSERT_TRUE(cell.closed);
    EXPECT_EQ(cell.attributes.size(), 4u);
    EXPECT_EQ(cell.Number(u"pan", 0.5), 0.25);
    // Not the text inside another value, nor the next cell's attribute.
    EXPECT_EQ(cell.Number(u"pitch", 1.0), 1.0);
    EXPECT_EQ(*cell.Find(u"status"), u"");
    EXPECT_EQ(cell.Find(u"lowVelo"), nullptr);

    const KitEntry layer = GetKitAttribute(text, KitLayerKey, 0);
    EXPECT_EQ(layer.value, u"a.wav");
    EXPECT_EQ(GetKitAttribute(text, KitLayerKey, layer.at + 1).at, KitNotFound);
    EXPECT_EQ(GetKitAttribute(text, KitCellKey, layer.at).at, text.rfind(KitCellKey));

    const std::u16string cut = u"<Sample file=\"a.wav lowVelo=0 />";
    EXPECT_FALSE(GetKitAttribute(cut, KitLayerKey, 0).closed);
    EXPECT_FALSE(ReadKitElement(cut, 0).closed);
    EXPECT_EQ(FindUnclosedKitQuote(cut), 0u);
    // A stray quote outside the elements read leaves every value closed.
    EXPECT_EQ(FindUnclosedKitQuote(u"<!-- a 12\" snare -->\n" + text), KitNotFound);
    EXPECT_FALSE(ReadKitElement(u"<SampleSlot index=\"1\" \"stray>", 0).closed);
}

// A layer of the sample "a" under a cell of the attributes, as a line.
std::string MapKitLayer(const std::string& attributes, const std::string& layer = "lowVelo=\"0\" highVelo=\"127\"")
{
    const std::u16string text = U("<SampleSlot index=\"0\" " + attributes + "><Sample file=\"a.wav\" " + layer + "/>");
    const FileTable table = {{u"C:\\no such folder\\a.wav", u"a", u"0", u"C:\\no such folder\\a.wav"}};
    CVantrelStruct zone;
    EXPECT_EQ(MapPercivoKitZone(zone, ReadKitElement(text, 0), ReadKitElement(text, text.find(KitLayerKey)), table, 0),
              2);
    return KitZoneLine(zone);
}

TEST(KitZoneMapping, CellAndLayerSettingsFollowTheKitsLaws)
{
    // Fields of KitZoneLine by position.
    enum { Row, File, LowKey, HighKey, LowVel, HighVel, Root, Coarse, Fine, Tracking, TrackingAmount, Reverse,
           Volume, Pan, OneShot, LoopMode, AmpIntensity, AmpSustain, PitchOn, PitchIntensity, VelocityToVolume,
           BendUp, BendDown, FirstModulation };
    struct Case {
        const char* attributes;
        std::map<int, std::string> fields;
    } cases[] = {
        // A cell that says nothing: middle C, untuned, unity level, centred,
        // a one-shot without envelope.
        {"", {{LowKey, "60"}, {HighKey, "60"}, {Root, "60"}, {Coarse, "0"}, {Fine, "0"}, {Volume, "0"}, {Pan, "0"},
              {Tracking, "0"}, {OneShot, "1"}, {LoopMode, "1"}, {PitchOn, "0"}, {VelocityToVolume, "50"}}},
        {"lowKey=\"36\" highKey=\"38\" rootKey=\"37\"", {{LowKey, "36"}, {HighKey, "38"}, {Root, "37"}}},
        {"lowKey=\"-4\" highKey=\"1000\" rootKey=\"200\"", {{LowKey, "0"}, {HighKey, "127"}, {Root, "127"}}},
        // The pitch is a frequency ratio: an octave a doubling, three
        // octaves each way at most.
        {"pitch=\"1\"", {{Coarse, "0"}, {Fine, "0"}}},
        {"pitch=\"2\"", {{Coarse, "12"}, {Fine, "0"}}},
        {"pitch=\"1.5\"", {{Coarse, "7"}, {Fine, "1"}}},
        {"pitch=\"8\"", {{Coarse, "36"}, {Fine, "0"}}},
        {"pitch=\"16\"", {{Coarse, "36"}, {Fine, "0"}}},
        {"pitch=\"0.125\"", {{Coarse, "-36"}, {Fine, "0"}}},
        {"pitch=\"0.5\"", {{Coarse, "-12"}, {Fine, "0"}}},
        {"pitch=\"0.99\"", {{Coarse, "0"}, {Fine, "-17"}}},
        {"pitch=\"0\"", {{Coarse, "-36"}, {Fine, "0"}}},
        {"pitch=\"nan\"", {{Coarse, "-36"}, {Fine, "0"}}},
        {"volume=\"1\"", {{Volume, "0"}}},
        {"volume=\"2\"", {{Volume, "3"}}},
        {"volume=\"0\"", {{Volume, "-3"}}},
        // A level below silence is held at 0, never made loud.
        {"volume=\"-0.5\"", {{Volume, "-3"}}},
        {"volume=\"-1\"", {{Volume, "-3"}}},
        {"pan=\"0.5\"", {{Pan, "0"}}},
        // The pan spans the zone's whole width.
        {"pan=\"1\"", {{Pan, "127"}}},
        {"pan=\"0\"", {{Pan, "-127"}}},
        {"pan=\"0.75\"", {{Pan, "63"}}},
        {"pan=\"2\"", {{Pan, "127"}}},
        {"status=\"8\"", {{Tracking, "1"}, {TrackingAmount, "100"}, {Reverse, "0"}}},
        {"status=\"16\"", {{Tracking, "0"}, {TrackingAmount, "0"}, {Reverse, "1"}}},
        {"status=\"2\" vsustain=\"90\" vattack=\"64\"", {{OneShot, "0"}, {LoopMode, "0"}, {AmpIntensity, "127"},
                                                      {AmpSustain, "90"}}},
        // The envelope's amount is a ratio as the pitch is: its three
        // octaves the full intensity.
        {"status=\"256\"", {{PitchOn, "1"}, {PitchIntensity, "127"}}},
        {"status=\"256\" pamount=\"1\"", {{PitchOn, "1"}, {PitchIntensity, "0"}}},
        {"status=\"256\" pamount=\"2\"", {{PitchIntensity, "42"}}},
        {"status=\"256\" pamount=\"0.125\"", {{PitchIntensity, "-127"}}},
        // Routing 2 of velocity to volume; pitch bend to pitch in half
        // semitones; others as slots; codes outside the kit's skipped.
        {"modSrc2=\"1\" modDest2=\"1\" modAmt2=\"50\"", {{VelocityToVolume, "63"}, {FirstModulation, ""}}},
        {"modSrc0=\"3\" modDest0=\"8\" modAmt0=\"24\"", {{BendUp, "12"}, {BendDown, "12"}}},
        {"modAmt7=\"-30\" modSrc7=\"5\" modDest7=\"11\"", {{FirstModulation, "6:41:-30"}}},
        {"modSrc1=\"2\" modDest1=\"9\" modAmt1=\"70\" modSrc4=\"2\" modDest4=\"9\" modAmt4=\"70\"",
         {{FirstModulation, "2:22:100"}}},
        {"modSrc1=\"6\" modDest1=\"9\" modAmt1=\"70\" modSrc2=\"4\" modDest2=\"13\" modAmt2=\"70\" modSrc3=\"4\" "
         "modDest3=\"2\" modAmt3=\"0\" modSrc8=\"4\" modDest8=\"2\" modAmt8=\"9\"",
         {{FirstModulation, ""}}},
        // Numbers far outside the kit's: keys held to the keyboard, nothing
        // else beyond what an integer holds.
        {"lowKey=\"-99999999999\" highKey=\"99999999999\" rootKey=\"nan\" pitch=\"99999999999\" "
         "volume=\"-99999999999\" pan=\"99999999999\" status=\"-1\" pamount=\"-99999999999\" modSrc0=\"3\" "
         "modDest0=\"8\" modAmt0=\"99999999999\" modSrc1=\"1\" modDest1=\"1\" modAmt1=\"-99999999999\"",
         {{LowKey, "0"}, {HighKey, "127"}, {Root, "0"}, {Coarse, "36"}, {Fine, "0"}, {Volume, "-3"}, {Pan, "127"},
          {PitchIntensity, "-127"}, {VelocityToVolume, "-127"}, {BendUp, "24"}}},
        // The routings count wherever the pan stands among them.
        {"modSrc0=\"4\" modDest0=\"3\" modAmt0=\"5\" pan=\"0.75\"", {{Pan, "63"}, {FirstModulation, "3:5:5"}}},
    };
    for (const Case& c : cases) {
        std::istringstream line(MapKitLayer(c.attributes));
        std::vector<std::string> words;
        for (std::string word; line >> word;)
            words.push_back(word);
        words.resize(std::max<std::size_t>(words.size(), FirstModulation + 1));
        for (const auto& [field, value] : c.fields)
            EXPECT_EQ(words[std::size_t(field)], value) << c.attributes << " field " << field;
    }
    // The layer gives the velocities; a layer without them plays them all.
    EXPECT_EQ(MapKitLayer("", "lowVelo=\"20\" highVelo=\"90\"").substr(0, 20), "0 a.wav 60 60 20 90 ");
    EXPECT_EQ(MapKitLayer("", "").substr(0, 20), "0 a.wav 60 60 0 127 ");
}

// A cell without its amplitude envelope plays its layers once through,
// whatever loop the sample holds; with the envelope the sample's loop
// plays.
TEST(KitZoneMapping, AOneShotCellIgnoresTheSamplesLoop)
{
    const ScratchFolder folder;
    RunPython("import struct\n"
              "frames = 1000\n"
              "data = b'\\0\\0' * frames\n"
              "fmt = struct.pack('<HHIIHH', 1, 1, 44100, 88200, 2, 16)\n"
              "smpl = struct.pack('<9I', 0, 0, 22676, 60, 0, 0, 0, 1, 0) + struct.pack('<6I', 0, 0, 100, 899, 0, 0)\n"
              "body = b'WAVE' + b'fmt ' + struct.pack('<I', 16) + fmt + b'smpl' + struct.pack('<I', len(smpl)) + smpl"
              " + b'data' + struct.pack('<I', len(data)) + data\n"
              "open('" + folder.Os("looped.wav") + "', 'wb').write(b'RIFF' + struct.pack('<I', len(body)) + body)\n");
    const std::u16string sample = folder.Path("looped.wav");
    const FileTable table = {{sample, u"looped", u"0", sample}};
    const auto loopMode = [&](const std::string& status) {
        const std::u16string text =
            U("<SampleSlot index=\"0\" status=\"" + status + "\"><Sample file=\"looped.wav\"/>");
        CVantrelStruct zone;
        MapPercivoKitZone(zone, ReadKitElement(text, 0), ReadKitElement(text, text.find(KitLayerKey)), table, 0);
        EXPECT_EQ(zone.sample.loopCount, 1) << status;
        return std::make_pair(zone.sample.loopMode, zone.oneShot);
    };
    EXPECT_EQ(loopMode("0"), std::make_pair(1, 1));
    EXPECT_EQ(loopMode("2"), std::make_pair(2, 0));
}

// The model of the mapping, read from the kit writer's attribute lists:
// one line per layer, as KitZoneLine writes it.
const char* const KitMappingModel = R"PY(
import math, sys
import numpy as np
sys.path.insert(0, 'SOURCE/tests/support')
import random_kits
f32 = np.float32
import os, random
frames, kits = random_kits.write_kits('FOLDER', COUNT, seed=77)
# The shared writer fills routing slots 0 to 5; slots 6 and 7 join here.
rng = random.Random(7)
for k, slots in enumerate(kits):
    for attrs, layers in slots:
        for n in (6, 7):
            for name, lo, hi in (('modSrc', 0, 6), ('modDest', 0, 13), ('modAmt', -100, 100)):
                if rng.random() < 0.7:
                    attrs.insert(rng.randint(0, len(attrs)), ('%s%d' % (name, n), str(rng.randint(lo, hi))))
    with open(os.path.join('FOLDER', 'k%d' % k, 'drums.kit'), 'w') as f:
        f.write(random_kits.kit_text([(attrs, layers, 0) for attrs, layers in slots]))

def trunc(v): return int(math.trunc(v))
# Ratios as octaves, held to three each way.
def octaves(r):
    r = float(f32(r))
    return math.log2(min(max(r, 0.125), 8.0)) if r > 0 else -3.0
SRC = {1: 1, 2: 2, 3: 4, 4: 3, 5: 6}
DEST = {1: 2, 2: 3, 3: 5, 4: 36, 5: 6, 6: 37, 7: 7, 8: 4, 9: 22, 10: 12, 11: 41, 12: 13}

for k, slots in enumerate(kits):
    print('K %d' % k)
    rows = []
    for attrs, layers in slots:
        for layer in layers:
            if layer[0] not in rows: rows.append(layer[0])
    for attrs, layers in slots:
        a = {}
        for name, value in attrs:
            a.setdefault(name, float(value) if name != 'label' else 0.0)
        get = lambda n, d: a.get(n, d)
        s = trunc(get('status', 0))
        cents = trunc(octaves(get('pitch', 1.0)) * 1200.0)
        coarse = trunc(cents / 100); fine = cents - coarse * 100
        kt = 1 if s & 8 else 0
        vol = trunc((max(get('volume', 1.0), 0.0) - 1) * 3)
        pan = max(-127, min(127, trunc((get('pan', 0.5) - 0.5) * 254)))
        one_shot, loop_mode, amp_sus = (0, 0, trunc(get('vsustain', 0))) if s & 2 else (1, 1, 127)
        pitch_on, pitch_int = (1, trunc(octaves(get('pamount', 8.0)) * 127.0 / 3.0)) if s & 256 else (0, 0)
        v2v, bend, mods = 50, 2.0, []
        for i in range(8):
            src, dst, amt = [trunc(get(n + str(i), 0)) for n in ('modSrc', 'modDest', 'modAmt')]
            if src not in SRC or dst not in DEST or amt == 0: continue
            src, dst = SRC[src], DEST[dst]
            if (src, dst) == (1, 2): v2v = trunc(amt * 1.27)
            elif (src, dst) == (4, 4): bend = max(-24.0, min(24.0, amt * 0.5))
            else:
                for m in mods:
                    if m[0] == src and m[1] == dst:
                        m[2] = max(-100, min(100, m[2] + amt)); break
                else: mods.append([src, dst, amt])
        clamp = lambda x: max(0, min(127, x))
        for file, lo, hi, lv in layers:
            print(' '.join(str(x) for x in [rows.index(file), file, clamp(trunc(get('lowKey', 60))),
                  clamp(trunc(get('highKey', 60))), lo, hi, clamp(trunc(get('rootKey', 60))), coarse, fine, kt,
                  100 * kt, 1 if s & 16 else 0, vol, pan, one_shot, loop_mode, 127, amp_sus, pitch_on, pitch_int,
                  v2v, '%g' % bend, '%g' % bend] + ['%d:%d:%d' % tuple(m) for m in mods]))
)PY";

std::string KitReplace(std::string text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

TEST(KitConversionModel, RandomKitsMapAsTheModelSays)
{
    constexpr int Kits = 24;
    ScratchFolder scratch;
    std::string script = KitReplace(KitMappingModel, "'FOLDER'", "'" + scratch.Os() + "'");
    script = KitReplace(script, "'SOURCE/", "'" VANTREL_SOURCE_DIR "/");
    std::istringstream printed(RunPython(KitReplace(script, "COUNT", std::to_string(Kits))));
    std::vector<std::vector<std::string>> expected;
    for (std::string line; std::getline(printed, line);) {
        if (line.rfind("K ", 0) == 0)
            expected.emplace_back();
        else if (!expected.empty())
            expected.back().push_back(line);
    }
    ASSERT_EQ(expected.size(), std::size_t(Kits));
    std::size_t zones = 0;
    for (int k = 0; k < Kits; ++k) {
        SCOPED_TRACE("kit " + std::to_string(k));
        const std::u16string kit = scratch.Path("k" + std::to_string(k) + "/drums.kit");
        const std::u16string text = U(ReadBytes(scratch.Os("k" + std::to_string(k) + "/drums.kit")));
        MissingSampleRequest request;
        request.sourceFolder = PathUtil::GetFolder(kit);
        request.sourceType = 263;
        request.targetType = 271;
        TextList folders;
        FileTable table;
        ASSERT_EQ(CollectPercivoKitSamples(text, kit, request, folders, table), 2);
        KitZoneRecorder writer;
        EXPECT_TRUE(AddPercivoKitZones(writer, text, kit, table));
        EXPECT_EQ(writer.lines, expected[std::size_t(k)]);
        zones += writer.lines.size();
        // Each sample found where the kit names it, as one row: the zones
        // refer to it by the name the file system gives its folder.
        for (const FileTableRow& row : table)
            EXPECT_EQ(row[0], scratch.Path("k" + std::to_string(k) + "/drums Samples/" + N(row[1]) + ".wav"));
    }
    EXPECT_GT(zones, std::size_t(2 * Kits));
}

TEST(KitConversionModel, RowsAreSharedFoundElsewhereAndGrowPastTheOldTable)
{
    ScratchFolder scratch;
    // "moved.wav" is not in "Rock samples" but beside the kit, where the
    // search finds it; "gone.wav" is nowhere and keeps its path.
    scratch.Write("Rock samples/a.wav", "RIFF");
    scratch.Write("moved.wav", "RIFF");
    std::string cells = KitCellText("lowKey=\"36\" highKey=\"36\"", KitLayerText("a.wav", 0, 63) +
                                                                      KitLayerText("moved.wav", 64, 127)) +
                        KitCellText("lowKey=\"38\" highKey=\"38\"", KitLayerText("gone.wav") + KitLayerText("a.wav"));
    for (int i = 0; i < 3001; ++i) {
        scratch.Write("Rock samples/many" + std::to_string(i) + ".wav", "");
        cells += KitCellText("", KitLayerText("many" + std::to_string(i) + ".wav"));
    }
    const std::u16string kit = scratch.Path("Rock.kit");
    const std::u16string text = U(KitDocument(cells));
    MissingSampleRequest request;
    request.sourceFolder = PathUtil::GetFolder(kit);
    request.sourceType = 263;
    request.targetType = 271;
    TextList folders;
    FileTable table;
    ASSERT_EQ(CollectPercivoKitSamples(text, kit, request, folders, table), 2);
    ASSERT_EQ(table.size(), 3004u);
    EXPECT_EQ(table[1][0], scratch.Path("moved.wav"));
    EXPECT_EQ(table[1][3], scratch.Path("Rock samples\\moved.wav"));
    EXPECT_EQ(table[2][0], scratch.Path("Rock samples\\gone.wav"));
    EXPECT_EQ(table[3003][2], u"3003");

    KitZoneRecorder writer;
    ASSERT_TRUE(AddPercivoKitZones(writer, text, kit, table));
    ASSERT_EQ(writer.lines.size(), 3005u);
    EXPECT_EQ(writer.lines[0].substr(0, 22), "0 a.wav 36 36 0 63 60 ");
    EXPECT_EQ(writer.paths[1], scratch.Path("moved.wav"));
    EXPECT_EQ(writer.lines[1].substr(0, 27), "1 moved.wav 36 36 64 127 60");
    EXPECT_EQ(writer.lines[2].substr(0, 27), "2 gone.wav 38 38 0 127 60 0");
    EXPECT_EQ(writer.lines[3].substr(0, 22), "0 a.wav 38 38 0 127 60");
    EXPECT_EQ(writer.lines[3004].substr(0, 17), "3003 many3000.wav");
}

// A kit makes an instrument only when the writer takes one of its zones: a
// layer whose row names no file is handed over and refused, and a kit of
// such layers alone has nothing to write.
TEST(KitConversionModel, AnInstrumentNeedsAZoneTheWriterTakes)
{
    ScratchFolder scratch;
    scratch.Write("Rock samples/a.wav", "RIFF");
    const std::u16string kit = scratch.Path("Rock.kit");
    const std::u16string text = U(KitDocument(KitCellText("", KitLayerText("a.wav") + KitLayerText("b.wav"))));
    const std::u16string a = scratch.Path("Rock samples\\a.wav");
    const std::u16string b = scratch.Path("Rock samples\\b.wav");
    struct Case {
        const char* name;
        FileTable table;
        bool written;
    };
    const Case cases[] = {
        {"every layer found", {{a, u"a", u"0", a}, {b, u"b", u"1", b}}, true},
        {"one layer without a file", {{a, u"a", u"0", a}, {u"", u"b", u"1", b}}, true},
        {"no layer with a file", {{u"", u"a", u"0", a}, {u"", u"b", u"1", b}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto writer = MakeWriter(FirstGenerationDialect);
        writer->SetFileTable(c.table);
        EXPECT_EQ(AddPercivoKitZones(*writer, text, kit, c.table), c.written);
    }
}

} // namespace
