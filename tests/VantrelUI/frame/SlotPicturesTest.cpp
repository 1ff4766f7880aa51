// The rack slots' wallpapers and icons: TGA files written by Pillow, read
// from disk and from members of a container (with and without a patch
// header in front), reach the pictures 772 + slot and 925 + slot pixel for
// pixel; an empty path gives the placeholder back; a file that cannot be
// read leaves the placeholder; a member whose picture claims more bytes
// than it holds is refused rather than read on into the next member; and a
// loader's thread has its pictures loaded by the editor's next tick.
#include "tests/VantrelUI/frame/MainWindowTesting.h"
#include "tests/formats/MonolithLibrary.h"
#include "tests/formats/PatchFixtures.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/ExternalTools.h"
#include "formats/containers/MonolithContainerReader.h"
#include "formats/containers/MonolithFormat.h"
#include "formats/containers/MonolithWriter.h"
#include "gp/src/Files/MonolithReader.h"
#include "vgx/src/Resources/PictureLibrary.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace SlotPicturesTesting {

using MainWindowTesting::MainWindow;

// Pillow's pixels of a file it wrote: size, then RGBA rows from the top.
struct PillowPicture {
    int32_t width = 0;
    int32_t height = 0;
    std::string rgba;
};

// Writes the TGA files with Pillow: a translucent RGBA gradient stored
// plainly, and an opaque RGB pattern stored run-length encoded.
std::vector<PillowPicture> WriteWithPillow(const std::string& folder)
{
    const std::string output = RunPython(
        "from PIL import Image\n"
        "folder = '" + folder + "'\n"
        "a = Image.new('RGBA', (23, 11))\n"
        "for y in range(11):\n"
        "    for x in range(23):\n"
        "        a.putpixel((x, y), (x * 11, y * 23, (x * y) % 256, 40 + x * 9))\n"
        "a.save(folder + '/translucent.tga')\n"
        "b = Image.new('RGB', (17, 9))\n"
        "for y in range(9):\n"
        "    for x in range(17):\n"
        "        b.putpixel((x, y), (200, 30, 90) if (x // 4 + y // 3) % 2 else (10, 180, 250))\n"
        "b.save(folder + '/opaque.tga', compression='tga_rle')\n"
        "for name in ('translucent', 'opaque'):\n"
        "    image = Image.open(folder + '/' + name + '.tga').convert('RGBA')\n"
        "    open(folder + '/' + name + '.rgba', 'wb').write(image.tobytes())\n"
        "    print(image.size[0], image.size[1])\n");
    std::istringstream sizes(output);
    std::vector<PillowPicture> pictures;
    for (const char* name : {"translucent", "opaque"}) {
        PillowPicture picture;
        sizes >> picture.width >> picture.height;
        picture.rgba = ReadBytes(folder + "/" + name + ".rgba");
        pictures.push_back(picture);
    }
    return pictures;
}

// The picture's pixels as Pillow gives them: RGBA rows from the top.
std::string RgbaOf(const OV::UIA::Image& picture)
{
    std::string rgba;
    for (int32_t y = 0; y < picture.GetHeight(); ++y)
        for (int32_t x = 0; x < picture.GetWidth(); ++x) {
            const uint32_t word = picture.PixelAt(x, y);
            rgba += {char(word >> 16 & 0xFF), char(word >> 8 & 0xFF), char(word & 0xFF), char(word >> 24)};
        }
    return rgba;
}

Path MemberOf(const std::string& container, const std::string& member)
{
    Path path;
    path.MakeContainerMember(NativePath(container), MemberPath(member, false));
    return path;
}

class SlotPictures : public MainWindow {
protected:
    void SetUp() override
    {
        MainWindow::SetUp();
        InstallMonolithReader();
        Open();
    }
    void TearDown() override
    {
        MainWindow::TearDown();
        SetMonolithReader(nullptr);
    }

