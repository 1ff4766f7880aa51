/*
 * Reads program and multi files by fixed offsets and turns the names they hold into paths. A
 * source path first becomes a list of programs, one entry per part slot for a multi. A program is
 * then walked record by record, and a record found is handed back with the same buffer to get its
 * sample name, which relies on the offset and length the walk checked. That name is relative to
 * the sample base, found by climbing from the program to its bank folder.
 */
#include "converter/readers/machfive/MachFiveLayout.h"

#include "converter/files/FileUtil.h"
#include "converter/files/PathUtil.h"
#include "converter/text/TextUtil.h"

#include <cstring>

namespace {

// Slot k starts at 1328 + 1432 * k, so slot 15 starts at 22808. The bank name takes the slot's
// first 32 bytes and the program name the next 32.
constexpr int32_t MultiFirstSlot = 1328;
constexpr int32_t MultiSlotStride = 1432;
constexpr int32_t MultiNameLength = 32;

bool HasTag(const ByteBuffer& file, int64_t at, const char* tag)
{
    // The range is tested before the compare, so a tag that would run past the end counts as
    // absent.
    return at >= 0 && at + 4 <= file.Size() && std::memcmp(file.Data() + at, tag, 4) == 0;
}

std::u16string Number(int64_t value) { return TextUtil::IntToString(value); }

// One component of a path inside the library, as a program or multi
// stores it: every character a file name may hold stays (names made on
// other systems hold "?", ":", "*" and the like, and their files are
// found only under those names), while a separator inside it, and an
// empty, "." or ".." component, become "_", so nothing climbs out of the
// folder it is joined to.
std::u16string NameInFolder(std::u16string_view name)
{
    std::u16string component(name);
    for (char16_t& c : component)
        if (c == u'\\' || c == u'/')
            c = u'_';
    // Tested after the replacement above: "..\x" has already become ".._x" and stays, while a bare
    // ".." is caught here.
    if (component.empty() || component == u"." || component == u"..")
        return u"_";
    return component;
}

// The sample name as stored, trailing blanks cut.
std::u16string StoredName(const ByteBuffer& program, const MachFiveKeygroup& keygroup)
{
    return TextUtil::TrimRight(program.GetText(1, keygroup.offset + KeygroupName, keygroup.nameLength));
}

} // namespace

MachFiveWalk WalkMachFiveKeygroups(const ByteBuffer& program)
{
    MachFiveWalk walk;
    const int64_t size = program.Size();
    if (size < MachFiveHeaderSize) {
        walk.fault = u"a program of " + Number(size) + u" bytes is shorter than its " + Number(MachFiveHeaderSize) +
                     u"-byte header";
        return walk;
    }
    walk.count = static_cast<int32_t>(program.GetUInt32BE(MachFiveKeygroupCountAt));
    // Kept in 64 bits, so that adding a name length near the 32-bit limit cannot wrap before it is
    // compared with the file size.
    int64_t at = MachFiveHeaderSize;
    for (int32_t index = 0; index < walk.count; ++index) {
        const std::u16string which = u"keygroup " + Number(int64_t(index) + 1) + u" of " + Number(walk.count);
        if (!HasTag(program, at, "keyg")) {
            walk.fault = which + (at + 4 > size ? u" lies past the end of the file" : u" is no \"keyg\" record");
            break;
        }
        MachFiveKeygroup keygroup;
        keygroup.offset = static_cast<int32_t>(at);
        keygroup.index = index;
        int64_t length = KeygroupPlainSize;
        // A record with a sample takes 864 + n bytes, not 968: with n = 20 the record at 3664 is
        // followed by one at 4548. A tagged record cut before its name field falls to the branch
        // below, as 968 bytes cannot fit there either.
        if (HasTag(program, at + KeygroupSampleTag, "SRf1") && at + KeygroupName <= size) {
            const int32_t n = static_cast<int32_t>(program.GetUInt32BE(static_cast<int32_t>(at + KeygroupNameLength)));
            length = KeygroupName + int64_t(n);
            if (n < 0 || at + length > size) {
                walk.fault = which + u": its sample name length " + Number(n) + u" runs past the end of the file";
                break;
            }
            keygroup.referencesSample = true;
            keygroup.nameLength = n;
            // Needs nameLength set first, since the name is read through it. An empty name counts
            // as nameless too.
            keygroup.nameless = StoredName(program, keygroup).find_first_not_of(u"/ ") == std::u16string::npos;
        } else if (at + length > size) {
            walk.fault = which + u" is cut by the end of the file";
            break;
        }
        walk.keygroups.push_back(keygroup);
        at += length;
    }
    return walk;
}

