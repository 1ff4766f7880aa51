#pragma once
// Zones of converted instruments as numbers and group records, loaded and
// modelled: the converted-patch tests whose python models print one "key
// value" line per field, and one "rec ..." line per record the written
// patch should give, compare them through these.

#include "converter/writer/WriterValues.h"
#include "engine/modules/EffectSlot.h"
#include "engine/model/Group.h"
#include "engine/model/Instrument.h"
#include "engine/modules/ModulatorRecords.h"
#include "engine/model/Zone.h"
#include "formats/elements/ModTargetNames.h"
#include "samples/core/Sample.h"
#include "tests/converter/LfoRunRate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <numbers>
#include <sstream>
#include <string>
#include <utility>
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
        else if (key != "zone" && key != "rec" && !key.starts_with("mod"))
            f[key] = std::strtod(value.c_str(), nullptr);
    }
    close();
    return zones;
}

// A zone's filter and modulators as records of words, one per line: the
// group's filter, its internal modulators (LFOs, envelopes other than the
// amplitude envelope, glide) and its external ones.
using ZoneRecords = std::vector<std::string>;

inline std::string Words(std::initializer_list<std::string> words)
{
    std::string line;
    for (const std::string& word : words)
        line += (line.empty() ? "" : " ") + word;
    return line;
}

inline std::string Number(double value)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.7g", value);
    return text;
}

inline std::string TargetName(int32_t tag)
{
    const char* name = GetModTargetName(tag);
    return name != nullptr ? name : "tag" + std::to_string(tag);
}

// The frequency in Hz at which a loaded filter's normalised cutoff puts
// its response, for the filter kinds a converted zone can have: the curve's
// angle is the half angle of the engine's frequency transformation, the
// cutoff in radians per sample twice it.
inline bool FilterResponse(int32_t type, int sampleRate, float cutoff, double& hz)
{
    static const std::map<int32_t, int> models = {{4, 2}, {6, 3}, {7, 4}, {8, 5}, {9, 6}, {10, 7}, {11, 8}, {12, 9}};
    const auto model = models.find(type);
    if (model == models.end())
        return false;
    hz = EngineCutoffToOmega(cutoff, sampleRate, model->second) * (double(float(sampleRate)) / std::numbers::pi);
    return true;
}

inline ZoneRecords LoadedRecords(const Instrument& instrument, const Zone& zone)
{
    ZoneRecords records;
    const Group* group = instrument.GetGroup(zone.groupIndex);
    if (group == nullptr)
        return records;
    const IntMod* amp = VolumeEnvelope(*group);
    // The filter's cutoff as the band of frequencies whose lowest reaching
    // step of a thousandth it is: from just above the step below to the
    // step itself (up to any frequency at the top step).
    if (const EffectSlot* slot = group->GetInsertEffect(0); slot != nullptr && slot->effectType == EffectFilter) {
        const int rate = zone.sample != nullptr ? zone.sample->sampleRate : 44100;
        double below = 0.0, at = 0.0;
        const float cutoff = slot->filter.cutoff;
        if (FilterResponse(slot->filter.type, rate, cutoff, at) &&
            FilterResponse(slot->filter.type, rate, cutoff - 0.001f, below))
            records.push_back(Words({"filter", std::to_string(slot->filter.type), Number(cutoff <= 0.0f ? 0 : below),
                                     Number(cutoff >= 1.0f ? 1e9 : at), Number(slot->filter.resonance)}));
        else
            records.push_back(Words({"filter", std::to_string(slot->filter.type), "?", "?",
                                     Number(slot->filter.resonance)}));
    }
    const auto objectKind = [&](const ModTarget& target) -> std::string {
        if (!ModTargetHasObjectIndex(target.target))
            return "-";
        if (target.target == 23 || target.target == 24)
            return "filter" + std::to_string(target.targetObjIdx);
        const IntMod* mod = group->GetIntMod(target.targetObjIdx);
        if (mod == nullptr || !mod->IsUsed())
            return "none";
        if (mod == amp)
            return "ampenv";
        if (mod->kind == IntModLfo)
            return "lfo";
        if (mod->kind == IntModEnvelope)
            return "env:" + TargetName(mod->targets[0].target);
        return "kind" + std::to_string(mod->kind);
    };
    static const char* const waveforms[] = {"sine", "rectangle", "triangle", "sawtooth", "random", "multi"};
    for (int i = 0; i < Group::IntModCount; ++i) {
        const IntMod* mod = group->GetIntMod(i);
        if (mod == nullptr || !mod->IsUsed() || mod == amp)
            continue;
        for (int32_t t = 0; t < mod->targetCount && t < ModTargetCount; ++t) {
            const ModTarget& target = mod->targets[t];
            if (target.target == 0)
                continue;
            const std::string where = Words({TargetName(target.target), objectKind(target), Number(target.intensity)});
            if (mod->kind == IntModLfo) {
                const int type = mod->lfo.type;
                // The rate the LFO runs at, which the models give.
                records.push_back(Words({"lfo", type >= 0 && type <= 5 ? waveforms[type] : std::to_string(type),
                                         Number(ModuleLfoRunHertz(mod->frequency)), where}));
            } else if (mod->kind == IntModEnvelope) {
                const EnvelopeParams& e = mod->envelope;
                records.push_back(Words({"env", where, Number(e.attack), Number(e.decay), Number(e.sustain),
                                         Number(e.release)}));
            } else if (mod->kind == IntModGlide) {
                records.push_back(Words({"glide", where, Number(mod->glide.coef)}));
            } else {
                records.push_back(Words({"kind" + std::to_string(mod->kind), where}));
            }
        }
    }
    static const std::map<int, std::string> sources = {{1, "pitchBend"}, {2, "polyAfterTouch"},
                                                       {3, "monoAfterTouch"}, {4, "midiCC"},
                                                       {6, "keyPos"},      {7, "velocity"},
                                                       {8, "releaseVelocity"}, {9, "rlsTrigCounter"}};
    for (int i = 0; i < Group::ExtModCount; ++i) {
        const ExtMod* mod = group->GetExtMod(i);
        if (mod == nullptr || !mod->IsUsed())
            continue;
        const auto source = sources.find(mod->source);
        std::string table = "-";
        if (mod->useModTable) {
            table.clear();
            for (int p = 0; p < ExtMod::TablePointCount; ++p)
                if ((mod->modTableNodes[p / 32] >> (p % 32) & 1u) != 0)
                    table += (table.empty() ? "" : ",") + std::to_string(p) + ":" + Number(mod->modTable[p]);
        }
        for (int32_t t = 0; t < mod->targetCount && t < ModTargetCount; ++t) {
            const ModTarget& target = mod->targets[t];
            if (target.target == 0)
                continue;
            records.push_back(Words({"ext", source != sources.end() ? source->second : std::to_string(mod->source),
                                     std::to_string(mod->ccNumber), TargetName(target.target), objectKind(target),
                                     Number(target.intensity), table}));
        }
    }
    std::sort(records.begin(), records.end());
    return records;
}

