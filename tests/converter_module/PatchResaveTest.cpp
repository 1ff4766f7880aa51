// The batch re-save tried as a new user would: a nested folder of patches
// that the built converter made from TimGM6mb and FluidR3_GM (a few presets
// each, first-generation and current), a corrupt patch, one whose header
// neither reader takes and one naming a missing sample, beside a symbolic
// link to a folder. The check pass finds the missing sample and the user's
// cancel ends it with nothing written; without that patch every file
// reloads to the field table it had, the corrupt and foreign files and the
// current ones are byte-identical, the corrupt one is named on the status
// line, the linked folder is not entered, and the rack ends at the default
// multi. A user who shows the missing-samples dialog where the sample went
// gets the second pass over the listed patches.
#include "tests/converter_module/ConvertedBank.h"
#include "tests/converter_module/FieldDump.h"

#include "engine/core/GuiServices.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentSlot.h"
#include "engine/core/ProgressReporter.h"
#include "engine/model/Zone.h"
#include "formats/PatchFileLoading.h"
#include "gp/src/Files/FileTypeDetection.h"
#include "gp/src/Common/MessageBox.h"
#include "gp/src/Paths/Path.h"
#include "samples/core/Sample.h"
#include "tests/formats/UndoFolderScope.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/Commands.h"
#include "tests/support/ExternalTools.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Runs the jobs here with a reporter that keeps the titles and status
// texts; the samples-missing dialog answers cancel and keeps what it was
// shown.
class ResaveEditor final : public GuiServices, public ProgressReporter {
public:
    void SetBusy(bool busy) override { depth += busy ? 1 : -1; }
    void RunWithProgress(void (*job)(ProgressReporter*, void*), void* context) override
    {
        // The progress window hands a job's throw on to its caller.
        if (++jobs == throwingJob)
            throw std::runtime_error("the job threw");
        job(this, context);
    }
    SamplesMissingResult ShowSamplesMissing(const Path&, MissingSampleList& list, bool) override
    {
        ++dialogs;
        for (const auto& missing : list)
            shownMissing.push_back(missing.assumedPath.ToNativeText());
        if (whileShown)
            whileShown(list);
        return missingAnswer;
    }

    void SetLayout(int32_t, int32_t) override {}
    void SetTitle(const char* text) override { titles.emplace_back(text); }
    void SetMeters(const float* values, const char* const* texts, int32_t) override
    {
        lastMeter = values[0];
        if (texts[0] != nullptr && std::string(texts[0]) == "re-saving patches..." &&
            ++resaveReports == throwingResaveReport)
            throw std::runtime_error("the re-save's report threw");
    }
    void AddStatusLine(const char* text) override { statusTexts.emplace_back(text); }
    bool TakeFlag(int32_t) override { return false; }
    bool Ask(const char*) override { return false; }

    // The dialog's answer (2 cancels) and what the user does while it shows.
    SamplesMissingResult missingAnswer = AbortLoading;
    std::function<void(MissingSampleList&)> whileShown;
    int depth = 0;
    int jobs = 0;
    // The job, counted from 1, that throws instead of running (0: none).
    int throwingJob = 0;
    // The re-save's progress report, counted from 1, that throws (0: none):
    // the first comes before the first patch, each later one after a patch.
    int resaveReports = 0;
    int throwingResaveReport = 0;
    int dialogs = 0;
    float lastMeter = -1.0f;
    std::vector<std::string> titles, statusTexts, shownMissing;
};

int AnswerResaveMessage(const char*, const char*, const int*, int, int defaultButton, int) { return defaultButton; }

// The instrument's field table. An external modulator without source does
// nothing and is never written (as the bank oracle counts it absent too):
// the first-generation reader keeps such records, so they are left out.
std::string ResaveFields(Engine& engine, int32_t address)
{
    std::ostringstream table;
    if (const Instrument* instrument = engine.rack.GetInstrument(address))
        DumpFields(table, "instrument", *instrument);
    std::vector<std::array<std::string, 4>> lines;
    std::set<std::string> sourceless;
    std::istringstream read(table.str());
    for (std::string line; std::getline(read, line);) {
        std::array<std::string, 4> cells;
        std::istringstream cut(line);
        for (std::string& cell : cells)
            std::getline(cut, cell, '\t');
        if (cells[1].rfind("extmod ", 0) == 0 && cells[2] == "source" && cells[3] == "0")
            sourceless.insert(cells[1]);
        lines.push_back(cells);
    }
    std::string kept;
    for (const auto& cells : lines)
        if (sourceless.count(cells[1]) == 0)
            kept += cells[0] + '\t' + cells[1] + '\t' + cells[2] + '\t' + cells[3] + '\n';
    return kept;
}

