// Engine::CreateInstrumentFromSamples: audio files dropped on a rack slot
// become one instrument, one zone per file side by side over keys 12..119
// in the order given, every zone on the full velocity range. Paths that are
// no audio files (and converter locations) count for nothing; a list
// without any audio file changes nothing.
#include "engine/core/EditorBusy.h"
#include "engine/core/Engine.h"
#include "engine/core/LoaderAtWork.h"
#include "engine/core/SuspensionScope.h"
#include "engine/model/Group.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentRack.h"
#include "gp/src/Files/FileTypeDetection.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int32_t FirstKey = 12;
constexpr int32_t KeyboardSpan = 108;
constexpr int32_t LastUsableBound = 120;
constexpr int32_t SingleFileRootKey = 60;

// The range value codes the zone's bounds and root key are written with.
constexpr int32_t LowKeyCode = 0;
constexpr int32_t HighKeyCode = 1;
constexpr int32_t LowVelocityCode = 2;
constexpr int32_t HighVelocityCode = 3;
constexpr int32_t RootKeyCode = 4;

bool IsUsableSampleFile(const Path& path)
{
    return path.GetKind() != PathKind::ConverterLocation && GetAudioFileType(path, true);
}

// One zone per usable file in group 0 of the new instrument at the
// address, the instrument and the group named after the files.
void PlaceSampleFiles(Engine& engine, int32_t address, const std::vector<Path>& files, int32_t usable)
{
    Instrument* instrument = engine.rack.GetInstrument(address);
    if (instrument->GetGroupCount() == 0)
        engine.AddGroup(address, -1);

    const int32_t width = std::max(KeyboardSpan / usable, 1);
    int32_t low = FirstKey;
    bool first = true;
    for (const Path& file : files) {
        if (!IsUsableSampleFile(file))
            continue;
        const int32_t high = low + width;
        if (high > LastUsableBound)
            break;
        if (first) {
            first = false;
            String shown = file.GetFileNamePath().WithoutExtension().GetDisplayText();
            if (usable == 1)
                instrument->name = shown;
            else
                instrument->name = String((std::string(shown.Text() != nullptr ? shown.Text() : "") + " + " +
                                           std::to_string(usable - 1) + " others")
                                              .c_str());
        }
        const int32_t zone = engine.AddSampleZone(address, file, 0, true);
        // A file that did not load leaves its keys empty.
        if (zone >= 0) {
            // A new zone's bounds are all 0 and a low bound is held
            // below its high bound: the high bounds go first.
            engine.SetZoneRangeValue(address, zone, HighKeyCode, high - 1, false);
            engine.SetZoneRangeValue(address, zone, LowKeyCode, low, false);
            engine.SetZoneRangeValue(address, zone, HighVelocityCode, 127, false);
            engine.SetZoneRangeValue(address, zone, LowVelocityCode, 1, false);
            engine.SetZoneRangeValue(address, zone, RootKeyCode, usable == 1 ? SingleFileRootKey : low, false);
        }
        low = high;
    }
    engine.RebuildZoneMaps(address, false);
    instrument->GetGroup(0)->name = String((std::to_string(usable) + " samples").c_str());
    engine.ResetUndoHistory(address);
}

} // namespace

int32_t Engine::CreateInstrumentFromSamples(int32_t address, const std::vector<Path>& files)
{
    if (address < 0 || address >= InstrumentRack::AddressLimit)
        return -1;
    // Counted before anything changes: without a usable file the user's
    // instrument stays as it is.
    int32_t usable = 0;
    for (const Path& file : files)
        usable += IsUsableSampleFile(file) ? 1 : 0;
    if (usable == 0)
        return -1;

    // The instrument made here is filled after it is in the rack: a load on
    // another thread (the worker's, for a script) must not replace it
    // meanwhile.
    LoaderAtWork loader(*this);
    std::unique_lock<std::recursive_mutex> loading = LockLoads();
    bool placed = false;
    // Resumed after the editor is no longer kept busy.
    std::optional<SuspensionScope> suspended;
    {
        EditorBusy busyEditor(*this);
        suspended.emplace(*this);
        CreateDefaultInstrument(address);
        placed = HasInstrument(address);
        if (placed)
            PlaceSampleFiles(*this, address, files, usable);
    }
    suspended.reset();
    if (!placed)
        return -1;
    PostStatusText("");
    return 0;
}
