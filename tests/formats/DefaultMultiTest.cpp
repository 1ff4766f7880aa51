// The default multi and the output configuration in the installation
// folder's "default" folder: created when missing, loaded when present, kept
// beside the new ones when they cannot be read, and every loaded output
// configuration normalised to four aux outputs.
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentSlot.h"
#include "engine/model/Zone.h"
#include "formats/PatchFileLayer.h"
#include "gp/src/Common/MessageBox.h"
#include "gp/src/Files/ByteOrder.h"
#include "samples/core/Sample.h"
#include "tests/engine/EngineFixture.h"
#include "tests/formats/InstallFolder.h"
#include "tests/formats/PatchFixtures.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/ExternalTools.h"
#include "VantrelUI/base/Preferences.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Writes each used output as "channel:numChannels/auxIdx " so that a whole layout compares as one
// string. An output counts as used when it has channels or an aux index of 0 or more: "3:2/0 " is
// output 3 with two channels as aux 0, and -1 marks an output that is no aux. Every item ends in a
// space, so expected strings need the trailing space too.
std::string OutputLayout(const InstrumentRack& rack)
{
    std::string layout;
    for (int32_t c = 0; c < InstrumentRack::OutputCount; ++c) {
        const EngineOutputChannel& output = rack.outputs[c];
        if (output.numChannels > 0 || output.auxIdx >= 0)
            layout += std::to_string(c) + ":" + std::to_string(output.numChannels) + "/" +
                std::to_string(output.auxIdx) + " ";
    }
    return layout;
}

// Three engines share one installation folder, so each step works on the files the step before
// left: the first engine writes the missing ones, then saves a multi with an instrument, which the
// second engine must load.
TEST(DefaultMulti, MissingFilesAreWrittenAndPresentOnesLoaded)
{
    ScratchFolder scratch;
    InstallFolder install(scratch.Path());
    MessageCapture capture;
    auto engine = MakeEngine();
    engine->InitDefaultMulti();
    std::string multi = scratch / "default/vantrel_def.vqm";
    ASSERT_TRUE(std::filesystem::exists(multi));
    EXPECT_TRUE(std::filesystem::is_directory(scratch / "default/vantrel_def Samples"));
    // The multi written for a missing file holds no instruments, so the engine's rack stays empty.
    EXPECT_TRUE(engine->rack.GetSlot(0)->usedPrograms.empty());
    engine->LoadOutputConfiguration();
    EXPECT_TRUE(std::filesystem::exists(scratch / "default/outputs_def.cfg"));
    EXPECT_EQ(OutputLayout(engine->rack), "0:2/-1 1:2/-1 2:6/-1 3:2/0 4:2/1 5:2/2 6:2/3 ");

    // A default multi with an instrument loads into every new instance.
    AddInstrument(*engine, 2 * 128)->EnsureGroup();
    // Replaces the empty multi written above. Rack addresses are slot * 128 + program, so 2 * 128
    // is program 0 of slot 2.
    ASSERT_TRUE(engine->SaveDefaultMulti(true));
    auto next = MakeEngine();
    next->InitDefaultMulti();
    EXPECT_NE(next->rack.GetInstrument(2 * 128), nullptr);
    EXPECT_TRUE(capture.messages.empty());
}

// One saved configuration and the layout a load must make of it. A null function skips its step:
// without a layout the default outputs are saved, without a byte edit the file stays as written.
struct OutputCase {
    const char* name;
    // Changes the saved configuration's outputs, or its file bytes.
    std::function<void(InstrumentRack&)> layout;
    std::function<void(std::string&)> bytes;
    const char* expected;
};

