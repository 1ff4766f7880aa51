/*
 * Checks how sampler names, tunings and sample points are decoded, and how the two halves of a
 * stereo sample are matched in Akai, SoundFont and Kurzweil data. Helpers build small binary
 * images, by Python script or directly in a ByteBuffer, and the tests pass them to
 * FindStereoPartner with the left sample's name and position. The last argument picks the format:
 * 2 for Akai, 206 for SoundFont, 212 for Kurzweil. The call returns false when the sample itself
 * is already in the used list; otherwise status is 2 with a partner, whose name joins that list,
 * or 1 without one. Calls sharing a list therefore depend on their order.
 */
#include "converter/samples/AkaiNames.h"
#include "converter/samples/EmuSamplePoints.h"

#include "tests/converter/ConverterTestSupport.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

namespace {

// An Akai name is twelve one-byte codes: 0 to 9 are the digits, 10 the blank, 11 to 36 the letters
// A to Z, then # + - and the full stop at 37 to 40.
TEST(AkaiNames, CodesBothWays)
{
    ByteBuffer buffer;
    buffer.Allocate(12);
    // The codes sit at the edges of each range; 41 and 255 lie outside the table and must read as
    // blanks, so the trimmed form loses them together with the real blank at the end.
    const uint8_t codes[12] = {11, 36, 0, 9, 10, 37, 38, 39, 40, 41, 255, 10};
    std::copy(codes, codes + 12, buffer.Data());
    EXPECT_EQ(N(AkaiNameToString(buffer, 0)), "AZ09 #+-.");
    EXPECT_EQ(N(AkaiNameToStringUntrimmed(buffer, 0)), "AZ09 #+-.   ");
    std::fill(buffer.Data(), buffer.Data() + 12, 10);
    EXPECT_EQ(N(AkaiNameToString(buffer, 0)), "");
    // Lower-case letters have no code and are written as 0, so "piano" becomes five zero bytes,
    // which would read back as "00000". The seven unused places are filled with 10, the blank.
    StringToAkaiName(buffer, 0, u"piano");
    EXPECT_EQ(BytesOf(buffer), std::string(5, '\0') + std::string(7, '\x0A'));
    // Thirteen characters for twelve places: the final x is dropped and nothing is written past
    // the buffer's end.
    StringToAkaiName(buffer, 0, u"PIANO-L #+.9x");
    EXPECT_EQ(N(AkaiNameToString(buffer, 0)), "PIANO-L #+.9");
    EXPECT_EQ(N(AkaiNameToString(buffer, 6)), "L #+.9000000") << "bytes past the end read as 0, the digit";
}

TEST(AkaiNames, SmallServices)
{
    ByteBuffer volume;
    volume.Allocate(24);
    // The directory's size hangs on the first entry's start block, the 16-bit field at byte 20: 0
    // gives 3000 bytes and 2 gives 12240, which hold 125 and 510 entries of 24 bytes.
    EXPECT_EQ(AkaiDirectorySize(volume), 3000);
    volume.Data()[20] = 2;
    EXPECT_EQ(AkaiDirectorySize(volume), 12240);

    // FindNameIndex wants an exact match, so "B" skips "B  " at index 1 and lands on 2.
    // IsNameInList ignores trailing blanks, as "B " is found, but still tells upper from lower
    // case.
    const TextList names = {u"A", u"B  ", u"B"};
    int index = -1;
    EXPECT_TRUE(FindNameIndex(names, u"B", index));
    EXPECT_EQ(index, 2);
    EXPECT_FALSE(FindNameIndex(names, u"", index));
    EXPECT_TRUE(IsNameInList(names, u"B "));
    EXPECT_FALSE(IsNameInList(names, u"b"));

    ByteBuffer tune;
    tune.Allocate(2);
    // A tune is a signed little-endian 16-bit count of 1/256 semitones. 100 cents is written as
    // 255, not 256, so a full semitone does not survive the round trip: -100 comes back as -99.
    // The explicit length 2 keeps the zero byte in the expected string.
    CentsToAkaiTune(0, tune, 100);
    EXPECT_EQ(BytesOf(tune), std::string("\xFF\x00", 2));
    CentsToAkaiTune(0, tune, -100);
    EXPECT_EQ(AkaiTuneToCents(tune, 0), -99);
    tune.Data()[0] = 0x00, tune.Data()[1] = 0x01;
    EXPECT_EQ(AkaiTuneToCents(tune, 0), 100);
    // 0xFF80 is -128, and -128 / 256 of a semitone is -50 cents; reading the bytes as unsigned
    // would give a large positive tune.
    tune.Data()[0] = 0x80, tune.Data()[1] = 0xFF;
    EXPECT_EQ(AkaiTuneToCents(tune, 0), -50);

    // A ratio of 4 is two octaves, hence 24. For 44100 to 32000 the expected result is 0, not the
    // 5.55 semitones a plain logarithm would give, so callers cannot count on a shift for every
    // pair of rates.
    EXPECT_EQ(RateRatioToSemitones(44100, 44100), 0.0f);
    EXPECT_EQ(RateRatioToSemitones(44100, 11025), 24.0f);
    EXPECT_EQ(RateRatioToSemitones(44100, 32000), 0.0f);
    // A name made up with the stereo markers is blanked as a whole, including any ordinary text
    // after them; a name without markers passes through unchanged.
    EXPECT_EQ(N(BlankMarkedStereoName(u"+R+C+S+Piano")), "");
    EXPECT_EQ(N(BlankMarkedStereoName(u"#R#C#S#")), "");
    EXPECT_EQ(N(BlankMarkedStereoName(u"Piano")), "Piano");
}

// An Akai volume: directory entries (name, type, start block) and sample
// headers at start block × 8192.
struct AkaiSample {
    std::string name;
    int type;
    // The cases fill these by position, so their order must stay. Loops and mode go into single
    // bytes and rate into 16 bits, and Python raises an error for a value that does not fit; the
    // other four are 32-bit fields.
    int loops, mode, words, start, rate, loopMarker, loopLength;
};

// Block 0 holds the directory and sample i has its header in block i + 2, so two samples need four
// blocks. Names may hold only capitals, digits, blanks and dashes, at most twelve: a longer one
// would make the slice assignment grow the array and shift everything behind it. The quantisation
// value is used only if the first sample's type is 0.
std::string AkaiVolume(const std::vector<AkaiSample>& samples, int quantisation)
{
    std::string script = "import struct,sys\nv=bytearray(8192*" + std::to_string(samples.size() + 2) + ")\n"
                         "def name(s):\n"
                         "  out=[]\n"
                         "  for c in s.ljust(12):\n"
                         "    out.append(10 if c==' ' else ord(c)-48 if c.isdigit() else 39 if c=='-' else ord(c)-65+11)\n"
                         "  return bytes(out)\n";
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const AkaiSample& s = samples[i];
        const std::string e = std::to_string(i * 24), h = std::to_string((i + 2) * 8192);
        script += "v[" + e + ":" + e + "+12]=name('" + s.name + "'); v[" + e + "+16]=" + std::to_string(s.type) +
                  "; v[" + e + "+20:" + e + "+22]=struct.pack('<H'," + std::to_string(i + 2) + ")\n";
        script += "v[" + h + "+16]=" + std::to_string(s.loops) + "; v[" + h + "+19]=" + std::to_string(s.mode) +
                  "\nv[" + h + "+26:" + h + "+34]=struct.pack('<II'," + std::to_string(s.words) + "," +
                  std::to_string(s.start) + ")\nv[" + h + "+38:" + h + "+42]=struct.pack('<I'," +
                  std::to_string(s.loopMarker) + ")\nv[" + h + "+44:" + h + "+48]=struct.pack('<I'," +
                  std::to_string(s.loopLength) + ")\nv[" + h + "+138:" + h + "+140]=struct.pack('<H'," +
                  std::to_string(s.rate) + ")\n";
    }
    // The first entry's type is what the quantisation scan finds first.
    script += "v[16]=" + std::to_string(quantisation) + " if v[16]==0 else v[16]\nsys.stdout.buffer.write(bytes(v))\n";
    return RunPython(script);
}

