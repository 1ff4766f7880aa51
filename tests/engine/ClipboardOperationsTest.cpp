// The engine's zone and group copy and paste on a small instrument: what a
// copy takes, what it leaves on the clipboard, and what a pasted group
// keeps, cuts and leaves out, and which slices a pasted zone plays.
#include "engine/editing/ClipboardContents.h"
#include "engine/editing/ClipboardTransfers.h"
#include "engine/core/DfdBinding.h"
#include "engine/modules/EffectSlot.h"
#include "engine/model/Group.h"
#include "engine/model/GroupSubRecords.h"
#include "engine/modules/ModulatorRecords.h"
#include "engine/model/Zone.h"
#include "gp/src/Paths/ConverterLocation.h"
#include "gp/src/Paths/Path.h"
#include "platform/clipboard/Clipboard.h"
#include "tests/engine/SoundingEngine.h"
#include "tests/platform/registry/TemporarySettings.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using testing_support::ScopedEnvironment;

// Builds a small instrument per test, puts something on the clipboard through the engine's copy, a
// hand-filled ClipboardContents or a raw session, and then looks at the result from either side.
// One side reads the block back into a ClipboardContents and checks its records; the other lets
// the engine paste and checks the zones and groups that were added. The clipboard is shared state
// between those steps, so a paste sees whatever was placed last, and the order of copies and
// changes within a test matters.
const std::vector<uint8_t> Text = {'w', 'o', 'r', 'd', 's'};

// Empties the clipboard before setting the data, so the text is the one format on it afterwards. A
// failed ASSERT here returns from this helper only: the calling test goes on with the failure
// recorded.
void PlaceText(uint32_t format)
{
    clipboard::Session session;
    ASSERT_EQ(session.Open(true), 0);
    ASSERT_EQ(session.Empty(), 0);
    ASSERT_EQ(session.SetData(format, Text), 0);
}

// Gives 0 when the text is there unchanged, -1 when the format is there with other bytes, and
// otherwise the error of GetData, which is ENOENT once the clipboard was emptied. The -1 keeps a
// damaged block from passing as an intact one.
int TextState(uint32_t format)
{
    clipboard::Session session;
    std::vector<uint8_t> block;
    EXPECT_EQ(session.Open(false), 0);
    int result = session.GetData(format, block, 100);
    return result == 0 && block != Text ? -1 : result;
}

// Members are built in the order they are declared, and they depend on it: the runtime directory
// is set to the folder that s owns, and the format is registered only after that. On the way out
// the environment variable is restored before the engine goes.
struct Fixture {
    SoundingEngine s;
    ScopedEnvironment runtime{"XDG_RUNTIME_DIR", s.folder.c_str()};
    uint32_t text = clipboard::RegisterFormat("__test_text_");
    Sample* sample = s.LoadSample(1, 4000, [](int32_t f, int32_t) { return 0.25f * std::sin(0.01f * float(f)); });
};

// The text serves as a witness: while it can still be read, no copy has emptied the clipboard. The
// two copies that take nothing therefore come first, since the third one removes the witness.
TEST(ClipboardOperations, ACopyWithNothingToTakeLeavesTheClipboardAndOneThatTakesEmptiesIt)
{
    Fixture f;
    Engine& engine = *f.s.engine;
    Zone* without = f.s.instrument->GetZone(f.s.instrument->AddZone(0));
    Zone* with = f.s.AddZone(f.sample, 40, 50, 45);
    PlaceText(f.text);

    engine.CopySelectedZones(0);
    EXPECT_EQ(TextState(f.text), 0) << "no zone selected";
    without->selected = true;
    engine.CopySelectedZones(0);
    EXPECT_EQ(TextState(f.text), 0) << "only a zone without a sample selected";

    // The zone without a sample stays selected, so the single record below also shows that a mixed
    // selection drops it and still copies the rest.
    with->selected = true;
    engine.CopySelectedZones(0);
    EXPECT_EQ(TextState(f.text), ENOENT) << "a copy takes every other format";
    ClipboardContents contents;
    ASSERT_TRUE(ZoneClipboard::Paste(contents));
    ASSERT_EQ(contents.zoneRecords.size(), 1u);
    EXPECT_EQ(contents.zoneRecords[0]->lowKey, 40);
    EXPECT_TRUE(contents.sliceEntries.empty()) << "a zone never sliced has no header";
    // A paste that fails still clears the contents it was given: the zone record read just before
    // is gone afterwards. A caller can't keep older records in an object it passes in again.
    EXPECT_FALSE(GroupClipboard::Paste(contents)) << "no group block";
    EXPECT_TRUE(contents.zoneRecords.empty());
}

