/*
 * Puts paths through splitting, rebuilding and disk queries and compares each result with literal
 * values. The earlier tests work on text alone; the later ones make files in a ScratchFolder and
 * ask the file system too. Text, parts, kind and type are checked side by side, because a setter
 * or a new text that changes one can change the others. Many steps reuse the Path left by the step
 * before, so their order within a test matters.
 */
#include "gp/src/Paths/GPPath.h"

#include "gp/src/Paths/FileTypes.h"
#include "tests/gp/Common/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {
// The names of this file, apart from those of the files it is compiled with.
namespace GPPathTestScope {

using OV::GP::FileType;
using OV::GP::GetFileType;
using OV::GP::Path;

class GPPath : public ::testing::Test {};

TEST_F(GPPath, SplitsTextIntoParts)
{
    // strict is the answer expected from SetText, and split is the text after forward slashes have
    // become backslashes. "file.wav" and "C:x.wav" have no separator before the name and get 0,
    // while empty text gets 1 and leaves kind 0.
    struct Case {
        const char* text;
        int strict;
        const char* split, *drive, *folder, *name, *extension;
        int kind;
    } cases[] = {
        {"C:\\dir\\file.wav", 1, "C:\\dir\\file.wav", "C:", "\\dir\\", "file", ".wav", 1},
        {"\\\\srv\\share\\dir\\x.aif", 1, "\\\\srv\\share\\dir\\x.aif", "\\\\srv\\share", "\\dir\\", "x", ".aif", 1},
        {"//srv/share/x.wav", 1, "\\\\srv\\share\\x.wav", "\\\\srv\\share", "\\", "x", ".wav", 1},
        {"\\\\srv\\share", 1, "\\\\srv\\share", "\\\\srv\\share", "", "", "", 3},
        {"\\\\srv", 1, "\\\\srv", "\\\\srv", "", "", "", 3},
        {"C:/a/b", 1, "C:\\a\\b", "C:", "\\a\\", "b", "", 1},
        {"C:\\cfg\\.cfg", 1, "C:\\cfg\\.cfg", "C:", "\\cfg\\", ".cfg", "", 1},
        {"C:\\a\\x.tar.gz", 1, "C:\\a\\x.tar.gz", "C:", "\\a\\", "x.tar", ".gz", 1},
        {"C:\\dir\\", 1, "C:\\dir\\", "C:", "\\dir\\", "", "", 2},
        {"C:", 1, "C:", "C:", "", "", "", 3},
        {"/home/u/a.wav", 1, "\\home\\u\\a.wav", "", "\\home\\u\\", "a", ".wav", 1},
        {"/", 1, "\\", "", "\\", "", "", 2},
        {"file.wav", 0, "file.wav", "", "", "file", ".wav", 1},
        {"C:x.wav", 0, "C:x.wav", "C:", "", "x", ".wav", 1},
        {"", 1, "", "", "", "", "", 0},
    };
    // All three ways of giving a path its text must yield the same parts, even for "file.wav",
    // where SetText answers 0: the strict answer is a judgement and does not stop the split.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Path strict;
        EXPECT_EQ(strict.SetText(c.text), c.strict);
        Path lenient;
        EXPECT_EQ(lenient.SetTextLenient(c.text), 1);
        Path constructed{std::string(c.text)};
        for (const Path* path : {&strict, &lenient, &constructed}) {
            EXPECT_EQ(path->Text(), c.split);
            EXPECT_EQ(path->Drive(), c.drive);
            EXPECT_EQ(path->Folder(), c.folder);
            EXPECT_EQ(path->Name(), c.name);
            EXPECT_EQ(path->Extension(), c.extension);
            EXPECT_EQ(path->Kind(), c.kind);
        }
    }
}

TEST_F(GPPath, KindGivesFolderAndVolumeTheirTypes)
{
    // The trailing backslash is what makes this a folder; "C:\\dir" without it would be a file
    // named dir, as "C:/a/b" is in the table above.
    EXPECT_EQ(Path("C:\\dir\\").Type(), GetFileType(OV::GP::DirectoryFileType));
    EXPECT_EQ(Path("C:").Type(), GetFileType(OV::GP::VolumeFileType));
    EXPECT_EQ(Path("C:\\dir\\a.wav").Type(), nullptr) << "a file path gets its type from DetermineType";
}