TEST(StereoPartner, AkaiPairsByNameAndHeader)
{
    // Each case changes one property of a matching pair. The -L or -R has to fill places 11 and 12
    // of the name, which is why "PNO-L" finds nothing. With a step of 16, loop markers 900 and 905
    // both fall in step 56 and agree, while 990 falls in step 61.
    struct Case {
        const char* what;
        std::vector<AkaiSample> samples;
        int status;
        const char* partner;
    } cases[] = {
        {"pair", {{"PIANO C3  -L", 0x73, 1, 0, 1000, 0, 44100, 900, 500}, {"PIANO C3  -R", 0x73, 1, 0, 1000, 0, 44100, 900, 500}}, 2, "PIANO C3  -R"},
        {"blank suffix", {{"PIANO C3  -L", 0x73, 1, 0, 1000, 0, 44100, 900, 500}, {"PIANO C3   R", 0x73, 1, 0, 1000, 0, 44100, 900, 500}}, 2, "PIANO C3   R"},
        {"short name", {{"PNO-L", 0x73, 1, 0, 1000, 0, 44100, 900, 500}, {"PNO-R", 0x73, 1, 0, 1000, 0, 44100, 900, 500}}, 1, ""},
        {"length differs", {{"PIANO C3  -L", 0x73, 1, 0, 1000, 0, 44100, 900, 500}, {"PIANO C3  -R", 0x73, 1, 0, 1001, 0, 44100, 900, 500}}, 1, ""},
        {"loop differs", {{"PIANO C3  -L", 0x73, 1, 0, 1000, 0, 44100, 900, 500}, {"PIANO C3  -R", 0x73, 1, 0, 1000, 0, 44100, 990, 500}}, 1, ""},
        {"loop within a step", {{"PIANO C3  -L", 0x73, 1, 0, 1000, 0, 44100, 900, 500}, {"PIANO C3  -R", 0x73, 1, 0, 1000, 0, 44100, 905, 500}}, 2, "PIANO C3  -R"},
        {"no loop", {{"PIANO C3  -L", 0x73, 0, 0, 1000, 0, 44100, 900, 500}, {"PIANO C3  -R", 0x73, 0, 0, 1000, 0, 44100, 10, 5}}, 2, "PIANO C3  -R"},
        {"other type", {{"PIANO C3  -L", 0x73, 1, 0, 1000, 0, 44100, 900, 500}, {"PIANO C3  -R", 0xF3, 1, 0, 1000, 0, 44100, 900, 500}}, 1, ""},
    };
    for (const Case& c : cases) {
        const ByteBuffer volume = BufferOf(AkaiVolume(c.samples, 0x73));
        TextList used;
        StereoPartner partner;
        const std::u16string own = U(c.samples[0].name);
        // The left sample has its entry at byte 0 and its header in block 2; a partner must then
        // be reported at entry 24 and block 3.
        EXPECT_TRUE(FindStereoPartner(volume, TextUtil::TrimRight(own), {}, 0, 2 * 8192, used, partner, 2)) << c.what;
        EXPECT_EQ(partner.status, c.status) << c.what;
        EXPECT_EQ(N(partner.name), c.partner) << c.what;
        if (c.status == 2) {
            EXPECT_EQ(partner.position, 3 * 8192) << c.what;
            EXPECT_EQ(partner.entry, 24) << c.what;
            StereoPartner again;
            EXPECT_FALSE(FindStereoPartner(volume, partner.name, {}, 24, 3 * 8192, used, again, 2))
                << "the right half was taken";
        } else {
            EXPECT_EQ(partner.position, 0) << c.what;
        }
    }
}

