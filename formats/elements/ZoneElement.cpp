/*
 * Writes one zone of an instrument as a V2_Zone element and reads its parts back through separate
 * functions for parameters, sample, slices and loops. The element holds positions in frames of the
 * sample file, while the zone holds them in frames of the loaded sample, so the writers convert
 * with FilePosition and the slice reader with ToLoadedFrames. The zone's sample must therefore be
 * loaded before its slices are read, or they are dropped. The zones of one load can share a
 * SamplePathCache, which keeps the outcome of resolving and locating each stored path.
 */
#include "formats/elements/ZoneElement.h"

#include "engine/core/Engine.h"
#include "engine/model/Instrument.h"
#include "engine/model/Zone.h"
#include "formats/elements/PatchPaths.h"
#include "formats/xml/XmlKeyTable.h"
#include "formats/xml/XmlLines.h"
#include "gp/src/Files/File.h"
#include "gp/src/Files/FileSystemFunctions.h"
#include "samples/core/Sample.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// The zone being read and the range kept for the setters after the walk.
struct ZoneReading {
    // A reference, so the keys write straight into the caller's zone; only the start and end below
    // wait until the walk is over.
    Zone& zone;
    int32_t sampleStart = 0;
    int32_t sampleEnd = 0;
};

// Leads the member keys from the reading record to the zone behind it, so one table can mix Zone
// members with the two positions held back.
Zone& XmlFields(ZoneReading& reading) { return reading.zone; }

// Keeps the number for FinishZoneParameters instead of setting it at once, so the setter does not
// depend on where the pair stands in the list.
bool ReadSampleStart(ZoneReading& r, int32_t, const char* value)
{
    StoreXmlInteger(r.sampleStart, value);
    return true;
}

bool ReadSampleEnd(ZoneReading& r, int32_t, const char* value)
{
    StoreXmlInteger(r.sampleEnd, value);
    return true;
}

const XmlKeyTable<ZoneReading>& ParameterKeys()
{
    using Z = Zone;
    static const XmlKeyTable<ZoneReading> keys({
        {"sampleStart", &ReadSampleStart},
        {"sampleEnd", &ReadSampleEnd},
        {"lowKey", &IntegerKey<&Z::lowKey>},
        {"highKey", &IntegerKey<&Z::highKey>},
        {"lowVelocity", &IntegerKey<&Z::lowVelocity>},
        {"highVelocity", &IntegerKey<&Z::highVelocity>},
        {"fadeLowKey", &IntegerKey<&Z::fadeLowKey>},
        {"fadeHighKey", &IntegerKey<&Z::fadeHighKey>},
        {"fadeLowVelo", &IntegerKey<&Z::fadeLowVelo>},
        {"fadeHighVelo", &IntegerKey<&Z::fadeHighVelo>},
        {"rootKey", &IntegerKey<&Z::rootKey>},
        {"zoneVolume", &HeldRealKey<&Z::zoneVolume, ZoneVolumeRange>},
        {"zonePan", &HeldRealKey<&Z::zonePan, PanRange>},
        {"zoneTune", &HeldRealKey<&Z::zoneTune, ZoneTuneRange>},
        {"slicerSens", &RealKey<&Z::slicerSens>},
        {"isReferenceZone", &BoolKey<&Z::isReferenceZone>},
        {"selected", &BoolKey<&Z::selected>},
        {"zoomScaleX", &IntegerKey<&Z::zoomScaleX>},
        {"zoomScaleY", &RealKey<&Z::zoomScaleY>},
        {"selectedLoopIdx", &IntegerKey<&Z::selectedLoopIdx>},
        {"version", &VersionKey<&Z::version>},
    });
    return keys;
}

// The Sample element's file and purged mark.
struct SampleReference {
    // Points at the text handed to the key and does not copy it, so it can be used only while the
    // pairs exist. Null means that no "file_ex2" entry was met.
    const char* storedPath = nullptr;
    bool purged = false;
};

