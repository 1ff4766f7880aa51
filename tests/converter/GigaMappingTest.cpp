// GigaStudio zone mapping: the edge cases on small hand-made dimension
// regions, and every zone of the library-written files against a python
// model of the mapping (from the raw bytes) and against the Debian dump
// tool for the fields it shows.

#include "converter/model/CSampler.h"
#include "converter/files/ChunkFinder.h"
#include "converter/files/OsPath.h"
#include "converter/files/SessionLog.h"
#include "converter/model/ValueCurves.h"
#include "converter/model/ZoneSteps.h"
#include "converter/readers/giga/GigaFile.h"
#include "converter/readers/giga/GigaMapping.h"
#include "converter/readers/giga/GigaRegionZones.h"

#include "tests/converter/GigaTestSupport.h"
#include "tests/converter/LowpassCurve.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A region ("rgn " list with its header), one dimension region list
// ("3ewl": "wsmp" with one loop record and a version 3 "3ewa") and the
// instrument's "lart" list with its "3ewg" chunk, in one buffer.
struct SmallRegion {
    // The four offsets follow from the chunk sizes. The region takes 12 + 8 + 20 = 40 bytes; the
    // list takes 12 + 44 + 152 = 208, which puts the "lart" list at 248 and its chunk, behind a
    // 12-byte list header, at 260. Changing a size in the constructor means changing these too.
    static constexpr int32_t Region = 0;
    static constexpr int32_t List = 40;
    static constexpr int32_t Lart = 248;
    static constexpr int32_t Ewg = Lart + 12;
    ByteBuffer buffer;

    SmallRegion()
    {
        // Ends exactly behind the last chunk: 248 + 12 + 8 + 20 = 288 bytes.
        buffer.Allocate(Lart + 12 + 8 + 20);
        Chunk(Region, "LIST", 32, "rgn ");
        Chunk(Region + 12, "rgnh", 20);
        // A list's size leaves out its id and size field but counts the type text: 4 + 44 for
        // "wsmp" + 152 for "3ewa" = 200.
        Chunk(List, "LIST", 200, "3ewl");
        Chunk(List + 12, "wsmp", 36);
        Chunk(List + 56, "3ewa", 144);
        Chunk(Lart, "LIST", 32, "lart");
        Chunk(Ewg, "3ewg", 20);
        // With factor 1 the volume is minus a tenth of the gain. The gain of 2000 in a case below
        // comes to -200 dB and is held at -96; a high byte of 0xFF counts as a gain of -60 and
        // gives +6.
        buffer.PutInt16LE(Ewg + 12, -1); // gain factor 1
    }
    // Writes the header alone, and the type text just for lists; the cases then poke single fields
    // of the payload.
    void Chunk(int32_t at, const char* id, int32_t size, const char* type = nullptr)
    {
        buffer.PutTextAtOffset(id, at);
        buffer.PutInt32LE(at + 4, size);
        if (type)
            buffer.PutTextAtOffset(type, at + 8);
    }
    // The offset counts from the start of the buffer, so cases add SmallRegion::List or Lart to a
    // field's place. The value is cut to its low eight bits.
    void Byte(int32_t at, int value) { buffer.Data()[at] = uint8_t(value); }
};

// Returns the whole log, so a test takes its length before a call and looks at what follows that
// length afterwards.
std::string SessionLog() { return ReadBytes(ToOsPath(SessionLogPath())); }

struct MappingCase {
    const char* name;
    // Changes the region's bytes, the dimension set, the low and high position per dimension and
    // the lowest key, in that order, before the zone is mapped.
    std::function<void(SmallRegion&, GigaDimensionSet&, std::array<int32_t, 8>&, std::array<int32_t, 8>&, int&)> setUp;
    // Receives the mapped zone and the answer of MapGigaZone: 2 when a zone was mapped, 1 when
    // there is none.
    std::function<void(const CVantrelStruct&, int)> check;
    // Whether the zone steps hand the mapped zone to the writer, and what
    // they log when not.
    bool handed = true;
    const char* logged = "";
};

// A writer that counts the zones handed to it.
class GigaZoneCounter : public CSampler {
public:
    void SetSourceObject(const SamplerObject*) override {}
    int AddProgram(std::u16string_view, std::u16string_view, bool, TextList&) override { return 2; }
    // The comma expression counts the zone first and then answers 2, the same value the other
    // overrides use to let the caller go on.
    int AddSample(CVantrelStruct&) override { return ++zones, 2; }
    int WriteFile(std::u16string_view, std::u16string_view, TextList&) override { return 2; }
    int SetFileTable(const FileTable&) override { return 2; }
    int AddFileEntry(std::u16string_view, std::u16string_view, std::u16string_view) override { return 2; }
    int GetFileEntryCount() const override { return 0; }
    void SetUseSampleIndex(const uint8_t*) override {}
    uint8_t UsesSampleIndex() const override { return 0; }
    void SetOutputOption(const int*) override {}

    int zones = 0;
};

