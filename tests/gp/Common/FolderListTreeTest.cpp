// Releasing folder listings and file streams: a destroyed file is closed,
// and a listing tree of any size or depth goes with its root, every entry
// once, on a small stack.
#include "gp/src/Files/File.h"
#include "gp/src/Files/FolderListTree.h"
#include "gp/src/Common/ResultCode.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/ExternalTools.h"
#include "tests/support/HeldBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <vector>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

// The addresses freed through operator delete on a thread that asks for
// them, into a fixed array, so that a test sees the order in which a tree's
// entries go. Replaces operator new and delete for this executable; both
// take the C library's heap, as a pair.
namespace {
constexpr int FreedCapacity = 64;
thread_local bool loggingFrees = false;
thread_local const void* freed[FreedCapacity];
thread_local int freedCount = 0;

void LogFree(void* p)
{
    if (loggingFrees && p != nullptr && freedCount < FreedCapacity)
        freed[freedCount++] = p;
}
} // namespace

void* operator new(std::size_t size)
{
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size == 0 ? 1 : size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size == 0 ? 1 : size); }
void operator delete(void* p) noexcept
{
    LogFree(p);
    std::free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }

namespace {

using Listing::FileList;
using Listing::FileListItem;
using Listing::FolderList;
using Listing::FolderListItem;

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

// Entries go in chain order, head first, a folder's whole subtree before
// its next sibling: each folder with its files (which its own destruction
// releases), then its child folders.
TEST(FolderListTree, EntriesAreReleasedInTheTreesOrder)
{
    std::vector<const void*> expected;
    std::vector<const void*> entries;
    {
        auto* root = new FolderListItem;
        // [A: files a1 a2; folders [A1: file x; folders [A11]], A2], B: file b, C
        FolderListItem* a = AddFolder(*root);
        AddFiles(*a, 2);
        FolderListItem* a1 = AddFolder(*a);
        AddFiles(*a1, 1);
        FolderListItem* a11 = AddFolder(*a1);
        FolderListItem* a2 = AddFolder(*a);
        FolderListItem* b = AddFolder(*root);
        AddFiles(*b, 1);
        FolderListItem* c = AddFolder(*root);
        auto files = [](FolderListItem* folder) {
            std::vector<const void*> items;
            for (FileList* node = &folder->files; node != nullptr; node = node->next)
                if (node->item != nullptr)
                    items.push_back(node->item);
            return items;
        };
        for (FolderListItem* folder : {a, a1, a11, a2, b, c}) {
            std::vector<const void*> own = files(folder);
            expected.insert(expected.end(), own.begin(), own.end());
            expected.push_back(folder);
        }
        entries = expected;
        freedCount = 0;
        loggingFrees = true;
        delete root;
        loggingFrees = false;
    }
    std::vector<const void*> order;
    for (int i = 0; i < freedCount; ++i)
        if (std::find(entries.begin(), entries.end(), freed[i]) != entries.end())
            order.push_back(freed[i]);
    ASSERT_LT(freedCount, FreedCapacity);
    EXPECT_EQ(order, expected);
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
    // A file closed before it is destroyed is not closed again: the number
    // its handle had, taken by the next open, stays open.
    int reused;
    {
        File closed;
        ASSERT_EQ(closed.Open(NativePath(scratch / "a.bin"), false, false, false, NoFileType), ResultOk);
        descriptor = closed.GetDescriptor();
        closed.Close();
        EXPECT_EQ(closed.GetDescriptor(), -1);
        reused = open((scratch / "a.bin").c_str(), O_RDONLY);
        ASSERT_EQ(reused, descriptor) << "the lowest free number is given again";
    }
    EXPECT_NE(fcntl(reused, F_GETFD), -1);
    close(reused);
}

} // namespace
