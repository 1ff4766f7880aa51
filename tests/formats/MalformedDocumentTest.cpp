// Damaged and hostile documents: every one that is not sound is refused
// with its message and changes nothing; odd numbers and indexes that name
// no record are taken as far as they are meaningful and never written
// outside a record.
#include "engine/model/Group.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentSlot.h"
#include "engine/model/Zone.h"
#include "formats/elements/MultiElement.h"
#include "formats/loader/XmlPatchLoader.h"
#include "gp/src/Common/MessageBox.h"
#include "tests/engine/EngineFixture.h"
#include "tests/formats/PatchFixtures.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/ExternalTools.h"
#include "tests/support/RunawayBounds.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Only the first match is replaced, so an edit of a document with two instruments reaches the
// first one that holds the text. A search text that is not there fails the test but still returns
// the text unchanged. It uses EXPECT because gtest's ASSERT macros return without a value, which a
// function returning a string cannot do.
std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

// A multi of two slots, one with an instrument of two groups whose zones
// play a sample.
std::string BaseMulti(const std::string& wav)
{
    // The source engine is needed only until the text is written; the tests load that text into
    // engines of their own.
    auto source = MakeEngine();
    // An address is slot times 128 plus program, so 3 * 128 + 2 = 386 is program 2 of slot 3,
    // while 0 is program 0 of slot 0. The tests rely on both: edits that hit the first match
    // change slot 0, and index="2" finds the program in slot 3.
    for (int32_t address : {0, 3 * 128 + 2}) {
        Instrument* in = AddInstrument(*source, address);
        // Gives the instrument group 0, and the call after it adds group 1. Both must exist before
        // AddZone names them in the loop below.
        in->EnsureGroup();
        in->AddGroup(-1);
        in->name = String("in");
        for (int32_t g : {0, 1}) {
            int32_t z = in->AddZone(g);
            EXPECT_EQ(source->LoadZoneSample(address, z, NativePath(wav), Path(), false, true, true),
                      ZoneSampleLoaded);
            // Turns loop 1 on so that the zone's text has a Loop element with index 1, which a
            // later test renumbers.
            in->GetZone(z)->loops[1].mode = SampleLoopUntilEnd;
            in->GetZone(z)->loops[1].loopLength = 100;
        }
    }
    // The name puts name="base" into the multi's opening tag, which the test of an overlong value
    // searches for.
    source->rack.name = String("base");
    // The outputs must be set before writing, since later edits look for an output of six channels
    // and for output index 1 in the text.
    source->rack.SetDefaultOutputs();
    return "<?xml version=\"1.0\"?>\n" +
           WrittenText([&](File& file) { WriteXml(source->rack, file, 0, 0, Path(), false); });
}

// Loads through a loader with its default record limit. The pointer and size are used only during
// the call, so the image may be a temporary.
int32_t LoadImage(Engine& engine, const std::string& image)
{
    XmlPatchLoader loader(engine);
    return loader.LoadMultiFromMemory(image.data(), uint32_t(image.size()), 0);
}

// One damaged image with the result code and message its load must give.
struct Refused {
    const char* name;
    std::string image;
    int32_t result;
    // The message shown, or empty for none.
    std::string message;
};

