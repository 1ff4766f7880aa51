// The knobs' modulation indicators: which value of the focus monitor a
// parameter id shows, and the monitored instrument and group, which follow
// the knob that asks. The audio thread fills the monitor; the editor reads
// it here without a lock.
#include "engine/modules/EffectSlot.h"
#include "engine/core/Engine.h"
#include "engine/parametertable/EngineParameterTable.h"
#include "engine/model/Group.h"
#include "engine/model/Instrument.h"
#include "engine/parametertable/ParameterConversion.h"
#include "engine/model/StreamingGroups.h"

#include "VantrelUI/base/Preferences.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

namespace {

constexpr int32_t NoIndex = -1;

// Where the monitor keeps the value of a parameter id: a voice value, a
// module value (k of the insert slot the sub-index names), a send level or
// a modulator value; kind None for an id the monitor does not carry. Module
// values are kept by the module's parameter index, which the ids of
// different effects share (a cutoff and an equaliser's first frequency are
// both k 0).
struct MonitorPlace {
    enum Kind { None, Voice, Module, Send, Frequency, PulseWidth } kind = None;
    int32_t k = NoIndex;
    FocusValue FocusMonitor::*voiceValue = nullptr;
};

MonitorPlace PlaceOf(int32_t id)
{
    switch (id) {
    case 138:
        return {MonitorPlace::Voice, NoIndex, &FocusMonitor::volume};
    case 139:
        return {MonitorPlace::Voice, NoIndex, &FocusMonitor::pan};
    case 140:
        return {MonitorPlace::Voice, NoIndex, &FocusMonitor::pitch};
    case 3:
        return {MonitorPlace::Voice, NoIndex, &FocusMonitor::formantShift};
    case 5:
        return {MonitorPlace::Voice, NoIndex, &FocusMonitor::grainSize};
    case 4:
        return {MonitorPlace::Voice, NoIndex, &FocusMonitor::grainSpeed};
    // Filter cutoff and resonance are the filters' first two values.
    case 15:
    case 16:
        return {MonitorPlace::Module, id - 15};
    // The versatile filter's further slots: the monitor carries none of
    // their values, so they read as unmodulated.
    case 18:
    case 19:
    case 20:
    case 21:
    case 22:
    case 23:
    case 24:
    case 25:
    case 26:
    case 27:
        return {MonitorPlace::Module, NoIndex};
    // The equalizer's bands: frequency, bandwidth and gain of band 1, 2, 3.
    case 31:
    case 32:
    case 33:
    case 34:
    case 35:
    case 36:
    case 37:
    case 38:
    case 39:
        return {MonitorPlace::Module, id - 31};
    case 43: // drive
    case 53: // spread
    case 57: // saturation
    case 47: // bits
        return {MonitorPlace::Module, 0};
    case 48: // sample rate
        return {MonitorPlace::Module, 1};
    case 49: // noise
        return {MonitorPlace::Module, 2};
    // The surround panner: distance, angle, x and y.
    case 70:
    case 71:
    case 72:
    case 73:
        return {MonitorPlace::Module, id - 70};
    case 79:
    case 80:
    case 81:
    case 82:
    case 83:
    case 84:
    case 85:
    case 86:
        return {MonitorPlace::Send, id - 79};
    case 182:
        return {MonitorPlace::Frequency};
    case 183:
        return {MonitorPlace::PulseWidth};
    default:
        return {};
    }
}

// The sub-indexes an id takes: insert slots, internal modulators, or none.
int32_t SubIndexLimit(const MonitorPlace& place)
{
    switch (place.kind) {
    case MonitorPlace::Module:
    case MonitorPlace::Send:
        return Group::InsertSlotCount;
    case MonitorPlace::Frequency:
    case MonitorPlace::PulseWidth:
        return Group::IntModCount;
    default:
        return -1;
    }
}

} // namespace