TEST_F(GPPath, KindStaysAcrossNewTextsAndJudgesStrictSplits)
{
    // The constructor fixes the kind as file, and SetText keeps it. A fresh path would take
    // "C:\\dir\\" as a folder and answer 1, but here it is judged as a file without a name.
    Path file("C:\\a\\f.wav");
    EXPECT_EQ(file.SetText("C:\\dir\\"), 0) << "a file needs a name";
    EXPECT_EQ(file.Kind(), OV::GP::FilePathKind);
    EXPECT_EQ(file.Folder(), "\\dir\\") << "the parts are split even when judged inconsistent";

    Path volume;
    // A drive set on an empty path makes it a volume, which the next text is then measured
    // against.
    volume.SetDrive("D:");
    ASSERT_EQ(volume.Kind(), OV::GP::VolumePathKind);
    EXPECT_EQ(volume.SetText("D:/x/a.wav"), 0) << "only a file has an extension";
    EXPECT_EQ(volume.Text(), "D:/x/a.wav") << "a volume's text keeps its slashes";

    Path folder;
    // On a fresh path "C:\\b" would be a file named b. The kind kept from SetFolder turns it into
    // a folder instead.
    folder.SetFolder("C:\\a");
    EXPECT_EQ(folder.SetText("C:\\b"), 1);
    EXPECT_EQ(folder.Text(), "C:\\b\\") << "a folder's new text gets its trailing backslash";
}

TEST_F(GPPath, SettersRebuildTheText)
{
    Path folder;
    folder.SetFolder("C:\\a\\b");
    EXPECT_EQ(folder.Text(), "C:\\a\\b\\");
    EXPECT_EQ(folder.Folder(), "\\a\\b\\");
    EXPECT_EQ(folder.Kind(), OV::GP::FolderPathKind);
    EXPECT_EQ(folder.Type(), GetFileType(OV::GP::DirectoryFileType));

    // The name is appended to the folder already held, so the path changes from folder to file and
    // its type has to go with it.
    EXPECT_EQ(folder.SetName("take"), 1);
    EXPECT_EQ(folder.Text(), "C:\\a\\b\\take");
    EXPECT_EQ(folder.Kind(), OV::GP::FilePathKind);
    EXPECT_EQ(folder.Type(), nullptr) << "a folder that becomes a file loses the Directory type";

    // The extension is accepted with or without its dot: "aif" here and ".wav" below both end up
    // with a single dot in the text.
    EXPECT_EQ(folder.SetExtension("aif", false), 1);
    EXPECT_EQ(folder.Text(), "C:\\a\\b\\take.aif");
    EXPECT_EQ(folder.SetExtension(".wav", true), 1);
    EXPECT_EQ(folder.Text(), "C:\\a\\b\\take.wav") << "the new extension replaces the old";

    Path file("C:\\x\\f.wav");
    // The argument carries a drive of its own, so D: replaces C: along with the folder, while name
    // and extension stay.
    file.SetFolder("D:/y");
    EXPECT_EQ(file.Text(), "D:\\y\\f.wav");
    EXPECT_EQ(file.Kind(), OV::GP::FilePathKind);
    EXPECT_EQ(file.SetDrive("E:"), 1);
    EXPECT_EQ(file.Text(), "E:\\y\\f.wav");

    // The old content shows that the string is overwritten and not appended to. The result is
    // drive plus folder, without the name.
    std::string folderText = "junk";
    EXPECT_EQ(&file.GetFolderText(folderText), &folderText);
    EXPECT_EQ(folderText, "E:\\y\\");

    EXPECT_EQ(file.Clear(), 0);
    EXPECT_EQ(file.Text(), "");
    EXPECT_EQ(file.Folder(), "");
    EXPECT_EQ(file.Kind(), OV::GP::UnknownPathKind);
}

