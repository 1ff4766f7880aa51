// The folder texts scripts get on a real engine are in the scripts' own
// narrow text, the text their path arguments are read in: a folder whose
// name is not plain ASCII leads a script's patch and impulse-response loads
// to the files in it. A missing impulse response is reported by the worker,
// which then loads nothing.
#include "engine/model/GroupSubRecords.h"
#include "engine/core/ParameterJobs.h"
#include "tests/engine/ParameterJobRig.h"
#include "tests/engine/SoundingEngine.h"
#include "VantrelUI/base/ContentLibraries.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace script_folder_engine_test {

// A folder named "Bibliothèque" holding a patch and an impulse response,
// the installation and content-library preferences pointing at it while the
// test lasts.
class AccentedFolder {
public:
    AccentedFolder()
        : root_(std::string(VANTREL_TEST_BINARY_DIR) + "/script-folders-" + std::to_string(getpid())),
          native(root_ + "/Biblioth\xC3\xA8que/"), narrow(root_ + "/Biblioth\xE8que/"),
          installDir_(GetPreferences().installDir), contentDir_(GetPreferences().contentDir)
    {
        std::filesystem::create_directories(native);
        std::ofstream(native + "x.vqi") << "x";
        std::ofstream(native + "ir.wav") << "x";
        GetPreferences().installDir = String(native.c_str());
        // Named as a file, the content library is the folder of that name.
        GetPreferences().contentDir = String((root_ + "/Biblioth\xC3\xA8que").c_str());
    }
    ~AccentedFolder()
    {
        GetPreferences().installDir = installDir_;
        GetPreferences().contentDir = contentDir_;
        std::filesystem::remove_all(root_);
    }
    AccentedFolder(const AccentedFolder&) = delete;
    AccentedFolder& operator=(const AccentedFolder&) = delete;

private:
    std::string root_;

public:
    // The folder as the file system names it (UTF-8) and as scripts see it.
    const std::string native, narrow;

private:
    String installDir_, contentDir_;
};

void Install(Script& script, Engine& engine, int32_t address, const std::string& text)
{
    script.Bind(&engine, address, 0);
    script.ClearProgram();
    script.Compile(text.c_str());
    ASSERT_EQ(nullptr, script.errorText.Text()) << script.errorText.Text();
    NoteRecord own;
    own.Reset();
    script.RunCallback(ScriptCallbackInit, own);
}

const char* const MissingImpulseResponse = "SCRIPT WARNING: IR sample not found or not loadable";

std::string TakeStatus(Engine& engine)
{
    String text;
    engine.TakeStatusText(text);
    return text.Text() != nullptr ? text.Text() : "";
}

TEST(ScriptFolderEngine, EachCodeGivesItsFolderInTheScriptsText)
{
    AccentedFolder folder;
    SoundingEngine rig;
    rig.instrument->libraryID = 0;
    rig.engine->rack.libraryID = 3;
    Path patch;
    patch.SetFromNativeText((folder.native + "x.vqi").c_str());
    rig.engine->rack.GetSlot(0)->SetPatchPath(patch);
    struct Case {
        const char* name;
        int32_t address, code;
        std::string text;
    };
    const Case cases[] = {
        {"installation, instrument script", 0, 0, folder.narrow},
        {"installation, multi script", -1, 0, folder.narrow},
        {"the instrument's content library", 0, 1, folder.narrow},
        {"the multi's library is not installed", -1, 1, ""},
        {"no instrument at the address", 5 * 128, 1, ""},
        {"the slot's patch folder", 0, 2, folder.narrow},
        {"a multi script's patch folder is slot 0's", -1, 2, folder.narrow},
        {"a slot never loaded", 5 * 128, 2, ""},
        {"an unknown code", 0, 5, ""},
    };
    for (const Case& c : cases) {
        char text[ScriptStringExpression::TextLimit + 1];
        rig.engine->GetScriptFolder(c.address, c.code, text, sizeof text);
        EXPECT_EQ(std::string(text), c.text) << c.name;
    }
}

