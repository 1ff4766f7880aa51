// First-generation patches converted through the library's entry: plain
// and compressed texts, sample references in their stored forms, banks,
// damaged containers and texts that are not patches.

#include "converter/files/CompressedContainer.h"
#include "converter/drivers/ConverterDialogs.h"
#include "converter/files/FileUtil.h"
#include "converter/files/SessionLog.h"
#include "converter/files/StoredPathNotation.h"
#include "converter/readers/firstgen/FirstGenDriver.h"
#include "converter/readers/firstgen/FirstGenMarkup.h"

#include "tests/converter/ConverterTestSupport.h"
#include "tests/converter/FirstGenTestSupport.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <pthread.h>

#include <filesystem>
#include <sstream>

namespace {

// Runs f on a thread of its own whose stack holds the bytes.
template <typename F>
void RunOnThreadStack(std::size_t bytes, F f)
{
    // The assertions return from this helper only, not from the calling test, which then goes on
    // with whatever f left behind. The stack size is fixed when the thread is created, so it has
    // to be in the attributes before that.
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, bytes), 0);
    pthread_t thread;
    // A lambda without captures converts to the plain function pointer that pthread_create takes;
    // the callable itself travels through the untyped argument.
    auto run = [](void* argument) -> void* {
        (*static_cast<F*>(argument))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attributes, run, &f), 0);
    // The thread works on the address of the local f, so it must have ended before this function
    // returns. After the join the caller can also read what f stored.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

// Reads the log afresh at each call, so the lines of the conversion just run are in it.
std::string FirstGenConversionLog()
{
    return ReadBytes(ToOsPath(SessionLogPath()));
}

// The text deflated behind a 36-byte header that starts with the magic and
// its format version, stored little- or big-endian.
std::string FirstGenContainer(const std::string& text, uint32_t magic, bool bigEndian)
{
    std::string header(36, '\0');
    // Byte i of the magic, counted from the lowest, goes to place i or 3 - i: 0xab85ef01 is stored
    // as 01 ef 85 ab in little-endian order and as ab 85 ef 01 in big-endian order.
    for (int i = 0; i < 4; ++i)
        header[bigEndian ? 3 - i : i] = static_cast<char>(magic >> (8 * i));
    // The version takes two bytes, at 8 and 9. Its low byte 80 goes first in little-endian order
    // and second in big-endian order, and the other byte stays 0.
    header[bigEndian ? 9 : 8] = 80;
    // compressBound gives the worst case, compress then sets size to the bytes really used, and
    // the resize below cuts the unused rest so that the file ends with the stream.
    uLongf size = compressBound(text.size());
    std::string stream(size, '\0');
    compress(reinterpret_cast<Bytef*>(stream.data()), &size, reinterpret_cast<const Bytef*>(text.data()), text.size());
    stream.resize(size);
    return header + stream;
}

