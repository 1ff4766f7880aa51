// The loader's entry points: header checks, the kinds of load, merging,
// stopping and rolling back, the output configuration, collecting loads,
// container members, and what the loader does at the heads and closing tags.
#include "engine/model/Group.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentSlot.h"
#include "engine/core/ProgressReporter.h"
#include "engine/model/Zone.h"
#include "formats/elements/InstrumentElement.h"
#include "formats/elements/ModulePresetElement.h"
#include "formats/elements/MultiElement.h"
#include "formats/elements/RackSlotElement.h"
#include "formats/loader/XmlPatchLoader.h"
#include "gp/src/Files/ByteOrder.h"
#include "gp/src/Files/File.h"
#include "gp/src/Files/MonolithReader.h"
#include "gp/src/Files/PatchHeader.h"
#include "samples/core/Sample.h"
#include "tests/engine/EngineFixture.h"
#include "tests/formats/ElementTestSupport.h"
#include "tests/formats/PatchFixtures.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/ExternalTools.h"

#include <gtest/gtest.h>

namespace {

// A String can hold a null text, and building a std::string from a null pointer is undefined, so
// null becomes "(null)". A comparison then fails with readable text instead of ending the test
// program.
std::string Text(const String& s) { return s.Text() ? s.Text() : "(null)"; }

// A multi of the given rack slots, each holding one instrument at program 0
// with one group and no zones.
std::string MultiText(std::initializer_list<int32_t> slots, const char* name = "multi")
{
    // The source engine belongs to this call alone, so the multi's text depends on nothing in the
    // engine under test. Two calls with the same slots and name describe the same rack.
    auto source = MakeEngine();
    for (int32_t slot : slots) {
        // Instrument addresses run through all slots, 128 programs to a slot: slot 5 at program 0
        // is 5 * 128 = 640. The slot number also goes into the instrument's name, so a test can
        // tell after a load which source slot an instrument came from.
        Instrument* in = AddInstrument(*source, slot * 128);
        in->EnsureGroup();
        in->name = String(("in" + std::to_string(slot)).c_str());
    }
    source->rack.name = String(name);
    return XmlDeclaration + WrittenText([&](File& file) { WriteXml(source->rack, file, 0, 0, Path(), false); });
}

// An instrument file's text: the instrument inside a single-program slot.
std::string InstrumentFileText(const std::function<void(Instrument&)>& build)
{
    // The callback runs on a bare instrument at address 0, before the text is written. It has to
    // make the groups and zones it wants itself; AddZone(0) in the tests below follows an
    // EnsureGroup for that reason.
    auto source = MakeEngine();
    Instrument* in = AddInstrument(*source, 0);
    build(*in);
    return XmlDeclaration + WrittenText([&](File& file) {
               WriteXml(*source->rack.GetSlot(0), file, 0, 0, 0, Path(), 0, false);
           });
}

// Writes the image over the given file and loads it with a loader made for this call, which is
// gone before the caller checks the engine. The meaning of the target depends on the mode: an
// instrument address for LoadInstrument, a slot for LoadRackSlot, and -1 where a multi is loaded.
int32_t LoadImage(Engine& engine, const std::string& image, const std::string& file, int32_t mode, int32_t target,
                  ProgressReporter* reporter = nullptr, bool append = false)
{
    WriteBytes(file, image);
    XmlPatchLoader loader(engine);
    return loader.LoadFile(NativePath(file), mode, target, reporter, 0, append);
}

// The refused values lie right beside accepted ones, so a check that is off by one shows: version
// 0x0109091C is refused and 0x0109091D loads, a demand of program + 1 is refused and program
// itself loads. All refusals run against one engine, whose dump is taken once before the loop.
TEST(XmlPatchLoader, HeaderChecksRefuseBeforeAnythingChanges)
{
    ScratchFolder scratch;
    std::string multi = MultiText({1});
    std::string instrument = InstrumentFileText([](Instrument& in) { in.EnsureGroup(); });
    uint32_t program = GetFileHeaderVersion();
    struct Case {
        const char* name;
        std::string image;
        int32_t mode;
        int32_t result;
    } cases[] = {
        {"an instrument file given to a multi load", PatchImage({.kind = InstrumentKind}, instrument), LoadMulti,
         LoadWrongKind},
        {"a multi given to an instrument load", PatchImage({.kind = MultiKind}, multi), LoadInstrument, LoadWrongKind},
        {"a bank given to a multi load", PatchImage({.kind = BankKind}, multi), LoadMulti, LoadWrongKind},
        {"header version 0x0109091C", PatchImage({.kind = MultiKind, .writerVersion = 0x0109091C}, multi),
         LoadMulti, LoadTooOld},
        {"written for a newer program", PatchImage({.kind = MultiKind, .minReaderVersion = program + 1}, multi),
         LoadMulti, LoadTooNew},
        {"no header mark", PatchImage({.kind = MultiKind, .mark = 0x3e012a73}, multi), LoadMulti, LoadCannotOpen},
        {"169 bytes", HeaderBytes({.kind = MultiKind}).substr(0, 169), LoadMulti, LoadCannotOpen},
        {"nothing", "", LoadMulti, LoadCannotOpen},
    };
    auto engine = MakeEngine();
    // Address 5 * 128 + 3 = 643 is slot 5, program 3. The instrument cases aim at address 9, in
    // slot 0, so an instrument built there by mistake would appear in the dump beside this one,
    // and a multi wrongly applied would remove it.
    AddInstrument(*engine, 5 * 128 + 3)->name = String("kept");
    std::string before = DumpRack(*engine);
    MessageCapture capture;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The file name is the same for all cases, instrument files included. The different
        // results can therefore come only from the bytes, the mode and the target, not from the
        // extension.
        EXPECT_EQ(LoadImage(*engine, c.image, scratch / "p.vqm", c.mode, c.mode == LoadInstrument ? 9 : -1),
                  c.result);
        EXPECT_EQ(DumpRack(*engine), before);
        EXPECT_EQ(engine->loadProgress, -1.0f);
    }
    // Refusals at the header are told by the result code alone; no message is shown for them. The
    // damaged documents further down differ in this, as they do produce a message.
    EXPECT_TRUE(capture.messages.empty());
    XmlPatchLoader loader(*engine);
    EXPECT_EQ(loader.LoadFile(NativePath(scratch / "missing.vqm"), LoadMulti, -1, nullptr, 0, false), LoadCannotOpen);

