#pragma once
// The V2_Zone element: one zone of an instrument with its parameters, loops,
// sample reference and slices, and the Loop element of its loops.

#include "gp/src/Paths/Path.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class Engine;
class File;
struct SampleLoop;
class XmlAttributeList;
class Zone;

// Writes the element at the level with its position in the instrument as
// index, the sample's path under the path mode against the base folder
// (or the content library libraryId). With the purged option a purged
// sample stays marked purged only when the zone's patch marked it so.
// Answers 1.
int WriteXml(const Zone& zone, File& file, int32_t index, int level, int32_t pathMode, const Path& baseFolder,
             int32_t libraryId, bool purged);
// Applies the pairs of the zone's Parameters: ranges clamped to keys 0..127
// and velocities 1..127, level, pan and tune held to their ranges, then the
// start and end set (0 when not given).
// Answers the pairs taken.
int32_t ReadXmlParameters(Zone& zone, const XmlAttributeList& pairs);
// The clamps that end every reading of a zone's parameters, then its start
// and end.
void FinishZoneParameters(Zone& zone, int32_t sampleStart, int32_t sampleEnd);
// One slice as a patch stores it: its slot, position (in frames of the
// sample file until converted to the loaded sample) and flags.
struct SliceRecord {
    int32_t index, position, flags;
};
// The positions of slices as a patch stores them, in frames of the sample
// file, converted to frames of the zone's loaded sample. Nothing without a
// sample.
void ToLoadedFrames(const Zone& zone, std::vector<SliceRecord>& slices);
// Replaces the zone's slices with these, positions in frames of the loaded
// sample (each in the slot its index names among as many slots as records;
// a record naming none is ignored), then aligns the slices and snaps the
// loops. Nothing without records or a sample.
void PlaceSlices(Zone& zone, const std::vector<SliceRecord>& slices);
// Replaces the zone's slices with those of the Slices element (each slice's
// "index" followed by its pairs), converted to frames of the loaded sample;
// a slice whose index names none of the slots read is ignored. Nothing
// without a sample. Answers the pairs taken.
int32_t ReadXmlSlices(Zone& zone, const XmlAttributeList& pairs);
// The files the Sample elements of one load name, each resolved once: many
// zones share a file, and the file system is asked only for the first.
class SamplePathCache {
public:
    struct Entry {
        // The stored path resolved against the base folder or the content
        // library; once located, replaced by the engine's located file when
        // it is missing (the empty path when it names no file there is).
        Path path;
        bool located = false;
    };

    // The entry of the stored path, made (not located) at its first use.
    Entry& Find(const char* storedText, const Path& baseFolder, int32_t libraryId);

private:
    // The stored text and the content library it is resolved in, with the
    // hash of both; looked up by a view of the text, so that a path met
    // before costs no copy and a new one is hashed once.
    struct Key {
        std::string text;
        int32_t libraryId;
        std::size_t hash;
    };
    struct KeyView {
        std::string_view text;
        int32_t libraryId;
        std::size_t hash;
    };
    static std::size_t HashOf(std::string_view text, int32_t libraryId)
    {
        return std::hash<std::string_view>()(text) ^ std::size_t(uint32_t(libraryId)) * 0x9E3779B97F4A7C15ull;
    }
    struct KeyHash {
        using is_transparent = void;
        std::size_t operator()(const KeyView& key) const { return key.hash; }
        std::size_t operator()(const Key& key) const { return key.hash; }
    };
    struct KeyEqual {
        using is_transparent = void;
        static KeyView View(const Key& key) { return {key.text, key.libraryId, key.hash}; }
        static KeyView View(const KeyView& key) { return key; }
        bool operator()(const auto& a, const auto& b) const
        {
            return View(a).libraryId == View(b).libraryId && View(a).text == View(b).text;
        }
    };
    std::unordered_map<Key, Entry, KeyHash, KeyEqual> resolved_;
};

// Reads the Sample element of zone z of the instrument at the address and
// loads the file it names (a missing file through the engine's replacements);
// answers the ZoneSampleResult. The empty path names no sample.
int32_t ReadXmlZoneSample(Engine& engine, int32_t address, int32_t z, const XmlAttributeList& pairs,
                          const Path& baseFolder, bool loadPurged, bool passOn, SamplePathCache* cache = nullptr);

// The zone's Loops list: the playing loops (mode 1, 3 or 4) of 0..7 with
// their numbers, or the empty form; answers 1 when a loop was written.
int WriteXmlLoops(const Zone& zone, File& file, int level);
int WriteXml(const SampleLoop& loop, File& file, int32_t index, int level);
// Applies a Loop element's pairs (its parameters and the head's version):
// a loop without a mode entry plays until the end. Answers the pairs taken.
int32_t ReadXml(SampleLoop& loop, const XmlAttributeList& pairs);