// The model's records of each instrument file's zones ("rec" lines), in
// the order of its zones.
inline std::map<std::string, std::vector<ZoneRecords>> ModelRecords(const std::string& model)
{
    std::map<std::string, std::vector<ZoneRecords>> zones;
    std::string file;
    std::istringstream lines(model);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("instrument "))
            file = line.substr(11);
        else if (line.starts_with("zone "))
            zones[file].emplace_back();
        else if (line.starts_with("rec "))
            zones[file].back().push_back(line.substr(4));
    }
    for (auto& [name, records] : zones)
        for (ZoneRecords& zone : records)
            std::sort(zone.begin(), zone.end());
    return zones;
}

// Whether a loaded record says what the model's does: words equal, numbers
// within a small tolerance; a filter's cutoff (the model's third word, in
// Hz) lies within the loaded band.
inline bool SameRecord(const std::string& loaded, const std::string& model)
{
    std::istringstream a(loaded), b(model);
    std::vector<std::string> x, y;
    for (std::string w; a >> w;)
        x.push_back(w);
    for (std::string w; b >> w;)
        y.push_back(w);
    if (!x.empty() && x[0] == "filter" && y.size() == 4 && x.size() == 5) {
        const double hz = std::strtod(y[2].c_str(), nullptr);
        if (x[1] != y[1] || x[2] == "?" || !(hz > std::strtod(x[2].c_str(), nullptr)) ||
            hz > std::strtod(x[3].c_str(), nullptr))
            return false;
        x.erase(x.begin() + 2, x.begin() + 4);
        y.erase(y.begin() + 2);
    }
    if (x.size() != y.size())
        return false;
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (x[i] == y[i])
            continue;
        char* endX = nullptr;
        char* endY = nullptr;
        const double u = std::strtod(x[i].c_str(), &endX);
        const double v = std::strtod(y[i].c_str(), &endY);
        if (*endX != '\0' || *endY != '\0' || endX == x[i].c_str() || std::fabs(u - v) > 1e-4 * std::fabs(v) + 1e-4)
            return false;
    }
    return true;
}

inline void ExpectSameRecords(const ZoneRecords& loaded, const ZoneRecords& model)
{
    std::vector<bool> used(loaded.size(), false);
    std::string missing;
    for (const std::string& want : model) {
        std::size_t i = 0;
        while (i < loaded.size() && (used[i] || !SameRecord(loaded[i], want)))
            ++i;
        if (i < loaded.size())
            used[i] = true;
        else
            missing += "\n  " + want;
    }
    std::string extra;
    for (std::size_t i = 0; i < loaded.size(); ++i)
        if (!used[i])
            extra += "\n  " + loaded[i];
    EXPECT_TRUE(missing.empty() && extra.empty()) << "modelled but not loaded:" << missing
                                                  << "\nloaded but not modelled:" << extra;
}

// The loaded instrument's zones against the model's, each zone's numbers
// and records; zones are paired in the order of their numbers.
inline void ExpectModelZones(const Instrument& instrument, const std::vector<ZoneNumbers>& numbers,
                             const std::vector<ZoneRecords>& records)
{
    ASSERT_EQ(numbers.size(), records.size());
    std::vector<std::pair<ZoneNumbers, ZoneRecords>> got, want;
    for (int32_t z = 0; z < instrument.GetZoneCount(); ++z) {
        const Zone& zone = *instrument.GetZone(z);
        ASSERT_NE(zone.sample, nullptr) << z;
        got.emplace_back(LoadedZone(instrument, zone), LoadedRecords(instrument, zone));
    }
    for (std::size_t z = 0; z < numbers.size(); ++z)
        want.emplace_back(numbers[z], records[z]);
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t z = 0; z < got.size(); ++z) {
        SCOPED_TRACE("zone " + std::to_string(z));
        ASSERT_EQ(got[z].first.size(), want[z].first.size());
        for (std::size_t i = 0; i < got[z].first.size(); ++i)
            EXPECT_NEAR(got[z].first[i], want[z].first[i], 1e-4 * std::fabs(want[z].first[i]) + 1e-4) << "field " << i;
        ExpectSameRecords(got[z].second, want[z].second);
    }
}
