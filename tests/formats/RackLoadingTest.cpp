// The rack operations that load patch files: the default instrument with
// and without its file, loading from the editor and the new multi, each with
// the editor's busy count in pairs and the status line cleared.
#include "engine/core/Engine.h"
#include "engine/core/UndoHistory.h"
#include "formats/PatchFileLayer.h"
#include "gp/src/Common/MessageBox.h"
#include "tests/engine/EditorRecorder.h"
#include "tests/engine/EngineFixture.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "VantrelUI/base/Preferences.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// Points the installation folder at a scratch folder (with its "default"
// folder) while it lives.
class RackInstallFolder {
public:
    explicit RackInstallFolder(const std::string& folder) : kept_(GetPreferences().installDir)
    {
        std::filesystem::create_directories(folder + "/default");
        GetPreferences().installDir = String((folder + "/").c_str());
    }
    ~RackInstallFolder() { GetPreferences().installDir = kept_; }
    RackInstallFolder(const RackInstallFolder&) = delete;
    RackInstallFolder& operator=(const RackInstallFolder&) = delete;

private:
    String kept_;
};

// Records the messages shown while it lives; each box takes its default.
class RackMessages {
public:
    RackMessages()
    {
        texts.clear();
        OV::GP::SetMessagePresenter(&Present);
    }
    ~RackMessages() { OV::GP::SetMessagePresenter(nullptr); }
    RackMessages(const RackMessages&) = delete;
    RackMessages& operator=(const RackMessages&) = delete;

    static inline std::vector<std::string> texts;

private:
    static int Present(const char*, const char* text, const int* buttons, int, int defaultButton, int)
    {
        texts.push_back(text);
        return buttons[defaultButton];
    }
};

std::string RackText(const String& text) { return text.Text() != nullptr ? text.Text() : ""; }

std::string RackNative(const Path& path) { return path.ToNativeText(); }

Path RackPath(const std::string& text)
{
    Path path;
    path.SetFromNativeText(text.c_str());
    return path;
}

// An instrument file written by another engine: named, at full volume, with
// the given number of groups.
void WriteRackInstrumentFile(const std::string& file, const char* name, int groups)
{
    auto writer = MakeEngine();
    Instrument* instrument = AddInstrument(*writer, 0);
    ASSERT_NE(instrument, nullptr);
    instrument->EnsureGroup();
    while (instrument->GetGroupCount() < groups)
        ASSERT_GE(instrument->AddGroup(-1), 0);
    instrument->name = String(name);
    instrument->volume = 1.0f;
    ASSERT_EQ(writer->WriteInstrumentFile(0, RackPath(file)), 0);
}

struct DefaultInstrumentCase {
    const char* label;
    // The file in the preset folder: none, a patch, bytes that are none.
    int file;
    // Groups of an instrument already at the address (0: none).
    int existingGroups;
    const char* name;
    int groups;
};

TEST(RackLoading, DefaultInstrumentWithAndWithoutItsFile)
{
    const DefaultInstrumentCase cases[] = {
        {"no file", 0, 0, "Empty Instrument", 1},
        {"patch", 1, 0, "House Piano", 3},
        {"patch over an instrument", 1, 2, "House Piano", 3},
        {"unreadable file", 2, 0, "Empty Instrument", 1},
        {"unreadable file over an instrument", 2, 4, "Empty Instrument", 1},
    };
    for (const DefaultInstrumentCase& c : cases) {
        SCOPED_TRACE(c.label);
        ScratchFolder scratch;
        RackInstallFolder install(scratch.Path());
        std::string file = scratch / "default/vantrel_def.vqi";
        if (c.file == 1)
            WriteRackInstrumentFile(file, "House Piano", 3);
        else if (c.file == 2)
            scratch.WriteFile("default/vantrel_def.vqi", "no patch header here");
        auto engine = MakeEngine();
        const int32_t address = 5 * 128 + 3;
        InstrumentSlot* slot = engine->rack.GetSlot(5);
        if (c.existingGroups > 0) {
            Instrument* existing = AddInstrument(*engine, address);
            existing->name = String("Old");
            existing->EnsureGroup();
            while (existing->GetGroupCount() < c.existingGroups)
                existing->AddGroup(-1);
        }
        slot->SetPatchPath(RackPath("/somewhere/"));
        slot->hasBeenSaved = true;
        engine->rack.modified = false;
        ShowLoaderStatus(*engine);
        RackMessages messages;
        {
            AttachedEditorRecorder attached(*engine);
            engine->CreateDefaultInstrument(address);
            EXPECT_EQ(attached.gui.depth, 0);
            EXPECT_FALSE(attached.gui.underflow);
            EXPECT_GE(attached.gui.raised, 1);
            // The editor drops the slot's pictures before anything loads
            // (a load then shows those of its instrument).
            ASSERT_GE(attached.gui.pictures.size(), 2u);
            EXPECT_EQ(attached.gui.pictures[0], "wallpaper 5 cleared busy 1");
            EXPECT_EQ(attached.gui.pictures[1], "icon 5 cleared busy 1");
        }
        Instrument* instrument = engine->rack.GetInstrument(address);
        ASSERT_NE(instrument, nullptr);
        EXPECT_EQ(RackText(engine->GetInstrumentName(address)), c.name);
        EXPECT_EQ(instrument->GetGroupCount(), c.groups);
        EXPECT_FLOAT_EQ(instrument->volume, GetPreferences().GetDefaultVolumeGain());
        EXPECT_NE(instrument->volume, 1.0f);
        EXPECT_EQ(slot->state, SlotSingleProgram);
        EXPECT_TRUE(slot->GetPatchPath().IsEmpty());
        EXPECT_FALSE(slot->hasBeenSaved);
        EXPECT_TRUE(engine->rack.modified);
        EXPECT_TRUE(StatusCleared(*engine));
        EXPECT_EQ(slot->suspendCount, 0);
        // Only the load may report a bad file; a good one or none loads
        // without a word.
        if (c.file != 2) {
            EXPECT_TRUE(messages.texts.empty());
        }
    }
}