    // The oldest version read, the newest program demanded, and the other
    // byte order all load.
    for (const HeaderFields& header : {HeaderFields{.kind = MultiKind, .writerVersion = 0x0109091D},
                                       HeaderFields{.kind = MultiKind, .minReaderVersion = program},
                                       HeaderFields{.kind = MultiKind, .swapped = true}}) {
        // The rack is emptied before each header is tried, so the names checked afterwards come
        // from this load and cannot be left over from the one before.
        engine->rack.Reset();
        EXPECT_EQ(LoadImage(*engine, PatchImage(header, multi), scratch / "p.vqm", LoadMulti, -1), LoadOk);
        EXPECT_EQ(Text(engine->rack.name), "multi");
        EXPECT_EQ(Text(engine->rack.GetInstrument(128)->name), "in1");
    }
}

// The three loads go into one engine in this order on purpose: the instrument in slot 7 and the
// bank in slot 11 must both be there when the multi arrives, since the last checks show that it
// clears them.
TEST(XmlPatchLoader, InstrumentsBanksAndMultisLoadWhereTheyAreMeant)
{
    ScratchFolder scratch;
    auto engine = MakeEngine();
    std::string instrument = InstrumentFileText([](Instrument& in) {
        in.EnsureGroup();
        in.name = String("piano");
        in.transpose = 5;
    });
    // An instrument file goes to the target address whatever its index.
    EXPECT_EQ(LoadImage(*engine, PatchImage({}, instrument), scratch / "i.vqi", LoadInstrument, 7 * 128 + 9), LoadOk);
    // The file holds its instrument at slot 0, program 0, and the target 7 * 128 + 9 = 905 puts it
    // into slot 7, program 9. The ASSERT after this line guards the dereferences below it.
    Instrument* in = engine->rack.GetInstrument(7 * 128 + 9);
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(Text(in->name), "piano");
    EXPECT_EQ(in->transpose, 5);
    EXPECT_EQ(in->GetGroupCount(), 1);
    EXPECT_EQ(engine->rack.GetSlot(7)->state, SlotSingleProgram);

    // A bank goes to the target slot, each program by its index.
    auto source = MakeEngine();
    // The programs leave a gap on purpose. Written from addresses 384 and 388, they must come back
    // as programs 0 and 4; a loader that packed them would give 0 and 1.
    for (int32_t program : {0, 4})
        AddInstrument(*source, 3 * 128 + program)->EnsureGroup();
    source->rack.GetSlot(3)->state = SlotMultiProgram;
    source->rack.GetSlot(3)->name = String("bank");
    std::string bank = XmlDeclaration + WrittenText([&](File& file) {
                           // The bank is written as slot 3 but loaded with target 11, so the
                           // target has to win over the index in the text. The argument before the
                           // last is -1 here, where the instrument files pass 0.
                           WriteXml(*source->rack.GetSlot(3), file, 3, 0, 0, Path(), -1, false);
                       });
    EXPECT_EQ(LoadImage(*engine, PatchImage({.kind = BankKind}, bank), scratch / "b.vqb", LoadRackSlot, 11), LoadOk);
    InstrumentSlot& slot = *engine->rack.GetSlot(11);
    EXPECT_EQ(slot.state, SlotMultiProgram);
    EXPECT_EQ(Text(slot.name), "bank");
    EXPECT_EQ(slot.usedPrograms, (std::vector<int16_t>{0, 4}));

    // A multi replaces the rack.
    EXPECT_EQ(LoadImage(*engine, PatchImage({.kind = MultiKind}, MultiText({2, 6})), scratch / "m.vqm", LoadMulti, -1),
              LoadOk);
    // Slots 2 and 6 keep the indices they have in the file, because this load does not append.
    // What the two earlier loads left in slots 7 and 11 must be gone.
    EXPECT_EQ(engine->rack.GetInstrument(7 * 128 + 9), nullptr);
    EXPECT_NE(engine->rack.GetInstrument(2 * 128), nullptr);
    EXPECT_NE(engine->rack.GetInstrument(6 * 128), nullptr);
    EXPECT_EQ(engine->rack.GetSlot(11)->state, SlotEmpty);
}

