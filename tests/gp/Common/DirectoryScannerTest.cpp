// The directory scanner against find on a generated tree, and on folders
// inside a container.
#include "gp/src/Files/DirectoryScanner.h"
#include "gp/src/Common/ResultCode.h"
#include "platform/os/Utf8.h"
#include "tests/gp/Common/FakeMonolith.h"
#include "tests/support/ExternalTools.h"
#include "tests/gp/Common/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// A tree with what a scan must leave out (hidden entries, a symbolic link
// loop, a dangling link, a pipe) and what it must show (read-only files,
// nested folders, a link to a file, a non-ASCII name, a container file).
void BuildTree(const ScratchFolder& scratch)
{
    namespace fs = std::filesystem;
    fs::create_directories(scratch / "root/sub/nested");
    fs::create_directories(scratch / "root/.hiddendir");
    fs::create_directories(scratch / "root/empty");
    for (const char* name : {"root/a.wav", "root/B.txt", "root/.hidden", "root/.hiddendir/x.txt",
                             "root/sub/.dot", "root/sub/nested/deep.txt", "root/kit.vqs",
                             "root/\xc3\xbc\xe2\x82\xac.wav"})
        WriteBytes(scratch / name, std::string(std::strlen(name), 'x'));
    WriteBytes(scratch / "root/ro.txt", "read only");
    chmod((scratch / "root/ro.txt").c_str(), 0444);
    // The target is relative to the link's own folder, so loop leads from root/sub back to root,
    // and a walk that entered it would not end.
    fs::create_directory_symlink("..", scratch / "root/sub/loop");
    fs::create_directory_symlink("sub", scratch / "root/sublink");
    fs::create_symlink("a.wav", scratch / "root/link.wav");
    fs::create_symlink("nowhere", scratch / "root/dangling");
    mkfifo((scratch / "root/pipe").c_str(), 0600);
}

std::string Utf8Name(const Path& path)
{
    return os::Utf16ToUtf8(path.GetComponentNameW(path.GetComponentCount() - 1));
}