bool ReadStoredPath(SampleReference& r, int32_t, const char* value)
{
    r.storedPath = value;
    return true;
}

const XmlKeyTable<SampleReference>& SampleKeys()
{
    static const XmlKeyTable<SampleReference> keys({
        {"file_ex2", &ReadStoredPath},
        {"purged", &BoolKey<&SampleReference::purged>},
    });
    return keys;
}

// Loop modes and their names; 0 (off) and 2 have none and are not written.
constexpr const char* LoopModeNames[] = {nullptr, "oneshot", nullptr, "until_end", "until_release"};

// The place in LoopModeNames is the mode, so "until_end" gives 3. An unknown name leaves the
// loop's mode alone, which ReadXml has set beforehand.
bool ReadLoopMode(SampleLoop& loop, int32_t, const char* value)
{
    int32_t mode = FindXmlName(LoopModeNames, value);
    if (mode < 0)
        return false;
    loop.mode = uint8_t(mode);
    return true;
}

const XmlKeyTable<SampleLoop>& LoopKeys()
{
    using L = SampleLoop;
    static const XmlKeyTable<SampleLoop> keys({
        {"loopStart", &IntegerKey<&L::loopStart>},
        {"loopLength", &IntegerKey<&L::loopLength>},
        {"loopCount", &IntegerKey<&L::loopCount>},
        {"xfadeLength", &IntegerKey<&L::xfadeLength>},
        {"loopTuning", &HeldRealKey<&L::loopTuning, TuneRange>},
        {"alternatingLoop", &BoolKey<&L::alternatingLoop>},
        {"mode", &ReadLoopMode},
        {"version", &VersionKey<&L::version>},
    });
    return keys;
}

// The path a zone's sample is stored under.
Path SamplePath(const Zone& zone, int32_t pathMode, const Path& baseFolder, int32_t libraryId)
{
    const Sample* sample = zone.sample;
    if (sample == nullptr)
        return Path();
    // The relative path wins when the sample has one; PathForMode still gets the full path beside
    // it.
    const Path& preferred = sample->relativePath.IsEmpty() ? sample->filePath : sample->relativePath;
    return PathForMode(sample->filePath, preferred, pathMode, baseFolder, nullptr, libraryId);
}

// A line of the zone's fixed tags; the zone writer's most frequent lines
// go out without a format to scan.
void WriteTag(File& file, int level, std::string_view tag) { Stream::WriteIndentedPieces(file, level, {tag}); }

// Converts a position in file frames to loaded frames, rounding to the nearest: 1001 at a ratio of
// 2 gives 500.5, then 501 after adding the half and cutting the fraction. The clamp must come
// before the cast, because converting a double outside the range of int32_t is undefined.
int32_t SlicePosition(int32_t filePosition, double rateRatio)
{
    double position = std::trunc(double(filePosition) / rateRatio + 0.5);
    return int32_t(std::clamp(position, double(INT32_MIN), double(INT32_MAX)));
}

} // namespace

