// The MachFive driver on programs and multis written by the python writer:
// zones of every program of a multi in one instrument, progress and
// cancels, damaged tables refused or cut with their log line; and, through
// the built converter library as the module calls it, instruments that
// inflate, pass xmllint and hold the model's zones, and listings of a multi.

#include "converter/drivers/ConverterDialogs.h"
#include "converter/files/FileUtil.h"
#include "converter/files/OsPath.h"
#include "converter/files/SessionLog.h"
#include "converter/readers/machfive/MachFiveDriver.h"
#include "converter/readers/machfive/MachFiveLayout.h"

#include "tests/converter/ConverterLibraryTest.h"
#include "tests/converter/ConverterTestSupport.h"
#include "tests/converter/readers/machfive/MachFiveTestSupport.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// BANK, K and H are not defined here, so this text has to run after script text that defines them.
// Twelve.m5p splits the keys into tens: i = 11 gives keys 110 to 119 with root 110. Set.m5m fills
// four slots, but the program in slot 7 and the bank in slot 9 do not exist, so only Second and
// Twelve are left to convert. short.m5p stops one byte before the end of the 3664-byte header.
const char* const MachFiveFiles = R"py(
P = BANK + '/presets/'
save(P + 'Prog.m5p', program(K, H))
twelve = [dict(sample='Samples/a.wav', keys=(10 * i, 10 * i + 9, 0, 127), root=10 * i) for i in range(12)]
save(P + 'Twelve.m5p', program(twelve))
SECOND = [dict(sample='Samples/Sub/b.aif', keys=(0, 9, 0, 127), root=5)]
save(P + 'Second.m5p', program(SECOND))
save(P + 'Plain.m5p', program([dict(), dict()]))
save(P + 'short.m5p', program(K, H)[:3663])
save(P + 'zero.m5p', b'')
save(P + 'count-above.m5p', program(K[:2], dict(count=5)))
save(P + 'name-past.m5p', program([K[0], dict(K[0], name_length=0x7FFFFFFF)]))
save(P + 'name-negative.m5p', program([dict(K[0], name_length=-4)]))
save(P + 'Gone.m5p', program([dict(sample='Samples/none.wav')]))
save(P + 'Nameless.m5p', program([dict(sample=''), dict(sample='/ / '), dict(sample='Samples/a.wav')]))
save(FOLDER + '/Lib/Multis/Live/Set.m5m', multi({0: ('Bank.m5b', 'Second'), 5: ('Bank.m5b  ', 'Twelve'),
                                                7: ('Bank.m5b', 'Missing'), 9: ('Nowhere.m5b', 'Prog')}))
save(FOLDER + '/Lib/Multis/Live/Empty.m5m', multi({}))
save(P + 'Inside.m5m', multi({0: ('Bank.m5b', 'Second'), 5: ('Bank.m5b', 'Twelve')}))
)py";

// What one conversion leaves behind, copied into plain strings so that it outlives the driver's
// own objects: the paths written, the progress texts in the order they came, and the titles of
// file boxes.
struct MachFiveRun {
    int result = 0;
    std::vector<std::string> written, reports, asked;
};

// The context is a pair: the run to record into and the text that triggers a cancel. Only the
// first entry is looked at, which is enough because the sink below has just one.
int SeeMachFiveProgress(ProgressEntry* entries, int32_t, int32_t, void* context)
{
    auto& run = *static_cast<std::pair<MachFiveRun*, std::string>*>(context);
    const std::string text = entries[0].text ? N(entries[0].text) : "";
    run.first->reports.push_back(text);
    // The flag is written anew on each report, so a later report without the trigger text sets it
    // back to 0.
    entries[0].cancelRequested = text.find(run.second) != std::string::npos ? 1 : 0;
    return 0;
}