    // What a view finds under the picture id now.
    PillowPicture Shown(int32_t id)
    {
        OV::VGX::PictureLibrary* pictures = controller->GetResourceContainer()->GetPictureLibrary();
        PillowPicture seen;
        if (const OV::UIA::Image* picture = pictures->Acquire(uint32_t(id), 0))
            seen = {picture->GetWidth(), picture->GetHeight(), RgbaOf(*picture)};
        pictures->Release(uint32_t(id));
        return seen;
    }
    // The module's placeholder: one transparent pixel.
    static bool IsPlaceholder(const PillowPicture& picture)
    {
        return picture.width == 1 && picture.height == 1 && picture.rgba == std::string(4, '\0');
    }

    ScratchFolder scratch;
};

// A container of the two pictures, its directory behind a patch header or
// at its start.
void WriteContainer(const std::string& file, const std::string& folder, bool withHeader)
{
    MonolithWriter writer;
    MonolithFolderNode* pictures = writer.root.AddFolder(u"Pictures");
    pictures->AddFile(MonolithKindFile, u"translucent.tga", NativePath(folder + "/translucent.tga"));
    writer.root.AddFile(MonolithKindFile, u"opaque.tga", NativePath(folder + "/opaque.tga"));
    const std::string header = HeaderBytes(HeaderFields{});
    ASSERT_EQ(header.size(), 170u);
    ASSERT_TRUE(writer.WriteContainer(NativePath(file),
                                      withHeader ? reinterpret_cast<const unsigned char*>(header.data()) : nullptr,
                                      uint32_t(header.size())));
}