// The loop points compare in steps that the volume's first entry sets: 64
// after a program of type 0x70, 8 after 0xE8, else 16; a header whose mode
// plays no loop, like one without loops, pairs whatever its loop points.
TEST(StereoPartner, AkaiLoopStepsAndUnloopedModes)
{
    // Points are divided by the step and the whole parts compared, so distance alone does not
    // decide. With 64, 900 and 950 both give 14; with 16 they give 56 and 59. With 8, 900 gives
    // 112 and 905 gives 113, a mismatch although they are only 5 apart. Lengths 500 and 600 give 7
    // and 9 with 64. Mode, start marker and rate must be equal even when no loop plays.
    struct Case {
        const char* what;
        int first;
        AkaiSample own, other;
        int status;
    } cases[] = {
        {"64 after 0x70", 0x70, {"PIANO C3  -L", 0x73, 1, 0, 1000, 0, 44100, 900, 500},
         {"PIANO C3  -R", 0x73, 1, 0, 1000, 0, 44100, 950, 500}, 2},
        {"16 after 0x73", 0x73, {"PIANO C3  -L", 0x73, 1, 0, 1000, 0, 44100, 900, 500},
         {"PIANO C3  -R", 0x73, 1, 0, 1000, 0, 44100, 950, 500}, 1},
        {"8 after 0xE8", 0xE8, {"PIANO C3  -L", 0x73, 1, 0, 1000, 0, 44100, 900, 500},
         {"PIANO C3  -R", 0x73, 1, 0, 1000, 0, 44100, 905, 500}, 1},
        {"lengths in steps too", 0x70, {"PIANO C3  -L", 0x73, 1, 0, 1000, 0, 44100, 900, 500},
         {"PIANO C3  -R", 0x73, 1, 0, 1000, 0, 44100, 900, 600}, 1},
        {"mode without loop", 0x73, {"PIANO C3  -L", 0x73, 1, 2, 1000, 0, 44100, 900, 500},
         {"PIANO C3  -R", 0x73, 1, 2, 1000, 0, 44100, 10, 5}, 2},
        {"loop counts clamped to one", 0x73, {"PIANO C3  -L", 0x73, 2, 0, 1000, 0, 44100, 900, 500},
         {"PIANO C3  -R", 0x73, 1, 0, 1000, 0, 44100, 900, 500}, 2},
        {"modes differ", 0x73, {"PIANO C3  -L", 0x73, 0, 1, 1000, 0, 44100, 900, 500},
         {"PIANO C3  -R", 0x73, 0, 2, 1000, 0, 44100, 900, 500}, 1},
        {"start markers differ", 0x73, {"PIANO C3  -L", 0x73, 0, 2, 1000, 0, 44100, 900, 500},
         {"PIANO C3  -R", 0x73, 0, 2, 1000, 4, 44100, 900, 500}, 1},
        {"rates differ", 0x73, {"PIANO C3  -L", 0x73, 0, 2, 1000, 0, 44100, 900, 500},
         {"PIANO C3  -R", 0x73, 0, 2, 1000, 0, 22050, 900, 500}, 1},
    };
    for (const Case& c : cases) {
        // The program takes the first entry and block 2, which moves the left sample to entry 24
        // and block 3 and its partner to block 4.
        const ByteBuffer volume =
            BufferOf(AkaiVolume({{"PROGRAM", c.first, 0, 0, 0, 0, 0, 0, 0}, c.own, c.other}, c.first));
        TextList used;
        StereoPartner partner;
        EXPECT_TRUE(FindStereoPartner(volume, TextUtil::TrimRight(U(c.own.name)), {}, 24, 3 * 8192, used, partner, 2))
            << c.what;
        EXPECT_EQ(partner.status, c.status) << c.what;
        EXPECT_EQ(partner.position, c.status == 2 ? 4 * 8192 : 0) << c.what;
    }
}