// Answers yes to questions and picks nothing when asked for a file or folder, so no conversion
// waits for a user. Titles of file boxes are kept, which lets the test prove that none was opened.
class MachFiveDialogs : public ConverterDialogs {
public:
    bool AskYesNo(void*, std::u16string_view, std::u16string_view) override { return true; }
    std::u16string ChooseFolder(void*, std::u16string_view) override { return {}; }
    std::u16string ChooseFile(void*, std::u16string_view title, std::u16string_view, std::u16string_view) override
    {
        asked.push_back(N(title));
        return {};
    }

    std::vector<std::string> asked;
};

// Calls the driver directly, without the library around it, and gathers the outcome in a
// MachFiveRun. Programs and samples share one output folder. A null cancelAt means the run is not
// to be cancelled.
MachFiveRun ConvertMachFiveFile(const std::u16string& source, const std::u16string& out, const char* cancelAt)
{
    MachFiveDialogs dialogs;
    SetConverterDialogs(&dialogs);
    ConversionOptions options{};
    int32_t targetKind = 271, position = 0;
    ProgressEntry* entries = CreateProgressEntries(1, 256);
    entries[0].cancelPossible = 1;
    MachFiveRun run;
    // A find for an empty string succeeds in any text and would cancel at the first report, so a
    // run without a cancel looks for a control character instead, which readable progress texts do
    // not hold.
    std::pair<MachFiveRun*, std::string> context{&run, cancelAt ? cancelAt : "\x01"};
    ProgressSink sink{1, entries, SeeMachFiveProgress, &context, 256};
    SamplerObjectList written;
    TranslationCall call;
    call.sourcePath = source;
    call.fileType = MachFiveFileType;
    call.position = &position;
    call.programFolder = out;
    call.sampleFolder = out;
    call.targetKind = &targetKind;
    call.options = &options;
    call.sink = &sink;
    call.written = &written;
    run.result = ConvertMachFive(call);
    // Freed only after the conversion has returned, since the sink points at these entries; the
    // reports kept in run are copies.
    FreeProgressEntries(entries, 1);
    // The dialogs object is local to this function, so the registered pointer must be cleared
    // before it goes out of scope.
    SetConverterDialogs(nullptr);
    for (const auto& item : written)
        run.written.push_back(ToOsPath(item->SourcePath));
    run.asked = dialogs.asked;
    return run;
}

// Reads the whole session log. It keeps growing from case to case, so callers note its size before
// a conversion and search only from there.
std::string MachFiveLogText() { return ReadBytes(ToOsPath(SessionLogPath())); }