TEST_F(SlotPictures, PillowsFilesAndMembersReachTheSlotsPicturesAndAnEmptyPathBringsThePlaceholderBack)
{
    const std::vector<PillowPicture> pillow = WriteWithPillow(scratch.Path());
    WriteContainer(scratch / "plain.vqs", scratch.Path(), false);
    WriteContainer(scratch / "Library.vqi", scratch.Path(), true);
    struct Case {
        const char* what;
        Path path;
        int picture; // index into pillow
        int32_t slot;
        bool icon;
    };
    const Case cases[] = {
        {"a plain file", NativePath(scratch / "translucent.tga"), 0, 0, false},
        {"a run-length file", NativePath(scratch / "opaque.tga"), 1, 63, false},
        {"an icon file", NativePath(scratch / "opaque.tga"), 1, 5, true},
        {"a member in a folder", MemberOf(scratch / "plain.vqs", "Pictures/translucent.tga"), 0, 7, false},
        {"a member behind a patch header", MemberOf(scratch / "Library.vqi", "opaque.tga"), 1, 8, false},
        {"an icon member behind a patch header", MemberOf(scratch / "Library.vqi", "Pictures/translucent.tga"), 0,
         9, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t base = c.icon ? FirstSlotIconPicture : FirstSlotWallpaperPicture;
        auto id = [&] { return c.icon ? controller->GetSlotIconId(c.slot) : controller->GetSlotWallpaperId(c.slot); };
        auto load = [&](const Path& path) {
            if (c.icon)
                controller->LoadSlotIcon(c.slot, path);
            else
                controller->LoadSlotWallpaper(c.slot, path);
        };
        EXPECT_EQ(id(), -1) << "nothing loaded yet";
        load(c.path);
        ASSERT_EQ(id(), base + c.slot);
        const PillowPicture shown = Shown(base + c.slot);
        const PillowPicture& expected = pillow[std::size_t(c.picture)];
        EXPECT_EQ(shown.width, expected.width);
        EXPECT_EQ(shown.height, expected.height);
        EXPECT_TRUE(shown.rgba == expected.rgba) << "the pixels differ from Pillow's";
        // The other table of the slot is untouched.
        EXPECT_EQ(c.icon ? controller->GetSlotWallpaperId(c.slot) : controller->GetSlotIconId(c.slot), -1);

        load(Path());
        EXPECT_EQ(id(), -1);
        EXPECT_TRUE(IsPlaceholder(Shown(base + c.slot))) << "the placeholder is back";
    }
    // Slots outside the rack have neither.
    for (int32_t slot : {-1, 64}) {
        controller->LoadSlotWallpaper(slot, NativePath(scratch / "opaque.tga"));
        EXPECT_EQ(controller->GetSlotWallpaperId(slot), -1);
    }
}

// A file that cannot be read keeps the slot's picture id with the
// placeholder under it. The member "short.tga" claims 4 × 4 pixels but
// holds 3; the next member's bytes follow it in the container, and a read
// that ran on past the member would decode them as the missing pixels.
TEST_F(SlotPictures, WhatCannotBeReadLeavesThePlaceholderAndAMemberEndsWhereItEnds)
{
    std::string header(18, '\0');
    header[2] = 2;   // uncompressed true colour
    header[12] = 4;  // 4 × 4
    header[14] = 4;
    header[16] = 24; // bits per pixel
    header[17] = 0x20;
    scratch.WriteFile("short.tga", header + std::string(9, '\x7F'));
    scratch.WriteFile("next.bin", std::string(200, '\x33'));
    scratch.WriteFile("text.tga", "no picture here");
    MonolithWriter writer;
    writer.root.AddFile(MonolithKindFile, u"short.tga", NativePath(scratch / "short.tga"));
    writer.root.AddFile(MonolithKindFile, u"next.bin", NativePath(scratch / "next.bin"));
    ASSERT_TRUE(writer.WriteContainer(NativePath(scratch / "lib.vqs"), nullptr, 0));
    const struct {
        const char* what;
        Path path;
    } cases[] = {
        {"a missing file", NativePath(scratch / "gone.tga")},
        {"a file that is no picture", NativePath(scratch / "text.tga")},
        {"a missing member", MemberOf(scratch / "lib.vqs", "gone.tga")},
        {"a member of another container", MemberOf(scratch / "short.tga", "x.tga")},
        {"a member shorter than its picture", MemberOf(scratch / "lib.vqs", "short.tga")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        controller->LoadSlotWallpaper(12, c.path);
        EXPECT_EQ(controller->GetSlotWallpaperId(12), FirstSlotWallpaperPicture + 12);
        EXPECT_TRUE(IsPlaceholder(Shown(FirstSlotWallpaperPicture + 12)));
        controller->LoadSlotWallpaper(12, Path());
    }
}

// A loader on another thread, once the editor ticks: its pictures wait for
// the next tick, in the order asked, and the loader does not wait for it.
TEST_F(SlotPictures, AnotherThreadsPicturesAreLoadedByTheNextTick)
{
    const std::vector<PillowPicture> pillow = WriteWithPillow(scratch.Path());
    Ticks(1);
    std::thread loader([&] {
        controller->LoadSlotWallpaper(3, NativePath(scratch / "translucent.tga"));
        controller->LoadSlotIcon(3, NativePath(scratch / "opaque.tga"));
        controller->LoadSlotWallpaper(4, NativePath(scratch / "opaque.tga"));
        controller->LoadSlotWallpaper(4, Path());
    });
    loader.join();
    EXPECT_EQ(controller->GetSlotWallpaperId(3), -1) << "not before the tick";
    Ticks(1);
    EXPECT_EQ(controller->GetSlotWallpaperId(3), FirstSlotWallpaperPicture + 3);
    EXPECT_EQ(controller->GetSlotIconId(3), FirstSlotIconPicture + 3);
    EXPECT_EQ(controller->GetSlotWallpaperId(4), -1) << "cleared after it was loaded";
    EXPECT_TRUE(Shown(FirstSlotWallpaperPicture + 3).rgba == pillow[0].rgba);
    EXPECT_TRUE(Shown(FirstSlotIconPicture + 3).rgba == pillow[1].rgba);
}

} // namespace SlotPicturesTesting