TEST(ClipboardOperations, ThreeGroupsOfWhichTheSecondHasNoZones)
{
    Fixture f;
    Engine& engine = *f.s.engine;
    Instrument& instrument = *f.s.instrument;
    ASSERT_EQ(engine.AddGroup(0, -1), 1);
    ASSERT_EQ(engine.AddGroup(0, -1), 2);
    f.s.AddZone(f.sample, 30, 40, 35, 0);
    f.s.AddZone(f.sample, 50, 60, 55, 2);
    f.s.AddZone(f.sample, 61, 70, 65, 0);
    // The first two selected in the group editor, the third the active one.
    instrument.GetGroup(0)->selectedInGroupEditor = 1;
    // Selection and active group add up: groups 0 and 1 come from the selection and group 2 from
    // being active, which makes three images.
    instrument.GetGroup(1)->selectedInGroupEditor = 1;
    instrument.activeGroupIdx = 2;
    engine.CopySelectedGroups(0);
    ClipboardContents contents;
    ASSERT_TRUE(GroupClipboard::Paste(contents));
    EXPECT_EQ(contents.groupImages.size(), 3u);
    std::vector<int32_t> indexes;
    for (const auto& record : contents.zoneRecords)
        indexes.push_back(record->groupImageIndex);
    // The index counts images, not groups that have zones. The empty second group keeps image 1,
    // so the zone of the third group refers to image 2. The records follow their groups, though
    // the zone of group 2 was added between the two of group 0.
    EXPECT_EQ(indexes, (std::vector<int32_t>{0, 0, 2}));

    // None selected: the active group alone, with its zones.
    for (Group* group : instrument.groups)
        group->selectedInGroupEditor = 0;
    engine.CopySelectedGroups(0);
    // The same object is read into again, and the counts of 1 show that the three images and three
    // records from before are replaced rather than added to.
    ASSERT_TRUE(GroupClipboard::Paste(contents));
    EXPECT_EQ(contents.groupImages.size(), 1u);
    ASSERT_EQ(contents.zoneRecords.size(), 1u);
    EXPECT_EQ(contents.zoneRecords[0]->lowKey, 50);
}

