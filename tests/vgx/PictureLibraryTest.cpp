/*
 * Tests the picture library against pictures and maps that a Python script writes once for the
 * suite into a folder of its own. Before each test the files are published as module resources,
 * and the library then finds them by number, as it would in a program. The tests follow a picture
 * from its map entry through decoding, sharing and release, and check how maps are opened, merged,
 * refused and written back.
 */
#include "gp/src/Streams/BinaryWriter.h"
#include "gp/src/Streams/MemoryStream.h"
#include "tests/support/Commands.h"
#include "tests/vgx/ModuleResources.h"
#include "vgx/src/Resources/PictureLibrary.h"

#include <gtest/gtest.h>

#include <string>

#include <unistd.h>

using OV::UIA::Image;
using OV::VGX::PictureLibrary;

namespace {

// Set once for the suite, before the script runs; File depends on it, so it cannot be used
// earlier.
std::string folder;

std::string File(const std::string& name) { return ReadBytes(folder + "/" + name); }

} // namespace

class PictureLibraryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Each test runs as a process of its own, beside the others.
        folder = std::string(VANTREL_TEST_BINARY_DIR) + "/picture_resources." + std::to_string(getpid());
        // The script's folder is put on Python's path first, because the import that follows looks
        // there.
        RunPython("import sys\nsys.path.insert(0, '" VANTREL_SOURCE_DIR "/tests/support')\n"
                  "import picture_resources\npicture_resources.write('" +
                  folder + "')\n");
    }

    static void TearDownTestSuite() { RunCommand("rm -rf '" + folder + "'"); }

    void SetUp() override
    {
        // The resources are kept for the whole process, so what an earlier test published is
        // dropped first.
        ClearModuleResources();
        for (int id : {1, 2, 5, 6})
            SetModuleResource("PICTURE", id, File("picture" + std::to_string(id) + ".tga"));
        SetModuleResource("PM", 1, File("map1.pm"));
        SetModuleResource("PM", 2, File("map2.pm"));
        // Maps 3, 4 and 5 are the odd ones: version 2, version 4, and one with more entries than
        // it has room for. MapsOpenMergeAndClose refers to them by these numbers.
        SetModuleResource("PM", 3, File("map-v2.pm"));
        SetModuleResource("PM", 4, File("map-v4.pm"));
        SetModuleResource("PM", 5, File("map-short.pm"));
    }

    // Drops the loaded pictures too, so a test may end without releasing what it acquired.
    void TearDown() override { library.Clear(); }

    PictureLibrary library;
};

TEST_F(PictureLibraryTest, MapAttributesReachTheDecodedPicture)
{
    ASSERT_TRUE(library.LoadMap(1));
    EXPECT_TRUE(library.IsOpen());
    EXPECT_EQ(library.GetEntryCount(), 2u);
    Image* picture = library.Acquire(1, 0);
    ASSERT_NE(picture, nullptr);
    ASSERT_EQ(picture->GetWidth(), 4);
    ASSERT_EQ(picture->GetHeight(), 6);
    // The expected bytes come as red, green, blue, alpha, while a pixel holds alpha in its top
    // byte, then red, green and blue: bytes 1, 2, 3, 128 make 0x80010203. The 24 pixels are 4 by
    // 6.
    std::string rgba = File("picture1.rgba");
    for (int i = 0; i < 24; ++i) {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(rgba.data()) + 4 * i;
        EXPECT_EQ(picture->GetPixels()[i], uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]);
    }
    // The map says no alpha, though the pixels carry it: copied unblended.
    EXPECT_FALSE(picture->HasAlpha());
    EXPECT_EQ(picture->GetFrameCount(), 3);
    EXPECT_EQ(picture->GetFrameHeight(), 2);
    EXPECT_EQ(picture->GetBorderFlags(), OV::UIA::BorderTopBottom);
    EXPECT_EQ(picture->GetTopBorder(), 1);
    Image target;
    ASSERT_TRUE(target.Resize(4, 2, true));
    target.FillRect(0, 0, 4, 2, 0xFFFFFFFF);
    // Three frames of 2 rows each, so frame 2 starts at row 4. The target was opaque white, and
    // finding the alpha 0x80 in it afterwards shows that the pixel was copied as it stood.
    target.DrawFrame(0, 0, *picture, 2);
    EXPECT_EQ(target.PixelAt(0, 0), picture->PixelAt(0, 4));
    EXPECT_EQ(target.PixelAt(0, 0) >> 24, 0x80u);

    Image* rgb = library.Acquire(2, 0);
    ASSERT_NE(rgb, nullptr);
    EXPECT_TRUE(rgb->HasAlpha()) << "the map's flag, not the pixels', decides";
    EXPECT_EQ(rgb->GetFrameWidth(), 1);
    EXPECT_EQ(rgb->PixelAt(0, 0), 0xFF030201u);
}

