/*
 * Checks how the converter lists the contents of a SoundFont and how it copes with damaged ones. A
 * small bank is built in memory, loaded through a scratch folder and listed by EnumerateSource,
 * once as a whole file and again from a single preset or instrument record. The damaged variants
 * also go through the preset walker and the zone mapping, as a conversion would. Expected counts,
 * names and offsets all derive from the one two-preset bank, so a change to it moves them. The
 * session log is shared by the cases, which therefore look only at the text added since they
 * began.
 */
#include "converter/files/SessionLog.h"
#include "converter/dispatch/SourceEnumeration.h"
#include "converter/readers/soundfont/SoundFontListing.h"
#include "converter/readers/soundfont/SoundFontMapping.h"
#include "converter/readers/soundfont/SoundFontZones.h"

#include "tests/converter/SoundFontTestSupport.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

std::string SoundFontLogText() { return ReadBytes(ToOsPath(SessionLogPath())); }

// Two presets over two instruments over three samples, the third unused.
SfFile TwoPresetSoundFont()
{
    // The tests index into this bank: generator 0 of the piano's zone must stay its sample number
    // and generator 0 of the first preset's zone its instrument number, because malformed cases
    // overwrite them there.
    SfFile file;
    file.samples = {SfRamp("Piano C4", 300, 10, 200), SfRamp("Organ", 120, 0, 0), SfRamp("Spare", 50, 0, 0)};
    file.instruments = {{"Piano", {{{{GenSampleID, 0}}}}, 0, 0, {}}, {"Organ", {{{{GenPan, 5}, {GenSampleID, 1}}}}, 0, 0, {}}};
    // The trailing space in the first name is deliberate: the listing is expected to return it
    // trimmed.
    file.presets = {{"Grand Piano ", {{{{GenInstrument, 0}}}}, 0, 0, {}}, {"Organ", {{{{GenInstrument, 1}}}}, 0, 16, {}}};
    return file;
}

// Type 206 with location 0 asks for the whole file; 243 and 244 ask for one preset or instrument,
// whose header record starts at the file offset given as location.
SamplerObjectList List(const LoadedSoundFont& font, int32_t type, int32_t location, bool skipSamples = false,
                       bool firstOnly = false)
{
    CSamplerObject request;
    request.SetPathAndName(u"bank", font.path);
    request.FileType = type;
    request.LocatorL = location;
    SamplerObjectList result;
    EnumerateSource(result, request, skipSamples, firstOnly);
    return result;
}

// Absolute file offsets. The first two point at the start of a LIST chunk, the other three at the
// first data byte of a chunk.
struct SoundFontOffsets {
    int64_t pdta, sdta, smplData, phdrData, shdrData;
};

SoundFontOffsets OffsetsOf(const std::string& bytes)
{
    // A list's type follows its "LIST" tag and size, hence 8 back; a chunk's data follows its own
    // tag and size, hence 8 on. The first match in the file counts, so no earlier name or sample
    // may contain these tags.
    return {int64_t(bytes.find("pdta")) - 8, int64_t(bytes.find("sdta")) - 8, int64_t(bytes.find("smpl")) + 8,
            int64_t(bytes.find("phdr")) + 8, int64_t(bytes.find("shdr")) + 8};
}

TEST(SoundFontListingTest, ListsPresetsThenSamplesWithTheirLocators)
{
    const ScratchFolder folder;
    const LoadedSoundFont font(folder, TwoPresetSoundFont());
    const SoundFontOffsets at = OffsetsOf(font.bytes);
    const SamplerObjectList items = List(font, 206, 0);
    // Two presets and three samples. A wrong count must stop the test here, since the loop indexes
    // the expected names by item.
    ASSERT_EQ(items.size(), 5u);
    const char* names[] = {"Grand Piano", "Organ", "Piano C4", "Organ", "Spare"};
    // In sample points: 46 points of padding follow each sample, so the second starts at 300 + 46
    // = 346 and the third at 346 + 120 + 46 = 512.
    const uint32_t starts[] = {0, 346, 512};
    // In bytes, two to a point: 300 points give 600.
    const int32_t sizes[] = {600, 240, 100};
    for (std::size_t i = 0; i < items.size(); ++i) {
        const CSamplerObject& item = *items[i];
        EXPECT_EQ(N(item.DisplayName), names[i]) << i;
        EXPECT_EQ(item.SourcePath, font.path);
        EXPECT_EQ(item.LocatorP, at.pdta) << i;
        EXPECT_EQ(item.FlagH, 0) << i;
        if (i < 2) {
            EXPECT_EQ(item.FileType, 243) << i;
            // A preset header record is 38 bytes long.
            EXPECT_EQ(item.LocatorL, at.phdrData + 38 * int64_t(i)) << i;
            EXPECT_EQ(item.LocatorV, item.LocatorL) << i;
            EXPECT_EQ(item.LocatorS, 100) << i;
            EXPECT_EQ(item.IsFolder, 1) << i;
        } else {
            const std::size_t sample = i - 2;
            EXPECT_EQ(item.FileType, 247) << i;
            EXPECT_EQ(item.LocatorV, at.smplData + 2 * int64_t(starts[sample])) << i;
            // The 46-byte header record's offset is moved back by the distance between the two
            // lists: a record 1000 bytes into the preset data list is given as 1000 bytes past the
            // start of the sample data list.
            EXPECT_EQ(item.LocatorL, at.shdrData + 46 * int64_t(sample) - (at.pdta - at.sdta)) << i;
            EXPECT_EQ(item.LocatorS, sizes[sample]) << i;
            EXPECT_EQ(item.IsFolder, 0) << i;
        }
    }
    // Without samples the two presets remain; with firstOnly the listing ends after one item.
    EXPECT_EQ(List(font, 206, 0, true).size(), 2u);
    EXPECT_EQ(List(font, 206, 0, false, true).size(), 1u);
}

