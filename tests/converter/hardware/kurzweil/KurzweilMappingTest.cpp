// Kurzweil zones mapped from files written by python (kurzweil_files.py):
// loop, sample data range, tune, pan, voice mode and the stereo pairing
// against a python model of the mapping rules, case by case.

#include "converter/model/DeviceValues.h"
#include "converter/hardware/kurzweil/KurzweilFile.h"
#include "converter/hardware/kurzweil/KurzweilMapping.h"

#include "tests/converter/ConverterTestSupport.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <sstream>
#include <utility>
#include <vector>

namespace {

// Each case: a program whose one layer carries the case's calibration,
// pan and envelope-control segments, and its sample; the model prints the
// cell (sample, layer, entry, method, slot, program) and the expected
// fields.
const char* const KurzweilMappingModel = R"py(
import math
def tune_model(cal, entry_bytes, method, header):
    s8 = lambda v: v - 256 if v > 127 else v
    root, pitch, period = header[0], struct.unpack('>h', header[4:6])[0], struct.unpack('>I', header[28:32])[0]
    rate = 44100 if period == 0 else max(1000000000 // period, 1)
    if 43991 <= rate <= 44108: rate = 44100
    if 47991 <= rate <= 48008: rate = 48000
    t = (s8(cal[2]) + s8(cal[18])) * 100 + s8(cal[19])
    if method in (9, 11, 13, 15): t += s8(entry_bytes[0])
    if method in (17, 19, 21, 23, 25): t += struct.unpack('>h', entry_bytes[:2])[0]
    fixed = -10 <= s8(cal[4]) + s8(cal[20]) <= 10
    if fixed: t += (60 - root) * 100
    t += root * 100 - pitch + int(math.floor(1200 * math.log2(48000 / rate) + 0.5))
    return t, fixed
cases = [
    # loop flags, pitch, period, cal bytes {2,4,18,19,20,30}, method, entry, pan byte 3, pan byte 15, program flags
    dict(flags=0x00, pitch=0, period=22676, cal={2: 1, 4: 100, 18: 0, 19: 5}, method=9, entry=b'\xfb\x00', pan=0x30, pan15=0, prog=0x00),
    dict(flags=0x81, pitch=-30, period=41667, cal={2: 0xff, 4: 0, 19: 0xf6}, method=17, entry=b'\xff\x38', pan=0xa0, pan15=4, prog=0x11),
    dict(flags=0x01, pitch=12, period=20833, cal={4: 50, 19: 0x40, 30: 13}, method=3, entry=b'\x00\x00', pan=0xc0, pan15=0, prog=0x01),
    dict(flags=0x02, pitch=0, period=0, cal={4: 5, 20: 3}, method=21, entry=b'\x00\x64', pan=0x70, pan15=0, prog=0x00),
    dict(flags=0x80, pitch=0, period=22676, cal={4: 30}, method=1, entry=b'', pan=0x10, pan15=0x08, prog=0x00),
    dict(flags=0x00, pitch=0, period=22676, cal={4: 30}, method=1, entry=b'', pan=0x10, pan15=0x90, prog=0x00),
    dict(flags=0x03, pitch=0, period=22676, cal={4: 30}, method=1, entry=b'', pan=0x10, pan15=0, prog=0x00),
    dict(flags=0x00, pitch=0, period=0xFFFFFFFF, cal={4: 30}, method=1, entry=b'', pan=0x10, pan15=0, prog=0x00),
]
k = KrzFile()
base = k.add_words([0] * 10)
for i, c in enumerate(cases):
    first = k.add_words(list(range(100 + 50 * i)))
    cal = bytearray(32); cal[0] = 64
    for at, v in c['cal'].items(): cal[at] = v
    cal[12:14] = struct.pack('>h', 300)
    pan = bytearray(16); pan[0] = 83; pan[3] = c['pan']; pan[15] = c['pan15']
    data = bytes([8, 0, 1, c['prog']]) + bytes(12) + segment(9) + segment(32) + bytes(cal) + bytes(pan) + bytes(2)
    k.add(PROGRAM, 10 + i, 'P%d' % i, data)
    header = sample_header(root=50 + i, loop_flags=c['flags'], pitch=c['pitch'], start=first, alt=first,
                           loop=first + 20, end=first + 99, period=c['period'])
    k.add(SAMPLE, 200 + i, 'S%d' % i, sample_data([header]))
    c['header'], c['cal_bytes'], c['first'] = header, bytes(cal), first
k.add(KEYMAP, 300, 'MAP', bytes(40) + b''.join(c['entry'].ljust(2, b'\0') for c in cases))
data = k.build()
open(F + 'map.krz', 'wb').write(data)
keymap_data_start = k.offsets[-1] + 28
ends = sorted(c['first'] + 99 for c in cases)
for i, c in enumerate(cases):
    prog = k.offsets[2 * i] + 28
    layer = prog + 16
    entry = keymap_data_start + 40 + 2 * i
    t, fixed = tune_model(c['cal_bytes'], c['entry'].ljust(2, b'\0'), c['method'], c['header'])
    below = [e for e in ends if e < c['first']]
    A = below[-1] + 1 if below else c['first']
    sample_end = (c['first'] + 99 - A)
    if c['flags'] & 0x80:
        loop = (0, 7 if c['flags'] & 1 else 0)
    else:
        loop = (1, {0: 2, 1: 8, 2: 6, 3: 2}[c['flags'] & 3])
    nib = lambda v: (v >> 4) - 16 if (v >> 4) >= 9 else (v >> 4)
    slot = i % 2
    pan_at = layer + 64
    pan = 0
    if (c['pan15'] & 0x0C) <= 4:
        step = nib(data[pan_at + 3 + 12 * slot])
        if c['cal'].get(30, 0) in (2, 13, 24, 26):
            step = max(-7, min(7, step + nib(data[pan_at - 13 + 12 * slot])))
        pan = int(step * 18.142857)
    voice = (1 if c['prog'] & 0x10 else 2) if c['prog'] & 1 else 0
    print(200 + i, layer, entry, c['method'], slot, prog, '|', int(t / 100), int(math.fmod(t, 100)), 50 + i,
          0 if fixed else 1, loop[0], loop[1], sample_end, min(max(20 - 1 + c['first'] - A, 0), sample_end - 1),
          min(max(99 - 1 + c['first'] - A, 0), sample_end - 1), pan, voice,
          # An AIFF zone's loop ends on the frame after the loop.
          min(max(99 + c['first'] - A, 0), sample_end))
)py";

// Runs eight cells printed by the model through MapKurzweilZone and compares the zones as text. In
// the first case the tune is (1 + 0) * 100 + 5 from the calibration, -5 from the keymap entry, 50
// * 100 from the root key and 147 cents for going from 44100 to 48000 Hz: 5247 in all, so coarse
// 52 and fine 47.
TEST(KurzweilMapping, ZonesFollowThePythonModel)
{
    ScratchFolder scratch;
    // The prefix supplies what the model takes for granted: struct, the helpers of kurzweil_files
    // and the folder F, which ends in a slash because file names are appended to it. The run both
    // returns the expected lines and writes map.krz, so it has to come before the read below.
    const std::string model = RunPython("import struct, sys\nsys.path.insert(0, '" VANTREL_SOURCE_DIR
                                        "/tests/converter/hardware/kurzweil')\nfrom kurzweil_files import *\nF = '" +
                                        scratch.Os() + "/'\n" + KurzweilMappingModel);
    ByteBuffer file = BufferOf(ReadBytes(scratch.Os("map.krz")));
    // Both passes use the same file and the same model lines; the extension in the table rows is
    // what changes, and with it the loop end that is expected.
    for (const std::u16string extension : {u".wav", u".aif"}) {
        SCOPED_TRACE(N(extension));
        const bool aiff = extension == u".aif";
        FileTable table(FileTableRows);
        // The rows are indexed by sample ID, and the model numbers its eight samples 200 to 207. A
        // ninth case in the model needs this bound and the count at the end raised too.
        for (int id = 200; id < 208; ++id)
            table[static_cast<std::size_t>(id)] = {u"C:\\s" + TextUtil::IntToString(id) + extension,
                                                   u"S" + TextUtil::IntToString(id - 200), u"", u""};
        std::istringstream lines(model);
        std::string line;
        // Counts the compared lines, so that a model that printed nothing cannot pass with an
        // empty loop.
        int seen = 0;
        while (std::getline(lines, line)) {
            std::istringstream fields(line);
            KurzweilCell cell;
            std::string bar;
            // The fields are read in the order the model prints them, and bar takes the "|"
            // between the cell and the expected values. The slot alternates between 0 and 1 and
            // picks pan byte 3 or 15: the sixth case has slot 1 and 0x90 there, a step of -7, and
            // -7 * 18.142857 truncates to -126, not -127.
            fields >> cell.sample >> cell.layer >> cell.entry >> cell.method >> cell.slot >> cell.program >> bar;
            std::vector<std::string> want;
            for (std::string field; fields >> field;)
                want.push_back(field);
            // Eleven values to compare plus the AIFF loop end in last place. The assertion also
            // guards the fixed indexes 8 and 11 used next.
            ASSERT_EQ(want.size(), 12u) << line;
            // The loop end of a WAV zone, then of an AIFF zone.
            if (aiff)
                want[8] = want[11];
            // The spare loop end has to go once it has been used, or the expected text would have
            // one field more than the zone's. In the first case the sample end is 99 and the loop
            // starts at 19; its end is 98 for WAV and 99 for AIFF.
            want.pop_back();
            // Rebuilt with one blank before each field, the same form the zone's values are
            // written in below.
            std::string expected;
            for (const std::string& field : want)
                expected += " " + field;
            // A fresh zone for each line, so no value left by the case before can satisfy a check.
            CVantrelStruct zone;
            ASSERT_EQ(MapKurzweilZone(zone, file, cell, table, 40, 50, 1, 127), 2) << line;
            // Positions count from the word after the nearest lower end of another sample, or from
            // the sample's own start if there is none. Words lying between that end and this start
            // therefore lengthen the range and move the loop points up by the same amount.
            const CWAVFileInfo& s = zone.sample;
            std::ostringstream got;
            // This order must match the model's print statement. Key tracking is 0 where
            // calibration bytes 4 and 20 add up to -10..10: in the fourth case 5 + 3 = 8, and the
            // added (60 - 53) * 100 cancels the root key, so 100 + 700 + 5300 + 147 = 6247 gives
            // 62 and 47.
            got << " " << s.coarseTune << " " << s.fineTune << " " << s.rootKey << " " << zone.keyTracking << " "
                << s.loopOn << " " << s.loopMode << " " << s.sampleEnd << " " << s.loopStart << " " << s.loopEnd
                << " " << zone.zonePan << " " << zone.voiceMode;
            EXPECT_EQ(got.str(), expected) << line;
            EXPECT_EQ(s.sampleIndex, cell.sample - 200);
            // Not part of the model's output: 70 is expected in each case, whatever its
            // calibration bytes.
            EXPECT_EQ(zone.velocityToVolume, 70);
            ++seen;
        }
        EXPECT_EQ(seen, 8);
    }
}

// Checks which samples give a zone, how many channels each has, and that a layer lacking
// calibration, pan and envelope segments falls back to defaults instead of picking up those of the
// layer behind it.
TEST(KurzweilMapping, CombinedPairsAndLayersWithoutSegments)
{
    ScratchFolder scratch;
    const std::string offsets = RunPython("import struct, sys\nsys.path.insert(0, '" VANTREL_SOURCE_DIR
                                          "/tests/converter/hardware/kurzweil')\nfrom kurzweil_files import *\nF = '" +
                                          scratch.Os() + R"(/'
k = KrzFile()
a = k.add_words(list(range(600)))
# A layer with no calibration, pan or envelope segment: the list ends.
k.add(PROGRAM, 1, 'BARE', bytes([8, 0, 1, 0]) + bytes(12) + segment(9) + bytes(4))
# A first layer without segments of its own before a second layer with
# calibration, pan and envelope: the second's are not the first's.
cal = bytearray(32); cal[0] = 64; cal[4] = 100
pan = bytearray(16); pan[0] = 83; pan[3] = 0x30
k.add(PROGRAM, 2, 'TWO', bytes([8, 0, 1, 0]) + bytes(12) + segment(9) + segment(9) + bytes(cal) + bytes(pan) +
      segment(33) + bytes(4))
for i, name in enumerate(['PIANO -L', 'PIANO -R', 'MONO']):
    k.add(SAMPLE, 200 + i, name, sample_data([sample_header(start=a + 100 * i, alt=a + 100 * i, end=a + 100 * i + 99)]))
# Two headers make a sample stereo, whatever byte 6 says.
h = lambda n: sample_header(start=a + 100 * n, alt=a + 100 * n, end=a + 100 * n + 99)
k.add(SAMPLE, 204, 'WIDE', sample_data([h(3), h(4)], stereo_mark=0))
k.add(SAMPLE, 205, 'MARKED', sample_data([h(5)], stereo_mark=1))
open(F + 'pair.krz', 'wb').write(k.build())
print(k.offsets[0] + 28 + 16, k.offsets[1] + 28 + 16)
)");
    std::istringstream layers(offsets);
    int32_t bare = 0, first = 0;
    // Each number printed is a block's offset plus 28 to its data plus 16 program bytes, which is
    // where the first layer segment lies. Without this check a failed script would leave both at 0
    // and the mapping would read from the wrong place.
    ASSERT_TRUE(layers >> bare >> first);
    ByteBuffer file = BufferOf(ReadBytes(scratch.Os("pair.krz")));
    FileTable table(FileTableRows);
    table[200] = {u"C:\\PIANO.wav", u"PIANO", u"1", u""};
    // The right half's row carries the combined name.
    table[201] = {u"", u"PIANO", u"", u""};
    table[202] = {u"C:\\MONO.wav", u"MONO", u"2", u""};
    table[204] = {u"C:\\WIDE.wav", u"WIDE", u"3", u""};
    table[205] = {u"C:\\MARKED.wav", u"MARKED", u"4", u""};
    // The result is 2 for a mapped zone and 0 where the ID has no file of its own: 201 is the
    // right half of a pair, 203 has no row. Neither takes a serial, so 202, 204 and 205 get 1, 2
    // and 3.
    struct Case {
        int sample;
        int result, channels, serial;
    } cases[] = {{200, 2, 2, 0}, {201, 0, 0, 0}, {202, 2, 1, 1}, {203, 0, 0, 0}, {204, 2, 2, 2}, {205, 2, 1, 3}};
    // The second offset is the stricter one. Were the later layer's segments taken for the
    // first's, calibration byte 4 of 100 would turn key tracking on, pan byte 3 of 0x30 would pan
    // by 54 and the tag 33 segment would set the amplitude shape.
    for (const int32_t layer : {bare, first}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(layer);
            KurzweilCell cell;
            cell.sample = c.sample;
            cell.layer = layer;
            CVantrelStruct zone;
            ASSERT_EQ(MapKurzweilZone(zone, file, cell, table, 0, 127, 1, 127), c.result) << c.sample;
            // A zone that was not mapped has no sample fields to compare.
            if (c.result != 2)
                continue;
            EXPECT_EQ(zone.sample.channels, c.channels);
            EXPECT_EQ(zone.sample.sampleIndex, c.serial);
            // Start and end lie 99 words apart and a word has two bytes, so a mono sample gives
            // 198 bytes and a stereo one 396.
            EXPECT_EQ(zone.sample.dataLength, c.channels * 99 * 2);
            // No segments: no tune but the rate's, no pan, the default envelope.
            EXPECT_EQ(zone.zonePan, 0);
            EXPECT_EQ(zone.ampEnvUseShape, 0);
            EXPECT_EQ(zone.keyTracking, 0);
        }
    }
}

