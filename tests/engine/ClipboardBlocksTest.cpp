// The zone and group clipboard blocks: a python struct reader written from
// the blocks' tables reads what we write and writes a block our reader
// takes; an image goes through the block unchanged; and a table of
// malformed blocks is refused whole.
#include "engine/editing/ClipboardBlocks.h"
#include "engine/editing/ClipboardContents.h"
#include "engine/editing/GroupClipImageCodec.h"
#include "engine/model/Zone.h"
#include "platform/clipboard/Clipboard.h"
#include "tests/engine/SoundingEngine.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/platform/registry/TemporarySettings.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using testing_support::ScopedEnvironment;

// Reads a zone block and a group block by the tables alone and prints their
// counts, offsets and fields; then writes a zone block of two records of the
// sample locations given, the second sliced into three.
const char* const BlockOracle = R"py(
import struct, sys
zone_path, group_path, out_path, first_location, second_location = sys.argv[1:6]

def text(data, at, size):
    field = data[at:at + size]
    return field[:field.index(b'\0')].decode('latin-1')

def zone_sections(data, at):
    n, = struct.unpack_from('<i', data, at)
    print('records', n, 'at', at)
    for i in range(n):
        r = at + 16 + 592 * i
        group, = struct.unpack_from('<i', data, r)
        start, end = struct.unpack_from('<ii', data, r + 324)
        keys = struct.unpack_from('<9h', data, r + 332)
        volume, pan, tune, frames = struct.unpack_from('<fffi', data, r + 352)
        print('record', i, group, text(data, r + 4, 320), start, end, *keys, volume, pan, tune, frames)
        for l in range(8):
            s, length, count, alternating, mode = struct.unpack_from('<iiiBB', data, r + 368 + 28 * l)
            tuning, xfade = struct.unpack_from('<fi', data, r + 368 + 28 * l + 16)
            if mode:
                print('loop', i, l, s, length, count, alternating, mode, tuning, xfade)
    t = at + 16 + 592 * n
    m, = struct.unpack_from('<i', data, t)
    e = 0
    while e < m:
        record, count = struct.unpack_from('<ii', data, t + 16 + 8 * e)
        slices = [struct.unpack_from('<iI', data, t + 16 + 8 * (e + 1 + k)) for k in range(count)]
        print('slices', record, count, *['%d/%d' % s for s in slices])
        e += 1 + count
    print('size', len(data), 'expected', t + 16 + 8 * m)

zone = open(zone_path, 'rb').read()
zone_sections(zone, 0)

group = open(group_path, 'rb').read()
g, = struct.unpack_from('<i', group, 0)
print('groups', g)
for k in range(g):
    b = 16 + 49116 * k
    midi, output = struct.unpack_from('<bb', group, b + 320)
    voice_group, volume, pan, tune = struct.unpack_from('<ifff', group, b + 324)
    flags = struct.unpack_from('<4B', group, b + 340)
    counter, = struct.unpack_from('<i', group, b + 344)
    print('group', k, text(group, b, 320), midi, output, voice_group, volume, pan, tune, *flags, counter)
    for c in range(4):
        a = b + 348 + 48 * c
        mode, kmin, kmax, ctl, cmin, cmax, zi, zsi = struct.unpack_from('<8i', group, a)
        seq, = struct.unpack_from('<B', group, a + 32)
        cycle, following = struct.unpack_from('<ii', group, a + 36)
        version, = struct.unpack_from('<H', group, a + 44)
        print('criteria', c, mode, kmin, kmax, ctl, cmin, cmax, zi, zsi, seq, cycle, following, hex(version))
    p = b + 49052
    ptype, smooth, speed = struct.unpack_from('<iff', group, p)
    sync_on, note, rounding = struct.unpack_from('<BxxxfB', group, p + 12)
    hq, dc = struct.unpack_from('<BB', group, p + 24)
    transient, grain = struct.unpack_from('<ii', group, p + 52)
    version, = struct.unpack_from('<H', group, p + 60)
    print('mode', ptype, smooth, speed, sync_on, note, rounding, hq, dc, transient, grain, hex(version))
    for m in range(16):
        name = text(group, b + 8988 + 1000 * m + 936, 64)
        if name:
            print('intmod', m, name)
    for m in range(32):
        name = text(group, b + 24988 + 752 * m + 688, 64)
        if name:
            print('extmod', m, name)
zone_sections(group, 16 + 49116 * g)

