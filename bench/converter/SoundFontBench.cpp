// Reading the TimGM6mb General MIDI bank as a conversion does (the bank
// without its sample data, every preset's zones layered and mapped to zone
// records) against libinstpatch loading the same file and resolving every
// preset into its voices.
#include "converter/files/OsPath.h"
#include "converter/readers/soundfont/SoundFontMapping.h"
#include "converter/readers/soundfont/SoundFontZones.h"

#include <benchmark/benchmark.h>
#include <libinstpatch/libinstpatch.h>

namespace {

// Loads the same installed bank anew in every iteration through two readers and expands its
// presets. The first maps each zone the walker reports to a zone record, the second converts each
// preset to a libinstpatch voice cache. Both report their tally under the counter name zones,
// averaged per iteration, so the amounts of work can be set side by side.
constexpr const char* BankPath = "/usr/share/sounds/sf2/TimGM6mb.sf2";

void BM_SoundFontZones(benchmark::State& state)
{
    const std::u16string path = FromOsPath(BankPath);
    int64_t zones = 0;
    for (auto _ : state) {
        SoundFontFile file;
        SoundFontLayout layout;
        // The order matters: the chunks are located in the structure the first call has read, and
        // a failed read skips the second call.
        if (!ReadSoundFontParts(path, file) || !LocateSoundFontChunks(file.structure, layout)) {
            state.SkipWithError("TimGM6mb.sf2 cannot be read");
            return;
        }
        // One table serves all presets of a pass, and the next pass starts with a new one.
        FileTable table(ItemCount(layout.shdr));
        SoundFontPresetWalker walker(file, layout);
        for (int preset = 0; preset < ItemCount(layout.phdr); ++preset)
            walker.Walk(preset, [&](const ZoneLayerGrid& grid, int layer, int lowKey, int highKey, int lowVelocity,
                                    int highVelocity) {
                CVantrelStruct zone;
                MapSoundFontZone(zone, file.structure, layout, grid, table, layer, lowKey, highKey, lowVelocity,
                                 highVelocity);
                // The zone is dropped when the callback ends, so this keeps the compiler from
                // discarding the mapping that fills it.
                benchmark::DoNotOptimize(zone.sample.rootKey);
                ++zones;
            });
    }
    state.counters["zones"] = benchmark::Counter(static_cast<double>(zones), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SoundFontZones)->Unit(benchmark::kMillisecond);

void BM_InstPatchVoices(benchmark::State& state)
{
    ipatch_init();
    int64_t voices = 0;
    for (auto _ : state) {
        GError* error = nullptr;
        IpatchFileHandle* handle = ipatch_file_identify_open(BankPath, &error);
        if (!handle) {
            state.SkipWithError("libinstpatch cannot open TimGM6mb.sf2");
            return;
        }
        IpatchSF2Reader* reader = ipatch_sf2_reader_new(handle);
        IpatchSF2* bank = ipatch_sf2_reader_load(reader, &error);
        IpatchList* presets = ipatch_container_get_children(IPATCH_CONTAINER(bank), IPATCH_TYPE_SF2_PRESET);
        for (GList* item = presets->items; item; item = item->next) {
            GObject* cache = ipatch_convert_object_to_type(G_OBJECT(item->data), IPATCH_TYPE_SF2_VOICE_CACHE, &error);
            // A preset that does not convert adds nothing to the count. The cache is released only
            // after its voice array has been read.
            if (cache) {
                voices += IPATCH_SF2_VOICE_CACHE(cache)->voices->len;
                g_object_unref(cache);
            }
        }
        g_object_unref(presets);
        g_object_unref(bank);
        g_object_unref(reader);
    }
    state.counters["zones"] = benchmark::Counter(static_cast<double>(voices), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_InstPatchVoices)->Unit(benchmark::kMillisecond);

} // namespace
