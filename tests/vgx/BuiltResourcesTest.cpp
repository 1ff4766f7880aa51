// The module's resources as the resource tools build them from resources/:
// the same bytes on every build, pictures that other decoders and our own
// read alike, fonts measured as FreeType measures them.
#include "tests/support/Commands.h"
#include "tests/vgx/ModuleResources.h"
#include "vgx/src/Resources/FontLibrary.h"
#include "vgx/src/Resources/PictureLibrary.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Each resource type has its own subfolder (PICTURE, CURSOR, PM, FM, FNT), and each record is a
// file whose name is its numeric id. The tests below build their paths on that layout.
const std::string Records = VANTREL_RESOURCE_RECORDS;
const std::string Tools = std::string(VANTREL_SOURCE_DIR) + "/tools/resources/build_resources.py";
const std::string Sources = std::string(VANTREL_SOURCE_DIR) + "/resources";

// Only builds the path; the folder is made by the shell command or the script that uses it. The
// process id keeps two test processes running at the same time out of each other's files.
std::string ScratchFolder(const std::string& name)
{
    return std::string(VANTREL_TEST_BINARY_DIR) + "/" + name + "." + std::to_string(getpid());
}

// The call is pasted into the script as Python source, so it has to bring its own parentheses and
// quoted arguments. The result is what the script prints, line end included, which is why the
// expected strings end in a newline.
std::string Checks(const std::string& call)
{
    return RunPython("import sys\nsys.path.insert(0, '" VANTREL_SOURCE_DIR "/tests/support')\n"
                     "import resource_checks\nresource_checks." +
                     call + "\n");
}

// The ids come in directory order, which is unspecified, so callers may use them as a set or a
// count but not as a sequence. std::stoi throws on a name that does not start with a number, so
// the folder must hold numbered records only.
std::vector<int> PictureIds()
{
    std::vector<int> ids;
    for (const auto& file : std::filesystem::directory_iterator(Records + "/PICTURE"))
        ids.push_back(std::stoi(file.path().filename().string()));
    return ids;
}

} // namespace

TEST(BuiltResources, TwoBuildsGiveTheSameBytes)
{
    std::string folder = ScratchFolder("resource_builds");
    // A folder left by an interrupted run could carry the same process id, so it is removed first;
    // stale files would otherwise show up in the recursive diff.
    RunCommand("rm -rf '" + folder + "' && mkdir -p '" + folder + "'");
    // Each run writes a record folder and a generated .cpp: a with a.cpp, then b with b.cpp. Both
    // outputs are compared, because equal folders alone would not prove the generated source
    // stable.
    for (const char* run : {"a", "b"})
        RunCommand("/usr/bin/python3 '" + Tools + "' '" + Sources + "' '" + folder + "/" + run + "' '" + folder +
                   "/" + run + ".cpp'");
    // diff fails the command, and so the test, on any difference.
    RunCommand("diff -r '" + folder + "/a' '" + folder + "/b' && cmp '" + folder + "/a.cpp' '" + folder + "/b.cpp'");
    // The build's own records came from the same sources.
    RunCommand("diff -r '" + folder + "/a' '" + Records + "'");
    RunCommand("rm -rf '" + folder + "'");
}

// Cursors and pictures number apart: a cursor record takes no picture id
// and no place in a picture map, so the panel pictures 500-503 stand beside
// the cursors 500-502.
TEST(BuiltResources, CursorRecipesMakeCursorRecordsOnlyAndLeaveThePictureIdsFree)
{
    for (int id = 500; id <= 502; ++id) {
        SCOPED_TRACE(id);
        const std::string cursor = Records + "/CURSOR/" + std::to_string(id);
        const std::string picture = Records + "/PICTURE/" + std::to_string(id);
        ASSERT_TRUE(std::filesystem::exists(cursor));
        ASSERT_TRUE(std::filesystem::exists(picture));
        EXPECT_NE(ReadBytes(cursor), ReadBytes(picture));
        // The panel's picture is its own 24 x 24 image, the cursor a TGA
        // after its hot spot.
        EXPECT_EQ(RunPython("import struct\n"
                            "data = open('" +
                            picture +
                            "', 'rb').read()\n"
                            "print(*struct.unpack_from('<HH', data, 12))\n"),
                  "24 24\n");
    }
}

TEST(BuiltResources, PicturesOpenInPillowAndImageMagickWithTheirMapsSizesAndFrames)
{
    // The expected count is taken from the folder, so a new picture needs no change here. The font
    // count in the next test is a literal and has to follow the number of fonts.
    EXPECT_EQ(Checks("check_pictures('" + Records + "')"), "pictures " + std::to_string(PictureIds().size()) + "\n");
}

TEST(BuiltResources, FontStripsHaveTheirMarkersAndFreeTypeAdvances)
{
    EXPECT_EQ(Checks("check_fonts('" + Records + "', '" + Sources + "/fonts/fonts.txt')"), "fonts 50\n");
}

