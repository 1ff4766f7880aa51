/*
 * Turns a zone into one line of text that tests can compare, and builds kit XML by joining strings
 * from the inside out: layers go into a cell, cells into a document. Each step pastes its
 * arguments unchanged, so names and attributes must already be valid XML.
 */
#include "tests/converter/readers/kits/KitTestSupport.h"

#include "converter/files/PathUtil.h"
#include "platform/os/Utf8.h"

#include <cstdio>

std::string KitZoneLine(const CVantrelStruct& zone)
{
    const CWAVFileInfo& s = zone.sample;
    char text[512];
    // The order of the arguments has to follow the format exactly. The temporary string behind
    // c_str() lives until this call ends, and %.0f rounds the level to a whole number.
    std::snprintf(text, sizeof text, "%d %s %d %d %d %d %d %d %d %d %d %d %.0f %d %d %d %d %d %d %d %d %g %g",
                  s.sampleIndex, os::Utf16ToUtf8(PathUtil::GetFileName(zone.samplePath)).c_str(), s.lowKey,
                  s.highKey, s.lowVelocity, s.highVelocity, s.rootKey, s.coarseTune, s.fineTune, zone.keyTracking,
                  zone.keyTrackingAmount, zone.reverse, zone.zoneVolume, zone.zonePan, zone.oneShot, s.loopMode,
                  zone.ampEnvIntensity, zone.ampSustain, zone.pitchEnvOn, zone.pitchEnvIntensity,
                  zone.velocityToVolume, double(zone.pitchBendUp), double(zone.pitchBendDown));
    std::string line = text;
    // Slots are added outside the fixed buffer because their count varies; a zone using none ends
    // at its bend ranges.
    for (int i = 0; i < zone.UsedModulations(); ++i) {
        const CMod& m = zone.modulations[static_cast<std::size_t>(i)];
        line += " " + std::to_string(m.source) + ":" + std::to_string(m.destination) + ":" + std::to_string(m.amount);
    }
    return line;
}

std::string KitLayerText(const std::string& file, int low, int high)
{
    return "<Sample file=\"" + file + "\" lowVelo=\"" + std::to_string(low) + "\" highVelo=\"" +
        std::to_string(high) + "\" layerVolume=\"1.0\"/>\n";
}

std::string KitCellText(const std::string& attributes, const std::string& layers)
{
    return "<SampleSlot index=\"0\" " + attributes + ">\n" + layers + "</SampleSlot>\n";
}

std::string KitDocument(const std::string& cells)
{
    return "<?xml version=\"1.0\"?>\n<PercivoPatch name=\"Rock\" version=\"3.3\">\n" + cells + "</PercivoPatch>\n";
}
