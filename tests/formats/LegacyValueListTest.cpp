// The first-generation element hand-over: the string stack with its pairs,
// integer and version pops, value lists built, appended and joined, the
// aborted and failed store, and lists read as entry chains.
#include "formats/legacy/LegacyValueList.h"
#include "formats/legacy/LegacyValueStore.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

using ListPairs = std::vector<std::pair<std::string, std::string>>;

// The pairs as an entry reader sees them, walking to the terminator.
ListPairs ChainPairs(const LegacyValueList* list)
{
    ListPairs pairs;
    // A null list reads as no pairs, just as an empty one does, so the pairs alone can't tell the
    // two apart; the joining test compares pointers as well.
    if (list != nullptr)
        ForEachLegacyPair(list->Entries(),
                          [&](const char* name, const char* value) { pairs.push_back({name, value}); });
    return pairs;
}

// Count of nodes up to and including the terminator, as readers count.
int ChainNodes(const LegacyValueList* list)
{
    // Counting starts at one for the terminator, the node whose pair is null: two pairs give 3, an
    // empty list 1. The list itself must not be null.
    int n = 1;
    for (const LegacyEntry* node = list->Entries(); node->pair != nullptr; node = node->next)
        ++n;
    return n;
}

// A "V" entry as the parser reduces it: two pushes and a pair.
LegacyValuePair* ParsedEntry(LegacyValueStore& store, const char* name, const char* value)
{
    // The order matters: MakePair takes the value from the top and the name from beneath it.
    // Swapped pushes would swap the two texts.
    store.PushString(name);
    store.PushString(value);
    return store.MakePair();
}

// The first pair makes the list and later ones go on its end, because Append makes no list out of
// null. No pairs at all give null, not an empty list; a test that wants an empty list calls Create
// with a null pair.
LegacyValueList* ParsedList(LegacyValueStore& store, const ListPairs& pairs)
{
    LegacyValueList* list = nullptr;
    for (const auto& [name, value] : pairs) {
        LegacyValuePair* pair = ParsedEntry(store, name.c_str(), value.c_str());
        list = list == nullptr ? LegacyValueList::Create(store, pair) : LegacyValueList::Append(list, pair);
    }
    return list;
}

} // namespace

TEST(LegacyValueStore, PairsTakeTheirTextsOffTheStack)
{
    struct Case {
        const char* name;
        std::vector<std::string> pushed;
        std::string pairName, pairValue;
        std::size_t left;
    } cases[] = {
        {"name and value", {"masterVolume", "0.5"}, "masterVolume", "0.5", 0},
        {"under a version", {"1.0", "n", "v"}, "n", "v", 1},
        {"one text: the value", {"v"}, "", "v", 0},
        {"empty stack", {}, "", "", 0},
        {"texts are copied", {"a&b", ""}, "a&b", "", 0},
    };
    for (const Case& c : cases) {
        LegacyValueStore store;
        // The loop variable is a copy, so overwriting it leaves the table's expected texts alone.
        // Had the store kept only the pointer, the pair would read "#" characters by the time it
        // is made.
        for (std::string text : c.pushed) {
            store.PushString(text.c_str());
            text.assign(text.size(), '#');
        }
        LegacyValuePair* pair = store.MakePair();
        ASSERT_NE(pair, nullptr) << c.name;
        EXPECT_STREQ(pair->name, c.pairName.c_str()) << c.name;
        EXPECT_STREQ(pair->value, c.pairValue.c_str()) << c.name;
        EXPECT_EQ(store.Depth(), c.left) << c.name;
    }
}

