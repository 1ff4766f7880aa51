#pragma once
// The elements of a group's modulators: V2_IntMod with the element of its
// kind (LFO, Envelope, Arpegg, EnvFollow, Glide) and V2_ExtMod with its
// shaping table (ModTable). Targets are stored by name; a target whose tag
// has no name is left out.

#include <cstdint>

class ExtMod;
class File;
class IntMod;
class XmlAttributeList;
struct EnvelopeParams;
struct EnvFollowParams;
struct GlideParams;
struct LfoParams;
struct ModTarget;
struct StepModParams;

// The names of the kinds' types and of the external sources, at their codes
// (null: no name); both dialects use them.
inline constexpr const char* LfoTypeNames[] = {"sine", "rectangle", "triangle", "sawtooth", "random", "multi"};
inline constexpr const char* EnvelopeTypeNames[] = {"ahdsr", "zf3", "dbd"};
inline constexpr const char* StepModTypeNames[] = {"_32step"};
inline constexpr const char* EnvFollowTypeNames[] = {"typeA", "typeB"};
inline constexpr const char* GlideTypeNames[] = {"speed", "time"};
inline constexpr const char* ExtModSourceNames[] = {nullptr,  "pitchBend", "polyAfterTouch", "monoAfterTouch",
                                                    "midiCC", nullptr,     "keyPos",         "velocity",
                                                    "releaseVelocity", "rlsTrigCounter"};

// Whether the record can be written: a kind with an element (internal) or
// a source (external), in use, and one of its targets named.
bool IsWritable(const IntMod& mod);
bool IsWritable(const ExtMod& mod);

// The element of the modulator in slot index at the level; answer 1.
int WriteXml(const IntMod& mod, File& file, int32_t index, int level);
// The kind elements at the level; answer 1.
int WriteXml(const LfoParams& lfo, File& file, int level);
int WriteXml(const EnvelopeParams& envelope, File& file, int level);
int WriteXml(const StepModParams& steps, File& file, int level);
int WriteXml(const EnvFollowParams& follower, File& file, int level);
int WriteXml(const GlideParams& glide, File& file, int level);
// An external modulator's element; 0 (nothing written) unless it is active.
int WriteXml(const ExtMod& mod, File& file, int32_t index, int level);
// The ModTable element, whatever the record's useModTable says; answers 1.
int WriteXmlModTable(const ExtMod& mod, File& file, int level);

// Apply a parsed element: its targets list, its own pairs (with the head's
// version) and its kind element or table (null when it has none). Answer
// the pairs taken.
int32_t ReadXml(IntMod& mod, const XmlAttributeList& targets, const XmlAttributeList& params,
                const XmlAttributeList& kindElement);
int32_t ReadXml(LfoParams& lfo, const XmlAttributeList& list);
int32_t ReadXml(EnvelopeParams& envelope, const XmlAttributeList& list);
int32_t ReadXml(StepModParams& steps, const XmlAttributeList& list);
int32_t ReadXml(EnvFollowParams& follower, const XmlAttributeList& list);
int32_t ReadXml(GlideParams& glide, const XmlAttributeList& list);
int32_t ReadXml(ExtMod& mod, const XmlAttributeList& targets, const XmlAttributeList& params,
                const XmlAttributeList* modTable);
int32_t ReadXmlModTable(ExtMod& mod, const XmlAttributeList& list);
// The number of a table entry's name "t<n>" (C integer rules after the
// letter), held to the table; false for any other name. Both dialects name
// their table points so.
bool ParseModTablePoint(const char* name, int32_t& point);
