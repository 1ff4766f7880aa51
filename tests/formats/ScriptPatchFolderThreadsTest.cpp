// A loading thread keeps loading an instrument into rack slot 0 from one
// folder and saving it into another while a script's callbacks ask for
// the slot's patch folder on another thread, as the audio thread does (a
// controller callback, which looks at no slot before it runs): every
// answer is one of the folders whole (or the empty text before the first
// load), never a mixture, and nothing races.
#include "engine/core/Engine.h"
#include "engine/model/Instrument.h"
#include "formats/PatchFileLayer.h"
#include "formats/PatchFileLoading.h"
#include "script/Script.h"
#include "tests/engine/EngineFixture.h"
#include "tests/gp/Common/ScratchFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

namespace script_patch_folder_threads_test {

constexpr int Rounds = 40;

Path PathOfText(const std::string& text)
{
    Path path;
    path.SetFromNativeText(text.c_str());
    return path;
}

TEST(ScriptPatchFolderThreads, CallbacksReadWholePatchFoldersWhileTheSlotLoadsAndSaves)
{
    ScratchFolder scratch;
    InstallPatchFileServices();
    // Folders of different lengths, so that a torn read shows.
    const std::string loadedFrom = scratch / "a/";
    const std::string savedTo = scratch / "a much longer folder name/with/several/levels/";
    std::filesystem::create_directories(loadedFrom);
    std::filesystem::create_directories(savedTo);
    {
        auto writer = MakeEngine();
        writer->rack.SetDefaultOutputs();
        ASSERT_NE(AddInstrument(*writer, 0), nullptr);
        ASSERT_EQ(writer->SavePatchFile(0, PathOfText(loadedFrom + "x.vqi"), Path(), 0, true, true, 0, false), 0);
    }

    auto engine = MakeEngine();
    engine->rack.SetDefaultOutputs();
    ASSERT_NE(AddInstrument(*engine, 0), nullptr);
    Script script;
    script.Bind(engine.get(), 0, 0);
    script.Compile("on init\ndeclare @p\nend on\non controller\n@p := _get_folder($GET_FOLDER_PATCH_DIR)\nend on\n");
    ASSERT_EQ(nullptr, script.errorText.Text()) << script.errorText.Text();
    NoteRecord note;
    note.Reset();
    script.RunCallback(ScriptCallbackInit, note);

    std::atomic<bool> done{false};
    std::atomic<int> failures{0};
    std::thread loader([&] {
        for (int i = 0; i < Rounds; ++i) {
            if (engine->LoadPatchFile(0, PathOfText(loadedFrom + "x.vqi"), true, false, false, false, false,
                                      nullptr) != PatchLoaded)
                ++failures;
            if (engine->SavePatchFile(0, PathOfText(savedTo + "y.vqi"), Path(), 0, true, true, 0, false) != 0)
                ++failures;
        }
        done = true;
    });
    int reads = 0, torn = 0;
    while (!done.load()) {
        script.RunCallback(ScriptCallbackController, note);
        char text[ScriptStringExpression::TextLimit + 1] = {};
        script.ReadStringVariable(script.FindVariable("@p"), false, 0, text);
        if (text != std::string() && text != loadedFrom && text != savedTo)
            ++torn;
        ++reads;
    }
    loader.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(torn, 0) << "of " << reads << " reads";
    // The last save's folder stays.
    char text[ScriptStringExpression::TextLimit + 1] = {};
    engine->GetScriptFolder(0, 2, text, sizeof text);
    EXPECT_EQ(std::string(text), savedTo);
}

} // namespace script_patch_folder_threads_test