TEST(ClipboardOperations, APastedGroupKeepsItsSettingsAndLeavesOutWhatIsNotCopied)
{
    Fixture f;
    Engine& engine = *f.s.engine;
    Instrument& instrument = *f.s.instrument;
    Group& group = *instrument.GetGroup(0);
    // 400 characters are more than the image holds, so the cut to 319 shows both in the image and
    // in the name of the pasted group.
    group.name = String(std::string(400, 'g').c_str());
    group.volume = 0.5f;
    group.playbackMode.type = PlaybackStreaming;
    // The effect and the modulators sit at indexes 1, 2 and 4 rather than at 0. They are looked up
    // at the same indexes after the paste, so an implementation that closed the gaps would fail.
    EffectSlot* convolution = ProvideEffectSlot(group.insertFx[1]);
    ASSERT_NE(convolution, nullptr);
    convolution->effectType = EffectConvolution;
    // The impulse file and the pre-delay are set together to tell them apart later: the delay of
    // 12 arrives with the pasted effect, the file path does not.
    convolution->irc.irFile.SetFromNativeText((f.s.folder + "/room.wav").c_str());
    convolution->irc.preDelay = 12.0f;
    IntMod* lfo = ProvideIntMod(group.intMods[2]);
    ASSERT_NE(lfo, nullptr);
    lfo->kind = IntModLfo;
    lfo->targetCount = 1;
    lfo->targets[0] = {1, -1, 0.5f};
    lfo->name = String(std::string(100, 'm').c_str());
    ExtMod* velocity = ProvideExtMod(group.extMods[4]);
    ASSERT_NE(velocity, nullptr);
    velocity->active = 1;
    velocity->source = ExtModSourceVelocity;
    velocity->targetCount = 1;
    velocity->targets[0] = {2, -1, 1.0f};
    velocity->name = String("velocity to volume");
    f.s.AddZone(f.sample, 30, 40, 35, 0);
    instrument.activeGroupIdx = 0;
    engine.CopySelectedGroups(0);

    ClipboardContents contents;
    ASSERT_TRUE(GroupClipboard::Paste(contents));
    EXPECT_EQ(std::strlen(contents.groupImages[0]->name), 319u);
    // The image does carry the modulator name, cut from 100 characters to 63, yet the pasted
    // modulator below has a standard name instead. The image's name alone therefore doesn't tell
    // what a paste will show.
    EXPECT_EQ(std::strlen(contents.groupImages[0]->intModNames[2]), 63u);

    // Both pastes read the one block, as pasting doesn't use it up. The first makes group 1
    // without zones, the second group 2 with the copied zone, and the settings must be the same in
    // both.
    engine.PasteGroups(0, false);
    engine.PasteGroups(0, true);
    ASSERT_EQ(instrument.GetGroupCount(), 3);
    for (int32_t g = 1; g <= 2; ++g) {
        const Group& pasted = *instrument.GetGroup(g);
        EXPECT_EQ(std::string(pasted.name.Text()), std::string(319, 'g')) << g;
        EXPECT_EQ(pasted.volume, 0.5f);
        // The streaming library is not loaded here.
        EXPECT_EQ(pasted.playbackMode.type, PlaybackSampler);
        ASSERT_NE(pasted.GetInsertEffect(1), nullptr);
        EXPECT_EQ(pasted.GetInsertEffect(1)->effectType, EffectConvolution);
        EXPECT_EQ(pasted.GetInsertEffect(1)->irc.preDelay, 12.0f);
        EXPECT_TRUE(pasted.GetInsertEffect(1)->irc.irFile.IsEmpty());
        ASSERT_NE(pasted.GetIntMod(2), nullptr);
        EXPECT_STREQ(pasted.GetIntMod(2)->name.Text(), "LFO (sine)");
        ASSERT_NE(pasted.GetExtMod(4), nullptr);
        EXPECT_EQ(pasted.GetExtMod(4)->source, ExtModSourceVelocity);
        EXPECT_STREQ(pasted.GetExtMod(4)->name.Text(), "External Mod.");
        EXPECT_EQ(pasted.selectedInGroupEditor, 0);
    }
    EXPECT_EQ(instrument.GetGroup(1)->zoneCount, 0) << "pasted without zones";
    EXPECT_EQ(instrument.GetGroup(2)->zoneCount, 1);
}