// ReadTextFile recognises a container by its header and inflates it, so callers get the same text
// from a compressed and a plain file. A container that cannot be inflated whole gives empty text
// and a log line, not the part that could be read.
TEST(FirstGenText, ContainersInflateInEitherByteOrderAndDamagedOnesAreRefused)
{
    const ScratchFolder folder;
    // The byte 0xe9 shows that inflated text is widened in the same way as plain text.
    const std::string text = "<OvSS_Program>caf\xe9</OvSS_Program>";
    for (uint32_t magic : {0xab85ef01u, 0xa4d6e55au, 0x7fa89012u, 0xb36ee55eu, 0x10874353u, 0x74b5a69bu})
        for (bool big : {false, true}) {
            SCOPED_TRACE(magic);
            folder.Write("p.vqi", FirstGenContainer(text, magic, big));
            EXPECT_EQ(FileUtil::ReadTextFile(folder.Path("p.vqi")), u"<OvSS_Program>caf\u00e9</OvSS_Program>");
        }
    folder.Write("plain.vqi", text);
    EXPECT_EQ(FileUtil::ReadTextFile(folder.Path("plain.vqi")), u"<OvSS_Program>caf\u00e9</OvSS_Program>");

    // 800 differing lines keep the compressed stream long enough for a cut at the end and a
    // changed byte in the middle to fall into real data.
    std::string varied;
    for (int i = 0; i < 800; ++i)
        varied += "<V name=\"t" + std::to_string(i) + "\" value=\"" + std::to_string(i * 7) + "\"/>\r\n";
    const std::string whole = FirstGenContainer(varied, 0xb36ee55e, false);
    std::string corrupt = whole;
    // Half way into the stream behind the 36-byte header. The exclusive or with 0x55 flips four
    // bits, so the byte is certain to change.
    const std::size_t middle = 36 + (whole.size() - 36) / 2;
    corrupt[middle] = static_cast<char>(corrupt[middle] ^ 0x55);
    // Losing 9 bytes takes the 4-byte checksum that ends a zlib stream and 5 bytes before it. Even
    // 20 bytes hold the magic and the version, so the short header is still recognised as a
    // container and reported as damaged, not read as text. A stream of "z" fails at its first
    // byte, which does not name the deflate method.
    const std::pair<const char*, std::string> damaged[] = {
        {"cut", whole.substr(0, whole.size() - 9)},
        {"header only", whole.substr(0, 36)},
        {"short header", whole.substr(0, 20)},
        {"corrupt", corrupt},
        {"no zlib at all", whole.substr(0, 36) + std::string(100, 'z')},
    };
    for (const auto& [what, bytes] : damaged) {
        SCOPED_TRACE(what);
        folder.Write("bad.vqi", bytes);
        EXPECT_EQ(FileUtil::ReadTextFile(folder.Path("bad.vqi")), u"");
        EXPECT_NE(FirstGenConversionLog().find("bad.vqi: the compressed text is damaged or too long"),
                  std::string::npos);
    }
}

// The inflated text of a written patch.
std::string WrittenText(const std::string& osPath)
{
    // A written patch is a compressed container too, so the reader under test also serves to
    // inflate the output.
    return N(FileUtil::ReadTextFile(FromOsPath(osPath)));
}

// Counts opening tags only, since a closing tag has a slash after the bracket. The blank at the
// end of the searched text keeps out longer element names that begin alike, and the search resumes
// one character after each hit.
int ZoneCount(const std::string& text)
{
    int count = 0;
    for (std::size_t at = text.find("<OvSS_Zone "); at != std::string::npos; at = text.find("<OvSS_Zone ", at + 1))
        ++count;
    return count;
}

