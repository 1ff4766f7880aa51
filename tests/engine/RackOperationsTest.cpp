// The rack and instrument operations of the engine that load nothing: names
// and descriptive information, save paths, stepping through a folder's patch
// files, empty banks, deleting and unloading, with the editor's busy count in
// pairs and the status line cleared where the rack changes.
#include "engine/model/Group.h"
#include "engine/model/Zone.h"
#include "tests/engine/EditorRecorder.h"
#include "tests/engine/EngineFixture.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "VantrelUI/base/Preferences.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// A String without text gives a null pointer, which std::string must not be built from, so it
// compares as empty text.
std::string RackText(const String& text) { return text.Text() != nullptr ? text.Text() : ""; }

std::string RackNative(const Path& path) { return path.ToNativeText(); }

Path RackPath(const std::string& text)
{
    Path path;
    path.SetFromNativeText(text.c_str());
    return path;
}

TEST(RackOperations, NamesAndDescriptiveInformation)
{
    auto engine = MakeEngine();
    // Addresses count 128 programs to a slot, so 130 is program 2 of slot 1.
    Instrument* instrument = AddInstrument(*engine, 130);
    instrument->EnsureGroup();
    engine->rack.modified = false;
    instrument->modified = false;

    // Instrument names and information do not mark anything modified.
    engine->SetInstrumentName(130, "Grand");
    EXPECT_EQ(RackText(engine->GetInstrumentName(130)), "Grand");
    // The credits come back whole, while the longer author text comes back shortened to
    // "Somebody".
    engine->SetInstrumentCredits(130, "recorded in a hall", "Somebody Else");
    EXPECT_EQ(RackText(instrument->instrumentCredits), "recorded in a hall");
    EXPECT_EQ(RackText(instrument->instrumentAuthor), "Somebody");
    // A null text leaves the stored one as it was.
    engine->SetInstrumentCredits(130, nullptr, nullptr);
    EXPECT_EQ(RackText(instrument->instrumentAuthor), "Somebody");
    std::string url(100, 'u');
    // The address text is cut to 85 characters, and -1 stands for a category that is not to
    // change.
    engine->SetInstrumentInfo(130, url.c_str(), -1, -1, -1);
    EXPECT_EQ(RackText(instrument->instrumentURL), std::string(85, 'u'));
    instrument->instrumentCat1 = 1;
    instrument->instrumentCat3 = 7;
    // Just the second category is given, so the first, the third and the address text must keep
    // their values.
    engine->SetInstrumentInfo(130, nullptr, -1, 3, -1);
    EXPECT_EQ(instrument->instrumentCat1, 1);
    EXPECT_EQ(instrument->instrumentCat2, 3);
    EXPECT_EQ(instrument->instrumentCat3, 7);
    EXPECT_EQ(RackText(instrument->instrumentURL), std::string(85, 'u'));
    engine->SetInstrumentIconIndex(130, 12);
    EXPECT_EQ(instrument->catIconIdx, 12);
    EXPECT_FALSE(instrument->modified);
    EXPECT_FALSE(engine->rack.modified);

    // A group name marks the instrument; an index outside its list names
    // nothing.
    engine->SetGroupName(130, 0, "strings");
    EXPECT_EQ(RackText(instrument->GetGroup(0)->name), "strings");
    EXPECT_TRUE(instrument->modified);
    engine->SetGroupName(130, 1, "nothing");
    engine->SetGroupName(130, -1, "nothing");
    EXPECT_EQ(instrument->GetGroupCount(), 1);
    EXPECT_EQ(RackText(instrument->GetGroup(0)->name), "strings");

    engine->SetMultiName("Session");
    EXPECT_EQ(RackText(engine->rack.name), "Session");
    EXPECT_TRUE(engine->rack.modified);

    // Empty programs, addresses outside the rack and instruments without a
    // name.
    for (int32_t address : {131, -1, -130, 8192 + 2, 9000}) {
        // 8192 is 64 slots of 128 programs, so 8192 + 2 lies past the rack and must not wrap round
        // to slot 0. The setters have to return without creating an instrument, or the name read
        // below would no longer be the placeholder.
        engine->SetInstrumentName(address, "x");
        engine->SetInstrumentCredits(address, "x", "x");
        engine->SetInstrumentInfo(address, "x", 1, 1, 1);
        engine->SetInstrumentIconIndex(address, 3);
        engine->SetGroupName(address, 0, "x");
        EXPECT_EQ(RackText(engine->GetInstrumentName(address)), "Empty Instrument") << address;
    }
    // A loaded instrument with an empty name reads the same as an empty program, so this name does
    // not tell whether a program is in use.
    instrument->name = String();
    EXPECT_EQ(RackText(engine->GetInstrumentName(130)), "Empty Instrument");
}

