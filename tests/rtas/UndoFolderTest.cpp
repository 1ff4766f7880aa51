// The module's undo history lives from the module's start-up to its
// shut-down in a folder of its own inside "UndoBuffers", and the start-up
// clears what an earlier run left there.
#include "VantrelUI/base/Preferences.h"
#include "engine/core/UndoHistory.h"
#include "rtas/ModuleMain.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> UndoFolderEntries(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

TEST(UndoFolder, TheModuleKeepsItsHistoryFolderFromStartUpToShutDown)
{
    const std::string buffers = GetPreferences().GetInstallDir().ToNativeText() + "UndoBuffers";
    ASSERT_TRUE(GetUndoHistory().HasFolder());
    std::vector<std::string> running = UndoFolderEntries(buffers);
    ASSERT_EQ(running.size(), 1u);
    EXPECT_EQ(running[0].rfind("session.", 0), 0u) << running[0];

    // The module unloaded (this test is a process of its own).
    static const char token = 0;
    ASSERT_TRUE(DllMain(&token, ModuleProcessDetach));
    EXPECT_FALSE(GetUndoHistory().HasFolder());
    EXPECT_TRUE(UndoFolderEntries(buffers).empty());

    // What a run that ended without its shut-down left.
    std::filesystem::create_directories(buffers + "/session.ended");
    std::ofstream(buffers + "/session.ended/UndoBuffer0000-1.bin") << "old";
    std::ofstream(buffers + "/UndoBuffer0003.bin") << "old";
    ASSERT_TRUE(DllMain(&token, ModuleProcessAttach));
    ASSERT_TRUE(GetUndoHistory().HasFolder());
    running = UndoFolderEntries(buffers);
    ASSERT_EQ(running.size(), 1u);
    EXPECT_NE(running[0], "session.ended");
    EXPECT_TRUE(std::filesystem::is_empty(buffers + "/" + running[0]));
}

} // namespace