// Five zone entries go in and three come out. One zone is listed twice and merged, and one has no
// sample and is dropped; the others name their files through an entity, through the stored path
// notation and through a doubly escaped entity.
TEST(FirstGenConversion, PlainTextPatchWithEveryReferenceForm)
{
    const ScratchFolder folder;
    // The files "a&b.wav" and "a&amp;b.wav" both exist, so decoding an entity once too often or
    // too seldom would find the wrong file rather than none.
    folder.Write("lib/a&b.wav", FirstGenWave(1000));
    folder.Write("lib/Sub/b.wav", FirstGenWave(2000));
    folder.Write("lib/a&amp;b.wav", FirstGenWave(1500));
    const auto sample = [](const std::string& key, const std::string& value) {
        return FirstGenElement("Sample", FirstGenValues({{key, value}}));
    };
    const std::string entity = FirstGenZone(0, 0, {{"lowKey", "10"}, {"highKey", "20"}}, sample("file", "a&amp;b.wav"));
    // With "file" empty, "file_ex" is the only reference, and it leads to Sub/b.wav.
    const std::string encoded = FirstGenZone(1, 1, {{"lowKey", "30"}, {"highKey", "40"}},
                                             sample("file", "") + sample("file_ex", "@d003SubF00001005000b.wav"));
    const std::string none = FirstGenZone(2, 0, {{"lowKey", "50"}});
    // Entities are decoded once: the stored "&amp;amp;" names a file with "&amp;".
    const std::string twice =
        FirstGenZone(3, 0, {{"lowKey", "60"}, {"highKey", "70"}}, sample("file", "a&amp;amp;b.wav"));
    folder.Write("lib/Patch.vqi",
                 FirstGenProgram({{"masterVolume", "1"}}, {4}, {FirstGenGroup(0, {}), FirstGenGroup(1, {})},
                                 {entity, entity, encoded, none, twice}));
    const FirstGenHanded handed = ConvertFirstGenPatch(folder.Os("lib/Patch.vqi"), folder.Os("out"));
    EXPECT_EQ(handed.result, 2);
    ASSERT_EQ(handed.paths, std::vector<std::string>{folder.Os("out/Patch.vqi")});
    const std::string written = WrittenText(handed.paths[0]);
    EXPECT_EQ(ZoneCount(written), 3) << "the twice-listed zone once, the zone without a sample not at all";
    // The output is judged by tools that share no code with the converter: Python skips the
    // 36-byte header, inflates the rest and parses it, and xmllint then checks the same text.
    const std::string check = RunPython(
        "import zlib, sys, subprocess, xml.etree.ElementTree as ET\n"
        "data = open('" +
        handed.paths[0] +
        "', 'rb').read()\n"
        "text = zlib.decompress(data[36:])\n"
        "open('" +
        folder.Os("out/p.xml") +
        "', 'wb').write(text)\n"
        "root = ET.fromstring(text)\n"
        "print(sorted(z.find(\"Parameters/V[@name='lowKey']\").get('value') for z in root.iter('OvSS_Zone')))\n"
        "r = subprocess.run(['xmllint', '--noout', '" +
        folder.Os("out/p.xml") +
        "'], capture_output=True)\n"
        "print(r.returncode, len(r.stderr))\n");
    // The low keys 10, 30 and 60 name the zones that were kept. The second line is xmllint's exit
    // code and the length of its error output, both 0 for well-formed text.
    EXPECT_EQ(check, "['10', '30', '60']\n0 0\n");
}

// Two zones reference samples of one name in different folders; the second
// is missing and found beside the patch. Each zone plays the file found for
// its own reference.
TEST(FirstGenConversion, SameNamedSamplesFoundElsewhereStayApart)
{
    const ScratchFolder folder;
    folder.Write("lib/A/C3.wav", FirstGenWave(100));
    folder.Write("lib/C3.wav", FirstGenWave(200));
    // The low keys 10 and 20 mark the zones, so each can be recognised in the output.
    const auto zone = [](int i, const std::string& file) {
        return FirstGenZone(i, 0, {{"lowKey", std::to_string(10 * (i + 1))}},
                            FirstGenElement("Sample", FirstGenValues({{"file", file}})));
    };
    // The folder B does not exist, so the second reference can only be met by lib/C3.wav. A lookup
    // by the bare name "C3" would give both zones the same file.
    folder.Write("lib/Pair.vqi",
                 FirstGenProgram({}, {}, {FirstGenGroup(0, {})}, {zone(0, "A\\C3.wav"), zone(1, "B\\C3.wav")}));
    const FirstGenHanded handed = ConvertFirstGenPatch(folder.Os("lib/Pair.vqi"), folder.Os("out"));
    EXPECT_EQ(handed.result, 2);
    ASSERT_EQ(handed.paths.size(), 1u);
    // Prints one line for each written zone: its low key and the first "file_ex" value found in
    // it, still in the encoded notation.
    const std::string check = RunPython(
        "import zlib, xml.etree.ElementTree as ET\n"
        "data = open('" +
        handed.paths[0] +
        "', 'rb').read()\n"
        "root = ET.fromstring(zlib.decompress(data[36:]))\n"
        "for z in root.iter('OvSS_Zone'):\n"
        "    key = z.find(\"Parameters/V[@name='lowKey']\").get('value')\n"
        "    print(key, [v.get('value') for v in z.iter('V') if v.get('name') == 'file_ex'][0])\n");
    // Where each written zone's sample lies, relative to the written patch.
    std::istringstream lines(check);
    // Each line is read as two words, which works because neither the keys nor the encoded paths
    // here contain blanks.
    std::vector<std::string> samples;
    for (std::string key, value; lines >> key >> value;)
        samples.push_back(key + " " + N(DecodeEncodedPath(U(value))));
    // The output folder lies beside lib, so the paths go up one level and back down: the samples
    // are referenced where they are, not copied.
    EXPECT_EQ(samples, (std::vector<std::string>{"10 ..\\lib\\A\\C3.wav", "20 ..\\lib\\C3.wav"})) << check;
}