TEST_F(PictureLibraryTest, SharedPicturesLiveUntilTheLastRelease)
{
    ASSERT_TRUE(library.LoadMap(1));
    Image* first = library.Acquire(2, 0);
    ASSERT_NE(first, nullptr);
    // The second user gets the same picture, not a second decoding, and the count becomes 2.
    // Release returns true once no user is left, so the first one gives false and the second true.
    EXPECT_EQ(library.Acquire(2, 0), first);
    EXPECT_FALSE(library.Release(2));
    EXPECT_TRUE(library.FindEntryOf(2)->HasObject());
    EXPECT_TRUE(library.Release(2));
    EXPECT_FALSE(library.FindEntryOf(2)->HasObject());
    EXPECT_TRUE(library.Release(2)) << "the count stays at 0";
    EXPECT_EQ(library.FindEntryOf(2)->referenceCount, 0);
    EXPECT_TRUE(library.Release(77)) << "an id never acquired";
    EXPECT_EQ(library.FindEntry(77), nullptr);
    // Decoded again after the last release.
    EXPECT_NE(library.Acquire(2, 0), nullptr);
    EXPECT_EQ(library.FindEntryOf(2)->referenceCount, 1);
}

TEST_F(PictureLibraryTest, PicturesOutsideTheMapHaveTheirAlphaFound)
{
    ASSERT_TRUE(library.LoadMap(1));
    struct Case {
        uint32_t id;
        bool alpha;
    };
    // Map 1 has no entry for these two ids, so no flag is given and the pixels decide. The answer
    // is then stored in the entry, which stops looking.
    for (Case c : {Case{5, true}, Case{6, false}}) {
        SCOPED_TRACE(c.id);
        Image* picture = library.Acquire(c.id, 0);
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->HasAlpha(), c.alpha);
        OV::VGX::PictureEntry* entry = library.FindEntryOf(c.id);
        EXPECT_EQ(entry->HasAlpha(), c.alpha);
        EXPECT_FALSE(entry->DetectsAlpha()) << "found once, kept for later loads";
        EXPECT_EQ(entry->GetFrameLayout(), OV::UIA::FramesStacked);
    }
    // A missing picture: null, the user counted all the same.
    EXPECT_EQ(library.Acquire(9, 0), nullptr);
    // The caller who got null has still been counted, so acquiring and releasing stay paired
    // whether or not the picture was found.
    EXPECT_EQ(library.FindEntryOf(9)->referenceCount, 1);
    EXPECT_EQ(library.Acquire(70000, 0), nullptr);
}