// The steps build on each other through the highest occupied slot. It starts as 9, so indices 0
// and 5 go to slots 10 and 15; the next merge starts at 16, the ones after it at 17, and the last
// at the end finds slot 63 taken.
TEST(XmlPatchLoader, MergedMultisGoBehindTheOccupiedSlots)
{
    ScratchFolder scratch;
    auto engine = MakeEngine();
    AddInstrument(*engine, 9 * 128)->EnsureGroup();
    engine->rack.name = String("mine");
    // The channel and the rack's name stand for the multi's own settings. Both are set to values
    // the merged file does not carry, so the checks below can tell whether the merge overwrote
    // them.
    engine->rack.midiChannel[0] = 7;
    EXPECT_EQ(LoadImage(*engine, PatchImage({.kind = MultiKind}, MultiText({0, 5}, "other")), scratch / "m.vqm",
                        LoadMulti, -1, nullptr, true),
              LoadOk);
    EXPECT_NE(engine->rack.GetInstrument(9 * 128), nullptr);
    EXPECT_EQ(Text(engine->rack.GetInstrument(10 * 128)->name), "in0");
    EXPECT_EQ(Text(engine->rack.GetInstrument(15 * 128)->name), "in5");
    EXPECT_EQ(Text(engine->rack.name), "mine") << "the multi's own settings are not merged";
    EXPECT_EQ(engine->rack.midiChannel[0], 7);

    // A slot index that runs past 63 stops there and keeps what fitted.
    EXPECT_EQ(LoadImage(*engine, PatchImage({.kind = MultiKind}, MultiText({0, 60})), scratch / "m.vqm", LoadMulti,
                        -1, nullptr, true),
              LoadMergeOverflow);
    // An overflowing merge is not rolled back. Index 0 went to slot 16 and stays, although the
    // result is LoadMergeOverflow; index 60 would have been slot 16 + 60 = 76 and is left out.
    EXPECT_NE(engine->rack.GetInstrument(16 * 128), nullptr);
    EXPECT_EQ(engine->rack.GetSlot(63)->state, SlotEmpty);

    // Behind slot 16 now: index 47 would be slot 64, index 46 is slot 63.
    EXPECT_EQ(LoadImage(*engine, PatchImage({.kind = MultiKind}, MultiText({47})), scratch / "m.vqm", LoadMulti, -1,
                        nullptr, true),
              LoadMergeOverflow);
    // The refused instrument is not squeezed into the last slot. As nothing was added, the highest
    // occupied slot is still 16, and the next merge again counts from 17: 17 + 46 = 63 just fits.
    EXPECT_EQ(engine->rack.GetSlot(63)->state, SlotEmpty);
    EXPECT_EQ(LoadImage(*engine, PatchImage({.kind = MultiKind}, MultiText({46})), scratch / "m.vqm", LoadMulti, -1,
                        nullptr, true),
              LoadOk);
    ASSERT_NE(engine->rack.GetInstrument(63 * 128), nullptr);
    EXPECT_EQ(Text(engine->rack.GetInstrument(63 * 128)->name), "in46");

    // With slot 63 occupied nothing is even opened.
    XmlPatchLoader loader(*engine);
    // The file none.vqm does not exist, and opening it would give LoadCannotOpen. Getting
    // LoadMergeOverflow instead shows that the check for a free slot comes before the file is
    // touched.
    EXPECT_EQ(loader.LoadFile(NativePath(scratch / "none.vqm"), LoadMulti, -1, nullptr, 0, true), LoadMergeOverflow);
}

// A progress window that records what it is told and cancels when asked.
class RecordingReporter final : public ProgressReporter {
public:
    void SetLayout(int32_t steps, int32_t cancellable) override
    {
        calls.push_back("step " + std::to_string(steps) + " " + std::to_string(cancellable));
    }
    void SetTitle(const char* text) override { calls.push_back(std::string("title ") + text); }
    void SetMeters(const float* values, const char* const* texts, int32_t) override
    {
        // The first two texts and the first value are recorded, a null text as "-". std::to_string
        // prints six decimals, which is why the expected strings end in 0.500000.
        calls.push_back("meters " + std::string(texts[0] ? texts[0] : "-") + " | " +
                        std::string(texts[1] ? texts[1] : "-") + " " + std::to_string(values[0]));
    }
    void AddStatusLine(const char* text) override { calls.push_back(std::string("status ") + text); }
    // The flag is answered without being cleared, so a cancel stays requested for as long as the
    // loader keeps asking. A single recorded question therefore means that the load really ended
    // after the first one.
    bool TakeFlag(int32_t) override { return cancel; }
    bool Ask(const char* text) override
    {
        calls.push_back(std::string("ask ") + text);
        // Answering yes confirms the cancel question; a test that sets cancel needs no further
        // step to make the load stop.
        return true;
    }
    void ShowMessage(const char* text, int32_t style) override
    {
        // The style is put before the text so that a test can match kind and wording with one
        // prefix, as "message 2 ERROR parsing" does below.
        calls.push_back("message " + std::to_string(style) + " " + text);
    }

    bool cancel = false;
    std::vector<std::string> calls;
};

// A multi of two slots whose instruments each have two zones on the WAVs.
std::string MultiWithSamples(const std::vector<std::string>& wavs)
{
    // All slots use the same WAV files: with two files the multi has four zones but just two
    // different samples. The tests rely on this to tell counting by zone from counting by sample.
    auto source = MakeEngine();
    for (int32_t slot : {0, 1}) {
        Instrument* in = AddInstrument(*source, slot * 128);
        in->EnsureGroup();
        in->name = String(("in" + std::to_string(slot)).c_str());
        for (const std::string& wav : wavs) {
            int32_t z = in->AddZone(0);
            // The address picks the instrument and z the zone just added to its group 0. The
            // result is checked with EXPECT, since a fatal ASSERT cannot be used in a function
            // that returns a value.
            EXPECT_EQ(source->LoadZoneSample(slot * 128, z, NativePath(wav), Path(), false, true, true),
                      ZoneSampleLoaded);
        }
    }
    source->rack.name = String("big");
    return XmlDeclaration + WrittenText([&](File& file) { WriteXml(source->rack, file, 0, 0, Path(), false); });
}

TEST(XmlPatchLoader, ProgressIsReportedPerSampleAndACancelRollsBack)
{
    ScratchFolder scratch;
    auto wavs = WriteTestWavs(scratch.Path(), 2, 1000, 44100, 1);
    std::string image = PatchImage({.kind = MultiKind, .instrumentCount = 2}, MultiWithSamples(wavs));
    auto engine = MakeEngine();
    RecordingReporter reporter;
    EXPECT_EQ(LoadImage(*engine, image, scratch / "m.vqm", LoadMulti, -1, &reporter), LoadOk);
    // Two steps are announced for four zones, because both instruments share their two samples.
    // Each sample gives a meters line and a status line while the first instrument loads; the
    // second instrument adds no calls, which makes six in all.
    std::vector<std::string> expected = {"step 2 1", "title loading...", "meters big | in0 (Instrument 1 / 2) 0.500000",
                                         "status tone0.wav", "meters big | in0 (Instrument 1 / 2) 0.500000",
                                         "status tone1.wav"};
    EXPECT_EQ(std::vector<std::string>(reporter.calls.begin(), reporter.calls.begin() + 6), expected);
    EXPECT_EQ(reporter.calls.size(), 6u) << "each sample counted once, also in the second instrument";
    EXPECT_EQ(engine->loadProgress, -1.0f);

    // Cancelled: the load stops after its first zone and the rack is empty.
    engine->rack.Reset();
    // This instrument sits in slot 40, outside the two slots the file fills. Finding slot 40 empty
    // after the cancel shows that the whole rack was cleared, not just the slots the load had
    // reached.
    AddInstrument(*engine, 40 * 128);
    RecordingReporter cancelling;
    cancelling.cancel = true;
    EXPECT_EQ(LoadImage(*engine, image, scratch / "m.vqm", LoadMulti, -1, &cancelling), LoadStopped);
    EXPECT_EQ(std::count(cancelling.calls.begin(), cancelling.calls.end(), "ask really cancel?"), 1);
    for (int32_t s = 0; s < InstrumentRack::SlotCount; ++s)
        EXPECT_EQ(engine->rack.GetSlot(s)->state, SlotEmpty) << s;

    // Merged and cancelled: the slots filled before stay.
    AddInstrument(*engine, 2 * 128);
    // The same reporter is used again with its flag still set, and its list of calls goes on
    // growing, so the single question had to be counted before this load. Here the merge would
    // begin behind slot 2, and the rollback must stop short of that slot.
    EXPECT_EQ(LoadImage(*engine, image, scratch / "m.vqm", LoadMulti, -1, &cancelling, true), LoadStopped);
    EXPECT_NE(engine->rack.GetInstrument(2 * 128), nullptr);
}

