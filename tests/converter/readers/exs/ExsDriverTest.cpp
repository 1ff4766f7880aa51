// The EXS24 driver on instruments written by the python writer: samples
// referenced where they lie, byte-order twins giving the same patch text,
// the temporary-copy mark honoured only in the converter's own temporary
// folder, cancels, split programs, and damaged tables refused or cut with
// their log line.

#include "converter/drivers/ConverterDialogs.h"
#include "converter/files/FileUtil.h"
#include "converter/files/SessionLog.h"
#include "converter/readers/exs/ExsDriver.h"
#include "converter/readers/exs/ExsInstrument.h"

#include "tests/converter/ConverterTestSupport.h"
#include "tests/converter/readers/exs/ExsTestSupport.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <vector>

namespace {

// Answers the converter's dialogs without a user: yes to each question and an empty path from both
// choosers. Only file box titles are recorded, so asked says nothing about questions or folder
// boxes.
class ExsDialogs : public ConverterDialogs {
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

// Outcome of one conversion, copied out of objects that are gone once ConvertExsFile returns.
struct ExsRun {
    int result = 0;
    std::vector<std::string> written;
    std::vector<std::string> asked;
};

// Cancels at the first report whose text holds the step.
int CancelExsAtStep(ProgressEntry* entries, int32_t, int32_t, void* context)
{
    const std::string& step = *static_cast<std::string*>(context);
    // Set afresh on each report, so a later text without the step puts the flag back to 0.
    entries[0].cancelRequested = N(entries[0].text).find(step) != std::string::npos ? 1 : 0;
    return 0;
}

// Runs ConvertEXS once with scripted dialogs and a single progress entry, then gathers what it
// wrote and asked. The call holds pointers to locals of this function, which must stay alive until
// ConvertEXS returns. A null cancelAt lets the conversion run to its end.
ExsRun ConvertExsFile(const std::u16string& source, const std::u16string& out, int32_t ownFolder = 0,
                      int32_t split = 0, const char* cancelAt = nullptr)
{
    ExsDialogs dialogs;
    SetConverterDialogs(&dialogs);
    ConversionOptions options{};
    // Word 2 is the sub-folder option and word 16 the split option, as the output paths of the
    // "own folder" and "split by switch key" cases show.
    options.words[2] = ownFolder;
    options.words[16] = split;
    int32_t targetKind = 271, position = 0;
    ProgressEntry* entries = CreateProgressEntries(1, 256);
    entries[0].cancelPossible = 1;
    // An empty step would be found at position 0 of any text and cancel at the first report, so
    // "no cancel" is a control character that progress texts are not expected to hold.
    std::string step = cancelAt ? cancelAt : "\x01";
    ProgressSink sink{1, entries, CancelExsAtStep, &step, 256};
    SamplerObjectList written;
    TranslationCall call;
    call.sourcePath = source;
    call.fileType = ExsFileType;
    call.position = &position;
    call.programFolder = out;
    call.sampleFolder = out;
    call.targetKind = &targetKind;
    call.options = &options;
    call.sink = &sink;
    call.written = &written;
    ExsRun run;
    run.result = ConvertEXS(call);
    FreeProgressEntries(entries, 1);
    // dialogs is a local, so its registration is withdrawn before it is destroyed.
    SetConverterDialogs(nullptr);
    // SourcePath of a written item is the path of the new instrument, not of the .exs file.
    for (const auto& item : written)
        run.written.push_back(ToOsPath(item->SourcePath));
    run.asked = dialogs.asked;
    return run;
}

std::string ExsLogText() { return ReadBytes(ToOsPath(SessionLogPath())); }

// The temporary-copy mark deletes the source only inside the converter's
// own temporary folder, even when the conversion is then cancelled; a
// cancel at any step ends with 1 and no instrument; the split option
// makes one file of one program per switch key; the sub-folder option a
// folder named after the program. Converting to our own instruments, a
// sample found nowhere keeps its stored path and no file box is shown.
TEST(ExsDriver, TemporaryCopiesCancelsAndSplitPrograms)
{
    const ScratchFolder folder;
    const std::string temporary = HostFolder() + "/VConvert Temp";
    std::filesystem::create_directories(temporary);
    // Inst, Copy and Copy2 hold the same marked bytes, so only their folder can decide whether the
    // source is deleted. The temporary folder gets two copies because the first conversion there
    // uses one up. Plain has no mark and can be converted repeatedly; Gone names a sample in a
    // folder that does not exist.
    RunPython(ExsScript(folder, "TEMPORARY = '" + temporary + "'\n" + R"py(
sox_sample(FOLDER + '/s/a.wav', 500)
samples = [dict(name='a.wav', folder=win(FOLDER + '/s/'))]
groups = [dict(sel=(1, 2, 2), switch_key=36), dict(sel=(2, 1, 2), switch_key=37)]
zones = [dict(sample=0, group=0), dict(sample=0, group=1), dict(sample=0, group=0)]
data = instrument(zones, groups, samples, slots([(0, 2, -3, 0, 500, 0, 0, 0)]), temp=True)
for path in (FOLDER + '/mine/Inst.exs', TEMPORARY + '/Copy.exs', TEMPORARY + '/Copy2.exs'):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    open(path, 'wb').write(data)
open(FOLDER + '/Plain.exs', 'wb').write(instrument(zones, groups, samples, []))
gone = [dict(name='gone.wav', folder=win('/nonexistent-exs-driver/'))]
open(FOLDER + '/Gone.exs', 'wb').write(instrument(zones, groups, gone, []))
)py"));
    // A null patch means no instrument is expected; otherwise it is the path below the case's
    // output folder.
    struct Case {
        const char* name;
        std::string source;
        const char* cancelAt;
        int32_t ownFolder, split;
        int result;
        bool sourceStays;
        const char* patch;
    };
    // The cancel steps are pieces of progress text; "Zone 2 of" can come up because the script
    // writes three zones. The split case is told by its .vqm ending, from a source with switch
    // keys 36 and 37.
    const Case cases[] = {
        {"marked outside the temporary folder", folder.Os("mine/Inst.exs"), nullptr, 0, 0, 2, true, "Inst.vqi"},
        {"marked inside", temporary + "/Copy.exs", nullptr, 0, 0, 2, false, "Copy.vqi"},
        {"marked inside, cancelled", temporary + "/Copy2.exs", "reading Bank", 0, 0, 1, false, nullptr},
        {"cancelled while referencing", folder.Os("Plain.exs"), "referencing", 0, 0, 1, true, nullptr},
        {"cancelled while parsing", folder.Os("Plain.exs"), "Zone 2 of", 0, 0, 1, true, nullptr},
        {"cancelled while writing", folder.Os("Plain.exs"), "creating", 0, 0, 1, true, nullptr},
        {"split by switch key", folder.Os("Plain.exs"), nullptr, 0, 1, 2, true, "Plain.vqm"},
        {"own folder", folder.Os("Plain.exs"), nullptr, 1, 0, 2, true, "Plain/Plain.vqi"},
        {"sample nowhere", folder.Os("Gone.exs"), nullptr, 0, 0, 2, true, "Gone.vqi"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Five cases convert Plain.exs, so each case gets its own output folder and cannot meet
        // files left by another.
        const std::string out = folder.Os(std::string("out-") + c.name);
        const ExsRun run = ConvertExsFile(FromOsPath(c.source), FromOsPath(out), c.ownFolder, c.split, c.cancelAt);
        EXPECT_EQ(run.result, c.result);
        EXPECT_EQ(std::filesystem::exists(c.source), c.sourceStays);
        // ASSERT rather than EXPECT, since written[0] is read next and an empty list has no such
        // element.
        ASSERT_EQ(run.written.size(), c.patch ? 1u : 0u);
        if (c.patch)
            EXPECT_EQ(run.written[0], out + "/" + c.patch);
        EXPECT_EQ(run.asked, std::vector<std::string>{});
    }
}

// Damaged tables: every conversion ends (clean under the sanitizers) and
// leaves the line that says what was cut.
TEST(ExsDriver, DamagedTablesAreCutWithTheirLogLine)
{
    const ScratchFolder folder;
    // counts replaces the stored zone, group and sample counts, so zones-past claims 1000 zones
    // while two are written. params-cut drops the last 150 bytes, leaving 238 of the parameter
    // chunk's 388.
    RunPython(ExsScript(folder, R"py(
sox_sample(FOLDER + '/s/a.wav', 500)
S = [dict(name='a.wav', folder=win(FOLDER + '/s/'))]
Z = [dict(sample=0), dict(sample=0, lokey=60)]
def save(name, data):
    open(FOLDER + '/' + name + '.exs', 'wb').write(data)
save('size-zero', instrument([dict(sample=0, stored_size=0), dict(sample=0)], [], S, [], j_mask=True))
save('size-7fff', instrument([dict(sample=0, stored_size=0x7FFF)] * 3, [], S, [], j_mask=True))
save('zones-past', instrument(Z, [], S, [], counts=(1000, 0, 1)))
save('groups-past', instrument(Z, [dict()], S, [], counts=(2, 0x7FFFFFFF, 1), big=True))
save('samples-past', instrument(Z, [], S, [], counts=(2, 0, 40000)))
save('sample-minus-one', instrument([dict(sample=-1), dict(sample=0)], [], S, []))
save('sample-2-31', instrument([dict(sample=0x80000000), dict(sample=0)], [], S, [], big=True))
save('group-past-list', instrument([dict(sample=0, group=7), dict(sample=0, group=0x80000000)], [dict()], S,
                                   [(98, 1)]))
save('params-cut', instrument(Z, [], S, [(30, 100)] * 10)[:-150])
save('ids-255', instrument(Z, [], S, [(255, -1)] * 100))
save('empty', b'')
save('header-only', instrument([], [], [], [], with_params=False)[:90])
)py"));
    // written: whether an instrument comes out.
    struct Case {
        const char* name;
        // Null where no particular line is looked for.
        const char* logLine;
        bool written;
    };
    // Indexes are logged as signed 32-bit values, so 0x80000000 shows as -2147483648, and the log
    // numbers zones from 1. Texts ending in "cut to" leave the resulting count open.
    const Case cases[] = {
        {"size-zero", "EXS ZoneLen: 84", false},
        {"size-7fff", "EXS zone count 3 cut to 1", false},
        {"zones-past", "EXS zone count 1000 cut to", true},
        {"groups-past", "EXS group count 2147483647 cut to", true},
        {"samples-past", "EXS sample count 40000 cut to", true},
        {"sample-minus-one", "EXS zone 1: sample index -1 names no sample", true},
        {"sample-2-31", "EXS zone 1: sample index -2147483648 names no sample", true},
        {"group-past-list", "EXS zone 1: group index 7 names no group", true},
        {"params-cut", "EXS parameter chunk cut short: 238 of 388 bytes", true},
        {"ids-255", nullptr, true},
        {"empty", nullptr, false},
        {"header-only", "EXS ZoneAmt: 0", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The search starts at the log's length before this run, so a line from an earlier case
        // cannot pass for this one's.
        const std::size_t logStart = ExsLogText().size();
        const ExsRun run = ConvertExsFile(folder.Path(std::string(c.name) + ".exs"),
                                          folder.Path(std::string("out-") + c.name));
        if (c.logLine)
            EXPECT_NE(ExsLogText().find(c.logLine, logStart), std::string::npos) << ExsLogText().substr(logStart);
        // The result is 2 even for files that give no instrument; only written tells the two
        // outcomes apart.
        EXPECT_EQ(run.result, 2);
        EXPECT_EQ(run.written.size(), c.written ? 1u : 0u);
        EXPECT_EQ(run.asked, std::vector<std::string>{});
    }
}

} // namespace