def record(group, location, start, end, keys, volume, pan, tune, frames, loops):
    r = bytearray(592)
    struct.pack_into('<i', r, 0, group)
    r[4:4 + len(location)] = location.encode('latin-1')
    struct.pack_into('<ii9h', r, 324, start, end, *keys)
    struct.pack_into('<fffi', r, 352, volume, pan, tune, frames)
    for l, (s, length, count, mode, tuning, xfade) in loops.items():
        struct.pack_into('<iiiBB', r, 368 + 28 * l, s, length, count, 0, mode)
        struct.pack_into('<fiH', r, 368 + 28 * l + 16, tuning, xfade, 96)
    return bytes(r)

records = [record(-1, first_location, 10, -20, (30, 40, 1, 100, 35, 2, 3, 4, 5), 0.5, -0.5, 1.25, 5000,
                  {0: (100, 200, 0, 3, 1.0, 8)}),
           record(-1, second_location, 0, 0, (0, 127, 1, 127, 60, 0, 0, 0, 0), 1.0, 0.0, 1.0, 9000,
                  {2: (16, 64, 2, 4, 0.5, 0)})]
entries = [(1, 3), (0, 0), (3000, 1), (6000, 1)]
block = struct.pack('<i12x', len(records)) + b''.join(records)
block += struct.pack('<i12x', len(entries)) + b''.join(struct.pack('<ii', *e) for e in entries)
open(out_path, 'wb').write(block)
)py";

// Copies the block into a string for WriteBytes and the comparisons of files. The iterator range
// carries zero bytes over, where a construction from a char pointer would stop at the first one.
std::string Bytes(const std::vector<uint8_t>& block) { return {block.begin(), block.end()}; }

// Reads a file back as a block. Its size is that of the bytes read, so a block with zeros inside
// or at its end keeps its length, which the reader checks against the counts.
std::vector<uint8_t> ReadBlock(const std::string& path)
{
    std::string bytes = ReadBytes(path);
    return {bytes.begin(), bytes.end()};
}

// Three zone records, the middle one sliced into four, as the copy of
// three selected zones gives them.
void AddZones(ClipboardContents& contents, int32_t groupIndex)
{
    // The values differ from record to record, so a wrong stride or a swapped field shows in the
    // result. Record 2, for example, gets start 8, end -2, keys 20 to 29, root key 25, loop length
    // 52 and 3000 frames.
    for (int32_t i = 0; i < 3; ++i) {
        auto record = std::make_unique<ZoneClipRecord>();
        record->groupImageIndex = groupIndex;
        // The location is mere text and names no sample, so these records can be written and read
        // but are not for pasting. The size given to snprintf keeps the field terminated, which
        // the reader demands.
        std::snprintf(record->location, sizeof record->location, "@zone%d", i);
        record->sampleStart = 4 * i;
        // An end is zero or negative here: 0, -1 and -2. The reader refuses a positive one, as the
        // case "positive end" shows.
        record->sampleEnd = -i;
        record->lowKey = int16_t(10 * i);
        record->highKey = int16_t(10 * i + 9);
        record->lowVelocity = 1;
        record->highVelocity = 127;
        record->rootKey = int16_t(10 * i + 5);
        record->fadeLowKey = int16_t(i);
        record->zoneVolume = 0.5f;
        record->zonePan = -0.25f * float(i);
        record->zoneTune = 1.5f;
        record->frameCount = 1000 * (i + 1);
        // The python reader prints a loop only if its mode is not zero. Setting loop 0 alone
        // therefore gives one loop line per record, and the other seven loops stay silent.
        record->loops[0].mode = SampleLoopUntilEnd;
        record->loops[0].loopStart = 100;
        record->loops[0].loopLength = 50 + i;
        record->loops[0].xfadeLength = 7;
        contents.zoneRecords.push_back(std::move(record));
    }
    // One flat stream: a header {record index, count}, then that many {position, value} entries.
    // {1, 4} gives record 1 the positions 0, 500, 1000 and 2000 with the values 1, 0, 3 and 0.
    // Position 2000 equals the record's frame count and is still accepted; 2001 is refused further
    // down. Records 0 and 2 have no header and so no slices.
    contents.sliceEntries = {{1, 4}, {0, 1}, {500, 0}, {1000, 3}, {2000, 0}};
}

