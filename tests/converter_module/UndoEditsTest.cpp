// The undo history as the editor uses it, on an instrument that the built
// converter made from TimGM6mb: twenty recorded edits of several kinds, each
// state undone to and redone back compared with an instrument file written
// right after its edit (the XML behind the 170-byte header, inflated by
// python's zlib), the editor's own settings kept over a restore, and a note
// rendered at the base bit for bit as before the first edit.
#include "tests/converter_module/ConvertedBank.h"

#include "engine/model/Group.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentSlot.h"
#include "engine/core/UndoHistory.h"
#include "engine/model/Zone.h"
#include "formats/PatchFileLayer.h"
#include "gp/src/Paths/Path.h"
#include "samples/core/Sample.h"
#include "tests/formats/UndoFolderScope.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/Commands.h"
#include "tests/support/ExternalTools.h"
#include "VantrelUI/base/Preferences.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

// Compares each pair of instrument files by the XML behind their headers;
// prints one line per pair that differs and then "compared N".
const char* const CompareInstrumentXml = R"py(
import sys, zlib
pairs = sys.argv[1:]
differ = 0
for i in range(0, len(pairs), 2):
    texts = []
    for name in pairs[i:i + 2]:
        data = open(name, 'rb').read()
        texts.append(zlib.decompress(data[170:]))
    if texts[0] != texts[1]:
        differ += 1
        print('differs:', pairs[i], pairs[i + 1], len(texts[0]), len(texts[1]))
print('compared', len(pairs) // 2)
)py";

struct UndoEdit {
    int32_t action, detail1, detail2;
    std::function<void(Engine&, Instrument&)> apply;
};

// The instrument's volume, pan and tune are edited as the editor's controls
// edit them: through the engine's parameter write, in native units.
void WriteInstrumentValue(Engine& engine, int32_t id, float value)
{
    engine.SetParameter(0, id, ValueForm::Native, value, 0, -1, 0, false, false);
}

std::vector<UndoEdit> TwentyEdits()
{
    return {
        {0, 100, 1, [](Engine& e, Instrument& i) { WriteInstrumentValue(e, 138, i.volume * 0.5f); }},
        {0, 100, 2, [](Engine& e, Instrument&) { WriteInstrumentValue(e, 139, 0.25f); }},
        {0, 100, 1, [](Engine& e, Instrument& i) { WriteInstrumentValue(e, 138, i.volume * 0.5f); }},
        {0, 100, 3, [](Engine& e, Instrument&) { WriteInstrumentValue(e, 140, 1.5f); }},
        {32, 0, 0, [](Engine&, Instrument& i) { i.instrumentAuthor = String("Someone"); }},
        {32, 0, 0, [](Engine&, Instrument& i) { i.instrumentCredits = String("Credits & thanks"); }},
        {32, 0, 0, [](Engine&, Instrument& i) { i.instrumentURL = String("http://example.org/x?a=1"); }},
        {32, 0, 0, [](Engine&, Instrument& i) { i.instrumentCat1 = 3; }},
        {19, 0, 0, [](Engine&, Instrument& i) { i.AddGroup(-1); }},
        {13, 0, 0, [](Engine&, Instrument& i) { i.GetGroup(i.GetGroupCount() - 1)->name = String("added <group>"); }},
        {15, 0, 0,
         [](Engine& e, Instrument& i) {
             // A zone plays a sample, here the first zone's.
             int32_t z = i.AddZone(i.GetGroupCount() - 1);
             e.LoadZoneSample(0, z, i.GetZone(0)->sample->filePath, Path(), false, false, false);
         }},
        {13, 0, 0,
         [](Engine&, Instrument& i) {
             Zone* zone = i.GetZone(i.GetZoneCount() - 1);
             zone->lowKey = 20;
             zone->highKey = 30;
         }},
        {0, 101, 1, [](Engine&, Instrument& i) { i.GetGroup(0)->volume = 0.5f; }},
        {0, 101, 2, [](Engine&, Instrument& i) { i.GetGroup(0)->pan = -0.5f; }},
        {17, 0, 0, [](Engine&, Instrument& i) { i.AddGroup(0); }},
        {13, 0, 0, [](Engine&, Instrument& i) { i.GetZone(0)->zoneVolume = 0.75f; }},
        {18, 0, 0, [](Engine&, Instrument& i) { i.MoveZoneToGroup(i.GetZoneCount() - 1, 0); }},
        {8, 0, 0, [](Engine&, Instrument& i) { i.GetZone(0)->sampleStart += 16; }},
        {14, 0, 0, [](Engine&, Instrument& i) { i.RemoveZone(i.GetZoneCount() - 1); }},
        {0, 100, 4, [](Engine&, Instrument& i) { i.transpose = 2; }},
    };
}

