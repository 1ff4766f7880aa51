// The request's record of the instruments it wrote, by folder: the names a
// driver numbers on from are those a walk of the written lists gives, as
// the lists grow at either end, with a run's record before them.

#include "converter/drivers/DriverSetup.h"
#include "converter/drivers/WrittenPrograms.h"
#include "converter/files/PathUtil.h"
#include "converter/text/FileNameCase.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using Names = std::vector<std::u16string>;

void Add(SamplerObjectList& list, std::u16string_view path, FileType type = 271, bool front = false)
{
    auto item = std::make_unique<CSamplerObject>();
    item->SetPathAndName(u"item", path);
    item->FileType = type;
    list.insert(front ? list.begin() : list.end(), std::move(item));
}

Names TakeAll(UniqueFileNames& names, const Names& stems)
{
    Names taken;
    for (const std::u16string& stem : stems)
        taken.push_back(names.Take(stem));
    return taken;
}

// What a driver's names answer for these stems in folder, seeded from the
// call's record.
Names Taken(const TranslationCall& call, std::u16string_view folder, const Names& stems)
{
    UniqueFileNames names{4};
    TakeWrittenProgramNames(call, folder, names);
    return TakeAll(names, stems);
}

// The same seeded by a walk of the call's lists as they stand: every
// instrument file of the folder, each holding its name.
Names Walked(const TranslationCall& call, std::u16string_view folder, const Names& stems)
{
    UniqueFileNames names{4};
    const std::u16string own = FoldedFileName(PathUtil::AddTrailingSeparator(folder));
    for (const SamplerObjectList* written : {call.earlierWritten, static_cast<const SamplerObjectList*>(call.written)})
        for (std::u16string itemFolder, stem; const auto& item : *written)
            if (WrittenProgramFile(*item, itemFolder, stem) && itemFolder == own)
                names.Hold(stem);
    return TakeAll(names, stems);
}