TEST(LegacyValueStore, PopsReadIntegersAndVersions)
{
    // Digits are decimal and reading stops at the first character that doesn't fit, so "0x10"
    // gives 0 and " -7x" gives -7. The lowest value is written as a subtraction because 2147483648
    // alone doesn't fit an int.
    struct IntCase {
        const char* text;
        int32_t value;
    } ints[] = {{"12", 12},     {" -7x", -7},   {"+3", 3},  {"abc", 0},
                {"", 0},        {"0x10", 0},    {"2147483647", 2147483647},
                // Held to 32 bits rather than wrapped.
                {"99999999999", 2147483647},    {"-99999999999", -2147483647 - 1}};
    for (const IntCase& c : ints) {
        LegacyValueStore store;
        store.PushString(c.text);
        EXPECT_EQ(store.PopInt(), c.value) << c.text;
    }
    // Both parts are read as hexadecimal, the first going into the high byte: "1.10" is 0x01 << 8
    // | 0x10 = 0x110. So "0.5" and "0.05" are the same word, and "0.60" is 0x60. A missing second
    // part counts as 0; a text whose first part can't be read gives 0 altogether.
    struct VersionCase {
        const char* text;
        uint16_t word;
    } versions[] = {{"1.0", 0x100}, {"0.60", 0x60}, {"0.5", 0x05},  {"0.05", 0x05}, {"1.10", 0x110},
                    {"0.a", 0x0A},  {"2", 0x200},   {".5", 0},      {"", 0},         {"x.1", 0}};
    for (const VersionCase& c : versions) {
        LegacyValueStore store;
        store.PushString(c.text);
        EXPECT_EQ(store.PopVersion(), c.word) << c.text;
    }
    // An empty stack pops the empty text.
    LegacyValueStore store;
    EXPECT_STREQ(store.PopString(), "");
    EXPECT_EQ(store.PopInt(), 0);
    EXPECT_EQ(store.PopVersion(), 0);
}

TEST(LegacyValueStore, VersionsAgreeWithTheCLibrarysScan)
{
    // The C library's own "%hx.%hx", called from python, over texts of the
    // forms patches hold and odd ones.
    std::vector<std::string> texts = {"1.0",  "0.60",   "0.5",    "0.05",  "1.10", "0.9",   "1.1a", "ff.ff",
                                      "100.1", "1.100", "12345.6", "0x1.2", " 1.2", "1. 2", "1 .2", "-1.0",
                                      "1.-1",  "A.b",  ".5",    "1..2",   "1.2.3", "g.1",  "0.",    "7",    ""};
    ScratchFolder folder;
    std::string list;
    for (const std::string& text : texts)
        list += text + "\n";
    WriteBytes(folder / "texts", list);
    // Splitting leaves an empty piece after the last newline, which [:-1] drops while keeping the
    // empty text that ends the table. Both numbers start at 0, so a part that sscanf doesn't reach
    // counts as 0. The mask keeps 16 bits: "100.1" gives 0x10001, then 1.
    std::string out = RunPython("import ctypes\n"
                                "libc = ctypes.CDLL('libc.so.6')\n"
                                "for line in open('" + folder / "texts" + "').read().split('\\n')[:-1]:\n"
                                "    a, b = ctypes.c_ushort(0), ctypes.c_ushort(0)\n"
                                "    libc.sscanf(line.encode(), b'%hx.%hx', ctypes.byref(a), ctypes.byref(b))\n"
                                "    print(((a.value << 8) | b.value) & 0xffff)\n");
    // One decimal number and a newline per text, in the table's order, matches what the script
    // prints, so one comparison covers them all.
    std::string ours;
    for (const std::string& text : texts) {
        LegacyValueStore store;
        store.PushString(text.c_str());
        ours += std::to_string(store.PopVersion()) + "\n";
    }
    EXPECT_EQ(ours, out);
}

