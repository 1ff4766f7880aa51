/*
 * Writes one instrument as a V2_Program element and reads its Parameters block back. Writing goes
 * through the instrument in a fixed order, parameters first and zones last, hands the larger parts
 * to the writers of their own elements, and clears the modified flag at the end. Reading here
 * covers the parameters alone: a key table sends each name to a handler that stores into the
 * instrument, while the wallpaper text waits in InstrumentReading until the library ID is known. A
 * parameter added to the writer needs an entry in the table as well, or it will not be read back.
 */
#include "formats/elements/InstrumentElement.h"

#include "engine/model/EngineServices.h"
#include "engine/model/Instrument.h"
#include "engine/model/Zone.h"
#include "formats/elements/GroupElement.h"
#include "formats/elements/ModuleLists.h"
#include "formats/elements/PatchPaths.h"
#include "formats/elements/VoiceGroupElement.h"
#include "formats/xml/XmlKeyTable.h"
#include "formats/xml/XmlLines.h"
#include "formats/elements/ZoneElement.h"
#include "gp/src/Files/File.h"
#include "samples/core/Sample.h"

namespace {

// The names of cc64Mode's values; 2 has none.
constexpr const char* Cc64ModeNames[] = {"cc64_mode_sustain_plus_controller", "cc64_mode_sustain_without_controller",
                                         nullptr, "cc64_mode_controller_only"};

// The instrument being read and the wallpaper text kept for after the walk.
struct InstrumentReading {
    // Held by reference, so the handlers store straight into the caller's instrument and there is
    // no copy to hand back after the walk.
    Instrument& instrument;
    // Points at the text of the pair itself and not at a copy, so the pair list must outlive this
    // record. Null means that no wallpaperFile key was met.
    const char* wallpaper = nullptr;
};

// The shared key handlers reach a target's members through XmlFields. This overload lets handlers
// bound to Instrument members work on the reading record.
Instrument& XmlFields(InstrumentReading& reading) { return reading.instrument; }

bool ReadCc64Mode(InstrumentReading& r, int32_t, const char* value)
{
    // The position in Cc64ModeNames is the mode, so "cc64_mode_controller_only" gives 3. The order
    // of the names, with the gap at 2, must therefore stay as it is.
    int32_t mode = FindXmlName(Cc64ModeNames, value);
    // An unknown name leaves the instrument's mode untouched; without this check -1 would be
    // stored as a mode.
    if (mode < 0)
        return false;
    r.instrument.cc64Mode = int16_t(mode);
    return true;
}

bool ReadWallpaper(InstrumentReading& r, int32_t, const char* value)
{
    // The path can't be resolved yet, because resolving needs libraryID and that key may come
    // later in the list.
    r.wallpaper = value;
    return true;
}

// The table is built on the first call and then shared by all later reads; the handlers in it keep
// no state of their own, since the target is passed to them.
const XmlKeyTable<InstrumentReading>& Keys()
{
    using I = Instrument;
    // Not every key has a counterpart in WriteParameters. Two are accepted and dropped through
    // IgnoredKey, and createStdCCAutObj stores into the same field as useStdCC_7_10. Volume, pan
    // and tune go through handlers that take a range, the other numbers through plain ones.
    static const XmlKeyTable<InstrumentReading> keys({
        {"numBytesSamplesTotal", &RealKey<&I::numBytesSamplesTotal>},
        {"transpose", &IntegerKey<&I::transpose>},
        {"volume", &HeldRealKey<&I::volume, VolumeRange>},
        {"pan", &HeldRealKey<&I::pan, PanRange>},
        {"tune", &HeldRealKey<&I::tune, TuneRange>},
        {"lowVelocity", &IntegerKey<&I::lowVelocity>},
        {"highVelocity", &IntegerKey<&I::highVelocity>},
        {"lowKey", &IntegerKey<&I::lowKey>},
        {"highKey", &IntegerKey<&I::highKey>},
        {"defaultKeyKeySwitch", &IntegerKey<&I::defaultKeyKeySwitch>},
        {"dfdChannelPreloadSize", &IntegerKey<&I::dfdChannelPreloadSize>},
        {"libraryID", &IntegerKey<&I::libraryID>},
        {"loadingFlags", &IntegerKey<&I::loadingFlags>},
        {"useGroupMIDIChannel", &IgnoredKey<InstrumentReading>},
        {"cc64Mode", &ReadCc64Mode},
        {"useStdCC_7_10", &BoolKey<&I::useStdCC_7_10>},
        {"useStdCC_120_123", &BoolKey<&I::useStdCC_120_123>},
        {"cc7MaxVolume", &IntegerKey<&I::cc7MaxVolume>},
        {"createStdCCAutObj", &BoolKey<&I::useStdCC_7_10>},
        {"activeGroupIdx", &IntegerKey<&I::activeGroupIdx>},
        {"scriptIdxEdited", &IntegerKey<&I::scriptIdxEdited>},
        {"ifxBeingEdited", &BoolKey<&I::ifxBeingEdited>},
        {"idxIFXBeingEdited", &IntegerKey<&I::idxIFXBeingEdited>},
        {"sfxBeingEdited", &BoolKey<&I::sfxBeingEdited>},
        {"mapEditListMode", &BoolKey<&I::mapEditListMode>},
        {"mapEditAutoSelectGroups", &IgnoredKey<InstrumentReading>},
        {"mapEditLocked", &BoolKey<&I::mapEditLocked>},
        {"idxSFXBeingEdited", &IntegerKey<&I::idxSFXBeingEdited>},
        {"routersOpenSource", &BoolKey<&I::routersOpenSource>},
        {"routersOpenAmp", &BoolKey<&I::routersOpenAmp>},
        {"upDownMixOpenGroup", &BoolKey<&I::upDownMixOpenGroup>},
        {"editorOpenMap", &BoolKey<&I::editorOpenMap>},
        {"editorOpenSample", &BoolKey<&I::editorOpenSample>},
        {"editorOpenGroup", &BoolKey<&I::editorOpenGroup>},
        {"editorOpenScript", &BoolKey<&I::editorOpenScript>},
        {"editorOpenProp", &BoolKey<&I::editorOpenProp>},
        {"ifxVisible", &BoolKey<&I::ifxVisible>},
        {"sfxVisible", &BoolKey<&I::sfxVisible>},
        {"modVisible", &BoolKey<&I::modVisible>},
        {"masterZoneIdx", &IntegerKey<&I::masterZoneIdx>},
        {"catIconIdx", &IntegerKey<&I::catIconIdx>},
        {"instrumentCredits", &TextKey<&I::instrumentCredits>},
        {"instrumentAuthor", &TextKey<&I::instrumentAuthor>},
        {"instrumentURL", &TextKey<&I::instrumentURL>},
        {"instrumentCat1", &IntegerKey<&I::instrumentCat1>},
        {"instrumentCat2", &IntegerKey<&I::instrumentCat2>},
        {"instrumentCat3", &IntegerKey<&I::instrumentCat3>},
        {"wallpaperFile", &ReadWallpaper},
        {"version", &VersionKey<&I::version>},
    });
    return keys;
}

bool IsSkipped(const Zone& zone, const EngineServices* engine)
{
    // A zone is left out only if an engine is attached, that engine skips volatile samples and the
    // zone's sample is volatile. A zone without a sample is therefore written, and so is every
    // zone of an instrument without an engine.
    return engine != nullptr && engine->SkipsVolatileSamples() && zone.sample != nullptr && zone.sample->isVolatile;
}

// The names must match those in Keys() exactly. The path mode, the base folder and the library ID
// matter only for the wallpaper, the one path among the parameters.
void WriteParameters(const Instrument& in, File& file, int level, int32_t pathMode, const Path& baseFolder)
{
    WriteXmlReal(file, level, "numBytesSamplesTotal", in.numBytesSamplesTotal);
    WriteXmlInteger(file, level, "transpose", in.transpose);
    WriteXmlReal(file, level, "volume", in.volume);
    WriteXmlReal(file, level, "pan", in.pan);
    WriteXmlReal(file, level, "tune", in.tune);
    WriteXmlInteger(file, level, "lowVelocity", in.lowVelocity);
    WriteXmlInteger(file, level, "highVelocity", in.highVelocity);
    WriteXmlInteger(file, level, "lowKey", in.lowKey);
    WriteXmlInteger(file, level, "highKey", in.highKey);
    WriteXmlInteger(file, level, "defaultKeyKeySwitch", in.defaultKeyKeySwitch);
    WriteXmlInteger(file, level, "dfdChannelPreloadSize", in.dfdChannelPreloadSize);
    WriteXmlInteger(file, level, "libraryID", in.libraryID);
    WriteXmlInteger(file, level, "loadingFlags", in.loadingFlags);
    // The mode is used as an array index, so it is checked first. Mode 3 gives the last name; mode
    // 2, which has none, and values outside 0..3 write no line, and a later read then leaves the
    // field as it was.
    if (in.cc64Mode >= 0 && in.cc64Mode < int16_t(std::size(Cc64ModeNames)) && Cc64ModeNames[in.cc64Mode] != nullptr)
        WriteXmlKeyword(file, level, "cc64Mode", Cc64ModeNames[in.cc64Mode]);
    WriteXmlBool(file, level, "useStdCC_7_10", in.useStdCC_7_10);
    WriteXmlBool(file, level, "useStdCC_120_123", in.useStdCC_120_123);
    WriteXmlInteger(file, level, "cc7MaxVolume", in.cc7MaxVolume);
    WriteXmlInteger(file, level, "activeGroupIdx", in.activeGroupIdx);
    WriteXmlInteger(file, level, "scriptIdxEdited", in.scriptIdxEdited);
    WriteXmlBool(file, level, "ifxBeingEdited", in.ifxBeingEdited);
    WriteXmlInteger(file, level, "idxIFXBeingEdited", in.idxIFXBeingEdited);
    WriteXmlBool(file, level, "sfxBeingEdited", in.sfxBeingEdited);
    WriteXmlBool(file, level, "mapEditListMode", in.mapEditListMode);
    WriteXmlBool(file, level, "mapEditLocked", in.mapEditLocked);
    WriteXmlInteger(file, level, "idxSFXBeingEdited", in.idxSFXBeingEdited);
    WriteXmlBool(file, level, "routersOpenSource", in.routersOpenSource);
    WriteXmlBool(file, level, "routersOpenAmp", in.routersOpenAmp);
    WriteXmlBool(file, level, "upDownMixOpenGroup", in.upDownMixOpenGroup);
    WriteXmlBool(file, level, "editorOpenMap", in.editorOpenMap);
    WriteXmlBool(file, level, "editorOpenSample", in.editorOpenSample);
    WriteXmlBool(file, level, "editorOpenGroup", in.editorOpenGroup);
    WriteXmlBool(file, level, "editorOpenScript", in.editorOpenScript);
    WriteXmlBool(file, level, "editorOpenProp", in.editorOpenProp);
    WriteXmlBool(file, level, "ifxVisible", in.ifxVisible);
    WriteXmlBool(file, level, "sfxVisible", in.sfxVisible);
    WriteXmlBool(file, level, "modVisible", in.modVisible);
    WriteXmlInteger(file, level, "masterZoneIdx", in.masterZoneIdx);
    WriteXmlInteger(file, level, "catIconIdx", in.catIconIdx);
    WriteXmlText(file, level, "instrumentCredits", in.instrumentCredits.Text());
    WriteXmlText(file, level, "instrumentAuthor", in.instrumentAuthor.Text());
    WriteXmlText(file, level, "instrumentURL", in.instrumentURL.Text());
    WriteXmlInteger(file, level, "instrumentCat1", in.instrumentCat1);
    WriteXmlInteger(file, level, "instrumentCat2", in.instrumentCat2);
    WriteXmlInteger(file, level, "instrumentCat3", in.instrumentCat3);
    // An empty path writes no key at all. ReadXmlParameters takes a missing key as "no wallpaper",
    // so the empty state survives a round trip.
    if (!in.wallpaperFile.IsEmpty())
        WriteXmlPath(file, level, "wallpaperFile",
                     PathForMode(in.wallpaperFile, in.wallpaperFile, pathMode, baseFolder, "Wallpaper", in.libraryID));
}

} // namespace

