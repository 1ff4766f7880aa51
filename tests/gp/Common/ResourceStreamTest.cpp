/*
 * Two small byte arrays are registered as resources of a made-up module and read back through
 * ResourceStream and ResourceBinaryReader. The fixture adds the table before a test and removes it
 * afterwards, so the tests share the data but no open stream. They follow a stream from lookup
 * through reads, a refused write and seeks to closing, checking the state at the steps where it
 * matters.
 */
#include "gp/src/Streams/ResourceStream.h"

#include "gp/src/Streams/StreamReaders.h"

#include <gtest/gtest.h>

#include <array>

namespace {
// The names of this file, apart from those of the files it is compiled with.
namespace ResourceStreamTestScope {

using namespace OV::GP;

// Its address serves as the module handle, so the value 0 does not matter.
const int moduleTag = 0;
const os::ModuleHandle module = &moduleTag;
const unsigned char form[] = {0, 0, 0, 4, 'F', 'o', 'r', 'm'};
const unsigned char picture[] = {1, 2, 3};
const std::array<os::Resource, 2> table{{
    {"FRM", 101, form, sizeof form},
    {"PICTURE", 7, picture, sizeof picture},
}};

class ResourceStreams : public ::testing::Test {
protected:
    void SetUp() override { os::AddResources(module, table); }
    void TearDown() override { os::RemoveResources(module, table); }
};

TEST_F(ResourceStreams, FoundByIdAndTypeName)
{
    // Id and type must match the same entry: 7 exists, but not as FRM. Letter case is ignored in
    // the type, and FRMX shows that a matching beginning is not enough.
    struct Case {
        os::ModuleHandle module;
        int id;
        const char* type;
        int opened;
    } cases[] = {
        {module, 101, "FRM", 1},    {module, 101, "frm", 1}, {module, 7, "Picture", 1},
        {module, 102, "FRM", 0},    {module, 7, "FRM", 0},   {module, 101, "FRMX", 0},
        {&table, 101, "FRM", 0}, // another module
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " " << c.type);
        ResourceStream stream;
        EXPECT_EQ(stream.Open(c.module, c.id, c.type), c.opened);
        EXPECT_EQ(stream.State(), c.opened ? StreamOpen : StreamClosed);
        EXPECT_EQ(stream.Mode(), c.opened ? StreamModeRead : StreamModeClosed);
    }
}

TEST_F(ResourceStreams, MirrorsTheInnerStream)
{
    ResourceStream stream;
    ASSERT_EQ(stream.Open(module, 7, "PICTURE"), 1);
    unsigned char out[4] = {};
    EXPECT_EQ(stream.Read(out, 2), 2u);
    EXPECT_EQ(stream.State(), StreamOpen);
    EXPECT_EQ(stream.Tell(), 2);
    EXPECT_EQ(stream.Write(out, 1), 0u) << "resources are read only";
    EXPECT_EQ(stream.Tell(), 2);
    EXPECT_EQ(picture[2], 3);
    EXPECT_EQ(stream.Read(out, 1), 1u);
    // Taking the third of three bytes already gives the end state; it takes one more read,
    // returning 0, to turn that into an error.
    EXPECT_EQ(stream.State(), StreamAtEnd);
    EXPECT_EQ(stream.Read(out, 1), 0u);
    EXPECT_EQ(stream.State(), StreamError);
    // Seeking also recovers from the error state.
    stream.Seek(0, SeekFromEnd);
    EXPECT_EQ(stream.State(), StreamAtEnd) << "the length of a resource, as the picture reader takes it";
    EXPECT_EQ(stream.Tell(), 3);
    stream.Seek(4, SeekFromStart);
    EXPECT_EQ(stream.State(), StreamError);
    stream.Close();
    EXPECT_EQ(stream.State(), StreamClosed);
    EXPECT_EQ(stream.Tell(), -1);
    EXPECT_EQ(stream.Read(out, 1), 0u);
}

TEST_F(ResourceStreams, TypedReaderOverAResource)
{
    ResourceBinaryReader reader;
    EXPECT_EQ(reader.Open(module, 55, "FRM"), 0);
    ASSERT_EQ(reader.Open(module, 101, "FRM"), 1);
    // Needed before ReadString, because the length prefix is 0, 0, 0, 4; taken the other way round
    // it would be 0x04000000.
    reader.SetByteOrder(MostSignificantFirst);
    EXPECT_EQ(reader.ReadString(), "Form");
    EXPECT_EQ(reader.GetStream()->State(), StreamAtEnd);
}

} // namespace ResourceStreamTestScope
} // namespace