// Damaged instrument and bank files loaded in the progress window: the
// instrument or slot they were meant for stays as it was, no sample is even
// loaded, and the window shows one message naming the line.
TEST(XmlPatchLoader, DamagedFilesLeaveTheirTargetAsItWas)
{
    ScratchFolder scratch;
    auto wavs = WriteTestWavs(scratch.Path(), 2, 1000, 44100, 1);
    auto source = MakeEngine();
    Instrument* built = AddInstrument(*source, 0);
    built->EnsureGroup();
    built->name = String("new");
    for (const std::string& wav : wavs)
        EXPECT_EQ(source->LoadZoneSample(0, built->AddZone(0), NativePath(wav), Path(), false, true, true),
                  ZoneSampleLoaded);
    std::string text = XmlDeclaration + WrittenText([&](File& file) {
                           WriteXml(*source->rack.GetSlot(0), file, 0, 0, 0, Path(), 0, false);
                       });
    // The slot is switched to a multi-program one after the instrument text has been written, so
    // one instrument with its samples serves both files. Doing it earlier would change the slot
    // the instrument file is written from.
    source->rack.GetSlot(0)->state = SlotMultiProgram;
    std::string bank = XmlDeclaration + WrittenText([&](File& file) {
                           WriteXml(*source->rack.GetSlot(0), file, 0, 0, 0, Path(), -1, false);
                       });
    // The damage is put behind the last complete zone, so a loader that applied elements as it
    // read them would already have loaded both samples. The tag is 10 characters long: the cut at
    // + 12 keeps it whole, and the misspelt version resumes the text at + 10.
    std::size_t lastZone = text.rfind("</V2_Zone>");
    ASSERT_NE(lastZone, std::string::npos);
    // Dropping 8 bytes from the end takes away the 4-byte checksum that closes a zlib stream and
    // the 4 bytes before it. The text in front can still be unpacked for the most part, yet the
    // load must fail as damaged compressed data.
    std::string compressed = Compress(text);
    struct Case {
        const char* name;
        std::string image;
        int32_t mode;
        const char* message;
    } cases[] = {
        {"text cut behind the zones", PatchImage({}, text.substr(0, lastZone + 12)), LoadInstrument, "<parse error>"},
        {"a tag misspelt behind the zones",
         PatchImage({}, text.substr(0, lastZone) + "</V2_Zones>" + text.substr(lastZone + 10)), LoadInstrument,
         "<parse error>"},
        {"zlib stream cut", HeaderBytes({}) + compressed.substr(0, compressed.size() - 8), LoadInstrument,
         "<damaged compressed data>"},
        {"a bank cut", PatchImage({.kind = BankKind}, bank.substr(0, bank.size() - 20)), LoadRackSlot,
         "<parse error>"},
    };
    auto engine = MakeEngine();
    // Address 3 is slot 0, program 3, the target of the three instrument cases. The bank case aims
    // at slot 11, which gets an instrument of its own below, so both kinds of target have
    // something to lose.
    Instrument* kept = AddInstrument(*engine, 3);
    kept->EnsureGroup();
    kept->name = String("kept");
    kept->transpose = -7;
    AddInstrument(*engine, 11 * 128 + 2)->name = String("bank kept");
    engine->rack.GetSlot(11)->state = SlotMultiProgram;
    std::string before = DumpRack(*engine);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new reporter is made for each case, so the count of one message applies to that case.
        // The engine is shared, which works because each case must leave it equal to the dump
        // taken before the loop.
        RecordingReporter reporter;
        EXPECT_EQ(LoadImage(*engine, c.image, scratch / "d.vqi", c.mode, c.mode == LoadInstrument ? 3 : 11,
                            &reporter),
                  LoadCannotOpen);
        EXPECT_TRUE(SameText(DumpRack(*engine), before));
        EXPECT_EQ(engine->loadProgress, -1.0f);
        std::vector<std::string> messages;
        for (const std::string& call : reporter.calls) {
            // Calling rfind with position 0 looks at the start of the string alone, so comparing
            // with 0 or npos is a test for a prefix. A meters call accompanies sample loading, as
            // the progress test shows, and must not occur here.
            EXPECT_EQ(call.rfind("meters", 0), std::string::npos) << "nothing is applied: " << call;
            if (call.rfind("message ", 0) == 0)
                messages.push_back(call);
        }
        ASSERT_EQ(messages.size(), 1u);
        // The prefix ends right before the line number, which is left unchecked because it depends
        // on how the writer breaks its lines. The reason and the closing sentence are then
        // searched for separately.
        EXPECT_EQ(messages[0].rfind("message 2 ERROR parsing input file at line ", 0), 0u) << messages[0];
        EXPECT_NE(messages[0].find(c.message), std::string::npos) << messages[0];
        EXPECT_NE(messages[0].find("The loaded patch might be corrupt."), std::string::npos);
    }
}