// The field table of the file loaded alone into a fresh engine.
std::string FieldsOfFile(const std::string& file)
{
    ConvertedPlayer player(44100);
    EXPECT_EQ(player.Load(0, file), PatchLoaded) << file;
    return ResaveFields(*player.engine, 0);
}

// Each slot's state and the names and zone counts of its instruments,
// empty slots left out.
std::string RackPicture(const Engine& engine)
{
    std::ostringstream picture;
    for (int32_t s = 0; s < InstrumentRack::SlotCount; ++s) {
        const InstrumentSlot& slot = *engine.rack.GetSlot(s);
        if (slot.state == SlotEmpty)
            continue;
        picture << s << ':' << slot.state;
        for (int16_t program : slot.usedPrograms)
            if (const Instrument* instrument = slot.GetInstrument(program))
                picture << ' ' << (instrument->name.Text() != nullptr ? instrument->name.Text() : "") << '/'
                        << instrument->GetZoneCount();
        picture << '\n';
    }
    return picture.str();
}

std::vector<std::string> PatchesBelow(const std::string& folder)
{
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file() && entry.path().extension() == ".vqi")
            files.push_back(entry.path().string());
    return files;
}

TEST(PatchResave, ANestedFolderOfConvertedPatchesIsResavedAndTheFailuresAreLeftAlone)
{
    ScratchFolder work;
    std::filesystem::create_directories(work / "install/default");
    const UndoFolderScope install(work / "install");
    OV::GP::SetMessagePresenter(AnswerResaveMessage);
    const std::string tim = "/usr/share/sounds/sf2/TimGM6mb.sf2";
    const std::string fluid = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
    ASSERT_TRUE(std::filesystem::exists(tim) && std::filesystem::exists(fluid)) << "scripts/setup installs them";

    const std::string root = work / "patches";
    const ConvertedBank older = ConvertBankPresets(tim, root + "/tim", 3, FirstGenerationDialect);
    const ConvertedBank deeper = ConvertBankPresets(fluid, root + "/deep/er/fluid", 2, FirstGenerationDialect);
    const ConvertedBank current = ConvertBankPresets(tim, root + "/deep/current", 1, CurrentDialect);
    const ConvertedBank missing = ConvertBankPresets(tim, root + "/missing", 1, FirstGenerationDialect);
    ASSERT_EQ(older.instruments.size(), 3u);
    ASSERT_EQ(deeper.instruments.size(), 2u);
    ASSERT_EQ(current.instruments.size(), 1u);
    ASSERT_EQ(missing.instruments.size(), 1u);
    for (const std::string& file : older.instruments)
        ASSERT_TRUE(CheckPatchFileMagic(NativePath(file))) << file;
    ASSERT_FALSE(CheckPatchFileMagic(NativePath(current.instruments[0])));
    // The missing-sample patch loses its samples.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root + "/missing/out"))
        if (entry.is_regular_file() && entry.path().extension() != ".vqi")
            std::filesystem::remove(entry.path());
    // A headerless file that does not parse, and one behind an instrument
    // header of a version no reader takes.
    WriteBytes(root + "/deep/corrupt.vqi", "<?xml version=\"1.0\"?>\n<V2_Instrument <<<");
    std::string foreign(64, '\x55');
    foreign.replace(0, 10, std::string("\x12\x90\xa8\x7f\0\0\0\0\x00\x03", 10));
    WriteBytes(root + "/deep/foreign.vqi", foreign);
    ASSERT_TRUE(FileHasPatchHeader(NativePath(root + "/deep/foreign.vqi")));
    // A linked folder outside the tree and a link back up: neither entered.
    const ConvertedBank outside = ConvertBankPresets(tim, work / "outside", 1, FirstGenerationDialect);
    ASSERT_EQ(outside.instruments.size(), 1u);
    std::filesystem::create_directory_symlink(work / "outside", root + "/linked");
    std::filesystem::create_directory_symlink(root, root + "/deep/up");

    // The default multi holds an instrument in slot 0: a re-saved file that
    // took the next slot must not be saved from slot 0.
    std::string defaultFields;
    {
        ConvertedPlayer maker(44100);
        ASSERT_EQ(maker.Load(0, current.instruments[0]), PatchLoaded);
        maker.engine->rack.GetInstrument(0)->name = String("default multi's own");
        ASSERT_TRUE(maker.engine->SaveDefaultMulti(true));
        ConvertedPlayer reader(44100);
        ASSERT_TRUE(reader.engine->LoadDefaultMulti(false));
        defaultFields = ResaveFields(*reader.engine, 0);
        ASSERT_FALSE(defaultFields.empty());
    }

    std::map<std::string, std::string> before, bytesBefore;
    std::vector<std::string> patches = PatchesBelow(root);
    patches.push_back(outside.instruments[0]);
    for (const std::string& file : patches) {
        bytesBefore[file] = ReadBytes(file);
        if (file.find("corrupt") == std::string::npos && file.find("foreign") == std::string::npos &&
            file.find("/missing/") == std::string::npos)
            before[file] = FieldsOfFile(file);
    }
    ASSERT_EQ(before.size(), 7u);

    ConvertedPlayer player(44100);
    Engine& engine = *player.engine;
    ResaveEditor editor;
    engine.guiServices = &editor;
    // The folder as the folder dialog gives it.
    const Path folder = NativePath(root + "/");

    // The check finds the missing samples; the user cancels.
    EXPECT_EQ(engine.BatchResaveWithProgress(folder, false), 2);
    EXPECT_EQ(editor.dialogs, 1);
    EXPECT_EQ(editor.jobs, 1);
    EXPECT_FALSE(editor.shownMissing.empty());
    for (const auto& [file, bytes] : bytesBefore)
        EXPECT_EQ(ReadBytes(file), bytes) << "written after the cancel: " << file;

    // Without it the check passes and the re-save follows in the same job.
    std::filesystem::remove_all(root + "/missing");
    editor.dialogs = 0;
    editor.jobs = 0;
    EXPECT_EQ(engine.BatchResaveWithProgress(folder, false), 3);
    EXPECT_EQ(editor.dialogs, 0);
    EXPECT_EQ(editor.jobs, 1);
    EXPECT_EQ(editor.depth, 0);
    ASSERT_FALSE(editor.titles.empty());
    EXPECT_EQ(editor.titles.back(), "re-saving patches...");
    engine.guiServices = nullptr;

    // The first-generation files are now current ones that load as before.
    for (const std::string& file : older.instruments)
        EXPECT_FALSE(CheckPatchFileMagic(NativePath(file))) << "not re-saved: " << file;
    for (const std::string& file : deeper.instruments)
        EXPECT_FALSE(CheckPatchFileMagic(NativePath(file))) << "not re-saved: " << file;
    for (const auto& [file, fields] : before)
        EXPECT_EQ(FieldsOfFile(file), fields) << file;
    for (const std::string& file : {current.instruments[0], root + "/deep/corrupt.vqi", root + "/deep/foreign.vqi",
                                    outside.instruments[0]})
        EXPECT_EQ(ReadBytes(file), bytesBefore[file]) << "changed: " << file;
    EXPECT_NE(std::string(engine.statusText).find("corrupt.vqi"), std::string::npos) << engine.statusText;
    EXPECT_EQ(std::string(engine.statusText).find("foreign.vqi"), std::string::npos) << engine.statusText;

    // The rack is back at the default multi.
    EXPECT_EQ(ResaveFields(engine, 0), defaultFields);
    for (int32_t s = 1; s < InstrumentRack::SlotCount; ++s)
        EXPECT_EQ(engine.rack.GetSlot(s)->state, SlotEmpty) << s;
    OV::GP::SetMessagePresenter(nullptr);
}