// The converter runs on its caller's thread, which a host may have made
// with a small stack: the zone record the reader keeps on the stack while
// it reads a patch (a hundred modulations) must leave room for the rest of
// the conversion. 192 KB hold a conversion here, sanitizers and all, with
// room to spare; a record grown by a modulation's 128-entry table held in
// place (a second 100 KB) overflows them.
TEST(FirstGenConversion, APatchConvertsOnASmallThreadStack)
{
    const ScratchFolder folder;
    folder.Write("s.wav", FirstGenWave(100));
    const std::string sample = FirstGenElement("Sample", FirstGenValues({{"file", "s.wav"}}));
    folder.Write("Small.vqi",
                 FirstGenProgram({}, {}, {FirstGenGroup(0, {})}, {FirstGenZone(0, 0, {{"lowKey", "40"}}, sample)}));
    // Declared outside the thread so that the result outlives it. A stack overflow would end the
    // whole test program instead of failing one of the checks below.
    FirstGenHanded handed;
    RunOnThreadStack(192 * 1024, [&] { handed = ConvertFirstGenPatch(folder.Os("Small.vqi"), folder.Os("out")); });
    EXPECT_EQ(handed.result, 2);
    ASSERT_EQ(handed.paths.size(), 1u);
    EXPECT_EQ(ZoneCount(WrittenText(handed.paths[0])), 1);
}

TEST(FirstGenConversion, ABankConvertsAsOneInstrumentOfItsFirstProgram)
{
    const ScratchFolder folder;
    folder.Write("s.wav", FirstGenWave(100));
    // The two programs of the bank differ only in the low key, which therefore tells which of them
    // was converted.
    const auto program = [](int key) {
        return FirstGenProgram({}, {}, {FirstGenGroup(0, {})},
                               {FirstGenZone(0, 0, {{"lowKey", std::to_string(key)}},
                                             FirstGenElement("Sample", FirstGenValues({{"file", "s.wav"}})))});
    };
    std::string first = program(11), second = program(22);
    // Whatever precedes the program element is cut off, because an XML declaration may stand only
    // at the very start of a text and the bank gets its own below.
    first.erase(0, first.find("<OvSS_Program"));
    second.erase(0, second.find("<OvSS_Program"));
    folder.Write(
        "Bank.vqb",
        FirstGenContainer("<?xml version=\"1.0\"?>\r\n" + FirstGenElement("OvSS_Bank index=\"0\"", first + second),
                          0x7fa89012, true));
    const FirstGenHanded handed = ConvertFirstGenPatch(folder.Os("Bank.vqb"), folder.Os("out"));
    EXPECT_EQ(handed.result, 2);
    ASSERT_EQ(handed.paths.size(), 1u);
    const std::string written = WrittenText(handed.paths[0]);
    // One zone in all, with low key 11, means that the first program was taken and that nothing of
    // the second, with key 22, was added to it.
    EXPECT_EQ(ZoneCount(written), 1);
    EXPECT_NE(written.find("<V name=\"lowKey\" value=\"11\"/>"), std::string::npos);
}

