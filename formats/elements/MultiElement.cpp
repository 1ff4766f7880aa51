/*
 * Stores a rack as a V2_Bank element and takes parsed pairs back into it. Writing runs from the
 * parameters through scripts and outputs to the slots in use. Reading goes through static key
 * tables that lead from a key's name to the function storing its value, with the slot or channel
 * number kept beside the key. The tables and the writing functions spell the keys separately, so a
 * renamed key must be changed in both. LimitOutputChannels works on the channel counts as a whole
 * and therefore belongs after the outputs have been read.
 */
#include "formats/elements/MultiElement.h"

#include "engine/model/EngineServices.h"
#include "engine/model/InstrumentRack.h"
#include "engine/model/InstrumentSlot.h"
#include "engine/model/ValueRanges.h"
#include "formats/elements/ModuleLists.h"
#include "formats/elements/RackSlotElement.h"
#include "formats/xml/XmlKeyTable.h"
#include "formats/xml/XmlLines.h"
#include "gp/src/Files/File.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

using Rack = InstrumentRack;

// The pattern must hold exactly one integer conversion. Slot 7 with "midiChannel_slot%03d" gives
// "midiChannel_slot007"; the longest pattern used here gives 21 characters for a three-digit slot,
// well within the buffer.
std::string SlotKey(const char* pattern, int32_t slot)
{
    char key[40];
    std::snprintf(key, sizeof key, pattern, slot);
    return key;
}

// Held to 0..64 (all channels, or one of the engine's 64): the engine picks
// a slot's channel records by it.
bool ReadMidiChannel(Rack& rack, int32_t slot, const char* value)
{
    int16_t channel;
    StoreXmlInteger(channel, value);
    // SlotCount doubles as the highest channel number: a stored 70 becomes 64, and -3 becomes 0.
    rack.midiChannel[slot] = std::clamp<int16_t>(channel, 0, Rack::SlotCount);
    return true;
}

// Solo and mute are bits of one word per slot, so only the bit named by Flag is changed. The two
// keys can then arrive in either order without undoing each other.
template <uint32_t Flag>
bool ReadSlotFlag(Rack& rack, int32_t slot, const char* value)
{
    if (IsXmlYes(value))
        rack.slotFlags[slot] |= Flag;
    else
        rack.slotFlags[slot] &= ~Flag;
    return true;
}

// A table key carries one number, and the slot takes it; the send is therefore fixed by the
// template argument.
template <int Send>
bool ReadAuxSendLevel(Rack& rack, int32_t slot, const char* value)
{
    float& level = rack.auxSendLevel[slot][Send];
    StoreXmlReal(level, value);
    level = VolumeRange.Hold(level);
    return true;
}

// Stored without a check, because an order can be judged only when all its entries are in.
// ReadXmlParameters leaves that to ValidateSlotOrder once the pairs are applied.
bool ReadReorderIndex(Rack& rack, int32_t k, const char* value)
{
    StoreXmlInteger(rack.reorderIdx[k], value);
    return true;
}

bool ReadOrigSubDir(Rack& rack, int32_t, const char* value)
{
    rack.origSubDir.SetFromStoredText(std::string_view(value), false);
    return true;
}

bool ReadHostRouting(Rack& rack, int32_t i, const char* value)
{
    StoreXmlInteger(rack.hostRouting[i], value);
    return true;
}

const XmlKeyTable<Rack>& ParameterKeys()
{
    // Built on the first call and shared by later ones, so the several hundred slot keys are put
    // together once.
    static const XmlKeyTable<Rack> keys([] {
        std::vector<XmlKeyTable<Rack>::Key> list = {
            {"loadPurged", &BoolKey<&Rack::loadPurged>},
            {"libraryID", &IntegerKey<&Rack::libraryID>},
            {"loadingFlags", &IntegerKey<&Rack::loadingFlags>},
        };
        for (int32_t slot = 0; slot < Rack::SlotCount; ++slot) {
            list.push_back({SlotKey("midiChannel_slot%03d", slot), &ReadMidiChannel, slot});
            list.push_back({SlotKey("solo_slot%03d", slot), &ReadSlotFlag<SlotSoloed>, slot});
            list.push_back({SlotKey("mute_slot%03d", slot), &ReadSlotFlag<SlotMuted>, slot});
            // The sends are spelled out because Send must be known at compile time.
            // WriteParameters loops up to AuxSendCount instead, so a larger count needs further
            // lines here, or the added levels would be written but not read.
            list.push_back({SlotKey("auxSendLevel0_slot%03d", slot), &ReadAuxSendLevel<0>, slot});
            list.push_back({SlotKey("auxSendLevel1_slot%03d", slot), &ReadAuxSendLevel<1>, slot});
            list.push_back({SlotKey("auxSendLevel2_slot%03d", slot), &ReadAuxSendLevel<2>, slot});
            list.push_back({SlotKey("auxSendLevel3_slot%03d", slot), &ReadAuxSendLevel<3>, slot});
            list.push_back({SlotKey("reorderIdx_%03d", slot), &ReadReorderIndex, slot});
        }
        list.insert(list.end(),
                    {
                        {"origSubDir", &ReadOrigSubDir},
                        {"origSaveMode", &IntegerKey<&Rack::origSaveMode>},
                        {"origAbsolutePaths", &BoolKey<&Rack::origAbsolutePaths>},
                    });
        return list;
    }());
    return keys;
}

