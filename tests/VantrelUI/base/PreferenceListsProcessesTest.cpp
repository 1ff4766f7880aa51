// The lists kept beside the preferences, saved by one process and loaded by
// the next on the same settings folders.
#include "VantrelUI/base/ContentLibraries.h"
#include "VantrelUI/base/SearchFolders.h"
#include "gp/src/Settings/RegistryStore.h"
#include "platform/registry/Key.h"
#include "tests/platform/registry/TemporarySettings.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {
// The names of this file, apart from those of the files it is compiled with.
namespace PreferenceListsProcessesTestScope {

Path Native(const std::string& text)
{
    Path path;
    path.SetFromNativeText(text.c_str());
    return path;
}

// What the saving process leaves, for the loading one to find.
bool SaveInAnotherProcess()
{
    OV::GP::RegistryStore store;
    store.Open("Vantrel2");
    // Has to come before the changes: setting the folder of a library that is not in the list does
    // nothing.
    LoadContentLibraries(store);
    SetContentFolder(21, Native("/moved/strings/"));
    if (ContentLibraryEntry* strings = GetContentLibraries().Find(21))
        strings->lastBrowserPath = Native("/moved/strings/Legato/");
    // Clears Brass's folder, which the parent planted as "/libs/Brass/", so the loading side must
    // find it empty.
    SetContentFolder(22, Path());

    SearchFolders& folders = GetSearchFolders();
    folders.customFolders = {Native("/samples/"), Native("/more samples/x/")};
    // Each slot gets a text with its own number, so slots that changed places would show.
    for (int i = 0; i < SearchFolders::SavedSearchCount; ++i)
        folders.savedSearches[size_t(i)] = Native("/search/" + std::to_string(i) + ".wav").ToStoredText();
    folders.SaveSearchFolders(store);
    folders.SaveSavedSearches(store);
    SaveContentLibraryPaths(store);
    // The result of the flush becomes the child's exit code; the values themselves are checked by
    // the parent.
    return store.Flush() == 0;
}

TEST(PreferenceListsProcesses, ListsSavedByOneProcessLoadInTheNext)
{
    // Made before the fork, so parent and child work on the same folders.
    testing_support::TemporarySettings settings;
    for (auto [key, id] : {std::pair{"Strings", 21u}, {"Brass", 22u}}) {
        std::unique_ptr<registry::Key> library = registry::Key::Create(registry::Root::Machine, key);
        ASSERT_NE(library, nullptr);
        ASSERT_EQ(library->SetValue("LibraryID", registry::Value::Dword(id)), 0);
        ASSERT_EQ(library->SetValue("ContentDir", registry::Value::String("/libs/" + std::string(key) + "/")), 0);
    }

    // Empties the output buffer before the fork copies it, so that the child cannot print the same
    // text again.
    std::fflush(stdout);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child leaves by _exit, which runs no destructors or exit handlers; the temporary
    // settings stay for the parent to read.
    if (child == 0)
        _exit(SaveInAnotherProcess() ? 0 : 1);
    int status = 0;
    // The store is opened after the child has ended, so the parent reads a finished save.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    OV::GP::RegistryStore store;
    store.Open("Vantrel2");
    // A new object and not the process-wide one, so it starts without any of the saved folders.
    SearchFolders folders;
    folders.LoadSearchFolders(store);
    folders.LoadSavedSearches(store);
    LoadContentLibraries(store);

    ASSERT_EQ(folders.customFolders.size(), 2u);
    EXPECT_EQ(folders.customFolders[0].ToNativeText(), "/samples/");
    EXPECT_EQ(folders.customFolders[1].ToNativeText(), "/more samples/x/");
    for (int i = 0; i < SearchFolders::SavedSearchCount; ++i)
        EXPECT_STREQ(folders.savedSearches[size_t(i)].Text(),
                     Native("/search/" + std::to_string(i) + ".wav").ToStoredText().Text())
            << i;
    EXPECT_EQ(GetContentLibraryFolder(21).ToNativeText(), "/moved/strings/");
    ASSERT_NE(GetContentLibraries().Find(21), nullptr);
    EXPECT_EQ(GetContentLibraries().Find(21)->lastBrowserPath.ToNativeText(), "/moved/strings/Legato/");
    EXPECT_TRUE(GetContentLibraryFolder(22).IsEmpty());
    // The library itself is still listed: clearing its folder does not remove it.
    ASSERT_NE(GetContentLibraries().Find(22), nullptr);
    EXPECT_TRUE(GetContentLibraries().Find(22)->lastBrowserPath.IsEmpty());
    // The list belongs to the process and would otherwise carry over into later tests.
    ReleaseContentLibraries();
}

} // namespace PreferenceListsProcessesTestScope
} // namespace
