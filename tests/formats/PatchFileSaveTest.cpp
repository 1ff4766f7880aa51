// Engine::SavePatchFile: instruments, banks and multis saved patch-only and
// with their samples, moved elsewhere and loaded again, give the model they
// were saved from; a second save of the loaded patch gives the same text
// and header; other readers (python's struct and zlib, xmllint) read what
// was written; and a save that fails part-way keeps the previous file.
#include "engine/modules/EffectSlot.h"
#include "engine/model/GroupSubRecords.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentSlot.h"
#include "engine/model/Zone.h"
#include "formats/elements/InstrumentElement.h"
#include "formats/elements/ModulePresetElement.h"
#include "formats/elements/MultiElement.h"
#include "formats/PatchFileLoading.h"
#include "formats/elements/RackSlotElement.h"
#include "gp/src/Files/File.h"
#include "gp/src/Common/MessageBox.h"
#include "samples/core/Sample.h"
#include "tests/engine/EngineFixture.h"
#include "tests/formats/PatchFixtures.h"
#include "tests/formats/RandomModel.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/ExternalTools.h"
#include "VantrelUI/base/Preferences.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A kind of save: the slot (-1 the multi) and program (-1 the whole slot).
struct SaveKind {
    const char* name;
    const char* extension;
    int32_t slot;
    int32_t program;
};

// The random multi's slots are 0, 7 and 14; which of them hold banks depends
// on the seed, so the bank and the instrument are found, not assumed.
SaveKind FindKind(Engine& engine, const char* name)
{
    std::string kind = name;
    if (kind == "multi")
        return {name, "vqm", -1, -1};
    for (int32_t s : {0, 7, 14}) {
        const InstrumentSlot& slot = *engine.rack.GetSlot(s);
        if (kind == "bank" && slot.state == SlotMultiProgram)
            return {name, "vqb", s, -1};
        if (kind == "instrument" && !slot.usedPrograms.empty())
            return {name, "vqi", s, slot.usedPrograms.back()};
    }
    return {name, "", -2, -2};
}

// What was saved, written as the model's text without the paths of files
// that a save with samples copies (those are checked apart).
std::string SavedModel(Engine& engine, const SaveKind& kind)
{
    std::string text = WrittenText([&](File& file) {
        if (kind.slot < 0)
            WriteXml(engine.rack, file, 0, 0, Path(), false);
        else if (kind.program < 0)
            WriteXml(*engine.rack.GetSlot(kind.slot), file, kind.slot, 0, 0, Path(), -1, false);
        else
            WriteXml(*engine.rack.GetInstrument(kind.slot * 128 + kind.program), file, kind.program, 0, 0, Path(),
                     false);
    });
    std::istringstream lines(text);
    std::string line, kept;
    while (std::getline(lines, line))
        if (line.find("\"file_ex2\"") == std::string::npos && line.find("\"wallpaperFile\"") == std::string::npos &&
            line.find("\"irFile\"") == std::string::npos)
            kept += line + "\n";
    return kept;
}

// Calls `visit` with each instrument the save holds.
template <typename Visit>
void ForEachSavedInstrument(Engine& engine, const SaveKind& kind, Visit visit)
{
    for (int32_t s = 0; s < InstrumentRack::SlotCount; ++s) {
        if (kind.slot >= 0 && s != kind.slot)
            continue;
        for (int16_t program : engine.rack.GetSlot(s)->usedPrograms)
            if (kind.program < 0 || program == kind.program)
                visit(*engine.rack.GetSlot(s)->GetInstrument(program));
    }
}

// The sample files the saved instruments' zones play.
std::vector<std::string> ZoneFiles(Engine& engine, const SaveKind& kind)
{
    std::vector<std::string> files;
    ForEachSavedInstrument(engine, kind, [&](const Instrument& instrument) {
        for (const Zone* zone : instrument.zones)
            files.push_back(zone->sample ? zone->sample->filePath.ToNativeText() : "(none)");
    });
    return files;
}

// The impulse-response files of the saved instruments' convolution effects
// (inserts, then sends) and, for a multi, of the outputs' effects.
std::vector<std::string> ImpulseFiles(Engine& engine, const SaveKind& kind)
{
    std::vector<std::string> files;
    ForEachSavedInstrument(engine, kind, [&](Instrument& instrument) {
        std::vector<Path*> paths;
        instrument.CollectImpulseResponsePaths(paths);
        for (const Path* path : paths)
            files.push_back(path->ToNativeText());
    });
    if (kind.slot < 0)
        for (const EngineOutputChannel& output : engine.rack.outputs)
            for (const EffectSlot& slot : output.effects)
                if (output.numChannels > 0 && slot.effectType == 19 && !slot.irc.irFile.IsEmpty())
                    files.push_back(slot.irc.irFile.ToNativeText());
    return files;
}

// The header's counts of a save as the model gives them: zones and groups
// of the saved instruments, the instruments (1 for an instrument, the used
// programs for a bank, every instrument for a multi), and the bytes of the
// sample data, each instrument counting each of its samples once (the test
// samples hold 4000 bytes of data each).
std::string ExpectedCounts(Engine& engine, const SaveKind& kind)
{
    uint64_t zones = 0, groups = 0, instruments = 0, bytes = 0;
    ForEachSavedInstrument(engine, kind, [&](const Instrument& instrument) {
        zones += instrument.zones.size();
        groups += instrument.groups.size();
        ++instruments;
        std::vector<const Sample*> distinct;
        for (const Zone* zone : instrument.zones)
            if (zone->sample != nullptr && std::find(distinct.begin(), distinct.end(), zone->sample) == distinct.end())
                distinct.push_back(zone->sample);
        bytes += 4000 * distinct.size();
    });
    if (kind.slot >= 0 && kind.program >= 0)
        instruments = 1;
    return std::to_string(zones) + ", " + std::to_string(groups) + ", " + std::to_string(instruments) + ", " +
           std::to_string(bytes);
}