// A "shdr" chunk of records (name, start, end, loop start, loop end, rate,
// pitch, correction, link, type) and the terminal record.
std::string SoundFontHeaders(const std::vector<std::tuple<std::string, int, int, int>>& records)
{
    // A record packs to 46 bytes: a 20-byte name, five 32-bit values, two single bytes and two
    // 16-bit values. With 8 bytes of chunk header, record n starts at 8 + 46 * n, the position the
    // tests expect. End and loop points are set at fixed distances from the start, so any two
    // records agree in shape by default.
    std::string script = "import struct,sys\nr=b''\n";
    for (const auto& [name, start, link, type] : records)
        script += "r+=struct.pack('<20sIIIIIBbHH',b'" + name + "'," + std::to_string(start) + "," +
                  std::to_string(start + 100) + "," + std::to_string(start + 10) + "," + std::to_string(start + 90) +
                  ",44100,60,0," + std::to_string(link) + "," + std::to_string(type) + ")\n";
    script += "r+=struct.pack('<20sIIIIIBbHH',b'EOS',0,0,0,0,0,0,0,0,0)\n"
              "sys.stdout.buffer.write(b'shdr'+struct.pack('<I',len(r))+r)\n";
    return RunPython(script);
}

TEST(StereoPartner, SoundFontPairsByLinkOrByName)
{
    // Linked records pair whatever their names; named ones by name and shape.
    const ByteBuffer file = BufferOf(SoundFontHeaders(
        {{"Left", 0, 1, 4}, {"Other", 500, 0, 2}, {"Pad L", 1000, 0, 1}, {"Pad R", 2000, 0, 1}, {"Pad-R", 3000, 0, 1}}));
    // The names stand in the same order as the records, so an index into this list also gives the
    // record's position.
    const TextList names = {u"Left", u"Other", u"Pad L", u"Pad R", u"Pad-R"};
    TextList used;
    StereoPartner partner;
    // "Left" links to record 1, so "Other" is taken although the names have nothing in common. The
    // list is kept for the calls below, where the name search takes "Pad R" and so makes the last
    // call fail.
    EXPECT_TRUE(FindStereoPartner(file, u"Left", names, 0, 8, used, partner, 206));
    EXPECT_EQ(partner.status, 2);
    EXPECT_EQ(partner.position, 8 + 46);
    EXPECT_EQ(used, TextList{u"Other"});
    EXPECT_TRUE(FindStereoPartner(file, u"Pad L", names, 0, 8 + 46 * 2, used, partner, 206));
    EXPECT_EQ(partner.position, 8 + 46 * 3) << "the first candidate that agrees";
    EXPECT_TRUE(partner.name.empty()) << "no name for SoundFont partners";
    EXPECT_FALSE(FindStereoPartner(file, u"Pad R", names, 0, 8 + 46 * 3, used, partner, 206));
}

