// The host's state image: written and restored it gives the same multi;
// images that are empty, short, of another kind, cut or malformed, and
// images whose samples are missing, leave the rack as it was, are reported
// as not restored and tell the user why.
#include "engine/core/GuiServices.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentSlot.h"
#include "engine/model/Zone.h"
#include "samples/core/Sample.h"
#include "formats/PatchFileLayer.h"
#include "formats/containers/QuickSearchDatabase.h"
#include "gp/src/Common/MessageBox.h"
#include "gp/src/Files/PatchHeader.h"
#include "tests/engine/EngineFixture.h"
#include "tests/formats/PatchFixtures.h"
#include "tests/formats/RandomModel.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/Commands.h"
#include "tests/support/ExternalTools.h"
#include "VantrelUI/base/Dialogs/FileDialogRequest.h"
#include "VantrelUI/base/Preferences.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// The address -1 asks for the whole multi, another value for the instrument at that address. The
// bytes are copied out at once, so a test can hold one image while it asks for the next. A size of
// 0 or less, or a null pointer, gives an empty string.
std::string StateImage(Engine& engine, int32_t address)
{
    const uint8_t* data = nullptr;
    int32_t size = engine.WriteStateStream(address, data);
    return size > 0 && data != nullptr ? std::string(reinterpret_cast<const char*>(data), std::size_t(size)) : "";
}

// The length comes from the string, so zero bytes inside the image are passed on. An empty image
// arrives as size 0 with a pointer that is not null; the null pointer is tried separately, at the
// end of the damaged images.
bool Restore(Engine& engine, const std::string& image)
{
    return engine.LoadState(reinterpret_cast<const uint8_t*>(image.data()), int32_t(image.size()));
}

TEST(StateChunk, WrittenAndRestoredGivesTheSameMulti)
{
    InstallPatchFileServices();
    ScratchFolder scratch;
    std::vector<std::string> samples = WriteTestWavs(scratch.Path(), 4, 3000, 44100, 1);
    RandomModelOptions options;
    options.textBytes = AllTextBytes();
    MessageCapture capture;
    auto source = MakeEngine();
    FillRandomMulti(*source, 3, samples, options);
    std::string image = StateImage(*source, -1);
    // The header fills the first 170 bytes, so a longer image has text behind it. This has to be
    // an ASSERT, because substr(170) below throws when the string is shorter than that.
    ASSERT_GT(image.size(), 170u);
    ContainerFileHeader header;
    ASSERT_TRUE(ContainerFileHeader::Recognise(reinterpret_cast<const unsigned char*>(image.data()), header));
    EXPECT_EQ(header.patchKind, MultiKind);
    EXPECT_EQ(header.lineCount, 0);
    EXPECT_EQ(header.minReaderVersion, 0u);
    EXPECT_EQ(header.creationTime, 0u) << "the same state gives the same bytes";
    EXPECT_EQ(header.libraryID, uint16_t(source->rack.libraryID));

    auto restored = MakeEngine();
    // An address is the slot times 128 plus the program, so 40 * 128 = 5120 is slot 40, program 0.
    // The rack is not empty before the restore, so one that merely added the state to what is
    // there would leave this instrument behind.
    AddInstrument(*restored, 40 * 128)->EnsureGroup();
    EXPECT_TRUE(Restore(*restored, image));
    EXPECT_TRUE(SameText(DumpRack(*restored), DumpRack(*source)));
    // Here the restored rack is written in its turn. Only the bytes from 170 on are compared, so a
    // difference in the headers would not fail this line.
    EXPECT_EQ(StateImage(*restored, -1).substr(170), image.substr(170)) << "the same text again";
    EXPECT_TRUE(capture.messages.empty());

    // One instrument's image, and that of an address without one.
    Instrument* in = AddInstrument(*source, 50 * 128 + 3);
    in->EnsureGroup();
    std::string one = StateImage(*source, 50 * 128 + 3);
    std::string none = StateImage(*source, 51 * 128);
    // An address without an instrument still gives an image and not an empty string: a header
    // followed by the compressed XML declaration alone. The last check therefore asks whether the
    // real instrument added anything to that minimum.
    EXPECT_EQ(none.substr(170), Compress(XmlDeclaration));
    EXPECT_GT(one.size(), none.size());
}