// Programs, multis and damaged tables: the result, the instrument and its
// zones (a multi's programs slot by slot in one instrument, slot 0's
// first), the progress texts, cancels ending with 1 before the zones and 3
// from them on, and every damaged table cut or refused with its log line.
// Samples found nowhere keep their place in the bank and no file box opens.
TEST(MachFiveDriver, ProgramsAndMultisConvertAndDamagedOnesAreCut)
{
    const ScratchFolder folder;
    RunPython(MachFiveScript(folder, std::string(MachFiveKeygroups) + MachFiveFiles));
    struct Case {
        const char* source;
        const char* cancelAt;
        int result;
        int zones; // -1: nothing written (an instrument without zones is none)
        const char* logLine;
    };
    // Zone counts follow from the files: Set.m5m has 1 zone from Second and 12 from Twelve, hence
    // 13. count-above.m5p claims 5 keygroups but stores 2, so the walk stops at the third and the
    // zone found before it stays. Nameless.m5p gets a zone only from its third keygroup. Damaged
    // or absent files still end with 2; only the cancelled runs return 1 or 3.
    const Case cases[] = {
        {"Bank.m5b/presets/Prog.m5p", nullptr, 2, 8, nullptr},
        {"Bank.m5b/presets/Twelve.m5p", nullptr, 2, 12, nullptr},
        {"Multis/Live/Set.m5m", nullptr, 2, 13, nullptr},
        {"Multis/Live/Empty.m5m", nullptr, 2, -1, nullptr},
        {"Bank.m5b/presets/Inside.m5m", nullptr, 2, 13, nullptr},
        {"Bank.m5b/presets/Plain.m5p", nullptr, 2, -1, nullptr},
        {"Bank.m5b/presets/Gone.m5p", nullptr, 2, 1, nullptr},
        {"Bank.m5b/presets/Nameless.m5p", nullptr, 2, 1, "keygroup 2 of 3 names no sample file"},
        {"Bank.m5b/presets/short.m5p", nullptr, 2, -1, "a program of 3663 bytes is shorter than its 3664-byte header"},
        {"Bank.m5b/presets/zero.m5p", nullptr, 2, -1, "zero.m5p: a program of 0 bytes is shorter"},
        {"Bank.m5b/presets/absent.m5p", nullptr, 2, -1, "absent.m5p: no such file"},
        {"Bank.m5b/presets/count-above.m5p", nullptr, 2, 1, "keygroup 3 of 5 lies past the end of the file"},
        {"Bank.m5b/presets/name-past.m5p", nullptr, 2, 1,
         "keygroup 2 of 2: its sample name length 2147483647 runs past the end of the file"},
        {"Bank.m5b/presets/name-negative.m5p", nullptr, 2, -1,
         "keygroup 1 of 1: its sample name length -4 runs past the end of the file"},
        {"Bank.m5b/presets/Prog.m5p", "reading MachFive", 1, -1, nullptr},
        {"Bank.m5b/presets/Prog.m5p", "referencing", 1, -1, nullptr},
        {"Bank.m5b/presets/Prog.m5p", "parsing", 3, -1, nullptr},
        {"Bank.m5b/presets/Prog.m5p", "converting KeyGroup", 3, -1, nullptr},
        {"Multis/Live/Set.m5m", "creating", 3, -1, nullptr},
    };
    // Collects the Python checks of all cases, so that the interpreter starts once after the loop
    // and not once per case.
    std::string script;
    for (std::size_t n = 0; n < std::size(cases); ++n) {
        const Case& c = cases[n];
        SCOPED_TRACE(std::string(c.source) + " " + (c.cancelAt ? c.cancelAt : ""));
        // Several cases expect similar messages, such as the one about a short header; searching
        // from this offset keeps a line logged by an earlier case from satisfying a later one.
        const std::size_t logStart = MachFiveLogText().size();
        // A folder of its own for each case keeps instruments of the same source, such as the
        // repeated Prog.m5p, apart.
        const std::string out = folder.Os("out" + std::to_string(n));
        const MachFiveRun run = ConvertMachFiveFile(folder.Path("Lib/" + std::string(c.source)), FromOsPath(out),
                                                    c.cancelAt);
        EXPECT_EQ(run.result, c.result);
        EXPECT_EQ(run.written.size(), c.zones < 0 ? 0u : 1u);
        // Without this, written[0] below could read from an empty vector. A skipped case that
        // should have zones also fails the final comparison, because its line is missing from the
        // script's output.
        if (run.written.size() != (c.zones < 0 ? 0u : 1u))
            continue;
        // A null logLine leaves the log unchecked; it does not demand that nothing was logged.
        if (c.logLine)
            EXPECT_NE(MachFiveLogText().find(c.logLine, logStart), std::string::npos)
                << MachFiveLogText().substr(logStart);
        EXPECT_EQ(run.asked, std::vector<std::string>{});
        // Prints the case number and the count of opening zone tags of either kind, for instance
        // "1 12" for Twelve.m5p. The \b keeps out longer tag names that merely begin the same way.
        if (c.zones >= 0)
            script += "text = any_patch_text('" + run.written[0] + "')\nprint(" + std::to_string(n) +
                      ", len(re.findall(rb'<(?:V2|OvSS)_Zone\\b', text)))\n";
        // Compares only the end of a report, so the expected texts can start at the semicolon and
        // leave out whatever stands before it.
        const auto reported = [&](const std::string& text) {
            return std::find_if(run.reports.begin(), run.reports.end(), [&](const std::string& r) {
                       return r.ends_with(text);
                   }) != run.reports.end();
        };
        if (std::string(c.source).ends_with("Twelve.m5p"))
            EXPECT_TRUE(reported("; converting KeyGroup 3 of 12..."));
        // The cancelled run of the same multi is left out, as it writes no instrument. The order
        // check reuses the Python variable text set by the lines added just above, so it has to
        // come after them. The "0 <" in it makes a missing b.aif fail, since find then gives -1.
        if (std::string(c.source).ends_with("Set.m5m") && !c.cancelAt) {
            EXPECT_TRUE(reported("; parsing \"Second\"..."));
            EXPECT_TRUE(reported("; parsing \"Twelve\"..."));
            // Slot 0's zone first, then slot 5's.
            script += "print('order', 0 < text.find(b'b.aif') < text.find(b'a.wav'))\n";
        }
    }
    // Rebuilds the output the script should print, in table order: "0 8", "1 12", "2 13", "order
    // True", "4 13" and so on. Cases with -1 print nothing.
    std::string expected;
    for (std::size_t n = 0; n < std::size(cases); ++n) {
        if (cases[n].zones >= 0)
            expected += std::to_string(n) + " " + std::to_string(cases[n].zones) + "\n";
        // Index 2 is the row of the uncancelled Set.m5m, so this number must change if rows are
        // added or moved before it.
        if (n == 2)
            expected += "order True\n";
    }
    EXPECT_EQ(RunPython(MachFiveScript(folder, "import re\n" + script)), expected);
}