// Every entry below the folder, recursing into real folders, as "./a/b" with
// a trailing '/' for folders.
void Walk(const Path& folder, const std::string& relative, std::vector<std::string>& out)
{
    // Each level of the recursion has its own scanner, so the position in the parent folder
    // survives the walk of a child. A failed ASSERT leaves this call only; the callers go on with
    // their own entries.
    DirectoryScanner scanner;
    ASSERT_EQ(scanner.Open(folder, false, false, false, false), ResultOk);
    while (scanner.Next() == ResultOk) {
        Path entry = scanner.GetCurrentPath();
        std::string name = relative + "/" + Utf8Name(entry);
        // IsFolder alone is not enough: a container such as kit.vqs also counts as a folder, but
        // its path is of another kind. It is therefore listed without the slash and not entered,
        // which matches find, where it is a plain file.
        bool realFolder = scanner.IsFolder() && entry.GetKind() == PathKind::FileSystem;
        out.push_back(realFolder ? name + "/" : name);
        if (realFolder)
            Walk(entry, name, out);
    }
    // Next repeats its end code when asked again, and the exact code tells a finished scan from a
    // failed one.
    EXPECT_EQ(scanner.Next(), ResultNoMoreEntries);
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(DirectoryScanner, AgreesWithFindAndNeverFollowsLinkedFolders)
{
    ScratchFolder scratch;
    BuildTree(scratch);
    std::vector<std::string> ours;
    Walk(NativeFolder(scratch / "root"), ".", ours);
    // Walk puts a folder's contents right after the folder, an order that need not match a sort of
    // whole paths. Both sides are sorted by byte value, here by std::string's comparison and there
    // by LC_ALL=C.
    std::sort(ours.begin(), ours.end());
    // find does not follow links either; hidden names are pruned, and only
    // real folders and (links to) regular files are entries.
    std::string found = RunCommand("cd '" + scratch / "root" +
                                   "' && find . -mindepth 1 \\( -name '.*' -prune \\) -o "
                                   "\\( -type d -printf '%p/\\n' \\) -o \\( -xtype f -printf '%p\\n' \\) "
                                   "| LC_ALL=C sort");
    EXPECT_EQ(ours, Lines(found));
}

TEST(DirectoryScanner, ReportsEntriesInNameOrderWithTheirSizesAndTimes)
{
    ScratchFolder scratch;
    BuildTree(scratch);
    DirectoryScanner scanner;
    ASSERT_EQ(scanner.Open(NativeFolder(scratch / "root"), false, false, false, false), ResultOk);
    std::string ours;
    while (scanner.Next() == ResultOk) {
        uint32_t high, low;
        scanner.GetLastWriteTime(high, low);
        std::ostringstream line;
        line << Utf8Name(scanner.GetCurrentPath()) << ' ' << scanner.GetSizeLow() << ' '
             << (uint64_t(high) << 32 | low) << '\n';
        ours += line.str();
        EXPECT_EQ(scanner.GetSizeAsDouble(), static_cast<double>(scanner.GetSizeLow()));
        EXPECT_EQ(scanner.GetFileTypeCode(), NoFileType);
        EXPECT_STRNE(scanner.GetDateText().Text(), "???");
    }
    // The same from python's os.stat, following links to files.
    std::string expected = RunPython(
        "import os, stat\n"
        "root = '" + scratch / "root" + "'\n"
        "names = sorted(n for n in os.listdir(root.encode()) if not n.startswith(b'.'))\n"
        "for n in names:\n"
        "    p = os.path.join(root.encode(), n)\n"
        "    l = os.lstat(p)\n"
        "    if stat.S_ISLNK(l.st_mode):\n"
        "        if not os.path.exists(p) or not stat.S_ISREG(os.stat(p).st_mode): continue\n"
        "    elif not (stat.S_ISREG(l.st_mode) or stat.S_ISDIR(l.st_mode)): continue\n"
        "    s = os.stat(p)\n"
        "    size = 0 if stat.S_ISDIR(s.st_mode) else s.st_size\n"
        "    print(n.decode(), size, s.st_mtime_ns // 100 + 116444736000000000)\n");
    // Order counts here, since nothing is sorted on our side: by bytes B.txt comes before a.wav
    // and the non-ASCII name last. Folders have size 0, and link.wav has the size and time of
    // a.wav.
    EXPECT_EQ(ours, expected);
}

TEST(DirectoryScanner, OpenCodesAndFilters)
{
    ScratchFolder scratch;
    BuildTree(scratch);
    DirectoryScanner scanner;
    EXPECT_EQ(scanner.Next(), ResultScanFailed) << "nothing open";
    // A file, a relative folder and a missing folder are all refused, and a refused Open leaves
    // the scanner free for the next one.
    EXPECT_EQ(scanner.Open(NativePath(scratch / "root/a.wav"), false, false, false, false), ResultScanFailed);
    EXPECT_EQ(scanner.Open(NativeFolder("root"), false, false, false, false), ResultScanFailed);
    EXPECT_EQ(scanner.Open(NativeFolder(scratch / "missing"), false, false, false, false), ResultScanFailed);
    EXPECT_EQ(scanner.Open(NativeFolder(scratch / "root/sublink"), false, false, false, false), ResultOk)
        << "a linked folder can be opened by name, only scans never enter it";
    EXPECT_EQ(scanner.Open(NativeFolder(scratch / "root"), false, false, false, false), ResultAlreadyAllocated);
    scanner.EndSearch();
    ASSERT_EQ(scanner.Open(NativeFolder(scratch / "root/empty"), false, false, false, false), ResultOk);
    EXPECT_EQ(scanner.Next(), ResultNoMoreEntries);
    scanner.EndSearch();

    // Lists root with the given flags, marking folders with a slash. EndSearch on the way out lets
    // the next call open the same scanner again.
    auto names = [&](bool foldersOnly, bool containersAsFolders) {
        std::string list;
        EXPECT_EQ(scanner.Open(NativeFolder(scratch / "root"), foldersOnly, false, containersAsFolders, false),
                  ResultOk);
        while (scanner.Next() == ResultOk)
            list += std::string(scanner.GetCurrentName().Text()) + (scanner.IsFolder() ? "/ " : " ");
        scanner.EndSearch();
        return list;
    };
    EXPECT_EQ(names(true, false), "empty/ sub/ ");
    // kit.vqs passes the folders-only filter just when containers count as folders; without that
    // filter it is listed, with the slash, even when the flag is off.
    EXPECT_EQ(names(true, true), "empty/ kit.vqs/ sub/ ");
    // GetCurrentName gives one byte per character here, 0xfc for the u umlaut and 0x80 for the
    // euro sign, as in Windows-1252, unlike the UTF-8 name on disk.
    EXPECT_EQ(names(false, false), "B.txt a.wav empty/ kit.vqs/ link.wav ro.txt sub/ \xfc\x80.wav ");
}

TEST(DirectoryScanner, ScansFoldersInsideAContainer)
{
    ScratchFolder scratch;
    FakeMonolith monolith("", false);
    monolith.AddFolder("Samples/");
    // Folders need entries of their own, ending in a slash, because the fake reader looks a folder
    // up by its exact name.
    monolith.AddFolder("Samples/Kicks/");
    monolith.AddSample("Samples/a.wav", std::string(1234, 's'));
    monolith.AddSample("Samples/Kicks/k.wav", "k");
    monolith.AddPatch("kit.vqi", "patch");
    FakeMonolithReader reader(monolith);
    WriteBytes(scratch / "lib.vqs", monolith.Bytes());

    Path folder;
    folder.MakeContainerMember(NativePath(scratch / "lib.vqs"), NativeFolder("Samples"));
    DirectoryScanner scanner;
    ASSERT_EQ(scanner.Open(folder, false, false, false, false), ResultOk);
    EXPECT_EQ(scanner.Open(folder, false, false, false, false), ResultAlreadyAllocated);
    // Just the direct children come out: k.wav lies one level deeper and kit.vqi outside Samples.
    // Kicks precedes a.wav because capital letters sort before small ones by byte value.
    ASSERT_EQ(scanner.Next(), ResultOk);
    EXPECT_STREQ(scanner.GetCurrentName().Text(), "Kicks");
    EXPECT_TRUE(scanner.IsFolder());
    EXPECT_EQ(scanner.GetCurrentPath().GetKind(), PathKind::ThroughContainer);
    ASSERT_EQ(scanner.Next(), ResultOk);
    EXPECT_STREQ(scanner.GetCurrentName().Text(), "a.wav");
    EXPECT_FALSE(scanner.IsFolder());
    EXPECT_EQ(scanner.GetSizeLow(), 1234u);
    EXPECT_STREQ(scanner.GetDateText().Text(), "???");
    // Both start at 1 so that the zeros checked below must come from GetLastWriteTime, which gives
    // 0 for these container entries.
    uint32_t high = 1, low = 1;
    scanner.GetLastWriteTime(high, low);
    EXPECT_EQ(high | low, 0u);
    EXPECT_EQ(scanner.Next(), ResultNoMoreEntries);
    scanner.EndSearch();

    Path missing;
    missing.MakeContainerMember(NativePath(scratch / "lib.vqs"), NativeFolder("Loops"));
    // No entry is named Loops/, so the reader's ListFolder fails and Open reports
    // ResultScanFailed; in the next case the container file itself does not exist.
    EXPECT_EQ(scanner.Open(missing, false, false, false, false), ResultScanFailed);
    Path noContainer;
    noContainer.MakeContainerMember(NativePath(scratch / "none.vqs"), NativeFolder("Samples"));
    EXPECT_EQ(scanner.Open(noContainer, false, false, false, false), ResultScanFailed);
}

} // namespace