// A partner found by name agrees in pitch, correction, rate and the end and
// loop points taken from each record's start; a link to a sample already
// taken falls back to the name search.
TEST(StereoPartner, SoundFontNameSearchComparesTheRecords)
{
    // Field is the byte offset inside the second record and width the size of the value written
    // there; width 0 leaves the record alone. The ends 1100 and 2100 both lie 100 past their
    // starts and agree, whereas 2101 gives 101 and does not.
    const struct {
        const char* what;
        int field, width, value;
        int status;
    } cases[] = {
        {"agrees from another start", 0, 0, 0, 2},
        {"pitch", 40, 1, 61, 1},
        {"correction", 41, 1, 5, 1},
        {"rate", 36, 4, 22050, 1},
        {"end", 24, 4, 2101, 1},
        {"loop start", 28, 4, 2011, 1},
        {"loop end", 32, 4, 2091, 1},
    };
    const TextList names = {u"Pad L", u"Pad R"};
    for (const auto& c : cases) {
        ByteBuffer file = BufferOf(SoundFontHeaders({{"Pad L", 1000, 0, 1}, {"Pad R", 2000, 0, 1}}));
        if (c.width == 1)
            file.Data()[8 + 46 + c.field] = static_cast<uint8_t>(c.value);
        else if (c.width == 4)
            file.PutInt32LE(8 + 46 + c.field, c.value);
        TextList used;
        StereoPartner partner;
        EXPECT_TRUE(FindStereoPartner(file, u"Pad L", names, 0, 8, used, partner, 206)) << c.what;
        EXPECT_EQ(partner.status, c.status) << c.what;
        EXPECT_EQ(partner.position, c.status == 2 ? 8 + 46 : 0) << c.what;
    }

    const ByteBuffer linked =
        BufferOf(SoundFontHeaders({{"Pad L", 1000, 1, 4}, {"Pad R", 2000, 0, 2}, {"Pad-R", 3000, 0, 1}}));
    // With "Pad R" already taken, the link to record 1 is of no use and the search goes on to
    // "Pad-R" in record 2. Its type 1 against the left record's 4 does not prevent the match.
    TextList used = {u"Pad R"};
    StereoPartner partner;
    EXPECT_TRUE(FindStereoPartner(linked, u"Pad L", {u"Pad L", u"Pad R", u"Pad-R"}, 0, 8, used, partner, 206));
    EXPECT_EQ(partner.status, 2);
    EXPECT_EQ(partner.position, 8 + 2 * 46);
    EXPECT_EQ(used, (TextList{u"Pad R", u"Pad-R"}));
}

