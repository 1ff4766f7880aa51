// The grammar and the order of its actions, watched through a receiver that
// records every call; and the scanner's tokens and value decoding.
#include "formats/xml/XmlPatchReceiver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Parses a text and records what the parser reports, one line per call.
class RecordingReceiver final : public XmlPatchReceiver {
public:
    // The input is handed over in pieces of at most `piece` bytes.
    explicit RecordingReceiver(std::string text, int piece = 32767) : text_(std::move(text)), piece_(piece)
    {
        // The scanner tests below call NextToken directly without going through Parse, so the
        // arena that stores decoded values has to be started here, before the first token is read.
        arena.Start();
    }

    // The line number is read at the moment of the call, so a recorded error also pins down how
    // far the scanner had counted when the parser gave up.
    void ReportParseError(const char* message) override { Add("error " + std::string(message) + " " + Line()); }
    void PushContext(int32_t kind) override { Add("push " + std::to_string(kind)); }
    void PopContext() override { Add("pop"); }
    void BeginBank(const char* name, const char* version) override { Add(Texts("bank", {name, version})); }
    void EndBank() override { Add("end bank"); }
    void BeginRackSlot(const char* index, const char* name, const char* type, const char* version) override
    {
        Add(Texts("slot", {index, name, type, version}));
    }
    void EndRackSlot() override { Add("end slot"); }
    void BeginInstrument(const char* index, const char* name, const char* version) override
    {
        Add(Texts("program", {index, name, version}));
    }
    void EndInstrument() override { Add("end program"); }
    void BeginGroup(const char* index, const char* name, const char* version) override
    {
        Add(Texts("group", {index, name, version}));
    }
    void EndGroup() override { Add("end group"); }
    void BeginZone(const char* index, const char* groupIdx, const char* version) override
    {
        Add(Texts("zone", {index, groupIdx, version}));
    }
    void EndZone() override { Add("end zone"); }
    void BeginPreset(const char* version) override { Add(Texts("preset", {version})); }
    void BeginOutput(int32_t index) override { Add("output " + std::to_string(index)); }
    // Turns one call into a single text: the kind, then four parts set off by bars, each a list's
    // tag followed by its pairs in stored order. Kind 11 with one list tagged 3 becomes "apply 11
    // | 3 a=1 b=2 version=0.60 | - | - | -".
    void ApplyElement(int32_t kind, XmlAttributeList* list1, XmlAttributeList* list2, XmlAttributeList* list3,
                      XmlAttributeList* list4) override
    {
        std::string call = "apply " + std::to_string(kind);
        for (XmlAttributeList* list : {list1, list2, list3, list4}) {
            // An absent list prints as a dash, while a list that exists but has no pairs prints
            // its bare tag. The expected texts rely on that difference, as in "apply 2 | 0 | 2
            // target=pitch ...".
            if (list == nullptr) {
                call += " | -";
                continue;
            }
            call += " | " + std::to_string(list->tag);
            for (const XmlAttribute& pair : list->pairs)
                call += " " + std::string(pair.name) + "=" + pair.value;
            // The receiver owns the lists it is handed and must delete them. By now their names
            // and values are copied into the call text, so nothing recorded points into a deleted
            // list.
            delete list;
        }
        Add(call);
    }

    std::vector<std::string> calls;

private:
    // Hands out the next part of the text, limited by the caller's buffer, by the piece size and
    // by what is left. Once the text is used up the last limit is 0, so every further call copies
    // nothing and returns 0 as the end of input.
    int ReadInput(char* buffer, int maxBytes) override
    {
        int n = std::min({maxBytes, piece_, int(text_.size() - position_)});
        std::memcpy(buffer, text_.data() + position_, std::size_t(n));
        position_ += std::size_t(n);
        return n;
    }
    void Add(std::string call) { calls.push_back(std::move(call)); }
    std::string Line() const { return "line " + std::to_string(lineNumber); }
    // Joins the texts with single spaces behind the word for the call. Each pointer must be
    // non-null, because a std::string is built from it.
    static std::string Texts(const char* what, std::initializer_list<const char*> texts)
    {
        std::string call = what;
        for (const char* text : texts)
            call += " " + std::string(text);
        return call;
    }

    // Held by value, since ReadInput keeps copying from it during the whole parse, long after the
    // constructor's argument is gone.
    std::string text_;
    int piece_;
    std::size_t position_ = 0;
};

// In the tests below a result of 0 means the document was accepted, 1 a syntax error and 2 an
// overflow of the parser's stack.
struct Parsed {
    int result;
    std::vector<std::string> calls;
};

