// The packed record of a patch load at its edges: what is recorded comes
// back call for call and text for text, across chunk edges, with empty and
// long values and lists of the most pairs; the table of names holds 65,535
// names and no more; a record never takes more memory than it was given,
// names included, and a call it refuses is left out of the record. A
// document whose names alone pass the loader's limit is read twice and
// loads as when it is recorded, a zero byte inside one of its texts too.
#include "engine/model/Instrument.h"
#include "engine/model/Zone.h"
#include "formats/elements/MultiElement.h"
#include "formats/loader/XmlPatchLoader.h"
#include "formats/loader/XmlPatchTape.h"
#include "tests/engine/EngineFixture.h"
#include "tests/formats/PatchFixtures.h"
#include "tests/gp/Common/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// An element as the parser hands it over: its tag and pairs, the texts
// pointing into storage the test keeps.
XmlAttributeList ListOf(int32_t tag, const Pairs& pairs)
{
    XmlAttributeList list;
    list.tag = tag;
    for (const auto& [name, value] : pairs)
        list.Add(name.c_str(), value.c_str());
    return list;
}

// What a recorded call gives back, as text: the call, its number, the
// texts of a head, and each list present with its tag and pairs.
std::string Shown(XmlPatchTape::Call call, int32_t number, const char* const* texts,
                  const XmlAttributeList* const* lists)
{
    std::string shown = std::to_string(int(call)) + " " + std::to_string(number);
    for (int i = 0; i < 4; ++i)
        if (texts[i] != nullptr)
            shown += " [" + std::string(texts[i]) + "]";
    for (int i = 0; i < 4; ++i) {
        if (lists[i] == nullptr) {
            shown += " -";
            continue;
        }
        shown += " {" + std::to_string(lists[i]->tag);
        for (const XmlAttribute& pair : lists[i]->pairs)
            shown += " " + std::string(pair.name) + "=" + std::string(pair.value);
        shown += "}";
    }
    return shown;
}

std::vector<std::string> Replayed(XmlPatchTape& tape)
{
    std::vector<std::string> calls;
    XmlPatchTape::Played played;
    while (tape.Next(played))
        calls.push_back(Shown(played.call, played.number, played.texts, played.lists));
    return calls;
}

// A recorder that keeps, beside the tape, what each call recorded should
// give back.
struct Recorder {
    XmlPatchTape tape;
    std::vector<std::string> expected;
    std::size_t room = std::size_t(1) << 30;

    bool Head(XmlPatchTape::Call call, std::vector<const char*> texts)
    {
        texts.resize(4, nullptr);
        const XmlAttributeList* none[4] = {};
        bool added = tape.Add(room, call, 0, texts[0], texts[1], texts[2], texts[3]);
        if (added)
            expected.push_back(Shown(call, 0, texts.data(), none));
        return added;
    }
    bool Element(int32_t kind, const Pairs* first, const Pairs* second = nullptr, const Pairs* third = nullptr,
                 const Pairs* fourth = nullptr)
    {
        const Pairs* given[4] = {first, second, third, fourth};
        XmlAttributeList lists[4];
        const XmlAttributeList* present[4] = {};
        for (int i = 0; i < 4; ++i)
            if (given[i] != nullptr) {
                lists[i] = ListOf(100 + i, *given[i]);
                present[i] = &lists[i];
            }
        const char* noTexts[4] = {};
        bool added = tape.Add(room, XmlPatchTape::Apply, kind, present[0], present[1], present[2], present[3]);
        if (added)
            expected.push_back(Shown(XmlPatchTape::Apply, kind, noTexts, present));
        return added;
    }
};

