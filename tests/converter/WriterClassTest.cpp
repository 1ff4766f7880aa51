/*
 * Checks the writer object on its own, without looking into the files it makes. The first test
 * feeds its file table through SetFileTable and AddFileEntry and then writes a file; the second
 * reads the starting values and sets slots through the CSampler base. Counts carry over between
 * calls, so separate writers are used where a count must start at zero.
 */
#include "converter/writer/CVantrel.h"
#include "converter/files/CompressedContainer.h"

#include "tests/converter/WriterTestSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(WriterClass, FileTableKeepsRowsAndCountsThem)
{
    CVantrel writer;
    FileTable table(FileTableRows);
    for (int row : {0, 5, 2999})
        table[row] = {u"p" + TextUtil::IntToString(row), u"b", u"c", u"d"};
    // Rows with text are counted, not the size of the table: rows 0, 5 and 2999 give 3.
    EXPECT_EQ(writer.SetFileTable(table), 3);
    EXPECT_EQ(N(writer.fileTable[5][0]), "p5");
    EXPECT_EQ(N(writer.fileTable[2999][3]), "d");
    EXPECT_TRUE(writer.fileTable[1][0].empty());
    // Counts add up over calls.
    EXPECT_EQ(writer.SetFileTable(table), 6);
    // A short table from a caller is read as far as it goes.
    EXPECT_EQ(writer.SetFileTable(FileTable(2, FileTableRow{u"x"})), 8);

    CVantrel fresh;
    EXPECT_EQ(fresh.AddFileEntry(u"a", u"b", u"c"), 1);
    EXPECT_EQ(N(fresh.fileTable[0][1]), "b");
    EXPECT_EQ(fresh.AddFileEntry(u"d", u"e", u"f"), 2);
    EXPECT_EQ(N(fresh.fileTable[1][0]), "d");

    CVantrel full;
    full.SetFileTable(FileTable(FileTableRows, FileTableRow{u"x"}));
    // A full table takes no further entry: the count stays at 3000 and row 0 keeps its empty
    // second column.
    EXPECT_EQ(full.AddFileEntry(u"a", u"b", u"c"), 3000);
    EXPECT_EQ(N(full.fileTable[0][1]), "");

    ScratchFolder folder;
    TextList written;
    EXPECT_EQ(fresh.WriteFile(folder.Path(), u"x", written), 2);
    // Writing sets the count back to 0 but leaves the rows, so text in a row does not prove that
    // the row is in use.
    EXPECT_EQ(fresh.GetFileEntryCount(), 0);
    EXPECT_EQ(N(fresh.fileTable[1][0]), "d");
}

TEST(WriterClass, DialectAndSmallSlots)
{
    struct Case {
        std::u16string value;
        int dialect;
    } cases[] = {
        {u"yes", 3}, {u"true", 3}, {u"1", 3}, {u"Yes", 2}, {u"TRUE", 2}, {u" 1", 2}, {u"no", 2},
        {u"QJT##NOTTHERE##QJT", 2}, {u"", 2},
    };
    // The match is exact: a capital letter or a leading space is enough to fall back to dialect 2.
    for (const Case& c : cases)
        EXPECT_EQ(CVantrel::DialectFromSetting(c.value), c.dialect) << N(c.value);

    CVantrel writer;
    EXPECT_EQ(writer.dialect, 2);
    CSampler& target = writer;
    uint8_t flag = 1;
    target.SetUseSampleIndex(&flag);
    EXPECT_EQ(target.UsesSampleIndex(), 1);
    flag = 0;
    target.SetCancelFlag(&flag);
    EXPECT_EQ(target.IsCancelled(), 0);
    int option = 7;
    target.SetOutputOption(&option);
    EXPECT_EQ(writer.outputOption, 7);
    target.SetSourceObject(nullptr);

    EXPECT_EQ(N(writer.loopModeNames[3]), "until_release");
    EXPECT_EQ(N(writer.lfoWaveformNames[6]), "random");
    EXPECT_EQ(writer.programVolumeOffset, -6);
    EXPECT_EQ(writer.programMidiChannel, -1);
    EXPECT_EQ(writer.lastProgramIndex, -1);
    EXPECT_EQ(writer.polyphonyMode, 32);
}

} // namespace