// The sample files the zones of the patch's instrument play, loaded alone.
std::vector<std::string> SamplesOfPatch(const std::string& patch)
{
    ConvertedPlayer player(44100);
    std::vector<std::string> files;
    if (player.Load(0, patch) != PatchLoaded)
        return files;
    for (const Zone* zone : player.engine->rack.GetInstrument(0)->zones)
        files.push_back(zone->sample != nullptr ? zone->sample->filePath.ToNativeText() : "");
    return files;
}

// The user does not cancel at the missing samples but points the dialog at
// the folder the samples went to: the second pass re-saves the patches the
// first one listed, each loaded with the replacements the dialog found, so
// the patch that missed its samples now names the files where they lie. A
// patch added while the dialog showed was not listed and is left alone.
// Without an editor nothing runs and the answer is 0.
TEST(PatchResave, TheSecondPassResavesTheListedPatchesWithTheSamplesTheDialogFound)
{
    ScratchFolder work;
    std::filesystem::create_directories(work / "install/default");
    const UndoFolderScope install(work / "install");
    OV::GP::SetMessagePresenter(AnswerResaveMessage);
    const std::string tim = "/usr/share/sounds/sf2/TimGM6mb.sf2";
    ASSERT_TRUE(std::filesystem::exists(tim)) << "scripts/setup installs it";
    const std::string root = work / "patches";
    const ConvertedBank kept = ConvertBankPresets(tim, root + "/kept", 1, FirstGenerationDialect);
    const ConvertedBank lost = ConvertBankPresets(tim, root + "/sub/lost", 1, FirstGenerationDialect);
    ASSERT_EQ(kept.instruments.size(), 1u);
    ASSERT_EQ(lost.instruments.size(), 1u);
    const std::string keptFile = kept.instruments[0], lostFile = lost.instruments[0];
    ASSERT_TRUE(CheckPatchFileMagic(NativePath(keptFile)));
    const std::string keptFields = FieldsOfFile(keptFile);
    const std::string keptBytes = ReadBytes(keptFile), lostBytes = ReadBytes(lostFile);
    // The lost patch's samples move out of the tree.
    const std::string found = work / "found";
    std::filesystem::create_directories(found);
    int moved = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root + "/sub/lost"))
        if (entry.is_regular_file() && entry.path().extension() != ".vqi") {
            std::filesystem::rename(entry.path(), found + "/" + entry.path().filename().string());
            ++moved;
        }
    ASSERT_GT(moved, 0);

    ConvertedPlayer player(44100);
    Engine& engine = *player.engine;
    const Path folder = NativePath(root + "/");
    EXPECT_EQ(engine.BatchResaveWithProgress(folder, false), 0) << "no editor";
    EXPECT_EQ(ReadBytes(keptFile), keptBytes);
    EXPECT_EQ(ReadBytes(lostFile), lostBytes);

    ResaveEditor editor;
    engine.guiServices = &editor;
    editor.missingAnswer = SkipMissing;
    const std::string late = root + "/late.vqi";
    editor.whileShown = [&](MissingSampleList& list) {
        for (auto& [missing, replacement] : list)
            replacement = NativePath(found + "/" + std::filesystem::path(missing.ToNativeText()).filename().string());
        WriteBytes(late, keptBytes);
    };
    EXPECT_EQ(engine.BatchResaveWithProgress(folder, false), 3);
    engine.guiServices = nullptr;
    EXPECT_EQ(editor.dialogs, 1);
    EXPECT_FALSE(editor.shownMissing.empty());
    EXPECT_EQ(editor.jobs, 2);
    EXPECT_EQ(editor.depth, 0);

    EXPECT_FALSE(CheckPatchFileMagic(NativePath(keptFile))) << "not re-saved";
    EXPECT_EQ(FieldsOfFile(keptFile), keptFields);
    EXPECT_FALSE(CheckPatchFileMagic(NativePath(lostFile))) << "not re-saved";
    const std::vector<std::string> samples = SamplesOfPatch(lostFile);
    EXPECT_FALSE(samples.empty());
    for (const std::string& sample : samples)
        EXPECT_EQ(sample.rfind(found + "/", 0), 0u) << sample;
    EXPECT_EQ(ReadBytes(late), keptBytes) << "not in the first pass's list";
    for (int32_t s = 1; s < InstrumentRack::SlotCount; ++s)
        EXPECT_EQ(engine.rack.GetSlot(s)->state, SlotEmpty) << s;
    OV::GP::SetMessagePresenter(nullptr);
}