// A paste into an instrument that can take one more group adds the first
// image with its zones and leaves the second out, zones and all; a pasted
// group has no automation and the default routings for its channels.
TEST(ClipboardOperations, APasteIntoAFullInstrumentAddsWhatFits)
{
    Fixture f;
    Engine& engine = *f.s.engine;
    Instrument& instrument = *f.s.instrument;
    ASSERT_EQ(engine.AddGroup(0, -1), 1);
    f.s.AddZone(f.sample, 30, 40, 35, 0);
    f.s.AddZone(f.sample, 50, 60, 55, 1);
    Group& source = *instrument.GetGroup(0);
    EXPECT_EQ(0, engine.AddAutomation(0, 0, 1, false, 15, AutObjAddressMidiController, 20));
    // Makes sure there is something to lose: without an automation in the source, the count of 0
    // in the pasted group would prove nothing.
    ASSERT_EQ(source.automation.GetCount(), 1u);
    const int32_t channels = source.GetOutputChannelCount();
    OutputRoutingMatrix& routing = *source.GetOutputRouting(channels);
    // Adding 5 and wrapping at 16 gives a level that differs from the present one and stays within
    // 0 to 15: 0 becomes 5 and 13 becomes 2. A routing carried over by the paste would then differ
    // from the default.
    routing.SetLevel(0, 0, (routing.GetLevel(0, 0) + 5) % 16);
    instrument.GetGroup(0)->selectedInGroupEditor = 1;
    instrument.GetGroup(1)->selectedInGroupEditor = 1;
    engine.CopySelectedGroups(0);

    // The copy is already on the clipboard, so these filler groups don't get into it. They are
    // added straight to the instrument, up to one below the limit, and the group tables are
    // resized once afterwards, before the engine pastes.
    while (instrument.GetGroupCount() < Instrument::ListLimit - 1)
        ASSERT_GE(instrument.AddGroup(-1), 0);
    instrument.ResizeGroupTables();
    engine.PasteGroups(0, true);
    ASSERT_EQ(instrument.GetGroupCount(), Instrument::ListLimit);
    ASSERT_EQ(instrument.GetZoneCount(), 3) << "the second image's zone stays out";
    const Zone& pasted = *instrument.GetZone(2);
    EXPECT_EQ(pasted.groupIndex, Instrument::ListLimit - 1);
    EXPECT_EQ(pasted.lowKey, 30);

    const Group& group = *instrument.GetGroup(Instrument::ListLimit - 1);
    EXPECT_EQ(group.automation.GetCount(), 0u);
    ASSERT_EQ(group.GetOutputChannelCount(), channels);
    // The source becomes the yardstick for the default routings. Its changed level has to be reset
    // first, or the comparison would expect the very change that must not be pasted.
    source.ResetChannelRouting();
    // Compares the matrices for 1 to 16 channels, not just the one in use. Matrix k has k rows and
    // 16 columns, so 16 * (1 + 2 + ... + 16) = 2176 levels are checked.
    for (int32_t k = 1; k <= 16; ++k)
        for (int32_t n = 0; n < 16; ++n)
            for (int32_t i = 0; i < k; ++i)
                ASSERT_EQ(group.GetOutputRouting(k)->GetLevel(n, i), source.GetOutputRouting(k)->GetLevel(n, i))
                    << "matrix " << k << " column " << n << " row " << i;
}

// With the streaming library loaded a streaming group arrives streaming,
// until its first zone brings a converter location: that switches it to
// sampler mode, whether or not the converter then finds the sample.
TEST(ClipboardOperations, AConverterLocationSwitchesAPastedStreamingGroupToSampler)
{
    ASSERT_TRUE(DfdBinding::Get().LoadFrom(std::string(VANTREL_DFD_FAKES) + "/match"));
    {
        Fixture f;
        Engine& engine = *f.s.engine;
        Instrument& instrument = *f.s.instrument;
        ConverterLocation location;
        location.FileType = 1;
        ConverterLocation::SetText(location.SourcePath, u"/nowhere/bank.sf2");
        Path converted;
        converted.SetConverterLocation(location);
        const String stored = converted.ToStoredText();
        // Checks the premise of the test: the leading '#' shows that the path was stored as a
        // converter location and not as an ordinary file path.
        ASSERT_EQ(stored.Text()[0], '#');

        // Both rounds put a record with the converter location on the clipboard. The first pastes
        // without zones and stays streaming, which shows that the switch comes from handling the
        // zone and not from its presence in the block. The zone count is 0 in both, in the second
        // because the source file isn't found.
        for (bool withZones : {false, true}) {
            SCOPED_TRACE(withZones ? "with a converted zone" : "without zones");
            ClipboardContents contents;
            Group& source = *instrument.GetGroup(0);
            source.playbackMode.type = PlaybackStreaming;
            contents.AddGroupImage(source);
            auto record = std::make_unique<ZoneClipRecord>();
            record->groupImageIndex = 0;
            std::strncpy(record->location, stored.Text(), ZoneClipRecord::LocationSize - 1);
            contents.zoneRecords.push_back(std::move(record));
            ASSERT_TRUE(GroupClipboard::Copy(contents));
            engine.PasteGroups(0, withZones);
            const Group& pasted = *instrument.GetGroup(instrument.GetGroupCount() - 1);
            EXPECT_EQ(pasted.playbackMode.type, withZones ? PlaybackSampler : PlaybackStreaming);
            EXPECT_EQ(pasted.zoneCount, 0);
        }
    }
    // Unloaded once the fixture's engine, a client of the library, has gone:
    // with a client left the binding keeps the library loaded, with what it
    // recorded, for the later tests of the process.
    DfdBinding::Unload();
}