// The extension flag decides whether the file ending is appended; the replacement of characters in
// the name is the same either way.
struct SavePathCase {
    const char* name;
    bool extension;
    const char* expected;
};

TEST(RackOperations, SavePathsComeFromTheNames)
{
    auto engine = MakeEngine();
    Instrument* instrument = AddInstrument(*engine, 3 * 128 + 5);
    // The folder comes from the slot's patch path and the file name from the instrument. Slash and
    // colon in the name become underscores, so a name cannot lead into another folder.
    engine->rack.GetSlot(3)->SetPatchPath(RackPath("/library/pianos/"));
    const SavePathCase cases[] = {
        {"Keys/Mallets: soft", true, "/library/pianos/Keys_Mallets_ soft.vqi"},
        {"Keys/Mallets: soft", false, "/library/pianos/Keys_Mallets_ soft"},
        // A dot in the name is part of it: two versions keep two files.
        {"Bass 1.2", true, "/library/pianos/Bass 1.2.vqi"},
        {"", true, "/library/pianos/Empty Instrument.vqi"},
    };
    for (const SavePathCase& c : cases) {
        instrument->name = String(c.name);
        EXPECT_EQ(RackNative(engine->GetInstrumentFilePath(3 * 128 + 5, c.extension)), c.expected) << c.name;
    }
    // Program 6 of slot 3 is empty, yet the path still uses the slot's folder, with the
    // placeholder as the file name.
    EXPECT_EQ(RackNative(engine->GetInstrumentFilePath(3 * 128 + 6, true)), "/library/pianos/Empty Instrument.vqi");

    // A slot of one instrument has no bank path; a bank has one.
    EXPECT_TRUE(engine->GetBankFilePath(3, true).IsEmpty());
    EXPECT_TRUE(engine->GetBankFilePath(7, true).IsEmpty());
    EXPECT_TRUE(engine->GetBankFilePath(-1, true).IsEmpty());
    // Slot 0 is free because the one instrument sits in slot 3, so the new bank lands there.
    ASSERT_EQ(engine->AddEmptyBank(), 0);
    engine->rack.GetSlot(0)->SetPatchPath(RackPath("/banks/"));
    EXPECT_EQ(RackNative(engine->GetBankFilePath(0, true)), "/banks/Empty Bank.vqb");
    engine->rack.GetSlot(0)->name = String("Drums?");
    EXPECT_EQ(RackNative(engine->GetBankFilePath(0, false)), "/banks/Drums_");

    // A multi belongs to no slot, so its folder comes from the engine's last patch path.
    engine->lastPatchPath = RackPath("/multis/");
    EXPECT_EQ(RackNative(engine->GetMultiFilePath(true)), "/multis/Empty Multi.vqm");
    engine->SetMultiName("Live *set*");
    EXPECT_EQ(RackNative(engine->GetMultiFilePath(true)), "/multis/Live _set_.vqm");
}

// An empty expected text means that no file is found. That includes a folder with a single file of
// the type, where stepping does not return the current file itself.
struct SteppingCase {
    const char* current;
    bool forward;
    const char* expected;
};

