/*
 * Checks that removing a folder tree deletes links without touching their targets, that parts of
 * the tree can be kept, and that fresh folders get distinct names. Each test builds its tree in a
 * temporary folder of its own, which is deleted with its TreeScratch. The tests call RemoveTree or
 * MakeFreshFolder, then compare the names found by Below, or single paths, with what should
 * remain. Both functions answer 0 for success and another value for failure.
 */
#include "platform/os/TreeRemoval.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

struct TreeScratch {
    TreeScratch()
    {
        std::string pattern = (fs::temp_directory_path() / "vantrel-tree-XXXXXX").string();
        // mkdtemp writes the final name into the buffer; a failure leaves the path empty.
        path = ::mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~TreeScratch()
    {
        std::error_code ignored;
        // Errors are dropped into the code, as a filesystem error thrown out of a destructor would
        // end the program.
        fs::remove_all(path, ignored);
    }
    std::string operator/(const std::string& name) const { return path + "/" + name; }
    std::string path;
};

void Touch(const std::string& path) { std::ofstream(path) << "x"; }

// Lists everything under the folder by relative path, at any depth. The iterator does not enter
// linked folders by default, so a loop cannot trap it. fs::relative resolves links, so a link left
// behind would show up under its target's path and still break the comparison.
std::set<std::string> Below(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        names.insert(fs::relative(entry.path(), folder).string());
    return names;
}

// A tree with hidden files, links to a folder and a file outside it, and a
// link loop: removing it takes the links and leaves what they lead to.
TEST(TreeRemoval, LinksAreRemovedAndNeverFollowed)
{
    TreeScratch scratch;
    fs::create_directories(scratch / "outside/deep");
    Touch(scratch / "outside/deep/kept.txt");
    Touch(scratch / "outside/file.txt");
    fs::create_directories(scratch / "tree/a/b");
    Touch(scratch / "tree/.hidden");
    Touch(scratch / "tree/a/b/c.wav");
    Touch(scratch / "tree/a/d.txt");
    fs::create_directory_symlink(scratch / "outside", scratch / "tree/a/to-folder");
    fs::create_symlink(scratch / "outside/file.txt", scratch / "tree/to-file");
    // Leads back to the root of the tree, so a removal that followed links would come round to
    // where it started.
    fs::create_directory_symlink(scratch / "tree", scratch / "tree/a/b/loop");
    // Taken before any removal and compared at the very end, so it covers all three removals.
    const std::set<std::string> outside = Below(scratch / "outside");

    // Only files that are not audio go; folders stay.
    os::TreeRemoval nonAudio;
    // keepFolder spares the named folder itself, keepFolders the ones below it.
    nonAudio.keepFolder = true;
    nonAudio.keepFolders = true;
    nonAudio.keepFile = [](const std::string& path) {
        // The length check comes first because the subtraction would wrap around for a shorter
        // path and make substr throw.
        return path.size() > 4 && path.substr(path.size() - 4) == ".wav";
    };
    EXPECT_EQ(os::RemoveTree((scratch / "tree").c_str(), nonAudio), 0);
    // The hidden file, the text file and all three links are gone; only the .wav file and its
    // folders are left.
    EXPECT_EQ(Below(scratch / "tree"), (std::set<std::string>{"a", "a/b", "a/b/c.wav"}));

    Touch(scratch / "tree/e.txt");
    fs::create_directory_symlink(scratch / "outside", scratch / "tree/a/to-folder");
    os::TreeRemoval contents;
    contents.keepFolder = true;
    // A trailing slash is accepted for a real folder, unlike the links in the next test. Without
    // keepFolders and keepFile everything inside goes, the .wav file included.
    EXPECT_EQ(os::RemoveTree((scratch / "tree/").c_str(), contents), 0);
    EXPECT_TRUE(fs::is_directory(scratch / "tree"));
    EXPECT_TRUE(fs::is_empty(scratch / "tree"));

    Touch(scratch / "tree/f.txt");
    // With no options given, the named folder goes as well.
    EXPECT_EQ(os::RemoveTree((scratch / "tree").c_str()), 0);
    EXPECT_FALSE(fs::exists(scratch / "tree"));
    EXPECT_EQ(Below(scratch / "outside"), outside);
}

// A folder named through a link, with or without a trailing slash, is not
// entered: nothing of what it leads to goes.
TEST(TreeRemoval, AFolderThatIsALinkRemovesNothing)
{
    TreeScratch scratch;
    fs::create_directories(scratch / "target/sub");
    Touch(scratch / "target/sub/kept.txt");
    Touch(scratch / "file.txt");
    fs::create_directory_symlink(scratch / "target", scratch / "link");
    fs::create_symlink(scratch / "file.txt", scratch / "file-link");
    // The system itself would resolve \"link/\" to the target folder, so the slashed forms need
    // their own check. The last three names are no folders either: a link to a file, a plain file
    // and nothing at all.
    for (const char* named : {"link", "link/", "link//", "file-link", "file.txt", "missing"}) {
        SCOPED_TRACE(named);
        EXPECT_NE(os::RemoveTree((scratch / named).c_str()), 0);
        os::TreeRemoval contents;
        contents.keepFolder = true;
        EXPECT_NE(os::RemoveTree((scratch / named).c_str(), contents), 0);
    }
    EXPECT_EQ(Below(scratch / "target"), (std::set<std::string>{"sub", "sub/kept.txt"}));
    EXPECT_TRUE(fs::is_symlink(scratch / "link"));
    EXPECT_TRUE(fs::exists(scratch / "file.txt"));
}

TEST(TreeRemoval, FreshFoldersAreNewEachTime)
{
    TreeScratch scratch;
    fs::create_directories(scratch / "work Samples");
    std::set<std::string> made;
    for (int i = 0; i < 20; ++i) {
        std::string folder;
        ASSERT_EQ(os::MakeFreshFolder(scratch / "work Samples", folder), 0);
        // rfind with position 0 matches only at the start, so this tests that the name is the
        // wanted path, a dot and something more.
        EXPECT_EQ(folder.rfind(scratch / "work Samples.", 0), 0u) << folder;
        EXPECT_TRUE(fs::is_directory(folder));
        // insert answers false for a name already in the set, so a repeated folder fails here.
        EXPECT_TRUE(made.insert(folder).second);
    }
    std::string folder;
    // Only the last folder is created; a missing parent is an error and is not made on the way.
    EXPECT_EQ(os::MakeFreshFolder(scratch / "missing/work", folder), ENOENT);
}

} // namespace