const XmlKeyTable<Rack>& OutputMappingKeys()
{
    static const XmlKeyTable<Rack> keys([] {
        std::vector<XmlKeyTable<Rack>::Key> list;
        // These numbers are not padded: channel 5 is "physOutMapping_5", just as WriteXmlOutputs
        // writes it.
        for (int32_t i = 0; i < Rack::MixChannelCount; ++i)
            list.push_back({"physOutMapping_" + std::to_string(i), &ReadHostRouting, i});
        return list;
    }());
    return keys;
}

// Holds the keys of both places in an Output element: name and version are attributes of its head,
// the others stand in its Parameters.
const XmlKeyTable<EngineOutputChannel>& OutputKeys()
{
    using O = EngineOutputChannel;
    static const XmlKeyTable<O> keys({
        {"name", &TextKey<&O::name>},
        {"numChannels", &IntegerKey<&O::numChannels>},
        {"auxIdx", &IntegerKey<&O::auxIdx>},
        {"volume", &HeldRealKey<&O::volume, VolumeRange>},
        {"version", &VersionKey<&O::version>},
    });
    return keys;
}

void WriteParameters(const Rack& rack, File& file, int level)
{
    WriteXmlBool(file, level, "loadPurged", rack.loadPurged);
    WriteXmlInteger(file, level, "libraryID", rack.libraryID);
    WriteXmlInteger(file, level, "loadingFlags", rack.loadingFlags);
    for (int32_t slot = 0; slot < Rack::SlotCount; ++slot) {
        WriteXmlInteger(file, level, SlotKey("midiChannel_slot%03d", slot).c_str(), rack.midiChannel[slot]);
        WriteXmlBool(file, level, SlotKey("solo_slot%03d", slot).c_str(), rack.slotFlags[slot] & SlotSoloed);
        WriteXmlBool(file, level, SlotKey("mute_slot%03d", slot).c_str(), rack.slotFlags[slot] & SlotMuted);
        for (int send = 0; send < Rack::AuxSendCount; ++send) {
            // Send 2 of slot 7 becomes "auxSendLevel2_slot007", the same spelling as in
            // ParameterKeys.
            std::string key = "auxSendLevel" + std::to_string(send) + SlotKey("_slot%03d", slot);
            WriteXmlReal(file, level, key.c_str(), rack.auxSendLevel[slot][send]);
        }
        WriteXmlInteger(file, level, SlotKey("reorderIdx_%03d", slot).c_str(), rack.reorderIdx[slot]);
    }
    // An empty folder writes no pair, so reading such a file does not call ReadOrigSubDir.
    if (!rack.origSubDir.IsEmpty())
        WriteXmlPath(file, level, "origSubDir", rack.origSubDir);
    WriteXmlInteger(file, level, "origSaveMode", rack.origSaveMode);
    WriteXmlBool(file, level, "origAbsolutePaths", rack.origAbsolutePaths);
}

} // namespace

int WriteXml(InstrumentRack& rack, File& file, int level, int32_t pathMode, const Path& baseFolder, bool purged)
{
    // Has to come before WriteParameters, which writes reorderIdx as it finds it.
    rack.ValidateSlotOrder();
    String name = EscapeXmlText(rack.name.Text());
    Stream::WriteIndentedLine(file, level, "<V2_Bank name=\"%s\" version=\"%s\">", name.Text(),
                              XmlVersionText(Rack::CurrentVersion).text);
    Stream::WriteIndentedLine(file, level + 1, "<Parameters>");
    WriteParameters(rack, file, level + 2);
    Stream::WriteIndentedLine(file, level + 1, "</Parameters>");
    // The multi's Scripts always exist; each is saved with the values it holds.
    Script* scripts[InstrumentRack::MultiScriptCount];
    for (int n = 0; n < InstrumentRack::MultiScriptCount; ++n)
        scripts[n] = &rack.multiScripts[n];
    // A rack without an engine passes no lock, and the values are then taken without one.
    WriteXmlScripts(file, level + 1, rack.multiScriptSlots, scripts, true,
                    rack.GetEngine() != nullptr ? &rack.GetEngine()->GetProcessingLock() : nullptr);
    WriteXmlOutputs(rack, file, level + 1, pathMode, baseFolder, rack.libraryID);

    bool any = false;
    for (int32_t s = 0; s < Rack::SlotCount; ++s)
        any = any || rack.GetSlot(s)->state != SlotEmpty;
    if (!any) {
        Stream::WriteIndentedLine(file, level + 1, "<Slots/>");
    } else {
        Stream::WriteIndentedLine(file, level + 1, "<Slots>");
        for (int32_t s = 0; s < Rack::SlotCount; ++s)
            if (rack.GetSlot(s)->state != SlotEmpty)
                WriteXml(*rack.GetSlot(s), file, s, level + 2, pathMode, baseFolder, -1, purged);
        Stream::WriteIndentedLine(file, level + 1, "</Slots>");
    }
    Stream::WriteIndentedLine(file, level, "</V2_Bank>");
    rack.modified = false;
    return 1;
}