TEST(SoundFontListingTest, PresetAndInstrumentRequestsListTheSamplesTheyPlay)
{
    const ScratchFolder folder;
    const LoadedSoundFont font(folder, TwoPresetSoundFont());
    const SoundFontOffsets at = OffsetsOf(font.bytes);
    // The second preset record leads to instrument 1 and from there to sample 1, so a sample comes
    // back, not the instrument between them.
    const SamplerObjectList organ = List(font, 243, static_cast<int32_t>(at.phdrData + 38));
    ASSERT_EQ(organ.size(), 1u);
    EXPECT_EQ(N(organ[0]->DisplayName), "Organ");
    EXPECT_EQ(organ[0]->FileType, 247);
    const int64_t instData = int64_t(font.bytes.find("inst")) + 8;
    const SamplerObjectList piano = List(font, 244, static_cast<int32_t>(instData));
    ASSERT_EQ(piano.size(), 1u);
    EXPECT_EQ(N(piano[0]->DisplayName), "Piano C4");
    // Locators that name no record: between records, the terminal one,
    // outside the preset data.
    for (int64_t location : {at.phdrData + 1, at.phdrData + 76, int64_t(0), int64_t(-5), int64_t(1) << 30})
        EXPECT_TRUE(List(font, 243, static_cast<int32_t>(location)).empty()) << location;
    // A preset's listing holds nothing but samples, so skipping them leaves it empty even for a
    // valid record.
    EXPECT_TRUE(List(font, 243, static_cast<int32_t>(at.phdrData), true).empty());
}

// Walks every preset of the file as a conversion would, mapping each zone.
int WalkAllZones(const LoadedSoundFont& font)
{
    // One row per sample header, so that a zone's sample number can index the table directly.
    FileTable table(ItemCount(font.layout.shdr));
    for (std::size_t i = 0; i < table.size(); ++i)
        table[i] = {u"/s/" + TextUtil::IntToString(int64_t(i)) + u".wav", u"s", TextUtil::IntToString(int64_t(i)), u""};
    SoundFontPresetWalker walker(font.file, font.layout);
    int zones = 0;
    for (int preset = 0; preset < ItemCount(font.layout.phdr); ++preset)
        walker.Walk(preset, [&](const ZoneLayerGrid& grid, int layer, int lowKey, int highKey, int lowVelocity,
                                int highVelocity) {
            CVantrelStruct zone;
            // The mapped zone is discarded: the call is here so that damaged values run through
            // the mapping too.
            MapSoundFontZone(zone, font.file.structure, font.layout, grid, table, layer, lowKey, highKey,
                             lowVelocity, highVelocity);
            ++zones;
        });
    return zones;
}

// The zone count is compared only for accepted files. A null logLine means the log goes unchecked,
// not that it must stay silent.
struct MalformedCase {
    const char* name;
    std::function<std::string()> bytes;
    bool accepted;
    int listed;
    int zones;
    const char* logLine;
};

std::string Built(const std::function<void(SfFile&)>& change)
{
    SfFile file = TwoPresetSoundFont();
    change(file);
    return BuildSoundFont(file);
}