TEST(RackOperations, SteppingThroughTheFolderWrapsAround)
{
    ScratchFolder scratch;
    // The folder d.vqi is named like a patch and would sort after b.vqi. Stepping forward from
    // b.vqi must wrap to C.VQI instead of stopping at it.
    std::filesystem::create_directories(scratch / "many/d.vqi");
    std::filesystem::create_directories(scratch / "one");
    // The listing is in name order, capitals first; hidden files are not
    // listed.
    for (const char* file : {"many/a.vqi", "many/b.vqi", "many/C.VQI", "many/.hidden.vqi", "many/x.vqm",
                             "many/y.vqm", "many/z.wav", "one/only.vqi", "one/m1.vqm", "one/m2.vqm", "one/m3.vqm"})
        scratch.WriteFile(file, "patch");
    auto engine = MakeEngine();
    // Stepping stays within the type of the current file: the .vqi files run C.VQI, a, b whatever
    // the case of their ending, and the .vqm files form a ring of their own.
    const SteppingCase cases[] = {
        {"many/C.VQI", true, "many/a.vqi"},
        {"many/a.vqi", true, "many/b.vqi"},
        {"many/b.vqi", true, "many/C.VQI"},
        {"many/C.VQI", false, "many/b.vqi"},
        {"many/b.vqi", false, "many/a.vqi"},
        // A file that is not in the listing steps to its ends.
        {"many/.hidden.vqi", true, "many/C.VQI"},
        {"many/.hidden.vqi", false, "many/b.vqi"},
        {"many/x.vqm", true, "many/y.vqm"},
        {"many/x.vqm", false, "many/y.vqm"},
        {"one/only.vqi", true, ""},
        {"one/only.vqi", false, ""},
        {"one/m3.vqm", true, "one/m1.vqm"},
        // No patch type, a missing file.
        {"many/z.wav", true, ""},
        {"many/gone.vqi", true, ""},
    };
    for (const SteppingCase& c : cases) {
        Path found = engine->FindPatchFileInFolder(RackPath(scratch / c.current), c.forward);
        // An empty expectation must stay empty, as joining it to the scratch folder would give the
        // folder's own path.
        std::string expected = *c.expected != 0 ? scratch / c.expected : "";
        EXPECT_EQ(RackNative(found), expected) << c.current << (c.forward ? " forward" : " backward");
    }
    // A relative path and the empty path.
    Path relative = Path::ConstructFromText(String("a.vqi"), false);
    EXPECT_TRUE(engine->FindPatchFileInFolder(relative, true).IsEmpty());
    EXPECT_TRUE(engine->FindPatchFileInFolder(Path(), true).IsEmpty());
}

TEST(RackOperations, EmptyBankTakesTheLowestEmptySlot)
{
    auto engine = MakeEngine();
    AddInstrument(*engine, 0);
    AddInstrument(*engine, 128);
    engine->rack.modified = false;
    // Stale send levels are left in the slot the bank is about to take, to show that they are
    // reset.
    for (float& level : engine->rack.auxSendLevel[2])
        level = 0.5f;
    ShowLoaderStatus(*engine);
    EXPECT_EQ(engine->AddEmptyBank(), 2);
    // A slot of programs that takes no settings from the next bank element
    // read into it.
    InstrumentSlot* bank = engine->rack.GetSlot(2);
    EXPECT_EQ(bank->state, SlotMultiProgram);
    EXPECT_FALSE(bank->readParameters);
    for (float level : engine->rack.auxSendLevel[2])
        EXPECT_EQ(level, 0.0f);
    EXPECT_TRUE(engine->rack.modified);
    EXPECT_TRUE(StatusCleared(*engine));

    // A full rack changes nothing.
    for (int32_t s = 3; s < InstrumentRack::SlotCount; ++s)
        AddInstrument(*engine, s * 128);
    // Lowered after the slots are filled, so that a raised flag could come from nothing but the
    // refused bank.
    engine->rack.modified = false;
    EXPECT_EQ(engine->AddEmptyBank(), -1);
    EXPECT_FALSE(engine->rack.modified);
}