int32_t ReadXmlParameters(InstrumentRack& rack, const XmlAttributeList& pairs)
{
    int32_t taken = ParameterKeys().ApplyPairs(rack, pairs);
    // No parameter key sets the name, so this looks at one set earlier. Text() may be null and is
    // tested before its first character is read; a text without characters gives way to a default
    // String.
    if (rack.name.Text() != nullptr && *rack.name.Text() == 0)
        rack.name = String();
    rack.ValidateSlotOrder();
    return taken;
}

int WriteXmlOutputs(const InstrumentRack& rack, File& file, int level, int32_t pathMode, const Path& baseFolder,
                    int32_t libraryId)
{
    Stream::WriteIndentedLine(file, level, "<Outputs>");
    Stream::WriteIndentedLine(file, level + 1, "<Parameters>");
    for (int32_t i = 0; i < Rack::MixChannelCount; ++i)
        WriteXmlInteger(file, level + 2, ("physOutMapping_" + std::to_string(i)).c_str(), rack.hostRouting[i]);
    Stream::WriteIndentedLine(file, level + 1, "</Parameters>");
    // The first output without channels ends the list: counts of 2, 2, 0, 2 write outputs 0 and 1
    // only. Outputs in use must therefore stand together at the front, which LimitOutputChannels
    // brings about.
    for (int32_t i = 0; i < Rack::OutputCount && rack.outputs[i].numChannels > 0; ++i) {
        const EngineOutputChannel& output = rack.outputs[i];
        String name = EscapeXmlText(output.name.Text());
        Stream::WriteIndentedLine(file, level + 1, "<Output index=\"%d\" name=\"%s\" version=\"%s\">", i, name.Text(),
                                  XmlVersionText(EngineOutputChannel::CurrentVersion).text);
        Stream::WriteIndentedLine(file, level + 2, "<Parameters>");
        WriteXmlInteger(file, level + 3, "numChannels", output.numChannels);
        WriteXmlInteger(file, level + 3, "auxIdx", output.auxIdx);
        WriteXmlReal(file, level + 3, "volume", output.volume);
        Stream::WriteIndentedLine(file, level + 2, "</Parameters>");
        // The output holds its effects by value, while the chain writer takes a list of pointers
        // to non-const slots; hence the list and the cast.
        EffectSlot* chain[EngineOutputChannel::InsertCount];
        for (int j = 0; j < EngineOutputChannel::InsertCount; ++j)
            chain[j] = const_cast<EffectSlot*>(&output.effects[j]);
        WriteXmlEffectChain(file, level + 2, "FXChain", chain, EngineOutputChannel::InsertCount, pathMode, baseFolder,
                            libraryId);
        Stream::WriteIndentedLine(file, level + 1, "</Output>");
    }
    Stream::WriteIndentedLine(file, level, "</Outputs>");
    return 1;
}

int32_t ReadXmlOutputMapping(InstrumentRack& rack, const XmlAttributeList& pairs)
{
    return OutputMappingKeys().ApplyPairs(rack, pairs);
}

int32_t ReadXml(EngineOutputChannel& output, const XmlAttributeList& pairs)
{
    return OutputKeys().ApplyPairs(output, pairs);
}

// Keeps the leading outputs whose channel counts are valid and fit together into the mix channels,
// and sets the rest to 0. With counts of 2, 0 and 2 the second ends the list, and the third is
// cleared although it would still fit.
void LimitOutputChannels(InstrumentRack& rack)
{
    int32_t total = 0;
    bool ended = false;
    for (EngineOutputChannel& output : rack.outputs) {
        int32_t channels = output.numChannels;
        // Once set, ended stays set. The single count is tested before the sum, so a huge stored
        // value cannot overflow the addition, and total never passes MixChannelCount.
        ended = ended || channels <= 0 || channels > InstrumentSlot::MaxChannels ||
                total + channels > Rack::MixChannelCount;
        if (ended)
            output.numChannels = 0;
        else
            total += channels;
    }
}