TEST(UndoEdits, EveryStateOfTwentyEditsComesBackAndTheBaseSoundsAsBefore)
{
    ScratchFolder work;
    std::filesystem::create_directories(work / "install/default");
    const UndoFolderScope undo(work / "install");
    UndoHistory& history = GetUndoHistory();
    ASSERT_TRUE(history.HasFolder());

    const ConvertedBank bank = ConvertBank("/usr/share/sounds/sf2/TimGM6mb.sf2", work / "bank");
    ASSERT_FALSE(bank.instruments.empty());
    ConvertedPlayer player(44100);
    Engine& engine = *player.engine;
    ASSERT_EQ(player.Load(0, bank.instruments.front()), 0);
    const uint32_t owner = engine.GetUndoOwner();
    // The load started the history.
    ASSERT_TRUE(history.HasHistory(owner, 0));
    const std::vector<ConvertedMidiEvent> note = {{0, 0x90, 60, 100}, {8000, 0x80, 60, 0}};
    const std::vector<float> before = player.Play(note, 20000);

    auto written = [&](const std::string& name) {
        const std::string file = work / name;
        EXPECT_EQ(engine.WriteInstrumentFile(0, NativePath(file)), 0) << name;
        return file;
    };
    std::vector<std::string> states = {written("state0.vqi")};
    const std::vector<UndoEdit> edits = TwentyEdits();
    for (std::size_t k = 0; k < edits.size(); ++k) {
        edits[k].apply(engine, *engine.rack.GetInstrument(0));
        engine.RecordUndoStep(0, edits[k].action, edits[k].detail1, edits[k].detail2);
        states.push_back(written("state" + std::to_string(k + 1) + ".vqi"));
    }
    ASSERT_EQ(history.GetStepCount(owner, 0), 20);
    // The parameter writes reached the instrument.
    EXPECT_EQ(engine.rack.GetInstrument(0)->pan, 0.25f);
    EXPECT_EQ(engine.rack.GetInstrument(0)->tune, 1.5f);

    std::vector<std::string> pairs;
    for (int32_t k = 19; k >= 0; --k) {
        ASSERT_TRUE(engine.RestoreUndoStep(0, -1)) << k;
        pairs.push_back(states[std::size_t(k)]);
        pairs.push_back(written("undone" + std::to_string(k) + ".vqi"));
    }
    const std::vector<float> after = player.Play(note, 20000);
    for (int32_t k = 1; k <= 20; ++k) {
        ASSERT_TRUE(engine.RestoreUndoStep(0, 1)) << k;
        pairs.push_back(states[std::size_t(k)]);
        pairs.push_back(written("redone" + std::to_string(k) + ".vqi"));
    }
    std::string arguments;
    for (const std::string& file : pairs)
        arguments += " '" + file + "'";
    const std::string script = work / "compare.py";
    WriteBytes(script, CompareInstrumentXml);
    EXPECT_EQ(RunCommand("/usr/bin/python3 '" + script + "'" + arguments), "compared 40\n");
    ASSERT_EQ(after.size(), before.size());
    EXPECT_TRUE(after == before);
    EXPECT_GT(std::abs(before[1000]) + std::abs(before[2001]) + std::abs(before[3002]), 0.0f);

    // The editor's name, editor-open flags and the slot's channel stay.
    Instrument* edited = engine.rack.GetInstrument(0);
    edited->name = String("Named in the editor");
    edited->editorOpenGroup = !edited->editorOpenGroup;
    const bool groupOpen = edited->editorOpenGroup;
    engine.rack.midiChannel[0] = 12;
    ASSERT_TRUE(engine.RestoreUndoStep(0, -20));
    EXPECT_STREQ(engine.rack.GetInstrument(0)->name.Text(), "Named in the editor");
    EXPECT_EQ(engine.rack.GetInstrument(0)->editorOpenGroup, groupOpen);
    EXPECT_EQ(engine.rack.midiChannel[0], 12);
}

} // namespace