TEST(RackLoading, DefaultInstrumentTakesTheLowestEmptySlot)
{
    ScratchFolder scratch;
    RackInstallFolder install(scratch.Path());
    auto engine = MakeEngine();
    AddInstrument(*engine, 0);
    AddInstrument(*engine, 128);
    engine->rack.slotFlags[2] |= SlotMuted;
    for (float& level : engine->rack.auxSendLevel[2])
        level = 0.7f;
    EXPECT_EQ(engine->AddDefaultInstrument(), 256);
    EXPECT_EQ(engine->rack.slotFlags[2] & (SlotMuted | SlotSilenced), 0u);
    for (float level : engine->rack.auxSendLevel[2])
        EXPECT_EQ(level, 0.0f);
    ASSERT_NE(engine->rack.GetInstrument(256), nullptr);
    EXPECT_EQ(engine->rack.GetInstrument(256)->GetGroupCount(), 1);

    // A full rack changes nothing.
    for (int32_t s = 3; s < InstrumentRack::SlotCount; ++s)
        AddInstrument(*engine, s * 128);
    engine->rack.modified = false;
    EXPECT_EQ(engine->AddDefaultInstrument(), -1);
    EXPECT_FALSE(engine->rack.modified);
}

// The module's history in the scratch installation folder while it lives.
class RackUndoFolder {
public:
    RackUndoFolder()
    {
        InstallPatchFileServices();
        GetUndoHistory().InitFolder();
    }
    ~RackUndoFolder() { GetUndoHistory().Clear(); }
    RackUndoFolder(const RackUndoFolder&) = delete;
    RackUndoFolder& operator=(const RackUndoFolder&) = delete;
};

TEST(RackLoading, NewInstrumentsStartAnUndoHistoryAndRemovedOnesLoseTheirs)
{
    ScratchFolder scratch;
    RackInstallFolder install(scratch.Path());
    RackUndoFolder undo;
    UndoHistory& history = GetUndoHistory();
    auto engine = MakeEngine();
    const uint32_t owner = engine->GetUndoOwner();
    // Instruments alone in slots 0 and 3, and programs 2 and 7 of the bank
    // in slot 1, each with one recorded edit.
    ASSERT_NE(AddInstrument(*engine, 0), nullptr);
    ASSERT_EQ(engine->AddEmptyBank(), 1);
    for (int32_t address : {0, 128 + 2, 128 + 7, 3 * 128}) {
        Instrument* instrument = AddInstrument(*engine, address);
        ASSERT_NE(instrument, nullptr) << address;
        instrument->EnsureGroup();
        engine->ResetUndoHistory(address);
        instrument->volume = 0.5f;
        engine->RecordUndoStep(address, 13, 0, 0);
        ASSERT_EQ(history.GetStepCount(owner, address), 1) << address;
    }
    const std::string bankFile = history.GetBufferPath(owner, 128 + 7).ToNativeText();
    ASSERT_TRUE(std::filesystem::exists(bankFile));

    // A deleted instrument and an unloaded bank take their histories and
    // files with them; the others keep theirs.
    engine->DeleteInstrument(0);
    EXPECT_FALSE(history.HasHistory(owner, 0));
    engine->UnloadSlot(1);
    EXPECT_FALSE(history.HasHistory(owner, 128 + 2));
    EXPECT_FALSE(history.HasHistory(owner, 128 + 7));
    EXPECT_FALSE(std::filesystem::exists(bankFile));
    EXPECT_EQ(history.GetStepCount(owner, 3 * 128), 1);

    // The default instrument, loaded from its file or made empty, is the
    // base of a fresh history, also where an edited one stood.
    EXPECT_EQ(engine->AddDefaultInstrument(), 0);
    EXPECT_TRUE(history.HasHistory(owner, 0));
    EXPECT_EQ(history.GetStepCount(owner, 0), 0);
    WriteRackInstrumentFile(scratch / "default/vantrel_def.vqi", "House Piano", 2);
    EXPECT_EQ(engine->AddDefaultInstrument(), 128);
    EXPECT_TRUE(history.HasHistory(owner, 128));
    engine->CreateDefaultInstrument(3 * 128);
    EXPECT_TRUE(history.HasHistory(owner, 3 * 128));
    EXPECT_EQ(history.GetStepCount(owner, 3 * 128), 0);
}