// A location longer than the record holds is cut to its first 319
// characters; the zone paste takes any group image index.
TEST(ClipboardOperations, ALongLocationIsCutAndAZoneBlockIgnoresTheGroupIndex)
{
    Fixture f;
    Engine& engine = *f.s.engine;
    Zone& zone = *f.s.AddZone(f.sample, 40, 50, 45);
    zone.selected = true;
    const Path kept = zone.sample->filePath;
    std::string deep = f.s.folder;
    // Each step adds 41 characters until there are at least 400, so the location exceeds 319
    // whatever the length of the test folder. A folder of 30 characters takes 10 steps and ends at
    // 440.
    while (deep.size() < 400)
        deep += "/" + std::string(40, 'd');
    zone.sample->filePath.SetFromNativeText((deep + "/tone.wav").c_str());
    const std::string whole = zone.sample->filePath.ToStoredText().Text();
    ASSERT_GT(whole.size(), 319u);
    engine.CopySelectedZones(0);
    ClipboardContents contents;
    ASSERT_TRUE(ZoneClipboard::Paste(contents));
    ASSERT_EQ(contents.zoneRecords.size(), 1u);
    EXPECT_EQ(std::string(contents.zoneRecords[0]->location), whole.substr(0, 319));

    // The long path was made up for the cut alone. The sample gets its real path back before the
    // second copy, because the paste below has to find the file.
    zone.sample->filePath = kept;
    engine.CopySelectedZones(0);
    ASSERT_TRUE(ZoneClipboard::Paste(contents));
    // A zone block has no group images, so index 5 refers to nothing. The changed record is
    // written back to the clipboard, and the zone must still be pasted.
    contents.zoneRecords[0]->groupImageIndex = 5;
    ASSERT_TRUE(ZoneClipboard::Copy(contents));
    engine.PasteZones(0, 0);
    ASSERT_EQ(f.s.instrument->GetZoneCount(), 2);
    EXPECT_EQ(f.s.instrument->GetZone(1)->lowKey, 40);
}

// Three selected zones of which only the middle one was sliced, into 4:
// three records and the slice stream {1, 4} and its four slices. A group
// copy leaves zones without a sample out as the zone copy does.
TEST(ClipboardOperations, OnlyASlicedZoneBringsItsSlicesAndOnlyZonesWithSamplesTravel)
{
    Fixture f;
    Engine& engine = *f.s.engine;
    Instrument& instrument = *f.s.instrument;
    for (int32_t k = 0; k < 3; ++k)
        f.s.AddZone(f.sample, 30 + 10 * k, 39 + 10 * k, 35 + 10 * k)->selected = true;
    SliceList& list = instrument.GetZone(1)->slices.markers;
    ASSERT_TRUE(list.Reset(4, 4000));
    for (int32_t k = 0; k < 4; ++k) {
        // Position and flags differ from slice to slice, so a swapped field or a wrong order shows
        // in the stream.
        list.SetSlicePosition(k, 900 * k);
        list.SetSliceFlags(k, uint32_t(k));
    }
    instrument.GetZone(instrument.AddZone(0))->selected = true;
    engine.CopySelectedZones(0);
    ClipboardContents contents;
    ASSERT_TRUE(ZoneClipboard::Paste(contents));
    EXPECT_EQ(contents.zoneRecords.size(), 3u);
    std::vector<std::pair<int32_t, int32_t>> stream;
    // Headers and slices share one entry type. In a header, first is the index of the zone's
    // record and second its number of slices; in a slice they are position and flags. Zones 0 and
    // 2 add no header, which leaves 1 + 4 = 5 entries.
    for (const ClipSliceEntry& entry : contents.sliceEntries)
        stream.emplace_back(entry.first, entry.second);
    EXPECT_EQ(stream, (std::vector<std::pair<int32_t, int32_t>>{{1, 4}, {0, 0}, {900, 1}, {1800, 2}, {2700, 3}}));

    // No group is selected in the editor, so the active group is copied with its zones.
    instrument.activeGroupIdx = 0;
    engine.CopySelectedGroups(0);
    ASSERT_TRUE(GroupClipboard::Paste(contents));
    EXPECT_EQ(contents.zoneRecords.size(), 3u) << "the zone without a sample stays out";
    EXPECT_EQ(contents.sliceEntries.size(), 5u);
}