TEST(StateChunk, DamagedImagesLeaveTheRackAsItWas)
{
    InstallPatchFileServices();
    ScratchFolder scratch;
    std::vector<std::string> samples = WriteTestWavs(scratch.Path(), 2, 3000, 44100, 1);
    RandomModelOptions options;
    options.textBytes = XmlTextBytes();
    auto source = MakeEngine();
    FillRandomMulti(*source, 4, samples, options);
    std::string image = StateImage(*source, -1);
    std::string text = XmlDeclaration + "<V2_Multi name=\"x\" version=\"0.96\"><Parameters>";
    std::string wrongMagic = image;
    // One flipped bit at offset 10 lies inside the header, and the text behind it stays intact, so
    // this chunk can only be refused for its header.
    wrongMagic[10] ^= 0x40;
    // The cuts at 169 and 170 bytes lie on either side of the header's end. The last case gives
    // its literal the length 10, since it holds zero bytes and would otherwise stop at the first,
    // after 4 bytes; with 200 more it is 210 bytes long and so is not refused for being shorter
    // than a header.
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"shorter than its header", image.substr(0, 169)},
        {"header only", image.substr(0, 170)},
        {"wrong mark", wrongMagic},
        {"an instrument, not a multi", PatchImage({}, image.substr(170))},
        {"cut", image.substr(0, image.size() / 2)},
        {"malformed", PatchImage({.kind = MultiKind}, text)},
        {"first generation", std::string("\x01\xef\x85\xab\0\0\0\0\x64\0", 10) + std::string(200, 'x')},
    };
    MessageCapture capture;
    auto engine = MakeEngine();
    // Filled with 9 where the source of the images was filled with 4, so that a chunk that got
    // into the rack would show in the dump. The dump is taken once and the engine is shared by the
    // cases, so a change made by one of them also fails those after it.
    FillRandomMulti(*engine, 9, samples, options);
    std::string before = DumpRack(*engine);
    for (const auto& [name, chunk] : cases) {
        SCOPED_TRACE(name);
        // Cleared for each chunk, or the message of the case before would satisfy the checks
        // below.
        capture.messages.clear();
        EXPECT_FALSE(Restore(*engine, chunk));
        EXPECT_TRUE(SameText(DumpRack(*engine), before));
        // A refused load must also end any suspension it began, not just leave the rack unchanged.
        EXPECT_FALSE(engine->IsSuspended());
        ASSERT_FALSE(capture.messages.empty());
        // Only the last message is compared, since a case may report something more specific
        // first.
        EXPECT_EQ(capture.messages.back(), "The saved state of the plug-in could not be read.");
    }
    EXPECT_FALSE(engine->LoadState(nullptr, 0));
    EXPECT_TRUE(SameText(DumpRack(*engine), before));

    // A newer version says so.
    capture.messages.clear();
    // The required reader version is one above the version this build writes, the smallest step
    // that must be refused.
    EXPECT_FALSE(Restore(*engine, PatchImage({.kind = MultiKind, .minReaderVersion = GetFileHeaderVersion() + 1},
                                             image.substr(170))));
    // Exactly one message means that the general one about an unreadable state does not follow.
    // The rfind with position 0 below looks at the very start of the text, so it tests for a
    // prefix and leaves the rest of the wording open.
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].rfind("This patch was generated by a newer version of Vantrel.", 0), 0u);
    EXPECT_TRUE(SameText(DumpRack(*engine), before));
}

