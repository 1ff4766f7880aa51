// What an instance keeps for an editor the host has not shown: nothing of
// its content (no panel, no window buffer) and no undo snapshot on disk, so
// that an instance that only renders (as vhost does) carries neither.
// Opening the view (the host's first question for its size) builds the
// panels and gives every instrument its undo history, based on the
// instrument as it is then.
#include "VantrelUI/frame/MainController.h"
#include "engine/core/Engine.h"
#include "engine/core/UndoHistory.h"
#include "engine/model/Instrument.h"
#include "rtas/SamplerEditor.h"
#include "tests/rtas/HeadlessHostTest.h"
#include "tests/rtas/KitHost.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// The files of the module's undo folder, as the file system lists them.
std::vector<std::string> UndoFiles()
{
    std::vector<std::string> names;
    const std::filesystem::path folder =
        std::filesystem::path(GetUndoHistory().GetTempPatchPath(0).ToNativeText()).parent_path();
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

class EditorContent : public HeadlessHostTest {};

TEST_F(EditorContent, AnInstanceNotShownBuildsNoPanelsAndWritesNoUndoSnapshotUntilItsViewIsAskedFor)
{
    ASSERT_TRUE(GetUndoHistory().HasFolder());
    ASSERT_TRUE(UndoFiles().empty());
    KitHost host;
    KitProcessHandle* process = host.Create();
    ASSERT_NE(process, nullptr);
    host.kit.SetSampleRate(process, 44100);
    Engine* engine = KitHost::EngineOf(process);
    MainController* controller = KitHost::Native(process)->GetSynth()->GetSamplerEditor()->GetController();
    ASSERT_NE(controller, nullptr);
    ASSERT_EQ(engine->guiServices, static_cast<GuiServices*>(controller));

    // Two instruments made and a few blocks rendered, as a render would.
    engine->CreateDefaultInstrument(0);
    engine->CreateDefaultInstrument(InstrumentRack::ProgramCount);
    ASSERT_NE(engine->rack.GetInstrument(0), nullptr);
    ASSERT_NE(engine->rack.GetInstrument(InstrumentRack::ProgramCount), nullptr);
    KitHost::Buffers buffers(2, 256, 2);
    for (int block = 0; block < 4; ++block)
        host.Render(process, buffers, 256);

    EXPECT_EQ(controller->GetCount(), 0) << "no panel is built for a window nobody asked for";
    EXPECT_EQ(controller->GetBackBuffer().GetWidth(), 0);
    EXPECT_TRUE(UndoFiles().empty()) << UndoFiles().front();
    const uint32_t owner = engine->GetUndoOwner();
    EXPECT_FALSE(GetUndoHistory().HasHistory(owner, 0));

    // An instrument removed while it waits gets no history later.
    engine->rack.RemoveInstrument(InstrumentRack::ProgramCount, false);
    // The instrument changes before the view is asked for: its base is the
    // state the editor will show first.
    const int32_t groupsMade = engine->rack.GetInstrument(0)->GetGroupCount();
    engine->rack.GetInstrument(0)->AddGroup(-1);

    ASSERT_EQ(host.kit.OpenView(process, hostWindow), 1);
    int32_t width = 0, height = 0;
    host.kit.GetViewSize(process, &width, &height);
    EXPECT_EQ(width, 908);
    EXPECT_EQ(height, 640);
    EXPECT_EQ(controller->GetCount(), 4) << "header, browser, rack and status panels";
    EXPECT_TRUE(GetUndoHistory().HasHistory(owner, 0));
    EXPECT_FALSE(GetUndoHistory().HasHistory(owner, InstrumentRack::ProgramCount));
    const std::string buffer = GetUndoHistory().GetBufferPath(owner, 0).ToNativeText();
    ASSERT_TRUE(std::filesystem::exists(buffer));
    EXPECT_GT(std::filesystem::file_size(buffer), 0u);
    EXPECT_EQ(UndoFiles(), std::vector<std::string>{std::filesystem::path(buffer).filename().string()});

    // From now on an edit records its step, and an undo brings the base back.
    engine->rack.GetInstrument(0)->AddGroup(-1);
    engine->RecordUndoStep(0, UndoHistory::MergedActionLimit, 0, 0);
    EXPECT_EQ(GetUndoHistory().GetStepCount(owner, 0), 1);
    ASSERT_TRUE(engine->RestoreUndoStep(0, -1));
    EXPECT_EQ(GetUndoHistory().GetPosition(owner, 0), 0);
    ASSERT_NE(engine->rack.GetInstrument(0), nullptr);
    EXPECT_EQ(engine->rack.GetInstrument(0)->GetGroupCount(), groupsMade + 1);
    host.kit.CloseView(process);
    host.Delete(process);
    EXPECT_TRUE(UndoFiles().empty());
}

} // namespace