int WriteXml(const Zone& zone, File& file, int32_t index, int level, int32_t pathMode, const Path& baseFolder,
             int32_t libraryId, bool purged)
{
    Stream::WriteIndentedLine(file, level, "<V2_Zone index=\"%d\" groupIdx=\"%d\" version=\"%s\">", index,
                              zone.groupIndex, XmlVersionText(Zone::CurrentVersion).text);
    int p = level + 2;
    WriteTag(file, level + 1, "<Parameters>");
    // Positions are stored in frames of the sample file, whatever rate the
    // sample was converted to on loading.
    WriteXmlInteger(file, p, "sampleStart", zone.FilePosition(zone.sampleStart));
    WriteXmlInteger(file, p, "sampleEnd", zone.FilePosition(zone.sampleEnd));
    WriteXmlInteger(file, p, "lowVelocity", zone.lowVelocity);
    WriteXmlInteger(file, p, "highVelocity", zone.highVelocity);
    WriteXmlInteger(file, p, "lowKey", zone.lowKey);
    WriteXmlInteger(file, p, "highKey", zone.highKey);
    WriteXmlInteger(file, p, "fadeLowVelo", zone.fadeLowVelo);
    WriteXmlInteger(file, p, "fadeHighVelo", zone.fadeHighVelo);
    WriteXmlInteger(file, p, "fadeLowKey", zone.fadeLowKey);
    WriteXmlInteger(file, p, "fadeHighKey", zone.fadeHighKey);
    WriteXmlInteger(file, p, "rootKey", zone.rootKey);
    WriteXmlReal(file, p, "zoneVolume", zone.zoneVolume);
    WriteXmlReal(file, p, "zonePan", zone.zonePan);
    WriteXmlReal(file, p, "zoneTune", zone.zoneTune);
    WriteXmlReal(file, p, "slicerSens", zone.slicerSens);
    WriteXmlBool(file, p, "isReferenceZone", zone.isReferenceZone);
    WriteXmlBool(file, p, "selected", zone.selected);
    WriteXmlInteger(file, p, "zoomScaleX", zone.zoomScaleX);
    WriteXmlReal(file, p, "zoomScaleY", zone.zoomScaleY);
    WriteXmlInteger(file, p, "selectedLoopIdx", zone.selectedLoopIdx);
    WriteTag(file, level + 1, "</Parameters>");

    WriteXmlLoops(zone, file, level + 1);

    // A purged sample is normally marked so. With the purged option the mark stays only if the
    // patch itself had set it: for a purged sample with purged true and loadedPurged false the
    // last term is false, and the element says not purged.
    bool samplePurged = zone.sample != nullptr && zone.sample->IsPurged() && !(purged && !zone.loadedPurged);
    WriteTag(file, level + 1, "<Sample>");
    WriteXmlPath(file, level + 2, "file_ex2", SamplePath(zone, pathMode, baseFolder, libraryId));
    WriteXmlBool(file, level + 2, "purged", samplePurged);
    WriteTag(file, level + 1, "</Sample>");

    const SliceList& slices = zone.slices.markers;
    if (!slices.Exists()) {
        WriteTag(file, level + 1, "<Slices/>");
    } else {
        WriteTag(file, level + 1, "<Slices>");
        const int32_t count = slices.GetCount();
        for (int32_t i = 0; i < count; ++i) {
            // Room for the longest int32_t, which has 11 characters with its sign. to_chars adds
            // no terminating zero, so the text is passed on by its length.
            char digits[12];
            char* end = std::to_chars(digits, digits + sizeof digits, i).ptr;
            Stream::WriteIndentedPieces(file, level + 2,
                                        {"<Slice index=\"", std::string_view(digits, std::size_t(end - digits)), "\">"});
            WriteXmlInteger(file, level + 3, "pos", zone.FilePosition(slices.GetPosition(i)));
            // Flags are unsigned in the list but go out as a signed number; PlaceSlices casts them
            // back, which restores the same bits.
            WriteXmlInteger(file, level + 3, "flags", int32_t(slices.GetValue(i)));
            WriteTag(file, level + 2, "</Slice>");
        }
        WriteTag(file, level + 1, "</Slices>");
    }
    WriteTag(file, level, "</V2_Zone>");
    return 1;
}

int32_t ReadXmlParameters(Zone& zone, const XmlAttributeList& pairs)
{
    ZoneReading reading{zone};
    int32_t taken = ParameterKeys().ApplyPairs(reading, pairs);
    // Runs even when no pair was taken, so an empty list still clamps the ranges and sets start
    // and end to 0.
    FinishZoneParameters(zone, reading.sampleStart, reading.sampleEnd);
    return taken;
}

