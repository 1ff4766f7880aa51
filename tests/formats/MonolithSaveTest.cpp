// Engine::SavePatchFile in monolith mode: the patch and copies of its
// samples packed behind the marked patch header, read by an independent
// python reader, loaded again from inside the container, leaving no working
// files; a save that cannot complete, or that throws, keeps the previous
// monolith.
#include "effects/convolution/ConvolutionExtension.h"
#include "engine/core/GuiServices.h"
#include "engine/modules/EffectSlot.h"
#include "engine/model/Group.h"
#include "engine/model/GroupSubRecords.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentSlot.h"
#include "engine/model/Zone.h"
#include "formats/containers/MonolithContainerReader.h"
#include "formats/PatchFileLoading.h"
#include "gp/src/Files/FileSystemFunctions.h"
#include "gp/src/Files/FileTypeDetection.h"
#include "gp/src/Screen/CursorScope.h"
#include "samples/core/Sample.h"
#include "tests/engine/EngineFixture.h"
#include "tests/formats/MonolithLibrary.h"
#include "tests/formats/MonolithOracle.h"
#include "tests/formats/PatchFixtures.h"
#include "tests/formats/RandomModel.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/Commands.h"
#include "tests/support/ExternalTools.h"
#include "tests/support/FailingAllocation.h"
#include "VantrelUI/base/Preferences.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The waveform overview a monolith stores behind a sample, as python reads
// the sample itself: the cache file's header (magic, version 272, 16-bit
// values, channels, blocks, rate, 128 frames a block, the extension), then
// per block and channel the minimum and maximum; a block past the last
// frame keeps 32767 and -32768.
const std::string OverviewOracle = R"PY(
import io, wave
def expected_overview(wav, extension):
    w = wave.open(io.BytesIO(wav))
    channels, n, rate = w.getnchannels(), w.getnframes(), w.getframerate()
    assert w.getsampwidth() == 2
    values = struct.unpack('<%dh' % (n * channels), w.readframes(n))
    blocks = int(n / 128.0 + 0.5) + (1 if n % 128 else 0)
    out = struct.pack('<IIiiifi', 0x0040179F, 272, 16, channels, blocks, float(rate), 128)
    out += extension.ljust(8, b'\0')
    for b in range(blocks):
        for c in range(channels):
            block = values[b * 128 * channels + c:min(n, (b + 1) * 128) * channels:channels]
            out += struct.pack('<hh', min(block, default=32767), max(block, default=-32768))
    return out
)PY";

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
    std::string script = MonolithOracle + OverviewOracle + "import zlib\nsources = [open(s, 'rb').read() for s in " +
                         sources + "]]\n"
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
                         "    assert stored and all(c[3]['format'] == 1 and c[3]['overview'] > 0 for c in stored)\n"
                         "    for c in stored:\n"
                         "        wav, overview = c[4][:c[3]['size']], c[4][c[3]['size']:]\n"
                         "        assert wav in sources\n"
                         "        assert overview == expected_overview(wav, b'wav'), c[0]\n";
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

struct SaveThrew : std::runtime_error {
    SaveThrew() : std::runtime_error("the save ran out of memory") {}
};

// Two zones of one file whose samples are two objects, as a reload that
// failed leaves them (the retired sample beside the fresh load), after a
// zone of another file of the same name: a save with samples, plain or
// monolith, writes each file once, and both zones of the second name its
// copy (kick_1), so that every zone plays its own file's data once the patch
// is moved and the files are gone. A zone of that file in another slot is
// not saved; a save of the two that throws, and the one that succeeds, give
// every zone's sample back its path as before.
TEST(MonolithSave, TwoSamplesOfOneFileShareTheirCopy)
{
    ScratchFolder scratch;
    InstalledContainerReader installed;
    MessageCapture capture;
    for (const int32_t mode : {1, 2}) {
        SCOPED_TRACE(mode == 1 ? "with samples" : "monolith");
        const std::string tag = std::to_string(mode);
        std::filesystem::create_directories(scratch / ("a" + tag));
        // The files' lengths tell their data apart.
        const int32_t frames[] = {1000, 1500, 1500};
        std::vector<std::string> sources;
        for (const int32_t length : {1000, 1500}) {
            const std::string folder = scratch / ("src" + tag + "/" + std::to_string(length));
            std::filesystem::create_directories(folder);
            sources.push_back(folder + "/kick.wav");
            std::filesystem::rename(WriteTestWavs(folder, 1, length, 44100, 1).at(0), sources.back());
        }
        auto engine = MakeEngine();
        Instrument* in = AddInstrument(*engine, 0);
        in->EnsureGroup();
        for (const std::string& source : {sources[0], sources[1], sources[1]}) {
            ASSERT_EQ(engine->LoadZoneSample(0, in->AddZone(0), NativePath(source), Path(), false, true, true),
                      ZoneSampleLoaded);
            engine->samplePool.Retire(in->zones.back()->sample);
        }
        ASSERT_NE(in->zones[1]->sample, in->zones[2]->sample);
        Instrument* other = AddInstrument(*engine, 1);
        other->EnsureGroup();
        ASSERT_EQ(engine->LoadZoneSample(1, other->AddZone(0), NativePath(sources[1]), Path(), false, true, true),
                  ZoneSampleLoaded);
        const auto pathsAreBack = [&](const char* after) {
            for (const Instrument* instrument : {in, other})
                for (const Zone* zone : instrument->zones) {
                    EXPECT_TRUE(zone->sample->relativePath.IsEmpty())
                        << after << ": " << zone->sample->filePath.ToNativeText();
                    EXPECT_TRUE(zone->sample->savePath.IsEmpty()) << after;
                }
        };
        const Path patch = NativePath(scratch / ("a" + tag + "/patch.vqi"));
        engine->SetSuspensionStartHook([] { throw SaveThrew(); });
        EXPECT_THROW(engine->SavePatchFile(0, patch, Path(), mode, false, true, 0, false), SaveThrew);
        engine->SetSuspensionStartHook({});
        pathsAreBack("the save that threw");
        ASSERT_EQ(engine->SavePatchFile(0, patch, Path(), mode, false, true, 0, false), 0);
        pathsAreBack("the save");
        std::filesystem::rename(scratch / ("a" + tag), scratch / ("moved" + tag));
        std::filesystem::remove_all(scratch / ("src" + tag));

        auto loaded = MakeEngine();
        ASSERT_EQ(loaded->LoadPatchFile(0, NativePath(scratch / ("moved" + tag + "/patch.vqi")), true, false, false,
                                        false, false, nullptr),
                  PatchLoaded);
        const Instrument* back = loaded->rack.GetInstrument(0);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->zones.size(), 3u) << "a zone whose sample is missing is removed";
        for (std::size_t z = 0; z < back->zones.size() && z < 3; ++z) {
            SCOPED_TRACE(testing::Message() << "zone " << z);
            const Sample* sample = back->zones[z]->sample;
            if (sample == nullptr) {
                ADD_FAILURE() << "a zone without its sample";
                continue;
            }
            EXPECT_EQ(sample->frameCount, frames[z]);
            const std::string file = sample->filePath.GetFileNamePath().ToNativeText();
            EXPECT_EQ(file, z == 0 ? "kick.wav" : "kick_1.wav");
            if (mode == 1) {
                EXPECT_EQ(sample->filePath.ToNativeText(), scratch / ("moved" + tag + "/patch Samples/" + file));
            } else {
                EXPECT_EQ(sample->filePath.GetKind(), PathKind::ThroughContainer);
            }
        }
    }
    EXPECT_TRUE(capture.messages.empty());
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