// Splits at "/" and joins the parts that are not empty: "Drums//Kick.wav " gives "Drums\Kick.wav"
// with the default separator.
std::u16string MachFiveSampleName(const ByteBuffer& program, const MachFiveKeygroup& keygroup,
                                  std::u16string_view separator)
{
    if (!keygroup.referencesSample)
        return {};
    const std::u16string stored = StoredName(program, keygroup);
    std::u16string name;
    std::size_t start = 0;
    while (start <= stored.size()) {
        std::size_t end = stored.find(u'/', start);
        if (end == std::u16string::npos)
            end = stored.size();
        if (end > start) {
            if (!name.empty())
                name += separator;
            name += NameInFolder(std::u16string_view(stored).substr(start, end - start));
        }
        start = end + 1;
    }
    return name;
}

std::u16string FindMachFiveBankFile(std::u16string_view path)
{
    std::u16string folder = PathUtil::RemoveTrailingSeparator(PathUtil::GetFolder(path));
    for (;;) {
        if (PathUtil::GetExtensionLower(folder) == u".m5b")
            return folder;
        // Climbs one folder per turn. Five characters is the least that leaves a name in front of
        // ".m5b", so a shorter path ends the search.
        std::u16string above = PathUtil::RemoveTrailingSeparator(PathUtil::GetFolder(folder));
        // A path without a separator is its own folder: nothing lies above.
        if (above.size() < 5 || above == folder)
            return {};
        folder = std::move(above);
    }
}

std::u16string MachFiveSampleBase(std::u16string_view programPath)
{
    const std::u16string bank = FindMachFiveBankFile(programPath);
    if (!bank.empty())
        return PathUtil::AddTrailingSeparator(bank);
    return PathUtil::GetFolder(PathUtil::RemoveTrailingSeparator(PathUtil::GetFolder(programPath)));
}

std::u16string MachFiveMultiProgram(const ByteBuffer& multi, std::u16string_view multiPath, int slot)
{
    const int32_t at = MultiFirstSlot + MultiSlotStride * slot;
    const std::u16string bank = TextUtil::Trim(multi.GetText(1, at, MultiNameLength));
    const std::u16string program = TextUtil::Trim(multi.GetText(1, at + MultiNameLength, MultiNameLength));
    if (bank.empty() || program.empty())
        return {};
    std::u16string root = PathUtil::GetFolder(multiPath);
    // The multi's own folder is the first level, so two more turns reach the third:
    // D:\Lib\A.m5b\multis\x.m5m gives D:\Lib\. The stored bank name is added as it is, without an
    // extension.
    for (int level = 0; level < 2; ++level)
        root = PathUtil::GetFolder(PathUtil::RemoveTrailingSeparator(root));
    const std::u16string folder = root + NameInFolder(bank);
    if (!FileUtil::FileExists(folder))
        return {};
    const std::u16string file =
        PathUtil::AddTrailingSeparator(folder) + u"presets\\" + NameInFolder(program) + u".m5p";
    return FileUtil::FileExists(file) ? file : std::u16string();
}

std::vector<std::u16string> MachFiveProgramList(const ByteBuffer& source, std::u16string_view sourcePath)
{
    if (PathUtil::GetExtensionLower(sourcePath) != u".m5m")
        return {std::u16string(sourcePath)};
    std::vector<std::u16string> programs;
    // Empty results are kept, so an entry's position in the list stays its slot number; callers
    // have to skip them.
    for (int slot = 0; slot < MachFiveMultiSlots; ++slot)
        programs.push_back(MachFiveMultiProgram(source, sourcePath, slot));
    return programs;
}
