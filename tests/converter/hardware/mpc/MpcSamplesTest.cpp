// The extraction of an MPC container's sounds: names that make the same
// file name get distinct files, a sound without data keeps an empty row,
// a failed write ends the extraction without a row for its file, and the
// container is walked once.

#include "converter/files/FileUtil.h"
#include "converter/hardware/mpc/MpcContainer.h"
#include "converter/hardware/mpc/MpcSamples.h"

#include "tests/converter/ConverterTestSupport.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

void AppendSound(ByteBuffer& container, std::u16string_view name, const std::string& bytes)
{
    ByteBuffer header;
    MakeMPCChunkHeader(header, u"MPCS", name, static_cast<int32_t>(bytes.size()));
    header.AppendTo(container);
    BufferOf(bytes).AppendPaddedTo(container, true);
}

// An MPC sound file of 101 words, as python writes one.
std::string SoundBytes()
{
    const std::string sound = RunPython("import sys\nsys.path.insert(0, '" VANTREL_SOURCE_DIR
                                        "/tests/converter/hardware/mpc')\nfrom mpc_files import *\n"
                                        "sys.stdout.write(snd('X', list(range(101))).hex())\n");
    std::string bytes;
    for (std::size_t i = 0; i + 1 < sound.size(); i += 2)
        bytes += static_cast<char>(std::stoi(sound.substr(i, 2), nullptr, 16));
    return bytes;
}

TEST(MpcSamples, EqualFileNamesGetDistinctFilesAndFailuresEndTheRun)
{
    ScratchFolder scratch;
    const std::string bytes = SoundBytes();
    ByteBuffer container;
    AppendSound(container, u"A?B", bytes);
    AppendSound(container, u"GONE", "");
    AppendSound(container, u"A*B", bytes);
    // The path lookup takes Latin-1 letters of either case for one.
    AppendSound(container, u"\u00C9T\u00C9", bytes);
    AppendSound(container, u"\u00E9t\u00E9", bytes);

    FileTable table;
    SamplerObjectList items;
    scratch.Write("out/.keep", "");
    ASSERT_EQ(ExtractMPCSamples(container, scratch.Path("out"), table, 198, items), 2);
    ASSERT_EQ(table.size(), static_cast<std::size_t>(FileTableRows));
    EXPECT_TRUE(table[0][0].empty());
    EXPECT_TRUE(table[2][0].empty());
    EXPECT_EQ(table[1][1], u"A?B");
    EXPECT_EQ(table[3][1], u"A*B");
    EXPECT_EQ(table[3][2], u"3");
    EXPECT_NE(table[1][0], table[3][0]);
    EXPECT_TRUE(FileUtil::FileExists(table[1][0]));
    EXPECT_TRUE(FileUtil::FileExists(table[3][0]));
    EXPECT_EQ(items.size(), 4U);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.Os("out")), {}), 5) << "four files and .keep";

    // The folder cannot be made: a file stands in its place.
    scratch.Write("blocked", "file");
    FileTable failed;
    SamplerObjectList none;
    EXPECT_NE(ExtractMPCSamples(container, scratch.Path("blocked\\inside"), failed, 198, none), 2);
    for (const FileTableRow& row : failed)
        EXPECT_TRUE(row[0].empty());
    EXPECT_TRUE(none.empty());
}

// A program of 2000 sounds not found, then one that is: each sound is met
// once as the extraction walks the container, so its work grows with the
// sounds, not with their square (finding each sound by its number from the
// container's start reads the chunks of all those before it).
TEST(MpcSamples, TheExtractionWalksTheContainerOnce)
{
    constexpr int Missing = 2000;
    ScratchFolder scratch;
    ByteBuffer container;
    for (int i = 0; i < Missing; ++i)
        AppendSound(container, u"GONE", "");
    AppendSound(container, u"LAST", SoundBytes());
    FileTable table;
    SamplerObjectList items;
    scratch.Write("out/.keep", "");
    const uint64_t before = ByteBuffer::TypedAccesses();
    ASSERT_EQ(ExtractMPCSamples(container, scratch.Path("out"), table, 198, items), 2);
    const uint64_t work = ByteBuffer::TypedAccesses() - before;
    EXPECT_EQ(table[Missing + 1][1], u"LAST");
    EXPECT_TRUE(FileUtil::FileExists(table[Missing + 1][0]));
    EXPECT_EQ(items.size(), 1U);
    // A few dozen accesses a sound and the last one's words; walking from
    // the start for each sound is thousands a sound.
    EXPECT_LT(work, 200u * Missing);
}

// Sounds are read as 16-bit words: a ".wav" sound of other widths is left
// out with its row empty rather than written with a wrong length.
TEST(MpcSamples, WavSoundsOtherThanSixteenBitAreLeftOut)
{
    ScratchFolder scratch;
    RunPython("import subprocess\nF = '" + scratch.Os() + R"(/'
for bits in (8, 16, 24):
    subprocess.run(['sox', '-n', '-r', '22050', '-b', str(bits), '-c', '1', F + 'd%d.wav' % bits, 'synth', '0.01',
                    'sine', '500'], check=True)
)");
    ByteBuffer container;
    for (const std::string bits : {"8", "16", "24"})
        AppendSound(container, U("D" + bits + ".wav"), ReadBytes(scratch.Os("d" + bits + ".wav")));
    FileTable table;
    SamplerObjectList items;
    scratch.Write("out/.keep", "");
    ASSERT_EQ(ExtractMPCSamples(container, scratch.Path("out"), table, 198, items), 2);
    EXPECT_TRUE(table[1][0].empty());
    EXPECT_EQ(table[2][1], u"D16");
    EXPECT_TRUE(FileUtil::FileExists(table[2][0]));
    EXPECT_TRUE(table[3][0].empty());
    EXPECT_EQ(items.size(), 1U);
}

} // namespace