// Every case gets a fresh region, is changed by its setUp and is mapped once directly for its own
// check. The same source then goes through AddZone with a counting writer, which shows whether the
// zone steps let the zone through or drop it. The two stages differ on purpose: a zone can map
// with answer 2 and still not be handed on.
TEST(GigaMapping, EdgeCasesOfOneDimensionRegion)
{
    const std::vector<MappingCase> cases = {
        {"a keyboard dimension's zone 2 of 4 over keys 36..59 switches on 48..53",
         [](SmallRegion& r, GigaDimensionSet& d, auto& low, auto&, int&) {
             // The set is count, types, slots, zones and bits. Position 64 of 128 over 4 zones is
             // zone 2. Keys 36 to 59 are 24 keys, 6 per zone, so zone 2 starts at 36 + 2 * 6 = 48
             // and ends at 36 + 3 * 6 - 1 = 53.
             d = {1, {GigaDimKeyboard}, {4}, {4}, {2}};
             low[0] = 64;
             // This byte holds twice the range's low key, its lowest bit aside: 72 stands for key
             // 36. The next byte holds the high key as it is.
             r.Byte(SmallRegion::Lart + 30, 72);
             r.Byte(SmallRegion::Lart + 31, 59);
         },
         [](const CVantrelStruct& z, int) {
             EXPECT_EQ(z.keySwitchLow, 48);
             EXPECT_EQ(z.keySwitchHigh, 53);
         }},
        {"round robin of 2 slots: the upper half is the second turn",
         [](SmallRegion&, GigaDimensionSet& d, auto& low, auto&, int&) {
             // The turn is the position scaled to the slots, plus one: 64 / 128 * 2 + 1 = 2. With
             // the low left at 0, as in the next case, it is 1.
             d = {1, {GigaDimRoundRobin}, {2}, {2}, {1}};
             low[0] = 64;
         },
         [](const CVantrelStruct& z, int) { EXPECT_EQ(z.cycleMode, 2); }},
        {"round robin of 2 slots: the lower half is the first turn",
         [](SmallRegion&, GigaDimensionSet& d, auto&, auto&, int&) { d = {1, {GigaDimRoundRobin}, {2}, {2}, {1}}; },
         [](const CVantrelStruct& z, int) { EXPECT_EQ(z.cycleMode, 1); }},
        {"a keyboard low of 256 over 2^31 - 1 zones ends on the range's last key",
         [](SmallRegion& r, GigaDimensionSet& d, auto& low, auto& high, int&) {
             // Position 256 lies beyond the 128 steps of the scale. Taken as it is, 256 / 128 *
             // (2^31 - 1) is nearly 2^32 and fits no 32-bit integer, so the mapping has to limit
             // the position and the zone number before it works out keys.
             d = {1, {GigaDimKeyboard}, {1 << 30}, {INT32_MAX}, {30}};
             low[0] = 256;
             high[0] = 255;
             r.Byte(SmallRegion::Lart + 30, 72);
             r.Byte(SmallRegion::Lart + 31, 59);
         },
         [](const CVantrelStruct& z, int) {
             // The low key is checked against the range's start alone, while the high key must be
             // the last key exactly.
             EXPECT_GE(z.keySwitchLow, 36);
             EXPECT_EQ(z.keySwitchHigh, 59);
         }},
        {"a round-robin low of 256 over 2^30 slots is held at the top of the scale",
         [](SmallRegion&, GigaDimensionSet& d, auto& low, auto& high, int&) {
             // The low is held at 127, so the turn is 127 / 128 * 2^30 + 1, which is 2^30 - 2^23 +
             // 1. Unlimited, 256 / 128 * 2^30 would be 2^31 and overflow a signed 32-bit integer.
             d = {1, {GigaDimRoundRobin}, {1 << 30}, {1 << 30}, {30}};
             low[0] = 256;
             high[0] = 255;
         },
         [](const CVantrelStruct& z, int) { EXPECT_EQ(z.cycleMode, (1 << 30) - (1 << 23) + 1); }},
        {"a controller range of 200..255 is held at 127",
         [](SmallRegion&, GigaDimensionSet& d, auto& low, auto& high, int&) {
             // A dimension driven by a controller passes its own type on as the start controller.
             // Both ends of the range are limited separately, so 200..255 shrinks to the single
             // value 127 and does not become an empty range.
             d = {1, {GigaDimModWheel}, {2}, {2}, {1}};
             low[0] = 200;
             high[0] = 255;
         },
         [](const CVantrelStruct& z, int) {
             EXPECT_EQ(z.startController, GigaDimModWheel);
             EXPECT_EQ(z.startControllerLow, 127);
             EXPECT_EQ(z.startControllerHigh, 127);
         }},
        {"the release-trigger zone decays for 350 seconds",
         [](SmallRegion&, GigaDimensionSet& d, auto& low, auto& high, int&) {
             d = {1, {GigaDimReleaseTrigger}, {2}, {2}, {1}};
             // The upper of the two slots covers 64..127. The model further down recognises the
             // release half by this high of 127.
             low[0] = 64;
             high[0] = 127;
         },
         [](const CVantrelStruct& z, int) {
             EXPECT_EQ(z.releaseTrigger, 1);
             // The fixed decay replaces the stored one; a stored time of 0 would have meant 1
             // second.
             EXPECT_EQ(z.ampDecay, 350.0f);
         }},
        {"a gain high byte of 0xFF is +6 dB at factor 1",
         [](SmallRegion& r, GigaDimensionSet&, auto&, auto&, int&) { r.Byte(SmallRegion::List + 31, 0xFF); },
         [](const CVantrelStruct& z, int) { EXPECT_EQ(z.zoneVolume, 6); }},
        {"a volume below -96 dB is held at -96, and the zone is not handed on",
         [](SmallRegion& r, GigaDimensionSet&, auto&, auto&, int&) { r.buffer.PutInt16LE(SmallRegion::List + 30, 2000); },
         [](const CVantrelStruct& z, int) { EXPECT_EQ(z.zoneVolume, -96); }, false},
        {"a low key more than 36 keys above the root plays untracked",
         [](SmallRegion& r, GigaDimensionSet&, auto&, auto&, int& lowKey) {
             // The root key of the sample record. Key 57 is 37 above root 20, one more than the
             // limit of 36.
             r.Byte(SmallRegion::List + 24, 20);
             lowKey = 57;
         },
         [](const CVantrelStruct& z, int) {
             EXPECT_EQ(z.keyTracking, 0);
             EXPECT_EQ(z.keyTrackingAmount, 0);
         }},
        {"a low key 36 keys above the root still tracks",
         [](SmallRegion& r, GigaDimensionSet&, auto&, auto&, int& lowKey) {
             // The same root with key 56: the distance is exactly 36, which the limit still
             // allows.
             r.Byte(SmallRegion::List + 24, 20);
             lowKey = 56;
         },
         [](const CVantrelStruct& z, int) { EXPECT_EQ(z.keyTracking, 1); }},
        {"a velocity crossfade 20, 40, 90, 110 narrows the range and fades its low side",
         [](SmallRegion& r, GigaDimensionSet&, auto&, auto&, int&) {
             // This byte chooses what drives the crossfade, 0xFF being the velocity. The four
             // points follow in the sample record at 32 to 35: fade-in start and end, then
             // fade-out start and end.
             r.Byte(SmallRegion::List + 177, 0xFF);
             for (int i = 0; i < 4; ++i)
                 r.Byte(SmallRegion::List + 32 + i, std::array{20, 40, 90, 110}[std::size_t(i)]);
         },
         [](const CVantrelStruct& z, int) {
             EXPECT_EQ(z.sample.lowVelocity, 20);
             EXPECT_EQ(z.sample.highVelocity, 110);
             // The model computes the fade as the fourth point minus the third, 110 - 90 = 20. The
             // first pair is 20 apart as well, so this case alone does not tell the two apart.
             EXPECT_EQ(z.fadeLowVelo, 20);
         }},
        {"a velocity crossfade that ends below its start leaves no range: not handed on",
         [](SmallRegion& r, GigaDimensionSet&, auto&, auto&, int&) {
             // The outer points become the range: the low is raised to the first, 90, and the high
             // lowered to the fourth, 40. Mapping still answers 2; it is the zone steps that drop
             // the reversed range and log it.
             r.Byte(SmallRegion::List + 177, 0xFF);
             for (int i = 0; i < 4; ++i)
                 r.Byte(SmallRegion::List + 32 + i, std::array{90, 100, 30, 40}[std::size_t(i)]);
         },
         [](const CVantrelStruct& z, int) {
             EXPECT_EQ(z.sample.lowVelocity, 90);
             EXPECT_EQ(z.sample.highVelocity, 40);
         },
         false, "GigaStudio zone of One has the velocity range 90..40; dropped"},
        {"a controller crossfade becomes a volume table over the controller",
         [](SmallRegion& r, GigaDimensionSet&, auto&, auto&, int&) {
             // Any other nonzero byte names a controller; 7 stands for source 260. The velocity
             // range is left alone and the four points shape a table over the controller's 128
             // values instead.
             r.Byte(SmallRegion::List + 177, 7);
             for (int i = 0; i < 4; ++i)
                 r.Byte(SmallRegion::List + 32 + i, std::array{10, 20, 100, 120}[std::size_t(i)]);
         },
         [](const CVantrelStruct& z, int) {
             // Must stop here on failure, since the next line takes the first modulation.
             ASSERT_EQ(z.modulationCount, 1);
             const CMod& m = z.modulations[0];
             EXPECT_EQ(m.source, 260);
             EXPECT_EQ(m.destination, 2);
             EXPECT_EQ(m.amount, 127);
             // Below 10 and above 120 the table is 0, and from 20 to 100 it is full. At 15 it is
             // (15 - 10) / 10 * 127 = 63.5, cut to 63; at 110 it is 127 - 10 / 20 * 127 = 63.5,
             // again cut to 63.
             EXPECT_EQ((std::array{m.table[9], m.table[15], m.table[60], m.table[110], m.table[121]}),
                       (std::array{0, 63, 127, 63, 0}));
         }},
        {"the release start offset moves start and loop back, never below 0",
         [](SmallRegion& r, GigaDimensionSet&, auto&, auto&, int&) {
             // One loop from 500 with length 100, and a sample start of 30. The sample has pool
             // index 1, whose release offset is 40. Start is 30 - 40, held at 0; the loop starts
             // at 500 - 40 = 460 and ends at 500 + 100 - 1 - 40 = 559, and the sample ends at 600
             // - 40 = 560.
             r.Byte(SmallRegion::List + 36, 1);
             r.buffer.PutInt32LE(SmallRegion::List + 48, 500);
             r.buffer.PutInt32LE(SmallRegion::List + 52, 100);
             r.buffer.PutInt16LE(SmallRegion::List + 168, 30);
         },
         [](const CVantrelStruct& z, int) {
             EXPECT_EQ(z.sample.sampleStart, 0);
             EXPECT_EQ(z.sample.loopStart, 460);
             // A WAV sample's loop ends on its last frame, the sample just after.
             EXPECT_EQ(z.sample.loopEnd, 559);
             EXPECT_EQ(z.sample.sampleEnd, 560);
             EXPECT_EQ(z.sample.loopMode, 2);
         }},
        {"a filter with its envelope times adjusted by the controller options",
         [](SmallRegion& r, GigaDimensionSet&, auto&, auto&, int&) {
             // Bit 7 switches the filter on and the lower seven bits are the cutoff value, 10
             // here.
             r.Byte(SmallRegion::List + 196, 0x80 | 10);
             r.Byte(SmallRegion::List + 200, 33);
             // The controller byte has to be nonzero, or the option byte beside it is not applied.
             r.Byte(SmallRegion::List + 110, 1);
             // Bit 0 makes the adjustments negative. Then come two bits each for attack, decay and
             // release: 2, 0 and 1 seconds here. From times of 1 second that leaves 1 - 2, held at
             // 0, an untouched 1, and 1 - 1 = 0.
             r.Byte(SmallRegion::List + 111, 1 | 2 << 1 | 1 << 5);
         },
         [](const CVantrelStruct& z, int) {
             EXPECT_EQ(z.filterOn, 1);
             EXPECT_EQ(z.filterCutoff, ScaleByNonlinearCurve(10, 127));
             // The fixed number beside the formula makes a change of the curve function itself
             // show up, which the line above would follow without notice.
             EXPECT_EQ(z.filterCutoff, 99);
             EXPECT_EQ(z.filterResonance, 33);
             // Times of 0 are 1 second; subtracting 2 stops at 0.
             EXPECT_EQ(z.filterAttack, 0.0f);
             EXPECT_EQ(z.filterDecay, 1.0f);
             EXPECT_EQ(z.filterRelease, 0.0f);
         }},
        {"no list parameters: no zone", [](SmallRegion& r, GigaDimensionSet&, auto&, auto&, int&) { r.buffer.PutTextAtOffset("xxxx", SmallRegion::List + 56); },
         [](const CVantrelStruct&, int answer) { EXPECT_EQ(answer, 1); }},
    };
    for (const MappingCase& c : cases) {
        SCOPED_TRACE(c.name);
        SmallRegion region;
        GigaDimensionSet dims;
        std::array<int32_t, 8> low{}, high{};
        int lowKey = 0;
        // Has to run before the source is built, because the source takes lowKey and the key range
        // list found in the region's bytes.
        c.setUp(region, dims, low, high, lowKey);
        // The table is indexed by pool index. Entry 1 gets a written file; entry 0 stays unset.
        FileTable table(2);
        table[1] = {u"/s/one.wav", u"One", u"1", u"0"};
        const std::vector<int32_t> offsets = {0, 40};
        // The members are filled by position: keys lowKey..127, velocities 0..127, then pool index
        // 1, which selects both the table's second entry and the offset of 40.
        GigaZoneSource source{region.buffer, SmallRegion::List, SmallRegion::Region, SmallRegion::Ewg, table,
                              lowKey, 127, 0, 127, 1, dims, low, high, offsets,
                              FindGigaKeyRangeList(region.buffer, SmallRegion::Region)};
        CVantrelStruct zone;
        const int answer = MapGigaZone(zone, source);
        // The start of the case name selects this branch, so renaming that case would send it into
        // the other one, which insists on an answer of 2.
        if (std::string(c.name).starts_with("no list"))
            c.check(zone, answer);
        else {
            ASSERT_EQ(answer, 2);
            c.check(zone, answer);
            GigaZoneCounter writer;
            // Marks the log's present end, so that the search below sees just what this AddZone
            // call wrote.
            const std::size_t logged = SessionLog().size();
            // The zone steps map through the callback into a zone of their own, so this is a
            // second mapping of the same source, independent of the zone checked above.
            EXPECT_EQ(AddZone(
                          writer, [&](CVantrelStruct& target) { return MapGigaZone(target, source); },
                          ZoneStepRule::Giga),
                      c.handed ? 2 : 1);
            EXPECT_EQ(writer.zones, c.handed ? 1 : 0);
            EXPECT_NE(SessionLog().substr(logged).find(c.logged), std::string::npos) << c.logged;
        }
    }

    // A sample without a written file maps no zone.
    SmallRegion region;
    // The region is intact here, so the table alone decides. Both entries are unset.
    GigaDimensionSet dims;
    FileTable table(2);
    const std::vector<int32_t> offsets;
    CVantrelStruct zone;
    // Pool index 1 exists in the table but has no file behind it.
    EXPECT_EQ(MapGigaZone(zone, {region.buffer, SmallRegion::List, 0, SmallRegion::Ewg, table, 0, 127, 0, 127, 1,
                                 dims, {}, {}, offsets}),
              1);
    // Pool index 7 lies past the table's two entries; it has to be answered in the same way,
    // without looking the entry up.
    EXPECT_EQ(MapGigaZone(zone, {region.buffer, SmallRegion::List, 0, SmallRegion::Ewg, table, 0, 127, 0, 127, 7,
                                 dims, {}, {}, offsets}),
              1);
}