TEST_F(PictureLibraryTest, EntrySettersChangeTheLoadedPicture)
{
    ASSERT_TRUE(library.LoadMap(1));
    Image* picture = library.Acquire(1, 0);
    ASSERT_NE(picture, nullptr);
    // The setters are called on the entry after the picture was handed out, and the changes are
    // read from the picture itself.
    OV::VGX::PictureEntry* entry = library.FindEntryOf(1);
    entry->SetHasAlpha(true);
    entry->SetHorizontalFrames(true);
    entry->SetFrameCount(4);
    entry->SetLeftRightBorders(true);
    entry->SetTopBottomBorders(false);
    entry->SetRightBorder(2);
    EXPECT_TRUE(picture->HasAlpha());
    EXPECT_EQ(picture->GetFrameLayout(), OV::UIA::FramesSideBySide);
    // Four frames side by side in a picture 4 wide leave 1 each.
    EXPECT_EQ(picture->GetFrameWidth(), 1);
    EXPECT_EQ(picture->GetBorderFlags(), OV::UIA::BorderLeftRight);
    EXPECT_EQ(picture->GetRightBorder(), 2);
    // A further map re-reads the entry, and the loaded picture follows.
    ASSERT_TRUE(library.AddMap(2));
    EXPECT_EQ(picture->GetFrameCount(), 2);
    EXPECT_EQ(picture->GetFrameLayout(), OV::UIA::FramesStacked);
    EXPECT_EQ(library.GetEntryCount(), 3u);
}

TEST_F(PictureLibraryTest, MapsOpenMergeAndClose)
{
    struct Case {
        const char* name;
        int map;
        bool opens;
        size_t entries;
    };
    const Case cases[] = {
        {"map 0: open and empty", 0, true, 0},
        {"a missing map", 99, false, 0},
        {"version 2: empty", 3, true, 0},
        {"a version above 3", 4, false, 0},
        {"more entries than the map holds", 5, false, 0},
    };
    // A fresh library for each case, so a map that opened cannot hide one that fails.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PictureLibrary fresh;
        EXPECT_EQ(fresh.LoadMap(c.map), c.opens);
        EXPECT_EQ(fresh.IsOpen(), c.opens);
        EXPECT_EQ(fresh.GetEntryCount(), c.entries);
    }
    // A map can only be added to a library that is already open.
    EXPECT_FALSE(library.AddMap(1)) << "closed";
    ASSERT_TRUE(library.LoadMap(1));
    // Map 0 opens an empty library through LoadMap but is refused as an addition.
    EXPECT_FALSE(library.AddMap(0));
    EXPECT_FALSE(library.AddMap(5));
    EXPECT_EQ(library.GetEntryCount(), 2u) << "a refused map adds nothing";
    EXPECT_TRUE(library.IsOpen());
    ASSERT_NE(library.Acquire(1, 0), nullptr);
    // Clears although the picture acquired just above was not released.
    library.Clear();
    EXPECT_FALSE(library.IsOpen());
    EXPECT_EQ(library.GetEntryCount(), 0u);
}

// A map written back holds the bytes python wrote, entries by ascending id.
TEST_F(PictureLibraryTest, WrittenMapIsTheReadMap)
{
    ASSERT_TRUE(library.LoadMap(1));
    OV::GP::MemoryStream memory;
    memory.OpenGrowable(OV::GP::StreamModeWrite, 256, 2.0f);
    OV::GP::BinaryWriter writer(&memory);
    ASSERT_TRUE(library.WriteMap(writer));
    // The stream's position after writing is the number of bytes written, so it gives the length.
    std::string written(reinterpret_cast<const char*>(memory.Data()), size_t(memory.Tell()));
    std::string original = File("map1.pm");
    ASSERT_EQ(written.size(), original.size());
    EXPECT_EQ(written.substr(0, 8), original.substr(0, 8));
    // The header takes 8 bytes and each entry 37. The script put id 2 first, so id 1 lies at 8 +
    // 37 = 45 in its file and at 8 in the written one; the two entries trade places and nothing
    // else differs.
    EXPECT_EQ(written.substr(8, 37), original.substr(45, 37)) << "id 1 first";
    EXPECT_EQ(written.substr(45, 37), original.substr(8, 37));
}