int32_t LoadSaved(Engine& engine, const SaveKind& kind, const std::string& file)
{
    int32_t address = kind.slot < 0 ? -1 : kind.slot * 128 + (kind.program < 0 ? 0 : kind.program);
    return engine.LoadPatchFile(address, NativePath(file), true, false, false, false, false, nullptr);
}

int32_t Save(Engine& engine, const SaveKind& kind, const std::string& file, int32_t mode)
{
    return engine.SavePatchFile(kind.slot, NativePath(file), Path(), mode, false, true, kind.program, false);
}

// The one message of a failed save: a patch, bank or multi under the
// heading the views use, any other file named in the first line.
std::string SaveFailureMessage(const Path& file, bool patch)
{
    String shown = file.GetDisplayText();
    return std::string(patch ? "could not save patch!\n" : "could not save ") + shown.Text() +
        "\nthe previous file is kept";
}

TEST(PatchFileSave, SavedPatchesMovedElsewhereLoadAsTheyWereSaved)
{
    ScratchFolder scratch;
    std::filesystem::create_directories(scratch / "src");
    std::vector<std::string> samples = WriteTestWavs(scratch / "src", 4, 2000, 44100, 1);
    RandomModelOptions options;
    options.textBytes = XmlTextBytes();
    MessageCapture capture;
    std::string oracle = "import struct, zlib, subprocess\nfiles = [\n";
    std::size_t impulsesChecked = 0;
    for (const char* kindName : {"multi", "bank", "instrument"}) {
        for (int32_t mode : {0, 1}) {
            std::string tag = std::string(kindName) + std::to_string(mode);
            SCOPED_TRACE(tag);
            auto source = MakeEngine();
            FillRandomMulti(*source, 11, samples, options);
            SaveKind kind = FindKind(*source, kindName);
            ASSERT_NE(kind.slot, -2);
            std::string name = std::string("patch.") + kind.extension;
            std::filesystem::create_directories(scratch / ("a" + tag));
            ASSERT_EQ(Save(*source, kind, scratch / ("a" + tag + "/" + name), mode), 0);
            std::string saved = SavedModel(*source, kind);
            std::vector<std::string> sourceFiles = ZoneFiles(*source, kind);
            std::vector<std::string> sourceImpulses = ImpulseFiles(*source, kind);
            std::string counts = ExpectedCounts(*source, kind);
            EXPECT_EQ(std::filesystem::exists(scratch / ("a" + tag + "/patch Samples")), mode == 1);

            std::filesystem::rename(scratch / ("a" + tag), scratch / ("moved" + tag));
            std::string moved = scratch / ("moved" + tag + "/" + name);
            // The same multi around the target, so that outputs and
            // neighbouring slots are those the patch was saved among.
            auto loaded = MakeEngine();
            FillRandomMulti(*loaded, 11, samples, options);
            if (kind.slot >= 0 && kind.program < 0)
                loaded->rack.ClearSlot(kind.slot);
            else if (kind.slot >= 0)
                loaded->rack.RemoveInstrument(kind.slot * 128 + kind.program, false);
            ASSERT_EQ(LoadSaved(*loaded, kind, moved), PatchLoaded);
            EXPECT_TRUE(SameText(SavedModel(*loaded, kind), saved));
            std::vector<std::string> loadedFiles = ZoneFiles(*loaded, kind);
            ASSERT_EQ(loadedFiles.size(), sourceFiles.size());
            for (std::size_t z = 0; z < loadedFiles.size(); ++z) {
                EXPECT_EQ(ReadBytes(loadedFiles[z]), ReadBytes(sourceFiles[z]));
                if (mode == 1) {
                    EXPECT_EQ(loadedFiles[z].rfind(scratch / ("moved" + tag + "/patch Samples/"), 0), 0u)
                        << loadedFiles[z];
                }
            }
            // Impulse responses saved with the samples are read from their
            // copies in the sample folder's "IR Samples".
            std::vector<std::string> loadedImpulses = ImpulseFiles(*loaded, kind);
            ASSERT_EQ(loadedImpulses.size(), sourceImpulses.size());
            impulsesChecked += loadedImpulses.size();
            for (std::size_t i = 0; i < loadedImpulses.size(); ++i) {
                EXPECT_EQ(ReadBytes(loadedImpulses[i]), ReadBytes(sourceImpulses[i]));
                std::string copies = scratch / ("moved" + tag + "/patch Samples/IR Samples/");
                EXPECT_EQ(loadedImpulses[i].rfind(copies, 0) == 0, mode == 1) << loadedImpulses[i];
            }

            // Saved again from the loaded model: the same text, and a header
            // that differs at most in its creation time.
            std::filesystem::create_directories(scratch / ("b" + tag));
            std::string again = scratch / ("b" + tag + "/" + name);
            ASSERT_EQ(Save(*loaded, kind, again, mode), 0);
            std::string first = ReadBytes(moved), second = ReadBytes(again);
            ASSERT_GE(first.size(), 170u);
            EXPECT_EQ(first.substr(0, 24), second.substr(0, 24));
            EXPECT_EQ(first.substr(28, 142), second.substr(28, 142));
            EXPECT_EQ(first.substr(170), second.substr(170));
            oracle += "  ('" + moved + "', " + (kind.slot < 0 ? "0" : kind.program < 0 ? "2" : "1") + ", " + counts +
                      "),\n";
        }
    }
    EXPECT_TRUE(capture.messages.empty());
    EXPECT_GT(impulsesChecked, 0u);
    // The header's fields and the text as other readers see them.
    oracle += "]\n"
              "for path, kind, zones, groups, instruments, sample_bytes in files:\n"
              "    data = open(path, 'rb').read()\n"
              "    magic, version, mark, patch_kind, writer = struct.unpack_from('<I4xHIHI', data, 0)\n"
              "    lines, = struct.unpack_from('<H', data, 28)\n"
              "    minimum, = struct.unpack_from('<I', data, 46)\n"
              "    assert struct.unpack_from('<HHH', data, 32) == (zones, groups, instruments), path\n"
              "    low, high = struct.unpack_from('<I', data, 38)[0], struct.unpack_from('<I', data, 50)[0]\n"
              "    assert high * 2 ** 32 + low == sample_bytes, (path, low, high, sample_bytes)\n"
              "    text = zlib.decompress(data[170:])\n"
              "    assert magic == (0xab85ef01 if kind == 0 else 0x7fa89012), hex(magic)\n"
              "    assert (version, mark, patch_kind, writer, minimum) == (256, 0x3e012a72, kind, 0x02010101, "
              "0x02000909)\n"
              "    assert lines == text.count(b'\\n') % 65536, (lines, text.count(b'\\n'))\n"
              "    assert text.startswith(b'<?xml version=\"1.0\"?>\\n')\n"
              "    subprocess.run(['xmllint', '--noout', '-'], input=text, check=True)\n"
              "print('ok')\n";
    EXPECT_EQ(RunPython(oracle), "ok\n");
}