TEST(KurzweilMapping, EnvelopesRunFromSilenceThroughSevenStages)
{
    // Each case: one program whose layer carries one envelope segment (tag
    // 33 fills the amplitude envelope, 35 the auxiliary one). The segment
    // gives the end levels of seven stages from silence: four timed ones
    // (level bytes 2..8, time bytes 3..9), then three release stages (level
    // bytes 10, 12 and 0) whose times come from bytes 11, 13, 15 with the
    // zero ones dropped. The fourth level, the one the sustain is read from,
    // is held until the release (index 4). Levels are the bytes times the
    // single-precision 1.27, truncated: 100 gives 126.
    struct Case {
        const char* what;
        int tag;
        // Pairs of segment byte offset and value. An offset left out is expected to act as 0,
        // which for a time byte means an untimed stage.
        std::vector<std::pair<int, int>> bytes;
        // The starting silence followed by the end level of each of the seven stages, hence one
        // more entry than there are times.
        std::array<int, 8> levels;
        std::array<int, 7> timeBytes;
    };
    // In the second case stages two and four have no time, so their level bytes 20 and 90 never
    // show: 126 and 76 are repeated instead. In the fourth case the only release time, 9 in byte
    // 15, moves up to the first release place, while the release levels stay 63, 25 and 0.
    const Case cases[] = {
        {"every stage timed",
         33,
         {{2, 100}, {3, 10}, {4, 80}, {5, 20}, {6, 60}, {7, 30}, {8, 50}, {9, 40}, {10, 30}, {11, 50}, {12, 10},
          {13, 60}, {15, 70}},
         {0, 126, 101, 76, 63, 38, 12, 0},
         {10, 20, 30, 40, 50, 60, 70}},
        {"an untimed later stage holds the level before it; an untimed first one jumps",
         33,
         {{2, 100}, {4, 20}, {6, 60}, {7, 8}, {8, 90}, {11, 5}},
         {0, 126, 126, 76, 76, 0, 0, 0},
         {0, 0, 8, 0, 5, 0, 0}},
        {"untimed stages in a row all hold the first level",
         33,
         {{2, 40}, {3, 1}, {4, 90}, {6, 90}, {8, 90}, {11, 2}},
         {0, 50, 50, 50, 50, 0, 0, 0},
         {1, 0, 0, 0, 2, 0, 0}},
        {"release times close up, their levels stay in place",
         33,
         {{2, 100}, {3, 1}, {8, 70}, {9, 2}, {10, 50}, {12, 20}, {15, 9}},
         {0, 126, 126, 126, 88, 63, 25, 0},
         {1, 0, 0, 2, 9, 0, 0}},
        {"the auxiliary envelope alike",
         35,
         {{2, 100}, {3, 3}, {4, 64}, {5, 4}, {6, 32}, {7, 5}, {8, 16}, {9, 6}, {11, 7}},
         {0, 126, 81, 40, 20, 0, 0, 0},
         {3, 4, 5, 6, 7, 0, 0}},
    };
    // Python source for a list, one call per case with the bytes as keyword arguments, such as
    // "segment(33, b2=100, b3=10, ...),". The list keeps the order of the cases.
    std::string programs;
    for (const Case& c : cases) {
        programs += "segment(" + std::to_string(c.tag);
        for (const auto& [at, value] : c.bytes)
            programs += ", b" + std::to_string(at) + "=" + std::to_string(value);
        programs += "),\n";
    }
    ScratchFolder scratch;
    const std::string layers = RunPython("import struct, sys\nsys.path.insert(0, '" VANTREL_SOURCE_DIR
                                         "/tests/converter/hardware/kurzweil')\nfrom kurzweil_files import *\nF = '" +
                                         scratch.Os() + "/'\nenvelopes = [\n" + programs + R"(]
k = KrzFile()
a = k.add_words(list(range(100)))
for i, e in enumerate(envelopes):
    k.add(PROGRAM, 1 + i, 'ENV%d' % i, bytes([8, 0, 1, 0]) + bytes(12) + segment(9) + e + bytes(4))
k.add(SAMPLE, 200, 'TONE', sample_data([sample_header(start=a, alt=a, end=a + 99)]))
open(F + 'env.krz', 'wb').write(k.build())
print(' '.join(str(k.offsets[i] + 28 + 16) for i in range(len(envelopes))))
)");
    const ByteBuffer file = BufferOf(ReadBytes(scratch.Os("env.krz")));
    FileTable table(FileTableRows);
    table[200] = {u"C:\\TONE.wav", u"TONE", u"1", u""};
    std::istringstream offsets(layers);
    // The script prints one layer offset per envelope in list order, so taking one from the stream
    // on each pass keeps offsets and cases in step.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KurzweilCell cell;
        cell.sample = 200;
        ASSERT_TRUE(offsets >> cell.layer);
        CVantrelStruct zone;
        ASSERT_EQ(MapKurzweilZone(zone, file, cell, table, 0, 127, 1, 127), 2);
        // Tag 33 must set the amplitude shape alone and tag 35 the pitch shape alone; the
        // auxiliary envelope is looked up in the pitch envelope's place.
        const bool amplitude = c.tag == 33;
        EXPECT_EQ(zone.ampEnvUseShape, amplitude ? 1 : 0);
        EXPECT_EQ(zone.pitchEnvUseShape, amplitude ? 0 : 1);
        const CEnv& e = zone.envelopes[amplitude ? CVantrelStruct::AmpEnvelope : CVantrelStruct::PitchEnvelope];
        EXPECT_EQ(e.pointCount, 7);
        EXPECT_EQ(e.lastPoint, 4);
        std::array<int, 8> levels{};
        // Copies the eight levels in use into an array of the expected type, so that one
        // comparison covers them and a failure shows them together.
        std::copy_n(e.levels.begin(), levels.size(), levels.begin());
        EXPECT_EQ(levels, c.levels);
        // The expected times go through the same device conversion, number 212, so this checks
        // which byte lands in which place and not the conversion's own values.
        for (std::size_t k = 0; k < c.timeBytes.size(); ++k)
            EXPECT_FLOAT_EQ(e.times[k], ConvertDeviceValue(212, c.timeBytes[k])) << k;
        // The seven stages use times 0 to 6; the place after them has to stay zero.
        EXPECT_FLOAT_EQ(e.times[7], 0.0f);
    }
}

} // namespace
