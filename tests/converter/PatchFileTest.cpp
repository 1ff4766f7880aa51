/*
 * Checks what a writer puts on disk: zones become programs, WriteFile gathers the waiting programs
 * into one compressed document, and the tests inflate that file again to compare its text. The
 * dialect and the number of waiting programs decide the document type and the extension. One
 * writer is reused within a test, so the checks also cover the state it must clear between files
 * and the list of written paths that grows from call to call. The last test feeds awkward titles
 * and looks at the resulting names.
 */
#include "tests/converter/WriterTestSupport.h"

#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Puts default zones into the writer and closes them into one program. Passing false leaves the
// program waiting in the writer, so it reaches a file once WriteFile is called with that file's
// own folder and title.
void AddProgramOf(CVantrel& writer, std::u16string_view name, int zones = 1)
{
    for (int i = 0; i < zones; ++i) {
        auto zone = MakeWriterZone();
        writer.AddSample(*zone);
    }
    TextList none;
    writer.AddProgram(u"C:\\Out", name, false, none);
}

TEST(PatchFile, FirstGenerationInstrumentsAndMultis)
{
    ScratchFolder folder;
    auto writer = MakeWriter(2);
    AddProgramOf(*writer, u"Pad");
    TextList written;
    EXPECT_EQ(writer->WriteFile(folder.Path(), u"My Pad", written), 2);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(N(written[0]), N(folder.Path("My Pad.vqi")));
    std::string one = InflatedDocument(folder.Os("My Pad.vqi"), 36);
    // rfind with position 0 tries a match at the start alone, so comparing the result with 0 means
    // "starts with".
    EXPECT_EQ(one.rfind("<?xml version=\"1.0\"?>\r\n<OvSS_Program index=\"0\" name=\"Pad\" version=\"0.50\">\r\n"
                        "<Parameters>\r\n",
                        0),
              0u);
    EXPECT_TRUE(one.ends_with(std::string("\r\n") + "</OvSS_Program>"));
    // Writing empties the writer and sets the index back to -1. Without that, program C of the
    // next file would not get the index 2 checked below.
    EXPECT_EQ(writer->lastProgramIndex, -1);
    EXPECT_TRUE(writer->programTexts.empty());

    // The dialect is set again before each reuse, so the test does not depend on the value
    // WriteFile leaves there.
    writer->dialect = 2;
    for (auto name : {u"A", u"B", u"C"})
        AddProgramOf(*writer, name);
    writer->WriteFile(folder.Path(), u"Kit: A&B?", written);
    // The list is added to, not replaced: My Pad.vqi is still entry 0 and the new file is entry 1.
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(N(written[1]), N(folder.Path("Kit_ A&B_.vqm")));
    std::string multi = InflatedDocument(folder.Os("Kit_ A&B_.vqm"), 36);
    // The title takes two forms. In the file name ':' and '?' become '_' while '&' stays; in the
    // document ':' and '?' stay and '&' is escaped.
    EXPECT_TRUE(Holds(multi, "<OvSS_Bank name=\"Kit: A&amp;B?\" version=\"0.60\">\r\n<Parameters>\r\n" +
                                 ValueLine("numOutStereo", "4") + ValueLine("numOutMono", "4") + "</Parameters>\r\n"));
    EXPECT_TRUE(Holds(multi, "<OvSS_Program index=\"2\" name=\"C\" version=\"0.50\">"));
    EXPECT_TRUE(multi.ends_with(std::string("\r\n") + "</OvSS_Program></OvSS_Bank>"));
    EXPECT_EQ(ReadBytes(folder.Os("Kit_ A&B_.vqm")).substr(0, 4), "\x5a\xe5\xd6\xa4");

    // The same file again is listed once.
    writer->dialect = 2;
    AddProgramOf(*writer, u"Pad");
    writer->WriteFile(folder.Path(), u"My Pad", written);
    EXPECT_EQ(written.size(), 2u);
}