// Runs a save in a child process whose files may not grow beyond the limit;
// answers the save's result (or -100 when the child did not end normally).
int32_t SaveUnderFileSizeLimit(const std::function<int32_t()>& save, rlim_t limit)
{
    pid_t child = fork();
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit bound{limit, limit};
        setrlimit(RLIMIT_FSIZE, &bound);
        _exit(save() + 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) - 1 : -100;
}

std::vector<std::string> FolderListing(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        names.push_back(entry.path().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A save with samples repeated to the same place finds its sample folder
// (and the wallpaper folder in it) standing from the first save: it writes
// into them, and the patch loads with the copies.
TEST(PatchFileSave, SavingWithSamplesAgainToTheSamePlaceSucceeds)
{
    ScratchFolder scratch;
    std::filesystem::create_directories(scratch / "src");
    std::vector<std::string> samples = WriteTestWavs(scratch / "src", 4, 2000, 44100, 1);
    RandomModelOptions options;
    options.textBytes = XmlTextBytes();
    for (const char* kindName : {"multi", "bank", "instrument"}) {
        SCOPED_TRACE(kindName);
        MessageCapture capture;
        auto source = MakeEngine();
        FillRandomMulti(*source, 11, samples, options);
        SaveKind kind = FindKind(*source, kindName);
        ASSERT_NE(kind.slot, -2);
        std::string folder = scratch / kindName;
        std::filesystem::create_directories(folder);
        std::string file = folder + "/patch." + kind.extension;
        ASSERT_EQ(Save(*source, kind, file, 1), 0);
        std::string first = ReadBytes(file);
        EXPECT_EQ(Save(*source, kind, file, 1), 0) << "the second save";
        EXPECT_TRUE(capture.messages.empty());
        EXPECT_EQ(ReadBytes(file).substr(170), first.substr(170));
        if (std::string(kindName) == "multi") {
            EXPECT_TRUE(std::filesystem::is_directory(folder + "/patch Samples/Wallpaper"))
                << "the random multi has a wallpaper";
        }
        auto loaded = MakeEngine();
        ASSERT_EQ(LoadSaved(*loaded, kind, file), PatchLoaded);
        for (const std::string& path : ZoneFiles(*loaded, kind))
            EXPECT_EQ(path.rfind(folder + "/patch Samples/", 0), 0u) << path;
    }
}

// The rack's save command saves over the slot's file as the save does
// without writing samples directly, and keeps the mode and flag it was
// given for the next one; a save that cannot be made answers -1.
TEST(PatchFileSave, TheRacksSaveCommandSavesAsTheSaveWithoutDirectSampleWrites)
{
    ScratchFolder scratch;
    std::filesystem::create_directories(scratch / "src");
    std::vector<std::string> samples = WriteTestWavs(scratch / "src", 4, 2000, 44100, 1);
    RandomModelOptions options;
    options.textBytes = XmlTextBytes();
    MessageCapture capture;
    auto engine = MakeEngine();
    FillRandomMulti(*engine, 5, samples, options);
    const SaveKind kind = FindKind(*engine, "instrument");
    ASSERT_NE(kind.slot, -2);
    const std::string file = scratch / "patch.vqi";
    struct Row {
        int32_t mode;
        bool absolute;
    } rows[] = {{0, true}, {0, false}, {1, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE("mode " + std::to_string(r.mode) + (r.absolute ? " absolute" : " relative"));
        ASSERT_EQ(engine->SavePatch(kind.slot, NativePath(file), Path(), r.mode, r.absolute, kind.program), 0);
        const std::string saved = ReadBytes(file);
        const InstrumentSlot& slot = *engine->rack.GetSlot(kind.slot);
        EXPECT_EQ(slot.origSaveMode, r.mode);
        EXPECT_EQ(slot.origAbsolutePaths, r.absolute);
        ASSERT_EQ(engine->SavePatchFile(kind.slot, NativePath(file), Path(), r.mode, r.absolute, false, kind.program,
                                        false),
                  0);
        EXPECT_EQ(saved.substr(170), ReadBytes(file).substr(170));
    }
    EXPECT_TRUE(capture.messages.empty());
    EXPECT_EQ(engine->SavePatch(kind.slot, NativeFolder(scratch / "src"), Path(), 0, true, kind.program), -1);
    EXPECT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages,
              std::vector<std::string>{SaveFailureMessage(NativeFolder(scratch / "src"), true)});
}

TEST(PatchFileSave, FailingPartWayKeepsThePreviousFile)
{
    ScratchFolder scratch;
    std::filesystem::create_directories(scratch / "src");
    std::vector<std::string> samples = WriteTestWavs(scratch / "src", 4, 20000, 44100, 1);
    RandomModelOptions options;
    options.textBytes = XmlTextBytes();
    for (const char* kindName : {"multi", "bank", "instrument"}) {
        for (int32_t mode : {0, 1}) {
            std::string tag = std::string(kindName) + std::to_string(mode);
            SCOPED_TRACE(tag);
            std::string folder = scratch / ("f" + tag);
            std::filesystem::create_directories(folder);
            std::string file;
            {
                // The previous file: a complete save of a larger multi.
                auto previous = MakeEngine();
                RandomModelOptions larger = options;
                larger.zones = 40;
                FillRandomMulti(*previous, 5, samples, larger);
                SaveKind kind = FindKind(*previous, kindName);
                file = folder + "/patch." + kind.extension;
                ASSERT_EQ(Save(*previous, kind, file, 0), 0);
            }
            std::string before = ReadBytes(file);
            std::vector<std::string> listing = FolderListing(folder);
            // A limit that the samples' copies or the patch text cannot stay
            // under.
            rlim_t limit = mode == 1 ? 30000 : 400;
            int32_t result = SaveUnderFileSizeLimit(
                [&] {
                    MessageCapture capture;
                    auto engine = MakeEngine();
                    FillRandomMulti(*engine, 5, samples, options);
                    int32_t saved = Save(*engine, FindKind(*engine, kindName), file, mode);
                    return saved == -1 && capture.messages.size() == 1 &&
                            capture.messages[0] == SaveFailureMessage(NativePath(file), true)
                        ? -1
                        : 7;
                },
                limit);
            EXPECT_EQ(result, -1) << "the save fails with one message";
            EXPECT_EQ(ReadBytes(file), before);
            std::vector<std::string> after = FolderListing(folder);
            // A save with samples may leave its sample folder; no temporary
            // file is left anywhere.
            for (const std::string& name : after)
                EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
            if (mode == 0) {
                EXPECT_EQ(after, listing);
            }
        }
    }
}

// The record of the last save, the names and the modified flags of what a
// save of the kind touches, as one text.
std::string RecordOf(Engine& engine, const SaveKind& kind)
{
    auto text = [](const String& value) { return std::string(value.Text() != nullptr ? value.Text() : ""); };
    std::ostringstream record;
    if (kind.slot < 0) {
        const InstrumentRack& rack = engine.rack;
        record << engine.lastPatchPath.ToNativeText() << " | " << rack.origSubDir.ToNativeText() << " | "
               << rack.origSaveMode << " | " << rack.origAbsolutePaths << " | " << text(rack.name) << " | "
               << rack.modified;
    } else {
        const InstrumentSlot& slot = *engine.rack.GetSlot(kind.slot);
        record << slot.GetPatchPath().ToNativeText() << " | " << slot.origSubDir.ToNativeText() << " | "
               << slot.origSaveMode << " | " << slot.origAbsolutePaths << " | " << slot.hasBeenSaved << " | "
               << text(slot.name);
    }
    ForEachSavedInstrument(engine, kind, [&](const Instrument& instrument) {
        record << " | " << text(instrument.name) << (instrument.modified ? " modified" : "");
    });
    return record.str();
}

// A save that fails leaves no trace of itself: the record of the last good
// save (which the next plain save repeats), the names and the modified
// flags stay as they were, and the one message says so.
TEST(PatchFileSave, AFailedSaveLeavesTheRecordNamesAndModifiedFlagsAsTheyWere)
{
    ScratchFolder scratch;
    std::filesystem::create_directories(scratch / "src");
    std::vector<std::string> samples = WriteTestWavs(scratch / "src", 4, 2000, 44100, 1);
    // A file where a folder would have to be: nothing can be written below
    // it, whoever runs the test.
    scratch.WriteFile("blocked", "a file");
    RandomModelOptions options;
    options.textBytes = XmlTextBytes();
    for (const char* kindName : {"multi", "bank", "instrument"}) {
        for (int32_t mode : {0, 1, 2}) {
            const std::string tag = std::string(kindName) + std::to_string(mode);
            SCOPED_TRACE(tag);
            auto engine = MakeEngine();
            FillRandomMulti(*engine, 5, samples, options);
            const SaveKind kind = FindKind(*engine, kindName);
            ASSERT_GE(kind.slot, -1);
            std::filesystem::create_directories(scratch / tag);
            MessageCapture capture;
            ASSERT_EQ(Save(*engine, kind, scratch / (tag + "/good." + kind.extension), 0), 0);
            ForEachSavedInstrument(*engine, kind, [](Instrument& instrument) { instrument.modified = true; });
            engine->rack.modified = true;
            const std::string before = RecordOf(*engine, kind);

            const std::string failed = scratch / (std::string("blocked/failed.") + kind.extension);
            EXPECT_EQ(Save(*engine, kind, failed, mode), -1);
            EXPECT_EQ(capture.messages.size(), 1u);
            EXPECT_EQ(capture.messages, std::vector<std::string>{SaveFailureMessage(NativePath(failed), true)});
            EXPECT_EQ(capture.icons, std::vector<int>{OV::GP::IconStop});
            EXPECT_EQ(RecordOf(*engine, kind), before);

            // A save that succeeds changes what the failed one did not.
            ASSERT_EQ(Save(*engine, kind, scratch / (tag + "/again." + kind.extension), mode), 0);
            EXPECT_NE(RecordOf(*engine, kind), before);
        }
    }
}

// Answers every message box with the scripted answer (when it is one of
// the box's buttons, else the default) and records the questions.
struct ScriptedAnswer {
    static int answer;
    struct Box {
        std::string text;
        std::vector<int> buttons;
        int defaultAnswer, icon;
    };
    static std::vector<Box> boxes;
    static int Present(const char*, const char* text, const int* buttons, int count, int defaultButton, int icon)
    {
        boxes.push_back({text, std::vector<int>(buttons, buttons + count), buttons[defaultButton], icon});
        return std::find(buttons, buttons + count, answer) != buttons + count ? answer : buttons[defaultButton];
    }
    ScriptedAnswer(int scripted)
    {
        answer = scripted;
        boxes.clear();
        OV::GP::SetMessagePresenter(&Present);
    }
    ~ScriptedAnswer() { OV::GP::SetMessagePresenter(nullptr); }
};
int ScriptedAnswer::answer = 0;
std::vector<ScriptedAnswer::Box> ScriptedAnswer::boxes;

// An engine with one instrument of one zone in slot 0, program 0.
std::unique_ptr<Engine> OneZoneEngine(const std::string& sample, const char* name)
{
    auto engine = MakeEngine();
    Instrument* instrument = AddInstrument(*engine, 0);
    instrument->EnsureGroup();
    instrument->name = String(name);
    EXPECT_EQ(engine->LoadZoneSample(0, instrument->AddZone(0), NativePath(sample), Path(), false, true, false),
              ZoneSampleLoaded);
    return engine;
}

// Saving a plain patch over a monolith asks first, with No as the default:
// any answer but Yes leaves the file, the folder and the slot's record as
// they were and answers 0. A monolith over a monolith, or a plain patch
// over a plain one, asks nothing.
TEST(PatchFileSave, APlainSaveOverAMonolithAsksFirst)
{
    ScratchFolder scratch;
    std::vector<std::string> samples = WriteTestWavs(scratch.Path(), 1, 500, 44100, 1);
    struct Case {
        const char* name;
        int existingMode, mode, answer;
        bool asked, written;
    };
    const Case cases[] = {
        {"patch over monolith, no", 2, 0, OV::GP::AnswerNo, true, false},
        {"patch and samples over monolith, no", 2, 1, OV::GP::AnswerNo, true, false},
        {"patch over monolith, yes", 2, 0, OV::GP::AnswerYes, true, true},
        {"monolith over monolith", 2, 2, OV::GP::AnswerNo, false, true},
        {"patch over patch", 0, 0, OV::GP::AnswerNo, false, true},
        {"monolith over patch", 0, 2, OV::GP::AnswerNo, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string folder = scratch / "f";
        std::filesystem::create_directories(folder);
        std::string file = folder + "/x.vqi";
        {
            MessageCapture quiet;
            auto previous = OneZoneEngine(samples[0], "previous");
            ASSERT_EQ(previous->SavePatchFile(0, NativePath(file), Path(), c.existingMode, false, true, 0, false), 0);
        }
        std::string before = ReadBytes(file);
        std::vector<std::string> listing = FolderListing(folder);
        auto engine = OneZoneEngine(samples[0], "current");
        {
            ScriptedAnswer scripted(c.answer);
            EXPECT_EQ(engine->SavePatchFile(0, NativePath(file), Path(), c.mode, true, true, 0, false), 0);
            ASSERT_EQ(ScriptedAnswer::boxes.size(), c.asked ? 1u : 0u);
            if (c.asked) {
                const ScriptedAnswer::Box& box = ScriptedAnswer::boxes[0];
                EXPECT_EQ(box.text, "WARNING: you are about to overwrite a monolithic patch\nwith a non-monolithic "
                                    "one. If doing so, you will LOSE\nall contained samples!!!\n\nReally proceed?");
                EXPECT_EQ(box.buttons, (std::vector<int>{OV::GP::AnswerYes, OV::GP::AnswerNo}));
                EXPECT_EQ(box.defaultAnswer, OV::GP::AnswerNo);
                EXPECT_EQ(box.icon, OV::GP::IconQuestion);
            }
        }
        const InstrumentSlot& slot = *engine->rack.GetSlot(0);
        EXPECT_EQ(ReadBytes(file) != before, c.written);
        if (!c.written) {
            EXPECT_EQ(FolderListing(folder), listing);
            EXPECT_FALSE(slot.hasBeenSaved);
            EXPECT_EQ(slot.origSaveMode, 0);
            EXPECT_FALSE(slot.origAbsolutePaths);
            EXPECT_EQ(std::string(engine->rack.GetInstrument(0)->name.Text()), "current");
        } else {
            EXPECT_TRUE(slot.hasBeenSaved);
            EXPECT_EQ(slot.origSaveMode, c.mode);
            EXPECT_TRUE(slot.origAbsolutePaths);
            EXPECT_EQ(std::string(engine->rack.GetInstrument(0)->name.Text()), "x");
        }
        std::filesystem::remove_all(folder);
    }
}

// Absolute sample references are stored only by a patch-only save that asks
// for them; a save with samples refers to its copies relative to the patch
// whatever was asked. Every save records its choices in the slot.
TEST(PatchFileSave, AbsolutePathsOnlyForPatchOnlySaves)
{
    ScratchFolder scratch;
    std::filesystem::create_directories(scratch / "src");
    std::vector<std::string> samples = WriteTestWavs(scratch / "src", 1, 500, 44100, 1);
    struct Case {
        int mode;
        bool absolutePaths;
        const char* stored;
    };
    const Case cases[] = {
        {0, true, samples[0].c_str()},
        {0, false, "../src/tone0.wav"},
        {1, true, "x Samples/tone0.wav"},
        {1, false, "x Samples/tone0.wav"},
    };
    MessageCapture capture;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << (c.absolutePaths ? " absolute" : " relative"));
        std::string folder = scratch / "p";
        std::filesystem::create_directories(folder);
        auto engine = OneZoneEngine(samples[0], "i");
        ASSERT_EQ(engine->SavePatchFile(0, NativePath(folder + "/x.vqi"), Path(), c.mode, c.absolutePaths, true, 0,
                                        false),
                  0);
        const InstrumentSlot& slot = *engine->rack.GetSlot(0);
        EXPECT_EQ(slot.origSaveMode, c.mode);
        EXPECT_EQ(slot.origAbsolutePaths, c.absolutePaths);
        EXPECT_TRUE(slot.hasBeenSaved);
        // The stored reference as the text holds it, turned back into a path
        // text for the comparison.
        std::string text = RunPython("import zlib, re\n"
                                     "text = zlib.decompress(open('" + folder + "/x.vqi', 'rb').read()[170:])\n"
                                     "print(re.search(rb'name=\"file_ex2\" value=\"([^\"]*)\"', text)[1].decode())\n");
        text.pop_back();
        Path stored;
        stored.SetFromStoredText(std::string_view(text), false);
        EXPECT_EQ(stored.IsAbsolute(), c.stored[0] == '/') << text;
        EXPECT_EQ(stored.ToNativeText(), c.stored) << text;
        std::filesystem::remove_all(folder);
    }
    EXPECT_TRUE(capture.messages.empty());
}

// A save with samples makes its sample folder (also for an instrument
// without zones), an "IR Samples" folder only for impulse responses (those
// of the outputs in use included, whatever is saved) and a "Wallpaper"
// folder only for wallpapers.
TEST(PatchFileSave, TheSampleFolderHoldsWhatTheSaveNeeds)
{
    ScratchFolder scratch;
    std::filesystem::create_directories(scratch / "src");
    std::vector<std::string> samples = WriteTestWavs(scratch / "src", 1, 500, 44100, 1);
    WriteBytes(scratch / "src/pic.tga", "picture");
    WriteBytes(scratch / "src/out.wav", "response");
    using Build = std::function<void(Engine&, Instrument&)>;
    struct Case {
        const char* name;
        Build build;
        std::vector<std::string> listing;
    };
    const Case cases[] = {
        {"zones only", [](Engine&, Instrument&) {}, {"x Samples", "x Samples/tone0.wav", "x.vqi"}},
        {"no zones",
         [](Engine&, Instrument& in) {
             while (!in.zones.empty())
                 in.RemoveZone(0);
         },
         {"x Samples", "x.vqi"}},
        {"wallpaper",
         [&](Engine&, Instrument& in) { in.wallpaperFile = NativePath(scratch / "src/pic.tga"); },
         {"x Samples", "x Samples/Wallpaper", "x Samples/Wallpaper/pic.tga", "x Samples/tone0.wav", "x.vqi"}},
        {"a convolution of an output in use",
         [&](Engine& e, Instrument&) {
             e.rack.outputs[1].effects[3].effectType = 19;
             e.rack.outputs[1].effects[3].irc.irFile = NativePath(scratch / "src/out.wav");
         },
         {"x Samples", "x Samples/IR Samples", "x Samples/IR Samples/out.wav", "x Samples/tone0.wav", "x.vqi"}},
        {"a convolution of an output not in use",
         [&](Engine& e, Instrument&) {
             e.rack.outputs[1].effects[3].effectType = 19;
             e.rack.outputs[1].effects[3].irc.irFile = NativePath(scratch / "src/out.wav");
             e.rack.outputs[1].numChannels = 0;
         },
         {"x Samples", "x Samples/tone0.wav", "x.vqi"}},
    };
    MessageCapture capture;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string folder = scratch / "p";
        std::filesystem::create_directories(folder);
        auto engine = OneZoneEngine(samples[0], "i");
        engine->rack.SetDefaultOutputs();
        c.build(*engine, *engine->rack.GetInstrument(0));
        ASSERT_EQ(engine->SavePatchFile(0, NativePath(folder + "/x.vqi"), Path(), 1, false, true, 0, false), 0);
        std::vector<std::string> listing;
        for (const std::string& name : FolderListing(folder))
            listing.push_back(name.substr(folder.size() + 1));
        EXPECT_EQ(listing, c.listing);
        std::filesystem::remove_all(folder);
    }
    EXPECT_TRUE(capture.messages.empty());
}