// A save killed midway (here by the file-size limit's signal while it
// copies the samples) leaves its working folder; the next monolith save
// into that folder, of any patch, removes it and every other folder of that
// form no running save holds, but not one that a running save holds, nor a
// link or a file of that form, nor a folder of another name.
TEST(MonolithSave, WhatAKilledSaveLeftGoesWithTheNextSaveIntoTheFolder)
{
    ScratchFolder scratch;
    InstalledContainerReader installed;
    std::filesystem::create_directories(scratch / "src");
    std::vector<std::string> samples = WriteTestWavs(scratch / "src", 3, 20000, 44100, 1);
    RandomModelOptions options;
    options.textBytes = XmlTextBytes();
    auto engine = MakeEngine();
    FillRandomMulti(*engine, 5, samples, options);
    MonolithSaveKind kind = FindMonolithSaveKind(*engine, "multi");
    const std::string folder = scratch / "m";
    std::filesystem::create_directories(folder);
    pid_t child = fork();
    if (child == 0) {
        rlimit bound{20000, 20000};
        setrlimit(RLIMIT_FSIZE, &bound);
        SaveMonolith(*engine, kind, folder + "/patch.vqm");
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().rfind("~tmp__patch Samples.", 0) == 0)
            left.push_back(entry.path().string());
    ASSERT_EQ(left.size(), 1u);

    const std::string held = folder + "/~tmp__patch Samples.Held01", link = folder + "/~tmp__patch Samples.Link01";
    const std::vector<std::string> removed = {left[0], folder + "/~tmp__other Samples.Other1",
                                              folder + "/~tmp__ Samples.Empty1"};
    const std::vector<std::string> kept = {folder + "/~tmp__other Samples.Other", folder + "/~tmp__other Samples",
                                           folder + "/tmp__other Samples.Other1", folder + "/~tmp__other.Other1",
                                           folder + "/~tmp__other Samples.Oth-r1"};
    for (const std::string& path : removed) {
        std::filesystem::create_directories(path + "/inner");
        WriteBytes(path + "/inner/mine.wav", "left over");
    }
    for (const std::string& path : kept) {
        std::filesystem::create_directories(path);
        WriteBytes(path + "/mine.wav", "the user's");
    }
    std::filesystem::create_directories(held);
    WriteBytes(folder + "/~tmp__file Samples.File01", "the user's");
    std::filesystem::create_directories(scratch / "elsewhere");
    WriteBytes(scratch / "elsewhere/mine.wav", "the user's");
    std::filesystem::create_directory_symlink(scratch / "elsewhere", link);
    const int running = open(held.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(running, 0);
    ASSERT_EQ(flock(running, LOCK_EX), 0);

    EXPECT_EQ(SaveMonolith(*engine, kind, folder + "/another.vqm"), 0);
    for (const std::string& path : removed)
        EXPECT_FALSE(std::filesystem::exists(path)) << path;
    for (const std::string& path : kept)
        EXPECT_EQ(ReadBytes(path + "/mine.wav"), "the user's") << path;
    EXPECT_TRUE(std::filesystem::is_directory(held));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadBytes(scratch / "elsewhere/mine.wav"), "the user's");
    EXPECT_EQ(ReadBytes(folder + "/~tmp__file Samples.File01"), "the user's");
    close(running);
}

// The process's current folder for the length of a test.
class CurrentFolderScope {
public:
    explicit CurrentFolderScope(const std::string& folder) : kept_(std::filesystem::current_path())
    {
        std::filesystem::current_path(folder);
    }
    ~CurrentFolderScope() { std::filesystem::current_path(kept_); }

private:
    std::filesystem::path kept_;
};