TEST(SoundFontListingTest, MalformedFilesAreRefusedOrMendedWithALogLine)
{
    const std::string good = BuildSoundFont(TwoPresetSoundFont());
    // Cutting 60 bytes from the four sample headers (184 bytes) leaves two whole records, the last
    // taken as the terminal one: one sample and two presets are listed, and only the piano plays.
    // A preset's bags end where the next record's begin, so index 900 in the second preset spoils
    // the first one as well and no zone is left.
    const MalformedCase cases[] = {
        {"intact", [&] { return good; }, true, 5, 2, nullptr},
        {"truncated inside the sample headers", [&] { return good.substr(0, good.size() - 60); }, true, 3, 1,
         "SoundFont chunk \"shdr\" is cut short"},
        {"truncated inside the preset headers",
         [&] { return good.substr(0, good.find("phdr") + 8 + 50); }, false, 0, 0, "SoundFont without sample headers"},
        {"truncated in the sample data", [&] { return good.substr(0, good.find("smpl") + 100); }, false, 0, 0,
         "no SoundFont preset data"},
        {"no sample data list", [] { return Built([](SfFile& f) { f.omit = {"sdta"}; }); }, false, 0, 0,
         "no SoundFont sample data"},
        {"no preset data list", [] { return Built([](SfFile& f) { f.omit = {"pdta"}; }); }, false, 0, 0,
         "no SoundFont preset data"},
        {"no preset headers", [] { return Built([](SfFile& f) { f.omit = {"phdr"}; }); }, false, 0, 0,
         "SoundFont without preset headers"},
        {"no sample headers", [] { return Built([](SfFile& f) { f.omit = {"shdr"}; }); }, false, 0, 0,
         "SoundFont without sample headers"},
        {"no instrument bags", [] { return Built([](SfFile& f) { f.omit = {"ibag"}; }); }, true, 5, 0,
         "SoundFont instrument 0: bags past the bag list, skipped"},
        {"sample offsets past the data", [] { return Built([](SfFile& f) { f.samples[0].end = 90000; }); }, true, 4,
         1, "plays a sample outside the sample data: dropped"},
        {"zero-length sample", [] { return Built([](SfFile& f) { f.samples[1].end = f.samples[1].start = 346; }); },
         true, 4, 1, "plays an empty sample: dropped"},
        {"ROM sample", [] { return Built([](SfFile& f) { f.samples[1].type = 0x8001; }); }, true, 4, 1,
         "plays a ROM sample: dropped"},
        {"preset bag index out of range", [] { return Built([](SfFile& f) { f.presets[1].bagIndex = 900; }); }, true,
         5, 0, "SoundFont preset 0: bags past the bag list, skipped"},
        {"instrument index out of range",
         [] { return Built([](SfFile& f) { f.presets[0].zones[0].generators[0].amount = 77; }); }, true, 5, 1,
         "SoundFont instrument 77 does not exist"},
        {"sample index out of range",
         [] { return Built([](SfFile& f) { f.instruments[0].zones[0].generators[0].amount = -1; }); }, true, 5, 1,
         "plays a sample that does not exist: dropped"},
        {"generator list past its chunk", [] { return Built([](SfFile& f) { f.sizeDelta["igen"] = -8; }); }, true,
         5, 1, "with generators past the list skipped"},
        {"loops outside the samples",
         [] {
             return Built([](SfFile& f) {
                 // Read as signed 32-bit numbers these would be -16 and -1. The zones must
                 // survive, as loop points are held inside the sample.
                 f.samples[0].startLoop = 0xFFFFFFF0u;
                 f.samples[0].endLoop = 0xFFFFFFFFu;
             });
         },
         true, 5, 2, nullptr},
        {"generator amounts at their extremes",
         [] {
             return Built([](SfFile& f) {
                 // Runs past the last generator the standard numbers, 60. The sample number and
                 // both ranges are spared so that the zone still plays, and inserting at the front
                 // keeps the sample number last.
                 for (uint16_t number = 0; number < 70; ++number)
                     if (number != GenSampleID && number != GenKeyRange && number != GenVelRange)
                         f.instruments[1].zones[0].generators.insert(f.instruments[1].zones[0].generators.begin(),
                                                                     {number, int16_t(number % 2 ? 32767 : -32768)});
             });
         },
         true, 5, 2, nullptr},
        {"stated sizes far too large", [] { return Built([](SfFile& f) { f.sizeDelta["smpl"] = 0x7FFFFFF0; }); },
         false, 0, 0, "no SoundFont"},
    };
    const ScratchFolder folder;
    for (const MalformedCase& c : cases) {
        // Taken before the file is loaded, since loading may already log; a message from an
        // earlier case then cannot satisfy this one.
        const std::size_t logBefore = SoundFontLogText().size();
        const LoadedSoundFont font(folder, c.bytes());
        EXPECT_EQ(font.located, c.accepted) << c.name;
        // Refused files are listed too, and must give an empty list.
        EXPECT_EQ(static_cast<int>(List(font, 206, 0).size()), c.listed) << c.name;
        if (font.located) {
            EXPECT_EQ(WalkAllZones(font), c.zones) << c.name;
        }
        if (c.logLine) {
            // Relies on the log only growing: substr throws if the text has become shorter than
            // logBefore.
            EXPECT_NE(SoundFontLogText().substr(logBefore).find(c.logLine), std::string::npos) << c.name;
        }
    }
}

} // namespace