// A file of a sample's name that stands in the sample folder and is not a
// copy of the sample (one the user put there) is never written over: the
// copy takes the next free name of the save names' form, the patch refers
// to it, and saving again finds that copy instead of making another.
TEST(PatchFileSave, AnotherFileOfASamplesNameInTheSampleFolderIsNotWrittenOver)
{
    ScratchFolder scratch;
    std::filesystem::create_directories(scratch / "src");
    std::vector<std::string> samples = WriteTestWavs(scratch / "src", 1, 500, 44100, 1);
    const std::string folder = scratch / "p", file = folder + "/x.vqi";
    std::filesystem::create_directories(folder + "/x Samples");
    WriteBytes(folder + "/x Samples/tone0.wav", "the user's");
    MessageCapture capture;
    auto engine = OneZoneEngine(samples[0], "i");
    engine->rack.SetDefaultOutputs();
    for (int save = 0; save < 2; ++save) {
        SCOPED_TRACE(save);
        ASSERT_EQ(engine->SavePatchFile(0, NativePath(file), Path(), 1, false, true, 0, false), 0);
        EXPECT_EQ(ReadBytes(folder + "/x Samples/tone0.wav"), "the user's");
        EXPECT_EQ(ReadBytes(folder + "/x Samples/tone0_1.wav"), ReadBytes(samples[0]));
        std::vector<std::string> listing;
        for (const std::string& name : FolderListing(folder))
            listing.push_back(name.substr(folder.size() + 1));
        EXPECT_EQ(listing, (std::vector<std::string>{"x Samples", "x Samples/tone0.wav", "x Samples/tone0_1.wav",
                                                      "x.vqi"}));
        auto loaded = MakeEngine();
        ASSERT_EQ(loaded->LoadPatchFile(0, NativePath(file), true, false, false, false, false, nullptr), PatchLoaded);
        const Instrument* instrument = loaded->rack.GetInstrument(0);
        ASSERT_TRUE(instrument != nullptr && instrument->zones.size() == 1u && instrument->zones[0]->sample != nullptr);
        EXPECT_EQ(instrument->zones[0]->sample->filePath.ToNativeText(), folder + "/x Samples/tone0_1.wav");
    }
    EXPECT_TRUE(capture.messages.empty());
}