// Appends one group image whose fields are set here and there, mostly away from index 0, so that
// an error in the stride of criteria, effects or modulators shows. What is not set keeps the
// defaults of GroupClipImage, and the expected python output relies on those too.
void AddImage(ClipboardContents& contents)
{
    auto image = std::make_unique<GroupClipImage>();
    std::strcpy(image->name, "Flute <copied>");
    // Channel and output are stored as signed bytes (the "bb" of the python reader), so -1 must
    // come back as -1 and not as 255.
    image->midiChannel = -1;
    image->outputChannel = 3;
    image->voiceGroup = 7;
    image->volume = 0.5f;
    image->pan = -0.75f;
    image->tune = 2.0f;
    image->reverse = true;
    image->releaseTrigger = true;
    image->rlsTrigCounter = 9;
    // Criterion 1 lies at 348 + 48 = 396 within the image, so it is read properly only if the
    // stride of 48 holds. Its key fields are left at their defaults and turn up as 24 24 in the
    // expected line.
    image->startCriteria[1].mode = StartCriteriaOnController;
    image->startCriteria[1].controller = 64;
    image->startCriteria[1].cc_min = 10;
    image->startCriteria[1].cc_max = 90;
    image->startCriteria[1].nextCriteria = 2;
    image->playbackMode.type = PlaybackTimeMachine2;
    image->playbackMode.speed = 1.5f;
    image->playbackMode.noteValue_speed.enabled = 1;
    image->playbackMode.noteValue_speed.noteValue = 0.25f;
    image->playbackMode.transientSize = 44;
    image->playbackMode.analysisGrainSize = 2048;
    // The python reader skips the effects, so this slot is checked by the round trip test alone.
    // The cutoff 0.375 is exact in binary, which lets the tests compare floats for equality; the
    // other fractions here are chosen alike.
    image->effects[2].effectType = EffectFilter;
    image->effects[2].filter.type = 6;
    image->effects[2].filter.cutoff = 0.375f;
    image->intMods[3].kind = IntModLfo;
    image->intMods[3].targetCount = 1;
    image->intMods[3].targets[0] = {1, -1, 0.5f};
    image->intMods[3].lfo.type = 2;
    // The name is what makes the python reader print a modulator at all. This one is looked for at
    // 8988 + 1000 * 3 + 936 = 12924 within the image, in a field of 64 bytes with its terminator.
    std::strcpy(image->intModNames[3], "LFO (triangle)");
    image->extMods[1].active = 1;
    image->extMods[1].source = ExtModSourceVelocity;
    image->extMods[1].targetCount = 1;
    image->extMods[1].targets[0] = {2, -1, 1.0f};
    image->extMods[1].modTable[5] = 0.125f;
    image->extMods[1].modTableNodes[0] = 0x21;
    // External modulators are 752 bytes apart with the name at 688, so this one is found at 24988
    // + 752 + 688 = 26428 within the image.
    std::strcpy(image->extModNames[1], "External Mod.");
    contents.groupImages.push_back(std::move(image));
}

