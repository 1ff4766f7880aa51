// Engine::SavePatchFile in monolith mode: the patch and copies of its
// samples packed behind the marked patch header, read by an independent
// python reader, loaded again from inside the container, leaving no working
// files; a save that cannot complete keeps the previous monolith.
#include "engine/Instrument.h"
#include "engine/InstrumentSlot.h"
#include "engine/Zone.h"
#include "formats/MonolithContainerReader.h"
#include "formats/PatchFileLoading.h"
#include "gp/src/Common/FileSystemFunctions.h"
#include "samples/Sample.h"
#include "tests/engine/EngineFixture.h"
#include "tests/formats/MonolithLibrary.h"
#include "tests/formats/MonolithOracle.h"
#include "tests/formats/PatchFixtures.h"
#include "tests/formats/RandomModel.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/Commands.h"
#include "tests/support/ExternalTools.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The container reader the module installs, for the length of a test.
struct InstalledContainerReader {
    InstalledContainerReader() { InstallMonolithReader(); }
    ~InstalledContainerReader() { SetMonolithReader(nullptr); }
};

struct MonolithSaveKind {
    std::string extension;
    int32_t slot;
    int32_t program;
};

// The random multi's slots are 0, 7 and 14; banks and instruments are found.
MonolithSaveKind FindMonolithSaveKind(Engine& engine, const std::string& kind)
{
    if (kind == "multi")
        return {"vqm", -1, -1};
    for (int32_t s : {0, 7, 14}) {
        const InstrumentSlot& slot = *engine.rack.GetSlot(s);
        if (kind == "bank" && slot.state == SlotMultiProgram)
            return {"vqb", s, -1};
        if (kind == "instrument" && !slot.usedPrograms.empty())
            return {"vqi", s, slot.usedPrograms.back()};
    }
    return {"", -2, -2};
}

std::vector<std::string> FilesBelow(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

int32_t SaveMonolith(Engine& engine, const MonolithSaveKind& kind, const std::string& file)
{
    return engine.SavePatchFile(kind.slot, NativePath(file), Path(), 2, false, true, kind.program, false);
}

TEST(MonolithSave, PacksThePatchAndItsSamplesAndLoadsFromInside)
{
    ScratchFolder scratch;
    InstalledContainerReader installed;
    std::filesystem::create_directories(scratch / "src");
    std::vector<std::string> samples = WriteTestWavs(scratch / "src", 3, 1500, 44100, 1);
    RandomModelOptions options;
    options.textBytes = XmlTextBytes();
    MessageCapture capture;
    std::string sources = "[";
    for (const std::string& sample : samples)
        sources += PythonText(sample) + ",";
    std::string script = MonolithOracle + "import zlib\nsources = [open(s, 'rb').read() for s in " + sources +
                         "]]\n"
                         "def check(path, ptype):\n"
                         "    data = open(path, 'rb').read()\n"
                         "    assert struct.unpack_from('<I', data, 42)[0] == 1\n"
                         "    root = parse(data, 170)\n"
                         "    assert [(c[0], c[1]) for c in root[5]] == [('Samples', 1), (path.split('/')[-1], 3)]\n"
                         "    samples, patch = root[5]\n"
                         "    assert samples[2] == 170 + 22 + 10 + 14 + 10 + 2 * len(patch[0])\n"
                         "    assert [c[0] for c in samples[5][:2]] == ['IR Samples', 'Wallpaper']\n"
                         "    assert patch[3]['type'] == ptype and patch[2] > samples[2]\n"
                         "    assert struct.unpack_from('<I', patch[4], 42)[0] == 0\n"
                         "    assert zlib.decompress(patch[4][170:]).startswith(b'<?xml')\n"
                         "    stored = [c for c in samples[5] if c[1] == 2]\n"
                         "    assert stored and all(c[4] in sources and c[3]['format'] == 1 for c in stored)\n"
                         "    assert all(c[3]['overview'] == 0 for c in stored)\n";
    int type = 0;
    for (const char* kindName : {"instrument", "multi", "bank"}) {
        SCOPED_TRACE(kindName);
        ++type;
        auto source = MakeEngine();
        FillRandomMulti(*source, 11, samples, options);
        MonolithSaveKind kind = FindMonolithSaveKind(*source, kindName);
        ASSERT_NE(kind.slot, -2);
        std::string folder = scratch / kindName;
        std::filesystem::create_directories(folder);
        std::string file = folder + "/patch." + kind.extension;
        ASSERT_EQ(SaveMonolith(*source, kind, file), 0);
        // Only the monolith remains: no working folder, no temporary patch.
        EXPECT_EQ(FilesBelow(folder), std::vector<std::string>{"patch." + kind.extension});
        script += "check(" + PythonText(file) + ", " + std::to_string(type) + ")\n";

        auto loaded = MakeEngine();
        int32_t address = kind.slot < 0 ? -1 : kind.slot * 128 + (kind.program < 0 ? 0 : kind.program);
        ASSERT_EQ(loaded->LoadPatchFile(address, NativePath(file), true, false, false, false, false, nullptr),
                  PatchLoaded);
        int zones = 0;
        for (int32_t s = 0; s < InstrumentRack::SlotCount; ++s)
            for (int16_t program : loaded->rack.GetSlot(s)->usedPrograms)
                for (const Zone* zone : loaded->rack.GetSlot(s)->GetInstrument(program)->zones) {
                    ASSERT_NE(zone->sample, nullptr);
                    EXPECT_EQ(zone->sample->filePath.GetKind(), PathKind::ThroughContainer);
                    EXPECT_TRUE(PathExists(zone->sample->filePath));
                    ++zones;
                }
        EXPECT_GT(zones, 0);
    }
    EXPECT_TRUE(capture.messages.empty());
    EXPECT_EQ(RunPython(script + "print('ok')\n"), "ok\n");
}

// What stood beside the monolith under the names its save works with, or
// where those names lead: a folder "~tmp__patch Samples" with the user's
// files, the same name as a link to another folder of the user's, and a file
// "~tmp__patch.vqm". The save works in a folder of its own and leaves them
// all as they were, with or without success.
TEST(MonolithSave, WhatStandsUnderTheWorkingNamesIsLeftAlone)
{
    ScratchFolder scratch;
    InstalledContainerReader installed;
    std::filesystem::create_directories(scratch / "src");
    std::vector<std::string> samples = WriteTestWavs(scratch / "src", 3, 1500, 44100, 1);
    RandomModelOptions options;
    options.textBytes = XmlTextBytes();
    const struct {
        const char* name;
        std::function<void(const std::string& folder)> place;
    } cases[] = {
        {"a folder of the working folder's name",
         [](const std::string& folder) {
             std::filesystem::create_directories(folder + "/~tmp__patch Samples/kept");
             WriteBytes(folder + "/~tmp__patch Samples/mine.wav", "the user's");
             WriteBytes(folder + "/~tmp__patch Samples/kept/notes.txt", "the user's");
         }},
        {"a link of that name to a folder of the user's",
         [&](const std::string& folder) {
             std::filesystem::create_directories(scratch / "elsewhere/kept");
             WriteBytes(scratch / "elsewhere/mine.wav", "the user's");
             std::filesystem::create_directory_symlink(scratch / "elsewhere", folder + "/~tmp__patch Samples");
         }},
        {"a file of the temporary patch's name",
         [](const std::string& folder) { WriteBytes(folder + "/~tmp__patch.vqm", "the user's"); }},
    };
    auto snapshot = [](const std::string& folder) {
        std::string listing;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
            listing += entry.path().string() + (entry.is_symlink() ? " link" : "");
            if (entry.is_regular_file() && !entry.is_symlink())
                listing += " " + ReadBytes(entry.path());
            listing += "\n";
        }
        return listing;
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string folder = scratch / ("m" + std::to_string(index++));
        std::filesystem::create_directories(folder);
        c.place(folder);
        std::string before = snapshot(folder), outside = snapshot(scratch / "src");
        std::string elsewhere = std::filesystem::exists(scratch / "elsewhere") ? snapshot(scratch / "elsewhere") : "";
        auto source = MakeEngine();
        FillRandomMulti(*source, 11, samples, options);
        MonolithSaveKind kind = FindMonolithSaveKind(*source, "multi");
        std::string file = folder + "/patch.vqm";
        EXPECT_EQ(SaveMonolith(*source, kind, file), 0);
        std::filesystem::remove(file);
        EXPECT_EQ(snapshot(folder), before);
        EXPECT_EQ(snapshot(scratch / "src"), outside);
        if (!elsewhere.empty()) {
            EXPECT_EQ(snapshot(scratch / "elsewhere"), elsewhere);
        }
    }
}