// Impulse responses and wallpapers keep the samples' rule: a file of the
// copy's name in "IR Samples" or "Wallpaper" that is not a copy of it (one
// the user put there) stays as it was, the copy takes the next free name,
// the patch refers to it, and saving again finds that copy.
TEST(PatchFileSave, AnotherFileOfAnImpulseResponsesOrWallpapersNameIsNotWrittenOver)
{
    ScratchFolder scratch;
    std::filesystem::create_directories(scratch / "src");
    std::vector<std::string> samples = WriteTestWavs(scratch / "src", 1, 500, 44100, 1);
    WriteBytes(scratch / "src/hall.wav", "the response");
    WriteBytes(scratch / "src/pic.tga", "the picture");
    const std::string folder = scratch / "p", file = folder + "/x.vqi", copies = folder + "/x Samples/";
    std::filesystem::create_directories(copies + "IR Samples");
    std::filesystem::create_directories(copies + "Wallpaper");
    WriteBytes(copies + "IR Samples/hall.wav", "the user's response");
    WriteBytes(copies + "Wallpaper/pic.tga", "the user's picture");
    MessageCapture capture;
    auto engine = OneZoneEngine(samples[0], "i");
    engine->rack.SetDefaultOutputs();
    Instrument& saved = *engine->rack.GetInstrument(0);
    EffectSlot& convolution = *ProvideEffectSlot(saved.insertEffects[0]);
    convolution.effectType = 19;
    convolution.irc.irFile = NativePath(scratch / "src/hall.wav");
    saved.wallpaperFile = NativePath(scratch / "src/pic.tga");
    for (int save = 0; save < 2; ++save) {
        SCOPED_TRACE(save);
        ASSERT_EQ(engine->SavePatchFile(0, NativePath(file), Path(), 1, false, true, 0, false), 0);
        EXPECT_EQ(ReadBytes(copies + "IR Samples/hall.wav"), "the user's response");
        EXPECT_EQ(ReadBytes(copies + "Wallpaper/pic.tga"), "the user's picture");
        EXPECT_EQ(ReadBytes(copies + "IR Samples/hall_1.wav"), "the response");
        EXPECT_EQ(ReadBytes(copies + "Wallpaper/pic_1.tga"), "the picture");
        std::vector<std::string> listing;
        for (const std::string& name : FolderListing(folder))
            listing.push_back(name.substr(folder.size() + 1));
        EXPECT_EQ(listing, (std::vector<std::string>{"x Samples", "x Samples/IR Samples",
                                                      "x Samples/IR Samples/hall.wav",
                                                      "x Samples/IR Samples/hall_1.wav", "x Samples/Wallpaper",
                                                      "x Samples/Wallpaper/pic.tga", "x Samples/Wallpaper/pic_1.tga",
                                                      "x Samples/tone0.wav", "x.vqi"}));
        EXPECT_EQ(saved.wallpaperFile.ToNativeText(), copies + "Wallpaper/pic_1.tga");
        EXPECT_EQ(convolution.irc.irFile.ToNativeText(), scratch / "src/hall.wav");
        auto loaded = MakeEngine();
        ASSERT_EQ(loaded->LoadPatchFile(0, NativePath(file), true, false, false, false, false, nullptr), PatchLoaded);
        Instrument* instrument = loaded->rack.GetInstrument(0);
        ASSERT_TRUE(instrument != nullptr);
        std::vector<Path*> responses;
        instrument->CollectImpulseResponsePaths(responses);
        ASSERT_EQ(responses.size(), 1u);
        EXPECT_EQ(responses[0]->ToNativeText(), copies + "IR Samples/hall_1.wav");
        EXPECT_EQ(instrument->wallpaperFile.ToNativeText(), copies + "Wallpaper/pic_1.tga");
    }
    EXPECT_TRUE(capture.messages.empty());
}

} // namespace