// The referencing pass: each sample once, however many keygroups and
// programs name it (an empty component makes no other name), none for an
// empty name, in the order first met; the k-th numbered n + k after the n entries of the program
// list, empty entries counted.
TEST(MachFiveDriver, EachSampleIsReferencedOnceNumberedAfterTheProgramList)
{
    const ScratchFolder folder;
    // Rep.m5p names a.wav three times, once with a doubled slash and trailing blanks, and has an
    // empty name and a keygroup without a sample. That leaves a.wav, b.aif and c.wav. The multi
    // uses Rep twice, and Other adds only d.wav.
    RunPython(MachFiveScript(folder, R"py(
P = FOLDER + '/Lib/Bank.m5b/presets/'
save(P + 'Rep.m5p', program([dict(sample='Samples/a.wav'), dict(sample=''), dict(sample='Samples/Sub/b.aif'),
                             dict(sample='Samples/a.wav'), dict(sample='Samples//a.wav  '), dict(),
                             dict(sample='Samples/c.wav')]))
save(P + 'Other.m5p', program([dict(sample='Samples/c.wav'), dict(sample='Samples/d.wav')]))
save(FOLDER + '/Lib/Multis/Live/Set.m5m', multi({1: ('Bank.m5b', 'Rep'), 3: ('Bank.m5b', 'Other'),
                                                4: ('Bank.m5b', 'Rep')}))
)py"));
    const std::u16string rep = folder.Path("Lib/Bank.m5b/presets/Rep.m5p");
    const std::u16string other = folder.Path("Lib/Bank.m5b/presets/Other.m5p");
    const std::u16string multi = folder.Path("Lib/Multis/Live/Set.m5m");
    ByteBuffer multiFile;
    ASSERT_TRUE(FileUtil::ReadFileToBuffer(multiFile, multi));
    const auto sample = [&](const char* name) { return N(folder.Path("Lib/Bank.m5b/Samples/" + std::string(name))); };
    struct Case {
        std::vector<std::u16string> programs;
        std::vector<std::pair<std::string, int>> references;
    };
    // With one program the numbers start at 1 + 1 = 2. The second list has three entries, the
    // empty one included, so a.wav gets 4. The multi's list has 16 entries, one per slot whether
    // filled or not, so a.wav gets 17 and d.wav 20.
    const Case cases[] = {
        {{rep}, {{sample("a.wav"), 2}, {sample("Sub/b.aif"), 3}, {sample("c.wav"), 4}}},
        {{u"", rep, other},
         {{sample("a.wav"), 4}, {sample("Sub/b.aif"), 5}, {sample("c.wav"), 6}, {sample("d.wav"), 7}}},
        {MachFiveProgramList(multiFile, multi),
         {{sample("a.wav"), 17}, {sample("Sub/b.aif"), 18}, {sample("c.wav"), 19}, {sample("d.wav"), 20}}},
        {{u"", u""}, {}},
    };
    for (const Case& c : cases) {
        // The list sizes 1, 3, 16 and 2 all differ, so the size alone tells which case failed.
        SCOPED_TRACE(c.programs.size());
        std::vector<std::pair<std::string, int>> got;
        for (const MachFiveSampleReference& reference : MachFiveSampleReferences(c.programs))
            got.emplace_back(N(reference.path), reference.number);
        EXPECT_EQ(got, c.references);
    }
}

// Gives the tests below a suite name of their own; the behaviour is that of the base fixture.
class MachFiveLibrary : public ConverterLibraryTest {};

// Receives listed items and stores each as its file type, a blank and its path, with a null path
// stored as empty. It appends to the vector in the context, so items add up in order even if they
// arrive over several calls.
int KeepMachFiveItems(const SamplerObject* items, int32_t count, void* context)
{
    auto& kept = *static_cast<std::vector<std::string>*>(context);
    for (int32_t i = 0; i < count; ++i)
        kept.push_back(std::to_string(items[i].FileType) + " " + (items[i].SourcePath ? N(items[i].SourcePath) : ""));
    return 0;
}

// Through the library: the program's instrument inflates, passes xmllint,
// refers to each sample in the bank folder (the missing one where its name
// puts it) and holds the model's zones; the multi's listing names the
// samples of its programs.
TEST_F(MachFiveLibrary, ProgramsConvertAndMultisListThroughTheLibrary)
{
    const ScratchFolder folder;
    RunPython(MachFiveScript(folder, std::string(MachFiveKeygroups) + MachFiveFiles));
    std::vector<std::string> written;
    ASSERT_EQ(Convert(folder.Os("Lib/Bank.m5b/presets/Prog.m5p"), MachFiveFileType, "Prog.m5p", folder.Os("out"),
                      written),
              2);
    ASSERT_EQ(written.size(), 1u);
    // The raw string opens with the quote that closes the path passed to check_patch. The zones
    // wanted come from the Python model's map_zone, with the low velocity raised to at least 1.
    // Both lists are sorted, so the order of zones does not matter here, and on a mismatch both
    // are printed in place of True.
    EXPECT_EQ(RunPython(MachFiveScript(folder, std::string(MachFiveKeygroups) + "root = check_patch('" + written[0] +
                                                   R"py(',
                   [unwin(BASE + '\\' + sample_name(k['sample'])) for k in K if 'sample' in k])
def value(z, name):
    return z.find(".//V[@name='%s']" % name).get('value')
got = sorted((int(value(z, 'lowKey')), int(value(z, 'highKey')), int(value(z, 'rootKey')),
              int(value(z, 'lowVelocity')), int(value(z, 'highVelocity'))) for z in root.iter('V2_Zone'))
want = sorted((m.f['lowKey'], m.f['highKey'], m.f['rootKey'], max(m.f['lowVelocity'], 1), m.f['highVelocity'])
              for m in (map_zone(k, H, BASE) for k in K if 'sample' in k))
print('zones', len(got), got == want or (got, want))
)py")),
              "zones 8 True\n");

    // The request holds bare pointers into these two strings, so they must stay alive and
    // unchanged until the call to entry returns.
    std::u16string path = U(folder.Os("Lib/Multis/Live/Set.m5m")), name = u"Set.m5m";
    SamplerObject request{};
    request.SourcePath = path.data();
    request.DisplayName = name.data();
    request.FileType = MachFiveFileType;
    ConversionOptions options{};
    std::vector<std::string> items;
    EXPECT_EQ(entry(nullptr, &request, &options, nullptr, nullptr, KeepMachFiveItems, &items), 2);
    // Slot 0's program comes first with its one sample, then the twelve keygroups of the program
    // in slot 5. The listing repeats a.wav for each keygroup, unlike MachFiveSampleReferences,
    // which gives a path once.
    std::vector<std::string> want = {"199 " + folder.Os("Lib/Bank.m5b/Samples/Sub/b.aif")};
    for (int k = 0; k < 12; ++k)
        want.push_back("198 " + folder.Os("Lib/Bank.m5b/Samples/a.wav"));
    EXPECT_EQ(items, want);
}

// A sample stored in another case than its file, one that lies beside the
// program instead of where its name puts it, and names holding characters
// a file name may hold: the search finds them all, and the zones and the
// listing name the files found, spelled as on disk (the engine opens
// sample paths with their case as written).
TEST_F(MachFiveLibrary, ZonesAndItemsNameTheFilesTheSearchFinds)
{
    const ScratchFolder folder;
    // The first keygroup differs from its file only in case, and the second names Samples while
    // Snare.wav lies in presets. The last two match their files exactly and test the special
    // characters.
    const std::string files = R"py(
BANK = FOLDER + '/Lib/Bank.m5b'
sox_sample(BANK + '/Samples/Kick.wav', 500)
sox_sample(BANK + '/presets/Snare.wav', 400)
sox_sample(BANK + '/Samples/Hat?.wav', 300)
sox_sample(BANK + '/Samples/Ride "1" <a|b>:.wav', 200)
save(BANK + '/presets/Found.m5p', program([dict(sample='samples/kick.wav', keys=(0, 10, 0, 127)),
                                           dict(sample='Samples/Snare.wav', keys=(11, 20, 0, 127)),
                                           dict(sample='Samples/Hat?.wav', keys=(21, 30, 0, 127)),
                                           dict(sample='Samples/Ride "1" <a|b>:.wav', keys=(31, 40, 0, 127))]))
)py";
    RunPython(MachFiveScript(folder, files));
    // The files as they are on disk, in the order of the keygroups. The list serves both checks
    // below, and the second one depends on that order.
    const std::vector<std::string> found = {
        folder.Os("Lib/Bank.m5b/Samples/Kick.wav"), folder.Os("Lib/Bank.m5b/presets/Snare.wav"),
        folder.Os("Lib/Bank.m5b/Samples/Hat?.wav"), folder.Os("Lib/Bank.m5b/Samples/Ride \"1\" <a|b>:.wav")};
    std::vector<std::string> written;
    ASSERT_EQ(Convert(folder.Os("Lib/Bank.m5b/presets/Found.m5p"), MachFiveFileType, "Found.m5p", folder.Os("out"),
                      written),
              2);
    ASSERT_EQ(written.size(), 1u);
    // Single quotes wrap each path because one file name contains double quotes; Python accepts
    // the comma left after the last item.
    std::string expected;
    for (const std::string& file : found)
        expected += "'" + file + "', ";
    // The word is printed only if check_patch returns without raising, so matching output means
    // that the check went through.
    EXPECT_EQ(RunPython(MachFiveScript(folder, "check_patch('" + written[0] + "', [" + expected +
                                                   "])\nprint('checked')\n")),
              "checked\n");

    std::u16string path = U(folder.Os("Lib/Bank.m5b/presets/Found.m5p")), name = u"Found.m5p";
    SamplerObject request{};
    request.SourcePath = path.data();
    request.DisplayName = name.data();
    request.FileType = MachFiveFileType;
    ConversionOptions options{};
    std::vector<std::string> items;
    EXPECT_EQ(entry(nullptr, &request, &options, nullptr, nullptr, KeepMachFiveItems, &items), 2);
    // The whole text is compared, so a path spelled as in the program, such as samples/kick.wav,
    // would fail here.
    std::vector<std::string> listed;
    for (const std::string& file : found)
        listed.push_back("198 " + file);
    EXPECT_EQ(items, listed);
}

} // namespace