// A monolith saved to a path relative to the current folder lands there,
// as a plain save does, and its save clears what a killed save left in the
// patch's folder; only the monolith remains, and it loads.
TEST(MonolithSave, ASaveToARelativePathWorksFromTheCurrentFolder)
{
    ScratchFolder scratch;
    InstalledContainerReader installed;
    std::filesystem::create_directories(scratch / "src");
    std::vector<std::string> samples = WriteTestWavs(scratch / "src", 3, 1500, 44100, 1);
    RandomModelOptions options;
    options.textBytes = XmlTextBytes();
    auto engine = MakeEngine();
    FillRandomMulti(*engine, 11, samples, options);
    MonolithSaveKind kind = FindMonolithSaveKind(*engine, "multi");
    std::filesystem::create_directories(scratch / "here/sub/~tmp__patch Samples.Left01");
    WriteBytes(scratch / "here/sub/~tmp__patch Samples.Left01/mine.wav", "left over");
    {
        CurrentFolderScope current(scratch / "here");
        ASSERT_EQ(SaveMonolith(*engine, kind, "sub/patch.vqm"), 0);
    }
    EXPECT_EQ(FilesBelow(scratch / "here/sub"), std::vector<std::string>{"patch.vqm"});
    auto loaded = MakeEngine();
    EXPECT_EQ(loaded->LoadPatchFile(-1, NativePath(scratch / "here/sub/patch.vqm"), true, false, false, false, false,
                                    nullptr),
              PatchLoaded);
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

// Runs the copying job and throws once it has ended.
struct ThrowingProgress : GuiServices {
    std::function<void()> after;
    void RunWithProgress(Job job, void* argument) override
    {
        job(nullptr, argument);
        after();
    }
};

// Throws where the wait cursor would show.
struct ThrowingCursor : CursorPresenter {
    std::function<void()> atWait;
    void ShowCursor(int32_t kind) override
    {
        if (kind == CursorWait)
            atWait();
    }
};

// The monolith's folder, with the patch to be saved in it, and the two
// samples and the picture the save copies, written in a folder of their own.
struct SaveSources {
    std::string folder;
    std::vector<std::string> samples;
    std::string file;
};

SaveSources WriteSaveSources(const ScratchFolder& scratch)
{
    std::filesystem::create_directories(scratch / "src");
    const std::string folder = scratch / "m";
    std::filesystem::create_directories(folder);
    WriteBytes(scratch / "src/pic.tga", "picture");
    std::vector<std::string> samples = WriteTestWavs(scratch / "src", 2, 3000, 44100, 1);
    return {folder, std::move(samples), folder + "/patch.vqi"};
}

// The instrument's picture and a zone for each sample are the sources';
// false, with the failure told, when a sample did not load.
[[nodiscard]] bool UseSaveSources(Engine& engine, Instrument& instrument, const ScratchFolder& scratch,
                                  const std::vector<std::string>& samples)
{
    instrument.EnsureGroup();
    instrument.wallpaperFile = NativePath(scratch / "src/pic.tga");
    for (const std::string& sample : samples) {
        const int32_t loaded =
            engine.LoadZoneSample(0, instrument.AddZone(0), NativePath(sample), Path(), false, true, false);
        EXPECT_EQ(ZoneSampleLoaded, loaded);
        if (loaded != ZoneSampleLoaded)
            return false;
    }
    return true;
}

// A monolith save whose work throws on its way (memory that runs out, say):
// the monolith saved before stays byte for byte and nothing of the save
// stays beside it, neither its working folder with the copies nor the patch
// written among them; the samples and the picture name their own files
// again and the record is as it was.
TEST(MonolithSave, ASaveThatThrowsKeepsThePreviousMonolithAndLeavesNothingOfItsOwn)
{
    ScratchFolder scratch;
    MessageCapture capture;
    const auto [folder, samples, file] = WriteSaveSources(scratch);

    ThrowingProgress progress;
    ThrowingCursor cursor;
    struct Case {
        const char* where;
        // The patch is written among the copies when it throws.
        bool patchWritten;
        std::function<void(Engine&, const std::function<void()>& fail)> arm;
        std::function<void(Engine&)> disarm;
    } cases[] = {
        {"the copies' progress window, once they are made", false,
         [&](Engine& engine, const std::function<void()>& fail) {
             progress.after = fail;
             engine.guiServices = &progress;
         },
         [](Engine& engine) { engine.guiServices = nullptr; }},
        {"the engine's suspension before the text", false,
         [](Engine& engine, const std::function<void()>& fail) { engine.SetSuspensionStartHook(fail); },
         [](Engine& engine) { engine.SetSuspensionStartHook({}); }},
        {"the wait cursor before the packing", true,
         [&](Engine&, const std::function<void()>& fail) {
             cursor.atWait = fail;
             SetCursorPresenter(&cursor);
         },
         [](Engine&) {
             SetCursorPresenter(nullptr);
             // The scope that threw left its kind current.
             CursorScope arrow(CursorArrow);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        auto engine = MakeEngine();
        Instrument* instrument = AddInstrument(*engine, 0);
        ASSERT_TRUE(UseSaveSources(*engine, *instrument, scratch, samples));
        ASSERT_EQ(engine->SavePatchFile(0, NativePath(file), Path(), 2, false, true, -1, false), 0);
        const std::string before = ReadBytes(file);
        // The record of an instrument not saved yet, under another name.
        InstrumentSlot& slot = *engine->rack.GetSlot(0);
        instrument->name = String("take");
        slot.origSaveMode = 0;
        slot.hasBeenSaved = false;
        std::vector<std::string> atThrow;
        c.arm(*engine, [&] {
            atThrow = FilesBelow(folder);
            throw SaveThrew();
        });
        EXPECT_THROW(engine->SavePatchFile(0, NativePath(file), Path(), 2, false, false, -1, false), SaveThrew);
        c.disarm(*engine);
        // The row threw while the working folder held the copies (and the
        // patch, when written).
        EXPECT_EQ(std::count(atThrow.begin(), atThrow.end(), "patch.vqi"), c.patchWritten ? 2 : 1);
        EXPECT_EQ(std::count(atThrow.begin(), atThrow.end(), "pic.tga"), 1);
        EXPECT_EQ(ReadBytes(file), before);
        EXPECT_EQ(FilesBelow(folder), std::vector<std::string>{"patch.vqi"});
        EXPECT_FALSE(engine->IsSuspended());
        EXPECT_EQ(instrument->wallpaperFile.ToNativeText(), scratch / "src/pic.tga");
        for (const Zone* zone : instrument->zones)
            EXPECT_TRUE(zone->sample->relativePath.IsEmpty()) << zone->sample->filePath.ToNativeText();
        EXPECT_STREQ(instrument->name.Text(), "take");
        EXPECT_EQ(slot.origSaveMode, 0);
        EXPECT_FALSE(slot.hasBeenSaved);
    }
    EXPECT_TRUE(capture.messages.empty());
}

// A monolith save that throws (before the text), and whose clean-up then
// runs out of memory at each allocation in turn: the working folder goes
// last, so a round that removed it has put back the samples' and the
// picture's paths and the record before.
TEST(MonolithSave, AThrowingSaveRemovesItsWorkingFolderOnlyOnceAllElseIsPutBack)
{
    ScratchFolder scratch;
    MessageCapture capture;
    const auto [folder, samples, file] = WriteSaveSources(scratch);
    int32_t cleanUpsThatThrew = 0;
    for (long round = 0;; ++round) {
        SCOPED_TRACE(round);
        // What an earlier round left.
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            std::filesystem::remove_all(entry.path());
        auto engine = MakeEngine();
        Instrument* instrument = AddInstrument(*engine, 0);
        ASSERT_TRUE(UseSaveSources(*engine, *instrument, scratch, samples));
        InstrumentSlot& slot = *engine->rack.GetSlot(0);
        instrument->name = String("take");
        engine->SetSuspensionStartHook([&] {
            SaveThrew thrown;
            FailAllocationAfter(round);
            throw thrown;
        });
        bool outOfMemory = false;
        try {
            engine->SavePatchFile(0, NativePath(file), Path(), 2, false, false, -1, false);
        } catch (const std::bad_alloc&) {
            outOfMemory = true;
        } catch (const SaveThrew&) {
        }
        FailAllocationAfter(-1);
        engine->SetSuspensionStartHook({});
        if (!AllocationFailed())
            break;
        cleanUpsThatThrew += outOfMemory ? 1 : 0;
        if (FilesBelow(folder).empty()) {
            EXPECT_EQ(instrument->wallpaperFile.ToNativeText(), scratch / "src/pic.tga");
            for (const Zone* zone : instrument->zones)
                EXPECT_TRUE(zone->sample->relativePath.IsEmpty()) << zone->sample->filePath.ToNativeText();
            EXPECT_STREQ(instrument->name.Text(), "take");
            EXPECT_FALSE(slot.hasBeenSaved);
        }
        if (HasFailure())
            return;
    }
    EXPECT_GT(cleanUpsThatThrew, 0) << "no round ran out of memory in the clean-up";
}

// An engine whose instrument in slot 0 plays a stereo noise burst on every
// key at unity gain into output "st. 1", the convolution library bound.
class ConvolutionRig {
public:
    ConvolutionRig()
    {
        GetPreferences().overloadVoiceKillMode = 0;
        engine->SetHostObject(&host);
        engine->rack.SetDefaultOutputs();
    }
    ~ConvolutionRig()
    {
        engine.reset();
        GetPreferences().overloadVoiceKillMode = 1;
    }

    void AddNoiseInstrument(const std::string& sample)
    {
        Instrument* instrument = AddInstrument(*engine, 0);
        instrument->volume = 1.0f;
        instrument->pan = 0.0f;
        engine->rack.GetSlot(0)->SetOutput(0, true);
        instrument->EnsureGroup();
        Group& group = *instrument->GetGroup(0);
        group.volume = 1.0f;
        group.channelCount = 2;
        group.ResetOutputRouting();
        int32_t z = instrument->AddZone(0);
        Zone& zone = *instrument->GetZone(z);
        zone.lowKey = 0;
        zone.highKey = 127;
        zone.lowVelocity = 1;
        zone.highVelocity = 127;
        zone.rootKey = 60;
        EXPECT_EQ(ZoneSampleLoaded, engine->LoadZoneSample(0, z, NativePath(sample), Path(), false, true, false));
        instrument->RebuildKeyMap();
    }
    // Host channels 0 and 1 of a note of key 60 held for four blocks.
    std::vector<float> Play()
    {
        std::vector<float> host0(512), host1(512), out;
        float* outputs[Engine::HostOutputCount] = {host0.data(), host1.data()};
        for (int32_t block = 0; block < 12; ++block) {
            if (block == 0)
                engine->ReceiveMidiEvent(0x90, 60, 100, 0, 0);
            if (block == 4)
                engine->ReceiveMidiEvent(0x80, 60, 64, 0, 0);
            engine->DispatchDueInputEvents(512);
            engine->ProcessEvents(512);
            engine->ProcessBlock(outputs, 0, 512);
            out.insert(out.end(), host0.begin(), host0.end());
            out.insert(out.end(), host1.begin(), host1.end());
        }
        return out;
    }

    RecordingHost host;
    std::unique_ptr<Engine> engine = MakeEngine();
};

EffectSlot& PutConvolution(EffectSlot& slot, const std::string& response)
{
    slot.SetDefaults();
    slot.effectType = 19;
    slot.irc.irFile = NativePath(response);
    slot.irc.convolutionBlockSize = 128;
    return slot;
}

// A decaying stereo response of frames frames, different for each seed.
std::vector<int16_t> ResponseValues(int frames, int seed)
{
    std::vector<int16_t> values;
    for (int n = 0; n < frames; ++n)
        for (int c = 0; c < 2; ++c)
            values.push_back(int16_t(20000.0 * std::exp(-n / 40.0) * std::cos(0.3 * n * (seed + c + 1))));
    return values;
}

// A monolith holds the impulse responses of the instruments' and the
// outputs' convolution effects in "Samples/IR Samples", two files of one
// name under two names and a file used twice once; moved elsewhere, with
// the original files gone, it loads and sounds as the multi it was saved
// from. The save leaves the effects naming their own files.
TEST(MonolithSave, ImpulseResponsesTravelWithTheMonolithAndSoundTheSame)
{
    ScratchFolder scratch;
    InstalledContainerReader installed;
    MessageCapture capture;
    ASSERT_EQ(1, LoadConvolutionExtensionFrom(VANTREL_DFD_LIBRARY_FOLDER));
    for (const char* folder : {"src/large", "src/small", "m"})
        std::filesystem::create_directories(scratch / folder);
    std::vector<int16_t> noise;
    for (int n = 0; n < 2 * 3000; ++n)
        noise.push_back(int16_t((n * 7919 % 20011) - 10005));
    WriteTestWav(scratch / "src/noise.wav", 44100, 2, noise);
    const std::vector<std::string> responses = {scratch / "src/large/hall_ir.wav", scratch / "src/small/hall_ir.wav",
                                                scratch / "src/out_ir.wav"};
    for (std::size_t i = 0; i < responses.size(); ++i)
        WriteTestWav(responses[i], 44100, 2, ResponseValues(300 + 100 * int(i), int(i)));
    {
        // The source lives on: the convolution library stays bound while an
        // engine does.
        ConvolutionRig source;
        source.AddNoiseInstrument(scratch / "src/noise.wav");
        Instrument& saved = *source.engine->rack.GetInstrument(0);
        PutConvolution(*ProvideEffectSlot(saved.insertEffects[0]), responses[0]);
        PutConvolution(*ProvideEffectSlot(saved.insertEffects[1]), responses[1]);
        PutConvolution(*ProvideEffectSlot(saved.insertEffects[2]), responses[0]);
        PutConvolution(source.engine->rack.outputs[0].effects[0], responses[2]);
        saved.RebuildInsertEffects(false);
        source.engine->rack.SyncOutputs(false, false);
        std::vector<float> before = source.Play();
        std::string file = scratch / "m/set.vqm";
        ASSERT_EQ(source.engine->SavePatchFile(-1, NativePath(file), Path(), 2, false, true, -1, false), 0);
        // The copies belonged to the save alone.
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(saved.insertEffects[i]->irc.irFile.ToNativeText(), responses[i == 1 ? 1 : 0]);
            EXPECT_TRUE(saved.insertEffects[i]->irc.irFileForSave.IsEmpty());
        }
        EXPECT_TRUE(source.engine->rack.outputs[0].effects[0].irc.irFileForSave.IsEmpty());
        EXPECT_EQ(RunPython(MonolithOracle + "data = open(" + PythonText(file) +
                            ", 'rb').read()\n"
                            "samples = [c for c in parse(data, 170)[5] if c[0] == 'Samples'][0]\n"
                            "ir = [c for c in samples[5] if c[0] == 'IR Samples'][0]\n"
                            "for c in ir[5]:\n"
                            "    assert c[1] == 2 and c[3]['format'] == 1 and c[3]['overview'] == 0, c[0]\n"
                            "    print(c[0], c[4] == open({'hall_ir.wav': " +
                            PythonText(responses[0]) + ", 'hall_ir_1.wav': " + PythonText(responses[1]) +
                            ", 'out_ir.wav': " + PythonText(responses[2]) + "}[c[0]], 'rb').read())\n"),
                  "hall_ir.wav True\nhall_ir_1.wav True\nout_ir.wav True\n");

        std::filesystem::rename(scratch / "m", scratch / "moved");
        std::filesystem::remove_all(scratch / "src/large");
        std::filesystem::remove_all(scratch / "src/small");
        std::filesystem::remove(responses[2]);
        ConvolutionRig loaded;
        ASSERT_EQ(loaded.engine->LoadPatchFile(-1, NativePath(scratch / "moved/set.vqm"), true, false, false, false,
                                               false, nullptr),
                  PatchLoaded);
        Instrument& instrument = *loaded.engine->rack.GetInstrument(0);
        for (const Path* response : {&instrument.insertEffects[0]->irc.irFile, &instrument.insertEffects[1]->irc.irFile,
                                     &loaded.engine->rack.outputs[0].effects[0].irc.irFile}) {
            EXPECT_EQ(response->GetKind(), PathKind::ThroughContainer) << response->ToNativeText();
            EXPECT_TRUE(PathExists(*response)) << response->ToNativeText();
        }
        std::vector<float> after = loaded.Play();
        ASSERT_EQ(after.size(), before.size());
        float peak = 0.0f;
        for (std::size_t i = 0; i < before.size(); ++i) {
            ASSERT_EQ(after[i], before[i]) << "frame " << i % 512 + 512 * (i / 1024) << " channel " << i / 512 % 2;
            peak = std::max(peak, std::fabs(before[i]));
        }
        EXPECT_GT(peak, 0.01f);
        EXPECT_TRUE(capture.messages.empty());
    }
    UnloadConvolutionExtension();
}

// An SND file of 16-bit values (interleaved for two channels) at 44.1 kHz:
// its 42-byte header (no tune, no loop), then the data.
void WriteSnd(const std::string& file, int channels, const std::vector<int16_t>& values)
{
    std::string bytes(42, '\0');
    auto put32 = [&bytes](std::size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes[at + std::size_t(i)] = char(v >> (8 * i));
    };
    bytes[21] = char(channels - 1);
    put32(30, uint32_t(values.size()) / uint32_t(channels));
    bytes[40] = char(44100 & 0xFF);
    bytes[41] = char(44100 >> 8);
    for (int16_t v : values) {
        bytes.push_back(char(uint16_t(v) & 0xFF));
        bytes.push_back(char(uint16_t(v) >> 8));
    }
    WriteBytes(file, bytes);
}

std::vector<int16_t> Ramp(int count, int step)
{
    std::vector<int16_t> values;
    for (int n = 0; n < count; ++n)
        values.push_back(int16_t((n * step) % 30000 - 15000));
    return values;
}

// In a monolith every sample is a WAV or AIFF file: SND samples (whatever
// the letter case of their extension) are written as WAV files of their save
// names holding the same values, AIFF files are stored as they are, and each
// carries its overview; the monolith plays the same values. Saved with its
// samples but not as a monolith, every file is copied byte for byte under
// its own extension and no overview file is written.
TEST(MonolithSave, SamplesOfOtherFormatsBecomeWavFilesWithTheirOverviews)
{
    ScratchFolder scratch;
    InstalledContainerReader installed;
    MessageCapture capture;
    for (const char* folder : {"src", "m", "plain"})
        std::filesystem::create_directories(scratch / folder);
    WriteSnd(scratch / "src/a.snd", 1, Ramp(1000, 37));
    WriteSnd(scratch / "src/b.Snd", 2, Ramp(2 * 700, 91));
    WriteTestWav(scratch / "src/c.wav", 44100, 1, Ramp(900, 53));
    WriteTestWav(scratch / "src/d.wav", 44100, 2, Ramp(2 * 300, 71));
    RunCommand("sox '" + scratch / "src/c.wav" + "' '" + scratch / "src/c.aif" + "' && sox '" + scratch / "src/d.wav" +
               "' -t aiff '" + scratch / "src/d.AIFF" + "'");
    const std::vector<std::string> names = {"a.snd", "b.Snd", "c.aif", "d.AIFF"};
    auto engine = MakeEngine();
    Instrument* instrument = AddInstrument(*engine, 0);
    instrument->EnsureGroup();
    for (const std::string& name : names)
        ASSERT_EQ(engine->LoadZoneSample(0, instrument->AddZone(0), NativePath(scratch / ("src/" + name)), Path(),
                                         false, true, false),
                  ZoneSampleLoaded)
            << name;

    const std::string file = scratch / "m/x.vqi";
    ASSERT_EQ(engine->SavePatchFile(0, NativePath(file), Path(), 2, false, true, 0, false), 0);
    EXPECT_EQ(RunPython(MonolithOracle + OverviewOracle +
                        "import wave\n"
                        "src = " + PythonText(scratch / "src/") + "\n"
                        "def snd_as_wav(name):\n"
                        "    data = open(src + name, 'rb').read()\n"
                        "    channels = data[21] + 1\n"
                        "    out = io.BytesIO()\n"
                        "    w = wave.open(out, 'wb')\n"
                        "    w.setnchannels(channels); w.setsampwidth(2); w.setframerate(44100)\n"
                        "    w.writeframes(data[42:])\n"
                        "    w.close()\n"
                        "    return out.getvalue()\n"
                        "samples = [c for c in parse(open(" + PythonText(file) + ", 'rb').read(), 170)[5] "
                        "if c[0] == 'Samples'][0]\n"
                        "for c in samples[5]:\n"
                        "    if c[1] != 2: continue\n"
                        "    body, overview = c[4][:c[3]['size']], c[4][c[3]['size']:]\n"
                        "    if c[0].endswith('.wav'):\n"
                        "        w, ref = wave.open(io.BytesIO(body)), wave.open(io.BytesIO(snd_as_wav(c[0][0] + "
                        "('.snd' if c[0][0] == 'a' else '.Snd'))))\n"
                        "        assert w.getparams()[:3] == ref.getparams()[:3], c[0]\n"
                        "        assert w.readframes(10 ** 6) == ref.readframes(10 ** 6), c[0]\n"
                        "        assert overview == expected_overview(body, b'wav'), c[0]\n"
                        "    else:\n"
                        "        assert body == open(src + c[0], 'rb').read(), c[0]\n"
                        "        wav = open(src + c[0][0] + '.wav', 'rb').read()\n"
                        "        assert overview == expected_overview(wav, c[0].split('.')[1].encode()), c[0]\n"
                        "    print(c[0], c[3]['format'])\n"),
              "a.wav 1\nb.wav 1\nc.aif 2\nd.AIFF 2\n");

    auto loaded = MakeEngine();
    ASSERT_EQ(loaded->LoadPatchFile(0, NativePath(file), true, false, false, false, false, nullptr), PatchLoaded);
    Instrument* read = loaded->rack.GetInstrument(0);
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->zones.size(), names.size());
    for (std::size_t z = 0; z < names.size(); ++z) {
        const Sample& a = *instrument->zones[z]->sample;
        const Sample& b = *read->zones[z]->sample;
        ASSERT_EQ(a.frameCount, b.frameCount) << names[z];
        ASSERT_EQ(a.channelCount, b.channelCount) << names[z];
        for (int32_t c = 0; c < a.channelCount; ++c)
            for (int32_t f = 0; f < a.frameCount; ++f)
                ASSERT_EQ(a.GetChannelValue(c, f), b.GetChannelValue(c, f)) << names[z] << " frame " << f;
    }

    ASSERT_EQ(engine->SavePatchFile(0, NativePath(scratch / "plain/x.vqi"), Path(), 1, false, true, 0, false), 0);
    for (const std::string& name : names)
        EXPECT_EQ(ReadBytes(scratch / ("plain/x Samples/" + name)), ReadBytes(scratch / ("src/" + name))) << name;
    for (const std::string& name : FilesBelow(scratch / "plain"))
        EXPECT_NE(std::filesystem::path(name).extension(), ".vqo") << name;
    EXPECT_EQ(FilesBelow(scratch / "plain").size(), names.size() + 2);
    EXPECT_TRUE(capture.messages.empty());
}

// Slot 0's record of its last save and its name, and the name and modified
// flag of its instrument and of the multi, as one text.
std::string SaveRecordText(Engine& engine)
{
    auto text = [](const String& value) { return std::string(value.Text() != nullptr ? value.Text() : ""); };
    const InstrumentSlot& slot = *engine.rack.GetSlot(0);
    const Instrument& instrument = *engine.rack.GetInstrument(0);
    return slot.GetPatchPath().ToNativeText() + " | " + slot.origSubDir.ToNativeText() + " | " +
        std::to_string(slot.origSaveMode) + " | " + std::to_string(slot.origAbsolutePaths) + " | " +
        std::to_string(slot.hasBeenSaved) + " | " + text(slot.name) + " | " + text(instrument.name) + " | " +
        std::to_string(instrument.modified) + " | " + std::to_string(engine.rack.modified);
}

// Runs a monolith save in a child that may write no file beyond 1 MiB, so
// that sparse files of 2 GB are never copied: 0 when it answered -1 with
// the size message alone, 1 when it failed with another message (it went
// on to copy), 2 when it succeeded, 3 otherwise; 4 when it failed but left
// the slot's record of its last save, a name or a modified flag changed.
int CappedMonolithSave(Engine& engine, const std::string& file)
{
    pid_t child = fork();
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit bound{1 << 20, 1 << 20};
        setrlimit(RLIMIT_FSIZE, &bound);
        MessageCapture capture;
        engine.rack.GetInstrument(0)->name = String("before");
        engine.rack.GetInstrument(0)->modified = true;
        engine.rack.modified = true;
        const std::string before = SaveRecordText(engine);
        int32_t result = engine.SavePatchFile(0, NativePath(file), Path(), 2, false, true, 0, false);
        bool sizeMessage = capture.messages == std::vector<std::string>{
                                                   "Cannot save as monolith - total file size is too big"};
        if (result == -1 && SaveRecordText(engine) != before)
            _exit(4);
        _exit(result == -1 && sizeMessage ? 0 : result == -1 && capture.messages.size() == 1 ? 1 : result == 0 ? 2 : 3);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -100;
}

void WriteSparseFile(const std::string& file, uint64_t size)
{
    WriteBytes(file, "");
    std::filesystem::resize_file(file, size);
}

// The size check of a monolith counts the sources of its samples (also a
// sample that lies in a monolith it was loaded from), its impulse responses
// and its wallpapers: at 2,097,152,000 bytes in all the save goes on, one
// byte more stops it with the size message before anything is copied, and
// no working folder stays either way, nor a trace of the failed save in the
// slot.
TEST(MonolithSave, TheSizeLimitCountsEverySourceToTheByte)
{
    ScratchFolder scratch;
    InstalledContainerReader installed;
    std::filesystem::create_directories(scratch / "src");
    std::vector<std::string> samples = WriteTestWavs(scratch / "src", 1, 1000, 44100, 1);
    const uint64_t limit = 2097152000;
    const uint64_t room = limit - std::filesystem::file_size(samples[0]);
    auto build = [&](bool fromMonolith) {
        auto engine = MakeEngine();
        Instrument* instrument = AddInstrument(*engine, 0);
        instrument->EnsureGroup();
        EXPECT_EQ(engine->LoadZoneSample(0, instrument->AddZone(0), NativePath(samples[0]), Path(), false, true,
                                         false),
                  ZoneSampleLoaded);
        if (!fromMonolith)
            return engine;
        std::string library = scratch / "src/library.vqi";
        if (!std::filesystem::exists(library)) {
            MessageCapture capture;
            EXPECT_EQ(engine->SavePatchFile(0, NativePath(library), Path(), 2, false, true, 0, false), 0);
        }
        auto loaded = MakeEngine();
        EXPECT_EQ(loaded->LoadPatchFile(0, NativePath(library), true, false, false, false, false, nullptr),
                  PatchLoaded);
        return loaded;
    };
    struct Case {
        const char* name;
        bool fromMonolith;
        uint64_t impulseBytes, wallpaperBytes;
        int outcome;
    };
    const Case cases[] = {
        {"samples and wallpaper to the limit", false, 0, room, 1},
        {"one byte more", false, 0, room + 1, 0},
        {"samples and impulse response to the limit", false, room, 0, 1},
        {"an impulse response one byte more", false, room + 1, 0, 0},
        {"the three together one byte more", false, room / 2, room - room / 2 + 1, 0},
        {"a sample inside a monolith, one byte more", true, 0, room + 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string folder = scratch / "out";
        std::filesystem::create_directories(folder);
        auto engine = build(c.fromMonolith);
        Instrument& instrument = *engine->rack.GetInstrument(0);
        ASSERT_EQ(instrument.zones[0]->sample->filePath.GetKind(),
                  c.fromMonolith ? PathKind::ThroughContainer : PathKind::FileSystem);
        if (c.impulseBytes > 0) {
            WriteSparseFile(scratch / "src/response.wav", c.impulseBytes);
            PutConvolution(*ProvideEffectSlot(instrument.sendEffects[1]), scratch / "src/response.wav");
        }
        if (c.wallpaperBytes > 0) {
            WriteSparseFile(scratch / "src/picture.tga", c.wallpaperBytes);
            instrument.wallpaperFile = NativePath(scratch / "src/picture.tga");
        }
        EXPECT_EQ(CappedMonolithSave(*engine, folder + "/x.vqi"), c.outcome);
        EXPECT_EQ(FilesBelow(folder), std::vector<std::string>{}) << "no working folder stays";
        std::filesystem::remove_all(folder);
        std::filesystem::remove(scratch / "src/response.wav");
        std::filesystem::remove(scratch / "src/picture.tga");
    }
}

// The bytes of a file or of a container member.
std::string BytesAt(const Path& path, const std::string& scratch)
{
    Path copy = NativePath(scratch + "/member.bin");
    EXPECT_EQ(CopyFileToPath(copy, path), 1) << path.ToNativeText();
    std::string bytes = ReadBytes(scratch + "/member.bin");
    std::filesystem::remove(scratch + "/member.bin");
    return bytes;
}

// Wallpapers of one name from two folders are saved as two pictures, the
// second under "_1", and a picture two instruments share once: saved with
// the samples and as a monolith, each instrument loads its own picture.
TEST(MonolithSave, WallpapersOfOneNameKeepTheirOwnPictures)
{
    ScratchFolder scratch;
    InstalledContainerReader installed;
    MessageCapture capture;
    for (const char* folder : {"src/a", "src/b", "plain", "m"})
        std::filesystem::create_directories(scratch / folder);
    WriteBytes(scratch / "src/a/pic.tga", "first picture");
    WriteBytes(scratch / "src/b/pic.tga", "second picture");
    const std::vector<std::string> pictures = {scratch / "src/a/pic.tga", scratch / "src/b/pic.tga",
                                               scratch / "src/a/pic.tga"};
    for (int32_t mode : {1, 2}) {
        SCOPED_TRACE(mode == 1 ? "with samples" : "monolith");
        auto engine = MakeEngine();
        for (int32_t s = 0; s < 3; ++s) {
            Instrument* instrument = AddInstrument(*engine, s * 128);
            instrument->EnsureGroup();
            instrument->wallpaperFile = NativePath(pictures[std::size_t(s)]);
        }
        std::string file = scratch / (mode == 1 ? "plain/set.vqm" : "m/set.vqm");
        ASSERT_EQ(engine->SavePatchFile(-1, NativePath(file), Path(), mode, false, true, -1, false), 0);
        if (mode == 1) {
            // The instruments show their pictures' copies from now on.
            for (int32_t s = 0; s < 3; ++s)
                EXPECT_EQ(engine->rack.GetInstrument(s * 128)->wallpaperFile.ToNativeText(),
                          scratch / (s == 1 ? "plain/set Samples/Wallpaper/pic_1.tga"
                                            : "plain/set Samples/Wallpaper/pic.tga"));
            EXPECT_EQ(ReadBytes(scratch / "plain/set Samples/Wallpaper/pic.tga"), "first picture");
            EXPECT_EQ(ReadBytes(scratch / "plain/set Samples/Wallpaper/pic_1.tga"), "second picture");
            EXPECT_EQ(FilesBelow(scratch / "plain/set Samples/Wallpaper").size(), 2u);
        } else {
            EXPECT_EQ(RunPython(MonolithOracle + "data = open(" + PythonText(file) +
                                ", 'rb').read()\n"
                                "samples = [c for c in parse(data, 170)[5] if c[0] == 'Samples'][0]\n"
                                "for c in [c for c in samples[5] if c[0] == 'Wallpaper'][0][5]:\n"
                                "    print(c[0], c[1], c[4].decode())\n"),
                      "pic.tga 4 first picture\npic_1.tga 4 second picture\n");
            // A monolith's copies went with its working folder.
            for (int32_t s = 0; s < 3; ++s)
                EXPECT_EQ(engine->rack.GetInstrument(s * 128)->wallpaperFile.ToNativeText(),
                          pictures[std::size_t(s)]);
        }
        auto loaded = MakeEngine();
        ASSERT_EQ(loaded->LoadPatchFile(-1, NativePath(file), true, false, false, false, false, nullptr),
                  PatchLoaded);
        for (int32_t s = 0; s < 3; ++s)
            EXPECT_EQ(BytesAt(loaded->rack.GetInstrument(s * 128)->wallpaperFile, scratch.Path()),
                      s == 1 ? "second picture" : "first picture")
                << "slot " << s;
    }
    EXPECT_TRUE(capture.messages.empty());
}

} // namespace