TEST(PatchFile, CurrentDocumentsAndWhatIsNeverWritten)
{
    ScratchFolder folder;
    auto writer = MakeWriter(3);
    AddProgramOf(*writer, u"Lead");
    TextList written;
    // The test does not make new/deeper itself, so the file can exist only if the writer creates
    // the folders.
    writer->WriteFile(folder.Path("new/deeper"), u"Lead", written);
    ASSERT_EQ(written.size(), 1u);
    std::string single = InflatedDocument(folder.Os("new/deeper/Lead.vqi"), 170);
    // The outer container has index 1 even for a single program, while the programs inside count
    // from 0.
    EXPECT_EQ(single.rfind("<?xml version=\"1.0\"?>\r\n<V2_Container index=\"1\" name=\"Lead\" type=\"single_program\" "
                           "version=\"0.50\">\r\n<Parameters>\r\n" + ValueLine("loadPurged", "no"),
                           0),
              0u);
    EXPECT_TRUE(Holds(single, ValueLine("volume", "0.500000") + ValueLine("pan", "0")));
    EXPECT_TRUE(Holds(single, "</Parameters>\r\n<Automation />\r\n<Polyphony>\r\n"));
    EXPECT_TRUE(Holds(single, "<Programs>\r\n<V2_Program index=\"0\" name=\"Lead\" type=\"single_program\" "
                              "version=\"0.60\">\r\n"));
    EXPECT_TRUE(single.ends_with(std::string("\r\n") + "</V2_Program></Programs></V2_Container>"));

    writer->dialect = 3;
    AddProgramOf(*writer, u"A");
    AddProgramOf(*writer, u"B");
    writer->WriteFile(folder.Path(), u"Two", written);
    std::string bank = InflatedDocument(folder.Os("Two.vqb"), 170);
    EXPECT_TRUE(Holds(bank, "<V2_Container index=\"1\" name=\"Two\" type=\"multi_program\" version=\"0.50\">"));
    EXPECT_TRUE(Holds(bank, "</V2_Program>\r\n<V2_Program index=\"1\""));

    // Nothing to write: no file, no entry; so too for an empty program.
    writer->dialect = 2;
    TextList none;
    // No sample was added since the last file, so this program has no zones, and true asks for it
    // to be written at once. Both calls share one list, so a single check covers them.
    writer->AddProgram(folder.Path(), u"Empty", true, none);
    writer->WriteFile(folder.Path(), u"Nothing", none);
    EXPECT_TRUE(none.empty());
    EXPECT_FALSE(std::filesystem::exists(folder.Os("Nothing.vqi")));
    EXPECT_FALSE(std::filesystem::exists(folder.Os("Empty.vqi")));

    // A failed write keeps the earlier file and is not listed.
    folder.Write("Keep.vqi", "earlier");
    ::chmod(folder.Os().c_str(), 0555);
    // Root may write despite mode 0555, and then the write would not fail, so this part is
    // skipped. The mode bars creating or renaming entries, not writing into an existing file, so
    // the expected failure relies on Keep.vqi not being overwritten in place.
    if (::access(folder.Os().c_str(), W_OK) != 0) {
        AddProgramOf(*writer, u"Keep");
        writer->WriteFile(folder.Path(), u"Keep", none);
        EXPECT_TRUE(none.empty());
    }
    ::chmod(folder.Os().c_str(), 0755);
    EXPECT_EQ(ReadBytes(folder.Os("Keep.vqi")), "earlier");
}

TEST(PatchFile, HostileTitlesGiveValidFileNames)
{
    ScratchFolder folder;
    std::u16string surrogate(1, char16_t(0xD800));
    // An empty file means that only the limits are checked. The 1000 letters are cut to 251, which
    // with the 4 bytes of ".vqi" makes 255. The title ".." keeps its dots, since the extension
    // already makes it an ordinary name.
    struct Case {
        std::u16string title;
        std::string file;
    } cases[] = {
        {u"CON", "CON.vqi"},
        {u"..", "...vqi"},
        {u"a/b\\c", "a_b_c.vqi"},
        {u"caf\u00e9 \u0100", "caf\xc3\xa9 \xc4\x80.vqi"},
        {u"x" + surrogate + u"y", "x_y.vqi"},
        {std::u16string(1000, u'n'), std::string(251, 'n') + ".vqi"},
        {std::u16string(200, u'\u00e9'), ""},
    };
    for (const Case& c : cases) {
        auto writer = MakeWriter(2);
        AddProgramOf(*writer, u"P");
        TextList written;
        writer->WriteFile(folder.Path(), c.title, written);
        ASSERT_EQ(written.size(), 1u) << N(c.title).substr(0, 20);
        std::string os = ToOsPath(written[0]);
        EXPECT_TRUE(std::filesystem::exists(os));
        // The file must lie directly in the scratch folder: neither the separators in "a/b\c" nor
        // the dots of ".." may lead elsewhere.
        EXPECT_EQ(std::filesystem::path(os).parent_path(), std::filesystem::path(folder.Os()).parent_path() /
                                                                std::filesystem::path(folder.Os()).filename());
        std::string name = std::filesystem::path(os).filename().string();
        EXPECT_LE(name.size(), 255u);
        if (!c.file.empty()) {
            EXPECT_EQ(name, c.file);
        }
    }
}

} // namespace