// The mapping from the Part's rules, on the raw instrument-list bytes; each
// input line "i r d p region ewg lowKey highKey vl vh w release lows highs"
// gives the expected fields; the dump tool's instrument and sample names,
// and its root key, fine tune, envelope times, key range, velocity range
// and sample of the same dimension region must agree, and so must the
// loops the test writer gave.
const char* const MappingModelScript = R"py(
import math, struct, subprocess, sys, re
buf = open(sys.argv[1], 'rb').read()
gig = sys.argv[2]
def byte(a): return buf[a] if 0 <= a < len(buf) else 0
def i16(a): return struct.unpack_from('<h', buf, a)[0] if 0 <= a and a + 2 <= len(buf) else 0
def i32(a): return struct.unpack_from('<i', buf, a)[0] if 0 <= a and a + 4 <= len(buf) else 0
def time(a):
    v = i32(a)
    return 0.0 if v == -0x80000000 else 2 ** (v / 65536 / 1200)
def trunc(x): return int(x)
def rnd(x):
    f = math.floor(x)
    return f + 1 if x - f > 0.5 else f
def find(tag, start):
    p = start
    while p + 8 <= len(buf):
        cid, size = buf[p:p + 4], struct.unpack_from('<I', buf, p + 4)[0]
        if cid == tag or (cid == b'LIST' and buf[p + 8:p + 12] == tag): return p
        p = p + 12 if cid == b'LIST' else p + 8 + size + (size & 1)
    return -1
SRC = {1: 320, 3: 2, 5: 15, 7: 260, 9: 323, 11: 261, 13: 268, 15: 269, 17: 272, 19: 273, 21: 274, 23: 275, 25: 321,
       27: 322, 29: 336, 31: 337, 33: 338, 35: 339, 37: 347, 39: 348, 41: 349, 43: 350, 45: 351, 47: 3, 255: 1}
def S(c): return SRC.get(c, 0)
K = 0.10583334
def zone(p, region, ewg, lowKey, highKey, vl, vh, r, dims):
    z = {}
    size = struct.unpack_from('<I', buf, p + 4)[0]
    ewa = find(b'3ewa', p + 12)
    m = ewa - 56
    z['vel'] = [vl, vh]
    mods = {}
    # Per source and destination, the table, break points and invert flag
    # of the first modulation added; later ones add their amounts.
    shapes = {}
    def add(dest, src, amount, table=None, points=None, invert=0, limit=127):
        if src == 0 or amount == 0: return
        if src == 1 and dest in (1, 2): return
        key = (src, dest)
        if key not in mods:
            pts = '-' if points is None else ';'.join(map(str, points[0])) + '/' + ';'.join(map(str, points[1]))
            tab = '-' if table is None or not any(table) else ';'.join(map(str, table))
            shapes[key] = '%d:%s:%s' % (invert, pts, tab)
        mods[key] = max(-limit, min(limit, mods.get(key, 0) + amount))
    ks = kh = 0; rr = 0; rel = 0; sc = 0; scl, sch = 0, 127
    for (t, s, zc, lo, hi) in dims:
        if t == 0x85:
            lart = find(b'lart', region + 12)
            st = (byte(lart + 30) & ~1) // 2; en = byte(lart + 31)
            Z = rnd(lo / 128 * zc); w = (en - st + 1) / zc
            ks = st + rnd(Z * w); kh = rnd((Z + 1) * w) + st - 1
        elif t == 0x84 and hi == 127: rel = 1
        elif t == 0x86: rr = trunc(lo / 128 * s) + 1
        elif t < 0x80: sc, scl, sch = t, lo, hi
    z['switch'] = [ks, kh, rr, rel, sc, scl, sch]
    loops = byte(p + 36)
    start = i16(m + 168)
    ls = le = end = 0
    if m == p:
        # The samples are WAV files, whose loops end on their last frame.
        ls = i32(m + 48); n = i32(m + 52); le = ls + n - 1 if n > 0 else ls
        if loops == 1: end = ls + n
    z['loop'] = [loops, 0 if loops == 0 else 1, 2 if loops else 0] + [max(0, v - r) for v in (start, end, ls, le)]
    b = byte(m + 173)
    q = trunc(b * 1.0158731) if b < 64 else 63 - b
    root = byte(p + 24)
    track = 0 if byte(m + 172) == 1 or lowKey > root + 36 else 1
    F = 1.0 if i16(ewg + 12) == -1 else trunc((96 - i16(ewg + 10)) * 10 / 960)
    A = -60 if byte(p + 31) == 0xFF else i16(p + 30)
    vol = trunc(max(-96, min(12, -(A * F / 10.0))))
    z['tune'] = [root, i16(ewg + 14) + i16(p + 26), track, vol, max(-127, min(127, trunc(q * 1.984375))), i16(ewg + 16)]
    f = byte(m + 196)
    if f & 0x80:
        fa, fd, fr = time(m + 116), time(m + 120), time(m + 128)
        if byte(m + 110):
            o = byte(m + 111); sign = -1 if o & 1 else 1
            vals = [(o >> 1) & 3, (o >> 3) & 3, (o >> 5) & 3]
            fa, fd, fr = [max(0.0, t + sign * v) if v else t for t, v in zip((fa, fd, fr), vals)]
        z['filter'] = [1, byte(m + 200) & 0x7f, '%.4g' % fa, '%.4g' % fd, trunc(i16(m + 126) * 0.127), '%.4g' % fr]
    else:
        z['filter'] = [0]
    z['amp'] = ['%.4g' % time(m + 92), '%.4g' % (350.0 if rel else time(m + 96)), trunc(i16(m + 102) * 0.127),
                '%.4g' % time(m + 104)]
    # Modulations.
    c = byte(m + 177)
    fade = 0
    if c:
        a, b2, c2, d = byte(p + 32), byte(p + 33), byte(p + 34), byte(p + 35)
        flip = 1 if byte(m + 176) & 0x80 else 0
        invert = 0
        if (a, b2, c2, d) == (0, 0, 0, 0): a, b2, c2, d, invert = 0, 127, 127, 127, flip
        L = 127 if flip else 0
        points = ([0, a, b2, c2, d, 127], [L, L, 127 - L, 127 - L, L, L])
        if S(c) == 1:
            fade = d - c2; z['vel'] = [max(vl, a), min(vh, d)]
        else:
            def fader(i):
                if b2 <= i <= c2: return 127
                if i < a or i > d: return 0
                if i < b2: return trunc((i - a) / (b2 - a) * 127)
                return trunc(127 - (i - c2) / (d - c2) * 127)
            add(2, S(c), 127, [fader(i) for i in range(128)], points, invert)
    z['vel'].append(fade)
    for (cb, ob, first) in ((108, 109, 5), (110, 111, 8)):
        cc, o = byte(m + cb), byte(m + ob)
        if cc:
            for k in range(3):
                v = (o >> (1 + 2 * k)) & 3
                table = [trunc(127 - 20 * v * j / 127) if o & 1 else trunc(127 - 20 * v + 20 * v * j / 127)
                         for j in range(128)]
                if v: add(first + k, S(cc), trunc(v * 42.333332), table)
    # The filter LFO (own depth at m+142, controller depth at m+134) of a
    # filter that is on, else the amplitude LFO (m+78, m+86), each as the
    # library names its
    # controller settings: 0 internal, 1 and 2 a controller alone (the
    # wheel, or the foot controller for the filter LFO and the breath
    # controller for the amplitude LFO), 3 and 4 internal with it. With a
    # controller the LFO is written at both depths added, and the
    # controller takes the share of it that its own depth is (the module
    # scales the LFO's depth by 1 - a + a c for the controller's value c),
    # in millionths. Depths here stay below the module's full depth.
    def lfo(own, control, s, other):
        src = {1: 2, 3: 2, 2: other, 4: other}.get(s, 0)
        return (trunc(i16(own) * K) if s in (0, 3, 4) else 0, trunc(i16(control) * K) if src else 0, src)
    def route(dest, o, c, src):
        add(dest, 8, o + c)
        if c and o + c: add(19, src, int(math.floor(c / (o + c) * 1e6 + 0.5)), limit=1 << 31)
    own2, ctl2, src2 = lfo(m + 142, m + 134, byte(m + 178) & 7, 260)
    if f & 0x80 and (own2 or ctl2):
        route(1, own2, ctl2, src2)
    else:
        route(2, *lfo(m + 78, m + 86, byte(m + 179) & 7, 258))
    # The pitch LFO's own depth and its controller's, in cents; the swing is
    # as wide as their sum is far from 0, from the controller's bottom to
    # its top. The LFO's amount is tenths of a cent: the smaller of the two
    # sizes, at least a tenth of a cent, with the own depth's sign; the
    # controller's is its share, in millionths, of what is left above the
    # LFO's d octaves (the module deepens d to d + share (1 - d)) up to the
    # larger size, below 0 when the swing narrows as the controller rises.
    d1 = i16(m + 82); b1 = byte(m + 176); s1 = b1 & 7
    own = d1 if s1 in (0, 3, 4) else 0
    src1 = {1: 2, 3: 2, 2: 3, 4: 3}.get(s1, 0)
    y1 = i16(m + 90) if b1 and src1 else 0
    lo, hi = sorted((abs(own) / 1200, abs(own + y1) / 1200))
    if not y1 or lo >= 1 or lo == hi:
        add(4, 7, own * 10, limit=1 << 31)
    else:
        lfo = (-1 if own < 0 else 1) * max(int(math.floor(lo * 12000 + 0.5)), 1)
        add(4, 7, lfo, limit=1 << 31)
        d = abs(lfo) / 12000
        share = min((hi - d) / (1 - d), 1)
        add(15, src1, int(math.floor((share if abs(own + y1) > abs(own) else -share) * 1e6 + 0.5)), limit=1 << 31)
    cb = byte(m + 197)
    if cb & 0x80:
        a = byte(m + 198)
        add(1, S(cb & 0x7f), (a & 0x7f) if a & 0x80 else 127 - (a & 0x7f))
    # The resonance controller: switched on by bit 6 of the filter LFO's
    # byte, general purpose controller 3..6 (MIDI 18, 19, 80, 81) by bits 4
    # and 5 of the amplitude LFO's, as the library writes them.
    if byte(m + 178) & 0x40: add(24, 256 + (18, 19, 80, 81)[(byte(m + 179) >> 4) & 3], 127)
    kb = byte(m + 201)
    if kb & 0x80 and 127 - (kb & 0x7f): add(1, 6, 127 - (kb & 0x7f))
    vv = 50 if c == 0xFF else 90
    # The velocity lowers a filter's cutoff from the byte's, which a note at
    # full velocity plays: a downward modulation.
    vc = -90 if f & 0x80 else 0
    cc, o = byte(m + 108), byte(m + 109)
    if cc:
        for k in range(3):
            v = (o >> (1 + 2 * k)) & 3
            add(5 + k, S(cc), -v if o & 1 else v)
    z['vel'] += [vv, vc]
    z['mods'] = sorted('%d>%d:%d' % (k[0], k[1], v) for k, v in mods.items() if v)
    z['tables'] = sorted('%d>%d:%s' % (k[0], k[1], shapes[k]) for k, v in mods.items() if v)
    # Velocity curves: codes 5 to 9 are straight lines; the others are the
    # converter's own, of which only the range is known.
    def curve(code, depth):
        lines = {5: (1, 0), 6: (0.68503934, 0.31496063), 7: (0.52755904, 0.47244096),
                 8: (0.37007874, 0.62992126), 9: (0.21259843, 0.78740156)}
        if code not in lines: return None
        sl, of = lines[code]
        return [x + depth * 0.007874016 * (1 - x) for x in (i / 127 * sl + of for i in range(128))]
    z['curves'] = [curve(byte(m + 160), byte(m + 162)) if c != 0xFF else '-',
                   curve(byte(m + 202), 0) if f & 0x80 else '-']
    return z