// The upper bound is capped first and the lower one then pulled down to it, so a reversed range
// shrinks to its upper end: keys 130 to 200 become 127 to 127, and velocities 90 to 60 become 60
// to 60. Changing the order could leave a lower bound above its upper one.
void FinishZoneParameters(Zone& zone, int32_t sampleStart, int32_t sampleEnd)
{
    zone.lowVelocity = std::max<int16_t>(zone.lowVelocity, 1);
    zone.highVelocity = std::min<int16_t>(zone.highVelocity, 127);
    zone.lowVelocity = std::min(zone.lowVelocity, zone.highVelocity);
    zone.lowKey = std::max<int16_t>(zone.lowKey, 0);
    zone.highKey = std::min<int16_t>(zone.highKey, 127);
    zone.lowKey = std::min(zone.lowKey, zone.highKey);
    zone.rootKey = std::clamp<int16_t>(zone.rootKey, 0, 127);
    zone.SetSampleStart(sampleStart);
    zone.SetSampleEnd(sampleEnd);
}

int32_t ReadXmlSlices(Zone& zone, const XmlAttributeList& pairs)
{
    if (zone.sample == nullptr)
        return 0;
    // Comes before the pairs are looked at, so it also happens when they hold no slice.
    zone.slices.Restart();

    // Passes over "index", "pos" and "flags" in this order; each pass that
    // takes a pair adds one slice with the values read last.
    using Slice = SliceRecord;
    static constexpr const char* Keys[] = {"index", "pos", "flags"};
    std::vector<Slice> slices;
    // Lives across passes, so a slice that lacks an entry inherits it from the one before: index
    // 0, pos 100, flags 1, then index 1, pos 200 gives a second slice with flags 1.
    Slice current{0, 0, 0};
    // Runs parallel to Keys, so the order of both lists must stay the same.
    int32_t* fields[] = {&current.index, &current.position, &current.flags};
    int32_t taken = 0;
    const std::vector<XmlAttribute>& entries = pairs.pairs;
    for (std::size_t cursor = 0; cursor < entries.size();) {
        std::size_t start = cursor;
        // Each key gets one try per pass, and a mismatch moves on to the next key with the same
        // pair. The order in the file therefore matters: "pos" followed by "index" ends the pass
        // after "pos" and yields two slices instead of one.
        for (int k = 0; k < 3 && cursor < entries.size(); ++k) {
            if (std::strcmp(entries[cursor].name, Keys[k]) != 0)
                continue;
            StoreXmlInteger(*fields[k], entries[cursor].value);
            ++taken;
            ++cursor;
        }
        // A pass that took nothing stands at a name that is none of the three. Stepping over it is
        // what keeps the outer loop from running forever.
        if (cursor == start)
            ++cursor;
        else
            slices.push_back(current);
    }
    // PlaceSlices expects loaded frames, so the conversion has to come first.
    ToLoadedFrames(zone, slices);
    PlaceSlices(zone, slices);
    return taken;
}

// Changes the records in place, so it must run exactly once on a list; a second call would divide
// the positions again.
void ToLoadedFrames(const Zone& zone, std::vector<SliceRecord>& slices)
{
    if (zone.sample == nullptr)
        return;
    for (SliceRecord& slice : slices)
        slice.position = SlicePosition(slice.position, zone.sample->fileFramesPerStoredFrame);
}

void PlaceSlices(Zone& zone, const std::vector<SliceRecord>& slices)
{
    if (slices.empty() || zone.sample == nullptr)
        return;
    using Slice = SliceRecord;
    // Each slice goes to the slot its index names among as many slots as
    // slices were read (the later of two for one slot); a slice naming no
    // slot is ignored, and so are slots no slice names, so the list holds
    // exactly the slices given.
    std::vector<const Slice*> slots(slices.size(), nullptr);
    // With three records of index 0, 2 and 5 there are three slots: 5 names none and is dropped,
    // and slot 1 stays null. The slots hold pointers into the caller's list, which does not change
    // here.
    for (const Slice& slice : slices)
        if (slice.index >= 0 && std::size_t(slice.index) < slots.size())
            slots[std::size_t(slice.index)] = &slice;
    // Closes the gaps while keeping the slot order. In the example above two slices remain, and
    // the one from slot 2 becomes entry 1 of the list.
    slots.erase(std::remove(slots.begin(), slots.end(), nullptr), slots.end());
    const Sample& sample = *zone.sample;
    SliceList& list = zone.slices.markers;
    if (slots.empty() || !list.Reset(int32_t(slots.size()), sample.frameCount))
        return;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        list.SetSlicePosition(int32_t(i), slots[i]->position);
        list.SetSliceFlags(int32_t(i), uint32_t(slots[i]->flags));
    }
    // Both steps work on the finished list, and the order counts: the loops have to snap to the
    // slices as they stand after the alignment.
    zone.AlignSlicesToSampleStart();
    zone.SnapLoopsToSlices();
}