TEST(ScriptFolderEngine, AnInstalledLibraryGivesItsFolder)
{
    AccentedFolder folder;
    SoundingEngine rig;
    rig.instrument->libraryID = 0;
    rig.engine->rack.libraryID = 3;
    auto library = std::make_unique<ContentLibraryEntry>();
    library->id = 3;
    Path named;
    named.SetFromNativeText((folder.native + "Orchestra").c_str());
    library->SetFolder(named);
    GetContentLibraries().Add(std::move(library));
    char text[ScriptStringExpression::TextLimit + 1];
    rig.engine->GetScriptFolder(-1, 1, text, sizeof text);
    EXPECT_EQ(std::string(text), folder.narrow + "Orchestra/") << "named as a file, the folder of that name";
    rig.engine->rack.libraryID = 4;
    rig.engine->GetScriptFolder(-1, 1, text, sizeof text);
    EXPECT_EQ(std::string(text), "") << "a library not installed";
    ReleaseContentLibraries();
}

TEST(ScriptFolderEngine, AFolderTextLeadsALoadToItsFile)
{
    AccentedFolder folder;
    InstalledPatchFiles layer;
    SoundingEngine rig;
    EffectSlot* send = ProvideEffectSlot(rig.instrument->sendEffects[2]);
    ASSERT_NE(nullptr, send);
    send->effectType = EffectConvolution;
    TakeStatus(*rig.engine);

    Script multi;
    Install(multi, *rig.engine, -1,
            "on init\n_load_patch(_get_folder($GET_FOLDER_INSTALL_DIR) & \"x.vqi\", 3)\nend on\n");
    ASSERT_TRUE(layer.files.WaitForLoads(1));
    ASSERT_TRUE(PollUntil([&] { return rig.engine->loadingSlotsMask.load() == 0; }));
    EXPECT_EQ(layer.files.Loads()[0].address, 3 * 128);
    EXPECT_EQ(TakeStatus(*rig.engine), "");

    Script own;
    Install(own, *rig.engine, 0,
            "on init\n_load_ir_sample(_get_folder($GET_FOLDER_LIBRARY_DIR) & \"ir.wav\", 2, 0)\nend on\n");
    // The worker writes the file's name under the engine's lock.
    auto irFile = [&] {
        OV::GP::ScopedLock<OV::GP::CriticalSection> guard(rig.engine->lock);
        return send->irc.irFile;
    };
    ASSERT_TRUE(PollUntil([&] { return !irFile().IsEmpty(); }));
    EXPECT_EQ(irFile().ToNativeText(), folder.native + "ir.wav");
}

// The worker tests the file: a missing one gets the script's warning and
// leaves the effect's impulse response as it was.
TEST(ScriptFolderEngine, ImpulseResponseLoadsTestTheirFileOnTheWorker)
{
    AccentedFolder folder;
    SoundingEngine rig;
    EffectSlot* send = ProvideEffectSlot(rig.instrument->sendEffects[2]);
    ASSERT_NE(nullptr, send);
    send->effectType = EffectConvolution;
    send->irc.irFile.SetFromNativeText((folder.native + "ir.wav").c_str());
    TakeStatus(*rig.engine);

    Script own;
    Install(own, *rig.engine, 0, "on init\n_load_ir_sample(\"" + folder.narrow + "missing.wav\", 2, 0)\nend on\n");
    ASSERT_TRUE(PollUntil([&] { return TakeStatus(*rig.engine) == MissingImpulseResponse; }));
    EXPECT_EQ(send->irc.irFile.ToNativeText(), folder.native + "ir.wav");

    Script multi;
    Install(multi, *rig.engine, -1,
            "on init\n_load_ir_sample_m(\"" + folder.narrow + "missing.wav\", 0, 3, 0)\nend on\n");
    ASSERT_TRUE(PollUntil([&] { return TakeStatus(*rig.engine) == MissingImpulseResponse; }));
    EXPECT_TRUE(rig.engine->rack.outputs[0].effects[3].irc.irFile.IsEmpty());
}

} // namespace script_folder_engine_test