// Sets our writer and reader against a second implementation that shares no code with them: a
// layout mistake made alike in both would pass a round trip but not this. The printed text of our
// two blocks is compared in pieces, then the block written by python goes through ReadZoneBlock
// and, by way of the clipboard, through PasteZones.
TEST(ClipboardBlocks, APythonReaderOfTheTablesReadsOurBlocksAndWritesOneWeRead)
{
    ClipboardContents zones, groups;
    // A zone block holds no images, so its records carry -1 as their image index. In the group
    // block below the index must name an image that is there.
    AddZones(zones, -1);
    AddImage(groups);
    AddImage(groups);
    // Two images are needed to test the image stride of 49116. The second differs in its name and
    // in the mode of criterion 1, so the two cannot be mistaken for each other.
    std::strcpy(groups.groupImages[1]->name, "second");
    groups.groupImages[1]->startCriteria[1].mode = StartCriteriaNone;
    AddZones(groups, 0);
    // Records 0 and 1 belong to the first image and record 2 to the second, which shows that the
    // index is stored per record.
    groups.zoneRecords[2]->groupImageIndex = 1;
    const std::vector<uint8_t> zoneBlock = WriteZoneBlock(zones);
    const std::vector<uint8_t> groupBlock = WriteGroupBlock(groups);
    // Each counted section starts with a header of 16 bytes. The zone block has two, for records
    // and slices: 1776 + 40 + 32 = 1848. The group block has a third for its images: 98232 + 1776
    // + 40 + 48 = 100096.
    EXPECT_EQ(zoneBlock.size(), 592u * 3 + 8 * 5 + 32);
    EXPECT_EQ(groupBlock.size(), 49116u * 2 + 592 * 3 + 8 * 5 + 48);

    ScratchFolder work;
    WriteBytes(work / "zone.bin", Bytes(zoneBlock));
    WriteBytes(work / "group.bin", Bytes(groupBlock));
    WriteBytes(work / "oracle.py", BlockOracle);
    // The block python writes names two samples of ours, 5000 and 9000
    // frames long, so that the engine pastes it too.
    SoundingEngine s;
    // This must come after the engine, since it takes the path from the engine's folder, and it is
    // destroyed before the engine for the same reason. It stays in force through the clipboard
    // session and the paste below.
    ScopedEnvironment runtime{"XDG_RUNTIME_DIR", s.folder.c_str()};
    // The content of the samples is not checked. Their lengths matter: they match the frame counts
    // 5000 and 9000 in the python records, and the slice at 6000 has to lie within the second
    // sample.
    auto tone = [](int32_t f, int32_t) { return 0.25f * float(f % 100) / 100.0f; };
    const std::string firstLocation = s.LoadSample(1, 5000, tone)->filePath.ToStoredText().Text();
    const std::string secondLocation = s.LoadSample(1, 9000, tone)->filePath.ToStoredText().Text();
    // The arguments stand in the order in which the script unpacks sys.argv[1:6]: two blocks to
    // read, the file to write, two locations. The quotes keep a path with spaces in one piece. The
    // file written.bin exists only once this command has run.
    const std::string printed = RunCommand("/usr/bin/python3 '" + (work / "oracle.py") + "' '" +
                                           (work / "zone.bin") + "' '" + (work / "group.bin") + "' '" +
                                           (work / "written.bin") + "' '" + firstLocation + "' '" + secondLocation + "'");
    // The fields stand in the order of the script's print call. After start and end come nine
    // shorts: keys, velocities, root key and four fades, with fadeLowKey as the eighth, so record
    // 1 shows "0 0 1 0" at their end. The pan of record 0 is -0.25 * 0, a negative zero, which
    // python prints as -0.0.
    const std::string zoneLines = "record 0 -1 @zone0 0 0 0 9 1 127 5 0 0 0 0 0.5 -0.0 1.5 1000\n"
                                  "loop 0 0 100 50 0 0 3 1.0 7\n"
                                  "record 1 -1 @zone1 4 -1 10 19 1 127 15 0 0 1 0 0.5 -0.25 1.5 2000\n"
                                  "loop 1 0 100 51 0 0 3 1.0 7\n"
                                  "record 2 -1 @zone2 8 -2 20 29 1 127 25 0 0 2 0 0.5 -0.5 1.5 3000\n"
                                  "loop 2 0 100 52 0 0 3 1.0 7\n"
                                  "slices 1 4 0/1 500/0 1000/3 2000/0\n";
    std::string groupZones = zoneLines;
    // The group block has the same records apart from their image index. The first 8 characters,
    // "record 0", are kept and the -1 after them becomes 0.
    for (const char* index : {"record 0 -1", "record 1 -1"})
        groupZones.replace(groupZones.find(index), std::strlen(index), std::string(index, 8) + " 0");
    groupZones.replace(groupZones.find("record 2 -1"), 11, "record 2 1");
    // The text of an untouched criterion after its index, hence the leading space. It serves
    // criteria 0, 2 and 3 of both images.
    const std::string defaultCriteria = " 0 24 24 1 0 64 -1 -1 0 0 0 0x70\n";
    std::string images;
    for (int k = 0; k < 2; ++k) {
        // After the tune come four flag bytes, then the counter 9. Two of the three flags that are
        // 1 were set by AddImage; the remaining one is a default of the image.
        images += "group " + std::to_string(k) + (k == 0 ? " Flute <copied>" : " second") +
                  " -1 3 7 0.5 -0.75 2.0 1 1 1 0 9\n";
        images += "criteria 0" + defaultCriteria;
        // Switching the mode to 0 in the second image leaves controller 64, range 10 to 90 and
        // next criterion 2 in place: the writer stores these fields whatever the mode is.
        images += std::string("criteria 1 ") + (k == 0 ? "2" : "0") + " 24 24 64 10 90 -1 -1 0 0 2 0x70\n";
        images += "criteria 2" + defaultCriteria + "criteria 3" + defaultCriteria;
        // One line per kind of modulator suffices, because the 15 internal and 31 external ones
        // without a name print nothing.
        images += "mode 5 1.0 1.5 1 0.25 1 1 0 44 2048 0x90\nintmod 3 LFO (triangle)\nextmod 1 External Mod.\n";
    }
    // The script prints the zone block first, and "groups" first occurs where the group block
    // begins. If the script fails before that, the search finds nothing and this comparison shows
    // the whole output. Equal size and expected size mean that no byte is left over after the
    // slices.
    EXPECT_EQ(printed.substr(0, printed.find("groups")),
              "records 3 at 0\n" + zoneLines + "size 1848 expected 1848\n");
    const std::string groupPart = printed.substr(printed.find("groups"));
    EXPECT_EQ(groupPart.substr(0, groupPart.find("records")), "groups 2\n" + images);
    // The zone sections follow the images, at 16 + 49116 * 2 = 98248. From there they have the
    // layout of a zone block, so the script reads them with the same function.
    EXPECT_EQ(groupPart.substr(groupPart.find("records")),
              "records 3 at 98248\n" + groupZones + "size 100096 expected 100096\n");

    ClipboardContents read;
    // The other direction: a block our writer had no part in. The checks that lead up to an index
    // are ASSERTs, since going on after a failure would read outside the lists.
    ASSERT_TRUE(ReadZoneBlock(ReadBlock(work / "written.bin"), read));
    ASSERT_EQ(read.zoneRecords.size(), 2u);
    const ZoneClipRecord& first = *read.zoneRecords[0];
    EXPECT_EQ(std::string(first.location), firstLocation);
    EXPECT_EQ(first.sampleStart, 10);
    EXPECT_EQ(first.sampleEnd, -20);
    EXPECT_EQ(first.lowKey, 30);
    EXPECT_EQ(first.highKey, 40);
    EXPECT_EQ(first.rootKey, 35);
    // The last of the nine shorts, so this value is right only if the eight before it have their
    // proper width.
    EXPECT_EQ(first.fadeHighKey, 5);
    EXPECT_EQ(first.zoneVolume, 0.5f);
    EXPECT_EQ(first.zoneTune, 1.25f);
    EXPECT_EQ(first.frameCount, 5000);
    EXPECT_EQ(first.loops[0].mode, SampleLoopUntilEnd);
    EXPECT_EQ(first.loops[0].loopLength, 200);
    EXPECT_EQ(first.loops[0].xfadeLength, 8);
    // Loop 2 lies at 368 + 28 * 2 = 424 within its record, which tests the loop stride; the loops
    // before it were left zero by the script.
    EXPECT_EQ(read.zoneRecords[1]->loops[2].loopTuning, 0.5f);
    EXPECT_EQ(read.zoneRecords[1]->loops[2].loopCount, 2);
    ASSERT_EQ(read.sliceEntries.size(), 4u);
    // Entry 0 is the header, naming record 1 with three slices. The slices follow as entries 1 to
    // 3, so the last one is 6000 with the value 1.
    EXPECT_EQ(read.sliceEntries[0].first, 1);
    EXPECT_EQ(read.sliceEntries[3].first, 6000);
    EXPECT_EQ(read.sliceEntries[3].second, 1);

    {
        // The session is opened, emptied and then given the data, and each step answers 0 on
        // success. The braces destroy it before the paste begins.
        clipboard::Session session;
        ASSERT_EQ(session.Open(true), 0);
        ASSERT_EQ(session.Empty(), 0);
        ASSERT_EQ(session.SetData(clipboard::RegisterFormat("__Vantrel2_clp_zone_"), ReadBlock(work / "written.bin")),
                  0);
    }
    s.engine->PasteZones(0, 0);
    ASSERT_EQ(s.instrument->GetZoneCount(), 2);
    const Zone& pasted = *s.instrument->GetZone(0);
    EXPECT_EQ(pasted.lowKey, 30);
    EXPECT_EQ(pasted.rootKey, 35);
    EXPECT_EQ(pasted.sampleStart, 10);
    EXPECT_EQ(pasted.loops[0].loopLength, 200);
    // The three entries after the header have become three markers of the second zone. The header
    // itself is not among them: marker 1 is at 3000 and marker 2 at 6000.
    const SliceList& slices = s.instrument->GetZone(1)->slices.markers;
    ASSERT_EQ(slices.GetCount(), 3);
    EXPECT_EQ(slices.GetPosition(1), 3000);
    EXPECT_EQ(slices.GetPosition(2), 6000);
    EXPECT_EQ(slices.GetValue(2), uint32_t(SliceKept));
}