// The receiver lives only inside this function. Its calls are strings of their own and are copied
// into the result, so they stay usable after the arena is gone.
Parsed Parse(const std::string& text, int piece = 32767)
{
    RecordingReceiver receiver(text, piece);
    int result = receiver.Parse();
    return {result, receiver.calls};
}

// The calls as one text, one per line.
std::string Calls(const std::string& text, int piece = 32767)
{
    // The result goes on the first line, so one string comparison covers both outcome and calls,
    // and a test can tell a refusal by the prefix "result 1".
    Parsed parsed = Parse(text, piece);
    std::string all = "result " + std::to_string(parsed.result) + "\n";
    for (const std::string& call : parsed.calls)
        all += call + "\n";
    return all;
}

const std::string Declaration = "<?xml version=\"1.0\"?>\n";

std::string Program(const std::string& children)
{
    return Declaration + "<V2_Program index=\"2\" name=\"p\" version=\"0.60\">\n<Parameters/>\n<Scripts/>\n" +
           children + "\n</V2_Program>\n";
}

const std::string MinimalProgramChildren =
    "<Polyphony><VoiceGroup index=\"0\" version=\"0.60\"><V name=\"a\" value=\"1\"/></VoiceGroup></Polyphony>\n"
    "<ProgramInsertFX/><ProgramSendFX/><Groups/><Zones/>";

TEST(XmlPatchParser, MinimalMultiBeginsPushesEndsAndPops)
{
    // Compares the complete record, so it also shows that empty Parameters, Outputs and Slots
    // report nothing, that the bank begins before its context is pushed, and that it ends before
    // the context is popped.
    EXPECT_EQ(Calls(Declaration + "<V2_Bank name=\"m\" version=\"0.60\"><Parameters></Parameters>"
                                  "<Outputs/><Slots/></V2_Bank>\n"),
              "result 0\nbank m 0.60\npush 1\nend bank\npop\n");
}