// Every picture decodes through the picture library (and so Image::ReadTGA)
// to Pillow's pixels, with the attributes of its map.
TEST(BuiltResources, EveryPictureOpensThroughThePictureLibraryAsPillowReadsIt)
{
    std::string folder = ScratchFolder("resource_rgba");
    Checks("write_rgba('" + Records + "', '" + folder + "')");
    ClearModuleResources();
    // Both picture maps and all picture records must be in place before the library loads the maps
    // and acquires from them.
    for (int map : {1, 10000})
        SetModuleResource("PM", map, ReadBytes(Records + "/PM/" + std::to_string(map)));
    std::vector<int> ids = PictureIds();
    for (int id : ids)
        SetModuleResource("PICTURE", id, ReadBytes(Records + "/PICTURE/" + std::to_string(id)));
    OV::VGX::PictureLibrary library;
    ASSERT_TRUE(library.LoadMap(1));
    ASSERT_TRUE(library.AddMap(10000));
    // The two maps together have to give one entry per picture file; a picture missing from the
    // maps makes the counts differ.
    EXPECT_EQ(library.GetEntryCount(), ids.size());
    for (int id : ids) {
        SCOPED_TRACE("picture " + std::to_string(id));
        OV::UIA::Image* picture = library.Acquire(uint32_t(id), 0);
        ASSERT_NE(picture, nullptr);
        // The script's file starts with width and height as two 32-bit numbers, followed by four
        // bytes per pixel in the order red, green, blue, alpha. Pixel i therefore starts at byte 8
        // + 4 * i.
        std::string rgba = ReadBytes(folder + "/" + std::to_string(id) + ".rgba");
        uint32_t size[2];
        std::memcpy(size, rgba.data(), 8);
        ASSERT_EQ(picture->GetWidth(), int32_t(size[0]));
        ASSERT_EQ(picture->GetHeight(), int32_t(size[1]));
        const OV::VGX::PictureEntry* entry = library.FindEntryOf(uint32_t(id));
        EXPECT_EQ(picture->HasAlpha(), entry->HasAlpha());
        EXPECT_EQ(picture->GetFrameCount(), entry->GetFrameCount());
        // Differing pixels are counted, so that a wrongly decoded picture gives one failure with a
        // number instead of one per pixel.
        int mismatches = 0;
        for (uint32_t i = 0; i < size[0] * size[1]; ++i) {
            const auto* p = reinterpret_cast<const unsigned char*>(rgba.data() + 8 + 4 * i);
            // The file's byte order is repacked into the image's 0xAARRGGBB form: the bytes 11 22
            // 33 FF become 0xFF112233.
            uint32_t expected = uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
            mismatches += picture->GetPixels()[i] != expected;
        }
        EXPECT_EQ(mismatches, 0);
        library.Release(uint32_t(id));
    }
    library.Clear();
    ClearModuleResources();
    RunCommand("rm -rf '" + folder + "'");
}

TEST(BuiltResources, FormsCompileByTheirSchemasAndRefuseWhatTheLibraryCannotRead)
{
    std::string folder = ScratchFolder("resource_forms");
    EXPECT_EQ(RunPython("import sys\nsys.path.insert(0, '" VANTREL_SOURCE_DIR "/tests/support')\n"
                        "import form_compiler_checks\nform_compiler_checks.run('" VANTREL_SOURCE_DIR
                        "/tools/resources', '" +
                        folder + "')\n"),
              "forms ok\n");
    RunCommand("rm -rf '" + folder + "'");
}

// Every module font realises over its strip through the libraries, and the
// typographic characters of the code page draw glyphs of their own, not "?".
TEST(BuiltResources, EveryModuleFontDrawsTheTypographicCharacters)
{
    ClearModuleResources();
    for (int map : {1, 10000}) {
        SetModuleResource("PM", map, ReadBytes(Records + "/PM/" + std::to_string(map)));
        SetModuleResource("FM", map, ReadBytes(Records + "/FM/" + std::to_string(map)));
    }
    for (int id : PictureIds())
        SetModuleResource("PICTURE", id, ReadBytes(Records + "/PICTURE/" + std::to_string(id)));
    std::vector<int> fontIds;
    for (const auto& file : std::filesystem::directory_iterator(Records + "/FNT")) {
        fontIds.push_back(std::stoi(file.path().filename().string()));
        SetModuleResource("FNT", fontIds.back(), ReadBytes(file.path().string()));
    }
    ASSERT_EQ(fontIds.size(), 50u);
    {
        // The font library holds a pointer to the picture library, so it is declared second and
        // destroyed first. The block ends both before the module resources are cleared.
        OV::VGX::PictureLibrary pictures;
        OV::VGX::FontLibrary fonts(&pictures);
        ASSERT_TRUE(pictures.LoadMap(1));
        ASSERT_TRUE(pictures.AddMap(10000));
        ASSERT_TRUE(fonts.LoadMap(1));
        ASSERT_TRUE(fonts.AddMap(10000));
        // Draws on a fresh canvas of one opaque colour and returns all its pixels, so two results
        // are equal only if the two texts leave the same picture.
        auto ink = [](OV::VGX::Font& font, const char* text) {
            OV::UIA::Image image;
            EXPECT_TRUE(image.Resize(40, 40, true));
            std::fill_n(image.GetPixels(), 40 * 40, 0xFF3C5A78u);
            font.DrawText(image, 0, 0, 40, 40, text);
            return std::vector<uint32_t>(image.GetPixels(), image.GetPixels() + 40 * 40);
        };
        for (int id : fontIds) {
            SCOPED_TRACE("font " + std::to_string(id));
            OV::VGX::Font* font = fonts.Acquire(uint32_t(id), 0);
            ASSERT_NE(font, nullptr);
            ASSERT_NE(font->GetGlyphSource(), nullptr);
            EXPECT_FALSE(font->GetGlyphSource()->IsFixedPitch());
            EXPECT_GT(font->GetHeight(), 0);
            // The reference is drawn anew for each font, since every font has its own question
            // mark.
            const std::vector<uint32_t> question = ink(*font, "?");
            for (const char* text : {"\x80", "\x85", "\x93", "\x94", "\x96", "\x99"}) {
                // The cast makes the failure message show 128 for "\x80" where a signed char would
                // give -128.
                EXPECT_NE(ink(*font, text), question) << int(static_cast<unsigned char>(text[0]));
                EXPECT_GT(font->GetTextWidth(text, -1), 1);
            }
            fonts.Release(uint32_t(id));
        }
    }
    ClearModuleResources();
}