TEST(RackOperations, DeletingAndUnloadingEmptyTheSlot)
{
    auto engine = MakeEngine();
    // The only instrument of slot 4, shown in the editor.
    AddInstrument(*engine, 4 * 128 + 9);
    InstrumentSlot* single = engine->rack.GetSlot(4);
    // Volume and name are changed first, so that the return to the defaults can be seen.
    single->volume = 0.25f;
    single->name = String("kept?");
    engine->rack.editedAddress = 4 * 128 + 9;
    // Held and released keys are planted under both first indices, since deleting has to clear the
    // key states in both.
    engine->keyStates[0][60].velocity = 90;
    engine->keyStates[1][61].released = 1;
    engine->rack.modified = false;
    ShowLoaderStatus(*engine);
    {
        // The recorder lives for this scope. A depth of 0 with one raise shows that the busy count
        // went up once and came down again.
        AttachedEditorRecorder attached(*engine);
        EXPECT_EQ(engine->DeleteInstrument(4 * 128 + 9), 0);
        EXPECT_EQ(attached.gui.depth, 0);
        EXPECT_EQ(attached.gui.raised, 1);
    }
    EXPECT_EQ(single->state, SlotEmpty);
    EXPECT_TRUE(single->usedPrograms.empty());
    // The emptied slot takes its volume from the preferences, not from a fixed gain.
    EXPECT_FLOAT_EQ(single->volume, GetPreferences().GetDefaultVolumeGain());
    EXPECT_EQ(RackText(single->name), "");
    // The deleted instrument was the one being edited, so the editor must not keep its address.
    EXPECT_EQ(engine->rack.editedAddress, -1);
    EXPECT_EQ(engine->keyStates[0][60].velocity, 0);
    EXPECT_EQ(engine->keyStates[1][61].released, 0);
    EXPECT_TRUE(engine->rack.modified);
    EXPECT_TRUE(StatusCleared(*engine));

    // One program of a bank: the bank stays, and so does the editor's focus
    // on another slot.
    ASSERT_EQ(engine->AddEmptyBank(), 0);
    engine->rack.CreateInstrument(2, false);
    engine->rack.CreateInstrument(7, false);
    engine->rack.GetSlot(0)->name = String("Kit");
    engine->rack.editedAddress = 128 * 6;
    // Address 7 is program 7 of slot 0. Program 2 remains, so the slot keeps its state and name,
    // unlike slot 4 above, which lost its last instrument.
    EXPECT_EQ(engine->DeleteInstrument(7), 0);
    EXPECT_EQ(engine->rack.GetSlot(0)->state, SlotMultiProgram);
    EXPECT_EQ(engine->rack.GetSlot(0)->usedPrograms, (std::vector<int16_t>{2}));
    EXPECT_EQ(RackText(engine->rack.GetSlot(0)->name), "Kit");
    EXPECT_EQ(engine->rack.editedAddress, 128 * 6);

    // An empty program: nothing at all.
    engine->rack.modified = false;
    engine->statusTextChanged = false;
    // Deleting nothing still returns 0, so the result does not tell whether an instrument was
    // there.
    EXPECT_EQ(engine->DeleteInstrument(8), 0);
    EXPECT_EQ(engine->DeleteInstrument(-1), 0);
    EXPECT_FALSE(engine->rack.modified);
    EXPECT_FALSE(engine->statusTextChanged);

    // Unloading the bank: every program, then the slot's settings.
    engine->rack.editedAddress = 2;
    EXPECT_EQ(engine->UnloadSlot(0), 0);
    EXPECT_EQ(engine->rack.GetSlot(0)->state, SlotEmpty);
    EXPECT_TRUE(engine->rack.GetSlot(0)->usedPrograms.empty());
    EXPECT_EQ(RackText(engine->rack.GetSlot(0)->name), "");
    // Back to true, which undoes what AddEmptyBank set, so the next bank element read into the
    // slot brings its settings again.
    EXPECT_TRUE(engine->rack.GetSlot(0)->readParameters);
    EXPECT_EQ(engine->rack.editedAddress, -1);
    EXPECT_TRUE(engine->rack.modified);
    EXPECT_TRUE(StatusCleared(*engine));
    // A count left above zero would mean a suspension without its matching resume.
    for (int32_t s = 0; s < InstrumentRack::SlotCount; ++s)
        EXPECT_EQ(engine->rack.GetSlot(s)->suspendCount, 0) << s;
}