TEST(PatchRecord, CallsComeBackAsRecordedAcrossChunkEdgesAndAtTheEdgesOfTheirValues)
{
    const std::string beyondChunk(70'000, 'v');
    Pairs mostPairs;
    for (std::size_t p = 0; p < XmlAttributeList::MostPairs; ++p)
        mostPairs.push_back({p % 2 == 0 ? "even" : "odd", std::to_string(p)});
    struct Case {
        const char* name;
        std::vector<Pairs> elements;
    } cases[] = {
        {"an empty value and an empty name", {{{"", ""}, {"tune", ""}}}},
        {"a value longer than a chunk between short ones", {{{"a", "1"}}, {{"b", beyondChunk}}, {{"a", "2"}}}},
        {"a list of the most pairs", {mostPairs}},
        {"a name repeated within and across elements, in another order",
         {{{"x", "1"}, {"y", "2"}, {"x", "3"}}, {{"y", "4"}, {"x", "5"}}, {{"x", "6"}, {"x", "7"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder r;
        ASSERT_TRUE(r.Head(XmlPatchTape::BeginZone, {"3", "1", "4.0"}));
        for (const Pairs& element : c.elements)
            ASSERT_TRUE(r.Element(7, &element, nullptr, &element));
        ASSERT_TRUE(r.Head(XmlPatchTape::EndZone, {}));
        EXPECT_EQ(Replayed(r.tape), r.expected);
    }

    // Elements whose values grow a byte at a time, so that records end at,
    // just before and just after every offset around a chunk's end; heads
    // and empty elements between them.
    Recorder r;
    for (std::size_t length = 65'400; length < 65'600; ++length) {
        const Pairs element = {{"value", std::string(length, char('a' + length % 26))}};
        ASSERT_TRUE(r.Element(int32_t(length), &element));
        ASSERT_TRUE(r.Head(XmlPatchTape::BeginPreset, {"1.0"}));
        ASSERT_TRUE(r.Element(2, nullptr));
    }
    EXPECT_EQ(Replayed(r.tape), r.expected);
    // A cleared record gives nothing back, and records anew.
    r.tape.Clear();
    EXPECT_TRUE(Replayed(r.tape).empty());
    r.expected.clear();
    const Pairs element = {{"value", "1"}};
    ASSERT_TRUE(r.Element(3, &element));
    EXPECT_EQ(Replayed(r.tape), r.expected);
}

TEST(PatchRecord, TheTableHoldsTheMostNamesAndAFullTableRefusesTheCallAlone)
{
    Recorder r;
    Pairs names;
    for (std::size_t n = 0; n + 1 < XmlPatchTape::MostNames; ++n)
        names.push_back({"n" + std::to_string(n), "v"});
    ASSERT_TRUE(r.Element(1, &names));
    // The last name that fits, then a new one past it; names already
    // numbered are still taken.
    const Pairs last = {{"last", "1"}, {"n0", "2"}};
    ASSERT_TRUE(r.Element(2, &last));
    const Pairs beyond = {{"n1", "3"}, {"beyond", "4"}};
    EXPECT_FALSE(r.Element(3, &beyond));
    const Pairs known = {{"last", "5"}, {"n65533", "6"}};
    EXPECT_TRUE(r.Element(4, &known));
    EXPECT_EQ(Replayed(r.tape), r.expected);
}

TEST(PatchRecord, ARecordNeverTakesMoreThanItsRoomNamesIncluded)
{
    // Each case adds its elements in turn to a record of that room; every
    // call recorded leaves the record within it, and the calls refused
    // are left out of it.
    const std::string longName(300'000, 'n');
    struct Case {
        const char* name;
        std::size_t room;
        std::vector<Pairs> elements;
    } cases[] = {
        {"room for less than a chunk", 1000, {{{"a", "1"}}}},
        {"long new names, their values short", std::size_t(1) << 20,
         {{{longName + "1", "1"}}, {{longName + "2", "2"}}, {{longName + "3", "3"}}, {{longName + "4", "4"}}}},
        {"many short new names", 256 << 10,
         [] {
             std::vector<Pairs> elements;
             for (int e = 0; e < 64; ++e) {
                 Pairs pairs;
                 for (int p = 0; p < 100; ++p)
                     pairs.push_back({"name" + std::to_string(e * 100 + p), "0"});
                 elements.push_back(pairs);
             }
             return elements;
         }()},
        {"a value longer than the room", 100'000, {{{"a", "1"}}, {{"a", std::string(120'000, 'v')}}, {{"a", "2"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder r;
        r.room = c.room;
        int refused = 0;
        for (const Pairs& element : c.elements) {
            if (!r.Element(1, &element))
                ++refused;
            EXPECT_LE(r.tape.Bytes(), c.room);
        }
        EXPECT_GT(refused, 0);
        EXPECT_EQ(Replayed(r.tape), r.expected);
    }
}

// A multi of one instrument whose zones play a sample, as the module
// writes it.
std::string OneInstrumentMulti(const std::string& wav)
{
    auto source = MakeEngine();
    Instrument* instrument = AddInstrument(*source, 0);
    instrument->EnsureGroup();
    instrument->name = String("in");
    for (int z = 0; z < 4; ++z) {
        int32_t index = instrument->AddZone(0);
        EXPECT_EQ(source->LoadZoneSample(0, index, NativePath(wav), Path(), false, true, true), ZoneSampleLoaded);
        instrument->GetZone(index)->lowKey = instrument->GetZone(index)->highKey = int16_t(60 + z);
    }
    source->rack.SetDefaultOutputs();
    return XmlDeclaration + WrittenText([&](File& file) { WriteXml(source->rack, file, 0, 0, Path(), false); });
}

TEST(PatchRecord, ADocumentWhoseNamesPassTheLimitIsReadTwiceAndLoadsAsRecorded)
{
    ScratchFolder scratch;
    std::string wav = WriteTestWavs(scratch.Path(), 1, 2000, 44100, 1)[0];
    std::string text = OneInstrumentMulti(wav);
    // Each zone gets two parameters of long names of its own, which no
    // reader knows: their values are short, the names together take more
    // than the loader's limit, and the arena gives each zone's back at its
    // end.
    const std::string anchor = "<V name=\"sampleStart\" value=\"0\"/>";
    int zones = 0;
    for (std::size_t at = text.find(anchor); at != std::string::npos; at = text.find(anchor, at + 1)) {
        std::string extra;
        for (int k = 0; k < 2; ++k)
            extra += "<V name=\"" + std::string(300'000, char('a' + zones * 2 + k)) + "\" value=\"0\"/>";
        text.insert(at, extra);
        at += extra.size();
        ++zones;
    }
    ASSERT_EQ(zones, 4);
    // A zero byte inside a head's text: the text ends there, recorded or not.
    const std::string named = "name=\"in\"";
    std::size_t at = text.find(named);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, named.size(), "name=\"in&#000;side\"");
    const std::string image = PatchImage(HeaderFields{.kind = MultiKind}, text);

    struct Loaded {
        int32_t result;
        uint64_t bytesRead;
        std::string rack;
    };
    auto load = [&](std::size_t limit) {
        auto engine = MakeEngine();
        XmlPatchLoader loader(*engine, limit);
        int32_t result = loader.LoadMultiFromMemory(image.data(), uint32_t(image.size()), 0);
        return Loaded{result, loader.inputBytes, DumpRack(*engine)};
    };
    MessageCapture capture;
    const Loaded recorded = load(std::size_t(64) << 20);
    const Loaded twice = load(0);
    const Loaded withLimit = load(XmlPatchLoader::RecordLimit);
    ASSERT_EQ(recorded.result, LoadOk);
    ASSERT_EQ(twice.result, LoadOk);
    ASSERT_EQ(withLimit.result, LoadOk);
    EXPECT_EQ(twice.bytesRead, 2 * recorded.bytesRead);
    EXPECT_EQ(withLimit.bytesRead, twice.bytesRead) << "the names' memory counts towards the limit";
    EXPECT_TRUE(SameText(withLimit.rack, recorded.rack));
    EXPECT_TRUE(SameText(twice.rack, recorded.rack));
    EXPECT_TRUE(capture.messages.empty());
}

} // namespace