int WriteXml(Instrument& in, File& file, int32_t index, int level, int32_t pathMode, const Path& baseFolder,
             bool purged)
{
    // The name goes into a quoted attribute through a plain format, so it has to be escaped here.
    // The local String keeps the escaped text alive for the call below.
    String name = EscapeXmlText(in.name.Text());
    // The head carries the version of the format being written, not the version the instrument was
    // read with.
    Stream::WriteIndentedLine(file, level, "<V2_Program index=\"%d\" name=\"%s\" version=\"%s\">", index, name.Text(),
                              XmlVersionText(Instrument::CurrentVersion).text);
    Stream::WriteIndentedLine(file, level + 1, "<Parameters>");
    WriteParameters(in, file, level + 2, pathMode, baseFolder);
    Stream::WriteIndentedLine(file, level + 1, "</Parameters>");
    // The script writer gets the engine's processing lock; an instrument without an engine has
    // none, and null is passed instead.
    WriteXmlScripts(file, level + 1, in.scriptSlots, in.scripts, false,
                    in.GetEngine() != nullptr ? &in.GetEngine()->GetProcessingLock() : nullptr);
    WriteXmlAutomation(file, level + 1, in.automation);

    Stream::WriteIndentedLine(file, level + 1, "<Polyphony>");
    // Voice group 0 is written even when untouched, so the list has at least one entry. The others
    // appear only when changed and keep their own index: with only group 3 changed, the indices
    // are 0 and 3.
    for (int32_t i = 0; i < Instrument::VoiceGroupCount; ++i)
        if (i == 0 || !IsUntouched(in.voiceGroups[i]))
            WriteXml(in.voiceGroups[i], file, i, level + 2);
    Stream::WriteIndentedLine(file, level + 1, "</Polyphony>");

    WriteXmlEffectChain(file, level + 1, "ProgramInsertFX", in.insertEffects, Instrument::EffectSlotCount, pathMode,
                        baseFolder, in.libraryID);
    WriteXmlEffectChain(file, level + 1, "ProgramSendFX", in.sendEffects, Instrument::EffectSlotCount, pathMode,
                        baseFolder, in.libraryID);

    Stream::WriteIndentedLine(file, level + 1, "<Groups>");
    for (int32_t g = 0; g < in.GetGroupCount(); ++g)
        WriteXml(*in.GetGroup(g), file, g, level + 2);
    Stream::WriteIndentedLine(file, level + 1, "</Groups>");

    Stream::WriteIndentedLine(file, level + 1, "<Zones>");
    // May be null; IsSkipped then keeps every zone.
    const EngineServices* engine = in.GetEngine();
    for (int32_t z = 0; z < in.GetZoneCount(); ++z) {
        Zone& zone = *in.GetZone(z);
        // A skipped zone leaves a gap, since the index written is the zone's place in the
        // instrument and not a running count. If zone 1 of three is skipped, the indices are 0 and
        // 2.
        if (!IsSkipped(zone, engine))
            WriteXml(zone, file, z, level + 2, pathMode, baseFolder, in.libraryID, purged);
    }
    Stream::WriteIndentedLine(file, level + 1, "</Zones>");
    Stream::WriteIndentedLine(file, level, "</V2_Program>");
    // This is why the instrument is taken by non-const reference. It comes last, after everything
    // has been handed to the file.
    in.modified = false;
    return 1;
}

int32_t ReadXmlParameters(Instrument& instrument, const XmlAttributeList& pairs, const Path& baseFolder)
{
    InstrumentReading reading{instrument};
    // All pairs are applied before the wallpaper is looked at, so libraryID has its final value
    // below wherever it stood in the list.
    int32_t taken = Keys().ApplyPairs(reading, pairs);
    // An empty but non-null name is replaced by a default String. The name is not among the keys
    // here, so this acts on what the caller set beforehand.
    if (instrument.name.Text() != nullptr && *instrument.name.Text() == 0)
        instrument.name = String();
    // Both branches set the path, so a wallpaper the instrument held before the read never
    // outlasts it.
    if (reading.wallpaper != nullptr)
        instrument.wallpaperFile = ResolveStoredPath(reading.wallpaper, baseFolder, instrument.libraryID);
    else
        instrument.wallpaperFile.Clear();
    return taken;
}