TEST(FirstGenConversion, TextsWithoutAProgramAreRefusedAndWriteNothing)
{
    const ScratchFolder folder;
    // A text without a program, an empty file, an intact container around a text without a
    // program, and a container cut to 40 bytes, which leaves 4 bytes of stream behind the header.
    // All four must end with the same log line.
    for (const std::string& text : {std::string("<?xml version=\"1.0\"?>\r\n<Other/>\r\n"), std::string(),
                                    FirstGenContainer("<Other/>", 0xb36ee55e, false),
                                    FirstGenContainer("<OvSS_Program>", 0xb36ee55e, false).substr(0, 40)}) {
        folder.Write("Not.vqi", text);
        const FirstGenHanded handed = ConvertFirstGenPatch(folder.Os("Not.vqi"), folder.Os("out"), true);
        EXPECT_NE(handed.result, 2);
        EXPECT_TRUE(handed.paths.empty());
        EXPECT_FALSE(std::filesystem::exists(folder.Os("out/Not.vqi")));
        // The existence check comes first because is_empty throws for a path that does not exist.
        EXPECT_TRUE(!std::filesystem::exists(folder.Os("out")) || std::filesystem::is_empty(folder.Os("out")))
            << "no folder is made for a refused file";
        EXPECT_NE(FirstGenConversionLog().find("Not.vqi: no first-generation program in the file, nothing converted"),
                  std::string::npos);
    }
}

// A current-format patch shares the kind magics but carries a format version
// from 256 on: it is not taken for a first-generation container, in either
// byte order, even when a readable text follows its first 36 bytes. A file
// that is not there says so.
TEST(FirstGenConversion, CurrentFormatHeadersAndMissingFilesAreToldApart)
{
    const ScratchFolder folder;
    folder.Write("s.wav", FirstGenWave(100));
    const std::string program =
        FirstGenProgram({}, {}, {FirstGenGroup(0, {})},
                        {FirstGenZone(0, 0, {}, FirstGenElement("Sample", FirstGenValues({{"file", "s.wav"}})))});
    for (bool big : {false, true}) {
        SCOPED_TRACE(big);
        std::string current = FirstGenContainer(program, 0x7fa89012, big);
        // Version 256 is stored as 01 00 in big-endian and as 00 01 in little-endian order. Both
        // bytes are set, which also overwrites the 80 that the container was made with.
        current[8] = static_cast<char>(big ? 1 : 0);
        current[9] = static_cast<char>(big ? 0 : 1);
        folder.Write("Current.vqi", current);
        const FirstGenHanded handed = ConvertFirstGenPatch(folder.Os("Current.vqi"), folder.Os("out"));
        EXPECT_NE(handed.result, 2);
        EXPECT_TRUE(handed.paths.empty());
        EXPECT_NE(FirstGenConversionLog().find("Current.vqi: a current-format patch, not a first-generation text"),
                  std::string::npos);
        // The same header with a first-generation version converts.
        current[8] = static_cast<char>(big ? 0 : 80);
        current[9] = static_cast<char>(big ? 80 : 0);
        // A file name and an output folder of their own keep this conversion out of the checks on
        // the refused one.
        folder.Write("Old.vqi", current);
        EXPECT_EQ(ConvertFirstGenPatch(folder.Os("Old.vqi"), folder.Os("old")).result, 2);
    }
    // ReadTextFile gives empty text for a missing file as it does for a damaged one, so only the
    // log line tells the user which of the two it was.
    const FirstGenHanded missing = ConvertFirstGenPatch(folder.Os("Gone.vqi"), folder.Os("out"));
    EXPECT_NE(missing.result, 2);
    EXPECT_NE(FirstGenConversionLog().find("Gone.vqi could not be read!"), std::string::npos);
}