namespace {

// Output configurations, module presets and instrument snapshots written
// on a full disk: each save answers -1 (the two the user asked for with one
// message each, naming the file, the snapshot silently for the undo
// history) and keeps the previous file byte for byte, no temporary file
// left.
TEST(PatchFileSave, OutputConfigurationsPresetsAndSnapshotsFailingPartWayKeepThePreviousFile)
{
    ScratchFolder scratch;
    std::filesystem::create_directories(scratch / "default");
    std::vector<std::string> samples = WriteTestWavs(scratch.Path(), 1, 500, 44100, 1);
    String kept = GetPreferences().installDir;
    GetPreferences().installDir = String((scratch.Path() + "/").c_str());
    const Path preset = NativePath(scratch / "module.vqp");
    auto build = [&] {
        auto engine = MakeEngine();
        engine->rack.SetDefaultOutputs();
        Instrument* in = AddInstrument(*engine, 0);
        in->EnsureGroup();
        for (int z = 0; z < 30; ++z)
            engine->LoadZoneSample(0, in->AddZone(0), NativePath(samples[0]), Path(), false, true, true);
        ProvideEffectSlot(in->insertEffects[2])->effectType = 17;
        return engine;
    };
    {
        MessageCapture capture;
        auto engine = build();
        EXPECT_EQ(engine->SaveOutputConfiguration(), 0);
        EXPECT_EQ(engine->SaveModulePreset(preset, 0, -1, 2, PresetInsertEffect, Path(), 0, false), 0);
        ASSERT_EQ(engine->WriteInstrumentFile(0, NativePath(scratch / "undo.vqi")), 0);
        EXPECT_TRUE(capture.messages.empty());
    }
    std::string outputs = ReadBytes(scratch / "default/outputs_def.cfg");
    std::string module = ReadBytes(scratch / "module.vqp");
    std::string snapshot = ReadBytes(scratch / "undo.vqi");
    std::vector<std::string> listing = FolderListing(scratch.Path());
    // Each wrong answer sets its own bit of the child's result.
    EXPECT_EQ(SaveUnderFileSizeLimit(
                  [&] {
                      MessageCapture capture;
                      auto engine = build();
                      engine->rack.outputs[1].numChannels = 6;
                      engine->rack.GetInstrument(0)->insertEffects[2]->outLevel = 0.5f;
                      int32_t wrong = 0;
                      if (engine->SaveOutputConfiguration() != -1 || capture.messages.size() != 1)
                          wrong |= 1;
                      if (engine->SaveModulePreset(preset, 0, -1, 2, PresetInsertEffect, Path(), 0, false) != -1 ||
                          capture.messages.size() != 2)
                          wrong |= 2;
                      if (engine->WriteInstrumentFile(0, NativePath(scratch / "undo.vqi")) != -1 ||
                          capture.messages.size() != 2)
                          wrong |= 4;
                      // Neither is a patch: each message names its file alone.
                      const Path outputs = NativePath(scratch / "default/outputs_def.cfg");
                      if (capture.messages.size() < 1 || capture.messages[0] != SaveFailureMessage(outputs, false))
                          wrong |= 8;
                      if (capture.messages.size() < 2 || capture.messages[1] != SaveFailureMessage(preset, false))
                          wrong |= 16;
                      return wrong;
                  },
                  100),
              0);
    EXPECT_EQ(ReadBytes(scratch / "default/outputs_def.cfg"), outputs);
    EXPECT_EQ(ReadBytes(scratch / "module.vqp"), module);
    EXPECT_EQ(ReadBytes(scratch / "undo.vqi"), snapshot);
    EXPECT_EQ(FolderListing(scratch.Path()), listing) << "no temporary file left";
    GetPreferences().installDir = kept;
}

} // namespace