// Runs a save in a child whose files may not grow beyond the limit; answers
// the save's result (-100 when the child did not end normally).
int32_t MonolithSaveUnderLimit(Engine& engine, const MonolithSaveKind& kind, const std::string& file, rlim_t limit)
{
    pid_t child = fork();
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit bound{limit, limit};
        setrlimit(RLIMIT_FSIZE, &bound);
        MessageCapture capture;
        int32_t result = SaveMonolith(engine, kind, file);
        _exit(result == -1 && capture.messages.size() == 1 ? 0 : 7);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -100;
}

TEST(MonolithSave, ASaveThatCannotCompleteKeepsThePreviousMonolith)
{
    ScratchFolder scratch;
    std::filesystem::create_directories(scratch / "src");
    std::vector<std::string> samples = WriteTestWavs(scratch / "src", 3, 20000, 44100, 1);
    RandomModelOptions options;
    options.textBytes = XmlTextBytes();
    auto engine = MakeEngine();
    FillRandomMulti(*engine, 5, samples, options);
    MonolithSaveKind kind = FindMonolithSaveKind(*engine, "multi");
    std::string folder = scratch / "m";
    std::filesystem::create_directories(folder);
    std::string file = folder + "/patch.vqm";
    ASSERT_EQ(SaveMonolith(*engine, kind, file), 0);
    std::string before = ReadBytes(file);
    // Limits where the copies, the patch or the container cannot be written.
    for (rlim_t limit : {rlim_t(30000), rlim_t(before.size() - 100)}) {
        SCOPED_TRACE(limit);
        EXPECT_EQ(MonolithSaveUnderLimit(*engine, kind, file, limit), 0) << "the save fails with one message";
        EXPECT_EQ(ReadBytes(file), before);
        EXPECT_EQ(FilesBelow(folder), std::vector<std::string>{"patch.vqm"});
    }
}

} // namespace