TEST(LegacyValueStore, AbortedStoreKeepsItsStack)
{
    LegacyValueStore store;
    store.PushString("index");
    store.SetAborted(true);
    store.PushString("ignored");
    EXPECT_EQ(store.Depth(), 1u);
    // An aborted store still hands out a pair, with placeholder texts, whereas a failed one
    // returns null.
    LegacyValuePair* pair = store.MakePair();
    ASSERT_NE(pair, nullptr);
    EXPECT_STREQ(pair->name, "<aborted>");
    EXPECT_STREQ(pair->value, "<aborted>");
    EXPECT_EQ(store.PopInt(), 0);
    EXPECT_EQ(store.PopVersion(), 0);
    EXPECT_STREQ(store.PopString(), "");
    // PopInt would give 0 for "index" too, so the unchanged depth is what shows that the pops and
    // MakePair took nothing off.
    EXPECT_EQ(store.Depth(), 1u);
    // A new load starts empty and not aborted.
    store.Clear();
    EXPECT_FALSE(store.Aborted());
    EXPECT_EQ(store.Depth(), 0u);
    store.PushString("7");
    EXPECT_EQ(store.PopInt(), 7);
}

TEST(LegacyValueStore, TextsPastTheLimitFailTheLoad)
{
    // The limit is 1,048,576, which 1000-character texts pass after about 1048 pushes; hence the
    // bound of 1100 below.
    LegacyValueStore store(1 << 20);
    std::string text(1000, 'x');
    LegacyValueList* list = ParsedList(store, {{"a", "b"}});
    int pushed = 0;
    // The cap on pushes ends the loop even if the store never fails, and the assertion after it
    // then reports that.
    while (!store.Failed() && pushed < 5000) {
        store.PushString(text.c_str());
        ++pushed;
    }
    ASSERT_TRUE(store.Failed());
    EXPECT_LT(pushed, 1100);
    EXPECT_STREQ(store.FailureText(), "too much text in one patch");
    EXPECT_TRUE(store.Aborted());
    // Nothing more is made; what was made stays readable.
    EXPECT_EQ(store.MakePair(), nullptr);
    EXPECT_EQ(LegacyValueList::Create(store, nullptr), nullptr);
    // On a failed store ParsedEntry returns null, and appending a null pair gives the list back
    // unchanged.
    EXPECT_EQ(LegacyValueList::Append(list, ParsedEntry(store, "c", "d")), list);
    EXPECT_EQ(ChainPairs(list), (ListPairs{{"a", "b"}}));
    store.Clear();
    EXPECT_FALSE(store.Failed());
    EXPECT_EQ(ChainPairs(ParsedList(store, {{"e", "f"}})), (ListPairs{{"e", "f"}}));
}