// Loads a sound multi once, then offers the same engine one damaged image after another, each
// under two record limits. Every refusal must give its result code, show its one message or none,
// and leave the rack's dump as it was.
TEST(MalformedDocuments, UnsoundDocumentsAreRefusedAndChangeNothing)
{
    ScratchFolder scratch;
    std::string wav = WriteTestWavs(scratch.Path(), 1, 2000, 44100, 1)[0];
    std::string text = BaseMulti(wav);
    HeaderFields multi{.kind = MultiKind};
    std::string image = PatchImage(multi, text);
    std::string compressed = Compress(text);
    std::string corrupt = compressed;
    // XOR with a value other than zero is certain to change the byte, and the middle of the stream
    // lies well past the zlib header.
    corrupt[corrupt.size() / 2] ^= 0x5a;
    // The 1,001 programs go in directly behind the first opening Programs tag, ahead of the
    // program that slot already holds. Each is complete in itself, so the refusal comes from their
    // number and not from their form.
    std::string manyPrograms = "<Programs>";
    for (int i = 0; i < 1001; ++i)
        manyPrograms += "<V2_Program index=\"0\" name=\"p\" version=\"0.60\"><Parameters/><Scripts/><Polyphony>"
                        "<VoiceGroup index=\"0\" version=\"0.60\"><V name=\"mode\" value=\"kill_any\"/></VoiceGroup>"
                        "</Polyphony><ProgramInsertFX/><ProgramSendFX/><Groups/><Zones/></V2_Program>\n";
    // Builds the full message for the cases where the line is known. The others expect only the
    // part between angle brackets and leave the line open.
    auto message = [](int line, const char* what) {
        return "ERROR parsing input file at line " + std::to_string(line) + ":\n<" + what +
               ">.\nThe loaded patch might be corrupt.";
    };
    // The number of line ends, so lines + 1 is the line just behind the last one. An "x" added
    // after the text is reported there, and so is a stream that lacks only the last byte of its
    // check value, because by then all of the text has been read.
    int lines = int(std::count(text.begin(), text.end(), '\n'));
    // The cases go from damaged content, refused with LoadCannotOpen and a message, to unsuitable
    // headers, refused without one. The case with a NUL gives its string a length of 8, as the
    // text would otherwise end at the NUL.
    Refused cases[] = {
        {"text cut inside an element", PatchImage(multi, text.substr(0, text.size() * 2 / 3)), LoadCannotOpen,
         "<parse error>"},
        {"zlib stream cut", HeaderBytes(multi) + compressed.substr(0, compressed.size() / 2), LoadCannotOpen,
         "<damaged compressed data>"},
        {"zlib stream cut in its check value", HeaderBytes(multi) + compressed.substr(0, compressed.size() - 1),
         LoadCannotOpen, message(lines + 1, "damaged compressed data")},
        {"corrupt zlib data", HeaderBytes(multi) + corrupt, LoadCannotOpen, "<damaged compressed data>"},
        {"a closing tag missing", PatchImage(multi, Replaced(text, "</V2_Group>", "")), LoadCannotOpen,
         "<parse error>"},
        {"a closing tag of another element", PatchImage(multi, Replaced(text, "</Loop>", "</Loops>")), LoadCannotOpen,
         "<parse error>"},
        {"a misspelt element", PatchImage(multi, Replaced(text, "<V2_Zone ", "<V2_Zon ")), LoadCannotOpen,
         "<parse error>"},
        {"attributes reordered",
         PatchImage(multi, Replaced(text, "index=\"0\" groupIdx=\"0\"", "groupIdx=\"0\" index=\"0\"")),
         LoadCannotOpen, "<parse error>"},
        {"a comment", PatchImage(multi, Replaced(text, "<Slots>", "<!-- x --><Slots>")), LoadCannotOpen,
         "<parse error>"},
        {"trailing text", PatchImage(multi, text + "x"), LoadCannotOpen, message(lines + 1, "parse error")},
        {"a NUL outside quotes", PatchImage(multi, Replaced(text, "<Slots>", std::string("\0<Slots>", 8))),
         LoadCannotOpen, "<parse error>"},
        {"a byte 0x80 outside quotes", PatchImage(multi, Replaced(text, "<Slots>", "\x80<Slots>")), LoadCannotOpen,
         "<parse error>"},
        {"1,001 programs in one Programs",
         PatchImage(multi, Replaced(text, "<Programs>", manyPrograms)), LoadCannotOpen, "<parser stack overflow>"},
        {"a value of 10 MB",
         PatchImage(multi, Replaced(text, "name=\"base\"", "name=\"" + std::string(10 << 20, 'n') + "\"")),
         LoadCannotOpen, message(2, "value too long")},
        {"no header mark", PatchImage({.kind = MultiKind, .mark = 1}, text), LoadCannotOpen, ""},
        {"a header too short", HeaderBytes(multi).substr(0, 100), LoadCannotOpen, ""},
        {"header version 0x0109091C", PatchImage({.kind = MultiKind, .writerVersion = 0x0109091C}, text), LoadTooOld,
         ""},
        {"written for a newer program",
         PatchImage({.kind = MultiKind, .minReaderVersion = GetFileHeaderVersion() + 1}, text), LoadTooNew, ""},
        {"an instrument's header", PatchImage({.kind = InstrumentKind}, text), LoadWrongKind, ""},
        {"a preset's header", PatchImage({.kind = ModulePresetKind}, text), LoadWrongKind, ""},
    };
    auto engine = MakeEngine();
    // Shows that the undamaged image loads, so each refusal below is due to the one thing changed
    // in its case.
    ASSERT_EQ(LoadImage(*engine, image), LoadOk);
    // The images all carry the name "in" for this instrument. With another name in the rack, a
    // load that applied any of the instrument before failing would show in the dump, even where it
    // wrote the same values.
    engine->rack.GetInstrument(0)->name = String("before");
    std::string before = DumpRack(*engine);
    // Recorded whole, and with no room for a record: checked whole, to be
    // read again only when sound.
    for (std::size_t limit : {XmlPatchLoader::RecordLimit, std::size_t(0)}) {
        for (const Refused& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (limit == 0 ? ", checked without a record" : ", recorded"));
            MessageCapture capture;
            // A limit of 0 leaves no room for a record, so the loader has to find the damage in a
            // checking pass before it applies anything.
            XmlPatchLoader loader(*engine, limit);
            EXPECT_EQ(loader.LoadMultiFromMemory(c.image.data(), uint32_t(c.image.size()), 0), c.result);
            if (c.message.empty()) {
                EXPECT_TRUE(capture.messages.empty());
            } else {
                // Exactly one message: a document that is checked and might be read again must not
                // report its error twice. ASSERT stops here when there is none, as the next lines
                // index the first.
                ASSERT_EQ(capture.messages.size(), 1u);
                EXPECT_NE(capture.messages[0].find(c.message), std::string::npos) << capture.messages[0];
                EXPECT_EQ(capture.icons[0], OV::GP::IconStop) << "an error box";
            }
            // The engine is shared by all cases, so a change let through by one would also show in
            // those after it.
            EXPECT_TRUE(SameText(DumpRack(*engine), before));
        }
    }
}

