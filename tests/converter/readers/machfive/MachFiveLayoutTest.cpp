// The program layout's walk over damaged and whole keygroup tables, the
// bank folder search, and the multi's part slots naming program files.

#include "converter/files/ByteBuffer.h"
#include "converter/readers/machfive/MachFiveLayout.h"

#include "tests/converter/ConverterTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

namespace {

// A keygroup record: "keyg", then "SRf1" with a name length and the name's
// bytes when it names a sample, else the plain record's 968 bytes.
std::string MachFiveKeygroupBytes(const char* name = nullptr, std::optional<int32_t> storedLength = {})
{
    std::string record(name ? 864 : 968, '\0');
    std::memcpy(record.data(), "keyg", 4);
    if (!name)
        return record;
    std::memcpy(record.data() + 840, "SRf1", 4);
    const uint32_t n = static_cast<uint32_t>(storedLength.value_or(static_cast<int32_t>(std::strlen(name))));
    for (int b = 0; b < 4; ++b)
        record[860 + b] = static_cast<char>(n >> (24 - 8 * b));
    return record + name;
}

std::string MachFiveProgramBytes(int32_t count, const std::vector<std::string>& records)
{
    std::string bytes(3664, '\0');
    for (int b = 0; b < 4; ++b)
        bytes[3660 + b] = static_cast<char>(static_cast<uint32_t>(count) >> (24 - 8 * b));
    for (const std::string& record : records)
        bytes += record;
    return bytes;
}

// Every table the walk meets: the records it visits (those naming a sample
// marked; an empty name names none), and the fault it ends with.
TEST(MachFiveLayout, WalksStayInsideTheFileAndSayWhereTheyStop)
{
    const std::string named = MachFiveKeygroupBytes("Samples/a.wav");
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<bool> visited;
        const char* fault;
    };
    const Case cases[] = {
        {"empty file", "", {}, "a program of 0 bytes is shorter than its 3664-byte header"},
        {"header cut by one byte", std::string(3663, '\0'), {}, "a program of 3663 bytes is shorter"},
        {"count 0", MachFiveProgramBytes(0, {named}), {}, ""},
        {"negative count", MachFiveProgramBytes(-3, {named}), {}, ""},
        {"records as counted", MachFiveProgramBytes(3, {named, MachFiveKeygroupBytes(), named}),
         {true, false, true}, ""},
        {"count above the records", MachFiveProgramBytes(5, {named, MachFiveKeygroupBytes()}), {true, false},
         "keygroup 3 of 5 lies past the end of the file"},
        {"count 2^31 - 1", MachFiveProgramBytes(INT32_MAX, {named}), {true},
         "keygroup 2 of 2147483647 lies past the end"},
        {"a record without its tag", MachFiveProgramBytes(2, {named, std::string(968, 'x')}), {true},
         "keygroup 2 of 2 is no \"keyg\" record"},
        {"name length past the end", MachFiveProgramBytes(1, {MachFiveKeygroupBytes("a.wav", 6)}), {},
         "keygroup 1 of 1: its sample name length 6 runs past the end of the file"},
        {"name length 2^31 - 1", MachFiveProgramBytes(2, {named, MachFiveKeygroupBytes("a.wav", INT32_MAX)}), {true},
         "its sample name length 2147483647 runs past"},
        {"negative name length", MachFiveProgramBytes(1, {MachFiveKeygroupBytes("a.wav", -4)}), {},
         "its sample name length -4 runs past"},
        {"name length -2^31", MachFiveProgramBytes(1, {MachFiveKeygroupBytes("a.wav", INT32_MIN)}), {},
         "its sample name length -2147483648 runs past"},
        {"name cut before its length", MachFiveProgramBytes(1, {MachFiveKeygroupBytes("a.wav").substr(0, 850)}), {},
         "keygroup 1 of 1 is cut by the end of the file"},
        {"plain record cut", MachFiveProgramBytes(2, {named, MachFiveKeygroupBytes().substr(0, 967)}), {true},
         "keygroup 2 of 2 is cut by the end of the file"},
        {"tag cut", MachFiveProgramBytes(2, {named, "ke"}), {true}, "keygroup 2 of 2 lies past the end of the file"},
        {"names of nothing but \"/\" and blanks",
         MachFiveProgramBytes(3, {MachFiveKeygroupBytes(""), MachFiveKeygroupBytes("/ / "), named}),
         {false, false, true}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ByteBuffer file = BufferOf(c.bytes);
        const MachFiveWalk walk = WalkMachFiveKeygroups(file);
        std::vector<bool> visited;
        int32_t expectedOffset = 3664;
        for (std::size_t i = 0; i < walk.keygroups.size(); ++i) {
            const MachFiveKeygroup& k = walk.keygroups[i];
            visited.push_back(k.NamesSample());
            EXPECT_EQ(k.index, static_cast<int32_t>(i));
            EXPECT_EQ(k.offset, expectedOffset);
            expectedOffset += k.referencesSample ? 864 + k.nameLength : 968;
            EXPECT_LE(expectedOffset, file.Size());
        }
        EXPECT_EQ(visited, c.visited);
        if (*c.fault == 0)
            EXPECT_EQ(N(walk.fault), "");
        else
            EXPECT_NE(N(walk.fault).find(c.fault), std::string::npos) << N(walk.fault);
    }
}

// Sample names: trailing blanks cut, "/" components joined by the
// separator asked for, empty components left out, no component that
// climbs out of the bank folder, and every character a file name may hold
// kept as it is.
TEST(MachFiveLayout, SampleNamesStayInsideTheBankFolder)
{
    const struct {
        const char* stored;
        const char* backslash;
        const char* slash;
    } cases[] = {
        {"Samples/Kick.aif", "Samples\\Kick.aif", "Samples/Kick.aif"},
        {"Samples/Sub/a b.wav   ", "Samples\\Sub\\a b.wav", "Samples/Sub/a b.wav"},
        {"/Samples//a.wav", "Samples\\a.wav", "Samples/a.wav"},
        {"../../etc/x.wav", "_\\_\\etc\\x.wav", "_/_/etc/x.wav"},
        {"a\\..\\b:c.wav", "a_.._b:c.wav", "a_.._b:c.wav"},
        {"Samples/Hat?.wav", "Samples\\Hat?.wav", "Samples/Hat?.wav"},
        {"x/*<\"1\">|:/./...", "x\\*<\"1\">|:\\_\\...", "x/*<\"1\">|:/_/..."},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        const ByteBuffer file = BufferOf(MachFiveProgramBytes(1, {MachFiveKeygroupBytes(c.stored)}));
        const MachFiveWalk walk = WalkMachFiveKeygroups(file);
        ASSERT_EQ(walk.keygroups.size(), 1u);
        EXPECT_EQ(N(MachFiveSampleName(file, walk.keygroups[0])), c.backslash);
        EXPECT_EQ(N(MachFiveSampleName(file, walk.keygroups[0], u"/")), c.slash);
    }
}

// The nearest folder ending in ".m5b" in any case, from the file's own
// folder up; none outside such a folder; the climb ends at short paths and
// at paths without a separator.
TEST(MachFiveLayout, BankFolderIsTheNearestM5bFolderAbove)
{
    const struct {
        const char* path;
        const char* bank;
    } cases[] = {
        {"C:\\Lib\\Strings.m5b\\presets\\Violin.m5p", "C:\\Lib\\Strings.m5b"},
        {"C:\\Lib\\STRINGS.M5B\\presets\\sub\\deeper\\Violin.m5p", "C:\\Lib\\STRINGS.M5B"},
        {"C:\\Lib\\Outer.m5b\\Inner.M5b\\presets\\v.m5p", "C:\\Lib\\Outer.m5b\\Inner.M5b"},
        {"C:\\Lib\\Strings\\presets\\Violin.m5p", ""},
        {"C:\\Violin.m5p", ""},
        {"C:\\a\\Violin.m5p", ""},
        {"a.m5b\\Violin.m5p", "a.m5b"},
        {"Violin.m5p", ""},
        {"", ""},
        {"/Lib/Keys.m5b/presets/p.m5p", "/Lib/Keys.m5b"},
        {"C:\\Lib\\x.m5b.old\\presets\\p.m5p", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(N(FindMachFiveBankFile(U(c.path))), c.bank);
    }
    // Outside a bank folder, names are taken from the folder above the
    // program's own.
    EXPECT_EQ(N(MachFiveSampleBase(u"C:\\Lib\\Strings.m5b\\presets\\sub\\v.m5p")), "C:\\Lib\\Strings.m5b\\");
    EXPECT_EQ(N(MachFiveSampleBase(u"C:\\Lib\\Strings\\presets\\v.m5p")), "C:\\Lib\\Strings\\");
}

// A multi's part slots name programs in bank folders three levels above
// it: names trimmed of blanks and zero padding, kept as they are but for a
// separator, and only files that exist.
TEST(MachFiveLayout, MultiSlotsNameExistingPrograms)
{
    const ScratchFolder folder;
    folder.Write("Lib/Bank.m5b/presets/First.m5p", "x");
    folder.Write("Lib/Bank.m5b/presets/Second.m5p", "x");
    folder.Write("Lib/Other/presets/First.m5p", "x");
    folder.Write("Lib/Odd?.m5b/presets/Take:1 \"x\".m5p", "x");
    std::string multi(1328 + 1432 * 16, '\0');
    const auto slot = [&](int k, const std::string& bank, const std::string& program) {
        multi.replace(1328 + 1432 * k, bank.size(), bank);
        multi.replace(1328 + 1432 * k + 32, program.size(), program);
    };
    slot(0, "Bank.m5b", "First");
    slot(5, "  Bank.m5b  ", "Second\t ");
    slot(6, "Nowhere.m5b", "First");
    slot(7, "Bank.m5b", "Missing");
    slot(8, "Other", "First");
    slot(9, "..", "First");
    slot(10, "Bank.m5b", "../presets/First");
    slot(11, "", "First");
    slot(12, "Odd?.m5b", "Take:1 \"x\"");
    slot(13, "Odd?.m5b/..", "Take:1 \"x\"");
    slot(15, std::string(32, 'B'), std::string(32, 'P'));
    folder.Write("Lib/Multis/Live/Set.m5m", multi);
    const ByteBuffer file = BufferOf(multi);
    const std::vector<std::u16string> programs = MachFiveProgramList(file, folder.Path("Lib/Multis/Live/Set.m5m"));
    ASSERT_EQ(programs.size(), 16u);
    for (int k = 0; k < 16; ++k) {
        SCOPED_TRACE(k);
        const std::u16string want = k == 0   ? folder.Path("Lib/Bank.m5b/presets/First.m5p")
                                    : k == 5 ? folder.Path("Lib/Bank.m5b/presets/Second.m5p")
                                    : k == 8 ? folder.Path("Lib/Other/presets/First.m5p")
                                    : k == 12 ? folder.Path("Lib/Odd?.m5b/presets/Take:1 \"x\".m5p")
                                             : u"";
        EXPECT_EQ(N(programs[static_cast<std::size_t>(k)]), N(want));
    }
    // A multi cut inside its slots names nothing past its end.
    const ByteBuffer cut = BufferOf(multi.substr(0, 1328 + 1432 * 5 + 36));
    const std::vector<std::u16string> few = MachFiveProgramList(cut, folder.Path("Lib/Multis/Live/Set.m5m"));
    EXPECT_EQ(N(few[0]), N(folder.Path("Lib/Bank.m5b/presets/First.m5p")));
    EXPECT_EQ(N(few[5]), "");
    // A program file is its own list.
    EXPECT_EQ(MachFiveProgramList(file, u"C:\\x\\P.m5p"), std::vector<std::u16string>{u"C:\\x\\P.m5p"});
}

} // namespace