// The text alone is not enough as a key, since the same stored text can resolve differently in
// another content library. The base folder is not part of the key, so one cache must be used with
// a single base folder.
SamplePathCache::Entry& SamplePathCache::Find(const char* storedText, const Path& baseFolder, int32_t libraryId)
{
    const std::string_view text(storedText);
    // Only a view of the text, with the hash worked out here; the key stored below takes over that
    // hash and makes its own copy of the text, because the caller's text may go away.
    const KeyView key{text, libraryId, HashOf(text, libraryId)};
    auto found = resolved_.find(key);
    if (found != resolved_.end())
        return found->second;
    Entry entry{ResolveStoredPath(text, baseFolder, libraryId)};
    // The reference stays valid when later entries are added, as an unordered_map does not move
    // its elements on growing. The caller relies on this to update the entry in place.
    return resolved_.emplace(Key{std::string(text), libraryId, key.hash}, std::move(entry)).first->second;
}

namespace {

// The file a resolved stored path names for loading: the path itself when
// what it names is there (a sample inside a bank file is, while the bank
// is), else the engine's located replacement (empty: none).
Path LocatedFile(Engine& engine, const Path& path)
{
    return !path.IsEmpty() && !SampleSourceExists(path) ? engine.ResolveSamplePath(path) : path;
}

// Whether the zone's sample is loaded from the file before the file system
// is asked whether it is there: a plain file that no sample of the pool
// names, for a zone without a sample. A missing one then fails to open and
// changes nothing, and is replaced as if it had been looked for first.
bool OpensBeforeLocating(Engine& engine, const Zone& zone, const Path& path)
{
    return zone.sample == nullptr && path.GetKind() == PathKind::FileSystem && !engine.samplePool.HoldsFile(path);
}

} // namespace

int32_t ReadXmlZoneSample(Engine& engine, int32_t address, int32_t z, const XmlAttributeList& pairs,
                          const Path& baseFolder, bool loadPurged, bool passOn, SamplePathCache* cache)
{
    // Instrument and zone are checked before anything is read, so a wrong address or zone number
    // changes nothing.
    Instrument* instrument = engine.rack.GetInstrument(address);
    Zone* zone = instrument != nullptr ? instrument->GetZone(z) : nullptr;
    if (zone == nullptr)
        return ZoneSampleMissing;
    SampleReference reference;
    SampleKeys().ApplyPairs(reference, pairs);
    // Set before the path is tested, so the patch's mark is kept even when the element names no
    // file. The zone writer looks at it later.
    zone->loadedPurged = reference.purged;
    if (reference.storedPath == nullptr)
        return ZoneSampleMissing;
    // Stands in when the caller has no cache. It lives until the function returns, so the entry
    // referred to below stays valid.
    SamplePathCache ownCache;
    SamplePathCache::Entry& file =
        (cache != nullptr ? *cache : ownCache).Find(reference.storedPath, baseFolder, instrument->libraryID);
    const bool purged = loadPurged || reference.purged;
    // Tries to open the file without asking for it first, which spares a query for each file that
    // is there. An entry already located skips this, since its path is final.
    if (!file.located && OpensBeforeLocating(engine, *zone, file.path)) {
        int32_t result = engine.LoadZoneSample(address, z, file.path, baseFolder, purged, true, passOn);
        // A result other than missing is final, whether good or bad. If the file is reported
        // missing although it exists, a replacement would not help, so that result is final too.
        // Only a file that really is absent goes on to be located.
        if (result != ZoneSampleMissing || PathExists(file.path)) {
            file.located = true;
            return result;
        }
    }
    // Done once per entry, and the outcome is kept even when it is the empty path. When two zones
    // name the same absent file, the first has the replacement looked up and the second goes
    // straight to the load below with it.
    if (!file.located) {
        file.path = LocatedFile(engine, file.path);
        file.located = true;
    }
    if (file.path.IsEmpty())
        return ZoneSampleMissing;
    return engine.LoadZoneSample(address, z, file.path, baseFolder, purged, true, passOn);
}