// The document with the empty sample references of its zones replaced, in
// order, by these files.
std::string WithSamples(std::string doc, const std::vector<std::string>& files)
{
    // Each replacement uses up one empty reference, so the next search finds the next zone that is
    // still without a file. The text must hold at least as many empty references as there are
    // files; with fewer files, the remaining zones keep "@".
    const std::string empty = "<V name=\"file_ex2\" value=\"@\"/>";
    for (const std::string& file : files) {
        std::size_t at = doc.find(empty);
        EXPECT_NE(at, std::string::npos);
        doc.replace(at, empty.size(),
                    "<V name=\"file_ex2\" value=\"" + std::string(NativePath(file).ToStoredText().Text()) + "\"/>");
    }
    return doc;
}

// Two outcomes are set against each other: a sample file that is missing costs just its zone and
// the load succeeds, while a sample that exists but does not fit its group ends the load and takes
// the instrument with it.
TEST(XmlPatchLoader, ZonesWithoutTheirSampleAreDroppedAndSampleStopsRollBack)
{
    ScratchFolder scratch;
    std::string stereo = WriteTestWavs(scratch.Path(), 1, 1000, 44100, 2)[0];
    std::string text = InstrumentFileText([&](Instrument& in) {
        in.EnsureGroup();
        in.AddGroup(-1);
        for (int i = 0; i < 3; ++i)
            in.GetZone(in.AddZone(i == 2 ? 1 : 0))->selected = true;
        // The master zone is the one whose file will be missing. Zones 0 and 1 lie in group 0 and
        // zone 2 in group 1, all of them selected, so dropping zone 1 touches the master, the
        // selection and the numbering at once.
        in.masterZoneIdx = 1;
    });
    // Zone 1 names a file that is not there; group 1's head says index 7.
    std::string doc = WithSamples(text, {stereo, scratch / "gone.wav", stereo});
    // The text replaced is exactly 19 characters long. Index 7 does not exist in an instrument of
    // two groups, so a loader that used it as a position would not end up with the two groups
    // expected below.
    doc.replace(doc.find("<V2_Group index=\"1\""), 19, "<V2_Group index=\"7\"");

    auto engine = MakeEngine();
    EXPECT_EQ(LoadImage(*engine, PatchImage({}, doc), scratch / "i.vqi", LoadInstrument, 3), LoadOk);
    Instrument& in = *engine->rack.GetInstrument(3);
    EXPECT_EQ(in.GetGroupCount(), 2) << "appended in document order";
    // Of three zones the middle one is gone, and the former zone 2 has moved up to index 1. It
    // must still belong to group 1, which the next check confirms.
    ASSERT_EQ(in.GetZoneCount(), 2);
    EXPECT_EQ(in.GetZone(1)->groupIndex, 1);
    EXPECT_EQ(in.masterZoneIdx, -1) << "a dropped zone clears the selection";
    EXPECT_FALSE(in.GetZone(0)->selected);
    EXPECT_FALSE(in.GetZone(1)->selected);
    EXPECT_EQ(in.GetGroup(0)->routingResetSuppressed, 0);

    // A second sample the group cannot take (six channels where the first
    // fixed two), with nobody to ask: the load stops and the instrument is
    // removed.
    RunCommand("sox -n -r 44100 -c 6 -b 16 " + scratch / "six.wav" + " synth 0.05 sine 300");
    std::string wrong = WithSamples(InstrumentFileText([&](Instrument& i) {
                                        i.EnsureGroup();
                                        i.AddZone(0);
                                        i.AddZone(0);
                                    }),
                                    {stereo, scratch / "six.wav"});
    // Address 5 was empty before, so a null instrument here means that the one begun by this load
    // was taken away again, together with the zone whose sample had loaded.
    EXPECT_EQ(LoadImage(*engine, PatchImage({}, wrong), scratch / "w.vqi", LoadInstrument, 5), LoadStopped);
    EXPECT_EQ(engine->rack.GetInstrument(5), nullptr);
}

// The file is an 8-byte header followed by the compressed document. A load that fails still resets
// the outputs, so the checks look for default values after it and not for the values that were
// there before.
TEST(XmlPatchLoader, OutputConfigurationFiles)
{
    ScratchFolder scratch;
    auto source = MakeEngine();
    source->rack.SetDefaultOutputs();
    source->rack.outputs[1].name = String("main");
    // By default entry 3 routes to 3, as the check after the refused version shows. The value 9
    // therefore proves that the routing came out of the file.
    source->rack.hostRouting[3] = 9;
    std::string outputs = XmlDeclaration + WrittenText([&](File& file) {
                              WriteXmlOutputs(source->rack, file, 0, 0, Path(), 0);
                          });
    // Builds the header in either byte order. The lowest byte of 0x110fa673 is 0x73; it goes to
    // position 0 in little-endian order and to position 3 in big-endian order, and the version is
    // laid out the same way in bytes 4 to 7.
    auto header = [](uint32_t magic, uint32_t version, bool bigEndian) {
        unsigned char bytes[8];
        for (int i = 0; i < 4; ++i) {
            bytes[bigEndian ? 3 - i : i] = uint8_t(magic >> (8 * i));
            bytes[4 + (bigEndian ? 3 - i : i)] = uint8_t(version >> (8 * i));
        }
        // The length is given because the version 0x00011000 contains zero bytes, at which a
        // string made from the pointer alone would end.
        return std::string(reinterpret_cast<char*>(bytes), 8);
    };
    auto engine = MakeEngine();
    auto load = [&](const std::string& bytes) {
        WriteBytes(scratch / "outputs.cfg", bytes);
        XmlPatchLoader loader(*engine);
        return loader.LoadOutputConfig(NativePath(scratch / "outputs.cfg"));
    };
    for (bool bigEndian : {false, true}) {
        // The outputs are reset before each round, otherwise the second byte order would pass on
        // the values loaded by the first. The 6 channels of output 2 come from the defaults set in
        // the source; after a reset the count is 0.
        engine->rack.ResetOutputChannels();
        EXPECT_TRUE(load(header(0x110fa673, 0x00011000, bigEndian) + Compress(outputs)));
        EXPECT_EQ(Text(engine->rack.outputs[1].name), "main");
        EXPECT_EQ(engine->rack.outputs[2].numChannels, 6);
        EXPECT_EQ(engine->rack.hostRouting[3], 9);
    }
    // A wrong version, a damaged document: false, and the outputs at their
    // defaults.
    MessageCapture capture;
    EXPECT_FALSE(load(header(0x110fa673, 0x00011001, false) + Compress(outputs)));
    EXPECT_EQ(engine->rack.outputs[2].numChannels, 0);
    EXPECT_EQ(engine->rack.hostRouting[3], 3);
    // The document is halved before it is compressed, so the zlib stream itself is whole and the
    // failure comes from the parser.
    EXPECT_FALSE(load(header(0x110fa673, 0x00011000, false) + Compress(outputs.substr(0, outputs.size() / 2))));
    EXPECT_EQ(engine->rack.outputs[1].numChannels, 0);
    // Two loads have been refused but one message was shown: the damaged document reports itself,
    // the wrong version does not.
    EXPECT_EQ(capture.messages.size(), 1u);
    EXPECT_FALSE(load("short"));

    // A sound document of another kind behind the configuration's header is
    // refused at its head: the multi loaded stays, the outputs are at their
    // defaults.
    AddInstrument(*engine, 4 * 128)->name = String("kept");
    const std::string otherKinds[] = {
        MultiText({1}, "foreign"),
        InstrumentFileText([](Instrument& in) { in.EnsureGroup(); }),
        XmlDeclaration + "<V2_Preset version=\"0.50\"><FXChain/></V2_Preset>\n",
    };
    for (const std::string& other : otherKinds) {
        // The dump is taken anew for each document. The outputs are already at their defaults from
        // the refusals above, so the whole rack, and not just the kept instrument, can be compared
        // for equality.
        std::string before = DumpRack(*engine);
        EXPECT_FALSE(load(header(0x110fa673, 0x00011000, false) + Compress(other))) << other.substr(0, 60);
        EXPECT_TRUE(SameText(DumpRack(*engine), before));
        Instrument* kept = engine->rack.GetInstrument(4 * 128);
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(Text(kept->name), "kept");
        EXPECT_EQ(engine->rack.outputs[2].numChannels, 0);
    }
    EXPECT_EQ(capture.messages.size(), 1u);
}