// One engine saves and a fresh one loads, so the layout can reach the second engine through the
// file alone.
TEST(DefaultMulti, LoadedOutputConfigurationsAreNormalised)
{
    ScratchFolder scratch;
    InstallFolder install(scratch.Path());
    // Makes a layout function that gives the listed channels aux indices 0, 1, 2 and so on. The
    // list is captured by value because the function is called long after this lambda has
    // returned.
    auto aux = [](std::vector<int> channels) {
        return [channels](InstrumentRack& rack) {
            // The outputs are stored up to the first unused one: mono outputs
            // fill the channels before the first aux output.
            rack.ResetOutputChannels();
            for (int c = 0; c < channels.front(); ++c)
                rack.outputs[c].numChannels = 1;
            int index = 0;
            for (int c : channels) {
                // Channel 11 is made mono to show that a stored aux output keeps its width while
                // the added ones are stereo: aux({10, 11}) loads as 10:2/0 and 11:1/1, followed by
                // 12:2/2 and 13:2/3.
                rack.outputs[c].numChannels = int16_t(c == 11 ? 1 : 2);
                rack.outputs[c].auxIdx = int16_t(index++);
            }
        };
    };
    // Outputs 0 and 1 are stereo and output 2 has six channels, none of them aux; four stereo aux
    // outputs follow at 3 to 6. The cases hold pointers into this string, so it has to outlive
    // them.
    const std::string builtIn = "0:2/-1 1:2/-1 2:6/-1 3:2/0 4:2/1 5:2/2 6:2/3 ";
    const OutputCase cases[] = {
        {"the built-in layout", nullptr, nullptr, builtIn.c_str()},
        {"four aux outputs at 3..6 are kept", aux({3, 4, 5, 6}), nullptr, "0:1/-1 1:1/-1 2:1/-1 3:2/0 4:2/1 5:2/2 6:2/3 "},
        {"aux outputs at 10 and 11 get two more", aux({10, 11}), nullptr, "0:1/-1 1:1/-1 2:1/-1 3:1/-1 4:1/-1 5:1/-1 6:1/-1 7:1/-1 8:1/-1 9:1/-1 10:2/0 11:1/1 12:2/2 13:2/3 "},
        {"outputs behind the aux outputs are cleared",
         [](InstrumentRack& rack) {
             rack.ResetOutputChannels();
             rack.outputs[0].numChannels = 2;
             // Six aux outputs, with indices 0 to 5 on channels 1 to 6. Normalising keeps indices
             // 0 to 3, so channels 5 and 6 are missing from the expected layout.
             for (int c = 1; c < 7; ++c) {
                 rack.outputs[c].numChannels = 2;
                 rack.outputs[c].auxIdx = int16_t(c - 1);
             }
         },
         nullptr, "0:2/-1 1:2/0 2:2/1 3:2/2 4:2/3 "},
        {"byte-reversed header words", nullptr,
         [](std::string& b) {
             // These two words are 0x110fa673 and 0x00011000 with their bytes reversed, the magic
             // and version that UnreadableFilesAreKeptBesideTheNewOnes checks in a rewritten file.
             // The rest of the file stays as saved.
             StoreU32(reinterpret_cast<unsigned char*>(b.data()), 0x73a60f11);
             StoreU32(reinterpret_cast<unsigned char*>(b.data()) + 4, 0x00100100);
         },
         builtIn.c_str()},
    };
    std::string file = scratch / "default/outputs_def.cfg";
    for (const OutputCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto engine = MakeEngine();
        engine->rack.SetDefaultOutputs();
        if (c.layout)
            c.layout(engine->rack);
        engine->SaveOutputConfiguration();
        if (c.bytes) {
            std::string bytes = ReadBytes(file);
            c.bytes(bytes);
            WriteBytes(file, bytes);
        }
        // Taken after the byte edit, so the comparison below shows that normalising changes the
        // rack in memory and leaves the file alone, even when outputs were added or cleared.
        std::string saved = ReadBytes(file);
        auto loaded = MakeEngine();
        loaded->LoadOutputConfiguration();
        EXPECT_EQ(OutputLayout(loaded->rack), c.expected);
        EXPECT_EQ(ReadBytes(file), saved) << "an accepted file is not rewritten";
    }

}

// Insert effects of the outputs never survive a load of the configuration,
// and the outputs cleared behind the four aux outputs take the levels of a
// new output.
TEST(DefaultMulti, LoadedOutputConfigurationsDropInsertsAndClearWhatFollowsTheAuxOutputs)
{
    ScratchFolder scratch;
    InstallFolder install(scratch.Path());
    auto engine = MakeEngine();
    engine->rack.ResetOutputChannels();
    for (int c = 0; c < 7; ++c) {
        engine->rack.outputs[c].numChannels = 2;
        // Output 0 is no aux, and outputs 1 to 6 take indices 0 to 5, so the load has two surplus
        // aux outputs, 5 and 6, to clear.
        engine->rack.outputs[c].auxIdx = int16_t(c == 0 ? -1 : c - 1);
        engine->rack.outputs[c].volume = 0.5f;
    }
    // One insert sits on an output that is kept and one on an output that is cleared, so a load
    // that emptied just the cleared outputs would fail here.
    engine->rack.outputs[0].effects[1].effectType = 5;
    engine->rack.outputs[6].effects[0].effectType = 5;
    engine->SaveOutputConfiguration();
    auto loaded = MakeEngine();
    loaded->LoadOutputConfiguration();
    EXPECT_EQ(OutputLayout(loaded->rack), "0:2/-1 1:2/0 2:2/1 3:2/2 4:2/3 ");
    for (int c = 0; c < 7; ++c) {
        SCOPED_TRACE(c);
        // Outputs 0 to 4 keep the saved 0.5. Outputs 5 and 6 lie behind the fourth aux output and
        // go back to 1.0.
        EXPECT_FLOAT_EQ(loaded->rack.outputs[c].volume, c < 5 ? 0.5f : 1.0f);
        for (const EffectSlot& slot : loaded->rack.outputs[c].effects)
            EXPECT_TRUE(slot.IsEmpty());
    }
}

