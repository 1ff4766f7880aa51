/*
 * Checks the library's file-type table, the filters over it, lookup by extension, the registration
 * that adds a program's own types, the walk through a file list by filter, and the text
 * comparison. The types, the filters and the open registration are global state shared by the
 * tests, so a test that changes them has to put them back before it ends. Registrations work as a
 * stack: begin, create, end, and then undo from the latest backwards. Types are compared by
 * pointer, so each lookup must answer the very object that GetFileType hands out for its slot.
 */
#include "gp/src/Paths/FileTypes.h"

#include "gp/src/Paths/FileList.h"
#include "gp/src/Files/Stream.h"
#include "gp/src/Text/TextCompare.h"
#include "tests/gp/Common/ScratchFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// The names of this file, apart from those of the files it is compiled with.
namespace FileTypesTestScope {

using namespace OV::GP;
// The base library's path, not the program's own of the same name.
using OV::GP::Path;

// The fixture sets nothing up: the table must already exist when a test starts.
class FileTypes : public ::testing::Test {};

// A row's position is its slot number, so the rows cannot be reordered without changing the slots.
// The static_assert stops the build when a slot is added without a row.
TEST_F(FileTypes, LibraryTypesInSlotOrder)
{
    struct Case {
        const char* singular;
        const char* plural;
        std::vector<std::string> extensions;
    } cases[] = {
        {"Unknown", "All Files", {"*"}},
        {"Directory", "Directories", {"*"}},
        {"Volume", "Volumes", {"*"}},
        {"WAV File", "WAV Files", {"wav"}},
        {"AIFF File", "AIFF Files", {"aif", "aiff"}},
        {"SD2 File", "SD2 Files", {"sd2"}},
        {"MIDI File", "MIDI Files", {"mid"}},
        {"Executable File", "Executable Files", {"exe", "com"}},
        {"Dynamic Link Library", "Dynamic Link Libraries", {"dll"}},
        {"GIF File", "GIF Files", {"gif"}},
        {"Bitmap File", "Bitmap Files", {"bmp"}},
        {"Picture File", "Picture Files", {"pic"}},
    };
    static_assert(std::size(cases) == FileTypeSlotCount);
    for (int slot = 0; slot < FileTypeSlotCount; ++slot) {
        SCOPED_TRACE(slot);
        FileType* type = GetFileType(slot);
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(type->Singular(), cases[slot].singular);
        EXPECT_EQ(type->Plural(), cases[slot].plural);
        EXPECT_EQ(type->Extensions(), cases[slot].extensions);
        EXPECT_EQ(type->TypeCode(), 0u) << "the library's types carry no code";
        ASSERT_NE(type->OwnFilter(), nullptr);
        // Each type comes with a filter of its own that lists exactly that type and shares its
        // plural name.
        EXPECT_EQ(type->OwnFilter()->Types(), std::vector<FileType*>{type});
        EXPECT_EQ(type->OwnFilter()->Plural(), cases[slot].plural);
    }
    EXPECT_EQ(GetFileType(-1), nullptr);
    EXPECT_EQ(GetFileType(FileTypeSlotCount), nullptr);
}

// Filters 2 and 3 start without any types; the registration test depends on filter 2 being empty
// both before and after it.
TEST_F(FileTypes, PredefinedFilters)
{
    struct Case {
        const char* singular;
        const char* plural;
        std::vector<FileType*> types;
    } cases[] = {
        {"Unknown", "All Files", {GetFileType(UnknownFileType)}},
        {"Audio File", "Audio Files", {GetFileType(WavFileType), GetFileType(AiffFileType)}},
        {"Sample File", "Sample Files", {}},
        {"Bitmap File", "Bitmap Files", {}},
        {"Midi Sequence", "Midi Sequences", {GetFileType(MidiFileType)}},
    };
    for (int index = 0; index < PredefinedFilterCount; ++index) {
        SCOPED_TRACE(index);
        FileTypeFilter* filter = GetFileTypeFilter(index);
        ASSERT_NE(filter, nullptr);
        EXPECT_EQ(filter->Singular(), cases[index].singular);
        EXPECT_EQ(filter->Plural(), cases[index].plural);
        EXPECT_EQ(filter->Types(), cases[index].types);
    }
    // Filter 0 is not a copy but the same object as the Unknown type's own filter.
    EXPECT_EQ(GetFileTypeFilter(0), GetFileType(UnknownFileType)->OwnFilter());
    EXPECT_EQ(GetFileTypeFilter(5), nullptr);
    EXPECT_EQ(GetFileTypeFilter(-1), nullptr);
}

// Case is ignored, but the whole extension must match, so "wa" and "wavx" both miss "wav". No
// match answers the Unknown type, while an extension listed by several types answers null, as "*"
// does.
TEST_F(FileTypes, FindTypeByExtension)
{
    struct Case {
        const char* extension;
        FileType* type;
    } cases[] = {
        {"aiff", GetFileType(AiffFileType)}, {"AIFF", GetFileType(AiffFileType)},
        {"aIfF", GetFileType(AiffFileType)}, {"aif", GetFileType(AiffFileType)},
        {"Wav", GetFileType(WavFileType)},   {"com", GetFileType(ExecutableFileType)},
        {"xyz", GetFileType(UnknownFileType)}, {"", GetFileType(UnknownFileType)},
        {"wa", GetFileType(UnknownFileType)}, {"wavx", GetFileType(UnknownFileType)},
        {"*", nullptr}, // Unknown, Directory and Volume all list it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extension);
        EXPECT_EQ(FindTypeByExtension(c.extension), c.type);
    }
}

TEST_F(FileTypes, ProgramRegistrationIsUndoneWhole)
{
    TypeRegistration registration = BeginTypeRegistration();
    ASSERT_GE(registration.id, 0);
    EXPECT_EQ(BeginTypeRegistration().id, -1) << "one registration at a time";

    // The code packs its four characters with the first in the highest byte: 'O' 4F, 'v' 76, 'V'
    // 56, 'I' 49 give 0x4F765649.
    FileType* patch = CreateFileType("VQI File", "VQI Files", "vqi", FourCharCode("OvVI"));
    // This extension clashes with the library's own "wav" once case is ignored, so looking it up
    // becomes ambiguous until the undo.
    FileType* second = CreateFileType("WAV Too", "WAV Too", "WAV");
    FileTypeFilter* instruments = CreateFileTypeFilter("Instrument", "Instruments");
    ASSERT_TRUE(patch && second && instruments);
    EXPECT_EQ(patch->TypeCode(), 0x4F765649u);
    EXPECT_EQ(second->TypeCode(), 0u);
    AddTypeToFilter(patch, instruments);
    // Filter 2 belongs to the library and outlives the registration, so the undo has to take the
    // type out of it as well.
    AddTypeToFilter(patch, GetFileTypeFilter(2));
    EXPECT_EQ(FindTypeByExtension("VQI"), patch);
    EXPECT_EQ(FindTypeByExtension("wav"), nullptr) << "two types list wav";

    // Ending takes the record that Begin answered. This one carries the next id, so it is ignored
    // and the registration stays open, which the following Begin shows by answering -1.
    EndTypeRegistration({registration.id + 1, registration.typeCount, registration.filterCount});
    EXPECT_EQ(BeginTypeRegistration().id, -1) << "a record that does not match leaves it open";
    UndoTypeRegistration(registration);
    EXPECT_EQ(FindTypeByExtension("vqi"), patch) << "an open registration is not undone";

    EndTypeRegistration(registration);
    EXPECT_EQ(CreateFileType("Late", "Late", "late"), nullptr) << "outside a registration";
    EXPECT_EQ(CreateFileTypeFilter("Late", "Late"), nullptr);

    // The first registration is ended but not undone, so this one gets the next id and becomes the
    // latest. Undoing the first now does nothing; it works only after the later one has been
    // undone.
    TypeRegistration later = BeginTypeRegistration();
    EXPECT_EQ(later.id, registration.id + 1);
    EndTypeRegistration(later);
    UndoTypeRegistration(registration);
    EXPECT_EQ(FindTypeByExtension("vqi"), patch) << "only the latest registration is undone";
    UndoTypeRegistration(later);

    UndoTypeRegistration(registration);
    EXPECT_EQ(FindTypeByExtension("vqi"), GetFileType(UnknownFileType));
    EXPECT_EQ(FindTypeByExtension("wav"), GetFileType(WavFileType));
    EXPECT_TRUE(GetFileTypeFilter(2)->Types().empty()) << "a library filter forgets the removed type";
    // Equal type and filter counts show that the undo removed everything the first registration
    // had added. Ending and undoing this one leaves the table as the test found it.
    TypeRegistration again = BeginTypeRegistration();
    EXPECT_EQ(again.id, registration.id) << "the undone id is handed out again";
    EXPECT_EQ(again.typeCount, registration.typeCount);
    EXPECT_EQ(again.filterCount, registration.filterCount);
    EndTypeRegistration(again);
    UndoTypeRegistration(again);
}

// With the table gone, even the fallback type is missing, so an extension lookup answers null and
// not Unknown. InitFileTypes answers true when it sets the table up and false when it is already
// there; the call here also restores it for the tests that follow.
TEST_F(FileTypes, NothingIsCreatedWithoutTheTable)
{
    ExitFileTypes();
    // Creating a type outside a registration answers null as well, so one is asked for before the
    // table's absence is tested.
    TypeRegistration registration = BeginTypeRegistration();
    EXPECT_EQ(CreateFileType("A", "As", "a"), nullptr);
    EXPECT_EQ(CreateFileTypeFilter("A", "As"), nullptr);
    EXPECT_EQ(GetFileTypeFilter(1), nullptr);
    EXPECT_EQ(FindTypeByExtension("wav"), nullptr);
    EndTypeRegistration(registration);
    UndoTypeRegistration(registration);
    ASSERT_TRUE(InitFileTypes());
    EXPECT_FALSE(InitFileTypes()) << "set up once";
    EXPECT_EQ(FindTypeByExtension("wav"), GetFileType(WavFileType));
}

// FindNextOfType starts at position and, on a match, moves it to the index after the one found;
// without a match it answers 0 and leaves position alone. For the audio filter, index 0 gives
// position 1, index 1 is skipped, and index 2 gives position 3. The last path ends in ".wav" but
// has no type set, so it is not found.
TEST_F(FileTypes, FileListWalksByFilter)
{
    ScratchFolder scratch;
    scratch.WriteFile("c.aif", "FORM");
    FileType* unknown = GetFileType(UnknownFileType);

    FileList list;
    Path wav("/x/a.wav");
    wav.SetFileType(GetFileType(WavFileType));
    list.Append(wav);
    Path text("/x/b.txt");
    text.SetFileType(unknown);
    list.Append(text);
    Path aif(scratch / "c.aif");
    aif.SetFileType(unknown);
    list.Append(aif);
    Path midi("/x/d.mid");
    midi.SetFileType(GetFileType(MidiFileType));
    list.Append(midi);
    list.Append(Path("/x/e.wav")); // never typed

    size_t position = 0;
    Path found;
    ASSERT_EQ(list.FindNextOfType(GetFileTypeFilter(1), position, found), 1);
    EXPECT_EQ(found.Text(), "\\x\\a.wav");
    EXPECT_EQ(position, 1u);
    ASSERT_EQ(list.FindNextOfType(GetFileTypeFilter(1), position, found), 1);
    EXPECT_EQ(found.Text(), aif.Text()) << "an Unknown path matches by its determined type";
    EXPECT_EQ(found.Type(), GetFileType(AiffFileType));
    // The determined type is put on the path handed out, not on the entry in the list.
    EXPECT_EQ(list.At(2).Type(), unknown) << "the listed path keeps its type";
    EXPECT_EQ(position, 3u);
    EXPECT_EQ(list.FindNextOfType(GetFileTypeFilter(1), position, found), 0);
    EXPECT_EQ(position, 3u);

    std::vector<std::string> all;
    // The loop has no step of its own because each successful call advances position. "c" is found
    // here by its stored Unknown type, although the audio filter took it as AIFF.
    for (position = 0; list.FindNextOfType(nullptr, position, found);)
        all.push_back(found.Name());
    EXPECT_EQ(all, (std::vector<std::string>{"b", "c"})) << "filter 0 takes the paths of the Unknown type";

    position = 0;
    ASSERT_EQ(list.FindNextOfType(GetFileTypeFilter(4), position, found), 1);
    EXPECT_EQ(found.Name(), "d");
}

// Without case, the result is the difference of the first two characters that differ after folding
// to upper case: "ab" against "abc" gives 0 - 'C', which is -67. With case, only -1, 0 or 1 comes
// back.
TEST(TextCompare, CaseFoldingAndOrder)
{
    struct Case {
        const char* a;
        const char* b;
        int noCase;
        int withCase;
    } cases[] = {
        {"abc", "ABC", 0, 1},
        {"abc", "abc", 0, 0},
        {"abd", "ABC", 1, 1},
        {"ab", "abc", -'C', -1},
        {"abc", "ab", 'C', 1},
        {"a_", "A[", '_' - '[', 1},
        {"\xe9", "\xc9", 0xe9 - 0xc9, 1}, // no locale: only ASCII letters fold
        {"", "", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(CompareTextNoCase(c.a, c.b), c.noCase);
        EXPECT_EQ(CompareText(c.a, c.b, false), c.noCase);
        EXPECT_EQ(CompareText(c.a, c.b, true), c.withCase);
    }
}

} // namespace FileTypesTestScope
} // namespace