int WriteXmlLoops(const Zone& zone, File& file, int level)
{
    const SampleLoop* end = zone.loops + Zone::LoopCount;
    // Decides on the empty form before any tag goes out, using the same test that picks the loops
    // below.
    if (std::none_of(zone.loops, end, [](const SampleLoop& loop) { return loop.IsSaved(); })) {
        WriteTag(file, level, "<Loops/>");
        return 0;
    }
    WriteTag(file, level, "<Loops>");
    for (int32_t i = 0; i < Zone::LoopCount; ++i) {
        if (!zone.loops[i].IsSaved())
            continue;
        // Works on a copy, because the positions are converted for the file while the zone must
        // keep its loaded frames. The Loop writer converts nothing itself and expects file frames.
        SampleLoop stored = zone.loops[i];
        stored.loopStart = zone.FilePosition(stored.loopStart);
        stored.loopLength = zone.FilePosition(stored.loopLength);
        // Passes the loop's place in the zone and not a running count, so saved loops 0 and 3 keep
        // the numbers 0 and 3.
        WriteXml(stored, file, i, level + 1);
    }
    WriteTag(file, level, "</Loops>");
    return 1;
}

int WriteXml(const SampleLoop& loop, File& file, int32_t index, int level)
{
    Stream::WriteIndentedLine(file, level, "<Loop index=\"%d\" version=\"%s\">", index,
                              XmlVersionText(SampleLoop::CurrentVersion).text);
    WriteXmlInteger(file, level + 1, "loopStart", loop.loopStart);
    WriteXmlInteger(file, level + 1, "loopLength", loop.loopLength);
    WriteXmlInteger(file, level + 1, "loopCount", loop.loopCount);
    // The range test guards the lookup, and a mode without a name gets no entry. On reading, such
    // a loop would come back as playing until the end.
    if (loop.mode < std::size(LoopModeNames) && LoopModeNames[loop.mode] != nullptr)
        WriteXmlKeyword(file, level + 1, "mode", LoopModeNames[loop.mode]);
    WriteXmlBool(file, level + 1, "alternatingLoop", loop.alternatingLoop);
    WriteXmlReal(file, level + 1, "loopTuning", loop.loopTuning);
    WriteXmlInteger(file, level + 1, "xfadeLength", loop.xfadeLength);
    WriteTag(file, level, "</Loop>");
    return 1;
}

int32_t ReadXml(SampleLoop& loop, const XmlAttributeList& pairs)
{
    // Set before the pairs are applied, so a mode entry with a known name overrides it, while a
    // missing or unknown one leaves it in force.
    loop.mode = SampleLoopUntilEnd;
    // An element with entries but no "xfadeLength" thus gets no crossfade, while an empty list
    // keeps the length the loop had.
    if (!pairs.pairs.empty())
        loop.xfadeLength = 0;
    int32_t taken = LoopKeys().ApplyPairs(loop, pairs);
    // Waits until all pairs are applied, as the crossfade may be listed before the loop start. A
    // start of 100 with a crossfade of 300 ends with a crossfade of 100.
    loop.xfadeLength = std::min(loop.xfadeLength, loop.loopStart);
    return taken;
}
