// The listing of Mac HFS volumes made by hfsutils and genisoimage, folder by
// folder through the source enumeration, against what `hls -liR` shows.

#include "converter/dispatch/SourceEnumeration.h"
#include "tests/converter/ConverterTestSupport.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <vector>

namespace {

// One image as the listing script reports it. The first test compares these folder ids with
// LocatorL and LocatorP of the listed items, and the entry counts with a folder's LocatorS.
struct Shown {
    std::map<int32_t, std::pair<int32_t, std::string>> folders; // id -> parent, name
    std::map<int32_t, int32_t> entries;                          // folder id -> entries
    std::vector<std::vector<std::string>> files;                 // type, parent, name, id, source
};

// Keeps empty fields between bars, but getline yields none after a final bar: "a||b|" gives "a",
// "" and "b". A caller that indexes the last field therefore needs it to be non-empty.
std::vector<std::string> Split(const std::string& text)
{
    std::vector<std::string> parts;
    std::istringstream fields(text);
    for (std::string part; std::getline(fields, part, '|');)
        parts.push_back(part);
    return parts;
}

// Runs the script on the folder and reads its output by line prefix. "D 17|2|Drums|4" becomes
// folder 17, named Drums, in parent 2 with 4 entries. An IMAGE line must come before the D and F
// lines of its image, since those go through current, which starts null.
std::map<std::string, Shown> MakeMedia(const ScratchFolder& folder)
{
    std::map<std::string, Shown> images;
    std::istringstream lines(RunCommand("/usr/bin/python3 " VANTREL_SOURCE_DIR
                                        "/tests/converter/hardware/samplecell/hfs_media.py '" +
                                        folder.Os() + "'"));
    Shown* current = nullptr;
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("IMAGE "))
            current = &images[line.substr(6)];
        else if (line.starts_with("D ")) {
            const auto p = Split(line.substr(2));
            current->folders[std::stoi(p[0])] = {std::stoi(p[1]), p[2]};
            current->entries[std::stoi(p[0])] = std::stoi(p[3]);
        } else if (line.starts_with("F "))
            current->files.push_back(Split(line.substr(2)));
    }
    return images;
}

// Takes the name by value to lower it in place, so "Trash" and "TRASH" both count as hidden. The
// cast to unsigned char is needed because tolower is undefined for negative values other than EOF.
bool Hidden(std::string name)
{
    for (char& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name == "desktop folder" || name == "icon" || name == "thefindbycontentfolder" || name == "trash" ||
           name == "temporary items";
}

// Gives the FileType the enumeration should report for a type, matched by exact case; -1 marks a
// type the listing must leave out.
int ExpectedCode(const std::string& type)
{
    static const std::map<std::string, int> codes = {
        {"AIFF", 199}, {"WAVE", 198}, {"Sd2a", 218}, {"Sd2f", 231}, {"SFIL", 230}, {".exs", 225},
        {".M5p", 292}, {".M5m", 292}, {"AFxP", 251}, {"DATA", 274}, {"SCin", 227}, {"SCsi", 227},
        {"SCsd", 227}, {"SCss", 227}, {"MixD", 227}};
    const auto found = codes.find(type);
    return found == codes.end() ? -1 : found->second;
}

TEST(HfsListing, FoldersAndFilesAreThoseTheToolsShow)
{
    ScratchFolder folder;
    for (const auto& [image, shown] : MakeMedia(folder)) {
        SCOPED_TRACE(image);
        const std::string bytes = ReadBytes(image);
        // What the listing should give: "parent|name|code".
        std::set<std::string> expected;
        for (const auto& [id, place] : shown.folders)
            if (!Hidden(place.second))
                expected.insert(std::to_string(place.first) + "|" + place.second + "|29");
        std::map<std::string, std::string> sources; // "parent|name" -> source file
        for (const auto& f : shown.files) {
            if (ExpectedCode(f[0]) < 0 || Hidden(f[2]))
                continue;
            expected.insert(f[1] + "|" + f[2] + "|" + std::to_string(ExpectedCode(f[0])));
            sources[f[1] + "|" + f[2]] = f[4];
        }
        // Guards against a script that printed little: an empty listing would equal an empty
        // expectation.
        ASSERT_GT(expected.size(), 200u);

        std::set<std::string> listed;
        // Folders still to open, as path, folder id and entry count. The image itself has location
        // 0, which selects FileType 0 below; folders found on the way are asked for as 29.
        std::vector<std::tuple<std::u16string, int32_t, int32_t>> pending = {{U("{" + image + "}"), 0, 0}};
        while (!pending.empty()) {
            const auto [path, location, size] = pending.back();
            pending.pop_back();
            CSamplerObject request;
            request.SetPathAndName(u"", path);
            request.FileType = location ? 29 : 0;
            request.LocatorL = location;
            request.LocatorS = size;
            SamplerObjectList items;
            EnumerateSource(items, request, false, false);
            for (const auto& item : items) {
                const std::string name = N(item->DisplayName);
                EXPECT_EQ(N(item->SourcePath), N(path) + "\\" + name);
                const std::string key = std::to_string(item->LocatorP) + "|" + name;
                listed.insert(key + "|" + std::to_string(item->FileType));
                if (item->FileType == 29) {
                    // A folder's LocatorL must be an id the tools showed. The check comes before
                    // at(), which would throw, and ends the test before an unknown folder is
                    // opened.
                    ASSERT_TRUE(shown.entries.count(item->LocatorL)) << name;
                    EXPECT_EQ(item->LocatorS, shown.entries.at(item->LocatorL)) << name;
                    pending.emplace_back(item->SourcePath, item->LocatorL, item->LocatorS);
                    continue;
                }
                // Sample files hold no programs; every other kind does.
                const bool sample = std::set<int32_t>{199, 198, 218, 231, 230}.count(item->FileType) != 0;
                EXPECT_EQ(item->FlagH, sample ? 0 : 1) << name;
                EXPECT_EQ(item->IsFolder, 0) << name;
                // The data fork: its first sector and its length less one.
                const std::string source = ReadBytes(sources.at(key));
                // A 1000-byte fork has LocatorS 999, so 1000 bytes are read from sector LocatorL
                // on. One substr is enough only for a fork stored in one run.
                EXPECT_EQ(bytes.substr(std::size_t(item->LocatorL) * 512, std::size_t(item->LocatorS) + 1), source)
                    << name;
            }
        }
        EXPECT_EQ(listed, expected);
    }
}

TEST(HfsListing, FirstItemOnlyAndForeignMedia)
{
    ScratchFolder folder;
    const auto images = MakeMedia(folder);
    CSamplerObject request;
    request.SetPathAndName(u"", U("{" + images.begin()->first + "}"));
    request.FileType = 0;
    SamplerObjectList items;
    EnumerateSource(items, request, false, true);
    EXPECT_EQ(items.size(), 1u);
    // A medium signature without a volume behind it lists nothing.
    std::string bytes(8 * 512, '\0');
    // Sector 2, byte 1024, is where a bare HFS volume keeps its master directory block, and "BD"
    // is that block's signature.
    bytes.replace(1024, 2, "BD");
    bytes[1024 + 20] = 0; // allocation block size 0
    folder.Write("empty.img", bytes);
    CSamplerObject empty;
    empty.SetPathAndName(u"", U("{" + folder.Os("empty.img") + "}"));
    SamplerObjectList none;
    EnumerateSource(none, empty, false, false);
    EXPECT_TRUE(none.empty());
}

} // namespace