// The volatile-samples question answered as scripted and the folder chooser
// answering with the scripted folder (empty: cancelled), both recorded.
struct VolatileScript {
    // The presenters are plain functions that get no pointer to a script, so the script and its
    // records are static. Two scripts alive at once would overwrite each other; each new one
    // starts with empty records.
    static int answer;
    static std::string folder;
    static std::vector<std::string> questions;
    static std::vector<std::string> chooserTitles;
    static int Answer(const char*, const char* text, const int* buttons, int count, int defaultButton, int icon)
    {
        EXPECT_EQ(std::vector<int>(buttons, buttons + count),
                  (std::vector<int>{OV::GP::AnswerYes, OV::GP::AnswerNo}));
        // defaultButton is an index into buttons and not an answer itself, hence the look-up.
        EXPECT_EQ(buttons[defaultButton], OV::GP::AnswerYes);
        EXPECT_EQ(icon, OV::GP::IconQuestion);
        questions.push_back(text);
        return answer;
    }
    static bool Choose(FileDialogRequest& request, const Path&)
    {
        EXPECT_EQ(request.mode, FileDialogRequest::FolderBrowser);
        // The request took the user's last save choices.
        EXPECT_EQ(request.absoluteSamplePaths, bool(GetPreferences().saveDlgAbsolutePaths));
        EXPECT_EQ(request.saveMode, int32_t(GetPreferences().saveDlgMode));
        // A title without text is recorded as an empty string, because building a std::string from
        // a null pointer is undefined.
        chooserTitles.push_back(request.title.Text() != nullptr ? request.title.Text() : "");
        if (folder.empty())
            return false;
        request.result = NativePath(folder);
        request.result.MakeFolder();
        return true;
    }
    VolatileScript(int scripted, std::string chosen)
    {
        // The answers are set and the old records cleared before the presenters are installed, so
        // the first question already meets the new script.
        answer = scripted;
        folder = std::move(chosen);
        questions.clear();
        chooserTitles.clear();
        OV::GP::SetMessagePresenter(&Answer);
        FileDialogRequest::SetPresenter(&Choose);
    }
    ~VolatileScript()
    {
        // Both presenters are taken out again, so questions asked after this scope no longer reach
        // the script. The records are static and stay readable until the next script clears them.
        OV::GP::SetMessagePresenter(nullptr);
        FileDialogRequest::SetPresenter(nullptr);
    }
};
int VolatileScript::answer = 0;
std::string VolatileScript::folder;
std::vector<std::string> VolatileScript::questions;
std::vector<std::string> VolatileScript::chooserTitles;