// No limit on the number of zones may drop rows or mix them up. The last zone also needs its
// sample relocated, so the row behind the 3000th has to be looked up and not merely counted.
TEST(FirstGenConversion, MoreZonesThanTheTableOnceHadAllConvert)
{
    const ScratchFolder folder;
    folder.Write("s.wav", FirstGenWave(100));
    folder.Write("t.wav", FirstGenWave(300));
    std::vector<std::string> zones;
    // The last zone's sample is missing where it points and found beside
    // the patch: its row lies past the 3000th.
    for (int i = 0; i < 3005; ++i)
        zones.push_back(FirstGenZone(
            i, 0, {{"lowKey", std::to_string(i % 128)}, {"highKey", "127"}, {"rootKey", std::to_string(i / 128)}},
            FirstGenElement("Sample", FirstGenValues({{"file", i == 3004 ? "gone\\t.wav" : "s.wav"}}))));
    folder.Write("Many.vqi", FirstGenProgram({}, {}, {FirstGenGroup(0, {})}, zones));
    const FirstGenHanded handed = ConvertFirstGenPatch(folder.Os("Many.vqi"), folder.Os("out"));
    EXPECT_EQ(handed.result, 2);
    ASSERT_EQ(handed.paths.size(), 1u);
    const std::string written = WrittenText(handed.paths[0]);
    EXPECT_EQ(ZoneCount(written), 3005);
    EXPECT_NE(written.find("t.wav\""), std::string::npos) << "the relocated sample of the last zone";
    // The old folder name must be gone from the text: the zone has to point to the file that was
    // found, not to its original reference.
    EXPECT_EQ(written.find("gone"), std::string::npos) << "not the place it was missing from";
}

} // namespace

namespace {

// Stands in for the dialogs a user would see. A question is recorded as "caption: text" and
// answered with the preset value, so that a test can check both the wording and how often it was
// asked.
class FirstGenDialogs : public ConverterDialogs {
public:
    bool AskYesNo(void*, std::u16string_view text, std::u16string_view caption) override
    {
        asked.push_back(N(caption) + ": " + N(text));
        return answer;
    }
    // An empty path means that no folder was chosen, so the search for a missing sample gets no
    // help from here.
    std::u16string ChooseFolder(void*, std::u16string_view) override { return {}; }