// One loader object serving several loads in turn: each takes the kind of
// document its own entry point asks for, whatever the load before it was.
TEST(XmlPatchLoader, EachLoadOfOneLoaderStandsOnItsOwn)
{
    ScratchFolder scratch;
    auto wavs = WriteTestWavs(scratch.Path(), 1, 1000, 44100, 1);
    WriteBytes(scratch / "m.vqm", PatchImage({.kind = MultiKind}, MultiWithSamples(wavs)));
    WriteBytes(scratch / "i.vqi", PatchImage({}, InstrumentFileText([](Instrument& in) { in.EnsureGroup(); })));
    auto source = MakeEngine();
    source->rack.SetDefaultOutputs();
    source->rack.outputs[1].name = String("main");
    // These are the bytes the header helper of the previous test gives for 0x110fa673 and
    // 0x00011000 in little-endian order. The length 8 is needed here too, because the string
    // contains zero bytes.
    WriteBytes(scratch / "outputs.cfg", std::string("\x73\xa6\x0f\x11\x00\x10\x01\x00", 8) +
                                            Compress(XmlDeclaration + WrittenText([&](File& file) {
                                                         WriteXmlOutputs(source->rack, file, 0, 0, Path(), 0);
                                                     })));
    auto engine = MakeEngine();
    // This loader is shared by all the loads below. Their order matters: an instrument load, then
    // a collecting one, then a preset load that fails, so that a mode or error kept from any of
    // them would spoil the output configuration loaded last.
    XmlPatchLoader loader(*engine);
    EXPECT_EQ(loader.LoadFile(NativePath(scratch / "i.vqi"), LoadInstrument, 3, nullptr, 0, false), LoadOk);
    std::vector<Path> present;
    EXPECT_EQ(loader.CollectFileReferences(NativePath(scratch / "m.vqm"), present, false), LoadOk);
    EXPECT_EQ(present.size(), 2u) << "one sample in each of the multi's two instruments";
    EXPECT_EQ(loader.LoadPreset(NativePath(scratch / "none.vqp"), 3, 0, 0, PresetIntMod), LoadCannotOpen);
    EXPECT_TRUE(loader.LoadOutputConfig(NativePath(scratch / "outputs.cfg")));
    EXPECT_EQ(Text(engine->rack.outputs[1].name), "main");
}