TEST(LegacyValueList, BuiltAppendedAndJoined)
{
    LegacyValueStore store;
    // The empty list is its terminator alone.
    LegacyValueList* empty = LegacyValueList::Create(store, nullptr);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->Entries()->pair, nullptr);
    EXPECT_EQ(ChainNodes(empty), 1);
    EXPECT_EQ(LegacyValueList::Append(empty, nullptr), empty);
    EXPECT_EQ(ChainNodes(empty), 1);
    // Appending to null gives null even with a real pair. The pair has already taken its two
    // texts, so the stack is empty again.
    EXPECT_EQ(LegacyValueList::Append(nullptr, ParsedEntry(store, "a", "1")), nullptr);

    // The flags tell a null list from an empty one, since both have no pairs in the table.
    struct Case {
        const char* name;
        ListPairs first, second;
        bool firstNull, secondNull;
        ListPairs joined;
    } cases[] = {
        {"both", {{"a", "1"}, {"b", "2"}}, {{"c", "3"}}, false, false, {{"a", "1"}, {"b", "2"}, {"c", "3"}}},
        {"same names keep both, in order", {{"n", "1"}}, {{"n", "2"}}, false, false, {{"n", "1"}, {"n", "2"}}},
        {"null first", {}, {{"c", "3"}}, true, false, {{"c", "3"}}},
        {"null second", {{"a", "1"}}, {}, false, true, {{"a", "1"}}},
        {"empty second", {{"a", "1"}}, {}, false, false, {{"a", "1"}}},
        {"empty first", {}, {{"c", "3"}, {"d", "4"}}, false, false, {{"c", "3"}, {"d", "4"}}},
    };
    for (const Case& c : cases) {
        auto make = [&](const ListPairs& pairs, bool null) {
            return null ? nullptr : pairs.empty() ? LegacyValueList::Create(store, nullptr) : ParsedList(store, pairs);
        };
        LegacyValueList* first = make(c.first, c.firstNull);
        LegacyValueList* second = make(c.second, c.secondNull);
        LegacyValueList* joined = LegacyValueList::Concat(first, second);
        // The result is the first list itself, even when empty, and the second only when the first
        // is null.
        EXPECT_EQ(joined, c.firstNull ? second : first) << c.name;
        EXPECT_EQ(ChainPairs(joined), c.joined) << c.name;
        // Just one terminator may remain: two pairs joined with one make 4 nodes. The first list's
        // own terminator left in the middle would end a reader's walk early.
        EXPECT_EQ(ChainNodes(joined), int(c.joined.size()) + 1) << c.name;
        // The joined list goes on growing at its end.
        LegacyValueList::Append(joined, ParsedEntry(store, "z", "9"));
        // The new entry must follow the second list's entries, so the joined list has to know its
        // new end.
        ListPairs grown = c.joined;
        grown.push_back({"z", "9"});
        EXPECT_EQ(ChainPairs(joined), grown) << c.name;
    }
    EXPECT_EQ(LegacyValueList::Concat(nullptr, nullptr), nullptr);
    // A list joined with itself stays as it was rather than loop.
    LegacyValueList* self = ParsedList(store, {{"s", "1"}});
    EXPECT_EQ(ChainPairs(LegacyValueList::Concat(self, self)), (ListPairs{{"s", "1"}}));
    // Each pair made above took both of its texts, so nothing is left over.
    EXPECT_EQ(store.Depth(), 0u);
}

TEST(LegacyValueList, ElementContentAsTheParserHandsItOver)
{
    // An effect with its own entries and an inner filter: its version stays
    // on the stack under the filter's, the list holds the effect's entries
    // and then the filter's.
    LegacyValueStore store;
    store.PushString("1.0");
    LegacyValueList* effect = ParsedList(store, {{"mix", "0.5"}, {"mix", "0.7"}});
    // Pairs take just the top two texts, so the version pushed before a list's entries stays
    // beneath them untouched.
    store.PushString("0.51");
    LegacyValueList* filter = ParsedList(store, {{"cutoff", "1000"}, {"type", "lp"}});
    LegacyValueList* list = LegacyValueList::Concat(effect, filter);
    EXPECT_EQ(ChainPairs(list), (ListPairs{{"mix", "0.5"}, {"mix", "0.7"}, {"cutoff", "1000"}, {"type", "lp"}}));
    // The last version pushed comes off first: the filter's "0.51", then the effect's "1.0".
    EXPECT_EQ(store.PopVersion(), 0x51);
    EXPECT_EQ(store.PopVersion(), 0x100);
    EXPECT_EQ(store.Depth(), 0u);

    // Many entries: an append costs the same at any length.
    LegacyValueList* parameters = LegacyValueList::Create(store, nullptr);
    // Walking to the end for each append would take about 20 billion steps here (200,000 squared,
    // halved).
    for (int i = 0; i < 200'000; ++i) {
        // The buffer is reused on each turn, so the entries read back right only if their texts
        // were copied.
        char value[16];
        std::snprintf(value, sizeof value, "%d", i);
        LegacyValueList::Append(parameters, ParsedEntry(store, "k", value));
    }
    ListPairs read = ChainPairs(parameters);
    ASSERT_EQ(read.size(), 200'000u);
    // Values count up from 0, so an entry's value equals its position and a lost or misplaced
    // entry before it would show.
    EXPECT_EQ(read[123'456].second, "123456");
}
