// Mac HFS volumes made by hfsutils and genisoimage: the catalog listing
// against what `hls -liR` shows, every located data fork against the file
// copied there, and damaged catalogs and partition maps.

#include "converter/files/SessionLog.h"
#include "converter/files/VolumeIndex.h"
#include "converter/hardware/samplecell/HfsVolume.h"
#include "tests/converter/ConverterTestSupport.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <vector>

namespace {

struct ToolFile {
    std::string type, name, source;
    int32_t parent = 0;
};

// The start is the sector of the master directory block, not of the partition: 2 for a bare
// volume, two past the partition's first sector under a map.
struct ToolImage {
    std::string path;
    int64_t start = 0;
    std::vector<ToolFile> files;
};

// The two images and what the tools show of them, made once per test.
struct ToolMedia {
    ScratchFolder folder;
    std::vector<ToolImage> images;

    // Reads the script's lines in order: START and F lines go to the image added last, so an IMAGE
    // line must precede them. Lines with other prefixes, such as the folder lines, are skipped.
    ToolMedia()
    {
        std::istringstream lines(RunCommand("/usr/bin/python3 " VANTREL_SOURCE_DIR
                                            "/tests/converter/hardware/samplecell/hfs_media.py '" +
                                            folder.Os() + "'"));
        for (std::string line; std::getline(lines, line);) {
            if (line.starts_with("IMAGE "))
                images.push_back({line.substr(6)});
            else if (line.starts_with("START "))
                images.back().start = std::stoll(line.substr(6));
            else if (line.starts_with("F ")) {
                std::vector<std::string> parts;
                std::istringstream fields(line.substr(2));
                for (std::string part; std::getline(fields, part, '|');)
                    parts.push_back(part);
                images.back().files.push_back({parts[0], parts[2], parts.size() > 4 ? parts[4] : "",
                                               std::stoi(parts[1])});
            }
        }
    }
};

std::u16string Device(const std::string& path) { return U("{" + path + "}"); }

// Drops the stored index, so a lookup can't find a listing left by an earlier test. A listing
// needed later must be read before this call.
void ForgetListings() { std::filesystem::remove(ToOsPath(VolumeIndexPath())); }

// The listing's records without their node sectors.
std::set<std::string> ListedFiles(const std::u16string& listing)
{
    std::set<std::string> files;
    std::string text = N(listing);
    // Records are joined by "|||", and each ends in "||" and its node sector:
    // "AIFF|\|17|Kick||120|||WAVE|\|17|Hat||120" gives "AIFF|\|17|Kick" and "WAVE|\|17|Hat". The
    // backslash between the bars keeps the search for "||" from stopping early. An empty listing
    // never enters the loop.
    for (std::size_t at = 0; !text.empty();) {
        const std::size_t end = text.find("|||", at);
        const std::string record = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        files.insert(record.substr(0, record.find("||")));
        if (end == std::string::npos)
            break;
        at = end + 3;
    }
    return files;
}

bool CatalogType(const std::string& type)
{
    for (const char* listed : {"Sd2a", "AIFF", "Sd2f", "SFIL", "WAVE", "SCin", "SCsi", "SCsd", "SCss"})
        if (type == listed)
            return true;
    return false;
}

bool ListedByCatalog(const ToolFile& file)
{
    return CatalogType(file.type) && file.name.size() > 1 && file.name != "Trash" && file.name != "Icon" &&
           file.name != "Desktop Folder" && file.name != "TheFindByContentFolder";
}

// Holds for a fork stored in one run of sectors. A sector past the image's end makes substr throw;
// a fork running over the end comes back short.
std::string ForkBytes(const std::string& image, int64_t sector, uint32_t length)
{
    return image.substr(static_cast<std::size_t>(sector) * 512, length);
}

// The listing's records in walk order, each with its node sector.
std::vector<std::pair<std::string, int64_t>> ListingRecords(const std::u16string& listing)
{
    std::vector<std::pair<std::string, int64_t>> records;
    const std::string text = N(listing);
    // Cuts as ListedFiles does but keeps the order, the repeats and the number after "||":
    // "AIFF|\|17|Kick||120" becomes the pair of "AIFF|\|17|Kick" and 120.
    for (std::size_t at = 0; !text.empty();) {
        const std::size_t end = text.find("|||", at);
        const std::string record = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        const std::size_t split = record.find("||");
        records.emplace_back(record.substr(0, split), std::stoll(record.substr(split + 2)));
        if (end == std::string::npos)
            break;
        at = end + 3;
    }
    return records;
}

// Parent 0 accepts the first file of that name in whichever folder. The reference points into
// image.files, so the image must outlive it.
const ToolFile& Named(const ToolImage& image, const std::string& name, int32_t parent = 0)
{
    for (const ToolFile& file : image.files)
        if (file.name == name && (parent == 0 || file.parent == parent))
            return file;
    throw std::runtime_error("no file " + name);
}

TEST(HfsVolume, ListingShowsWhatTheToolsShowAndForksHoldTheCopiedFiles)
{
    ForgetListings();
    ToolMedia media;
    ASSERT_EQ(media.images.size(), 2u);
    for (const ToolImage& image : media.images) {
        SCOPED_TRACE(image.path);
        ASSERT_GT(image.files.size(), 200u);
        EXPECT_EQ(FindHFSVolumeStart(Device(image.path)), image.start);
        const HfsVolume volume = BuildHFSCatalogListing(Device(image.path));
        EXPECT_EQ(N(volume.name), "Cells");
        // Both images carry the same volume name: each must get its own listing.
        std::set<std::string> expected;
        for (const ToolFile& file : image.files)
            if (ListedByCatalog(file))
                expected.insert(file.type + "|\\|" + std::to_string(file.parent) + "|" + file.name);
        EXPECT_EQ(ListedFiles(LookUpVolumeIndex(volume.key)), expected);
        const std::string bytes = ReadBytes(image.path);
        for (const ToolFile& file : image.files) {
            // The lookup gives the first "Dup" of a node whichever folder is asked for, so these
            // files can't be checked one by one here; NamedCasesOfTheCatalog covers them.
            if (!ListedByCatalog(file) || file.name.starts_with("Dup"))
                continue;
            // LocateHFSFile can change the type it is given, so each file starts from a fresh
            // copy.
            std::u16string type = U(file.type);
            HfsFileForks forks;
            const int64_t sector = LocateHFSFile(Device(image.path), volume, U(file.name), type, file.parent, u"",
                                                 u"", forks);
            ASSERT_GT(sector, 0) << file.name;
            EXPECT_EQ(ForkBytes(bytes, sector, forks.dataLength), ReadBytes(file.source)) << file.name;
        }
    }
}

TEST(HfsVolume, NamedCasesOfTheCatalog)
{
    ForgetListings();
    ToolMedia media;
    const ToolImage& image = media.images[0];
    const std::u16string device = Device(image.path);
    const HfsVolume volume = BuildHFSCatalogListing(device);
    const std::set<std::string> listed = ListedFiles(LookUpVolumeIndex(volume.key));
    const auto locate = [&](const std::string& name, std::u16string& type, int32_t parent, HfsFileForks& forks) {
        return LocateHFSFile(device, volume, U(name), type, parent, u"", u"", forks);
    };
    struct Case {
        const char* name;
        bool listed;
    };
    // Exact-case names are skipped; a one-character name has a key of 7
    // bytes, too short for a file record; "MixD" is not a catalog type.
    for (const Case& c : {Case{"Trash", false}, Case{"trash", true}, Case{"Z", false}, Case{"Icon", false},
                          Case{"Mix", false}}) {
        const ToolFile& file = Named(image, c.name);
        EXPECT_EQ(listed.count(file.type + "|\\|" + std::to_string(file.parent) + "|" + file.name), c.listed ? 1u : 0u)
            << c.name;
    }
    std::u16string type = u"AIFF";
    HfsFileForks forks;
    // Folder 2 is the root directory of an HFS volume, and 0 is the answer for a file that can't
    // be found.
    EXPECT_EQ(locate("Z", type, 2, forks), 0);

    // A sample recorded as "AIFF" that the catalog holds as "Sd2f" is found
    // under the catalog's type.
    const ToolFile& other = Named(image, "S003");
    ASSERT_EQ(other.type, "Sd2f");
    type = u"AIFF";
    const int64_t sector = locate(other.name, type, other.parent, forks);
    EXPECT_EQ(N(type), "Sd2f");
    const std::string bytes = ReadBytes(image.path);
    EXPECT_EQ(ForkBytes(bytes, sector, forks.dataLength), ReadBytes(other.source));

    // Two files of one name whose records share a node: the node's first wins.
    std::vector<const ToolFile*> dups;
    for (const ToolFile& file : image.files)
        if (file.name == "Dup")
            dups.push_back(&file);
    ASSERT_EQ(dups.size(), 2u);
    const ToolFile& first = *dups[0];
    const ToolFile& second = *dups[1];
    std::map<std::string, int64_t> nodes;
    for (const auto& [record, node] : ListingRecords(LookUpVolumeIndex(volume.key)))
        nodes[record] = node;
    ASSERT_EQ(nodes.at("AIFF|\\|" + std::to_string(first.parent) + "|Dup"),
              nodes.at("AIFF|\\|" + std::to_string(second.parent) + "|Dup"));
    type = u"AIFF";
    // Asks for the second file's folder and still gets the first file's bytes: within the node the
    // parent does not decide.
    const int64_t found = locate("Dup", type, second.parent, forks);
    EXPECT_EQ(ForkBytes(bytes, found, forks.dataLength), ReadBytes(first.source));
}

// Small images built in the test: a partition map or a bare volume.
TEST(HfsVolume, VolumeStartFromPartitionMapOrSignature)
{
    ScratchFolder folder;
    struct Case {
        const char* what;
        int32_t mapSector, window;
        const char* text;
        int32_t bareSector;
        int64_t expected;
    };
    // A map entry has its name at byte 16 and its type at byte 48. With an entry start of 64 the
    // answer is 64 + 2 = 66, the volume's third sector. That sector holds zeros here, so the map
    // is followed without a signature behind it. A mapSector or bareSector of 0 leaves that part
    // out.
    for (const Case& c : {Case{"type field", 1, 48, "Apple_HFS", 0, 66}, Case{"name field", 1, 16, "Apple_HFS", 0, 66},
                          Case{"later entry", 3, 48, "Apple_HFS", 0, 66},
                          Case{"other type", 1, 48, "Apple_Free", 0, 0}, Case{"bare volume", 0, 0, "", 2, 2},
                          Case{"nothing", 0, 0, "", 0, 0}}) {
        std::string bytes(120 * 512, '\0');
        if (c.mapSector) {
            bytes.replace(c.mapSector * 512, 2, "PM");
            // The start is a big-endian 32-bit number at bytes 8 to 11 of the entry; 64 fits its
            // last byte and the others stay 0.
            bytes[c.mapSector * 512 + 11] = 64;
            bytes.replace(c.mapSector * 512 + c.window, std::string(c.text).size(), c.text);
        }
        if (c.bareSector)
            bytes.replace(c.bareSector * 512, 2, "BD");
        folder.Write("m.img", bytes);
        EXPECT_EQ(FindHFSVolumeStart(Device(folder.Os("m.img"))), c.expected) << c.what;
    }
}

// Big-endian: bytes 00 00 02 00 give 512. Without the uint8_t casts a signed char of 0x80 or more
// would spread its sign over the upper bits.
uint32_t Get32(const std::string& bytes, std::size_t at)
{
    return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 |
           uint32_t(uint8_t(bytes[at + 2])) << 8 | uint8_t(bytes[at + 3]);
}

void Put32(std::string& bytes, std::size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>(value >> (24 - 8 * i));
}

void Put16(std::string& bytes, std::size_t at, uint16_t value)
{
    bytes[at] = static_cast<char>(value >> 8);
    bytes[at + 1] = static_cast<char>(value);
}

TEST(HfsVolume, DamagedVolumesAreRefusedOrCutAndLogged)
{
    ForgetListings();
    ToolMedia media;
    const std::string good = ReadBytes(media.images[0].path);
    const HfsVolume intact = BuildHFSCatalogListing(Device(media.images[0].path));
    const std::u16string whole = LookUpVolumeIndex(intact.key);
    // The geometry of the bare volume, as its master directory block gives it.
    const std::size_t mdb = 2 * 512;
    const uint32_t blockBytes = Get32(good, mdb + 20);
    // Byte offset of the catalog: the sector of the first allocation block (byte 28 of the
    // directory block), plus the first block of the catalog's first extent (byte 150) times the
    // block size. With sector 5, block 10 and 1024-byte blocks it is 5 * 512 + 10 * 1024 = 12800,
    // which is sector 25.
    const std::size_t catalog = (mdb / 512 - 2 + ((uint8_t(good[mdb + 28]) << 8) | uint8_t(good[mdb + 29]))) * 512 +
                                ((uint8_t(good[mdb + 150]) << 8) | uint8_t(good[mdb + 151])) * std::size_t(blockBytes);
    // A leaf in the middle of the walk: what is listed up to it, and with it.
    const auto records = ListingRecords(whole);
    const std::size_t all = records.size();
    ASSERT_GT(all, 100u);
    const int64_t middle = records[all / 2].second;
    std::size_t before = 0, through = 0;
    // Counts the records ahead of the middle leaf and those up to its end. For node sectors 40,
    // 40, 44, 44, 48 the middle is 44: before stops at 2 and through at 4, as the last record
    // matches neither branch.
    for (std::size_t i = 0; i < all; ++i) {
        if (records[i].second == middle)
            through = i + 1;
        else if (through == 0)
            before = i + 1;
    }
    ASSERT_LT(before, through);
    const std::size_t leaf = static_cast<std::size_t>(middle) * 512;
    // A node is one sector, so its number is its distance from the catalog's first sector; the
    // self-link case writes it as the leaf's own forward link.
    const uint32_t middleNode = static_cast<uint32_t>(middle - catalog / 512);
    // The leaf's last record, and whether the listing holds it.
    const int recordCount = (uint8_t(good[leaf + 10]) << 8) | uint8_t(good[leaf + 11]);
    // Record offsets are stored backwards from the node's end: record 0 at byte 510, record 1 at
    // 508. With 6 records the last offset is at 510 - 2 * 5 = 500.
    const std::size_t slot = leaf + 510 - 2 * (recordCount - 1);
    const std::size_t lastRecord = (uint8_t(good[slot]) << 8) | uint8_t(good[slot + 1]);
    // A catalog key has its length at byte 0, the parent id at bytes 2 to 5, the name's length at
    // 6 and the name from 7 on.
    const std::string lastName = good.substr(leaf + lastRecord + 7, uint8_t(good[leaf + lastRecord + 6]));
    // The last record may be a folder or a file the listing leaves out; losing it then takes
    // nothing from the count.
    bool lastListed = false;
    for (const auto& [record, node] : records)
        lastListed = lastListed || (node == middle && record.ends_with("|" + lastName));

    // A refused volume comes back without a name, and its listed count is then not looked at. A
    // null logged skips the search of the session log.
    struct Case {
        const char* what;
        std::function<void(std::string&)> damage;
        bool refused;
        std::size_t listed;
        const char* logged;
    };
    // Damage to the leaf ends the walk there. A bad forward link is met after the leaf's records
    // are read, hence through; a bad first offset stops ahead of them, hence before. 249 is the
    // most offsets a node has room for: (512 - 14) / 2, the node less its 14-byte descriptor at
    // two bytes each.
    const std::vector<Case> cases = {
        {"allocation block size 0", [&](std::string& b) { Put32(b, mdb + 20, 0); }, true, 0, "below one sector"},
        {"no signature", [&](std::string& b) { b[mdb] = 'X'; }, true, 0, nullptr},
        {"map past the image",
         [&](std::string& b) {
             b.replace(512, 2, "PM");
             b.replace(512 + 48, 9, "Apple_HFS");
             // The directory block would be at sector 0x7FFFFFF0 + 2, which still fits a signed
             // 32-bit number but lies far past the image's end.
             Put32(b, 512 + 8, 0x7FFFFFF0);
         },
         true, 0, "could not be read"},
        {"node count 0", [&](std::string& b) { Put32(b, catalog + 36, 0); }, false, 0, "outside its 0 nodes"},
        {"node count 2^31", [&](std::string& b) { Put32(b, catalog + 36, 0x80000000u); }, false, all, "cut to"},
        {"record count 32767", [&](std::string& b) { Put16(b, leaf + 10, 32767); }, false, before,
         "record count 32767 cut to 249"},
        {"link past the nodes", [&](std::string& b) { Put32(b, leaf, 0x7FFFFFFF); }, false, through,
         "lies outside its"},
        {"link to itself", [&](std::string& b) { Put32(b, leaf, middleNode); }, false, through, "linked to twice"},
        {"record offset past the node", [&](std::string& b) { Put16(b, leaf + 510, 600); }, false, before,
         "lies outside the node"},
        {"key past the node",
         [&](std::string& b) {
             // The last record moved to byte 400 with a key of 255 bytes.
             Put16(b, slot, 400);
             // With its length byte the key would run from byte 400 to 400 + 1 + 255 = 656, past
             // the node's 512.
             b[leaf + 400] = char(0xFF);
         },
         false, through - (lastListed ? 1 : 0), "lies outside the node"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ForgetListings();
        // Starts from the undamaged bytes, so one case's damage never carries into the next, which
        // writes to the same path.
        std::string damaged = good;
        c.damage(damaged);
        WriteBytes(media.images[0].path, damaged);
        const HfsVolume volume = BuildHFSCatalogListing(Device(media.images[0].path));
        EXPECT_EQ(volume.name.empty(), c.refused);
        if (!c.refused) {
            const std::u16string listing = LookUpVolumeIndex(volume.key);
            const std::size_t listed = listing.empty() ? 0u : ListedFiles(listing).size();
            // A count cut to the most a node can hold still reads whatever
            // the node's bytes give as records after the real ones.
            if (std::string(c.what) == "record count 32767")
                EXPECT_GE(listed, c.listed);
            else
                EXPECT_EQ(listed, c.listed);
        }
        if (c.logged)
            EXPECT_NE(ReadBytes(ToOsPath(SessionLogPath())).find(c.logged), std::string::npos);
    }
}

} // namespace
