#include "converter/model/ModulationCodes.h"
#include "converter/model/ValueCurves.h"
#include "converter/files/SessionLog.h"
#include "converter/hardware/akai/AkaiChunks.h"
#include "converter/hardware/akai/AkaiMapping.h"
#include "converter/hardware/akai/AkaiOverlaps.h"
#include "converter/text/TextUtil.h"

#include <algorithm>
#include <initializer_list>

namespace akai {

namespace {

struct Scale {
    int min;
    int span;
};
constexpr Scale Percent{-100, 201};
constexpr Scale Ninety9{-99, 199};
constexpr Scale Fifty{-50, 101};
constexpr Scale Octave{-12, 25};
constexpr Scale Two4{-24, 49};
constexpr Scale Keys{-36, 73};
constexpr Scale Full{-127, 255};
constexpr Scale Start{-9999, 19999};

int Truncated(double value) { return static_cast<int>(value); }

// An entry only when its amount (and a named source byte) is not 0, and
// none of an LFO onto an LFO's rate or depth.
void Add(CVantrelStruct& zone, int destination, int source, Scale scale, int amount)
{
    if (amount == 0 || source == 0 || IsLfoOntoAnLfo(source, destination))
        return;
    CMod mod;
    mod.destination = destination;
    mod.source = source;
    mod.amountMin = scale.min;
    mod.amountRange = scale.span;
    mod.amount = amount;
    zone.AddModulation(mod);
}

// A crossfade entry keeps its window in a slot of its own: folded into the
// static velocity depth, as a plain velocity-to-volume entry would be, it
// would turn the fade into full velocity sensitivity.
// The family's pitch amounts count in cents, an LFO's as well; the writer
// takes an LFO's pitch amount in tenths of a cent.
int LfoPitch(int cents) { return cents * WriterLfoPitchAmountPerCent; }

// A depth on LFO 1 (on the scale of the program's own) by a player's
// source: the wheel, aftertouch or the S3000's assignable depth input.
struct LfoDepthInput {
    int source;
    int depth;
};

// LFO 1's vibrato. LFO 1 swings the pitch by fullCents at its whole depth
// (wholeDepth: 99, the S5000's 100) and by the program's depth's share of
// them at rest (restCents); a source's depth adds to the program's with the
// source at its top, and the LFO goes no deeper than its whole depth. The
// first source with a depth takes the vibrato's share. Another is left out:
// an added depth beside the share would take the vibrato's depth as a share
// of an octave, far past the source's swing even at rest. Written after
// every other LFO routing: the share drives the zone's last LFO. A program's
// depth above the whole counts as the whole, at rest and where a source's
// depth takes from it alike.
void AddLfoOneVibrato(CVantrelStruct& zone, int wholeDepth, int restDepth, double restCents, double fullCents,
                      std::initializer_list<LfoDepthInput> inputs)
{
    const int rest = std::clamp(restDepth, 0, wholeDepth);
    const auto added = [&](int depth) {
        return (std::clamp(rest + depth, 0, wholeDepth) - rest) / double(wholeDepth) * fullCents;
    };
    int controller = 0, controlDepth = 0;
    for (const LfoDepthInput& input : inputs)
        if (input.source != 0 && input.depth != 0 && (controller == 0 || input.source == controller)) {
            controller = input.source;
            controlDepth += input.depth;
        }
    AddControlledVibrato(zone, 7, restCents, controller, added(controlDepth));
    for (const LfoDepthInput& input : inputs)
        if (input.source != controller && input.source != 0 && added(input.depth) != 0.0)
            WriteLogLine(u"Depth of LFO 1 by source " + TextUtil::IntToString(input.source) +
                         u" dropped: the vibrato's depth follows one source");
}

void AddCrossfade(CVantrelStruct& zone, int source, int low, int high, int fadeLow, int fadeHigh)
{
    const int used = zone.UsedModulations();
    if (used == CVantrelStruct::ModulationCapacity) {
        WriteLogLine(u"Modulation dropped: all 100 slots of the zone are in use");
        return;
    }
    CMod& mod = zone.modulations[static_cast<std::size_t>(used)];
    mod = CMod{};
    mod.destination = 2;
    mod.source = source;
    mod.amountMin = Full.min;
    mod.amountRange = Full.span;
    mod.amount = 127;
    mod.extraFlag = 1;
    mod.extra = {low, high, fadeLow, fadeHigh};
    zone.modulationCount = used + 1;
}

void AddStartOffset(CVantrelStruct& zone, int offset)
{
    if (offset == 0)
        return;
    zone.sample.sampleStart += offset;
    Add(zone, 23, 1, Start, -offset);
}

void AddKeyCrossfade(CVantrelStruct& zone, const ByteBuffer& buffer, int32_t program, int32_t keygroup)
{
    int low = 0, high = 0;
    if (!AkaiKeyOverlap(buffer, program, keygroup, low, high))
        return;
    zone.fadeLowKey = low;
    zone.fadeHighKey = high;
    AddCrossfade(zone, 6, zone.sample.lowKey, zone.sample.highKey, low, high);
}

void AddVelocityCrossfade(CVantrelStruct& zone, const ByteBuffer& buffer, int32_t keygroup, int32_t zoneRecord,
                          int zoneNumber)
{
    int low = 0, high = 0;
    if (!AkaiVelocityOverlap(buffer, keygroup, zoneRecord, zoneNumber, low, high))
        return;
    zone.fadeLowVelo = low;
    zone.fadeHighVelo = high;
    AddCrossfade(zone, 1, zone.sample.lowVelocity, zone.sample.highVelocity, low, high);
}

void MapS5000(const ByteBuffer& buffer, CVantrelStruct& zone, int32_t prg, int32_t keygroup, int32_t zoneRecord,
              int zoneNumber)
{
    const AkpChunk mods{buffer, FindAkpChunk(buffer, u"mods", prg)};
    const AkpChunk out{buffer, FindAkpChunk(buffer, u"out", prg)};
    const AkpChunk tune{buffer, FindAkpChunk(buffer, u"tune", prg)};
    const AkpChunk lfo1{buffer, FindAkpChunk(buffer, u"lfo", prg)};
    const AkpChunk lfo2{buffer, NextAkpChunk(buffer, lfo1.at)};
    const int64_t klocAt = int64_t(keygroup) + 8;
    const AkpChunk kloc{buffer, FindAkpChunk(buffer, u"kloc", klocAt) == klocAt ? klocAt : -1};
    const AkpChunk env1{buffer, FindAkpChunk(buffer, u"env", klocAt)};
    const AkpChunk env2{buffer, NextAkpChunk(buffer, env1.at)};
    const AkpChunk env3{buffer, NextAkpChunk(buffer, env2.at)};
    const AkpChunk filt{buffer, FindAkpChunk(buffer, u"filt", klocAt)};
    const AkpChunk own{buffer, zoneRecord};
    // The source a "mods" byte names; none without the chunk.
    const auto source = [&](int n) { return mods.Found() ? MapModSourceCode(mods.U8(n), S5000Device) : 0; };

    // The program's own velocity depth takes the place of the default one
    // (added to it, a depth of 50 % would play as 89 %); routings of the
    // velocity to the volume add to it.
    if (out.S8(7) != 0) {
        zone.velocityToVolume = 0;
        Add(zone, 2, 1, Percent, out.S8(7));
    }
    const int outRows[][3] = {{2, 5, 2}, {3, 7, 2}, {4, 9, 3}, {5, 11, 3}, {6, 13, 3}};
    for (const auto& r : outRows)
        Add(zone, r[2], source(r[1]), Percent, out.S8(r[0]));
    Add(zone, 4, 3, Octave, tune.S8(18));
    // The pitch slots driven by LFO 1 are its vibrato, written last below:
    // their amounts, in cents as the slots' pitch amounts count, at the
    // LFO's whole depth of 100; the wheel's and aftertouch's depths on LFO
    // 1 deepen it from the LFO's own depth.
    int lfoOnePitch = 0;
    for (const int amountAt : {10, 11})
        if (source(amountAt == 10 ? 27 : 29) == 7)
            lfoOnePitch += kloc.S8(amountAt);
    const LfoDepthInput wheel{2, lfo1.S8(7)}, pressure{3, lfo1.S8(8)};
    // The routings onto the LFOs' delays (data 10 of each "lfo " chunk)
    // are left out: the module moves no LFO's delay, and the zone model
    // takes destination 16 for a share of the last LFO's depth.
    Add(zone, 14, source(15), Percent, lfo1.S8(9));
    // The assignable depth input on LFO 1 from a player's source deepens
    // its vibrato as the wheel's does.
    const LfoDepthInput assigned{source(19), lfo1.S8(11)};
    if (!IsPerformanceSource(assigned.source))
        Add(zone, 15, assigned.source, Percent, assigned.depth);
    Add(zone, 17, source(21), Percent, lfo2.S8(9));
    Add(zone, 18, source(25), Percent, lfo2.S8(11));
    for (const auto& [amountAt, sourceAt] : {std::pair{10, 27}, std::pair{11, 29}}) {
        const int from = source(sourceAt);
        if (from == 7)
            continue;
        int amount = kloc.S8(amountAt);
        if (from == 8)
            amount = LfoPitch(Truncated(amount * (lfo2.U8(7) / 100.0)));
        Add(zone, 4, from, Percent, amount);
    }
    Add(zone, 2, source(31), Percent, kloc.S8(12));
    Add(zone, 5, 1, Percent, env1.S8(10));
    Add(zone, 8, 1, Percent, env2.S8(10));
    Add(zone, 11, 1, Percent, env3.S8(10));
    Add(zone, 1, 6, Keys, filt.S8(4));
    Add(zone, 1, source(33), Percent, filt.S8(5));
    Add(zone, 1, source(35), Percent, filt.S8(6));
    Add(zone, 1, source(37), Percent, filt.S8(7));
    if (lfoOnePitch != 0) {
        const int depth = std::clamp(lfo1.U8(4), 0, 100);
        AddLfoOneVibrato(zone, 100, depth, depth / 100.0 * lfoOnePitch, lfoOnePitch,
                         {wheel, pressure, IsPerformanceSource(assigned.source) ? assigned : LfoDepthInput{}});
    } else if (LastLfoRoutingSource(zone) == 7) {
        // Without a vibrato of LFO 1 the player's depths on it stay depth
        // routings, decided once every routing is in: they drive the zone's
        // last LFO routing, and only LFO 1's is theirs to deepen. With none
        // LFO 1 reaches nothing, and the writer would give the depths a
        // pitch LFO of their own: a vibrato the program never had.
        for (const LfoDepthInput& input : {wheel, pressure})
            Add(zone, 15, input.source, Ninety9, input.depth);
        if (IsPerformanceSource(assigned.source))
            Add(zone, 15, assigned.source, Percent, assigned.depth);
    }

    AddStartOffset(zone, static_cast<int16_t>(own.U8(44) | own.U8(45) << 8));
    if (AkpChunk{buffer, prg}.U8(5) == 1)
        AddKeyCrossfade(zone, buffer, prg, keygroup);
    if (kloc.U8(13) == 1)
        AddVelocityCrossfade(zone, buffer, keygroup, zoneRecord, zoneNumber);
}

struct Record {
    const ByteBuffer& buffer;
    int64_t at;
    int U8(int n) const { return at + n >= 0 && at + n < buffer.Size() ? buffer.Data()[at + n] : 0; }
    int S8(int n) const { return static_cast<int8_t>(U8(n)); }
};

void MapClassic(const ByteBuffer& buffer, CVantrelStruct& zone, int device, int32_t program, int32_t keygroup,
                int zoneNumber)
{
    const Record p{buffer, program}, g{buffer, keygroup};
    if (p.U8(26) != 0)
        zone.velocityToVolume = Truncated(p.S8(26) * double(2.54f));
    // Key follow steers the cutoff of a keygroup's filter; a keygroup whose
    // filter is off (99) stays unfiltered, or its low keys would lose level.
    const bool filterOff = g.U8(7) == 99;
    if (g.S8(8) != 0 && !filterOff) {
        Add(zone, 1, 6, Two4, g.S8(8));
        zone.filterOn = 1;
    }
    Add(zone, 5, 1, Fifty, g.S8(16));
    Add(zone, 7, 1, Fifty, g.S8(17));
    Add(zone, 8, 1, Fifty, g.S8(24));
    Add(zone, 10, 1, Fifty, g.S8(25));
    // The wheel's and aftertouch's depths on LFO 1 deepen its vibrato,
    // written last below.
    const LfoDepthInput wheel{2, p.U8(36)}, pressure{3, p.U8(37)};
    AddStartOffset(zone, static_cast<int16_t>(g.U8(140 + 2 * zoneNumber) | g.U8(141 + 2 * zoneNumber) << 8));
    if (p.U8(41) == 1)
        AddKeyCrossfade(zone, buffer, program, keygroup);
    if (g.U8(30) == 1)
        AddVelocityCrossfade(zone, buffer, keygroup, keygroup + 34 + 24 * zoneNumber, zoneNumber);

    if (device == S3000Device) {
        const auto source = [&](int n) { return p.U8(n) != 0 ? MapModSourceCode(p.U8(n), 2) : 0; };
        for (int i = 0; i < 5; ++i)
            Add(zone, i < 3 ? 3 : 2, source(76 + i), Ninety9, p.S8(89 + i));
        // Nor the LFOs' delays here (program bytes 96 and 105).
        Add(zone, 14, source(81), Ninety9, p.S8(94));
        // The assignable depth input on LFO 1 from a player's source
        // deepens its vibrato as the wheel's does.
        const LfoDepthInput assigned{source(82), p.S8(95)};
        if (!IsPerformanceSource(assigned.source))
            Add(zone, 15, assigned.source, Ninety9, assigned.depth);
        Add(zone, 17, source(99), Ninety9, p.S8(103));
        Add(zone, 18, source(100), Ninety9, p.U8(104));
        Add(zone, 9, 6, Fifty, g.S8(27));
        Add(zone, 10, 6, Fifty, g.S8(27));
        Add(zone, 21, 1, Fifty, g.S8(28));
        // The three cutoff routings steer the keygroup's filter; one whose
        // filter is off takes none of them, nor their share of the filter
        // envelope, and plays unfiltered.
        for (int i = 0; i < 3 && !filterOff; ++i) {
            const int from = source(84 + i), amount = g.S8(151 + i);
            if (amount == 0 || from == 0)
                continue;
            Add(zone, 1, from, Fifty, amount);
            zone.filterOn = 1;
            if (from == 10) {
                zone.filterEnvIntensity = std::clamp(zone.filterEnvIntensity + amount, -127, 127);
                zone.filterEnvOn = zone.filterEnvIntensity != 0 ? 1 : 0;
            }
        }
        // The assignable pitch input moves the pitch by its source, in
        // cents: from LFO 2 as that LFO's vibrato, from LFO 1 as part of
        // LFO 1's below, from any other source straight.
        const int pitchSource = source(87);
        if (pitchSource != 7)
            Add(zone, 4, pitchSource, Fifty, pitchSource == 8 ? LfoPitch(g.S8(154)) : g.S8(154));
        Add(zone, 2, source(88), Fifty, g.S8(155));
        // The keygroup's pitch amounts of LFO 1 are its vibrato at the
        // LFO's whole depth, in cents; at rest the program's depth of LFO 1
        // scales them, no deeper than its whole. With none LFO 1 reaches no
        // pitch, and the depths on it deepen its routing that the zone's
        // depth routings drive, or nothing: not LFO 2's.
        const auto lfoScaled = [&](int amount) { return Truncated(std::min(p.U8(34), 99) / 99.0 * amount); };
        const int full = g.S8(150) + (pitchSource == 7 ? g.S8(154) : 0);
        const int rest = lfoScaled(g.S8(150)) + (pitchSource == 7 ? lfoScaled(g.S8(154)) : 0);
        if (full != 0) {
            AddLfoOneVibrato(zone, 99, p.U8(34), rest, full,
                             {wheel, pressure, IsPerformanceSource(assigned.source) ? assigned : LfoDepthInput{}});
        } else if (LastLfoRoutingSource(zone) == 7) {
            for (const LfoDepthInput& input : {wheel, pressure})
                Add(zone, 15, input.source, Ninety9, input.depth);
            if (IsPerformanceSource(assigned.source))
                Add(zone, 15, assigned.source, Ninety9, assigned.depth);
        }
    } else {
        Add(zone, 2, 6, Fifty, p.S8(27));
        Add(zone, 2, 3, Fifty, p.S8(28));
        Add(zone, 3, 8, Fifty, p.S8(30));
        Add(zone, 3, 6, Fifty, p.S8(32));
        Add(zone, 2, 1, Fifty, g.S8(149));
        if (!filterOff)
            Add(zone, 1, 6, Fifty, g.S8(8));
        Add(zone, 1, 3, Fifty, g.S8(9));
        Add(zone, 3, 2, Fifty, p.S8(57));
        Add(zone, 4, 3, Octave, p.S8(40));
        // LFO 1 is the S1000's vibrato, wholly on the pitch: at its whole
        // depth it swings by the top of the pitch amount the S3000 gives
        // the same LFO, and by the program's depth's share of that at rest.
        // It comes after LFO 2's pan, as the depth routings drive the zone's
        // last LFO.
        constexpr double WholeDepthCents = -Fifty.min;
        AddLfoOneVibrato(zone, 99, p.U8(34), std::min(p.U8(34), 99) / 99.0 * WholeDepthCents, WholeDepthCents,
                         {wheel, pressure});
    }
    if (g.U8(10) != 0)
        zone.velocityToCutoff = Truncated(g.S8(10) * double(2.54f));
}

} // namespace

int MapAkaiModulations(const ByteBuffer& buffer, CVantrelStruct& zone, int device, int32_t program, int32_t keygroup,
                       int32_t zoneRecord, int zoneNumber)
{
    if (device == S5000Device)
        MapS5000(buffer, zone, program, keygroup, zoneRecord, zoneNumber);
    else
        MapClassic(buffer, zone, device, program, keygroup, zoneNumber);
    return 2;
}

} // namespace akai
