// Releasing folder listings and file streams: a destroyed file is closed,
// and a listing tree of any size or depth goes with its root, every entry
// once, on a small stack.
#include "gp/src/Common/File.h"
#include "gp/src/Common/FolderListTree.h"
#include "gp/src/Common/ResultCode.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/ExternalTools.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizers' allocator counts what it holds.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace {

using Listing::FileList;
using Listing::FileListItem;
using Listing::FolderList;
using Listing::FolderListItem;

// Bytes held by the process's allocator now, as the sanitizer's allocator or
// the C library counts them.
std::size_t HeldBytes()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

// Runs f on a thread whose stack is far too small for a walk that recurses
// once per entry; a recursive release overflows it and the test dies.
template <typename F>
void RunOnSmallStack(F f)
{
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 256 * 1024);
    pthread_t thread;
    auto run = [](void* arg) -> void* {
        (*static_cast<F*>(arg))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attributes, run, &f), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

// Appends n files to the chain headed by the folder's embedded node.
void AddFiles(FolderListItem& folder, int n)
{
    FileList* last = &folder.files;
    while (last->next != nullptr)
        last = last->next;
    for (int i = 0; i < n; ++i) {
        auto* file = new FileListItem;
        file->name = u"sample.wav";
        file->path = NativePath("/samples/sample.wav");
        if (last->item == nullptr) {
            last->item = file;
            continue;
        }
        last->next = new FileList;
        last = last->next;
        last->item = file;
    }
}

FolderListItem* AddFolder(FolderListItem& parent)
{
    auto* child = new FolderListItem;
    child->name = u"folder";
    FolderList* last = &parent.folders;
    if (last->item == nullptr) {
        last->item = child;
        return child;
    }
    while (last->next != nullptr)
        last = last->next;
    last->next = new FolderList;
    last->next->item = child;
    return child;
}

TEST(FolderListTree, ALargeWideAndDeepTreeGoesWithItsRootOnASmallStack)
{
    RunOnSmallStack([] {
        std::size_t before = HeldBytes();
        {
            FolderListItem root;
            root.name = u"root";
            // One flat folder of 150,000 files, and 10,000 folders nested one
            // in the other with 50,000 files spread along the way; the
            // nested ones also have siblings, so chains are spliced mid-way.
            AddFiles(root, 150000);
            FolderListItem* deepest = &root;
            for (int depth = 0; depth < 10000; ++depth) {
                FolderListItem* next = AddFolder(*deepest);
                if (depth % 2000 == 0)
                    AddFiles(*AddFolder(*deepest), 3);
                if (depth % 10 == 0)
                    AddFiles(*next, 50);
                deepest = next;
            }
            EXPECT_GT(HeldBytes(), before);
        }
        EXPECT_EQ(HeldBytes(), before);
    });
}

// Names the narrow code page cannot hold (Cyrillic, Greek, Han, and one
// beyond the basic plane as a surrogate pair) stay whole in the entries.
TEST(FolderListTree, NamesOutsideTheNarrowCodePageAreKeptWhole)
{
    const std::u16string folderName = u"\u041f\u0430\u043f\u043a\u0430 \u03a6\u03c9\u03bd\u03ae";
    const std::u16string fileName = u"\u97f3\u8272 \U0001F3B9.wav";
    FolderListItem root;
    FolderListItem* folder = AddFolder(root);
    folder->name = folderName;
    AddFiles(*folder, 1);
    folder->files.item->name = fileName;
    EXPECT_EQ(root.folders.item->name, folderName);
    EXPECT_EQ(root.folders.item->files.item->name, fileName);
    EXPECT_EQ(fileName.size(), 9u) << "the pair is two units";
}

TEST(FolderListTree, EmptyNodesReleaseNothing)
{
    std::size_t before = HeldBytes();
    {
        FolderListItem folder;
        FolderList folders;
        FileList files;
    }
    EXPECT_EQ(HeldBytes(), before);
}

TEST(FolderListTree, FoldersAndFilesAfterAnEmptyHeadAreReleased)
{
    // A chain whose embedded head carries no entry still owns its nodes.
    std::size_t before = HeldBytes();
    {
        FolderListItem root;
        root.folders.next = new FolderList;
        root.folders.next->item = new FolderListItem;
        AddFiles(*root.folders.next->item, 4);
        root.files.next = new FileList;
        root.files.next->item = new FileListItem;
    }
    EXPECT_EQ(HeldBytes(), before);
}

TEST(FolderListTree, ADestroyedFileIsClosed)
{
    ScratchFolder scratch;
    scratch.WriteFile("a.bin", "abc");
    int descriptor;
    {
        File file;
        ASSERT_EQ(file.Open(NativePath(scratch / "a.bin"), false, false, false, NoFileType), ResultOk);
        descriptor = file.GetDescriptor();
        ASSERT_NE(fcntl(descriptor, F_GETFD), -1);
    }
    EXPECT_EQ(fcntl(descriptor, F_GETFD), -1);
    {
        File closed;
    }
}

} // namespace
