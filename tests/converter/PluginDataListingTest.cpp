// Plug-in data files written by python: banks, their entries and the
// entries' sub-entries list as a python model of the layout says; a file
// without "PluG" lists nothing, and an entry whose length would not move
// the walk forward ends it.

#include "converter/dispatch/SourceEnumeration.h"

#include "tests/converter/ConverterTestSupport.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace {

// Lists one source and flattens each item to a line "type|name|LocatorL|LocatorS", so the result
// can be compared with the script's output as text. What location and size mean depends on the
// type: for 295 the start of the first entry and the number of entries, for 297 an entry's
// position less one and its number of sub-entries.
std::string ListingText(const ScratchFolder& scratch, const char* file, int type, int32_t location, int32_t size,
                        bool firstOnly = false)
{
    auto request = std::make_unique<CSamplerObject>();
    request->SetPathAndName(u"", scratch.Path(file));
    request->FileType = type;
    request->LocatorL = location;
    request->LocatorS = size;
    SamplerObjectList list;
    EnumerateSource(list, *request, false, firstOnly);
    std::string text;
    for (const auto& item : list)
        text += std::to_string(item->FileType) + "|" + N(item->DisplayName) + "|" + std::to_string(item->LocatorL) +
                "|" + std::to_string(item->LocatorS) + "\n";
    return text;
}

TEST(PluginDataListing, BanksEntriesAndSubEntriesFollowTheLayout)
{
    ScratchFolder scratch;
    // Numbers in the file are big-endian. Banks begin after the 32-byte header, each with a record
    // of 40 bytes, or 80 with a second name. An entry holds its length at offset 12, not counting
    // its first 16 bytes, so the next one starts 16 plus that length further on: Kit A with two
    // sub-entries has 5676 + 2 * 556 = 6788 and takes 6804 bytes. Sub-entries repeat every 556
    // bytes, counted from the entry's position less one.
    const std::string model = RunPython("import struct\nF = '" + scratch.Os() + R"(/'
def name32(text):
    return text.encode().ljust(32, b' ')
def entry(name, subs):
    u = 5676 + 556 * len(subs)
    e = bytearray(16 + u)
    struct.pack_into('>I', e, 12, u)
    e[24:56] = name32(name)
    return e, subs
data = bytearray(b'PluG' + bytes(28))
banks = [('Drums', None, [('Kit A', [('Hat', 7, 70), ('Ride', 8, 80)]), ('Kit B', [])]),
         ('Keys', 'Second', [('Grand', [('Low', 1, 2)])])]
lines = {291: [], 295: [], 297: []}
struct.pack_into('>I', data, 0x10, len(data) - 4)
for first, second, entries in banks:
    at = len(data)
    record = bytearray(80 if second else 40)
    record[4:36] = name32(first)
    if second:
        struct.pack_into('>I', record, 40, 1)
        record[44:76] = name32(second)
        struct.pack_into('>I', record, 76, len(entries))
    else:
        struct.pack_into('>I', record, 36, len(entries))
    data += record
    label = first + (' (' + second + ')' if second else '')
    lines[291].append('295|%s|%d|%d' % (label, len(data), len(entries)))
    if not lines[295]:
        bank_start = len(data)
    for name, subs in entries:
        e, _ = entry(name, subs)
        position = len(data)
        if not lines[297]:
            lines[295].append('297|%s|%d|%d' % (name, position - 1, len(subs)))
        data += e
    if len(lines[297]) == 0:
        lines[297].append('')
struct.pack_into('>I', data, 0x14, len(data))
# Sub-entries of the first entry, from its position - 1 as listed.
first_entry = bank_start
subs = banks[0][2][0][1]
for n, (name, a, b) in enumerate(subs):
    at = first_entry - 1 + 556 * n
    data[at + 3246] = len(name)
    data[at + 3247:at + 3247 + len(name)] = name.encode()
    struct.pack_into('>II', data, at + 3238, a, b)
open(F + 'plug.dat', 'wb').write(data)
bad = bytearray(data)
struct.pack_into('>I', bad, bank_start + 12, (-16) & 0xFFFFFFFF)
open(F + 'stuck.dat', 'wb').write(bad)
open(F + 'other.dat', 'wb').write(b'Plug' + data[4:])
print('\n'.join(lines[291]))
print('--')
print('297|Kit A|%d|2' % (bank_start - 1))
print('297|Kit B|%d|0' % (bank_start + 16 + 5676 + 1112 - 1))
print('--')
print(bank_start)
)");
    std::istringstream parts(model);
    std::string line, banks, entries;
    int32_t bankStart = 0;
    int section = 0;
    // The script prints three parts divided by "--": the expected banks, the expected entries of
    // the first bank, and the offset where these entries start.
    while (std::getline(parts, line)) {
        if (line == "--")
            ++section;
        else if (section == 0)
            banks += line + "\n";
        else if (section == 1)
            entries += line + "\n";
        else
            bankStart = std::stoi(line);
    }
    EXPECT_EQ(ListingText(scratch, "plug.dat", 291, 0, 0), banks);
    // Asking for the first item alone makes no difference for banks; for entries, below, it stops
    // after one.
    EXPECT_EQ(ListingText(scratch, "plug.dat", 291, 0, 0, true), banks);
    EXPECT_EQ(ListingText(scratch, "plug.dat", 295, bankStart, 2), entries);
    EXPECT_EQ(ListingText(scratch, "plug.dat", 295, bankStart, 2, true), entries.substr(0, entries.find('\n') + 1));
    // The location is the one listed for Kit A, one less than its real position. The sub-entries
    // come back as type 293 with their two stored numbers.
    EXPECT_EQ(ListingText(scratch, "plug.dat", 297, bankStart - 1, 2), "293|Hat|7|70\n293|Ride|8|80\n");
    // A sub-entry count far past the file ends where the file does.
    const std::string many = ListingText(scratch, "plug.dat", 297, bankStart - 1, 2000000000);
    // The two true sub-entries still come first; their lines are 13 and 14 characters long, 27
    // together.
    EXPECT_EQ(many.substr(0, 27), "293|Hat|7|70\n293|Ride|8|80\n");
    // The file has 18896 bytes and each step moves 556, so the walk can take no more than 34
    // steps, whatever count it is given. The bound of 100 leaves room without fixing how the bytes
    // behind the real sub-entries are read.
    EXPECT_LT(std::count(many.begin(), many.end(), '\n'), 100);
    // A step of 0 ends the walk: the first bank is listed, nothing after it.
    EXPECT_EQ(ListingText(scratch, "stuck.dat", 291, 0, 0), banks.substr(0, banks.find('\n') + 1));
    // Its length -16, below the entry's fixed part, gives no sub-entries.
    EXPECT_EQ(ListingText(scratch, "stuck.dat", 295, bankStart, 1000000),
              "297|Kit A|" + std::to_string(bankStart - 1) + "|0\n");
    // This file differs from the good one in the case of one letter of its mark, so the comparison
    // must be exact.
    EXPECT_EQ(ListingText(scratch, "other.dat", 291, 0, 0), "");
}

} // namespace
