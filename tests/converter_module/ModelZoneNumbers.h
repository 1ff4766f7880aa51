#pragma once
// Zones of converted instruments as numbers, loaded and modelled: the
// converted-patch tests whose python models print one "key value" line per
// field compare them through these.

#include "engine/Group.h"
#include "engine/Instrument.h"
#include "engine/ModulatorRecords.h"
#include "engine/Zone.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

// A zone as numbers: keys, velocities, velocity fades and root key, then
// the amplitude envelope (attack, decay, release in ms, sustain 0..1).
using ZoneNumbers = std::vector<double>;

inline const IntMod* VolumeEnvelope(const Group& group)
{
    constexpr int16_t VolumeTag = 2;
    for (const IntMod* mod : group.intMods)
        if (mod != nullptr && mod->kind == IntModEnvelope && mod->targetCount > 0 &&
            mod->targets[0].target == VolumeTag)
            return mod;
    return nullptr;
}

inline ZoneNumbers LoadedZone(const Instrument& instrument, const Zone& zone)
{
    ZoneNumbers numbers{double(zone.lowKey),      double(zone.highKey),     double(zone.lowVelocity),
                        double(zone.highVelocity), double(zone.fadeLowVelo), double(zone.fadeHighVelo),
                        double(zone.rootKey)};
    const Group* group = instrument.GetGroup(zone.groupIndex);
    if (const IntMod* amp = group ? VolumeEnvelope(*group) : nullptr) {
        const EnvelopeParams& e = amp->envelope;
        numbers.insert(numbers.end(), {e.attack, e.decay, e.release, e.sustain});
    }
    return numbers;
}

// The model's zones of each instrument file, as the loaded zones give them.
inline std::map<std::string, std::vector<ZoneNumbers>> ModelZones(const std::string& model)
{
    std::map<std::string, std::vector<ZoneNumbers>> zones;
    std::map<std::string, double> f;
    std::string file;
    const auto close = [&] {
        if (f.empty())
            return;
        // Stored in seconds; an extended release lasts 10 s longer; the
        // engine keeps a release of at least 4 ms.
        const double release = std::max(f["ampRelease"], double(0.004f)) + (f["oneShot"] == 1 ? 10.0 : 0.0);
        // The engine's velocities start at 1.
        zones[file].push_back({f["lowKey"], f["highKey"], std::max(f["lowVelocity"], 1.0), f["highVelocity"],
                               f["fadeLowVelo"], f["fadeHighVelo"], f["rootKey"], 1000 * f["ampAttack"],
                               1000 * f["ampDecay"], 1000 * release, f["ampSustain"] / 127});
        f.clear();
    };
    std::istringstream lines(model);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string key, value;
        words >> key >> value;
        if (key == "instrument" || key == "zone")
            close();
        if (key == "instrument")
            file = value;
        else if (key != "zone" && !key.starts_with("mod"))
            f[key] = std::strtod(value.c_str(), nullptr);
    }
    close();
    return zones;
}
