#pragma once
// The stored records of a group's modulators: 16 internal modulators (LFOs,
// envelopes, step modulator, envelope follower, glide) and 32 external
// modulation sources (MIDI controllers, pitch bend, aftertouch, velocity,
// key position and the like). The modulation code builds the running
// modulators from them. Records are taken from the engine memory heap one at
// a time and owned by the group's slot arrays.

#include "effects/base/ModuleClassId.h"
#include "effects/base/TempoSync.h"
#include "engine/modules/ModulatorParams.h"
#include "gp/src/Text/String.h"
#include "modulation/ModulationTargets.h"

#include <cstdint>

// First targetCount targets, clamped to the list, of which one is not empty.
bool HasTarget(const ModTarget* targets, int32_t targetCount);

class IntMod {
public:
    static constexpr uint16_t CurrentVersion = 0x60;

    // The name empty, a free slot's kind and no acted-on slot; the rest is
    // set by Reset before use. The envelope's defaults set its first three
    // stages only, so the other stages start at zero: a document may use
    // more stages than it gives values for.
    IntMod() : kind(IntModFree), modIdx(-1), envelope{} {}
    IntMod(const IntMod&) = delete;
    IntMod& operator=(const IntMod&) = delete;

    // Every default except the kind and modIdx, which stay.
    void SetDefaults();
    // The defaults, the current version and the name "Internal Mod.".
    void Reset();
    // Copies everything but the name, as a group copy and the clipboard do.
    void CopyBody(const IntMod& other);

    bool IsUsed() const { return kind != IntModFree && HasTarget(targets, targetCount); }
    // The type of the kind's block (0 for other kinds).
    int32_t GetSubtype() const;
    // 0x10000 | kind << 8 | the subtype; -1 when the kind or the subtype
    // lies outside 0..255, where it would name another kind or subtype.
    int32_t GetModuleClassId() const;
    // The display name from the kind and subtype ("LFO (sine)" …), "Internal
    // Mod." for a kind or subtype without one.
    void UpdateName();
    // Whether a modulation target code applies to this modulator's kind and
    // subtype.
    bool AcceptsModTarget(int32_t code) const;

    ModTarget targets[ModTargetCount];
    int32_t targetCount;
    int32_t classID;
    int32_t kind;
    uint8_t bypass;
    uint8_t legacyVolumeEnvBehaviour;
    // For the first-generation kind 6 only: the slot it acts on.
    int32_t modIdx;
    uint8_t routersOpen;
    LfoParams lfo;
    EnvelopeParams envelope;
    StepModParams arpegg;
    EnvFollowParams envFollow;
    GlideParams glide;
    float frequency;
    float pulseWidth;
    uint8_t retrigger;
    // Kept with the record but stored by no element.
    float unstoredFactor;
    TempoSync noteValue_frequency;
    String name;
    uint16_t version;
};

enum ExtModSource : uint8_t {
    ExtModSourceNone = 0,
    ExtModSourcePitchBend = 1,
    ExtModSourcePolyAfterTouch = 2,
    ExtModSourceMonoAfterTouch = 3,
    ExtModSourceMidiCC = 4,
    ExtModSourceKeyPos = 6,
    ExtModSourceVelocity = 7,
    ExtModSourceReleaseVelocity = 8,
    ExtModSourceRlsTrigCounter = 9,
};

class ExtMod {
public:
    static constexpr uint16_t CurrentVersion = 0x90;
    static constexpr int TablePointCount = 128;

    // The node mask clear and the name empty; the table values are not set.
    ExtMod() : modTableNodes{0, 0, 0, 0} {}
    ExtMod(const ExtMod&) = delete;
    ExtMod& operator=(const ExtMod&) = delete;

    // Every default; the table values and the node mask stay.
    void SetDefaults();
    // The defaults, the current version and the name "External Mod.".
    void Reset();
    void CopyBody(const ExtMod& other);
    // The straight default table, its end points the only nodes: 0 up to
    // 127/128 for a unipolar source, -1 up to 63/64 for a bipolar one.
    void ResetModTable(bool bipolar);

    bool IsUsed() const { return active != 0 && source != 0 && HasTarget(targets, targetCount); }
    // 0x20000 | active << 8 | source; none for an active value beyond its byte.
    int32_t GetModuleClassId() const;

    ModTarget targets[ModTargetCount];
    int32_t targetCount;
    int32_t active;
    uint8_t bypass;
    uint8_t legacyStatModBehaviour;
    int32_t classID;
    float modTable[TablePointCount];
    // Point i is a node when bit i mod 32 of word i / 32 is set.
    uint32_t modTableNodes[4];
    uint8_t useModTable;
    uint8_t modTableValid;
    uint8_t source;
    uint8_t ccNumber;
    float delay;
    int16_t initialValue;
    uint8_t tableOpen;
    String name;
    uint16_t version;
};
