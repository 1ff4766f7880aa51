// The first-generation grammar against a receiver that writes down every
// call: which documents it accepts, the order of pushes, pairs, element
// hand-overs and notifications, its recovery inside value lists and its
// limits.
#include "formats/legacy/LegacyPatchReceiver.h"
#include "formats/legacy/LegacyPatchScanner.h"
#include "formats/legacy/LegacyValueStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The calls as text: "push 1.0", "pair a=b", "add 2 16 [a=b c=d]" (a null
// list as "null"), "open program", "error parse error"; the stack as the
// store holds it is checked separately.
class GrammarRecorder final : public LegacyPatchScanner, public LegacyPatchReceiver {
public:
    // The text is moved in and then fed to the scanner from the front. One recorder serves one
    // document, since nothing here rewinds the read position.
    explicit GrammarRecorder(std::string text) : text_(std::move(text)) {}

    // The object is passed twice, once as the source of tokens and once as the receiver of calls,
    // so the log belongs to exactly the text that was scanned. The result is 0 for an accepted
    // document, 1 for a refused one and 2 when the parser stack runs out.
    int Run() { return ParseLegacyPatch(*this, *this); }
    // Compares whole entries, so "error parse error" has to be spelled out in full; Count below
    // takes a prefix instead.
    bool Has(const std::string& call) const { return std::find(log.begin(), log.end(), call) != log.end(); }
    std::size_t Count(const std::string& prefix) const
    {
        // rfind with start 0 can match at the front only, so "error" counts "error parse error"
        // and "error parser stack overflow" alike, but not an entry such as "push error".
        return std::size_t(std::count_if(log.begin(), log.end(),
                                         [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
    }

    // Entries stand in the order the parser made the calls. CreateList leaves none, so lists show
    // up only as text in the "add" and "slot" entries.
    std::vector<std::string> log;
    // Holds the pushed strings. MakePair takes two of them off again, but the notifications pop
    // nothing here, so what is left over can be counted with Depth.
    LegacyValueStore store;

private:
    // Hands over the next bytes, at most maxBytes. Once at_ has reached the end, n is 0, and a
    // return of 0 tells the scanner that the input is over.
    int LexerInput(char* buffer, int maxBytes) override
    {
        std::size_t n = std::min(std::size_t(maxBytes), text_.size() - at_);
        std::memcpy(buffer, text_.data() + at_, n);
        at_ += n;
        return int(n);
    }
    // Lines are not logged, so the line feed behind the declaration leaves no trace in the
    // expected call lists.
    void OnNewLine() override {}

    static std::string Text(const LegacyValueList* list)
    {
        // A null list and a list without pairs must look different, "null" against "[]", because
        // the grammar hands over null for an element without content.
        if (list == nullptr)
            return "null";
        std::string text = "[";
        // The walk ends at a null entry or at one without a pair. The text starts as "[" with size
        // 1, so the blank goes in front of the second and later pairs, as in [a=1 b=2].
        for (const LegacyEntry* e = list->Entries(); e != nullptr && e->pair != nullptr; e = e->next)
            text += (text.size() > 1 ? " " : "") + std::string(e->pair->name) + "=" + e->pair->value;
        return text + "]";
    }

    void ReportParseError(const char* text) override { log.push_back(std::string("error ") + text); }
    // Logs and stores, because MakePair needs the strings: after "push x" and "push 1" the store
    // holds both and can join them into x=1.
    void PushString(const char* text) override
    {
        log.push_back(std::string("push ") + text);
        store.PushString(text);
    }
    LegacyValuePair* MakePair() override
    {
        // The pair has to be made before it is logged, as its name and value are read from the
        // pair the store returns.
        LegacyValuePair* pair = store.MakePair();
        log.push_back(std::string("pair ") + pair->name + "=" + pair->value);
        return pair;
    }
    LegacyValueList* CreateList(LegacyValuePair* pair) override { return LegacyValueList::Create(store, pair); }
    void OpenBank() override { log.push_back("open bank"); }
    void CloseBank() override { log.push_back("close bank"); }
    void OpenProgram() override { log.push_back("open program"); }
    void CloseProgram() override { log.push_back("close program"); }
    void OpenGroup() override { log.push_back("open group"); }
    void CloseGroup() override { log.push_back("close group"); }
    void OpenZone() override { log.push_back("open zone"); }
    void CloseZone() override { log.push_back("close zone"); }
    void OpenModulePreset() override { log.push_back("open preset"); }
    // The list is turned into text during the call, so the entry keeps what was handed over at
    // that moment, whatever later becomes of the list. Level and kind stay plain numbers.
    void AddElement(int32_t level, int32_t kind, LegacyValueList* list) override
    {
        log.push_back("add " + std::to_string(level) + " " + std::to_string(kind) + " " + Text(list));
    }
    // The flag picks the entry, so a log shows whether the kit's optional volume attribute was
    // noticed: with volume="0.5" the entry is "kit volume".
    void BeginKit(bool volume) override { log.push_back(volume ? "kit volume" : "kit"); }
    void EndKit() override { log.push_back("end kit"); }
    void BeginKitSlot(LegacyValueList* attributes) override { log.push_back("slot " + Text(attributes)); }
    void EndKitSlot() override { log.push_back("end slot"); }
    void BeginKitLayer() override { log.push_back("layer"); }
    void AddKitLayer() override { log.push_back("add layer"); }

    std::string text_;
    // Bytes already handed to the scanner. It grows by n, which is capped by what is left, so it
    // never passes text_.size() and the subtraction in LexerInput cannot wrap.
    std::size_t at_ = 0;
};

// Documents need this in front: the "no declaration" case below shows that the same program is
// refused without it.
const std::string GramDeclaration = "<?xml version=\"1.0\"?>\n";

// Name and value go in without escaping. That lets a caller pass references such as &#065; through
// to the scanner, but a bare quote in either would end the literal early.
std::string GramV(const std::string& name, const std::string& value)
{
    return "<V name=\"" + name + "\" value=\"" + value + "\"/>";
}

// A program of the least content: one voice group, the five sends empty,
// no groups or zones. `between` goes after the sends, `groups` replaces the
// empty groups.
std::string GramProgram(const std::string& index = "0", const std::string& between = "",
                    const std::string& groups = "<Groups/>")
{
    // The order is part of the grammar: index, name, version for the attributes, and delay,
    // chorus, flanger, phaser, reverb for the sends. The voice group's index 9 differs from the
    // program indexes in the single-program tests, so their pushes can be told apart in a log.
    return "<OvSS_Program index=\"" + index + "\" name=\"P\" version=\"1.0\">" + "<Parameters>" + GramV("a", "1") +
        "</Parameters>" + "<Polyphony><VoiceGroup index=\"9\" version=\"0.60\">" + GramV("v", "1") +
        "</VoiceGroup></Polyphony>" +
        "<FXDelay version=\"1.0\"/><FXChorus version=\"1.0\"/><FXFlanger version=\"1.0\"/>"
        "<FXPhaser version=\"1.0\"/><FXReverb version=\"1.0\"/>" +
        between + groups + "<Zones/></OvSS_Program>";
}

// `source` fills the place between SendLevels and Filter, where the tests put start criteria
// followed by a Grain; when it is empty the grammar refuses the group. `middle` goes between
// FXStereo and FXDistortion.
std::string GramGroup(const std::string& source, const std::string& middle = "")
{
    return "<OvSS_Group index=\"7\" name=\"G\" version=\"0.80\"><Parameters>" + GramV("volume", "1") +
        "</Parameters><PlayPosOffset version=\"1\"/><LoopOffset version=\"1\"/><SendLevels version=\"1\"/>" +
        source + "<Filter version=\"1\"/><FXCompressor version=\"1\"/>" +
        "<FXLoFi version=\"1\"/><FXShaper version=\"1\"/><FXStereo version=\"1\"/>" + middle +
        "<FXDistortion version=\"1\"/><IntModulators/><ExtModulators/></OvSS_Group>";
}

// A preset takes a single element, which keeps a log short: "open preset" and then the calls of
// the element under test.
std::string GramPreset(const std::string& element) { return "<OvSS_Preset version=\"0.50\">" + element + "</OvSS_Preset>"; }

// The calls from the first "from" on, up to but without the first "to".
std::vector<std::string> GramBetween(const std::vector<std::string>& log, const std::string& from, const std::string& to)
{
    // When `from` is missing, first is the end and the result is empty, so a comparison with a
    // non-empty list fails and nothing is read past the log. `to` is looked for from first on, so
    // an equal call further up does not cut the range; when it is missing, the range runs to the
    // end.
    auto first = std::find(log.begin(), log.end(), from);
    auto last = std::find(first, log.end(), to);
    return {first, last};
}

TEST(LegacyPatchParser, AcceptsAndRefusesDocumentsAsTheGrammarSays)
{
    struct Case {
        const char* name;
        std::string text;
        // What Run must return. The error count below is derived from it when a case leaves the
        // fourth value out. "empty parameters" sets that value by hand, because its document is
        // accepted with 0 and still reports once.
        int result;
        // Reports of a syntax error: one for a refused document, one for an
        // unreadable value entry that recovery skipped.
        std::size_t errors = result == 0 ? 0 : 1;
    };
    // The two refused send cases leave out FXPhaser and swap FXDelay with FXChorus. In "unclosed
    // quote" the name literal runs on to the next quote and becomes "B version=", so the parser
    // meets the byte 1 where a version attribute must follow.
    const Case cases[] = {
        {"single program", GramDeclaration + GramProgram(), 0},
        {"bank without programs",
         GramDeclaration + "<OvSS_Bank name=\"B\" version=\"1.0\"><Parameters>" + GramV("x", "1") + "</Parameters></OvSS_Bank>",
         0},
        {"bank of three", GramDeclaration + "<OvSS_Bank name=\"B\" version=\"1.0\"><Parameters>" + GramV("x", "1") +
                              "</Parameters>" + GramProgram("0") + GramProgram("1") + GramProgram("2") + "</OvSS_Bank>",
         0},
        {"sends missing one",
         GramDeclaration + "<OvSS_Program index=\"0\" name=\"P\" version=\"1.0\"><Parameters>" + GramV("a", "1") +
             "</Parameters><Polyphony><VoiceGroup index=\"0\" version=\"1\">" + GramV("v", "1") +
             "</VoiceGroup></Polyphony><FXDelay version=\"1\"/><FXChorus version=\"1\"/>"
             "<FXFlanger version=\"1\"/><FXReverb version=\"1\"/><Groups/><Zones/></OvSS_Program>",
         1},
        {"sends out of order",
         GramDeclaration + "<OvSS_Program index=\"0\" name=\"P\" version=\"1.0\"><Parameters>" + GramV("a", "1") +
             "</Parameters><Polyphony><VoiceGroup index=\"0\" version=\"1\">" + GramV("v", "1") +
             "</VoiceGroup></Polyphony><FXChorus version=\"1\"/><FXDelay version=\"1\"/>"
             "<FXFlanger version=\"1\"/><FXPhaser version=\"1\"/><FXReverb version=\"1\"/><Groups/><Zones/>"
             "</OvSS_Program>",
         1},
        {"version before name", GramDeclaration + "<OvSS_Bank version=\"1.0\" name=\"B\"><Parameters>" + GramV("x", "1") +
                                    "</Parameters></OvSS_Bank>",
         1},
        {"attribute not listed", GramDeclaration + "<OvSS_Bank name=\"B\" colour=\"red\" version=\"1.0\"><Parameters>" +
                                     GramV("x", "1") + "</Parameters></OvSS_Bank>",
         1},
        {"single quotes", GramDeclaration + "<OvSS_Bank name='B' version='1.0'><Parameters>" + GramV("x", "1") +
                              "</Parameters></OvSS_Bank>",
         1},
        {"no declaration", GramProgram(), 1},
        {"unclosed quote", GramDeclaration + "<OvSS_Bank name=\"B version=\"1.0\"><Parameters>" + GramV("x", "1") +
                               "</Parameters></OvSS_Bank",
         1},
        {"unclosed literal at the end", GramDeclaration + "<OvSS_Bank name=\"B", 1},
        {"kit slot without attributes",
         GramDeclaration + "<PercivoPatch name=\"K\" version=\"1.0\"><SampleSlot index=\"0\">"
                       "<Sample file=\"a.wav\" lowVelo=\"0\" highVelo=\"127\" layerVolume=\"1\"/>"
                       "</SampleSlot></PercivoPatch>",
         1},
        {"kit without slots", GramDeclaration + "<PercivoPatch name=\"K\" version=\"1.0\"></PercivoPatch>", 1},
        {"preset of two elements",
         GramDeclaration + GramPreset("<FXDelay version=\"1\"/><FXChorus version=\"1\"/>"), 1},
        {"empty parameters read as one unreadable entry",
         GramDeclaration + "<OvSS_Bank name=\"B\" version=\"1.0\"><Parameters></Parameters></OvSS_Bank>", 0, 1},
        {"a byte no rule knows", GramDeclaration + GramProgram() + "!", 1},
        {"text behind the document", GramDeclaration + GramProgram() + GramProgram(), 1},
        {"group with GroupStart", GramDeclaration + GramProgram("0", "", "<Groups>" + GramGroup("<GroupStart>"
                                      "<StartCriteria index=\"1\" version=\"1\"/><StartCriteria version=\"1\"/>"
                                      "</GroupStart><Grain version=\"1\"/>") + "</Groups>"),
         0},
        {"GroupStart without criteria",
         GramDeclaration + GramProgram("0", "", "<Groups>" + GramGroup("<GroupStart></GroupStart><Grain version=\"1\"/>") +
                                            "</Groups>"),
         1},
        {"group without its source", GramDeclaration + GramProgram("0", "", "<Groups>" + GramGroup("") + "</Groups>"), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new recorder for each case, as both the log and the read position would carry over
        // from the one before.
        GrammarRecorder receiver(c.text);
        EXPECT_EQ(receiver.Run(), c.result);
        // The count is exact, so a refused document that reports the same break twice fails here
        // even though its result is right.
        EXPECT_EQ(receiver.Count("error parse error"), c.errors);
    }
}

// Name and version are pushed before "open bank", so they are on the stack when the notification
// comes. The parameters follow as one element at level 3, kind 0, before the bank closes.
TEST(LegacyPatchParser, BankCallsComeInDocumentOrder)
{
    GrammarRecorder receiver(GramDeclaration + "<OvSS_Bank name=\"B\" version=\"1.0\"><Parameters>" + GramV("x", "1") +
                               "</Parameters></OvSS_Bank>");
    ASSERT_EQ(receiver.Run(), 0);
    const std::vector<std::string> expected = {"push B",  "push 1.0", "open bank", "push x",
                                               "push 1",  "pair x=1", "add 3 0 [x=1]", "close bank"};
    EXPECT_EQ(receiver.log, expected);
    // Four strings are pushed: B, 1.0, x and 1. MakePair takes the last two, which leaves 2.
    EXPECT_EQ(receiver.store.Depth(), 2u) << "the bank's name and version wait for OpenBank's pops";
}

TEST(LegacyPatchParser, ProgramElementsHandOverInOrder)
{
    // The kinds do not rise with the document order: FXFilter is handed over as 15 ahead of
    // FXDistortion's 14. A kind belongs to its element, not to its position.
    std::string inserts = "<FXCompressor version=\"0.9\"/><FXInverter version=\"1\"/><FXLoFi version=\"1\"/>"
                          "<FXShaper version=\"1\"/><FXStereo version=\"1\"/><FXFilter version=\"1\"/>"
                          "<FXDistortion version=\"1\"/>";
    // Two objects with different values, 7 and 8, show that each AutObj is handed over by itself
    // at level 5 and that their pairs are not merged into one list.
    std::string automation = "<Automation><AutObj version=\"0.1\">" + GramV("midiCC", "7") + "</AutObj><AutObj version=\"0.2\">" +
        GramV("midiCC", "8") + "</AutObj></Automation>";
    std::string text = GramDeclaration + GramProgram("4", inserts);
    // Automation belongs between Parameters and Polyphony, and GramProgram has no parameter for
    // that place, so it is spliced in. The find must succeed, since insert throws
    // std::out_of_range for npos.
    text.insert(text.find("<Polyphony>"), automation);
    GrammarRecorder receiver(text);
    ASSERT_EQ(receiver.Run(), 0);
    std::vector<std::string> adds;
    // Pushes and pairs are dropped, which leaves the structure. The empty Groups and Zones produce
    // no entry of these three sorts, so "close program" follows the last insert directly.
    for (const std::string& call : receiver.log)
        if (call.rfind("add", 0) == 0 || call.rfind("open", 0) == 0 || call.rfind("close", 0) == 0)
            adds.push_back(call);
    const std::vector<std::string> expected = {
        "open program", "add 2 0 [a=1]", "add 5 0 [midiCC=7]", "add 5 0 [midiCC=8]", "add 2 24 [v=1]",
        "add 2 16 null", "add 2 17 null", "add 2 18 null", "add 2 19 null", "add 2 20 null",
        "add 2 9 null",  "add 2 10 null", "add 2 11 null", "add 2 12 null", "add 2 13 null",
        "add 2 15 null", "add 2 14 null", "close program"};
    EXPECT_EQ(adds, expected);
    // Index, name and version, in that order, before the program opens.
    const std::vector<std::string> head = {"push 4", "push P", "push 1.0", "open program"};
    // Taken from the full log, since the filtered list has lost the pushes. The index 4 cannot be
    // mistaken for the voice group's 9.
    EXPECT_EQ(std::vector<std::string>(receiver.log.begin(), receiver.log.begin() + 4), head);
}

TEST(LegacyPatchParser, EdgeCasesOfTheElementForms)
{
    struct Case {
        const char* name;
        std::string document;
        // First entry of the compared range, itself included. The value "add" stands for the first
        // entry that begins with it, because the full text of that entry is what such a case
        // checks.
        const char* from;
        // Entry the range stops in front of. No logged entry is empty, so "" is never found and
        // the range runs to the end, which also shows that nothing follows the listed calls.
        const char* to;
        std::vector<std::string> calls;
    };
    // The program index is 5 in the case without a StartCriteria index because the range starts at
    // the first "push 0"; with index 0 the program's own push would be found instead. Both
    // StartCriteria ranges stop before "add 0 7 null", the Grain's hand-over, so its version 2 is
    // the last entry. In the reference case &#065; becomes A and &amp; becomes &, while &#65; and
    // &gt; stay as written.
    const Case cases[] = {
        {"empty module form pushes its version", GramDeclaration + GramPreset("<FXDelay version=\"1.0\"/>"), "open preset",
         "",
         {"open preset", "push 1.0", "add 4 16 null"}},
        {"module without content", GramDeclaration + GramPreset("<FXReverb version=\"0.7\"></FXReverb>"), "open preset", "",
         {"open preset", "push 0.7", "add 4 20 null"}},
        {"FXFilter with a filter joins both lists",
         GramDeclaration + GramPreset("<FXFilter version=\"1.0\">" + GramV("a", "1") + "<Filter version=\"0.51\">" + GramV("b", "2") +
                              "</Filter></FXFilter>"),
         "open preset",
         "",
         {"open preset", "push 1.0", "push a", "push 1", "pair a=1", "push 0.51", "push b", "push 2", "pair b=2",
          "add 4 15 [a=1 b=2]"}},
        {"FXFilter with an empty filter pushes 0.0 after it",
         GramDeclaration + GramPreset("<FXFilter version=\"1.0\">" + GramV("a", "1") + "<Filter version=\"0.51\"/></FXFilter>"),
         "open preset",
         "",
         {"open preset", "push 1.0", "push a", "push 1", "pair a=1", "push 0.51", "push 0.0", "add 4 15 [a=1]"}},
        {"empty FXFilter pushes 0.0", GramDeclaration + GramPreset("<FXFilter version=\"1.0\"/>"), "open preset", "",
         {"open preset", "push 1.0", "push 0.0", "add 4 15 null"}},
        {"FXFilter without content pushes 0.0", GramDeclaration + GramPreset("<FXFilter version=\"1.0\"></FXFilter>"),
         "open preset",
         "",
         {"open preset", "push 1.0", "push 0.0", "add 4 15 null"}},
        {"StartCriteria without index pushes 0 first",
         GramDeclaration + GramProgram("5", "", "<Groups>" + GramGroup("<StartCriteria version=\"1.0\"/><Grain version=\"2\"/>") +
                                            "</Groups>"),
         "push 0",
         "add 0 7 null",
         {"push 0", "push 1.0", "add 0 8 null", "push 2"}},
        {"StartCriteria with index", GramDeclaration + GramProgram("0", "", "<Groups>" + GramGroup("<StartCriteria index=\"3\" "
                                     "version=\"1.0\">" + GramV("k", "v") + "</StartCriteria><Grain version=\"2\"/>") +
                                     "</Groups>"),
         "push 3",
         "add 0 7 null",
         {"push 3", "push 1.0", "push k", "push v", "pair k=v", "add 0 8 [k=v]", "push 2"}},
        {"two equal names both stay", GramDeclaration + GramPreset("<Grain version=\"1\">" + GramV("x", "1") + GramV("x", "2") +
                                                           "</Grain>"),
         "add",
         "",
         {"add 4 7 [x=1 x=2]"}},
        {"both forms of V give the same pair",
         GramDeclaration + GramPreset("<Grain version=\"1\"><V name=\"x\" value=\"1\"></V>" + GramV("x", "1") + "</Grain>"),
         "add",
         "",
         {"add 4 7 [x=1 x=1]"}},
        {"character references in a value",
         GramDeclaration + GramPreset("<Grain version=\"1\">" + GramV("x", "&#065;&#65;&gt;&amp;") + "</Grain>"), "add", "",
         {"add 4 7 [x=A&#65;&gt;&]"}},
        {"internal modulator: kind name before its attributes",
         GramDeclaration + GramPreset("<OvSS_IntMod index=\"2\" version=\"0.6\">" + GramV("a", "1") +
                              "<Envelope type=\"adsr\" version=\"0.5\">" + GramV("b", "2") + "</Envelope></OvSS_IntMod>"),
         "push 2",
         "",
         {"push 2", "push 0.6", "push a", "push 1", "pair a=1", "push Envelope", "push adsr", "push 0.5", "push b",
          "push 2", "pair b=2", "add 4 21 [a=1 b=2]"}},
        {"mod table in a preset is group level",
         GramDeclaration + GramPreset("<ModTable version=\"0.1\">" + GramV("t0", "1") + "</ModTable>"), "add", "",
         {"add 0 25 [t0=1]"}},
        {"kit slot attributes keep their order and names",
         GramDeclaration + "<PercivoPatch name=\"K\" volume=\"0.5\" version=\"1.0\"><SampleSlot index=\"0\" pan=\"0.1\" "
                       "label=\"kick\" pan=\"0.2\"><Sample file=\"a.wav\" lowVelo=\"0\" highVelo=\"127\" "
                       "layerVolume=\"1\"/></SampleSlot></PercivoPatch>",
         "kit volume",
         "",
         {"kit volume", "push 0", "push pan", "push 0.1", "pair pan=0.1", "push label", "push kick",
          "pair label=kick", "push pan", "push 0.2", "pair pan=0.2", "slot [pan=0.1 label=kick pan=0.2]", "layer",
          "push a.wav", "push 0", "push 127", "push 1", "add layer", "end slot", "end kit"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GrammarRecorder receiver(c.document);
        // ASSERT leaves the whole test, so the cases after a refused document are not run; its log
        // would not be worth comparing.
        ASSERT_EQ(receiver.Run(), 0);
        std::vector<std::string> calls = GramBetween(receiver.log, c.from, c.to);
        // GramBetween finds no entry that is exactly "add" and returns nothing, so the range is
        // taken again by prefix. The std::string makes this a comparison of text and not of two
        // pointers.
        if (std::string(c.from) == "add")
            calls = {std::find_if(receiver.log.begin(), receiver.log.end(),
                                  [](const std::string& s) { return s.rfind("add", 0) == 0; }),
                     receiver.log.end()};
        EXPECT_EQ(calls, c.calls);
    }
}

// The middle entry has a name but no value. Its neighbours show that recovery drops just that
// entry: one report, result 0, and a list that still holds a=1 and b=2.
TEST(LegacyPatchParser, ABrokenValueEntryIsSkippedOnce)
{
    GrammarRecorder receiver(GramDeclaration + GramPreset("<Grain version=\"1\">" + GramV("a", "1") +
                                                    "<V name=\"lost\"/>" + GramV("b", "2") + "</Grain>"));
    ASSERT_EQ(receiver.Run(), 0);
    EXPECT_EQ(receiver.Count("error"), 1u);
    EXPECT_TRUE(receiver.Has("error parse error"));
    EXPECT_TRUE(receiver.Has("add 4 7 [a=1 b=2]"));
    // The preset's and the grain's versions went to their handlers' pops in
    // the loader; here nothing pops, so the stack still holds them and the
    // lost entry's name on top.
    EXPECT_EQ(receiver.store.Depth(), 3u);
    // b and 2 were pushed above "lost", but their MakePair took them off again, so the orphan is
    // what the next pop returns. Recovery does not withdraw strings pushed before the error.
    EXPECT_STREQ(receiver.store.PopString(), "lost");
}

TEST(LegacyPatchParser, RecoveryEndsAtTheEndOfInput)
{
    // GramPreset still adds its end tag, so the text ends behind </OvSS_Preset> with the second V
    // and the Grain left open. Recovery must stop at the end of input and not wait for an entry
    // that never comes.
    GrammarRecorder receiver(GramDeclaration + GramPreset("<Grain version=\"1\">" + GramV("a", "1") + "<V name=\"x\""));
    EXPECT_EQ(receiver.Run(), 1);
    // Running into the end while skipping must not add a second report for the same break.
    EXPECT_EQ(receiver.Count("error"), 1u);
}

TEST(LegacyPatchParser, TheKitNotificationsAnswerToTheirOtherNames)
{
    GrammarRecorder recorder("");
    // The recorder overrides BeginKit, BeginKitSlot, BeginKitLayer and their partners, and the
    // names called here must end up in those overrides. That the overrides are private in the
    // recorder does not matter to a call through the interface.
    LegacyPatchReceiver& receiver = recorder;
    receiver.OpenKit(true);
    receiver.OpenSampleSlot(nullptr);
    receiver.OpenKitSample();
    receiver.CloseKitSample();
    receiver.CloseSampleSlot();
    receiver.CloseKit();
    // A second opening with false shows that the flag is passed on: this one logs "kit", the first
    // logged "kit volume".
    receiver.OpenKit(false);
    EXPECT_EQ(recorder.log,
              (std::vector<std::string>{"kit volume", "slot null", "layer", "add layer", "end slot", "end kit", "kit"}));
}

TEST(LegacyPatchParser, StackDepthIsBoundedAtAThousand)
{
    // Each program of a bank keeps a stack entry until the bank ends.
    std::string programs;
    // A thousand programs need as many entries, and the start of the bank takes some as well, so
    // the limit is met before the bank's end tag.
    for (int i = 0; i < 1000; ++i)
        programs += GramProgram(std::to_string(i));
    GrammarRecorder receiver(GramDeclaration + "<OvSS_Bank name=\"B\" version=\"1.0\"><Parameters>" + GramV("x", "1") +
                               "</Parameters>" + programs + "</OvSS_Bank>");
    // Overflow has its own result and its own report, which tells it from a syntax error with its
    // 1.
    EXPECT_EQ(receiver.Run(), 2);
    EXPECT_TRUE(receiver.Has("error parser stack overflow"));
    // The parse stops on the way, so a receiver can see a bank opened and programs handed over
    // without the closing call.
    EXPECT_FALSE(receiver.Has("close bank"));

    std::string some;
    // 300 programs stay well below the limit, and the count of "close program" shows that none of
    // them was lost.
    for (int i = 0; i < 300; ++i)
        some += GramProgram(std::to_string(i));
    GrammarRecorder fits(GramDeclaration + "<OvSS_Bank name=\"B\" version=\"1.0\"><Parameters>" + GramV("x", "1") +
                           "</Parameters>" + some + "</OvSS_Bank>");
    EXPECT_EQ(fits.Run(), 0);
    EXPECT_EQ(fits.Count("close program"), 300u);
}

} // namespace
