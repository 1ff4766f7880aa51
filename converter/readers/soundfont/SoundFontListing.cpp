/*
 * Lists what a SoundFont bank, preset or instrument contains. The bank's structure is read and its
 * chunks located first; the request's kind then picks the walk, from preset zones to instruments
 * to samples. The walking methods share one Listing and return false to stop, which each caller
 * passes up, so that firstOnly ends the nested loops at the first item added.
 */
#include "converter/readers/soundfont/SoundFontListing.h"

#include "converter/readers/soundfont/SoundFontReader.h"
#include "converter/text/TextUtil.h"

namespace {

// ConvertSoundFont tests for the same number to convert a single preset, so the two must change
// together.
constexpr int32_t PresetFileType = 243;
constexpr int32_t InstrumentFileType = 244;

struct Listing {
    SamplerObjectList& result;
    const std::u16string path;
    const SoundFontFile& file;
    const SoundFontLayout& layout;
    bool firstOnly;

    // False once the listing is to stop.
    bool Add(std::u16string_view name, int32_t type, int32_t volume, int32_t location, int32_t size, bool convertible)
    {
        AddSoundFontItem(result, path, file, name, {type, volume, location, size}, convertible);
        return !firstOnly;
    }

    bool AddSample(int index)
    {
        const int32_t record = SampleRecordOffset(layout, index);
        // A skipped sample answers true: the search goes on, and firstOnly still gets the first
        // usable one.
        if (record < 0)
            return true;
        const SoundFontSampleRecord sample = ReadSampleRecord(file.structure, record);
        if (UnusableSampleReason(sample, file.sampleBytes))
            return true;
        AddSoundFontSampleItem(result, path, file, record, sample);
        return !firstOnly;
    }

    // The samples the instrument's zones name.
    bool AddInstrumentSamples(int instrument)
    {
        std::vector<SoundFontZone> zones;
        ListZones(file.structure, layout, SoundFontLevel::Instrument, instrument, zones);
        // A zone names its sample in its last generator, so the record that ends the zone is read;
        // a zone ending in another generator, as a global zone does, is passed over. Nothing here
        // removes duplicates: a sample played by two zones is listed twice.
        for (const SoundFontZone zone : zones)
            if (EndsWith(file.structure, zone, GenSampleID) &&
                !AddSample(ReadGenerator(file.structure, zone.offset + zone.size - GeneratorRecordSize).Index()))
                return false;
        return true;
    }

    bool AddPresetSamples(int preset)
    {
        std::vector<SoundFontZone> zones;
        ListZones(file.structure, layout, SoundFontLevel::Preset, preset, zones);
        // The same rule one level up: the last generator of a preset zone names its instrument.
        for (const SoundFontZone zone : zones)
            if (EndsWith(file.structure, zone, GenInstrument) &&
                !AddInstrumentSamples(
                    ReadGenerator(file.structure, zone.offset + zone.size - GeneratorRecordSize).Index()))
                return false;
        return true;
    }
};

} // namespace

void AddSoundFontItem(SamplerObjectList& result, std::u16string_view path, const SoundFontFile& file,
                      std::u16string_view name, SoundFontItemPlace place, bool convertible)
{
    auto item = std::make_unique<CSamplerObject>();
    item->SetPathAndName(TextUtil::Trim(name), path);
    item->FileType = place.type;
    item->LocatorP = static_cast<int32_t>(file.pdtaOffset);
    item->LocatorV = place.volume;
    item->LocatorL = place.location;
    item->LocatorS = place.size;
    item->FlagH = 0;
    item->IsFolder = convertible ? 1 : 0;
    result.push_back(std::move(item));
}

void AddSoundFontSampleItem(SamplerObjectList& result, std::u16string_view path, const SoundFontFile& file,
                            int32_t record, const SoundFontSampleRecord& sample)
{
    // Samples are 16-bit, hence two bytes per frame: with the data at byte 2000, frames 100 to 600
    // give offset 2200 and size 1000. The location is the record's place in the structure, not in
    // the file as for presets.
    AddSoundFontItem(result, path, file, sample.name,
                     {SoundFontSampleFileType, static_cast<int32_t>(file.sampleData + 2 * int64_t(sample.start)),
                      record, static_cast<int32_t>(2 * (int64_t(sample.end) - sample.start))},
                     false);
}

void EnumerateSoundFont(SamplerObjectList& result, const SamplerObject& request, bool skipSamples, bool firstOnly)
{
    const std::u16string path = request.SourcePath ? request.SourcePath : u"";
    SoundFontFile file;
    SoundFontLayout layout;
    if (!ReadSoundFontParts(path, file) || file.structure.Size() < 12 || !LocateSoundFontChunks(file.structure, layout))
        return;
    Listing listing{result, path, file, layout, firstOnly};
    switch (request.FileType) {
    case 206:
        for (int preset = 0; preset < ItemCount(layout.phdr); ++preset) {
            const int32_t record = layout.phdr.data + PresetRecordSize * preset;
            // Stored as a file offset, the form SoundFontItemAt takes back when this preset is
            // requested below.
            const auto location = static_cast<int32_t>(file.FileOffsetOf(record));
            if (!listing.Add(file.structure.GetText(1, record, 20), PresetFileType, location, location, 100, true))
                return;
        }
        if (skipSamples)
            return;
        for (int sample = 0; sample < ItemCount(layout.shdr); ++sample)
            if (!listing.AddSample(sample))
                return;
        return;
    case PresetFileType: {
        // An offset that matches no preset gives a negative index and an empty listing.
        const int preset = SoundFontItemAt(file, layout.phdr, PresetRecordSize, request.LocatorL);
        if (!skipSamples && preset >= 0)
            listing.AddPresetSamples(preset);
        return;
    }
    case InstrumentFileType: {
        const int instrument = SoundFontItemAt(file, layout.inst, InstrumentRecordSize, request.LocatorL);
        if (!skipSamples && instrument >= 0)
            listing.AddInstrumentSamples(instrument);
        return;
    }
    default: return;
    }
}