// With wholeSlot the address is a slot number, otherwise a program address, and -1 selects the
// whole rack. So 1 with wholeSlot covers 128 and 133, programs 0 and 5 of slot 1.
struct ZoneMapCase {
    int32_t address;
    bool wholeSlot;
    // Which of the instruments at 128, 133 and 256 get their maps again.
    bool rebuilt[3];
};

TEST(RackOperations, ZoneMapsAreRebuiltForTheSelection)
{
    const int32_t addresses[] = {128, 133, 256};
    const ZoneMapCase cases[] = {
        {128, false, {true, false, false}},
        {133, false, {false, true, false}},
        {1, true, {true, true, false}},
        {2, true, {false, false, true}},
        {-1, false, {true, true, true}},
        // An empty program and a slot outside the rack rebuild nothing.
        {129, false, {false, false, false}},
        {70, true, {false, false, false}},
    };
    for (const ZoneMapCase& c : cases) {
        // Each case gets its own engine, or maps built by an earlier case would pass for rebuilt
        // ones.
        auto engine = MakeEngine();
        for (int32_t address : addresses) {
            Instrument* instrument = AddInstrument(*engine, address);
            instrument->EnsureGroup();
            ASSERT_EQ(instrument->AddZone(0), 0);
            Zone* zone = instrument->GetZone(0);
            // The key range is written straight into the zone, so the maps know nothing of it
            // until they are rebuilt.
            zone->lowKey = 60;
            zone->highKey = 64;
        }
        engine->RebuildZoneMaps(c.address, c.wholeSlot);
        for (int i = 0; i < 3; ++i) {
            const Instrument* instrument = engine->rack.GetInstrument(addresses[i]);
            // Key 62 lies inside 60 to 64, so it has zones in the map exactly when the instrument
            // was rebuilt.
            EXPECT_EQ(instrument->GetKeyZones(62) != nullptr, c.rebuilt[i])
                << c.address << (c.wholeSlot ? " slot" : "") << " instrument " << addresses[i];
            EXPECT_EQ(instrument->groupZoneIndex.empty(), !c.rebuilt[i]);
        }
        EXPECT_FALSE(engine->IsSuspended());
        for (int32_t s = 0; s < InstrumentRack::SlotCount; ++s)
            EXPECT_EQ(engine->rack.GetSlot(s)->suspendCount, 0);
    }
}

TEST(RackOperations, StatusLineKeepsItsFirst255Characters)
{
    auto engine = MakeEngine();
    std::string text(300, 's');
    // Index 254 is the last of the 255 characters kept, so a cut one character too early would
    // lose the 'e'.
    text[254] = 'e';
    engine->PostStatusText(text.c_str());
    EXPECT_EQ(std::string(engine->statusText), text.substr(0, 255));
    EXPECT_TRUE(engine->statusTextChanged);
    engine->PostStatusText("short");
    EXPECT_EQ(std::string(engine->statusText), "short");
    // The terminator of "short" is at index 5. A zero at index 6, where the long text had an 's',
    // shows that the old text is cleared past the terminator too.
    EXPECT_EQ(engine->statusText[6], 0);
    EXPECT_EQ(engine->statusText[255], 0);
}

} // namespace