// A block that holds nothing to paste leaves the instrument alone: its
// slot is not suspended, so its sounding notes go on.
TEST(ClipboardOperations, AnEmptyBlockPastesNothingAndLeavesTheNotesSounding)
{
    Fixture f;
    Engine& engine = *f.s.engine;
    f.s.AddZone(f.sample, 0, 127, 60);
    const Voice& voice = f.s.StartVoiceOf(f.s.NewNote());
    ASSERT_EQ(voice.state, VoicePlaying);
    // The blocks are written raw under the format names the engine reads, as its own zone copy
    // leaves the clipboard alone when there is nothing to take and so can't produce an empty
    // block.
    struct Row {
        const char* format;
        size_t size;
        bool groups;
    } rows[] = {{"__Vantrel2_clp_zone_", 32, false}, {"__Vantrel2_clp_group_", 48, true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.format);
        {
            // The inner scope ends this session before the engine opens the clipboard for its
            // paste.
            clipboard::Session session;
            ASSERT_EQ(session.Open(true), 0);
            ASSERT_EQ(session.Empty(), 0);
            ASSERT_EQ(session.SetData(clipboard::RegisterFormat(r.format), std::vector<uint8_t>(r.size, 0)), 0);
        }
        if (r.groups)
            engine.PasteGroups(0, true);
        else
            engine.PasteZones(0, 0);
        EXPECT_EQ(f.s.instrument->GetZoneCount(), 1);
        EXPECT_EQ(f.s.instrument->GetGroupCount(), 1);
        EXPECT_EQ(engine.voicePool.GetHead(), &voice) << "the slot was suspended";
        EXPECT_EQ(voice.state, VoicePlaying);
    }
}

TEST(ClipboardOperations, APastedSlicedZonePlaysTheSlicesOfItsSource)
{
    Fixture f;
    Engine& engine = *f.s.engine;
    Instrument& instrument = *f.s.instrument;
    Zone& source = *f.s.AddZone(f.sample, 40, 50, 45);
    source.sampleStart = 500;
    // A negative end counts back from the end of the sample: 4000 - 500 = 3500.
    source.sampleEnd = -500;
    source.SetSampleStart(500);
    source.SetSampleEnd(-500);
    SliceList& list = source.slices.markers;
    ASSERT_TRUE(list.Reset(5, 4000));
    for (int32_t k = 0; k < 5; ++k)
        list.SetSlicePosition(k, 1000 * k);
    // The trimmed start and end become the boundary slices 500 and 3500.
    source.AlignSlicesToSampleStart();
    // The loop is snapped after the slices were aligned, since aligning adds markers and the loop
    // has to be matched against the final list.
    SoundingEngine::SetLoop(source, 0, 1000, 1000);
    source.SnapLoopsToSlices();
    // The markers 0, 1000, 2000, 3000 and 4000 gain 500 and 3500, which makes seven in the order
    // 0, 500, 1000, 2000, 3000, 3500, 4000. The trimmed start is then at index 1 and the end at
    // index 5.
    ASSERT_EQ(list.GetCount(), 7);
    ASSERT_EQ(source.slices.startSlice, 1);
    ASSERT_EQ(source.slices.endSlice, 5);
    source.selected = true;
    engine.CopySelectedZones(0);

    engine.PasteZones(0, 0);
    ASSERT_EQ(instrument.GetZoneCount(), 2);
    const Zone& pasted = *instrument.GetZone(1);
    ASSERT_EQ(pasted.slices.markers.GetCount(), 7);
    for (int32_t k = 0; k < 7; ++k)
        EXPECT_EQ(pasted.slices.markers.GetPosition(k), list.GetPosition(k)) << k;
    EXPECT_EQ(pasted.slices.startSlice, source.slices.startSlice);
    EXPECT_EQ(pasted.slices.endSlice, source.slices.endSlice);
    // Goes through all loops of the zone, so those that were never set must match the source as
    // well.
    for (int32_t i = 0; i < Zone::LoopCount; ++i) {
        EXPECT_EQ(pasted.slices.loops[i].mode, source.slices.loops[i].mode) << i;
        EXPECT_EQ(pasted.slices.loops[i].loopStart, source.slices.loops[i].loopStart) << i;
        EXPECT_EQ(pasted.slices.loops[i].loopLength, source.slices.loops[i].loopLength) << i;
    }
}

} // namespace