TEST(DefaultMulti, ALinkInItsPlaceLoadsTheFileItLeadsToWithTheSamplesBesideIt)
{
    ScratchFolder scratch;
    InstallFolder install(scratch.Path());
    std::string library = scratch / "library";
    std::filesystem::create_directories(library);
    std::vector<std::string> wavs = WriteTestWavs(scratch.Path(), 2, 1000, 44100, 1);
    // An instrument and a multi, each saved with copies of its samples
    // beside it, so that they refer to them relatively.
    {
        auto source = MakeEngine();
        Instrument* in = AddInstrument(*source, 3 * 128);
        in->EnsureGroup();
        for (const std::string& wav : wavs)
            ASSERT_EQ(source->LoadZoneSample(3 * 128, in->AddZone(0), NativePath(wav), Path(), false, true, true),
                      ZoneSampleLoaded);
        // The first argument selects slot 3 for the instrument file, and -1 selects the whole rack
        // for the multi. The multi therefore brings the instrument back in slot 3, while the
        // instrument file carries it alone.
        ASSERT_EQ(source->SavePatchFile(3, NativePath(library + "/piano.vqi"), Path(), 1, false, true, 0, false), 0);
        ASSERT_EQ(source->SavePatchFile(-1, NativePath(library + "/set.vqm"), Path(), 1, false, true, -1, false), 0);
    }
    // With the first wavs gone, the samples can be loaded only from the copies beside the saved
    // files.
    for (const std::string& wav : wavs)
        std::filesystem::remove(wav);
    std::string link = scratch / "default/vantrel_def.vqm";
    for (const char* target : {"piano.vqi", "set.vqm"}) {
        SCOPED_TRACE(target);
        // Removing a link leaves its target in place, and removing a missing one is no error, so
        // this also serves the first round.
        std::filesystem::remove(link);
        std::filesystem::create_symlink(library + "/" + target, link);
        MessageCapture capture;
        auto engine = MakeEngine();
        engine->InitDefaultMulti();
        // The layout is read after the multi, so a slot that was loaded before its output had its
        // final width has to be refitted; the channel count checks below depend on this order.
        engine->LoadOutputConfiguration();
        // An instrument goes into the first slot, a multi where it was.
        int32_t slot = std::string(target) == "piano.vqi" ? 0 : 3;
        Instrument* loaded = engine->rack.GetInstrument(slot * 128);
        ASSERT_NE(loaded, nullptr);
        ASSERT_EQ(loaded->zones.size(), 2u);
        std::string stem = std::string(target).substr(0, std::string(target).find('.'));
        for (const Zone* zone : loaded->zones) {
            ASSERT_NE(zone->sample, nullptr);
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test: the sample must lie in the library's "piano Samples" or "set Samples" folder
            // and not beside the link.
            EXPECT_EQ(zone->sample->filePath.ToNativeText().rfind(library + "/" + stem + " Samples/", 0), 0u)
                << zone->sample->filePath.ToNativeText();
        }
        // Its slot mixes for the output it plays through, read after it.
        const InstrumentSlot& loadedSlot = *engine->rack.GetSlot(slot);
        EXPECT_EQ(loadedSlot.channelCount, engine->rack.outputs[loadedSlot.currentOutput].numChannels);
        EXPECT_GT(loadedSlot.channelCount, 0);
        EXPECT_TRUE(std::filesystem::is_symlink(link)) << "a loaded default multi stays as it is";
        EXPECT_TRUE(capture.messages.empty());
    }
}