// A Kurzweil object area from offset 32: objects of 80 bytes, each its
// negative size, type byte, the distance of its sample header (at object
// + 32), its name and the header's root, start, loop points and rate.
struct KurzweilObject {
    std::string name; // Windows-1252 bytes
    // The defaults describe a matching sample, so a case sets only what it needs to differ.
    int type = 0x98;
    int root = 60, start = 0, loopStart = 100, loopEnd = 500, rate = 44100;
};

ByteBuffer KurzweilImage(const std::vector<KurzweilObject>& objects)
{
    // The header starts at 32 and its last field ends at 64, inside the 80 bytes. The name has 22
    // bytes before it would run into the header.
    constexpr int32_t Size = 80;
    ByteBuffer image;
    image.Allocate(32 + Size * static_cast<int32_t>(objects.size()));
    image.PutInt32BE(4, image.Size());
    int32_t at = 32;
    for (const KurzweilObject& o : objects) {
        image.PutInt32BE(at, -Size);
        image.Data()[at + 4] = static_cast<uint8_t>(o.type);
        // This distance and the header offset of 32 used below describe the same place, so a
        // change to one needs a change to the other.
        image.PutInt16BE(at + 8, 12);
        image.PutTextAtOffset(o.name, at + 10);
        const int32_t h = at + 32;
        image.Data()[h] = static_cast<uint8_t>(o.root);
        image.PutInt32BE(h + 8, o.start);
        image.PutInt32BE(h + 16, o.loopStart);
        image.PutInt32BE(h + 20, o.loopEnd);
        image.PutInt32BE(h + 28, o.rate);
        at += Size;
    }
    return image;
}