float Engine::GetModulationMonitorValue(int32_t address, int32_t group, int32_t subIndex, int32_t id)
{
    const MonitorPlace place = PlaceOf(id);
    if (place.kind == MonitorPlace::None || address < 0 || group < 0)
        return -1.0f;
    // A sub-index outside the id's range names no value of the monitor.
    const int32_t limit = SubIndexLimit(place);
    if (limit >= 0 && (subIndex < 0 || subIndex >= limit))
        return -1.0f;

    // A group sounds while the audio thread counts voices in it.
    const Instrument* instrument = HasInstrument(address) ? rack.GetInstrument(address) : nullptr;
    Group* watched = instrument != nullptr ? instrument->GetGroup(group) : nullptr;
    if (watched == nullptr || std::atomic_ref<int32_t>(watched->activeVoiceCount).load(std::memory_order_relaxed) <= 0)
        return -1.0f;
    if (focusMonitor.instrumentAddress.load(std::memory_order_relaxed) != address ||
        focusMonitor.groupIndex.load(std::memory_order_relaxed) != group) {
        // Stop the renderers first, so that no value of the old pair lands
        // after the flags are cleared.
        focusMonitor.instrumentAddress.store(-1, std::memory_order_relaxed);
        focusMonitor.ClearAll();
        // The address goes last and is released: a renderer that reads it
        // reads the group that goes with it.
        focusMonitor.groupIndex.store(group, std::memory_order_relaxed);
        focusMonitor.instrumentAddress.store(address, std::memory_order_release);
    }

    // An insert slot's values answer only for an id its effect takes: a
    // cutoff asked of an equaliser's slot would read the equaliser's band.
    const bool insertValue = place.kind == MonitorPlace::Module || place.kind == MonitorPlace::Send;
    const EffectSlot* insert = insertValue ? watched->insertFx[subIndex] : nullptr;
    const bool carried = insert != nullptr && insert->AcceptsModTarget(GetModulationDestination(id));
    const FocusValue* slot = nullptr;
    switch (place.kind) {
    case MonitorPlace::Voice:
        slot = &(focusMonitor.*place.voiceValue);
        break;
    case MonitorPlace::Module:
        if (carried && place.k >= 0)
            slot = &focusMonitor.moduleValues[subIndex][place.k];
        break;
    case MonitorPlace::Send:
        if (carried)
            slot = &focusMonitor.sendLevels[place.k][subIndex];
        break;
    case MonitorPlace::Frequency:
        slot = &focusMonitor.modulatorFrequency[subIndex];
        break;
    case MonitorPlace::PulseWidth:
        slot = &focusMonitor.modulatorPulseWidth[subIndex];
        break;
    default:
        break;
    }
    float value = 0.0f;
    if (slot == nullptr || !slot->Read(value))
        return -1.0f;
    return float(FormatParameterValue(id, ValueForm::Native, ValueForm::Normalized, value, nullptr));
}

void Engine::SetPreviewVolume(float gain)
{
    EngineBase::SetPreviewVolume(gain);
    // No gain, or none that is finite and positive, has a logarithm: the
    // preference takes the largest attenuation it holds, which gives a
    // silent preview again at the next start.
    int32_t attenuation = std::numeric_limits<int32_t>::max();
    if (gain > 0.0f && std::isfinite(gain)) {
        const double db = -600.0 * std::log2(double(gain));
        attenuation = int32_t(std::clamp(db, double(std::numeric_limits<int32_t>::min()),
                                         double(std::numeric_limits<int32_t>::max())));
    }
    GetPreferences().previewVolume.store(attenuation, std::memory_order_relaxed);
}

int32_t Engine::GetMidiInputPortNames(String* names)
{
    for (int32_t i = 0; i < 4; ++i)
        names[i] = String("not available");
    // The host's thread sets the map under the engine lock at the engine's
    // first preparation, while the editor may already fill its menus.
    OV::GP::ScopedLock<OV::GP::CriticalSection> guard(lock);
    int32_t n = 0;
    for (const HostPortMapping& port : hostPorts) {
        if (n >= 4)
            break;
        if (port.enginePort >= 0)
            names[n++] = port.name;
    }
    return n;
}

bool Engine::HasSampleWithSpecialPath(int32_t address, int32_t group, bool allowOutputSection)
{
    if (address < 0 || (!allowOutputSection && address >= InstrumentRack::AddressLimit) || !HasInstrument(address))
        return false;
    const Instrument* instrument = rack.GetInstrument(address);
    return instrument != nullptr && ::HasSampleWithSpecialPath(*instrument, group);
}
