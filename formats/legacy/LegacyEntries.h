#pragma once
// The readers of what the first-generation loader hands over: an
// instrument's and a group's parameters and one automation object as lists
// of name/value pairs, and a zone's range, level, tuning, sample reference
// and slices.
// Nothing of that dialect is written.

#include <cstdint>

class AutObj;
class Engine;
class Group;
class Instrument;
class Path;
class Zone;

struct LegacyPair {
    const char* name;
    const char* value;
};

// One node of an entry list; the list ends at the first node without a
// pair (or at a null next).
struct LegacyEntry {
    const LegacyPair* pair;
    const LegacyEntry* next;
};

// Hands each pair of the list in order (a missing value as the empty
// text) to visit; a pair without a name is passed over.
template <typename Visit>
void ForEachLegacyPair(const LegacyEntry* list, Visit visit)
{
    for (const LegacyEntry* node = list; node != nullptr && node->pair != nullptr; node = node->next)
        if (node->pair->name != nullptr)
            visit(node->pair->name, node->pair->value != nullptr ? node->pair->value : "");
}

// Applies the instrument's entries; patches before version 0.60 stored
// output numbers and pans of 0..1, which are converted. Volume, pan and
// tune are held to their ranges. The MIDI channel and output go to the rack
// slot when it holds this one program. 0.
int32_t ReadLegacyParameters(Engine& engine, Instrument& instrument, const LegacyEntry* list, uint16_t version);
// Applies a group's entries in order (a later one overrides an earlier);
// groups before version 0.70 stored their pan as 0..1, and a release
// trigger counts at least 1. Volume, pan and tune are held to their
// ranges. 0.
int32_t ReadLegacyParameters(Group& group, const LegacyEntry* list, uint16_t version);
// An automation object of the owner's group (or -1) and instrument
// address; answers the number of entries recognised.
int32_t ReadLegacyXml(AutObj& object, const LegacyEntry* list, int32_t groupIdx, int32_t address);

// A zone's range, level and tuning (zones before version 0x70 stored their
// pan as 0..1), clamped and held as the current element's, with its sample
// start and end. 0.
int32_t ReadLegacyParameters(Zone& zone, const LegacyEntry* list, uint16_t version);
// A zone's sample reference pair: for "file" (the path flag picking the
// classic Mac separators), "file_ex" and "file_ex2" the path becomes the one
// the value stores and true is answered; any other pair leaves it and
// answers false.
bool ReadLegacySamplePath(const char* name, const char* value, bool pathFlag, Path& path);
// The sample of zone z of the instrument at the address and its slices;
// a relative path is taken from the base folder, a missing file is looked
// for. The sample load's result (1 when no file was found).
int32_t ReadLegacyZoneSample(Engine& engine, int32_t address, int32_t z, const LegacyEntry* list,
                             const Path& baseFolder, bool pathFlag);