    bool answer = true;
    std::vector<std::string> asked;
};

// What the progress callback saw. The two lists grow together, one entry to a report, and cancelAt
// counts reports from one; its default of -1 matches no count, so nothing is cancelled.
struct FirstGenProgress {
    int cancelAt = -1;
    std::vector<std::string> texts;
    std::vector<float> fractions;
};

// The context pointer carries the FirstGenProgress given to the sink. Only the first row is looked
// at, as the sink is made with a single one. The report is stored before the count is compared, so
// cancelAt 4 sets the flag during the fourth report.
int FirstGenSeeProgress(ProgressEntry* entries, int32_t, int32_t, void* context)
{
    auto& seen = *static_cast<FirstGenProgress*>(context);
    seen.texts.push_back(N(entries[0].text));
    seen.fractions.push_back(entries[0].progress);
    if (static_cast<int>(seen.texts.size()) == seen.cancelAt)
        entries[0].cancelRequested = 1;
    return 0;
}

// Runs the driver on the patch with a progress sink; the result.
int RunFirstGenDriver(const ScratchFolder& folder, const std::string& patch, const std::string& out,
                      FirstGenProgress& seen, SamplerObjectList& written)
{
    // The rows belong to this function and the sink only points to them, so they are freed after
    // the driver has returned.
    ProgressEntry* entries = CreateProgressEntries(1, 256);
    ProgressSink sink{1, entries, FirstGenSeeProgress, &seen, 256};
    ConversionOptions options{};
    // The call takes these by address, so they must stay alive until the driver returns.
    int32_t targetKind = 271, position = 0;
    TranslationCall call;
    call.sourcePath = folder.Path(patch);
    call.fileType = 271;
    call.position = &position;
    call.programFolder = folder.Path(out);
    // Programs and samples share one output folder.
    call.sampleFolder = folder.Path(out);
    call.targetKind = &targetKind;
    call.options = &options;
    call.sink = &sink;
    call.written = &written;
    const int result = ConvertVantrel1(call);
    FreeProgressEntries(entries, 1);
    return result;
}

// Runs the driver directly, without the library's entry, so that the progress reports, the
// question on cancelling and the result codes can be seen: 2 for a written patch, 1 for a
// cancelled one, 3 for a sample that was not found.
TEST(FirstGenDriver, ProgressStepsCancelsAndMissingSamples)
{
    const ScratchFolder folder;
    std::vector<std::string> zones;
    for (int i = 0; i < 4; ++i) {
        folder.Write("s" + std::to_string(i) + ".wav", FirstGenWave(100));
        zones.push_back(
            FirstGenZone(i, 0, {{"lowKey", std::to_string(i)}},
                         FirstGenElement("Sample", FirstGenValues({{"file", "s" + std::to_string(i) + ".wav"}}))));
    }
    folder.Write("Four.vqi", FirstGenProgram({}, {}, {FirstGenGroup(0, {})}, zones));
    FirstGenDialogs dialogs;
    // The stub is local to this test, so it is taken out again at the end, before it goes out of
    // scope.
    SetConverterDialogs(&dialogs);

    FirstGenProgress seen;
    SamplerObjectList written;
    EXPECT_EQ(RunFirstGenDriver(folder, "Four.vqi", "all", seen, written), 2);
    // Two reports before the samples, one for each of the four samples in zone order, and one
    // before writing: seven in all.
    const std::vector<std::string> texts = {"Converting \"Four\"; reading Bank...",
                                            "Converting \"Four\"; reading samples from source...",
                                            "Converting \"Four\"; referencing \"s0\"...",
                                            "Converting \"Four\"; referencing \"s1\"...",
                                            "Converting \"Four\"; referencing \"s2\"...",
                                            "Converting \"Four\"; referencing \"s3\"...",
                                            "Converting \"Four\"; creating and writing Vantrel file..."};
    EXPECT_EQ(seen.texts, texts);
    // The four sample reports go from 0.35 to 0.5 in steps of 0.05. The first of them repeats the
    // 0.35 of the report before it.
    EXPECT_EQ(seen.fractions, (std::vector<float>{0.0f, 0.35f, 0.35f, 0.4f, 0.45f, 0.5f, 0.9f}));
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(N(written[0]->SourcePath), N(folder.Path("all/Four.vqi")));

    // After "yes" the conversion stops with 1 and leaves no patch; after "no" it goes on to the
    // end and writes the file as if nothing had been asked.
    for (const bool yes : {true, false}) {
        SCOPED_TRACE(yes);
        dialogs.answer = yes;
        // The stub keeps its questions from one round to the next, so they are cleared to count
        // those of this round alone.
        dialogs.asked.clear();
        FirstGenProgress cancelled;
        // The fourth report is the one for "s1", in the middle of the samples, when nothing has
        // been written yet.
        cancelled.cancelAt = 4;
        SamplerObjectList none;
        const std::string out = yes ? "yes" : "no";
        EXPECT_EQ(RunFirstGenDriver(folder, "Four.vqi", out, cancelled, none), yes ? 1 : 2);
        // One question only, also after "no": a declined request must not come up again at the
        // later reports.
        EXPECT_EQ(dialogs.asked,
                  std::vector<std::string>{"Vantrel Conversion Cancel: Do you want to cancel this operation?"});
        EXPECT_EQ(std::filesystem::exists(folder.Os(out + "/Four.vqi")), !yes);
    }

    // A sample found nowhere ends the conversion with the search's result.
    folder.Write(
        "Lost.vqi",
        FirstGenProgram({}, {}, {FirstGenGroup(0, {})},
                        {FirstGenZone(0, 0, {}, FirstGenElement("Sample", FirstGenValues({{"file", "gone.wav"}})))}));
    FirstGenProgress lost;
    SamplerObjectList none;
    EXPECT_EQ(RunFirstGenDriver(folder, "Lost.vqi", "lost", lost, none), 3);
    // The failed search comes before the writing, so no patch with a dangling reference is left
    // behind.
    EXPECT_FALSE(std::filesystem::exists(folder.Os("lost/Lost.vqi")));
    SetConverterDialogs(nullptr);
}

} // namespace
