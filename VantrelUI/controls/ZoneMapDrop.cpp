// Sample files dropped on the zone map: the preview boxes laid out by the
// map mode while the files are held over the map, and one zone per file
// made at its box when they are dropped.
#include "VantrelUI/controls/ZoneMap.h"

#include "VantrelUI/base/Preferences.h"
#include "VantrelUI/controls/PixelMath.h"
#include "engine/core/Engine.h"
#include "engine/core/SuspensionScope.h"
#include "engine/model/Instrument.h"
#include "gp/src/Paths/Path.h"
#include "vgx/src/Detail/ControlEvents.h"

#include <algorithm>
#include <mutex>

namespace {

enum MapMode : int32_t { Chromatic = 0, WhiteKeysOnly = 1, BlackKeysOnly = 2, SnapToWhite = 3, SnapToBlack = 4 };

constexpr int32_t LowKeyCode = 0, HighKeyCode = 1, LowVelocityCode = 2, HighVelocityCode = 3, RootKeyCode = 4;
constexpr int32_t MapEditUndo = 13;
constexpr int32_t FullKeyboardRoot = 60;

int32_t NextBlackKey(int32_t key)
{
    while (!IsBlackKey(key))
        ++key;
    return key;
}

int32_t WhiteFrom(int32_t key) { return IsBlackKey(key) ? key + 1 : key; }

} // namespace

void ZoneMap::UpdateDropPreview(int32_t x, float spread, int32_t count, bool layered)
{
    Invalidate(0);
    dropPreview_.clear();
    Metrics metrics = GetMetrics();
    if (x < 0 || count < 1 || !metrics.Measurable())
        return;
    int32_t s = x / metrics.keyWidth;
    if (layered) {
        const float step = 127.0f / float(count);
        float reached = 0.0f;
        int32_t top = 0;
        for (int32_t i = 1; i <= count; ++i) {
            reached += step;
            int32_t bottom = SaturatingTruncate(double(reached) + 0.5);
            dropPreview_.push_back({s, top, s, bottom});
            top = bottom + 1;
        }
        return;
    }
    int32_t w = rowHeight > 0 ? 1 : SaturatingTruncate(13.0 * double(spread) + 0.5);
    if (w < 1)
        return;
    int32_t advance = w;
    const int32_t mode = GetPreferences().mapEditMapMode;
    if (w == 13) {
        if (mode == Chromatic) {
            w = 128;
            s = 0;
            advance = 0;
        } else {
            w = 12;
        }
    }
    if (mode == WhiteKeysOnly || mode == BlackKeysOnly)
        advance = 1;
    // The boxes run on past key 127 as the files come; the engine holds the
    // zones to the keyboard when it makes them.
    w = std::min(w, 128);
    for (int32_t i = 0; i < count; ++i) {
        int32_t low = s, high = s;
        switch (mode) {
        case WhiteKeysOnly:
            low = high = WhiteFrom(s);
            break;
        case BlackKeysOnly:
            low = high = NextBlackKey(s);
            break;
        case SnapToWhite:
            low = WhiteFrom(s);
            high = low + w - 1;
            if (!IsBlackKey(high) && IsBlackKey(high + 1))
                ++high;
            break;
        case SnapToBlack:
            low = NextBlackKey(s);
            high = NextBlackKey(low + w) - 1;
            break;
        default:
            high = s + w - 1;
            break;
        }
        dropPreview_.push_back({low, 0, high, 127});
        s = low + advance;
    }
}

void ZoneMap::DropSamples(const std::vector<Path>& files, int32_t group)
{
    if (files.empty() || files.size() != dropPreview_.size() || !GetMetrics().Measurable())
        return;
    std::unique_lock<std::recursive_mutex> loading = LockLoads();
    Target target = Resolve();
    if (target.instrument == nullptr)
        return;
    Engine& engine = *target.engine;
    const int32_t address = target.address;
    {
        // One change for the slot's voices: between two files the zones are
        // not yet where the drop puts them, and a file that fails takes its
        // zone and, until the rebuild, the key map with it.
        const SuspensionScope suspended(engine, address / InstrumentRack::ProgramCount);
        engine.DeselectZones(address);
        bool first = true;
        for (size_t i = 0; i < files.size(); ++i) {
            const Box& box = dropPreview_[i];
            const int32_t zone = engine.AddSampleZone(address, files[i], group, false);
            if (zone < 0)
                continue;
            engine.SetZoneRangeValue(address, zone, HighKeyCode, float(box.highKey), false);
            engine.SetZoneRangeValue(address, zone, LowKeyCode, float(box.lowKey), false);
            engine.SetZoneRangeValue(address, zone, HighVelocityCode, float(127 - box.top), false);
            engine.SetZoneRangeValue(address, zone, LowVelocityCode, float(127 - box.bottom), false);
            const bool fullKeyboard = box.lowKey == 0 && box.highKey == 127;
            engine.SetZoneRangeValue(address, zone, RootKeyCode, float(fullKeyboard ? FullKeyboardRoot : box.lowKey),
                                     false);
            if (first)
                engine.SelectSingleZone(address, zone);
            else
                engine.ToggleZoneSelection(address, zone);
            first = false;
        }
        OV::VGX::DeletionWatch watch(watchable_);
        ZoneMapNotification record{0, nullptr, CodeDropped, 0, 0};
        NotifyListeners(OV::VGX::MessageCommitted, &record, false);
        if (!watch.Deleted())
            Invalidate(0);
        engine.RebuildGroupZoneMaps(address);
    }
    engine.RecordUndoStep(address, MapEditUndo, 0, 0);
}