// The collector returns either the files that exist or those that are missing, as its last
// argument says: false gives the present ones and true the missing ones. A file is listed once per
// zone that names it, without removing duplicates.
TEST(XmlPatchLoader, CollectingLoadsReportFilesAndBuildNothing)
{
    ScratchFolder scratch;
    auto wavs = WriteTestWavs(scratch.Path(), 2, 1000, 44100, 1);
    std::string multi = MultiWithSamples(wavs);
    std::string image = PatchImage({.kind = MultiKind}, multi);
    auto engine = MakeEngine();
    AddInstrument(*engine, 30 * 128)->name = String("kept");
    std::string before = DumpRack(*engine);
    std::vector<Path> found;
    {
        XmlPatchLoader loader(*engine);
        EXPECT_EQ(loader.CollectMemoryReferences(image.data(), uint32_t(image.size()), found), LoadOk);
    }
    EXPECT_TRUE(found.empty()) << "every sample exists";
    WriteBytes(scratch / "m.vqm", image);
    {
        XmlPatchLoader loader(*engine);
        EXPECT_EQ(loader.CollectFileReferences(NativePath(scratch / "m.vqm"), found, false), LoadOk);
    }
    // Two instruments with two zones each give 2 * 2 = 4 entries, although there are just two WAV
    // files.
    EXPECT_EQ(found.size(), 4u) << "present files, one per zone";
    // With the second WAV deleted, the next run must list it twice, once for each instrument, and
    // leave out the first WAV, which is still there.
    std::remove(wavs[1].c_str());
    found.clear();
    {
        XmlPatchLoader loader(*engine);
        EXPECT_EQ(loader.CollectFileReferences(NativePath(scratch / "m.vqm"), found, true), LoadOk);
    }
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].ToNativeText(), wavs[1]);
    EXPECT_EQ(DumpRack(*engine), before);

    // A sample reference stored twice: the collector looks at the file the
    // load takes, the later one.
    std::string doc = WithSamples(InstrumentFileText([](Instrument& in) {
                                      in.EnsureGroup();
                                      in.AddZone(0);
                                  }),
                                  {wavs[0]});
    std::size_t at = doc.find("<V name=\"file_ex2\"");
    ASSERT_NE(at, std::string::npos);
    // The reference to the missing file is inserted in front of the good one. The good one is then
    // the later of the two, which the load takes; a collector that looked at the first would
    // report gone.wav.
    doc.insert(at, "<V name=\"file_ex2\" value=\"" +
                       std::string(NativePath(scratch / "gone.wav").ToStoredText().Text()) + "\"/>");
    WriteBytes(scratch / "twice.vqi", PatchImage({}, doc));
    found.clear();
    {
        XmlPatchLoader loader(*engine);
        EXPECT_EQ(loader.CollectFileReferences(NativePath(scratch / "twice.vqi"), found, true), LoadOk);
    }
    // The text behind << is evaluated only when the check fails, and then the list has a first
    // element, so reading found[0] here does not touch an empty vector.
    EXPECT_TRUE(found.empty()) << found[0].ToNativeText();
    XmlPatchLoader loader(*engine);
    EXPECT_EQ(loader.LoadFile(NativePath(scratch / "twice.vqi"), LoadInstrument, 7, nullptr, 0, false), LoadOk);
    ASSERT_EQ(engine->rack.GetInstrument(7)->GetZoneCount(), 1);
    EXPECT_EQ(engine->rack.GetInstrument(7)->GetZone(0)->sample->filePath.ToNativeText(), wavs[0]);
}

// A container of one patch member of a given length at a fixed offset.
class OneMemberReader final : public MonolithReader {
public:
    bool HasEntry(File&, const Path&, uint32_t&) override { return false; }
    bool OpenPatchEntry(File&, const Path& member, uint32_t& offset, uint32_t& length) override
    {
        if (member.ToNativeText() != "inside/p.vqi")
            return false;
        // The member's position is added to the offset passed in rather than replacing it, so an
        // offset the caller already counts from is kept.
        offset += memberOffset;
        length = memberLength;
        return true;
    }
    bool ListFolder(File&, const Path&, uint32_t, MonolithListing&) override { return false; }
    bool NextFolderEntry(MonolithListing&, MonolithListingEntry&, bool, bool) override { return false; }
    uint32_t memberOffset = 0;
    uint32_t memberLength = 0;
};

TEST(XmlPatchLoader, PatchesInsideContainersLoadFromTheirMember)
{
    ScratchFolder scratch;
    std::string image = PatchImage({}, InstrumentFileText([](Instrument& in) {
                                        in.EnsureGroup();
                                        in.name = String("member");
                                    }));
    OneMemberReader reader;
    reader.memberOffset = 123;
    reader.memberLength = uint32_t(image.size());
    // 123 filler bytes stand in front of the patch. A load that ignored the reader's offset would
    // take them for the header and be refused.
    WriteBytes(scratch / "lib.vqs", std::string(123, 'x') + image);
    Path member;
    member.MakeContainerMember(NativePath(scratch / "lib.vqs"), Path());
    Path inside;
    inside.Parse("inside/p.vqi", SlashSeparators);
    ASSERT_TRUE(member.MakeContainerMember(NativePath(scratch / "lib.vqs"), inside));
    auto engine = MakeEngine();
    XmlPatchLoader noReader(*engine);
    // No reader is installed yet, so a path into a container cannot be opened, even though the
    // container file itself exists.
    EXPECT_EQ(noReader.LoadFile(member, LoadInstrument, 1, nullptr, 0, false), LoadCannotOpen);
    SetMonolithReader(&reader);
    XmlPatchLoader loader(*engine);
    EXPECT_EQ(loader.LoadFile(member, LoadInstrument, 1, nullptr, 0, false), LoadOk);
    EXPECT_EQ(Text(engine->rack.GetInstrument(1)->name), "member");
    Path other;
    other.Parse("inside/q.vqi", SlashSeparators);
    member.MakeContainerMember(NativePath(scratch / "lib.vqs"), other);
    XmlPatchLoader missing(*engine);
    EXPECT_EQ(missing.LoadFile(member, LoadInstrument, 1, nullptr, 0, false), LoadCannotOpen);
    // The reader is a local object while the installed pointer outlives the test, so it has to be
    // taken out before the function ends. Later tests would otherwise reach a destroyed reader.
    SetMonolithReader(nullptr);
}

// A member ends with its own bytes: a member cut inside its compressed text
// is refused, not completed from the bytes the container holds behind it,
// whether the document is loaded, scanned for its samples or collected.
TEST(XmlPatchLoader, AMemberEndsWithItsOwnBytes)
{
    ScratchFolder scratch;
    std::string image = PatchImage({}, InstrumentFileText([](Instrument& in) {
                                        in.EnsureGroup();
                                        in.name = String("member");
                                    }));
    // Behind the cut member lie the rest of its own stream: read on, the
    // load would succeed.
    const uint32_t cut = uint32_t(ContainerFileHeader::Size + (image.size() - ContainerFileHeader::Size) / 2);
    WriteBytes(scratch / "lib.vqs", std::string(64, 'x') + image);
    Path inside;
    inside.Parse("inside/p.vqi", SlashSeparators);
    Path member;
    ASSERT_TRUE(member.MakeContainerMember(NativePath(scratch / "lib.vqs"), inside));
    OneMemberReader reader;
    reader.memberOffset = 64;
    SetMonolithReader(&reader);
    // The whole member runs through the same steps as a control. Without it, a wrong offset or
    // path would make the cut case pass for the wrong reason.
    for (uint32_t length : {cut, uint32_t(image.size())}) {
        SCOPED_TRACE(length == cut ? "cut member" : "whole member");
        const int32_t expected = length == cut ? LoadCannotOpen : LoadOk;
        // The reader stays installed and hands out its current length whenever a member is opened,
        // so changing the field is enough to change the member.
        reader.memberLength = length;
        // Each length gets a new engine, since the check for an instrument at address 1 has to
        // depend on this load alone.
        auto engine = MakeEngine();
        XmlPatchLoader loader(*engine);
        EXPECT_EQ(loader.LoadFile(member, LoadInstrument, 1, nullptr, 0, false), expected);
        EXPECT_EQ(engine->rack.GetInstrument(1) != nullptr, expected == LoadOk);
        std::vector<Path> found;
        XmlPatchLoader collector(*engine);
        EXPECT_EQ(collector.CollectFileReferences(member, found, true), expected);
        XmlPatchLoader scanner(*engine);
        EXPECT_EQ(scanner.ScanPatch(member, LoadInstrument, found), expected);
    }
    SetMonolithReader(nullptr);
}