TEST(XmlPatchParser, ElementsReachTheReceiverWithTheirListsInDocumentOrder)
{
    // In the expected texts an element's index becomes the tag of its list, and its version
    // follows the V pairs although it stands before them in the document: index 3 and version 0.60
    // give "3 a=1 b=2 version=0.60". Targets differ: their indexes are kept as pairs, so that two
    // of them can share the one list tagged 0.
    struct Case {
        const char* name;
        std::string children;
        std::vector<std::string> expected;
    } cases[] = {
        {"a V element closed by a separate tag gives the same pair",
         "<Polyphony><VoiceGroup index=\"3\" version=\"0.60\"><V name=\"a\" value=\"1\"></V>"
         "<V name=\"b\" value=\"2\"/></VoiceGroup></Polyphony><ProgramInsertFX/><ProgramSendFX/><Groups/><Zones/>",
         {"push 15", "apply 11 | 3 a=1 b=2 version=0.60 | - | - | -", "pop"}},
        {"two targets join into one list",
         "<Polyphony><VoiceGroup index=\"0\" version=\"0.60\"><V name=\"a\" value=\"1\"/></VoiceGroup></Polyphony>"
         "<ProgramInsertFX/><ProgramSendFX/><Groups><V2_Group index=\"7\" name=\"g\" version=\"0.80\"><Parameters/>"
         "<PlayPosOffset version=\"0.50\"/><LoopOffset version=\"0.50\"></LoopOffset><GroupStart/>"
         "<PlaybackMode version=\"0.90\"/><GroupInsertFX/><IntModulators><V2_IntMod index=\"4\" version=\"0.50\">"
         "<Targets><Target index=\"0\"><V name=\"t\" value=\"x\"/></Target><Target index=\"1\">"
         "<V name=\"t\" value=\"y\"/></Target></Targets><V name=\"k\" value=\"v\"/>"
         "<LFO type=\"sine\" version=\"0.50\"><V name=\"f\" value=\"2\"/></LFO></V2_IntMod></IntModulators>"
         "<ExtModulators/></V2_Group></Groups><Zones/>",
         {"group 7 g 0.80", "push 4", "push 10", "push 12", "pop",
          "apply 2 | 0 index=0 t=x index=1 t=y | 4 k=v version=0.50 | 17 f=2 type=sine version=0.50 | -", "pop",
          "end group", "pop"}},
        {"an effect and its filter",
         "<Polyphony><VoiceGroup index=\"0\" version=\"0.60\"><V name=\"a\" value=\"1\"/></VoiceGroup></Polyphony>"
         "<ProgramInsertFX><V2_Effect index=\"3\" version=\"0.50\"><V name=\"b\" value=\"no\"/>"
         "<Filter type=\"ladder\" version=\"0.60\"><V name=\"c\" value=\"1\"/></Filter></V2_Effect></ProgramInsertFX>"
         "<ProgramSendFX/><Groups/><Zones/>",
         {"push 8", "apply 1 | 3 b=no version=0.50 | 22 c=1 type=ladder version=0.60 | - | -", "pop"}},
        {"a zone: parameters before loops before sample before slices",
         "<Polyphony><VoiceGroup index=\"0\" version=\"0.60\"><V name=\"a\" value=\"1\"/></VoiceGroup></Polyphony>"
         "<ProgramInsertFX/><ProgramSendFX/><Groups/><Zones><V2_Zone index=\"9\" groupIdx=\"1\" version=\"0.70\">"
         "<Parameters><V name=\"lowKey\" value=\"3\"/></Parameters><Loops><Loop index=\"5\" version=\"0.60\">"
         "<V name=\"mode\" value=\"oneshot\"/></Loop></Loops><Sample><V name=\"file_ex2\" value=\"@\"/></Sample>"
         "<Slices><Slice index=\"0\"><V name=\"pos\" value=\"1\"/></Slice><Slice index=\"1\">"
         "<V name=\"pos\" value=\"2\"/></Slice></Slices></V2_Zone></Zones>",
         {"zone 9 1 0.70", "push 5", "apply 9 | 0 lowKey=3 | - | - | -", "push 6",
          "apply 7 | 5 mode=oneshot version=0.60 | - | - | -", "pop", "apply 8 | 0 file_ex2=@ | - | - | -", "push 14",
          "apply 10 | 0 index=0 pos=1 index=1 pos=2 | - | - | -", "pop", "end zone", "pop"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Parsed parsed = Parse(Program(c.children));
        EXPECT_EQ(parsed.result, 0);
        // The search below skips calls that are not listed, so an error call would go unnoticed
        // there and is ruled out separately.
        for (const std::string& call : parsed.calls)
            EXPECT_EQ(call.find("error"), std::string::npos) << call;
        // The expected calls appear in order.
        auto at = parsed.calls.begin();
        for (const std::string& call : c.expected) {
            // Each search starts where the last one matched, which enforces the order but lets
            // unlisted calls stand between. For "push 15", "apply 11 ...", "pop", the pop has to
            // come after the apply.
            at = std::find(at, parsed.calls.end(), call);
            // Has to be an ASSERT: it leaves the test at the first missing call, where going on
            // would report every later one as missing too.
            ASSERT_NE(at, parsed.calls.end()) << "missing in order: " << call;
        }
    }
}

// The forms the converter writes: the instrument head with the slot's type,
// start criteria without their list, modulators without Targets and zones
// without Slices.
TEST(XmlPatchParser, TheConvertersFormsReachTheReceiver)
{
    // The document is split in two around the start criteria, the only part that differs between
    // the cases. This half stops right after LoopOffset, and the other resumes at PlaybackMode.
    const std::string group =
        "<Groups><V2_Group index=\"0\" name=\"g\" version=\"0.80\"><Parameters/><Automation />"
        "<PlayPosOffset version=\"0.50\"/><LoopOffset version=\"0.50\"/>";
    // Covers the optional parts of a modulator. Without Targets the first list is still passed,
    // but empty. An external modulator with a ModTable gets a third list, "0 t0=1 version=0.0",
    // and one without it passes null there.
    const std::string modules =
        "<PlaybackMode version=\"0.80\"/><GroupInsertFX />\n<IntModulators>"
        "<V2_IntMod index=\"2\" version=\"0.50\"><V name=\"target\" value=\"pitch\"/>"
        "<V name=\"intensity\" value=\"0\"/><LFO type=\"sine\" version=\"0.50\"><V name=\"delay\" value=\"0\"/>"
        "</LFO></V2_IntMod></IntModulators><ExtModulators><V2_ExtMod index=\"0\" version=\"0.80\">"
        "<V name=\"target\" value=\"intensity\"/></V2_ExtMod><V2_ExtMod index=\"1\" version=\"0.80\">"
        "<V name=\"source\" value=\"midiCC\"/><ModTable version=\"0.0\"><V name=\"t0\" value=\"1\"/></ModTable>"
        "</V2_ExtMod></ExtModulators></V2_Group></Groups>"
        "<Zones><V2_Zone index=\"0\" groupIdx=\"0\" version=\"0.70\"><Parameters><V name=\"lowKey\" value=\"3\"/>"
        "</Parameters><Loops/><Sample><V name=\"file_ex2\" value=\"@\"/></Sample></V2_Zone></Zones>";
    // The type attribute is accepted but does not reach BeginInstrument, which takes index, name
    // and version only; the record is "program 0 p 0.60".
    const std::string head = Declaration + "<V2_Program index=\"0\" name=\"p\" type=\"single_program\" "
                                           "version=\"0.60\">\n<Parameters/>\n<Scripts />\n<Automation />\n";
    // Criteria without an index carry the tag -1 in their list. Those without content must cause
    // no apply call, whether they have an index or not.
    struct Case {
        const char* name;
        std::string criteria;
        std::vector<std::string> expected;
    } cases[] = {
        {"one criteria without index or content", "<StartCriteria version=\"0.50\"/>\n", {}},
        {"criteria with content fill free slots, indexed empty ones apply nothing",
         "<StartCriteria version=\"0.50\"><V name=\"mode\" value=\"on_key\"/></StartCriteria>"
         "<StartCriteria version=\"0.50\"><V name=\"mode\" value=\"cycle_random\"/></StartCriteria>"
         "<StartCriteria index=\"2\" version=\"0.70\"/><StartCriteria index=\"3\" version=\"0.70\"/>",
         {"apply 5 | -1 mode=on_key version=0.50 | - | - | -", "apply 5 | -1 mode=cycle_random version=0.50 | - | - | -"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Keeps the minimal children only up to "<Groups/>", which drops the empty Groups and
        // Zones, since the two halves above bring filled ones.
        Parsed parsed = Parse(head + MinimalProgramChildren.substr(0, MinimalProgramChildren.find("<Groups/>")) + group +
                              c.criteria + modules + "\n</V2_Program>\n");
        EXPECT_EQ(parsed.result, 0);
        // The expected list is put together from the calls common to both cases, with the case's
        // own criteria calls between the start of the program and the modulators.
        std::vector<std::string> expected = {"program 0 p 0.60", "push 3"};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        for (const char* call : {"push 10", "apply 2 | 0 | 2 target=pitch intensity=0 version=0.50 | "
                                            "17 delay=0 type=sine version=0.50 | -",
                                 "pop", "push 11", "apply 3 | 0 | 0 target=intensity version=0.80 | - | -",
                                 "apply 3 | 0 | 1 source=midiCC version=0.80 | 0 t0=1 version=0.0 | -", "pop",
                                 "end group", "zone 0 0 0.70", "push 5", "apply 9 | 0 lowKey=3 | - | - | -",
                                 "apply 8 | 0 file_ex2=@ | - | - | -", "end zone", "pop", "end program", "pop"})
            expected.push_back(call);
        auto at = parsed.calls.begin();
        for (const std::string& call : expected) {
            at = std::find(at, parsed.calls.end(), call);
            ASSERT_NE(at, parsed.calls.end()) << "missing in order: " << call;
        }
        // The search in order tolerates extra calls, so the criteria calls are counted as well.
        // For the first case this is the only check that the empty criteria applied nothing.
        // Searching backwards from position 0 is a prefix test.
        EXPECT_EQ(std::count_if(parsed.calls.begin(), parsed.calls.end(),
                                [](const std::string& call) { return call.rfind("apply 5", 0) == 0; }),
                  std::ptrdiff_t(c.expected.size()));
    }
}

TEST(XmlPatchParser, OutputsApplyTheirChainBeforeThemselvesAndTheIndexAtOnce)
{
    // The output's index is reported as soon as its tag is read, so the effects of its chain,
    // applied next, already fall under it. Its own values come last, as one list with name and
    // version added. The second output has its V directly, without Parameters, and gives a list of
    // the same form.
    EXPECT_EQ(Calls(Declaration + "<Outputs><Parameters><V name=\"p\" value=\"1\"/></Parameters>"
                                  "<Output index=\"1\" name=\"st\" version=\"0.60\"><Parameters>"
                                  "<V name=\"numChannels\" value=\"2\"/></Parameters><FXChain>"
                                  "<V2_Effect index=\"0\" version=\"0.50\"><V name=\"e\" value=\"1\"/>"
                                  "<Gainer version=\"0.50\"><V name=\"g\" value=\"1\"/></Gainer></V2_Effect>"
                                  "</FXChain></Output><Output index=\"2\" name=\"b\" version=\"0.60\">"
                                  "<V name=\"numChannels\" value=\"1\"/></Output></Outputs>"),
              "result 0\npush 19\napply 9 | 0 p=1 | - | - | -\noutput 1\n"
              "apply 1 | 0 e=1 version=0.50 | 25 g=1 version=0.50 | - | -\n"
              "apply 14 | 0 numChannels=2 name=st version=0.60 | - | - | -\noutput 2\n"
              "apply 14 | 0 numChannels=1 name=b version=0.60 | - | - | -\npop\n");
}

TEST(XmlPatchParser, SyntaxErrorsAreReportedOnceWithTheirLineAfterWhatWasApplied)
{
    struct Case {
        const char* name;
        std::string text;
        std::string lastCall;
    } cases[] = {
        {"Zones missing", Program("<Polyphony><VoiceGroup index=\"0\" version=\"0.60\"><V name=\"a\" value=\"1\"/>"
                                  "</VoiceGroup></Polyphony>\n<ProgramInsertFX/><ProgramSendFX/><Groups/>"),
         "error parse error line 7"},
        {"value before name",
         Program("<Polyphony><VoiceGroup index=\"0\" version=\"0.60\"><V value=\"1\" name=\"a\"/>"),
         "error parse error line 5"},
        {"trailing text after the whole document", Program(MinimalProgramChildren) + "x",
         "error parse error line 8"},
        {"a comment", Declaration + "<!-- c -->", "error parse error line 2"},
        {"single quotes", Declaration + "<V2_Bank name='m' version=\"0.60\">", "error parse error line 2"},
        {"Slots as an empty pair", Declaration + "<V2_Bank name=\"m\" version=\"1\"><Parameters/><Outputs/>\n"
                                                 "<Slots></Slots></V2_Bank>",
         "error parse error line 3"},
        {"self-closing Targets",
         Program("<Polyphony><VoiceGroup index=\"0\" version=\"0.60\"><V name=\"a\" value=\"1\"/>"
                                         "</VoiceGroup></Polyphony><ProgramInsertFX/><ProgramSendFX/><Groups>"
                                         "<V2_Group index=\"0\" name=\"g\" version=\"0.80\"><Parameters/>"
                                         "<PlayPosOffset version=\"1\"/><LoopOffset version=\"1\"/><GroupStart/>"
                                         "<PlaybackMode version=\"1\"/><GroupInsertFX/><IntModulators>"
                                         "<V2_IntMod index=\"0\" version=\"1\"><Targets/>"),
         "error parse error line 5"},
        {"a name in another case", Declaration + "<v2_bank", "error parse error line 2"},
        {"a NUL outside quotes ends the input", Declaration + std::string("<V2_Bank\0", 9), "error parse error line 2"},
        {"a byte from 0x80 outside quotes ends the input", Declaration + "<\xe9", "error parse error line 2"},
        {"the end inside a quoted value", Declaration + "<V2_Bank name=\"m", "error parse error line 2"},
        {"empty input", "", "error parse error line 1"},
        {"StatModulators is no element", Declaration + "<StatModulators/>", "error parse error line 2"},
        {"an unexpected '>' ending its line", Declaration + "<V2_Bank>\n\n", "error parse error line 2"},
        {"an unexpected '/>' ending its line", Declaration + "<V2_Bank/>\n", "error parse error line 2"},
        {"the token after a line's '>'", Declaration + "<V2_Bank name=\"m\" version=\"1\">\n\n<x",
         "error parse error line 4"},
    };
    for (const Case& c : cases) {
        // Whole, and a byte at a time, so that no token meets its line feed
        // in the scanner's buffer.
        for (int piece : {32767, 1}) {
            SCOPED_TRACE(std::string(c.name) + (piece == 1 ? ", a byte at a time" : ""));
            Parsed parsed = Parse(c.text, piece);
            EXPECT_EQ(parsed.result, 1);
            // An ASSERT, because calling back() on an empty vector is undefined.
            ASSERT_FALSE(parsed.calls.empty());
            EXPECT_EQ(parsed.calls.back(), c.lastCall);
            // Together with the check of the last call this shows that the parser reports once and
            // then stops, with no calls after the error.
            EXPECT_EQ(std::count_if(parsed.calls.begin(), parsed.calls.end(),
                                    [](const std::string& call) { return call.rfind("error", 0) == 0; }),
                      1);
        }
    }
    // What the document completed before the error stays done.
    Parsed trailing = Parse(Program(MinimalProgramChildren) + "x");
    EXPECT_NE(std::find(trailing.calls.begin(), trailing.calls.end(), "end program"), trailing.calls.end());
}

TEST(XmlPatchParser, ProgramListsHoldTheStackUntilTheyCloseAndOverflowPast1000Entries)
{
    // Builds a container with the given number of programs in one list. All of them use index 0,
    // which the parser accepts, as repeated indexes do not matter to the grammar.
    auto bank = [](int programs) {
        std::string text = Declaration + "<V2_Container index=\"0\" name=\"s\" type=\"multi_program\" version=\"0.50\">"
                                         "<Parameters/><Polyphony><VoiceGroup index=\"0\" version=\"0.60\">"
                                         "<V name=\"a\" value=\"1\"/></VoiceGroup></Polyphony><Programs>";
        for (int i = 0; i < programs; ++i)
            text += "<V2_Program index=\"0\" name=\"p\" version=\"0.60\"><Parameters/><Scripts/>" +
                    MinimalProgramChildren + "</V2_Program>\n";
        return text + "</Programs></V2_Container>";
    };
    // 950 leaves room on the stack for the symbols of the enclosing elements, and 1001 is over the
    // limit by the programs alone. The exact turning point is left open.
    Parsed fits = Parse(bank(950));
    EXPECT_EQ(fits.result, 0);
    Parsed overflows = Parse(bank(1001));
    EXPECT_EQ(overflows.result, 2);
    // Compares the beginning only, because the recorded error ends with a line number that depends
    // on the generated text.
    EXPECT_EQ(overflows.calls.back().rfind("error parser stack overflow", 0), 0u) << overflows.calls.back();
}

TEST(XmlPatchParser, WholeParametersGiveTheSameCallsAsTheirTokensOneByOne)
{
    // Input handed over a byte at a time never holds a whole parameter, so
    // every token goes through the scanner's rules one by one; whole input
    // lets the scanner take the parameters as the writers write them at
    // once. Both must give the same calls, for sound documents and for a
    // parameter (or its cut-off start) placed wherever a line can stand.
    const std::string zone = "<Groups/><Zones><V2_Zone index=\"0\" groupIdx=\"0\" version=\"0.70\">\n"
                             "<Parameters>\n  <V name=\"lowKey\" value=\"3\"/>\n"
                             "  <V name=\"a&amp;b\" value=\"x\ny\"/>\n  <V name=\"n\" value=\"\"/></Parameters>\n"
                             "<Loops/>\n<Sample><V name=\"file_ex2\" value=\"@\"/>\n</Sample>\n"
                             "<Slices><Slice index=\"0\">\n<V name=\"pos\" value=\"1\"/>\n</Slice></Slices>\n"
                             "</V2_Zone></Zones>";
    const std::string document = Program(
        "<Polyphony><VoiceGroup index=\"0\" version=\"0.60\">\n<V name=\"a\" value=\"1\"/>\n"
        "<V name=\"b\" value=\"2\"></V>\n</VoiceGroup></Polyphony>\n<ProgramInsertFX/><ProgramSendFX/>\n" +
        zone);
    std::vector<std::string> texts = {document};
    // Places each of the three insertions after every line feed of the document in turn. That
    // includes the line feed inside the quoted value, where the inserted quotes end the value
    // early, and the final one, where the insertion follows the finished document.
    for (const char* inserted : {"<V name=\"x\" value=\"1\"/>\n", "<V name=\"x\" value=\"1\"/>", "<V name=\"x\"\n"})
        for (std::size_t at = document.find('\n'); at != std::string::npos; at = document.find('\n', at + 1))
            texts.push_back(document.substr(0, at + 1) + inserted + document.substr(at + 1));
    texts.push_back(Program(MinimalProgramChildren) + "<V name=\"x\" value=\"1\"/>");
    // A parameter between the last program and the end of the list, a place the document above
    // does not have. The parser is then in the middle of a list that still holds its stack.
    texts.push_back(Declaration + "<V2_Container index=\"0\" name=\"s\" type=\"multi_program\" version=\"0.50\">"
                                  "<Parameters/><Polyphony><VoiceGroup index=\"0\" version=\"0.60\">"
                                  "<V name=\"a\" value=\"1\"/></VoiceGroup></Polyphony><Programs>"
                                  "<V2_Program index=\"0\" name=\"p\" version=\"0.60\"><Parameters/><Scripts/>" +
                    MinimalProgramChildren + "</V2_Program>\n<V name=\"x\" value=\"1\"/></Programs></V2_Container>");
    int failed = 0;
    for (const std::string& text : texts) {
        std::string whole = Calls(text);
        // Compares result, calls and error line between whole input and single bytes. The text
        // itself is printed on failure, since the generated texts have no names.
        EXPECT_EQ(whole, Calls(text, 1)) << text;
        failed += whole.rfind("result 1", 0) == 0;
    }
    // Makes sure the unchanged document is really accepted; otherwise the comparison could pass on
    // two equal refusals.
    EXPECT_EQ(Calls(document).rfind("result 0", 0), 0u);
    EXPECT_GT(failed, 20) << "misplaced parameters are refused";
}

// --- Scanner ---

// The tokens of a text, a STRING as its decoded value in quotes.
std::vector<std::string> Tokens(const std::string& text)
{
    // Uses the receiver as a plain scanner: NextToken is called directly, and no grammar decides
    // which tokens may follow each other.
    RecordingReceiver receiver(text);
    std::vector<std::string> tokens;
    for (;;) {
        const char* value = nullptr;
        int code = receiver.NextToken(&value);
        // Zero is the end of input. A negative code also stops the loop and is recorded, as for
        // the byte 0xE9, which arrives as the signed value 233 - 256 = -23.
        if (code <= 0) {
            tokens.push_back(std::to_string(code));
            break;
        }
        // Only code 258 comes with a text. Single characters are given by their own code, such as
        // 61 for the equals sign, and words and markup by codes from 259 up.
        tokens.push_back(code == 258 ? "\"" + std::string(value) + "\"" : std::to_string(code));
    }
    return tokens;
}

TEST(XmlPatchScanner, TokensByLongestMatchWithoutSeparators)
{
    using T = std::vector<std::string>;
    // A word needs no boundary after it: "Loopx" is the word Loop (278) and then the letter x
    // (120), while "Loops" is a longer word of its own (322). "Grou" matches no word and falls
    // apart into letters. An opening quote without its partner yields no value, just the end.
    struct Case {
        std::string text;
        T tokens;
    } cases[] = {
        {"<?xml version=\"1.0\"?>", {"259", "265", "283", "61", "\"1.0\"", "260", "0"}},
        {"< \t\r\nV2_Bank", {"261", "266", "0"}},
        {"< /", {"261", "47", "0"}},
        {"</", {"263", "0"}},
        {"<Vname=\"a\"value=\"b\"/>", {"261", "284", "279", "61", "\"a\"", "285", "61", "\"b\"", "264", "0"}},
        {"Loop Loops LoopOffset", {"278", "322", "287", "0"}},
        {"Output Outputs OutputsNextPlugin", {"333", "334", "335", "0"}},
        {"Slice Slices Script Scripts Target Targets", {"293", "292", "336", "337", "291", "290", "0"}},
        {"Loopx", {"278", "120", "0"}},
        {"Grou", {"71", "114", "111", "117", "0"}},
        {"NAME", {"78", "65", "77", "69", "0"}},
        {"'a'", {"39", "97", "39", "0"}},
        {"\v", {"11", "0"}},
        {"\xe9", {"-23"}},
        {std::string("\0", 1), {"0"}},
        {"\"\"", {"\"\"", "0"}},
        {"\"abc", {"0"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Tokens(c.text), c.tokens) << c.text;
}

TEST(XmlPatchScanner, ValuesDecodeTheFiveReferencesAndKeepEverythingElse)
{
    // A numeric reference counts only with exactly three decimal digits, so "&#10;" stays as
    // written and "&#010;" becomes a line feed. The number is cut to one byte: 999 - 3 * 256 =
    // 231, which is 0xE7. A raw line feed inside a value is dropped, while a carriage return or
    // tab is kept.
    struct Case {
        std::string text;
        std::string value;
    } cases[] = {
        {"\"a&lt;b&amp;&quot;c&quot;\"", "a<b&\"c\""},
        {"\"&apos;&gt;&#10;&#x41;&\"", "'&gt;&#10;&#x41;&"},
        {"\"&#010;&#233;&#999;&#013;\"", "\n\xe9\xe7\r"},
        {"\"a\nb\rc\td\"", "ab\rc\td"},
        {"\"\xe9\x80<>\"", "\xe9\x80<>"},
        {std::string("\"a\0b\"", 5), std::string("a\0b", 3)},
        {"\"&#000;x\"", std::string("\0x", 2)},
    };
    for (const Case& c : cases) {
        RecordingReceiver receiver(c.text);
        const char* value = nullptr;
        // An ASSERT, since for any other token the pointer may still be null and the lines below
        // read through it.
        ASSERT_EQ(receiver.NextToken(&value), 258) << c.text;
        // The arena keeps the zero byte after each value; values with a NUL
        // inside are compared up to their own length.
        EXPECT_EQ(std::string(value, c.value.size()), c.value) << c.text;
        // Besides the terminator this checks the length: the comparison above looks at the
        // expected number of bytes only, so a value decoded too long would show another byte here.
        EXPECT_EQ(value[c.value.size()], 0);
    }
}

TEST(XmlPatchScanner, CountsLineFeedsOutsideValuesOnly)
{
    // Two line feeds bring the count to 3. The one inside the quotes leaves it there, and the one
    // after the closing quote makes it 4 for the next token.
    RecordingReceiver receiver("\n\n\"a\nb\"\n>");
    const char* value;
    EXPECT_EQ(receiver.NextToken(&value), 258);
    EXPECT_EQ(receiver.lineNumber, 3);
    EXPECT_EQ(receiver.NextToken(&value), 262);
    EXPECT_EQ(receiver.lineNumber, 4);
    EXPECT_EQ(receiver.NextToken(&value), 0);
    EXPECT_EQ(receiver.NextToken(&value), 0) << "the end stays the end";
}

TEST(XmlPatchScanner, ValuesUpTo4MBAndTheirLimit)
{
    // Exactly the limit, not counting the quotes. The receiver hands over at most 32767 bytes at a
    // time, so a value of this size is put together from many reads.
    std::string fits = "\"" + std::string(XmlValueArena::ValueLimit, 'v') + "\"";
    RecordingReceiver receiver(fits + "\"" + std::string(XmlValueArena::ValueLimit + 1, 'w') + "\"");
    const char* value;
    ASSERT_EQ(receiver.NextToken(&value), 258);
    EXPECT_EQ(std::strlen(value), XmlValueArena::ValueLimit);
    EXPECT_EQ(receiver.NextToken(&value), XmlPatchScanner::ValueErrorToken);
    // The scanner reports this failure itself and returns a token of its own for it. The line is
    // 1, because the text has no line feeds.
    EXPECT_EQ(receiver.calls, std::vector<std::string>{"error value too long line 1"});
}

TEST(XmlValueArena, ValuesStayValidAcrossChunksAndALoadIsLimited)
{
    XmlValueArena arena;
    ASSERT_TRUE(arena.Start());
    // Pairs the pointer the arena returned with a separate copy of the text, to be compared once
    // all values are stored.
    std::vector<std::pair<const char*, std::string>> values;
    std::string text(1000, 'a');
    for (int i = 0; i < 600; ++i) {
        // The first letter cycles through the alphabet, so neighbouring values differ and a
        // pointer to the wrong one, or a value overwritten by a later one, is noticed. Value 27
        // begins with b.
        text[0] = char('a' + i % 26);
        // Append adds bytes to the value being built, and Finish closes it and returns its
        // address. Each value here is one Append followed by one Finish.
        ASSERT_TRUE(arena.Append(text.data(), text.size()));
        values.push_back({arena.Finish(), text});
    }
    for (const auto& [kept, expected] : values)
        ASSERT_EQ(std::string(kept), expected);

    // Values of 4 MB each until the load's 256 MB are used up.
    std::string large(XmlValueArena::ValueLimit, 'x');
    int stored = 0;
    // Either step may be the one that hits the limit, so a failed Append and a null from Finish
    // both end the loop.
    while (arena.Append(large.data(), large.size()) && arena.Finish() != nullptr)
        ++stored;
    // A range rather than an exact count, because the 600 small values already took part of the
    // same load and the arena decides how much of the rest it can fill. 64 values would be the
    // whole 256 MB, so fewer must fit.
    EXPECT_GE(stored, 25);
    EXPECT_LT(std::size_t(stored) * large.size(), XmlValueArena::LoadLimit);
    EXPECT_STREQ(arena.FailureText(), "too much text in one object");
    // Starts a new load, so that the next failure comes from the size of one value and not from
    // the limit just reached. The pointers kept above must not be read after this.
    arena.Release();
    ASSERT_TRUE(arena.Start());
    // One byte over the limit for a single value is refused in the Append itself, although the
    // fresh load has room, and the failure text names the value instead of the object.
    EXPECT_FALSE(arena.Append(large.data(), large.size() + 1));
    EXPECT_STREQ(arena.FailureText(), "value too long");
}

} // namespace