TEST(WrittenPrograms, NumbersOnFromWhatAWalkOfTheListsFindsAsTheyGrow)
{
    SamplerObjectList run, request;
    WrittenPrograms runRecord(run);
    Add(run, u"C:\\out\\Piano.vqi");
    Add(run, u"C:\\out\\Keys\\Organ.vqi");
    Add(run, u"C:\\out\\Piano.wav", 198);
    WrittenPrograms record(request, &runRecord);
    TranslationCall recorded;
    recorded.earlierWritten = &run;
    recorded.written = &request;
    recorded.writtenPrograms = &record;
    const Names stems{u"Piano", u"piano", u"Organ", u"Strings", u"Piano 2"};
    const struct {
        const char* what;
        std::u16string path;
        FileType type;
        bool front;
        std::u16string folder;
        Names expected;
    } steps[] = {
        {"the run's instrument, not its sample", u"", 0, false, u"C:\\out",
         {u"Piano 1", u"piano 2", u"Organ", u"Strings", u"Piano 2 1"}},
        {"a folder named in other letters is the same", u"", 0, false, u"c:\\OUT\\",
         {u"Piano 1", u"piano 2", u"Organ", u"Strings", u"Piano 2 1"}},
        {"the other folder's", u"", 0, false, u"C:\\out\\Keys",
         {u"Piano", u"piano 1", u"Organ 1", u"Strings", u"Piano 2"}},
        {"an item's program at the end", u"C:\\out\\Strings.vqi", 271, false, u"C:\\out",
         {u"Piano 1", u"piano 2", u"Organ", u"Strings 1", u"Piano 2 1"}},
        {"a driver's at the front", u"C:\\out\\Piano 1.vqi", 271, true, u"C:\\out",
         {u"Piano 2", u"piano 3", u"Organ", u"Strings 1", u"Piano 2 1"}},
        {"a sample at the front", u"C:\\out\\Organ.wav", 198, true, u"C:\\out",
         {u"Piano 2", u"piano 3", u"Organ", u"Strings 1", u"Piano 2 1"}},
        {"the same file again", u"C:\\out\\Strings.vqi", 272, false, u"C:\\out",
         {u"Piano 2", u"piano 3", u"Organ", u"Strings 1", u"Piano 2 1"}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        if (!step.path.empty())
            Add(request, step.path, step.type, step.front);
        EXPECT_EQ(Taken(recorded, step.folder, stems), step.expected);
        EXPECT_EQ(Walked(recorded, step.folder, stems), step.expected);
    }
}

// The names numbered on from are those of the files the folder holds,
// whatever the order the list holds them in, and wherever in the list
// what is new lies: a file written twice holds one name, and the next
// program of its name takes the first number no file has.
TEST(WrittenPrograms, NumbersOnFromTheFilesThereAreWhereverTheListGrew)
{
    // Names past the 251 bytes a stem has beside ".vqi": two that share
    // their first 255 bytes name one file once cut; a third stands alone.
    const std::u16string shared(255, u'L'), cut = shared.substr(0, 251), numbered = shared.substr(0, 249);
    const std::u16string one = shared + u"1", two = shared + u"2", alone(300, u'A');
    const struct {
        const char* what;
        std::vector<std::pair<std::u16string, int>> written; // stem, place in the list (-1: its end)
        std::size_t seen; // the first items, which the record catches up with before the others join
        std::vector<std::pair<std::u16string, std::u16string>> expected; // stem, the name it takes
    } cases[] = {
        {"a file written twice", {{u"X", -1}, {u"X", -1}}, 1, {{u"X", u"X 1"}, {u"X 1", u"X 1"}}},
        {"a file written twice before one of its numbered name",
         {{u"X", -1}, {u"X", -1}, {u"X 1", -1}},
         1,
         {{u"X", u"X 2"}, {u"X 1", u"X 1 1"}}},
        {"a driver's files put at the front of the same file",
         {{u"X", -1}, {u"X", 0}, {u"X 1", 1}},
         1,
         {{u"X", u"X 2"}, {u"X 1", u"X 1 1"}}},
        {"a file put between two written before", {{u"A", -1}, {u"B", -1}, {u"C", 1}}, 2, {{u"C", u"C 1"}}},
        {"files put at the front and between at once",
         {{u"A", -1}, {u"B", -1}, {u"D", 1}, {u"C", 0}},
         2,
         {{u"C", u"C 1"}, {u"D", u"D 1"}}},
        {"a long name written twice", {{one, -1}, {one, -1}}, 1, {{one, numbered + u" 1"}, {alone, alone.substr(0, 251)}}},
        {"two long names that meet once cut",
         {{one, -1}, {two, -1}},
         1,
         {{one, numbered + u" 1"}, {two, numbered + u" 1"}, {cut, numbered + u" 1"}, {alone, alone.substr(0, 251)}}},
        {"a long name alone and its cut form", {{alone, -1}, {alone.substr(0, 251), 0}}, 1,
         {{alone, alone.substr(0, 249) + u" 1"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SamplerObjectList request;
        WrittenPrograms record(request);
        SamplerObjectList none;
        TranslationCall recorded;
        recorded.earlierWritten = &none;
        recorded.written = &request;
        recorded.writtenPrograms = &record;
        for (std::size_t i = 0; i < c.written.size(); ++i) {
            const auto& [stem, at] = c.written[i];
            if (i == c.seen)
                Taken(recorded, u"/out", {});
            auto item = std::make_unique<CSamplerObject>();
            item->SetPathAndName(u"item", u"/out/" + stem + u".vqi");
            item->FileType = 271;
            request.insert(at < 0 ? request.end() : request.begin() + at, std::move(item));
        }
        for (const auto& [stem, name] : c.expected) {
            EXPECT_EQ(Taken(recorded, u"/out", {stem}), Names{name}) << std::string(stem.begin(), stem.end());
            EXPECT_EQ(Walked(recorded, u"/out", {stem}), Names{name}) << std::string(stem.begin(), stem.end());
        }
    }
}

// A driver's names see the record as it stood when they were seeded, not
// what the items after them add; its own names stay its own.
TEST(WrittenPrograms, NamesSeeTheRecordAsItStoodWhenSeeded)
{
    SamplerObjectList request;
    WrittenPrograms record(request);
    Add(request, u"/out/A.vqi");
    UniqueFileNames first{4};
    record.TakeInto(u"/out", first);
    Add(request, u"/out/B.vqi");
    UniqueFileNames second{4};
    record.TakeInto(u"/out", second);
    EXPECT_EQ(first.Take(u"B"), u"B");
    EXPECT_EQ(first.Take(u"A"), u"A 1");
    EXPECT_EQ(second.Take(u"B"), u"B 1");
    EXPECT_EQ(second.Take(u"C"), u"C");
    UniqueFileNames third{4};
    record.TakeInto(u"/out", third);
    EXPECT_EQ(third.Take(u"C"), u"C");
}

} // namespace