// The header says multi, so the header check lets the file through, and it is the preset element
// at the document's head that stops the load. The result is therefore LoadStopped and not
// LoadWrongKind.
TEST(XmlPatchLoader, APresetDocumentIsAppliedOnlyByAPresetLoad)
{
    ScratchFolder scratch;
    auto engine = MakeEngine();
    AddInstrument(*engine, 0);
    std::string before = DumpRack(*engine);
    std::string preset = XmlDeclaration + "<V2_Preset version=\"0.50\"><PlaybackMode version=\"0.90\"/></V2_Preset>\n";
    EXPECT_EQ(LoadImage(*engine, PatchImage({.kind = MultiKind}, preset), scratch / "p.vqm", LoadMulti, -1),
              LoadStopped);
    // The stopped multi load resets the rack.
    EXPECT_EQ(engine->rack.GetInstrument(0), nullptr);
}

// The forms the converter writes load: the instrument head with the slot's
// type, start criteria without their list (each without an index takes the
// group's next free slot, the empty ones nothing), zones without slices,
// and routing texts of one row, whose other rows route the group's channels
// one to one once its samples are loaded.
TEST(XmlPatchLoader, TheConvertersFormsLoad)
{
    ScratchFolder scratch;
    std::string stereo = WriteTestWavs(scratch.Path(), 1, 1000, 44100, 2)[0];
    std::string doc = WithSamples(InstrumentFileText([&](Instrument& in) {
                                      in.EnsureGroup();
                                      in.AddZone(0);
                                  }),
                                  {stereo});
    // The search goes on behind the text just inserted, so a replacement that contains the
    // searched text is not replaced again and the loop ends.
    auto replaceAll = [&](const std::string& from, const std::string& to) {
        for (std::size_t at = doc.find(from); at != std::string::npos; at = doc.find(from, at + to.size()))
            doc.replace(at, from.size(), to);
    };
    for (int k = 1; k <= RoutingMatrixCount; ++k) {
        const std::string key = "<V name=\"outRouting_" + std::to_string(k) + "\" value=\"";
        std::size_t at = doc.find(key);
        ASSERT_NE(at, std::string::npos) << k;
        // The position moves from the start of the key to the first digit of the value. The
        // distance to the next quotation mark is then the length of the old value, whatever number
        // of rows it had.
        at += key.size();
        doc.replace(at, doc.find('"', at) - at, "0000000000000004");
    }
    const std::size_t head = doc.find("<V2_Program ");
    doc.insert(doc.find(" version=", head), " type=\"single_program\"");
    replaceAll("<GroupStart/>", "<StartCriteria version=\"0.50\"><V name=\"mode\" value=\"on_key\"/>"
                                "</StartCriteria>\n<StartCriteria version=\"0.50\"><V name=\"mode\" "
                                "value=\"cycle_random\"/></StartCriteria>\n<StartCriteria index=\"2\" "
                                "version=\"0.70\"/>\n<StartCriteria index=\"3\" version=\"0.70\"/>");
    replaceAll("<Slices/>", "");

    MessageCapture messages;
    auto engine = MakeEngine();
    EXPECT_EQ(LoadImage(*engine, PatchImage({}, doc), scratch / "i.vqi", LoadInstrument, 3), LoadOk);
    EXPECT_TRUE(messages.messages.empty()) << messages.messages[0];
    Instrument* in = engine->rack.GetInstrument(3);
    ASSERT_NE(in, nullptr);
    ASSERT_EQ(in->GetZoneCount(), 1);
    const Group& group = *in->GetGroup(0);
    EXPECT_EQ(group.startCriteria[0].mode, StartCriteriaOnKey);
    EXPECT_EQ(group.startCriteria[1].mode, StartCriteriaCycleRandom);
    EXPECT_EQ(group.startCriteria[2].mode, StartCriteriaNone);
    // Two channels come from the stereo sample, and the expected routing below depends on that
    // count, hence the ASSERT.
    ASSERT_EQ(group.channelCount, 2);
    // Matrix k, row (destination) i, column (source) j.
    auto level = [&](int k, int i, int j) { return group.GetOutputRouting(k)->GetLevel(j, i); };
    EXPECT_EQ(level(1, 0, 0), RoutingLevelUnity);
    EXPECT_EQ(level(2, 0, 0), RoutingLevelUnity);
    EXPECT_EQ(level(2, 1, 1), RoutingLevelUnity) << "the right channel";
    EXPECT_EQ(level(2, 1, 0), RoutingLevelOff);
    // Rows beyond the two channels start over with the first: row 2 takes channel 2 % 2 = 0, and
    // row 15 of matrix 16 takes channel 15 % 2 = 1.
    EXPECT_EQ(level(3, 2, 0), RoutingLevelUnity);
    EXPECT_EQ(level(16, 15, 1), RoutingLevelUnity);
    // Saved, every matrix is whole again.
    std::string saved = WrittenText([&](File& file) { WriteXml(*in, file, 0, 0, 0, Path(), false); });
    // A row is 16 digits with channel 0 at the right end. Matrix 2 was loaded with one row ending
    // in 4 and is saved with two: the second ends in 40, which is channel 1 to output 1.
    EXPECT_NE(saved.find("<V name=\"outRouting_2\" value=\"00000000000000040000000000000040\"/>"),
              std::string::npos);
}

} // namespace