// Covers what the python reader does not print, such as effects, modulator targets and tables. The
// block has an image but no zone records and no slices, so it also shows that empty sections are
// accepted.
TEST(ClipboardBlocks, AGroupImageComesBackFieldForField)
{
    ClipboardContents contents;
    AddImage(contents);
    const std::vector<uint8_t> block = WriteGroupBlock(contents);
    ClipboardContents read;
    ASSERT_TRUE(ReadGroupBlock(block, read));
    ASSERT_EQ(read.groupImages.size(), 1u);
    const GroupClipImage& image = *read.groupImages[0];
    EXPECT_EQ(image.effects[2].filter.cutoff, 0.375f);
    EXPECT_TRUE(image.effects[2].irc.irFile.IsEmpty());
    EXPECT_EQ(image.intMods[3].lfo.type, 2);
    EXPECT_EQ(image.intMods[3].targets[0].intensity, 0.5f);
    EXPECT_EQ(image.extMods[1].modTable[5], 0.125f);
    EXPECT_EQ(image.extMods[1].modTableNodes[0], 0x21u);
    EXPECT_EQ(image.playbackMode.noteValue_speed.noteValue, 0.25f);
    // Every field the writer writes, the reader reads back.
    EXPECT_EQ(WriteGroupBlock(read), block);
}