TEST_F(GPPath, CopiesKeepTypeAndKind)
{
    FileType* wav = GetFileType(OV::GP::WavFileType);
    Path original("C:\\a\\f.wav");
    original.SetFileType(wav);
    Path copy(original);
    EXPECT_EQ(copy.Type(), wav);
    EXPECT_EQ(copy.Kind(), OV::GP::FilePathKind);
    Path assigned;
    assigned = original;
    EXPECT_EQ(assigned.Text(), "C:\\a\\f.wav");
    EXPECT_EQ(assigned.Type(), wav);
    // Self-assignment must not empty the text before it is copied.
    assigned = assigned;
    EXPECT_EQ(assigned.Text(), "C:\\a\\f.wav");
    // The answer tells whether the type changed: setting wav again is no change, going from wav to
    // null is one.
    EXPECT_FALSE(assigned.SetFileType(wav));
    EXPECT_TRUE(assigned.SetFileType(nullptr));
}

TEST_F(GPPath, DiskQueriesUseTheOsForm)
{
    ScratchFolder scratch;
    scratch.WriteFile("take.WAV", "RIFF");
    scratch.WriteFile("notes.xyz", "");
    std::filesystem::create_directory(scratch / "sub");

    Path existing(scratch / "take.WAV");
    // The split text holds backslashes, which are ordinary name characters on a POSIX system, so
    // disk queries need the form with forward slashes back.
    EXPECT_EQ(existing.OsText(), scratch / "take.WAV");
    EXPECT_TRUE(existing.Exists());
    EXPECT_TRUE(existing.IsFolderOnDisk());
    EXPECT_TRUE(existing.DetermineType()) << "the extension is matched in any case";
    EXPECT_EQ(existing.Type(), GetFileType(OV::GP::WavFileType));
    EXPECT_FALSE(existing.DetermineType()) << "no change the second time";

    Path unlisted(scratch / "notes.xyz");
    EXPECT_FALSE(unlisted.DetermineType());
    EXPECT_EQ(unlisted.Type(), nullptr);

    Path missing(scratch / "gone.wav");
    EXPECT_FALSE(missing.Exists());
    EXPECT_FALSE(missing.DetermineType()) << "only an existing file gets a type";

    EXPECT_TRUE(Path(scratch / "sub/").Exists());
    // The question is about the folder part alone; x.wav itself does not exist.
    EXPECT_TRUE(Path(scratch / "sub/x.wav").IsFolderOnDisk());
    EXPECT_FALSE(Path(scratch / "nosub/x.wav").IsFolderOnDisk());
    EXPECT_FALSE(Path(scratch / "take.WAV/x").IsFolderOnDisk()) << "a file is no folder";
    EXPECT_TRUE(Path("/x.wav").IsFolderOnDisk()) << "the root folder keeps its backslash";
}

TEST_F(GPPath, CreateIfMissingNeedsATypedFilePath)
{
    ScratchFolder scratch;
    Path untyped(scratch / "new.wav");
    EXPECT_FALSE(untyped.CreateIfMissing());
    // A refusal must also leave the disk untouched.
    EXPECT_FALSE(std::filesystem::exists(scratch / "new.wav"));

    // The copy gets the type, so the only difference from the refused path is the type itself.
    Path typed(untyped);
    typed.SetFileType(GetFileType(OV::GP::WavFileType));
    EXPECT_TRUE(typed.CreateIfMissing());
    EXPECT_TRUE(std::filesystem::exists(scratch / "new.wav"));
    EXPECT_EQ(std::filesystem::file_size(scratch / "new.wav"), 0u);
    EXPECT_TRUE(typed.CreateIfMissing()) << "an existing file answers true";

    Path folder;
    // The folder exists and has the Directory type, yet the answer is false because its kind is
    // not a file.
    folder.SetFolder(scratch.Path());
    EXPECT_FALSE(folder.CreateIfMissing());

    // Missing parent folders are not created on the way, so even a typed file path fails here.
    Path unreachable(scratch / "no/such/folder/new.wav");
    unreachable.SetFileType(GetFileType(OV::GP::WavFileType));
    EXPECT_FALSE(unreachable.CreateIfMissing());
}

} // namespace GPPathTestScope
} // namespace