TEST(RackLoading, NewMultiIsTheDefaultMulti)
{
    ScratchFolder scratch;
    RackInstallFolder install(scratch.Path());
    // The default multi holds one instrument in slot 2.
    {
        auto writer = MakeEngine();
        AddInstrument(*writer, 2 * 128)->EnsureGroup();
        writer->rack.GetInstrument(2 * 128)->name = String("Default Pad");
        ASSERT_TRUE(writer->SaveDefaultMulti(true));
    }
    auto engine = MakeEngine();
    AddInstrument(*engine, 0)->EnsureGroup();
    AddInstrument(*engine, 9 * 128 + 1)->EnsureGroup();
    engine->rack.modified = false;
    ShowLoaderStatus(*engine);
    {
        AttachedEditorRecorder attached(*engine);
        EXPECT_EQ(engine->ResetToDefaultMulti(), 0);
        EXPECT_EQ(attached.gui.depth, 0);
        EXPECT_GE(attached.gui.raised, 1);
    }
    EXPECT_EQ(engine->rack.GetInstrument(0), nullptr);
    EXPECT_EQ(engine->rack.GetInstrument(9 * 128 + 1), nullptr);
    ASSERT_NE(engine->rack.GetInstrument(2 * 128), nullptr);
    EXPECT_EQ(RackText(engine->GetInstrumentName(2 * 128)), "Default Pad");
    EXPECT_TRUE(engine->rack.modified);
    EXPECT_TRUE(StatusCleared(*engine));
    EXPECT_FALSE(engine->IsSuspended());

    // A multi loaded from the editor replaces the rack: the default multi
    // does not come with it.
    {
        auto writer = MakeEngine();
        AddInstrument(*writer, 6 * 128)->EnsureGroup();
        ASSERT_EQ(writer->SavePatchFile(-1, RackPath(scratch / "Set.vqm"), Path(), 0, false, true, -1, false), 0);
    }
    ShowLoaderStatus(*engine);
    EXPECT_EQ(engine->LoadPatch(-1, false, RackPath(scratch / "Set.vqm"), true), 0);
    EXPECT_NE(engine->rack.GetInstrument(6 * 128), nullptr);
    EXPECT_EQ(engine->rack.GetInstrument(2 * 128), nullptr);
    EXPECT_EQ(RackText(engine->rack.name), "Set");
    EXPECT_EQ(RackNative(engine->lastPatchPath), scratch.Path() + "/");
    EXPECT_TRUE(StatusCleared(*engine));

    // Without a default multi the new multi is an empty rack.
    std::filesystem::remove(scratch / "default/vantrel_def.vqm");
    EXPECT_EQ(engine->ResetToDefaultMulti(), 0);
    for (int32_t s = 0; s < InstrumentRack::SlotCount; ++s)
        EXPECT_EQ(engine->rack.GetSlot(s)->state, SlotEmpty) << s;
    EXPECT_TRUE(engine->rack.modified);
}

TEST(RackLoading, LoadingAnInstrumentFromTheEditorSetsItsPaths)
{
    ScratchFolder scratch;
    std::filesystem::create_directories(scratch / "lib");
    WriteRackInstrumentFile(scratch / "lib/Warm Strings.vqi", "", 2);
    auto engine = MakeEngine();
    ShowLoaderStatus(*engine);
    int32_t result;
    {
        AttachedEditorRecorder attached(*engine);
        result = engine->LoadPatch(7 * 128, false, RackPath(scratch / "lib/Warm Strings.vqi"), true);
        EXPECT_EQ(attached.gui.depth, 0);
        EXPECT_GE(attached.gui.raised, 1);
    }
    EXPECT_EQ(result, 0);
    ASSERT_NE(engine->rack.GetInstrument(7 * 128), nullptr);
    EXPECT_EQ(engine->rack.GetInstrument(7 * 128)->GetGroupCount(), 2);
    EXPECT_EQ(RackText(engine->GetInstrumentName(7 * 128)), "Warm Strings");
    EXPECT_EQ(RackNative(engine->rack.GetSlot(7)->GetPatchPath()), scratch / "lib/");
    EXPECT_EQ(RackNative(engine->GetInstrumentFilePath(7 * 128, true)), scratch / "lib/Warm Strings.vqi");
    EXPECT_TRUE(StatusCleared(*engine));
}

} // namespace