// A block changed or damaged after writing. Without a check it must be
// refused whole; with one, the block is taken and the check says what the
// read holds.
struct Malformed {
    // Tells the cases apart in failure messages, as they all run in one test.
    const char* name;
    bool group;
    // Runs on the contents before they are written, for values that are wrong inside a block of
    // sound structure.
    std::function<void(ClipboardContents&)> change;
    // Runs on the finished bytes, for lengths, counts and missing terminators that the writer
    // would not produce from its contents.
    std::function<void(std::vector<uint8_t>&)> damage;
    // Left out in the cases that expect a refusal. An empty std::function tests false, and the
    // loop below tells the two kinds of case apart by that.
    std::function<void(const ClipboardContents&)> held = {};
};

// Overwrites four bytes in little-endian order, as the blocks store integers: 4 becomes 04 00 00
// 00 and -1 becomes four bytes of FF. The cast to unsigned makes the shift bring down plain bits
// for negative values too. The caller must see to it that at + 4 lies within the block.
void PutI32(std::vector<uint8_t>& block, size_t at, int32_t v)
{
    for (int i = 0; i < 4; ++i)
        block[at + size_t(i)] = uint8_t(uint32_t(v) >> (8 * i));
}

// Where the zone sections start in a block of g images.
size_t Zones(bool group) { return group ? 16 + GroupClipImageSize : 0; }