// Samples imported into the temporary folder (volatile) are re-saved into a
// folder the user picks, under unique names, and the image refers to the new
// files; answering no, or cancelling the chooser, leaves their zones out of
// the image, and they stay volatile, so the next image asks again.
TEST(StateChunk, VolatileSamplesAreResavedOrLeftOut)
{
    InstallPatchFileServices();
    ScratchFolder scratch;
    for (const char* folder : {"a", "b", "c", "chosen"})
        std::filesystem::create_directories(scratch / folder);
    std::vector<std::string> sources;
    for (const char* folder : {"a", "b", "c"}) {
        std::vector<std::string> written = WriteTestWavs(scratch / folder, 3, 500, 44100, 1);
        // Each folder keeps a different one of its three files: number 0 for a, 1 for b and 2 for
        // c. The ones from a and b both become kick.wav, which makes the clash of names that the
        // re-save has to resolve; c holds plain.wav.
        std::string named = scratch / folder + std::string(folder[0] == 'c' ? "/plain.wav" : "/kick.wav");
        std::filesystem::rename(written[std::size_t(folder[0] - 'a')], named);
        sources.push_back(named);
    }
    const std::string question =
        "Vantrel 2: the patch contains volatile samples from a previous import!\nDo you want to re-save the affected "
        "samples? \n\n(Choosing no will NOT save the respective zones!)";
    struct Case {
        const char* name;
        int answer;
        const char* folder;
        bool resaved;
    };
    // An empty folder stands for a cancelled chooser. The case that answers no names a folder all
    // the same, so a re-save that ignored the answer would have somewhere to write and would be
    // noticed.
    const Case cases[] = {
        {"no", OV::GP::AnswerNo, "chosen", false},
        {"yes, chooser cancelled", OV::GP::AnswerYes, "", false},
        {"yes, a folder chosen", OV::GP::AnswerYes, "chosen", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto engine = MakeEngine();
        Instrument* in = AddInstrument(*engine, 5 * 128);
        in->EnsureGroup();
        for (const std::string& source : sources)
            ASSERT_EQ(engine->LoadZoneSample(5 * 128, in->AddZone(0), NativePath(source), Path(), false, true, true),
                      ZoneSampleLoaded);
        // The zones follow the order of sources, so the two kick.wav samples are marked volatile
        // by hand. The third, plain.wav, stays as it is and must be in the image whatever the user
        // answers.
        in->zones[0]->sample->isVolatile = 1;
        in->zones[1]->sample->isVolatile = 1;
        std::string image;
        {
            VolatileScript script(c.answer, c.folder[0] != 0 ? scratch / c.folder : "");
            image = StateImage(*engine, -1);
            // Two volatile samples lead to a single question, and the chooser below may open only
            // after a yes.
            EXPECT_EQ(VolatileScript::questions, std::vector<std::string>{question});
            EXPECT_EQ(VolatileScript::chooserTitles,
                      c.answer == OV::GP::AnswerYes ? std::vector<std::string>{"choose folder for re-saved samples"}
                                                    : std::vector<std::string>{});
            // Asked again exactly while samples are volatile.
            StateImage(*engine, -1);
            // The records run on over both calls: 1 when the first call re-saved the samples and
            // the second had nothing to ask, 2 when they were still volatile.
            EXPECT_EQ(VolatileScript::questions.size(), c.resaved ? 1u : 2u);
        }
        EXPECT_EQ(in->zones[0]->sample->isVolatile == 0, c.resaved);
        EXPECT_EQ(in->zones[1]->sample->isVolatile == 0, c.resaved);
        auto restored = MakeEngine();
        {
            MessageCapture capture;
            ASSERT_TRUE(Restore(*restored, image));
            EXPECT_TRUE(capture.messages.empty());
        }
        const Instrument& back = *restored->rack.GetInstrument(5 * 128);
        std::vector<std::string> files;
        for (const Zone* zone : back.zones)
            files.push_back(zone->sample->filePath.ToNativeText());
        if (c.resaved) {
            // The first sample keeps its name and the second gets kick_1.wav. The third zone still
            // names its own source, since a sample that is not volatile is not copied. The byte
            // comparisons below make sure that the two copies were not swapped.
            EXPECT_EQ(files, (std::vector<std::string>{scratch / "chosen/kick.wav", scratch / "chosen/kick_1.wav",
                                                       sources[2]}));
            EXPECT_EQ(ReadBytes(scratch / "chosen/kick.wav"), ReadBytes(sources[0]));
            EXPECT_EQ(ReadBytes(scratch / "chosen/kick_1.wav"), ReadBytes(sources[1]));
            EXPECT_EQ(in->zones[1]->sample->filePath.ToNativeText(), scratch / "chosen/kick_1.wav");
        } else {
            // Only the zone of plain.wav comes back from the image, while the playing instrument
            // keeps its volatile samples with the paths they were imported from.
            EXPECT_EQ(files, std::vector<std::string>{sources[2]});
            EXPECT_EQ(in->zones[0]->sample->filePath.ToNativeText(), sources[0]);
        }
        // The folder is made afresh, so that no case starts with files left by an earlier one.
        std::filesystem::remove_all(scratch / "chosen");
        std::filesystem::create_directories(scratch / "chosen");
    }
}

// Two zones of one imported file whose samples are two objects (a reload
// that failed leaves the retired one beside the fresh load): the re-save
// writes the file once and both zones, and the image, name that copy; the
// next image asks no more. When the copy is gone before it is loaded, both
// samples stay volatile with the imported file, and the next image asks
// again.
TEST(StateChunk, TwoSamplesOfOneVolatileFileAreResavedTogether)
{
    InstallPatchFileServices();
    const struct {
        const char* name;
        bool copyGone;
    } cases[] = {{"the copy loads", false}, {"the copy is gone before it loads", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder scratch;
        std::filesystem::create_directories(scratch / "chosen");
        const std::string source = WriteTestWavs(scratch.Path(), 1, 500, 44100, 1).at(0);
        // The copy is expected under the source's own file name, as the chosen folder starts empty
        // and nothing clashes.
        const std::string copy = scratch / ("chosen/" + std::filesystem::path(source).filename().string());
        auto engine = MakeEngine();
        Instrument* in = AddInstrument(*engine, 5 * 128);
        in->EnsureGroup();
        for (int k = 0; k < 2; ++k) {
            ASSERT_EQ(engine->LoadZoneSample(5 * 128, in->AddZone(0), NativePath(source), Path(), false, true, true),
                      ZoneSampleLoaded);
            in->zones.back()->sample->isVolatile = 1;
            // Retiring the sample after each load keeps the next load of the same path from
            // sharing it. The ASSERT after the loop checks that two objects really came of it,
            // without which the test would prove nothing.
            engine->samplePool.Retire(in->zones.back()->sample);
        }
        ASSERT_NE(in->zones[0]->sample, in->zones[1]->sample);
        // The reload of the written copies runs suspended.
        if (c.copyGone)
            engine->SetSuspensionStartHook([&] { std::filesystem::remove(copy); });
        std::string image;
        {
            VolatileScript script(OV::GP::AnswerYes, scratch / "chosen");
            // This first image is the one restored below; the second call is there only to see
            // whether the question comes again.
            image = StateImage(*engine, -1);
            StateImage(*engine, -1);
            EXPECT_EQ(VolatileScript::questions.size(), c.copyGone ? 2u : 1u);
        }
        // The hook is removed once both images are written, so a later suspension cannot delete
        // the copy.
        engine->SetSuspensionStartHook({});
        const std::string named = c.copyGone ? source : copy;
        if (!c.copyGone) {
            EXPECT_EQ(ReadBytes(copy), ReadBytes(source));
        }
        for (const Zone* zone : in->zones) {
            EXPECT_EQ(zone->sample->isVolatile, c.copyGone ? 1 : 0);
            EXPECT_EQ(zone->sample->filePath.ToNativeText(), named);
        }
        // Where the copy was deleted only the source's zones are checked, and the image is not
        // restored.
        if (c.copyGone)
            continue;
        auto restored = MakeEngine();
        ASSERT_TRUE(Restore(*restored, image));
        const Instrument& back = *restored->rack.GetInstrument(5 * 128);
        ASSERT_EQ(back.zones.size(), 2u);
        for (const Zone* zone : back.zones) {
            ASSERT_NE(zone->sample, nullptr);
            EXPECT_EQ(zone->sample->filePath.ToNativeText(), copy);
        }
    }
}

// Without an editor there is no dialog to decide, so one missing file is enough to refuse the
// whole state. The list of missing samples is still filled, and a single message names the file.
TEST(StateChunk, MissingSamplesWithoutAnEditorLoadNothing)
{
    InstallPatchFileServices();
    ScratchFolder scratch;
    std::vector<std::string> samples = WriteTestWavs(scratch.Path(), 2, 3000, 44100, 1);
    RandomModelOptions options;
    options.textBytes = XmlTextBytes();
    auto source = MakeEngine();
    FillRandomMulti(*source, 6, samples, options);
    std::string image = StateImage(*source, -1);
    // Deleted only after the image was written, so the image still refers to it.
    std::filesystem::remove(samples[1]);
    auto engine = MakeEngine();
    AddInstrument(*engine, 3 * 128)->EnsureGroup();
    std::string before = DumpRack(*engine);
    MessageCapture capture;
    EXPECT_FALSE(Restore(*engine, image));
    EXPECT_TRUE(SameText(DumpRack(*engine), before));
    EXPECT_FALSE(engine->MissingSamples().empty());
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_NE(capture.messages[0].find(samples[1]), std::string::npos) << capture.messages[0];
}

// An editor whose missing-samples dialog records what it was shown and
// gives a chosen answer.
class StateRestoreEditor final : public GuiServices {
public:
    SamplesMissingResult ShowSamplesMissing(const Path& folder, MissingSampleList& list, bool) override
    {
        // The folder and the number of entries are noted, and the list is left unchanged, so the
        // dialog offers no replacement file and its answer alone decides.
        shownFolder = folder.ToNativeText();
        shownEntries = list.size();
        return answer;
    }
    SamplesMissingResult answer = SkipMissing;
    std::string shownFolder;
    std::size_t shownEntries = 0;
};

// Kept outside the test so that the function given to SearchLocationsSource can read it without
// capturing anything.
std::vector<Path> stateSearchLocations;

// With an editor the dialog decides: it searches the first search location
// first (the root folder without one), lists what an earlier load left
// missing too, and a cancel loads nothing.
TEST(StateChunk, MissingSamplesWithAnEditorAskTheDialog)
{
    InstallPatchFileServices();
    ScratchFolder scratch;
    std::vector<std::string> samples = WriteTestWavs(scratch.Path(), 1, 3000, 44100, 1);
    auto source = MakeEngine();
    Instrument* played = AddInstrument(*source, 0);
    played->EnsureGroup();
    ASSERT_EQ(source->LoadZoneSample(0, played->AddZone(0), NativePath(samples[0]), Path(), false, true, true),
              ZoneSampleLoaded);
    std::string image = StateImage(*source, -1);
    std::filesystem::remove(samples[0]);
    struct Case {
        const char* name;
        std::vector<Path> locations;
        SamplesMissingResult answer;
        std::string folder;
        bool restored;
    };
    // The root folder is expected when there is no location, and the first of two when there are
    // more. SkipMissing goes on without the file, so the state counts as restored although its
    // sample is gone.
    const Case cases[] = {
        {"no search location, cancelled", {}, AbortLoading, "/", false},
        {"the first search location, loaded", {NativeFolder(scratch / "first"), NativeFolder(scratch / "second")},
         SkipMissing, scratch / "first/", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        stateSearchLocations = c.locations;
        SearchLocationsSource = [] { return stateSearchLocations; };
        auto engine = MakeEngine();
        StateRestoreEditor editor;
        editor.answer = c.answer;
        engine->AttachGui(&editor);
        AddInstrument(*engine, 3 * 128)->EnsureGroup();
        std::string before = DumpRack(*engine);
        // An entry an earlier patch load left in the list.
        engine->MissingSamples().push_back({NativePath(scratch / "earlier.wav"), Path()});
        MessageCapture capture;
        EXPECT_EQ(Restore(*engine, image), c.restored);
        EXPECT_EQ(editor.shownFolder, c.folder);
        // One entry is the earlier one pushed above, the other the sample deleted for this test.
        EXPECT_EQ(editor.shownEntries, 2u);
        if (c.restored)
            EXPECT_EQ(engine->rack.GetInstrument(3 * 128), nullptr) << "the state's multi replaced the rack";
        else
            EXPECT_TRUE(SameText(DumpRack(*engine), before));
        // The editor is declared after the engine and so is destroyed before it. Without the
        // detach the engine would still be attached to an editor that no longer exists.
        engine->DetachGui(false);
    }
    // The source is global, so it is reset here for the tests that run later in the same process.
    SearchLocationsSource = nullptr;
}

} // namespace

namespace {

TEST(InstrumentSnapshot, WrittenWithAbsoluteSamplePathsAndLoadedBack)
{
    ScratchFolder scratch;
    std::vector<std::string> samples = WriteTestWavs(scratch.Path(), 1, 1000, 44100, 1);
    auto engine = MakeEngine();
    // Slot 6, program 2, which is address 770. It is loaded back at 2 * 128 + 1 = 257, so the
    // result cannot depend on the address it was written from.
    Instrument* in = AddInstrument(*engine, 6 * 128 + 2);
    in->EnsureGroup();
    in->name = String("snap");
    int32_t z = in->AddZone(0);
    ASSERT_EQ(engine->LoadZoneSample(6 * 128 + 2, z, NativePath(samples[0]), Path(), false, true, true),
              ZoneSampleLoaded);
    std::string file = scratch / "undo.vqi";
    ASSERT_EQ(engine->WriteInstrumentFile(6 * 128 + 2, NativePath(file)), 0);
    // The next program of the same slot holds no instrument, which is answered with -1 where a
    // written file gives 0.
    EXPECT_EQ(engine->WriteInstrumentFile(6 * 128 + 3, NativePath(scratch / "none.vqi")), -1);
    // Loaded back elsewhere: the zone plays the same file.
    std::filesystem::create_directories(scratch / "elsewhere");
    // The file is moved and the sample is not, so a sample path stored relative to the file would
    // no longer lead to it.
    std::filesystem::rename(file, scratch / "elsewhere/undo.vqi");
    auto other = MakeEngine();
    ASSERT_EQ(other->LoadPatchFile(2 * 128 + 1, NativePath(scratch / "elsewhere/undo.vqi"), true, false, false, false,
                                   false, nullptr),
              0);
    Instrument* back = other->rack.GetInstrument(2 * 128 + 1);
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(back->name.Text(), "snap");
    ASSERT_EQ(back->zones.size(), 1u);
    ASSERT_NE(back->zones[0]->sample, nullptr);
    EXPECT_EQ(back->zones[0]->sample->filePath.ToNativeText(), samples[0]);
}

} // namespace