dump = subprocess.run(['gigdump', gig], capture_output=True, text=True).stdout
shown = {}
inst = reg = -1
pool, instruments, dims = [], [], {}
for line in dump.splitlines():
    mi = re.match(r'\s+Instrument (\d+)\) "(.*)",', line)
    mr = re.match(r'\s+Region (\d+)\)', line)
    md = re.match(r'\s+Dimension Region (\d+)\)', line)
    ms = re.match(r'\s+Sample (\d+)\) "(.*)", Group', line)
    mdim = re.match(r'\s+Dimension\[(\d+)\]: Type=(\w+), Bits=(\d+), Zones=(\d+)', line)
    if ms: pool.append(ms.group(2))
    elif mi: inst = int(mi.group(1)) - 1; instruments.append(mi.group(2))
    elif mr: reg = int(mr.group(1)) - 1; dims[(inst, reg)] = []
    elif mdim: dims[(inst, reg)].append((mdim.group(2), 1 << int(mdim.group(3))))
    elif md: key = (inst, reg, int(md.group(1)) - 1); shown[key] = {}
    elif 'KeyRange=' in line: shown[(inst, reg)] = re.search(r'KeyRange=(\d+)-(\d+)', line).groups()
    if md is None and inst >= 0 and 'UnityNote=' in line:
        shown[key].update(dict(re.findall(r'(UnityNote|FineTune)=(-?\d+)', line)))
        shown[key]['name'] = re.search(r'Sample: "(.*)", \d+Hz', line).group(1)
    if 'EG1Attack=' in line:
        shown[key].update(dict(re.findall(r'(EG1Attack|EG1Release)=([-\d.e+]+)s', line)))
        shown[key]['EG1Sustain'] = re.search(r'EG1Sustain=(\d+)', line).group(1)
    if 'VelocityUpperLimit=' in line:
        shown[key]['VelocityUpperLimit'] = int(re.search(r'VelocityUpperLimit=(\d+)', line).group(1))
        shown[key]['limits'] = [int(v) for v in re.findall(r'\[\d\]=(\d+)', line)]
names = open(sys.argv[3]).read().splitlines()
if instruments != [n[2:] for n in names if n[0] == 'I'] or pool != [n[2:] for n in names if n[0] == 'S']:
    print('names', instruments, pool, names)