// These documents are well formed and load with LoadOk and no message. Each case edits the base
// text, loads it into a new engine and checks both what was dropped and what was kept.
TEST(MalformedDocuments, OddNumbersAndIndexesNamingNoRecordLoadTheRest)
{
    ScratchFolder scratch;
    std::string wav = WriteTestWavs(scratch.Path(), 1, 2000, 44100, 1)[0];
    std::string text = BaseMulti(wav);
    // A case is an edit of the base text and a check of the rack it loads into.
    struct Case {
        const char* name;
        std::function<std::string(const std::string&)> edit;
        std::function<void(Engine&)> check;
    } cases[] = {
        {"huge integers saturate, then keep their low bits",
         [](const std::string& t) {
             return Replaced(Replaced(t, "<V name=\"transpose\" value=\"0\"/>",
                                      "<V name=\"transpose\" value=\"99999999999999999999999\"/>"),
                             "<V name=\"sampleStart\" value=\"0\"/>",
                             "<V name=\"sampleStart\" value=\"-99999999999999999999\"/>");
         },
         [](Engine& e) {
             // The largest signed integer has all its low bits set, which a narrower signed field
             // holds as -1.
             EXPECT_EQ(e.rack.GetInstrument(0)->transpose, -1);
             // The most negative integer has only its top bit set, so the low bits kept are 0.
             EXPECT_EQ(e.rack.GetInstrument(0)->GetZone(0)->sampleStart, 0);
         }},
        {"reals that are not finite leave their field",
         [](const std::string& t) {
             return Replaced(Replaced(Replaced(t, "<V name=\"pan\" value=\"0\"/>", "<V name=\"pan\" value=\"nan\"/>"),
                                      "<V name=\"tune\" value=\"1\"/>", "<V name=\"tune\" value=\"1e999\"/>"),
                             "<V name=\"zoneVolume\" value=\"1\"/>", "<V name=\"zoneVolume\" value=\"-inf\"/>");
         },
         [](Engine& e) {
             EXPECT_EQ(e.rack.GetInstrument(0)->pan, 0.0f);
             EXPECT_EQ(e.rack.GetInstrument(0)->tune, 1.0f);
             EXPECT_EQ(e.rack.GetInstrument(0)->GetZone(0)->zoneVolume, 1.0f);
         }},
        {"a loop index outside 0..7",
         [](const std::string& t) { return Replaced(t, "<Loop index=\"1\"", "<Loop index=\"9\""); },
         [](Engine& e) {
             Zone& zone = *e.rack.GetInstrument(0)->GetZone(0);
             // The element that would have set loop 1 now names index 9, so loop 1 stays off.
             EXPECT_EQ(zone.loops[1].mode, SampleLoopOff);
             EXPECT_EQ(zone.loops[8].mode, SampleLoopOff);
         }},
        {"a voice group index outside 0..63",
         [](const std::string& t) {
             std::string edited = t;
             // The slot has a voice group 0 of its own ahead of its programs. Searching from the
             // first program on makes the edit hit the instrument's voice group instead.
             std::size_t at = edited.find("<VoiceGroup index=\"0\"", edited.find("<V2_Program"));
             // 21 is the length of the opening text up to and including the closing quote of
             // index="0".
             edited.replace(at, 21, "<VoiceGroup index=\"64\"");
             return edited;
         },
         [](Engine& e) { EXPECT_NE(e.rack.GetInstrument(0), nullptr); }},
        {"a zone naming no group is ignored",
         [](const std::string& t) { return Replaced(t, "groupIdx=\"1\"", "groupIdx=\"99\""); },
         [](Engine& e) {
             // The first instrument loses its zone of group 1 and keeps that of group 0. The
             // second has the same text, but the edit did not reach it, so both its zones load.
             EXPECT_EQ(e.rack.GetInstrument(0)->GetZoneCount(), 1);
             EXPECT_EQ(e.rack.GetInstrument(3 * 128 + 2)->GetZoneCount(), 2);
         }},
        {"a program and a slot index the rack does not have",
         [](const std::string& t) {
             // A slot has programs 0 to 127, so 200 names none. 4294967296 is 2 to the power of
             // 32, whose low 32 bits are 0: an index cut to 32 bits before its range is checked
             // would wrongly fill slot 0.
             return Replaced(Replaced(t, "<V2_Program index=\"2\"", "<V2_Program index=\"200\""),
                             "<V2_Container index=\"0\"", "<V2_Container index=\"4294967296\"");
         },
         [](Engine& e) {
             EXPECT_EQ(e.rack.GetSlot(0)->state, SlotEmpty);
             EXPECT_EQ(e.rack.GetSlot(3)->state, SlotEmpty) << "its one program named no program";
         }},
        {"outputs past the mixer's 64 channels, and a slot MIDI channel past 64",
         [](const std::string& t) {
             return Replaced(Replaced(t, "<V name=\"numChannels\" value=\"6\"/>",
                                      "<V name=\"numChannels\" value=\"60\"/>"),
                             "<V name=\"midiChannel_slot003\" value=\"4\"/>",
                             "<V name=\"midiChannel_slot003\" value=\"1000\"/>");
         },
         [](Engine& e) {
             // Outputs ahead of the widened one keep their channels; that one and those behind it
             // end with none.
             EXPECT_EQ(e.rack.outputs[1].numChannels, 2);
             for (int k = 2; k < InstrumentRack::OutputCount; ++k)
                 EXPECT_EQ(e.rack.outputs[k].numChannels, 0) << k;
             // A channel of 1000 is brought down to 64, not dropped.
             EXPECT_EQ(e.rack.midiChannel[3], 64);
         }},
        {"an output index outside 0..63",
         [](const std::string& t) { return Replaced(t, "<Output index=\"1\"", "<Output index=\"64\""); },
         [](Engine& e) { EXPECT_EQ(e.rack.outputs[1].numChannels, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessageCapture capture;
        // A new engine for each case, since these loads do change the rack.
        auto engine = MakeEngine();
        EXPECT_EQ(LoadImage(*engine, PatchImage({.kind = MultiKind}, c.edit(text))), LoadOk);
        EXPECT_TRUE(capture.messages.empty());
        c.check(*engine);
    }
}

// The text with `element` repeated right behind the first `at` until it has
// grown by about `bytes`.
std::string Flooded(const std::string& text, const std::string& at, const std::string& element, std::size_t bytes)
{
    std::string flood;
    // The loop passes the wanted size by less than one element, so this reserve spares the large
    // string any regrowth.
    flood.reserve(bytes + element.size());
    while (flood.size() < bytes)
        flood += element;
    // The replacement starts with the searched text itself, so the flood lands right behind it and
    // the rest of the document follows unchanged.
    return Replaced(text, at, at + flood);
}

// Small compressed patches whose texts inflate to 77 MB of empty parameters
// (V elements without name or value), in one block, in one slice list, in
// loops and in zones that hold nothing else: each is refused with its
// message after a small part of the text and in little memory, and the rack
// stays as it was.
TEST(MalformedDocuments, TextsInflatingFarBeyondTheirSizeEndQuicklyInLittleMemory)
{
    ScratchFolder scratch;
    std::string wav = WriteTestWavs(scratch.Path(), 1, 2000, 44100, 1)[0];
    std::string text = BaseMulti(wav);
    const std::size_t Flood = 77 << 20;
    // The element is 21 bytes long, so 77 MB holds about 3.8 million of them.
    const std::string empty = "<V name=\"\" value=\"\"/>";
    // Two separate limits are tested. Values are counted over a whole slice list, even with one
    // value to a slice, while loops and zones reach the limit on the elements of a list.
    const std::string tooManyValues = "<too many values in one element>";
    const std::string tooManyElements = "<too many elements in one list>";
    // The slice case first opens the empty Slices tag into a pair, as the flood needs an opening
    // tag to follow.
    const struct {
        const char* name;
        std::string image;
        std::string message;
    } cases[] = {
        {"one parameter block", PatchImage({.kind = MultiKind}, Flooded(text, "<Parameters>", empty, Flood)),
         tooManyValues},
        {"one slice list",
         PatchImage({.kind = MultiKind},
                    Flooded(Replaced(text, "<Slices/>", "<Slices></Slices>"), "<Slices>",
                            "<Slice index=\"0\">" + empty + "</Slice>", Flood)),
         tooManyValues},
        {"loops of one zone",
         PatchImage({.kind = MultiKind},
                    Flooded(text, "<Loops>", "<Loop index=\"0\" version=\"0.60\">" + empty + "</Loop>", Flood)),
         tooManyElements},
        {"zones of one instrument",
         PatchImage({.kind = MultiKind},
                    Flooded(text, "<Zones>",
                            "<V2_Zone index=\"0\" groupIdx=\"0\" version=\"0.70\"><Parameters/><Loops/><Sample>" +
                                empty + "</Sample><Slices/></V2_Zone>",
                            Flood)),
         tooManyElements},
    };
    auto engine = MakeEngine();
    ASSERT_EQ(LoadImage(*engine, PatchImage({.kind = MultiKind}, text)), LoadOk);
    std::string before = DumpRack(*engine);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One short element repeated compresses to under 400 KB, roughly a 200th of the text.
        EXPECT_LT(c.image.size(), std::size_t(400 << 10)) << "a small file";
        uint64_t scanned = 0;
        // The body folds all its conditions into one returned bool, which comes back as
        // cost.passed. The second function hands over the bytes scanned as cost.work, so it has to
        // be called after the body has run.
        RunawayCost cost = MeasureInChild(
            [&] {
                MessageCapture capture;
                XmlPatchLoader loader(*engine);
                const bool refused =
                    loader.LoadMultiFromMemory(c.image.data(), uint32_t(c.image.size()), 0) == LoadCannotOpen;
                // Read after the load has ended, when the loader's count stands at what the
                // refused load took in.
                scanned = loader.inputBytes;
                // The size is compared first, so the message is only indexed when there is one.
                return refused && capture.messages.size() == 1 &&
                       capture.messages[0].find(c.message) != std::string::npos && DumpRack(*engine) == before;
            },
            60, [&] { return scanned; });
        EXPECT_TRUE(cost.ended && cost.passed) << cost.Text();
        // The refusal comes at the limit, a few MB into the text: the rest
        // of the 77 MB is never inflated nor scanned.
        EXPECT_LT(cost.work, uint64_t(Flood / 8)) << cost.Text();
        EXPECT_LT(cost.megabytes, 200.0) << cost.Text();
    }
}

} // namespace