// The user goes on past the missing samples without finding them: the
// second pass loads the patch without them, and a save would write it
// without their zones, so it is left as it was and named on the status
// line, while a patch whose samples are there is re-saved.
TEST(PatchResave, APatchWhoseSamplesStayMissingIsLeftAsItWas)
{
    ScratchFolder work;
    std::filesystem::create_directories(work / "install/default");
    const UndoFolderScope install(work / "install");
    OV::GP::SetMessagePresenter(AnswerResaveMessage);
    const std::string tim = "/usr/share/sounds/sf2/TimGM6mb.sf2";
    ASSERT_TRUE(std::filesystem::exists(tim)) << "scripts/setup installs it";
    const std::string root = work / "patches";
    const ConvertedBank kept = ConvertBankPresets(tim, root + "/kept", 1, FirstGenerationDialect);
    const ConvertedBank lost = ConvertBankPresets(tim, root + "/lost", 1, FirstGenerationDialect);
    ASSERT_EQ(kept.instruments.size(), 1u);
    ASSERT_EQ(lost.instruments.size(), 1u);
    const std::string keptFile = kept.instruments[0], lostFile = lost.instruments[0];
    ASSERT_FALSE(SamplesOfPatch(lostFile).empty());
    const std::string lostBytes = ReadBytes(lostFile);
    int removed = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root + "/lost"))
        if (entry.is_regular_file() && entry.path().extension() != ".vqi") {
            std::filesystem::remove(entry.path());
            ++removed;
        }
    ASSERT_GT(removed, 0);

    // The default multi holds an instrument, so that a rack emptied rather
    // than reset to it shows.
    {
        ConvertedPlayer maker(44100);
        ASSERT_EQ(maker.Load(0, keptFile), PatchLoaded);
        maker.engine->rack.GetInstrument(0)->name = String("default multi's own");
        ASSERT_TRUE(maker.engine->SaveDefaultMulti(true));
    }
    ConvertedPlayer player(44100);
    Engine& engine = *player.engine;
    engine.ResetToDefaultMulti();
    const std::string defaultRack = RackPicture(engine);
    ASSERT_NE(defaultRack.find("default multi's own"), std::string::npos) << defaultRack;
    // A pass whose job throws, the check pass or the one after the dialog,
    // or the re-save's report after its first patch, leaves the editor no
    // longer busy, the files as they were and the rack at the default multi.
    // The two jobs throw before the re-save has touched the rack; only the
    // report's throw comes from within the re-save, which must reset the
    // rack on its way out.
    struct Throwing {
        const char* name;
        int job;
        int resaveReport;
    };
    for (const Throwing& throwing : {Throwing{"the check pass's job", 1, 0}, Throwing{"the second pass's job", 2, 0},
                                     Throwing{"the report after the re-save's first patch", 0, 2}}) {
        SCOPED_TRACE(throwing.name);
        ResaveEditor failing;
        engine.guiServices = &failing;
        failing.missingAnswer = SkipMissing;
        failing.throwingJob = throwing.job;
        failing.throwingResaveReport = throwing.resaveReport;
        EXPECT_THROW(engine.BatchResaveWithProgress(NativePath(root + "/"), false), std::runtime_error);
        engine.guiServices = nullptr;
        EXPECT_EQ(failing.jobs, throwing.job != 0 ? throwing.job : 2);
        EXPECT_EQ(failing.depth, 0);
        EXPECT_EQ(ReadBytes(lostFile), lostBytes);
        EXPECT_EQ(RackPicture(engine), defaultRack);
    }

    ResaveEditor editor;
    engine.guiServices = &editor;
    editor.missingAnswer = SkipMissing;
    EXPECT_EQ(engine.BatchResaveWithProgress(NativePath(root + "/"), false), 3);
    engine.guiServices = nullptr;
    EXPECT_EQ(editor.dialogs, 1);
    EXPECT_FALSE(editor.shownMissing.empty());

    EXPECT_EQ(ReadBytes(lostFile), lostBytes) << "rewritten without its zones";
    EXPECT_NE(std::string(engine.statusText).find(std::filesystem::path(lostFile).stem().string()), std::string::npos)
        << engine.statusText;
    EXPECT_FALSE(CheckPatchFileMagic(NativePath(keptFile))) << "not re-saved";
    EXPECT_FALSE(SamplesOfPatch(keptFile).empty());
    OV::GP::SetMessagePresenter(nullptr);
}

} // namespace