TEST(StereoPartner, KurzweilPairsByDashSuffixAndSampleHeader)
{
    const KurzweilObject left{"PIANO-L"};
    KurzweilObject right{"PIANO-R", 0x9B};
    KurzweilObject shifted = right;
    // All three move by 50, so the loop still runs from 100 to 500 counted from the start and the
    // pair must hold.
    shifted.start = 50, shifted.loopStart = 150, shifted.loopEnd = 550;
    KurzweilObject otherLoop = right;
    otherLoop.loopStart = 120;
    KurzweilObject otherRoot = right;
    otherRoot.root = 61;
    KurzweilObject otherRate = right;
    otherRate.rate = 22050;
    // The O after \xC0 is not a hexadecimal digit, so the escape ends there and the name has a
    // single non-ASCII byte. That byte marks the sample: the pair is accepted although the loop
    // starts are 100 and 120.
    KurzweilObject freeLeft{"PIA\xC0O-L"}, freeRight{"PIA\xC0O-R"};
    freeRight.loopStart = 120;
    // Positions are object starts, 32 + 80 * n. In the first case the program at 112 has the right
    // name but type 0x70, so the search must pass it and stop at 192. Sample types 0x98 and 0x9B
    // may pair with each other. Unlike Akai names, both halves need the dash here.
    const struct {
        const char* what;
        std::vector<KurzweilObject> objects;
        int status;
        int32_t position;
    } cases[] = {
        {"pair past a program of the same name", {left, {"PIANO-R", 0x70}, right}, 2, 32 + 160},
        {"loop points relative to the start", {left, shifted}, 2, 32 + 80},
        {"blank suffix", {left, {"PIANO R"}}, 1, 0},
        {"blank own suffix", {{"PIANO L"}, {"PIANO R"}, {"PIANO-R"}}, 1, 0},
        {"loop differs", {left, otherLoop}, 1, 0},
        {"root differs", {left, otherRoot}, 1, 0},
        {"rate differs", {left, otherRate}, 1, 0},
        {"a marked sample pairs whatever its loop", {freeLeft, freeRight}, 2, 32 + 80},
    };
    for (const auto& c : cases) {
        const ByteBuffer image = KurzweilImage(c.objects);
        const std::u16string own = image.GetText(1, 32 + 10, 18);
        TextList used;
        StereoPartner partner;
        EXPECT_TRUE(FindStereoPartner(image, own, {}, 32, 32, used, partner, 212)) << c.what;
        EXPECT_EQ(partner.status, c.status) << c.what;
        EXPECT_EQ(partner.position, c.position) << c.what;
        if (c.status == 2) {
            EXPECT_EQ(partner.name, image.GetText(1, c.position + 10, 18)) << c.what;
            EXPECT_EQ(used, TextList{partner.name}) << c.what;
            StereoPartner again;
            EXPECT_FALSE(FindStereoPartner(image, partner.name, {}, c.position, c.position, used, again, 212))
                << c.what;
        }
    }
}

TEST(EmuSamplePoints, HeaderKindsChooseTheirPositions)
{
    // The bounds of the classes: up to 0x3F is 1, 0x40 to 0x5F is 2, and 0x60 starts 3.
    EXPECT_EQ(ClassifyHighNibble(0x3F), 1);
    EXPECT_EQ(ClassifyHighNibble(0x40), 2);
    EXPECT_EQ(ClassifyHighNibble(0x5F), 2);
    EXPECT_EQ(ClassifyHighNibble(0x60), 3);
    // Set A 192, 392, 292, 392; set B 592, 992, 692, 992.
    const std::string fields = RunPython(
        "import struct,sys\nb=bytearray(80)\nb[0:4]=b'E3S1'\n"
        "b[30:62]=struct.pack('<8I',192,592,392,992,292,692,392,992)\nsys.stdout.buffer.write(bytes(b))");
    struct Case {
        uint8_t kind;
        bool chunk;
        EmuSamplePoints expected;
    } cases[] = {
        {0x00, true, {50, 147, 96, 147}},
        {0x40, true, {250, 447, 296, 447}},
        {0x60, true, {50, 147, 96, 147}},
    };
    for (const Case& c : cases) {
        std::string bytes = fields;
        bytes[68] = static_cast<char>(c.kind);
        const EmuSamplePoints points = GetE3SamplePoints(BufferOf(bytes), 0);
        EXPECT_EQ(points.sampleStart, c.expected.sampleStart) << int(c.kind);
        EXPECT_EQ(points.sampleEnd, c.expected.sampleEnd);
        EXPECT_EQ(points.loopStart, c.expected.loopStart);
        EXPECT_EQ(points.loopEnd, c.expected.loopEnd);
    }
    // A bare sample: the fields 9 bytes earlier; past the end they count as 0.
    const std::string bare = std::string(4, '\0') + fields.substr(4, 52);
    // From position 9 the fields again begin at byte 30. The data stops at 56, in the middle of
    // set A's loop end at 54 to 57, so that field counts as 0 as a whole and the result is (0 -
    // 92) / 2 - 3 = -49.
    const EmuSamplePoints points = GetE3SamplePoints(BufferOf(bare), 9);
    EXPECT_EQ(points.sampleStart, 50);
    EXPECT_EQ(points.loopEnd, -46 - 3);
}

} // namespace
