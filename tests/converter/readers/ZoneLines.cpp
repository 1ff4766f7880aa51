/*
 * Turns a converted zone into text lines and checks them against the lines a model made. Each line
 * is a field name, one space and a value; the comparison splits both sides at the first space and
 * matches them by name, so their order plays no part. Names here must be spelled as the model
 * spells them and hold no space. Numbers are compared within a tolerance, modulations as exact
 * text.
 */
#include "tests/converter/readers/ZoneLines.h"

#include "tests/converter/ConverterTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

namespace {

// Nine significant digits tell any two single-precision values apart, so 0.1f gives 0.100000001. A
// larger int is rounded: 2147483647 becomes 2.14748365e+09, an error the comparison's relative
// tolerance absorbs.
std::string Number(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

} // namespace

std::vector<std::string> ZoneLines(const CVantrelStruct& zone)
{
    const CWAVFileInfo& s = zone.sample;
    // Integers, flags and fractions share one double column so that a single loop can print them.
    // A field listed here but absent from the model's lines is not checked.
    const std::pair<const char*, double> fields[] = {
        {"lowKey", s.lowKey}, {"highKey", s.highKey}, {"lowVelocity", s.lowVelocity},
        {"highVelocity", s.highVelocity}, {"fadeLowVelo", zone.fadeLowVelo}, {"fadeHighVelo", zone.fadeHighVelo},
        {"rootKey", s.rootKey}, {"coarseTune", s.coarseTune}, {"fineTune", s.fineTune},
        {"sampleStart", s.sampleStart}, {"sampleEnd", s.sampleEnd}, {"loopStart", s.loopStart},
        {"loopEnd", s.loopEnd}, {"loopCount", s.loopCount}, {"loopOn", s.loopOn}, {"loopMode", s.loopMode},
        {"keyTracking", zone.keyTracking}, {"oneShot", zone.oneShot}, {"reverse", zone.reverse},
        {"instrumentVolume", zone.instrumentVolume}, {"zoneVolume", zone.zoneVolume}, {"zonePan", zone.zonePan},
        {"velocityToVolume", zone.velocityToVolume}, {"voiceMode", zone.voiceMode}, {"maxVoices", zone.maxVoices},
        {"voiceGroup", zone.voiceGroup}, {"releaseTrigger", zone.releaseTrigger},
        {"keySwitchLow", zone.keySwitchLow}, {"keySwitchHigh", zone.keySwitchHigh},
        {"startController", zone.startController}, {"startControllerLow", zone.startControllerLow},
        {"startControllerHigh", zone.startControllerHigh}, {"ampAttack", zone.ampAttack},
        {"ampDecay", zone.ampDecay}, {"ampSustain", zone.ampSustain}, {"ampRelease", zone.ampRelease},
        {"filterCutoff", zone.filterCutoff}, {"filterOn", zone.filterOn}, {"filterResonance", zone.filterResonance},
        {"filterPoles", zone.filterPoles}, {"filterType", zone.filterType},
        {"velocityToCutoff", zone.velocityToCutoff}, {"pitchBendDown", zone.pitchBendDown},
        {"pitchBendUp", zone.pitchBendUp}, {"filterEnvOn", zone.filterEnvOn},
        {"filterEnvIntensity", zone.filterEnvIntensity}, {"filterAttack", zone.filterAttack},
        {"filterDecay", zone.filterDecay}, {"filterSustain", zone.filterSustain},
        {"filterRelease", zone.filterRelease}, {"glideOn", zone.glideOn}, {"glideTime", zone.glideTime},
        {"lfo1Waveform", zone.lfos[0].waveform}, {"lfo1Frequency", zone.lfos[0].frequency},
        {"lfo2Waveform", zone.lfos[1].waveform}, {"lfo2Frequency", zone.lfos[1].frequency},
        {"lfo1Delay", zone.lfos[0].delay}, {"lfo2Delay", zone.lfos[1].delay}, {"sampleIndex", s.sampleIndex},
        {"keyTrackingAmount", zone.keyTrackingAmount}, {"ampEnvIntensity", zone.ampEnvIntensity},
        {"pitchEnvOn", zone.pitchEnvOn}, {"pitchSustain", zone.pitchSustain}, {"fadeLowKey", zone.fadeLowKey},
        {"fadeHighKey", zone.fadeHighKey}, {"ampHold", zone.ampHold}, {"filterHold", zone.filterHold},
        {"pitchEnvIntensity", zone.pitchEnvIntensity}, {"pitchAttack", zone.pitchAttack},
        {"pitchHold", zone.pitchHold}, {"pitchDecay", zone.pitchDecay}, {"pitchRelease", zone.pitchRelease},
        {"ampEnvOn", zone.ampEnvOn}, {"lfo1On", zone.lfos[0].on}, {"lfo2On", zone.lfos[1].on},
        {"lfo1Retrigger", zone.lfos[0].retrigger}, {"lfo2Retrigger", zone.lfos[1].retrigger},
        {"hasInstrumentVolume", zone.hasInstrumentVolume}};
    std::vector<std::string> lines;
    for (const auto& [name, value] : fields)
        lines.push_back(std::string(name) + " " + Number(value));
    lines.push_back("file " + N(zone.samplePath));
    lines.push_back("name " + N(s.name));
    for (int i = 0; i < zone.UsedModulations(); ++i) {
        const CMod& m = zone.modulations[i];
        std::string line = "mod" + std::to_string(i);
        // The order of these nine codes is fixed by the model's lines, because a modulation is
        // compared as one whole text.
        for (const int v : {m.source, m.destination, m.amountMin, m.amountRange, m.amount, m.controlSource,
                            m.controlAmountMin, m.controlAmountRange, m.controlAmount})
            line += " " + std::to_string(v);
        std::string points;
        // useTable sits in the loop condition, so with the table off no point is read and points
        // stays empty, which becomes the dash. Otherwise the points go out as x:y pairs with
        // commas between them.
        for (int p = 0; m.useTable && p < CMod::PointCount; ++p)
            points += (p ? "," : "") + std::to_string(m.pointX[p]) + ":" + std::to_string(m.pointY[p]);
        lines.push_back(line + " " + (points.empty() ? "-" : points));
    }
    return lines;
}

void ExpectZoneAsModelled(const CVantrelStruct& zone, const std::vector<std::string>& want, std::size_t minimum)
{
    std::map<std::string, std::string> got;
    // Only the first space splits, so a modulation keeps all its codes under the key "mod0", and a
    // path with spaces stays whole.
    for (const std::string& line : ZoneLines(zone))
        got[line.substr(0, line.find(' '))] = line.substr(line.find(' ') + 1);
    std::size_t compared = 0;
    for (const std::string& line : want) {
        const std::string field = line.substr(0, line.find(' ')), value = line.substr(line.find(' ') + 1);
        if (value == "None")
            continue;
        // Counted before the lookup, so a field the zone lacks still counts towards minimum,
        // though it fails by itself.
        ++compared;
        const auto found = got.find(field);
        if (found == got.end()) {
            ADD_FAILURE() << field;
            continue;
        }
        char* end = nullptr;
        const double w = std::strtod(value.c_str(), &end);
        // strtod stops where the number ends, so leftover characters mark a text such as a path,
        // which must match exactly. Modulations are sent here by name, whatever their value looks
        // like.
        if (*end != 0 || field.starts_with("mod")) {
            EXPECT_EQ(found->second, value) << field;
            continue;
        }
        // The allowance is 1e-6 up to a magnitude of 1 and grows with the model's value above
        // that: 0.25 may be off by 0.000001, 2000 by 0.002.
        EXPECT_LE(std::fabs(std::strtod(found->second.c_str(), nullptr) - w), 1e-6 * std::max(1.0, std::fabs(w)))
            << field << ": " << found->second << ", the model " << value;
    }
    // Every modulation the mapper made is one the model made.
    EXPECT_EQ(std::count_if(got.begin(), got.end(), [](const auto& f) { return f.first.starts_with("mod"); }),
              std::count_if(want.begin(), want.end(), [](const std::string& l) { return l.starts_with("mod"); }));
    // Catches a model output that is empty or mostly "None", where the loop would pass with little
    // checked.
    EXPECT_GE(compared, minimum);
}
