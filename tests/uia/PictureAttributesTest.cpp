/*
 * Pins the stored form of an image's attributes by writing them to memory, comparing the raw bytes
 * and reading them into a second image.
 */
#include "gp/src/Streams/BinaryWriter.h"
#include "gp/src/Streams/StreamReaders.h"
#include "uia/src/graphics/Image.h"

#include <gtest/gtest.h>

#include <string>

// The 33-byte record, field by field, and back; a record cut short reads as
// a failure and changes nothing.
TEST(PictureAttributes, RecordLayoutAndRoundTrip)
{
    OV::UIA::Image written;
    written.SetHasAlpha(true);
    written.SetHorizontalFrames(true);
    written.SetFrameCount(7);
    written.SetLeftRightBorders(true);
    written.SetTopBorder(3);
    written.SetBottomBorder(4);
    written.SetLeftBorder(5);
    // Four different bytes make the byte order visible: the record has to end in 04 03 02 01.
    written.SetRightBorder(0x01020304);
    OV::GP::MemoryStream memory;
    memory.OpenGrowable(OV::GP::StreamModeWrite, 64, 2.0f);
    OV::GP::BinaryWriter writer(&memory);
    ASSERT_TRUE(written.Write(writer));
    ASSERT_EQ(memory.Tell(), 33);
    std::string bytes(reinterpret_cast<const char*>(memory.Data()), 33);
    // The explicit length is needed because the literal holds zeros and would otherwise end after
    // its first byte. Eight fields of 4 bytes and one single byte make 33.
    const std::string expected("\x01\0\0\0"
                               "\x01"
                               "\x02\0\0\0"
                               "\x07\0\0\0"
                               "\x02\0\0\0"
                               "\x03\0\0\0"
                               "\x04\0\0\0"
                               "\x05\0\0\0"
                               "\x04\x03\x02\x01",
                               33);
    EXPECT_EQ(bytes, expected);

    OV::UIA::Image read;
    OV::GP::MemoryBinaryReader reader;
    reader.OpenOnData(OV::GP::StreamModeRead, bytes.data(), bytes.size());
    ASSERT_TRUE(read.Read(reader));
    EXPECT_TRUE(read.HasAlpha());
    EXPECT_EQ(read.GetFrameLayout(), OV::UIA::FramesSideBySide);
    EXPECT_EQ(read.GetFrameCount(), 7);
    EXPECT_EQ(read.GetBorderFlags(), OV::UIA::BorderLeftRight);
    EXPECT_EQ(read.GetRightBorder(), 0x01020304);

    OV::UIA::Image cut;
    OV::GP::MemoryBinaryReader shortReader;
    // Twenty bytes end inside the top border, at offsets 17 to 20. Layout and frame count are
    // complete by then, so their unchanged values show that nothing is stored until the whole
    // record has been read.
    shortReader.OpenOnData(OV::GP::StreamModeRead, bytes.data(), 20);
    EXPECT_FALSE(cut.Read(shortReader));
    EXPECT_EQ(cut.GetFrameCount(), 0);
    EXPECT_EQ(cut.GetFrameLayout(), OV::UIA::FramesStacked);
}