// The files of the default folder in the order of their names.
std::vector<std::string> DefaultFolderNames(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // A directory iterator gives its entries in no specified order, so they are sorted before
    // being compared with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

// The damage edits the bytes of a validly saved file. There is no expected value because every
// case must end the same way: the old file kept, a new one written and a message shown.
struct UnreadableCase {
    const char* name;
    std::function<void(std::string&)> damage;
};

TEST(DefaultMulti, UnreadableFilesAreKeptBesideTheNewOnes)
{
    auto word = [](std::string& b, std::size_t at, uint32_t value) {
        StoreU32(reinterpret_cast<unsigned char*>(b.data()) + at, value);
    };
    // The first case stores a version one above the current one at byte 46. The second keeps the
    // first 170 bytes and adds whole compressed data whose text stops inside a tag, so the fault
    // shows up in parsing. The third cuts the compressed data itself short.
    const UnreadableCase multiCases[] = {
        {"written for a newer reader", [&](std::string& b) { word(b, 46, GetFileHeaderVersion() + 1); }},
        {"its text cut", [](std::string& b) { b = b.substr(0, 170) + Compress("<?xml version=\"1.0\"?>\n<V2_Bank name"); }},
        {"its compressed data damaged", [](std::string& b) { b.resize(b.size() - 6); }},
    };
    for (const UnreadableCase& c : multiCases) {
        SCOPED_TRACE(c.name);
        // Each multi case has its own folder, so the numbering starts afresh: the planted file
        // takes .bad-1 and the kept one must become .bad-2 every time.
        ScratchFolder scratch;
        InstallFolder install(scratch.Path());
        std::string multi = scratch / "default/vantrel_def.vqm";
        {
            auto engine = MakeEngine();
            // The instrument in slot 5 tells the two multis apart: if the damaged file were loaded
            // after all, slot 5 would not be empty.
            AddInstrument(*engine, 5 * 128)->EnsureGroup();
            ASSERT_TRUE(engine->SaveDefaultMulti(true));
        }
        std::string bytes = ReadBytes(multi);
        c.damage(bytes);
        WriteBytes(multi, bytes);
        // Someone else's file under the first name a kept file would take.
        WriteBytes(multi + ".bad-1", "not ours");
        MessageCapture capture;
        auto engine = MakeEngine();
        engine->InitDefaultMulti();
        EXPECT_EQ(ReadBytes(multi + ".bad-2"), bytes) << "the user's file is kept whole";
        EXPECT_EQ(ReadBytes(multi + ".bad-1"), "not ours");
        ASSERT_FALSE(capture.messages.empty());
        // The last message is the one that must name the kept file, since the loader may have
        // shown its own error before it.
        EXPECT_NE(capture.messages.back().find(multi + ".bad-2"), std::string::npos) << capture.messages.back();
        // The new default multi is the empty one, and it is read again.
        EXPECT_TRUE(engine->rack.GetSlot(5)->usedPrograms.empty());
        auto next = MakeEngine();
        EXPECT_TRUE(next->LoadDefaultMulti(false));
        // Comparing the whole folder also catches stray files, such as a second kept copy.
        EXPECT_EQ(DefaultFolderNames(scratch / "default"),
                  (std::vector<std::string>{"vantrel_def Samples", "vantrel_def.vqm", "vantrel_def.vqm.bad-1",
                                            "vantrel_def.vqm.bad-2"}));
    }

    // Output configurations of another version, cut or damaged.
    ScratchFolder scratch;
    // The output cases share one folder, unlike the multi cases, so their kept files count up from
    // .bad-1 to .bad-4.
    InstallFolder install(scratch.Path());
    const std::string builtIn = "0:2/-1 1:2/-1 2:6/-1 3:2/0 4:2/1 5:2/2 6:2/3 ";
    // The magic is the word at byte 0 and the version the word at byte 4. A cut to 5 bytes leaves
    // the magic whole but just one byte of the version.
    const UnreadableCase outputCases[] = {
        {"another version", [&](std::string& b) { word(b, 4, 0x00011001); }},
        {"another magic", [&](std::string& b) { word(b, 0, 0x12345678); }},
        {"cut inside its header", [](std::string& b) { b.resize(5); }},
        {"its compressed data damaged", [](std::string& b) { b.resize(b.size() - 6); }},
    };
    std::string outputs = scratch / "default/outputs_rtas.cfg";
    int kept = 0;
    for (const UnreadableCase& c : outputCases) {
        SCOPED_TRACE(c.name);
        {
            auto engine = MakeEngine();
            // The file name belongs to the engine, so it is set before the save here and again
            // before the load below; otherwise the two would not meet at the same file.
            engine->outputConfigFileName = String("outputs_rtas.cfg");
            engine->rack.SetDefaultOutputs();
            // The built-in layout has no output 7. If anything of the damaged file were taken
            // over, "7:2/-1 " would appear in the loaded layout.
            engine->rack.outputs[7].numChannels = 2;
            engine->SaveOutputConfiguration();
        }
        std::string bytes = ReadBytes(outputs);
        c.damage(bytes);
        WriteBytes(outputs, bytes);
        MessageCapture capture;
        auto engine = MakeEngine();
        engine->outputConfigFileName = String("outputs_rtas.cfg");
        engine->LoadOutputConfiguration();
        EXPECT_EQ(OutputLayout(engine->rack), builtIn);
        std::string keptName = outputs + ".bad-" + std::to_string(++kept);
        EXPECT_EQ(ReadBytes(keptName), bytes) << "the user's file is kept whole";
        // Damaged text has had the loader's own message first.
        ASSERT_FALSE(capture.messages.empty());
        EXPECT_NE(capture.messages.back().find(keptName), std::string::npos) << capture.messages.back();
        std::string rewritten = ReadBytes(outputs);
        ASSERT_GE(rewritten.size(), 8u);
        EXPECT_EQ(LoadU32(reinterpret_cast<const unsigned char*>(rewritten.data()), false), 0x110fa673u);
        EXPECT_EQ(LoadU32(reinterpret_cast<const unsigned char*>(rewritten.data()) + 4, false), 0x00011000u);
    }
    EXPECT_EQ(DefaultFolderNames(scratch / "default"),
              (std::vector<std::string>{"outputs_rtas.cfg", "outputs_rtas.cfg.bad-1", "outputs_rtas.cfg.bad-2",
                                        "outputs_rtas.cfg.bad-3", "outputs_rtas.cfg.bad-4"}));
}

// What a message box found when it was shown over a damaged layout's read.
struct ShownOverLayout {
    std::string text;
    int icon;
    bool engineSuspended;
    bool rebuildsFree;
};
// The presenter is a plain function pointer and can capture nothing, so it reaches the engine and
// its records through these globals. The engine must be set before a message can arrive.
Engine* layoutEngine = nullptr;
std::vector<ShownOverLayout> shownOverLayout;

// Stands in for the message box: it records the engine's state at the moment of showing and
// answers with the default button, so the load goes on without a user.
int PresentOverLayout(const char*, const char* text, const int*, int, int defaultButton, int icon)
{
    bool rebuildsFree = false;
    // Another thread's try, since the lock is recursive.
    std::thread([&] {
        // A failed try means that some other thread, such as the one showing the box, holds the
        // rebuild lock. The join makes the result ready before it is recorded.
        if (layoutEngine->rebuildMutex.try_lock()) {
            rebuildsFree = true;
            layoutEngine->rebuildMutex.unlock();
        }
    }).join();
    shownOverLayout.push_back({text, icon, layoutEngine->IsSuspended(), rebuildsFree});
    return defaultButton;
}

TEST(DefaultMulti, ADamagedLayoutsMessageWaitsForNoHeldEngine)
{
    ScratchFolder scratch;
    InstallFolder install(scratch.Path());
    std::string outputs = scratch / "default/outputs_def.cfg";
    {
        auto engine = MakeEngine();
        engine->rack.SetDefaultOutputs();
        engine->SaveOutputConfiguration();
    }
    std::string bytes = ReadBytes(outputs);
    // The cut leaves the header whole, so the load gets as far as parsing the text and shows its
    // parse error before the kept file is reported.
    bytes.resize(bytes.size() - 6);
    WriteBytes(outputs, bytes);
    auto engine = MakeEngine();
    layoutEngine = engine.get();
    shownOverLayout.clear();
    // Installed after the save, so that only the load's messages are recorded, and taken out again
    // before the first assertion, which could leave the test early.
    OV::GP::SetMessagePresenter(&PresentOverLayout);
    engine->LoadOutputConfiguration();
    OV::GP::SetMessagePresenter(nullptr);
    // The parse error first, then the note of the kept file: both while the
    // engine runs and the rebuilds are free, so that the user's time at the
    // box silences nothing and holds no rebuild.
    ASSERT_EQ(shownOverLayout.size(), 2u);
    EXPECT_EQ(shownOverLayout[0].text.rfind("ERROR parsing input file at line ", 0), 0u) << shownOverLayout[0].text;
    EXPECT_EQ(shownOverLayout[0].icon, OV::GP::IconStop);
    for (const ShownOverLayout& shown : shownOverLayout) {
        SCOPED_TRACE(shown.text);
        EXPECT_FALSE(shown.engineSuspended);
        EXPECT_TRUE(shown.rebuildsFree);
    }
    // The load must also leave the engine running once it has returned, not just while the boxes
    // are shown.
    EXPECT_FALSE(engine->IsSuspended());
}

} // namespace