# The velocity range the dump gives dimension region d: its velocity zone's
# upper limit (version 3 per dimension region; version 2 its own or, when
# 0, an even split), from the previous zone's limit + 1.
def velocity(i, r, d):
    ds = dims.get((i, r), [])
    at = [k for k, (t, s) in enumerate(ds) if t == 'VELOCITY']
    if not at: return (0, 127)
    j = at[-1]
    below = 1
    for t, s in ds[:j]: below *= s
    s = ds[j][1]
    e = d // below % s
    g = shown[(i, r, d)]
    if version == 3: high = g['limits'][j]
    else: high = g['VelocityUpperLimit'] or (e + 1) * (128 // s) - 1
    return (0 if e == 0 else velocity(i, r, d - below)[1] + 1, high)
version = int(sys.argv[4])
# What the test writer gives: instrument fine tunes, and the loops
# (start, length) of dimension regions that have one.
TUNE = [5, 0]
LOOPS = {**{(0, 0, d): (40 + 10 * d, 100 + d) for d in range(4)}, **{(0, 2, d): (5, 50) for d in range(4)}}
import numpy as np
# The region walk from the "3lnk" and "3prg" bytes: per region the zones
# (key range, velocity range, the low and high of each used dimension, the
# wave) its dimension regions give. A dimension region's fields lie from
# its "3ewa" chunk - 56, as in a list with one loop record.
def base(lst):
    ewa = find(b'3ewa', lst + 12)
    return ewa - 56
def walk(region, S):
    lk, hk = byte(region + 20), byte(region + 22)
    if hk < lk: lk, hk = hk, lk
    lnk = find(b'3lnk', region + 12)
    n = i32(lnk + 8)
    c, v = 1, 8
    recs = []
    for k in range(S):
        rec = lnk + 12 + 8 * k
        t, bits = byte(rec), byte(rec + 1)
        if t == 0x82:
            c = 2 ** bits
            if v == 8: v = k
        if t != 0: recs.append((t, 2 ** bits, i32(rec + 4) if S == 8 else 2 ** bits, byte(rec + 4)))
    used = [1] * n
    if S == 8:
        R = 1
        for t, sl, zc, zb in recs:
            for blk in range(0, n, R * sl):
                for k in range(R * zb, R * sl):
                    if blk + k < n: used[blk + k] = 0
            R *= sl
    prg = find(b'3prg', lnk)
    first = prg + 12
    stride = i32(first + 4) + 8
    lists = [first + d * stride for d in range(n)]
    T = []
    prod = 1
    for t, sl, zc, zb in recs:
        T.append(prod); prod *= sl
    tv = max(n // c, 1)
    for j, (t, sl, zc, zb) in enumerate(recs):
        if t == 0x82: tv = T[j]
    def vhigh(a, e):
        if S == 8: return byte(base(lists[a]) + 204 + v)
        st = byte(base(lists[a]) + 188)
        return st if st else (e + 1) * (128 // c) - 1
    def vlow(a, e):
        if e == 0: return 0
        u = 0 if S == 8 else byte(base(lists[a - tv]) + 188)
        return min(u + 1, 127) if u else vhigh(a - tv, e - 1) + 1
    lows, highs = [0] * len(recs), [-1] * len(recs)
    zones = {}
    vl, vh = 0, 127
    for d in range(n):
        if recs and recs[0][0] == 0x80 and d % 2: continue
        if c > 1:
            a, e = d - d % tv, d // tv % c
            vl, vh = vlow(a, e), vhigh(a, e)
        if vh < vl: continue
        for j, (t, sl, zc, zb) in enumerate(recs):
            if d % T[j]: continue
            e = d % (T[j] * sl) // T[j]
            if e == 0: highs[j] = -1
            lows[j] = highs[j] + 1
            highs[j] = byte(base(lists[d]) + 204 + j) if S == 8 else \
                int(np.float32(128.0) / np.float32(sl) * np.float32(e + 1) - np.float32(1.0))
        w = i32(lnk + 12 + 8 * S + 4 * d)
        if w < 0 or not used[d]: continue
        zones[d] = dict(p=lists[d], keys=(lk, hk), vel=(vl, vh), w=w,
                        dims=[(t, sl, zc, min(max(lows[j], 0), 127), min(max(highs[j], 0), 127))
                              for j, (t, sl, zc, zb) in enumerate(recs)])
    return zones
modelled = {}
covered = set()
lines = sys.stdin.read().splitlines()
for line in lines:
    if line.startswith('region '):
        i, r, pos, ewg_, slots = [int(x) for x in line.split()[1:]]
        for d, z in walk(pos, slots).items(): modelled[(i, r, d)] = z
seen = set()
for line in lines:
    if line.startswith('region '): continue
    head, mapped = line.split(' | ')
    f = [int(x) for x in head.split()]
    i, r, d, p, region, ewg, lowKey, highKey, vl, vh, w, rel = f[:12]
    rest = f[12:]
    n = len(rest) // 5
    ours_walk = dict(p=p, keys=(lowKey, highKey), vel=(vl, vh), w=w,
                     dims=[tuple(rest[k * 5:k * 5 + 5]) for k in range(n)])
    seen.add((i, r, d))
    m_ = modelled.get((i, r, d))
    if m_ != ours_walk:
        print('walk', i, r, d, '\n  ours  ', ours_walk, '\n  model ', m_)
        continue
    dims_ = m_['dims']
    z = zone(p, region, ewg, lowKey, highKey, vl, vh, rel, dims_)
    expected = ' '.join('%s=%s' % (k, ','.join(map(str, z[k]))) for k in ('vel', 'switch', 'loop', 'tune', 'filter', 'amp', 'mods', 'tables'))
    covered.update('table' for t in z['tables'] if not t.endswith(':-'))
    covered.update('points' for t in z['tables'] if ':-:' not in t)
    ours_curves = mapped.split(' curves=')[1].split(',')
    mapped = mapped.split(' curves=')[0]
    if expected != mapped:
        print('model', i, r, d, '\n  ours  ', mapped, '\n  model ', expected)
    for k, (want, got) in enumerate(zip(z['curves'], ours_curves)):
        if want == '-' or got == '-':
            if want != got: print('curve', i, r, d, k, want, got)
            continue
        values = [float(x) for x in got.split(';')]
        if want is not None: covered.add('line')
        if len(values) != 128 or not all(0 <= x <= 1 for x in values) or \
                (want is not None and max(abs(a - b) for a, b in zip(want, values)) > 1e-6):
            print('curve', i, r, d, k, want, values)
    g = shown.get((i, r, d), {})
    keys = shown.get((i, r))
    ours = dict(kv.split('=') for kv in mapped.split(' '))
    loop = [int(v) for v in ours['loop'].split(',')]
    start, length = LOOPS.get((i, r, d), (0, 0))
    checks = [(keys, (str(lowKey), str(highKey))), (int(g.get('UnityNote', -1)), z['tune'][0]),
              (float(g.get('EG1Attack', -1)), float(z['amp'][0])), (float(g.get('EG1Release', -1)), float(z['amp'][3])),
              (trunc(int(g.get('EG1Sustain', -1)) * 0.127), z['amp'][2]),
              (int(g.get('FineTune', -9999)) + TUNE[i], int(ours['tune'].split(',')[1])),
              (velocity(i, r, d), (vl, vh)),
              (g.get('name'), pool[w] if 0 <= w < len(pool) else None),
              ((1 if length else 0, max(0, start - rel), max(0, start + length - 1 - rel)) if length else (0,),
               tuple(loop[1:2] + loop[5:7]) if loop[1] else (0,))]
    for k, (a, b) in enumerate(checks):
        if (abs(a - b) > 0.002 * max(1.0, abs(a))) if isinstance(a, float) else a != b:
            print('dump', i, r, d, k, a, b)
for key in sorted(set(modelled) - seen):
    print('walk', key, 'missing', modelled[key])
if covered != {'line', 'table', 'points'}:
    print('covered only', sorted(covered))
print('checked')
)py";

// Writes a zone as one line of "name=values" groups. The python model builds the same text from
// the raw bytes and compares everything before " curves=" as a string, so the order of groups and
// values, the separators and the number formats must stay in step with the script.
std::string Fields(const CVantrelStruct& z)
{
    const auto join = [](std::initializer_list<std::string> items) {
        std::string text;
        for (const std::string& item : items)
            text += (text.empty() ? "" : ",") + item;
        return text;
    };
    // Integers print bare, but a floating-point value would get six decimals, which the model's
    // whole numbers lack. Fields cast to int at the call, such as the volume, are cast for that
    // reason.
    const auto num = [](auto v) { return std::to_string(v); };
    // Four significant digits, in the same format the script uses: 350.0 prints as "350" on both
    // sides, and the small difference between float and double rarely reaches the text.
    const auto g = [](float v) {
        char text[32];
        std::snprintf(text, sizeof(text), "%.4g", double(v));
        return std::string(text);
    };
    const CWAVFileInfo& s = z.sample;
    // Low, high, fade, then the velocity's effect on volume and on cutoff. A zone without
    // crossfade and filter over the full range gives "vel=0,127,0,90,0".
    std::string line = "vel=" + join({num(s.lowVelocity), num(s.highVelocity), num(z.fadeLowVelo), num(z.velocityToVolume),
                                      num(z.velocityToCutoff)});
    line += " switch=" + join({num(z.keySwitchLow), num(z.keySwitchHigh), num(z.cycleMode), num(int(z.releaseTrigger)),
                               num(z.startController), num(z.startControllerLow), num(z.startControllerHigh)});
    // A single loop from 40 with length 100, with no start offset and no release offset, gives
    // "loop=1,1,2,0,140,40,139": the sample ends just after the loop's last frame. The script
    // later picks loop count, start and end out of this group by position.
    line += " loop=" + join({num(s.loopOn), num(s.loopCount), num(s.loopMode), num(s.sampleStart), num(s.sampleEnd),
                             num(s.loopStart), num(s.loopEnd)});
    line += " tune=" + join({num(s.rootKey), num(s.fineTune), num(z.keyTracking), num(int(z.zoneVolume)), num(z.zonePan),
                             num(int(z.pitchBendUp))});
    // A filter that is off is reduced to "0", so leftover envelope values cannot cause a mismatch.
    // The cutoff is not printed, as the model does not work it out; an edge case above pins it.
    line += " filter=" + (z.filterOn ? join({"1", num(z.filterResonance), g(z.filterAttack), g(z.filterDecay),
                                             num(z.filterSustain), g(z.filterRelease)})
                                     : std::string("0"));
    line += " amp=" + join({g(z.ampAttack), g(z.ampDecay), num(z.ampSustain), g(z.ampRelease)});
    std::vector<std::string> mods;
    for (int i = 0; i < z.UsedModulations(); ++i) {
        const CMod& m = z.modulations[std::size_t(i)];
        // Written as "source>destination:amount", for example "260>2:127". Modulations with amount
        // 0 are left out, as the model leaves them out too.
        if (m.amount != 0)
            mods.push_back(num(m.source) + ">" + num(m.destination) + ":" + num(m.amount));
    }
    // The zone may store its modulations in any order. Both sides sort the finished texts, so
    // "10>..." comes before "2>..." here and in python alike.
    std::sort(mods.begin(), mods.end());
    line += " mods=";
    for (std::size_t i = 0; i < mods.size(); ++i)
        line += (i ? "," : "") + mods[i];

    // Per modulation its invert flag, break points and table ("-" for none).
    const auto list = [](const auto& values) {
        // Values within a list are parted by semicolons, because commas already part the
        // modulations.
        std::string text;
        for (const auto v : values)
            text += (text.empty() ? "" : ";") + std::to_string(v);
        return text;
    };
    std::vector<std::string> shapes;
    // Walks the same modulations with the same test for amount 0, so "tables" describes exactly
    // the ones listed in "mods".
    for (int i = 0; i < z.UsedModulations(); ++i) {
        const CMod& m = z.modulations[std::size_t(i)];
        if (m.amount == 0)
            continue;
        // One nonzero coordinate is enough to count as having break points. A crossfade's points
        // end at x = 127, so they are recognised even when its first points are 0.
        const bool points = std::any_of(m.pointX.begin(), m.pointX.end(), [](int v) { return v != 0; }) ||
                            std::any_of(m.pointY.begin(), m.pointY.end(), [](int v) { return v != 0; });
        // A table of zeros counts as none; the model writes "-" for it as well.
        const bool table = std::any_of(m.table.begin(), m.table.end(), [](int v) { return v != 0; });
        // The parts are invert flag, points and table. A crossfade over 10, 20, 100, 120 without
        // flip has the points "0;10;20;100;120;127/0;0;127;127;0;0". The script looks for ":-:" to
        // see whether a modulation had points, so the placeholder must stay a single dash.
        shapes.push_back(num(m.source) + ">" + num(m.destination) + ":" + num(int(m.invertAmount)) + ":" +
                         (points ? list(m.pointX) + "/" + list(m.pointY) : std::string("-")) + ":" +
                         (table ? list(m.table) : std::string("-")));
    }
    std::sort(shapes.begin(), shapes.end());
    line += " tables=";
    for (std::size_t i = 0; i < shapes.size(); ++i)
        line += (i ? "," : "") + shapes[i];

    const auto curve = [](bool used, const std::array<double, 128>& values) {
        if (!used)
            return std::string("-");
        std::string text;
        for (const double v : values) {
            char number[32];
            // Nine decimals leave room below the tolerance of one millionth with which the script
            // compares curve values.
            std::snprintf(number, sizeof(number), "%.9f", v);
            text += (text.empty() ? "" : ";") + std::string(number);
        }
        return text;
    };
    // The curves come last because the script cuts the line at " curves=". They are compared
    // number by number, the rest as text.
    line += " curves=" + curve(z.velocityToVolumeUseCurve != 0, z.velocityVolumeCurve) + "," +
            curve(z.velocityToCutoffUseCurve != 0, z.velocityCutoffCurve);
    return line;
}

class GigaMappingModel : public ::testing::TestWithParam<int> {};

// Three views of a file have to agree: the converter's, a model in python and the dump tool's. The
// test writes the file, saves the instrument list's raw bytes, and emits one line per region and
// one per mapped zone. The script walks the regions on its own, derives every field again and
// prints a line for each disagreement, so a lone closing word means success.
TEST_P(GigaMappingModel, EveryZoneAgreesWithTheModelAndTheDumpTool)
{
    ScratchFolder scratch;
    const std::string gig = scratch.Os("m.gig");
    RunCommand(std::string(GIG_TEST_WRITER) + " '" + gig + "' " + std::to_string(GetParam()) + " mapping");
    GigaFileInfo info;
    const std::u16string path = U(gig);
    ReadGigaInstrumentList(path, info);
    ReadGiga(path, info);
    std::vector<int32_t> offsets;
    GetGigaReleaseStartOffsets(path, info, offsets);
    const ByteBuffer& list = info.instrumentList;
    // All positions written below are offsets into this buffer, so the model can read the same
    // bytes at the same places.
    WriteBytes(scratch.Os("list.bin"), std::string(reinterpret_cast<const char*>(list.Data()), std::size_t(list.Size())));
    // Every pool index gets a file name, since MapGigaZone makes no zone for a sample without one.
    FileTable table(std::size_t(info.poolEntryCount));
    for (std::size_t i = 0; i < table.size(); ++i)
        table[i] = {u"/s/" + U(std::to_string(i)) + u".wav", u"S", U(std::to_string(i)), u"0"};

    std::string lines;
    int zones = 0;
    const std::vector<int32_t> instruments = GigaInstrumentPositions(info);
    for (std::size_t i = 0; i < instruments.size(); ++i) {
        // One such chunk serves all regions of the instrument, so it is searched for once, from
        // the instrument's position on.
        const int32_t ewg = int32_t(FindChunk(list, u"3ewg", instruments[i]));
        const std::vector<int32_t> regions = GigaRegionPositions(list, instruments[i]);
        for (std::size_t r = 0; r < regions.size(); ++r) {
            // Written for every region, also for one that yields no zone. The script does its own
            // walk from these lines and reports a zone that it finds and the converter does not.
            lines += "region " + std::to_string(i) + " " + std::to_string(r) + " " + std::to_string(regions[r]) + " " +
                     std::to_string(ewg) + " " + std::to_string(info.slotCount) + "\n";
            // The last three arguments ask for the whole region in a single pass: no split by
            // keyboard slot, pass 0 of 1.
            const GigaRegionZones walk = ReadGigaRegionZones(list, regions[r], info.slotCount, false, 0, 1);
            for (const GigaDimensionZone& z : walk.zones) {
                GigaZoneSource source{list, z.list, regions[r], ewg, table,
                                      walk.lowKey, walk.highKey, z.lowVelocity, z.highVelocity, z.poolIndex,
                                      walk.dimensions, z.low, z.high, offsets,
                                      FindGigaKeyRangeList(list, regions[r])};
                CVantrelStruct zone;
                ASSERT_EQ(MapGigaZone(zone, source), 2);
                ++zones;
                // The script reads the first twelve numbers by position: instrument, region,
                // dimension region, list, region position, "3ewg" position, two keys, two
                // velocities, pool index and release offset. A new number belongs behind them or
                // needs a change in the script.
                lines += std::to_string(i) + " " + std::to_string(r) + " " + std::to_string(z.index) + " " +
                         std::to_string(z.list) + " " + std::to_string(regions[r]) + " " + std::to_string(ewg) + " " +
                         std::to_string(walk.lowKey) + " " + std::to_string(walk.highKey) + " " +
                         std::to_string(z.lowVelocity) + " " + std::to_string(z.highVelocity) + " " +
                         std::to_string(z.poolIndex) + " " + std::to_string(offsets[std::size_t(z.poolIndex)]);
                // Five numbers per dimension follow: type, slots, zones, low and high. The script
                // recovers the number of dimensions by dividing the rest by five.
                for (int j = 0; j < walk.dimensions.count; ++j)
                    for (const int32_t v : {walk.dimensions.type[std::size_t(j)], walk.dimensions.slots[std::size_t(j)],
                                            walk.dimensions.zones[std::size_t(j)], z.low[std::size_t(j)],
                                            z.high[std::size_t(j)]})
                        lines += " " + std::to_string(v);
                // The script splits the line at " | ", so this separator must not turn up in the
                // fields.
                lines += " | " + Fields(zone) + "\n";
            }
        }
    }
    // Guards against a walk that finds too little: few zones would also mean few comparisons.
    EXPECT_GE(zones, 14);
    scratch.Write("zones.txt", lines);
    scratch.Write("model.py", MappingModelScript);
    std::vector<std::u16string> instrumentNames, groupNames, sampleNames;
    // Placed after the last use of list, which refers into the info object handed over here.
    ReadGigaNames(path, info, GigaInstrumentNames | GigaSampleNames, instrumentNames, groupNames, sampleNames);
    // The letter and the space in front tell instruments from samples; the script strips these two
    // characters before it compares the names with the dump.
    std::string names;
    for (const std::u16string& name : instrumentNames)
        names += "I " + N(name) + "\n";
    for (const std::u16string& name : sampleNames)
        names += "S " + N(name) + "\n";
    scratch.Write("names.txt", names);
    // The order of arguments is fixed by the script: instrument list, sampler file, names,
    // version. The zone lines arrive on standard input.
    const std::string verdict = RunCommand("/usr/bin/python3 '" + scratch.Os("model.py") + "' '" + scratch.Os("list.bin") +
                                           "' '" + gig + "' '" + scratch.Os("names.txt") + "' " +
                                           std::to_string(GetParam()) + " < '" + scratch.Os("zones.txt") + "'");
    // Mismatches print before the closing word, and so does a note when no straight velocity
    // curve, table or break points were met, so a file that stops exercising these also fails. The
    // zone lines are attached for diagnosis.
    EXPECT_EQ(verdict, "checked\n") << lines;
}

INSTANTIATE_TEST_SUITE_P(Versions, GigaMappingModel, ::testing::Values(2, 3));

// Maps the one dimension region of the first region of every instrument of
// a file the library wrote in the shape, handing each instrument's name and
// zone to the check.
void MapFirstZones(const std::string& shape, int version,
                   const std::function<void(const std::string&, const CVantrelStruct&)>& check)
{
    ScratchFolder scratch;
    const std::string gig = scratch.Os("r.gig");
    // The shape is a word passed through to the writer program, which chooses the set of
    // instruments it writes.
    RunCommand(std::string(GIG_TEST_WRITER) + " '" + gig + "' " + std::to_string(version) + " " + shape);
    GigaFileInfo info;
    const std::u16string path = U(gig);
    ReadGigaInstrumentList(path, info);
    ReadGiga(path, info);
    std::vector<std::u16string> names, groups, samples;
    ReadGigaNames(path, info, GigaInstrumentNames, names, groups, samples);
    // Release offsets of zero keep sample and loop positions out of what the callers look at.
    const std::vector<int32_t> offsets(std::size_t(info.poolEntryCount), 0);
    // All pool indexes share one file entry, which is enough for the mapping to accept them.
    const FileTable table(std::size_t(info.poolEntryCount), {u"/s/0.wav", u"S", u"0", u"0"});
    const ByteBuffer& list = info.instrumentList;
    const std::vector<int32_t> instruments = GigaInstrumentPositions(info);
    // Names and positions are matched by index below, so their counts must agree first.
    ASSERT_EQ(names.size(), instruments.size());
    for (std::size_t i = 0; i < instruments.size(); ++i) {
        SCOPED_TRACE(N(names[i]));
        // Takes the first region without asking for a count, so a shape used here must give every
        // instrument at least one region.
        const int32_t region = GigaRegionPositions(list, instruments[i])[0];
        const GigaRegionZones walk = ReadGigaRegionZones(list, region, info.slotCount, false, 0, 1);
        // Exactly one zone is required before the first is taken; a second one would otherwise go
        // unnoticed.
        ASSERT_EQ(walk.zones.size(), 1u);
        const GigaDimensionZone& z = walk.zones[0];
        GigaZoneSource source{list, z.list, region, int32_t(FindChunk(list, u"3ewg", instruments[i])), table,
                              walk.lowKey, walk.highKey, z.lowVelocity, z.highVelocity, z.poolIndex,
                              walk.dimensions, z.low, z.high, offsets, FindGigaKeyRangeList(list, region)};
        CVantrelStruct zone;
        // A failed ASSERT leaves just this helper, not the test that called it. The callers
        // therefore count the zones they were handed and compare the count at the end.
        ASSERT_EQ(MapGigaZone(zone, source), 2);
        // Instruments are handed over in file order, on which the callers' case tables rely.
        check(N(names[i]), zone);
    }
}

// The filter resonance controller as the library writes it: each of the
// four general purpose controllers becomes its MIDI controller (18, 19, 80,
// 81), whatever the LFO settings that share the controller's bytes; without
// one the resonance is not modulated.
TEST(GigaMapping, ResonanceControllersAreTheOnesTheFileNames)
{
    // The sources are 256 plus the MIDI controller number: 18, 19, 80 and 81 give 274, 275, 336
    // and 337. The last two cases set other bits in the shared bytes and must still give the same
    // source as their plain counterparts.
    const struct {
        const char* instrument;
        int source; // 0: no resonance modulation
    } cases[] = {{"None", 0},   {"Gp3", 274}, {"Gp4", 275}, {"Gp5", 336}, {"Gp6", 337},
                 {"Gp3FilterLfoSynced", 274}, {"Gp5AmpLfoBusy", 336}};
    for (const int version : {2, 3}) {
        SCOPED_TRACE(version);
        // Starts again for each version, since the same instruments are written for both.
        std::size_t next = 0;
        MapFirstZones("resonance", version, [&](const std::string& name, const CVantrelStruct& zone) {
            // Returns from the lambda alone, which is enough to keep the table from being read
            // past its end when the file holds more instruments than cases.
            ASSERT_LT(next, std::size(cases));
            const auto& c = cases[next++];
            EXPECT_EQ(name, c.instrument);
            // Gathers all modulations of the resonance and not just the first, so a doubled one
            // fails the comparison too.
            std::vector<std::pair<int, int>> resonance;
            for (int k = 0; k < zone.UsedModulations(); ++k)
                if (zone.modulations[std::size_t(k)].destination == 24)
                    resonance.emplace_back(zone.modulations[std::size_t(k)].source,
                                           zone.modulations[std::size_t(k)].amount);
            if (c.source == 0)
                EXPECT_TRUE(resonance.empty());
            else
                EXPECT_EQ(resonance, (std::vector<std::pair<int, int>>{{c.source, 127}}));
        });
        // Catches the opposite mismatch: fewer instruments than cases, or a helper that returned
        // early.
        EXPECT_EQ(next, std::size(cases));
    }
}

// The written depth of a filter LFO that swings the cutoff (Hz) by the
// cents either way, as an amount of the writer's (1,270 the whole
// normalised cutoff): half the distance along the engine's curve between
// the cutoffs at the two excursions. Where one of them lies beyond an end
// of the curve, the swing need only reach that end: the depth is the
// other side's distance from the written cutoff (the first thousandth at
// or above the zone's), and at least the distance to that end.
int GigaCutoffLfoAmount(int hertz, int cents)
{
    // Cents are a ratio: 1200 double the frequency, so 400 cents multiply it by 2^(1/3), about
    // 1.26, on the way up and divide it by the same on the way down.
    const double up = hertz * std::exp2(cents / 1200.0), down = hertz * std::exp2(-cents / 1200.0);
    // Rounds the position up to a thousandth. The tiny subtraction keeps a position that is
    // already a whole thousandth from being lifted to the next one by floating-point noise:
    // 250.0000000001 stays 250.
    const double written = std::ceil(LowpassCurvePosition(hertz) * 1000.0 - 1e-9) / 1000.0;
    double depth = (LowpassCurvePosition(up) - LowpassCurvePosition(down)) / 2.0;
    // Past the upper end the half distance would be too small, as the curve position stops there.
    // The larger of the downward distance and the way up to 1 is taken, so the swing still covers
    // the whole lower side.
    if (up >= LowpassCurveHertz(1.0))
        depth = std::max(written - LowpassCurvePosition(down), 1.0 - written);
    else if (down <= LowpassCurveHertz(0.0))
        depth = std::max(LowpassCurvePosition(up) - written, written);
    // A depth of 0.1 of the curve gives 127. Rounding goes to the nearest whole amount.
    return static_cast<int>(std::lround(depth * 1270.0));
}

// The controller settings of the filter and the amplitude LFO as the
// library writes them (0 internal, 1 the wheel, 2 the foot controller for
// the filter LFO and the breath controller for the amplitude LFO, 3 and 4
// internal with the one or the other): the second LFO routes to the
// cutoff, or to the volume, once, at the depths the setting takes added,
// and runs at that LFO's frequency. The setting's controller takes its
// share of that depth, the part its own depth is of it (millionths), so
// that the LFO swings by the own depth alone at the controller's bottom.
// On the volume each depth of 400 cents is an amount of 42, 800 one of 84;
// on the cutoff a depth swings the zone's cutoff by its cents either way
// along the engine's curve.
TEST(GigaMapping, LfoControllerSettingsTakeTheDepthsTheyName)
{
    // Shares are in millionths. Where the own depth and the controller's are equal, 42 of 84 for
    // the volume, the controller's share is 500000; where the controller supplies the whole depth
    // it is 1000000.
    constexpr int Wheel = 2, Breath = 258, Foot = 260, Whole = 1000000, Half = 500000;
    // A volume depth of 400 cents gives 400 * 0.10583334 = 42.33, cut to 42. Two such depths are
    // cut first and then added, giving 84, and a single 800 gives 84.67, cut to 84 as well. The
    // cases stand in the file's instrument order.
    const struct {
        const char* instrument;
        int destination; // 0: no routing of the second LFO
        // The amount on the volume; on the cutoff the cents at the
        // controller's top and the own cents.
        int amount, controller, share;
        float hertz;
        // Used for the cutoff cases alone. Where ownCents is neither 0 nor equal to cents, the
        // share in the table is a placeholder that the check below replaces.
        int cents = 0, ownCents = 0;
    } cases[] = {
        {"Still", 0, 0, 0, 0, 0.0f},
        {"FilterInternal", ModDestinationCutoff, 0, 0, 0, 4.0f, 400, 400},
        {"AmpInternal", ModDestinationVolume, 42, 0, 0, 2.5f},
        {"FilterWheel", ModDestinationCutoff, 0, Wheel, Whole, 4.0f, 400, 0},
        {"AmpWheel", ModDestinationVolume, 42, Wheel, Whole, 2.5f},
        {"FilterFoot", ModDestinationCutoff, 0, Foot, Whole, 4.0f, 400, 0},
        {"AmpBreath", ModDestinationVolume, 42, Breath, Whole, 2.5f},
        {"FilterInternalWheel", ModDestinationCutoff, 0, Wheel, 0, 4.0f, 800, 400},
        {"AmpInternalWheel", ModDestinationVolume, 84, Wheel, Half, 2.5f},
        {"FilterInternalFoot", ModDestinationCutoff, 0, Foot, 0, 4.0f, 800, 400},
        {"AmpInternalBreath", ModDestinationVolume, 84, Breath, Half, 2.5f},
        {"FilterDeep", ModDestinationCutoff, 0, 0, 0, 4.0f, 800, 800},
        {"AmpDeep", ModDestinationVolume, 84, 0, 0, 2.5f},
        // The flip turns the whole swing over, the controller's part with
        // it: the controller still deepens it as it rises.
        {"AmpInternalBreathFlipped", ModDestinationVolume, -84, Breath, Half, 2.5f},
        // A filter that is off leaves the second LFO to the amplitude LFO.
        {"AmpBesideFilterOff", ModDestinationVolume, 42, 0, 0, 2.5f},
    };
    std::size_t next = 0;
    MapFirstZones("lfodepths", 3, [&](const std::string& name, const CVantrelStruct& zone) {
        ASSERT_LT(next, std::size(cases));
        const auto& c = cases[next++];
        EXPECT_EQ(name, c.instrument);
        // The second LFO's routings (destination, amount, control source)
        // and the shares of its depth (source, amount).
        std::vector<std::array<int, 3>> routings, expectedRoutings;
        std::vector<std::array<int, 2>> shares, expectedShares;
        for (int k = 0; k < zone.UsedModulations(); ++k) {
            const CMod& mod = zone.modulations[std::size_t(k)];
            if (mod.source == 8)
                routings.push_back({mod.destination, mod.amount, mod.controlSource});
            if (mod.destination == ModDestinationSecondLfoDepthShare)
                shares.push_back({mod.source, mod.amount});
            // One LFO at the whole depth: no depth added to it.
            EXPECT_NE(mod.destination, ModDestinationSecondLfoDepth);
        }
        // Copies, because a cutoff case's expected numbers depend on the cutoff of the zone at
        // hand and cannot stand in the table.
        int amount = c.amount, share = c.share;
        if (c.destination == ModDestinationCutoff) {
            amount = GigaCutoffLfoAmount(zone.filterCutoff, c.cents);
            // The curve is not linear in cents, so half the cents need not be half the amount. The
            // controller's share is what remains when the own depth's amount is taken out of the
            // amount for both: 1 - own / both. At the controller's bottom the own depth is then
            // left.
            if (c.ownCents != c.cents && c.ownCents != 0)
                share = static_cast<int>(
                    std::lround((1.0 - double(GigaCutoffLfoAmount(zone.filterCutoff, c.ownCents)) / amount) * 1e6));
        }
        // The zero at the end demands that the routing itself has no control source; the
        // controller acts through the depth share instead.
        if (c.destination != 0)
            expectedRoutings.push_back({c.destination, amount, 0});
        if (c.controller != 0)
            expectedShares.push_back({c.controller, share});
        EXPECT_EQ(routings, expectedRoutings);
        EXPECT_EQ(shares, expectedShares);
        // Without a routing the second LFO's frequency has no bearing, so it is not checked then.
        if (c.destination != 0) {
            EXPECT_NEAR(zone.lfos[1].frequency, c.hertz, 0.01f);
        }
    });
    EXPECT_EQ(next, std::size(cases));
}

// The pitch LFO's flip is bit 0 of the flags that end the extension chunk
// of a dimension region's list; the other bits are kept for later use and
// turn nothing. A list of the sample record, the parameters and that
// chunk, the pitch LFO at 100 cents of its own: its swing, in the writer's
// tenths of a cent, runs the other way when flipped.
TEST(GigaMapping, OnlyTheFlipBitOfTheExtensionFlagsFlipsThePitchLfo)
{
    // The parameters take 8 + 144 bytes from 56, so the extension chunk starts at 208; with its 8
    // + 28 bytes the list ends at 244.
    constexpr int32_t Ewa = 56, Extension = 208, End = 244;
    const struct {
        int flags; // -1: no extension chunk
        int amount;
    } cases[] = {{-1, 1000}, {0, 1000}, {1, -1000}, {2, 1000}, {3, -1000}, {0x80, 1000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        SmallRegion r; // for its chunk helper; the list is a buffer of its own
        // Drops the helper's usual layout: the list starts at 0 here and no region surrounds it.
        r.buffer.Allocate(End);
        // The list's size alone tells whether the extension belongs to it: 200 without, 236 with.
        // The buffer keeps its 244 bytes in both cases.
        r.Chunk(0, "LIST", (c.flags < 0 ? Extension : End) - 8, "3ewl");
        r.Chunk(12, "wsmp", 36);
        r.Chunk(Ewa, "3ewa", 144);
        r.buffer.PutInt16LE(82, 100); // the pitch LFO's own depth; its controller byte 0: internal
        if (c.flags >= 0) {
            r.Chunk(Extension, "LSDE", 28);
            // The flags are the last four bytes of the 28-byte chunk, so their low byte lies 24
            // bytes into its data, at offset 240.
            r.Byte(Extension + 8 + 24, c.flags);
        }
        CVantrelStruct zone;
        // The modulations are mapped directly, so neither a sample file nor a region is needed.
        ASSERT_EQ(MapGigaModulations(zone, r.buffer, 0, 0), 2);
        const CMod* vibrato = nullptr;
        // Looks for the pair of source 7 and destination 4, which is the pitch LFO on pitch; other
        // modulations of the zone are passed over.
        for (int k = 0; k < zone.UsedModulations(); ++k)
            if (zone.modulations[std::size_t(k)].source == 7 && zone.modulations[std::size_t(k)].destination == 4)
                vibrato = &zone.modulations[std::size_t(k)];
        ASSERT_NE(vibrato, nullptr);
        // 100 cents are 1000 tenths. Flags of 3 have bit 0 set and flip the sign, while 2 and 0x80
        // leave it as it is.
        EXPECT_EQ(vibrato->amount, c.amount);
    }
}

// The walk logs its steps; a version 3 dimension limit above 127 (a byte
// of the file) is kept at 127, and so is the low of the zone above it.
TEST(GigaRegionWalk, LogsItsStepsAndKeepsDimensionLimitsOnTheVelocityScale)
{
    ScratchFolder scratch;
    const std::string gig = scratch.Os("m.gig");
    RunCommand(std::string(GIG_TEST_WRITER) + " '" + gig + "' 3 mapping");
    GigaFileInfo info;
    ReadGigaInstrumentList(U(gig), info);
    ReadGiga(U(gig), info);
    // A reference that can be written through: the changed limit byte further down goes into this
    // very list before the second walk.
    ByteBuffer& list = info.instrumentList;
    // Keyboard (4 zones) below round robin: 8 dimension regions.
    const int32_t region = GigaRegionPositions(list, GigaInstrumentPositions(info)[0])[1];
    // Taken right before the walk, so that lines from the reads above do not count.
    const std::size_t logged = SessionLog().size();
    const GigaRegionZones plain = ReadGigaRegionZones(list, region, info.slotCount, false, 0, 1);
    const std::string log = SessionLog().substr(logged);
    std::size_t at = 0;
    for (const char* line : {"Before SetDimensions", "After SetDimensions", "Before SubRegions: 8",
                             "numLayers: 4", "numVels: 1", "DimTypestheSize: 2"}) {
        // Each search starts at the previous hit, so the lines must appear in this order and not
        // merely somewhere. After a miss the position is past the end, and the searches that
        // follow miss as well.
        at = log.find(line, at);
        EXPECT_NE(at, std::string::npos) << line << log;
    }
    // 4 keyboard zones times 2 round-robin slots; the entries taken below rely on it.
    ASSERT_EQ(plain.zones.size(), 8u);
    // Four equal zones split the scale into steps of 32, so the first ends at 31 and the second
    // starts at 32.
    EXPECT_EQ(plain.zones[0].high[0], 31);
    EXPECT_EQ(plain.zones[1].low[0], 32);

    // From offset 204 on, a version 3 dimension region holds one upper limit per dimension. This
    // is the limit of dimension 0, the keyboard, raised from 31 to 255.
    list.Data()[GigaDimensionRegionBase(list, plain.zones[0].list) + 204] = 255;
    const GigaRegionZones raised = ReadGigaRegionZones(list, region, info.slotCount, false, 0, 1);
    ASSERT_EQ(raised.zones.size(), 8u);
    EXPECT_EQ(raised.zones[0].high[0], 127);
    // One above the raised limit would be off the scale, so the low is held at 127 too.
    EXPECT_EQ(raised.zones[1].low[0], 127);
    // The second zone keeps its own limit, so its low now lies above its high. The walk still
    // returns it, and the count stays at 8.
    EXPECT_EQ(raised.zones[1].high[0], 63);
}

// A region whose dimension region lists differ in size, or reach past the
// instrument list, makes no zone and says why.
TEST(GigaRegionWalk, MalformedDimensionRegionListsMakeNoZone)
{
    ScratchFolder scratch;
    const std::string gig = scratch.Os("m.gig");
    RunCommand(std::string(GIG_TEST_WRITER) + " '" + gig + "' 3 mapping");
    GigaFileInfo info;
    ReadGigaInstrumentList(U(gig), info);
    ReadGiga(U(gig), info);
    const int32_t region = GigaRegionPositions(info.instrumentList, GigaInstrumentPositions(info)[0])[0];
    const GigaRegionLinks links = ReadGigaRegionLinks(info.instrumentList, region, info.slotCount);
    // The positions in the undamaged list tell the cases where to strike. They hold for the copies
    // as well, which start out identical.
    const std::vector<int32_t> lists = GigaDimensionRegionPositions(info.instrumentList, links.position, links.count);
    // The cases index up to the fourth list.
    ASSERT_EQ(lists.size(), 4u);
    // Shows that the region yields zones when intact, so that the empty results below are due to
    // the damage.
    ASSERT_FALSE(ReadGigaRegionZones(info.instrumentList, region, info.slotCount, false, 0, 1).zones.empty());

    struct Case {
        const char* name;
        std::function<void(ByteBuffer&)> damage;
        const char* logged;
    };
    const std::vector<Case> cases = {
        {"unequal sizes",
         [&](ByteBuffer& b) {
             // The second list lends two bytes of its end to the first.
             b.PutInt32LE(lists[0] + 4, b.GetInt32LE(lists[0] + 4) + 2);
             b.PutTextAtOffset("LIST", lists[1] + 2);
             b.PutInt32LE(lists[1] + 6, b.GetInt32LE(lists[1] + 4) - 2);
         },
         "has dimension regions of unequal size; skipped"},
        {"cut in the last list", [&](ByteBuffer& b) { b.Resize(lists[3] + 40); },
         "lists more dimension regions than the instrument list holds; skipped"},
        {"no parameter chunk", [&](ByteBuffer& b) { b.PutTextAtOffset("xxxx", GigaDimensionRegionBase(b, lists[2]) + 56); },
         "has a dimension region without parameters; skipped"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case damages a copy of its own, so that the damage of one does not reach the next.
        ByteBuffer damaged;
        damaged.Allocate(info.instrumentList.Size());
        ByteBuffer::CopyBytes(info.instrumentList, 0, info.instrumentList.Size(), damaged, 0);
        c.damage(damaged);
        // One damaged list costs the whole region: the zones of its intact lists are not returned
        // either.
        EXPECT_TRUE(ReadGigaRegionZones(damaged, region, info.slotCount, false, 0, 1).zones.empty());
        EXPECT_NE(SessionLog().find(c.logged), std::string::npos);
    }
}


// Bit counts of 30 in several dimension records: strides and keyboard passes
// stay within the region's dimension regions, every dimension region is
// walked once, and a keyboard of 2^30 slots asks for no more passes than
// the region has dimension regions.
TEST(GigaRegionWalk, HugeDimensionBitCountsWalkEachDimensionRegionOnce)
{
    ScratchFolder scratch;
    const std::string gig = scratch.Os("m.gig");
    RunCommand(std::string(GIG_TEST_WRITER) + " '" + gig + "' 3 mapping");
    GigaFileInfo info;
    ReadGigaInstrumentList(U(gig), info);
    ReadGiga(U(gig), info);
    const int32_t region = GigaRegionPositions(info.instrumentList, GigaInstrumentPositions(info)[0])[0];
    const GigaRegionLinks links = ReadGigaRegionLinks(info.instrumentList, region, info.slotCount);
    // The cases expect 4 both as the number of passes and as the indexes walked, so the region
    // must have exactly this many.
    ASSERT_EQ(links.count, 4);

    struct Case {
        const char* name;
        std::array<int, 3> types;
        // The number of keyboard passes expected: 1 without a keyboard dimension, else the number
        // of dimension regions, whatever place the keyboard has among the dimensions.
        int32_t passes;
    };
    const std::vector<Case> cases = {
        {"three controllers", {GigaDimModWheel, GigaDimModWheel, GigaDimModWheel}, 1},
        {"two controllers and the keyboard", {GigaDimModWheel, GigaDimModWheel, GigaDimKeyboard}, 4},
        {"the keyboard first", {GigaDimKeyboard, GigaDimModWheel, GigaDimModWheel}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ByteBuffer list;
        list.Allocate(info.instrumentList.Size());
        ByteBuffer::CopyBytes(info.instrumentList, 0, info.instrumentList.Size(), list, 0);
        // Rewrites all records of the region, the unused ones too, so that nothing of the written
        // file's dimensions remains.
        for (int32_t s = 0; s < info.slotCount; ++s) {
            const int32_t record = links.position + 12 + 8 * s;
            // Records of 8 bytes follow the chunk's header and count, 12 bytes in all. The low
            // byte is the type and the next one the bit count, so 30 << 8 asks for 2^30 slots;
            // type 0 marks an unused record.
            list.PutInt32LE(record, s < 3 ? c.types[std::size_t(s)] | 30 << 8 : 0);
            // The zone count matches the 2^30 slots. Three such dimensions multiply to 2^90, more
            // than a 64-bit integer holds, so strides have to be limited as they are built up.
            list.PutInt32LE(record + 4, s < 3 ? 1 << 30 : 0);
        }
        // The keyboard claims 2^30 slots, but passes beyond the fourth would find no dimension
        // region left, so the answer is cut to 4.
        EXPECT_EQ(GigaKeyboardSlots(list, region, info.slotCount), c.passes);
        std::vector<int32_t> walked;
        // Each pass yields a part of the dimension regions. The indexes of all passes are gathered
        // to see that the parts make up the whole.
        for (int32_t pass = 0; pass < c.passes; ++pass)
            for (const GigaDimensionZone& z :
                 ReadGigaRegionZones(list, region, info.slotCount, c.passes > 1, pass, c.passes).zones) {
                walked.push_back(z.index);
                // Only the first dimension splits the four dimension regions.
                EXPECT_EQ(z.low[1], 0);
                EXPECT_EQ(z.low[2], 0);
            }
        // The order in which passes deliver the dimension regions is not part of the check.
        std::sort(walked.begin(), walked.end());
        // An exact list, so a dimension region walked twice fails just as one left out does.
        EXPECT_EQ(walked, (std::vector<int32_t>{0, 1, 2, 3}));
    }
    EXPECT_NE(SessionLog().find("has 1073741824 keyboard slots but 4 dimension regions; passes cut to 4"),
              std::string::npos);
}

}  // namespace