// Takes one sound block per case, alters it and looks at the outcome. Broken structure and most
// values out of range must be refused; some values are accepted, either as they are or brought
// into range.
TEST(ClipboardBlocks, AMalformedBlockIsRefusedWholeAndAValueTheEngineHoldsIsTaken)
{
    const auto none = [](ClipboardContents&) {};
    const auto intact = [](std::vector<uint8_t>&) {};
    // The offset of the slice count in a zone block of three records: 16 + 3 * 592 = 1792. The
    // count there is 5, so writing 6 claims one entry more than the block holds.
    const size_t slices = 16 + 3 * ZoneClipRecordSize;
    // Many cases sit just past a limit: record 3 of 0 to 2, key 128, position 2001 of 2000 frames.
    // A record count of 4 leaves 56 bytes where 592 are needed. The huge counts test the size
    // arithmetic, since 2147483647 * 592 does not fit 32 bits and a wrapped product could seem to
    // fit.
    const std::vector<Malformed> cases = {
        {"short by a byte", false, none, [](auto& b) { b.pop_back(); }},
        {"a byte too many", false, none, [](auto& b) { b.push_back(0); }},
        {"empty", false, none, [](auto& b) { b.clear(); }},
        {"count header cut", false, none, [](auto& b) { b.resize(10); }},
        {"records past the end", false, none, [](auto& b) { PutI32(b, 0, 4); }},
        {"huge record count", false, none, [](auto& b) { PutI32(b, 0, std::numeric_limits<int32_t>::max()); }},
        {"negative record count", false, none, [](auto& b) { PutI32(b, 0, -1); }},
        {"slices past the end", false, none, [=](auto& b) { PutI32(b, slices, 6); }},
        {"huge slice count", false, none, [=](auto& b) { PutI32(b, slices, std::numeric_limits<int32_t>::max()); }},
        {"unterminated location", false, none,
         [](auto& b) { std::memset(b.data() + 16 + ZoneClipRecordSize + 4, 'a', 320); }},
        {"header naming no record", false, [](auto& c) { c.sliceEntries[0].first = 3; }, intact},
        {"header naming a negative record", false, [](auto& c) { c.sliceEntries[0].first = -1; }, intact},
        {"header counting past the stream", false, [](auto& c) { c.sliceEntries[0].second = 5; }, intact},
        {"two headers for one record", false,
         [](auto& c) { c.sliceEntries.insert(c.sliceEntries.end(), {{1, 1}, {0, 0}}); }, intact},
        {"position past the sample", false, [](auto& c) { c.sliceEntries[4].first = 2001; }, intact},
        {"negative position", false, [](auto& c) { c.sliceEntries[1].first = -1; }, intact},
        {"positions descending", false, [](auto& c) { c.sliceEntries[3].first = 400; }, intact},
        {"negative start", false, [](auto& c) { c.zoneRecords[0]->sampleStart = -1; }, intact},
        {"positive end", false, [](auto& c) { c.zoneRecords[0]->sampleEnd = 1; }, intact},
        {"key above 127", false, [](auto& c) { c.zoneRecords[1]->highKey = 128; }, intact},
        {"root key below 0", false, [](auto& c) { c.zoneRecords[1]->rootKey = -1; }, intact},
        {"loop mode 5", false, [](auto& c) { c.zoneRecords[2]->loops[7].mode = 5; }, intact},
        {"negative loop length", false, [](auto& c) { c.zoneRecords[2]->loops[0].loopLength = -4; }, intact},
        {"volume not a number", false,
         [](auto& c) { c.zoneRecords[0]->zoneVolume = std::numeric_limits<float>::quiet_NaN(); }, intact},
        {"group block cut inside its image", true, none, [](auto& b) { b.resize(40000); }},
        {"images past the end", true, none, [](auto& b) { PutI32(b, 0, 2); }},
        {"huge image count", true, none, [](auto& b) { PutI32(b, 0, std::numeric_limits<int32_t>::max()); }},
        {"record naming no image", true, [](auto& c) { c.zoneRecords[1]->groupImageIndex = 1; }, intact},
        {"group zone records past the end", true, none, [](auto& b) { PutI32(b, Zones(true), 9); }},
        {"unterminated group name", true, none, [](auto& b) { std::memset(b.data() + 16, 'n', 320); }},
        {"unterminated modulator name", true, none,
         [](auto& b) { std::memset(b.data() + 16 + 8988 + 936, 'm', 64); }},
        {"17 internal targets", true, [](auto& c) { c.groupImages[0]->intMods[0].targetCount = 17; }, intact},
        {"17 external targets", true, [](auto& c) { c.groupImages[0]->extMods[31].targetCount = 17; }, intact},
        {"17 speakers", true,
         [](auto& c) {
             // The slot is made a surround panner as well, so that the speaker count belongs to
             // the effect it holds. The next case does the same in slot 7, so a check of the first
             // slot alone would not do.
             c.groupImages[0]->effects[0].effectType = EffectSurroundPanner;
             c.groupImages[0]->effects[0].surroundPanner.numSpk = 17;
         },
         intact},
        {"17 panner sources", true,
         [](auto& c) {
             c.groupImages[0]->effects[7].effectType = EffectSurroundPanner;
             c.groupImages[0]->effects[7].surroundPanner.numSrc = 17;
         },
         intact},
        {"effect type 12", true, [](auto& c) { c.groupImages[0]->effects[1].effectType = 12; }, intact},
        {"filter type 5", true,
         [](auto& c) {
             // Filter type 5 is refused although AddImage uses 6 and its block is taken, so the
             // accepted types are not one unbroken range.
             c.groupImages[0]->effects[1].effectType = EffectFilter;
             c.groupImages[0]->effects[1].filter.type = 5;
         },
         intact},
        {"modulator kind 6", true, [](auto& c) { c.groupImages[0]->intMods[0].kind = 6; }, intact},
        {"external source 5", true, [](auto& c) { c.groupImages[0]->extMods[0].source = 5; }, intact},
        {"start criterion mode 6", true, [](auto& c) { c.groupImages[0]->startCriteria[3].mode = 6; }, intact},
        {"playback mode 6", true, [](auto& c) { c.groupImages[0]->playbackMode.type = 6; }, intact},
        {"output channel -2", true, [](auto& c) { c.groupImages[0]->outputChannel = -2; }, intact},
        {"aux bus output 64", true, [](auto& c) { c.groupImages[0]->outputChannel = 64; }, intact,
         [](const auto& c) { EXPECT_EQ(c.groupImages[0]->outputChannel, 64); }},
        {"aux bus output 127", true, [](auto& c) { c.groupImages[0]->outputChannel = 127; }, intact,
         [](const auto& c) { EXPECT_EQ(c.groupImages[0]->outputChannel, 127); }},
        {"negative loop count", false, [](auto& c) { c.zoneRecords[2]->loops[0].loopCount = -1; }, intact,
         [](const auto& c) { EXPECT_EQ(c.zoneRecords[2]->loops[0].loopCount, -1); }},
        {"33 steps", true, [](auto& c) { c.groupImages[0]->intMods[5].arpegg.numSteps = 33; }, intact,
         [](const auto& c) { EXPECT_EQ(c.groupImages[0]->intMods[5].arpegg.numSteps, 32); }},
        {"no step", true, [](auto& c) { c.groupImages[0]->intMods[5].arpegg.numSteps = 0; }, intact,
         [](const auto& c) { EXPECT_EQ(c.groupImages[0]->intMods[5].arpegg.numSteps, 1); }},
        {"step modulator subtype 3", true, [](auto& c) { c.groupImages[0]->intMods[5].arpegg.type = 3; }, intact,
         [](const auto& c) { EXPECT_EQ(c.groupImages[0]->intMods[5].arpegg.type, 0); }},
        {"glide type 2", true, [](auto& c) { c.groupImages[0]->intMods[4].glide.type = 2; }, intact,
         [](const auto& c) { EXPECT_EQ(c.groupImages[0]->intMods[4].glide.type, 1); }},
        {"glide type -1", true, [](auto& c) { c.groupImages[0]->intMods[4].glide.type = -1; }, intact,
         [](const auto& c) { EXPECT_EQ(c.groupImages[0]->intMods[4].glide.type, 0); }},
        {"envelope loop past its stages", true,
         [](auto& c) {
             // The three stage indices are corrected one by one into 0 to 31: -3 becomes 0, while
             // 32 and 40 become 31. The block is still taken.
             c.groupImages[0]->intMods[0].envelope.loopStart = -3;
             c.groupImages[0]->intMods[0].envelope.loopEnd = 32;
             c.groupImages[0]->intMods[0].envelope.releaseEnd = 40;
         },
         intact,
         [](const auto& c) {
             const EnvelopeParams& e = c.groupImages[0]->intMods[0].envelope;
             EXPECT_EQ(e.loopStart, 0);
             EXPECT_EQ(e.loopEnd, 31);
             EXPECT_EQ(e.releaseEnd, 31);
         }},
        {"envelope type 3", true, [](auto& c) { c.groupImages[0]->intMods[0].envelope.type = 3; }, intact,
         [](const auto& c) { EXPECT_EQ(c.groupImages[0]->intMods[0].envelope.type, EnvelopeDbd); }},
        {"lfo type 6", true, [](auto& c) { c.groupImages[0]->intMods[2].lfo.type = 6; }, intact,
         [](const auto& c) { EXPECT_EQ(c.groupImages[0]->intMods[2].lfo.type, 5); }},
        {"envelope follower type 2", true, [](auto& c) { c.groupImages[0]->intMods[6].envFollow.type = 2; }, intact,
         [](const auto& c) { EXPECT_EQ(c.groupImages[0]->intMods[6].envFollow.type, 1); }},
    };
    for (const Malformed& c : cases) {
        // Fresh contents for each case, so that a change made by one does not reach the next.
        ClipboardContents contents;
        AddZones(contents, c.group ? 0 : -1);
        if (c.group)
            AddImage(contents);
        // The block before the damage is taken.
        std::vector<uint8_t> good = c.group ? WriteGroupBlock(contents) : WriteZoneBlock(contents);
        ClipboardContents check;
        // Without this, a fault in the common contents would make the refusals below succeed for
        // the wrong reason.
        ASSERT_TRUE(c.group ? ReadGroupBlock(good, check) : ReadZoneBlock(good, check)) << c.name;
        c.change(contents);
        // The contents are written again because the change came after the first writing. The
        // damage has to follow this, or the new block would not have it.
        std::vector<uint8_t> block = c.group ? WriteGroupBlock(contents) : WriteZoneBlock(contents);
        c.damage(block);
        ClipboardContents read;
        // The target starts with three zone records and their slices. A reader that merely
        // returned false would leave them there, so the emptiness check below also proves that old
        // contents are cleared.
        AddZones(read, -1);
        const bool taken = c.group ? ReadGroupBlock(block, read) : ReadZoneBlock(block, read);
        // Accepted values come out in three ways: kept, as output 64 or loop count -1; limited, as
        // 33 steps to 32; or replaced, as step modulator subtype 3 by 0.
        if (c.held) {
            ASSERT_TRUE(taken) << c.name;
            // The expectations inside the check do not know their case, so the trace adds its name
            // to their messages.
            SCOPED_TRACE(c.name);
            c.held(read);
            continue;
        }
        EXPECT_FALSE(taken) << c.name;
        // Refused whole means that nothing read before the fault was found remains, for instance
        // the sound records ahead of a bad slice header.
        EXPECT_TRUE(read.zoneRecords.empty() && read.sliceEntries.empty() && read.groupImages.empty()) << c.name;
    }
}

} // namespace
