/*
 * Builds a whole multi in an engine's rack from a seed, with values chosen to survive being
 * written and read back. FillRandomMulti resets the rack, draws outputs and slots and calls
 * FillInstrument, which creates an instrument, adds its groups and zones and fills them; a zone
 * needs its sample loaded first. Effects follow in a second pass over the finished instruments,
 * from a random stream of their own, and scripts and zone maps are brought up to date last. The
 * other helpers share one Random by reference, so the order of calls and draws decides what a seed
 * gives.
 */
#include "tests/formats/RandomModel.h"

#include "engine/model/Group.h"
#include "engine/model/GroupSubRecords.h"
#include "engine/modules/ModulatorRecords.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentSlot.h"
#include "engine/model/ValueRanges.h"
#include "engine/model/Zone.h"
#include "engine/model/AutObj.h"
#include "formats/elements/ModTargetNames.h"
#include "formats/elements/ParameterTagNames.h"
#include "samples/core/Sample.h"
#include "tests/formats/RandomEffects.h"
#include "tests/formats/RandomValues.h"
#include "tests/support/ExternalTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>

namespace {

void FillVoiceGroup(VoiceGroup& v, Random& r, const RandomModelOptions& options)
{
    v.name = r.Bool() ? r.Text(options.textBytes) : String();
    v.mode = int16_t(r.Int(0, 4));
    v.preferReleased = r.Bool();
    v.maxNumVoices = r.Int(-5, 100000);
    v.msFadeTime = r.Int(0, 5000);
    v.exclusionGroup = r.Int(-1, 100);
}

// Automation objects on named parameter tags.
void FillAutomation(AutObjArray& list, Random& r)
{
    // Built on the first call and shared by later ones: the tags from 0 to 255 that have a name. A
    // tag without one could not be written by name.
    static const std::vector<int32_t> tags = [] {
        std::vector<int32_t> named;
        for (int32_t tag = 0; tag < 256; ++tag)
            if (GetParameterTagName(tag) != nullptr)
                named.push_back(tag);
        return named;
    }();
    uint32_t n = uint32_t(r.Int(0, 3));
    // The list must have its size before GetElement is used below. ASSERT_EQ returns without a
    // value on failure, which is why helpers that use it return void.
    ASSERT_EQ(list.SetCount(n), ResultOk);
    for (uint32_t i = 0; i < n; ++i) {
        AutObj& o = *list.GetElement(i);
        o.adressMode = uint8_t(r.Int(0, 2));
        o.softTakeOver = r.Bool();
        o.programSendFXIsInInsertChain = r.Bool();
        o.adress = uint16_t(r.Int(0, 65535));
        o.parTag = tags[std::size_t(r.Int(0, int32_t(tags.size()) - 1))];
        o.objIdx = r.Int(-1, 15);
        o.rangeFrom = r.Float();
        o.rangeTo = r.Float();
    }
}

// Script slots 0..4 with sources of several lines (CR LF ends, quotes,
// bytes from 0x80 where the options allow them) and persistent values.
void FillScripts(ScriptSlot* slots, Random& r, const RandomModelOptions& options)
{
    for (int i = 0; i < 5; ++i) {
        ScriptSlot& slot = slots[i];
        slot.Reset();
        // One slot in four stays as Reset left it, so that empty slots occur between filled ones.
        if (r.Int(0, 3) == 0)
            continue;
        std::string source = "on init\r\n  declare $a := \"x\" & 'y' < 3 > 2\r\nend on\n";
        source += r.Text(options.textBytes).Text();
        slot.sourceText = String(source.c_str());
        slot.sourceEditorOpen = r.Bool();
        slot.touchedButNotApplied = r.Bool();
        slot.bypass = r.Bool();
        slot.password = r.Bool() ? r.Text(options.textBytes) : String();
        slot.description = r.Text(options.textBytes);
        for (int n = r.Int(0, 3); n > 0; --n) {
            // An entry is a name, a space and a number, such as "$v42 -7". Names are drawn
            // independently, so one slot can hold the same name twice.
            std::string entry = "$v" + std::to_string(r.Int(0, 99)) + " " + std::to_string(r.Int(-1000, 1000));
            slot.persistentVariables.push_back(String(entry.c_str()));
        }
    }
}

// An enabled sync gets a multiple of one sixteenth, from 0.0625 to 4: a draw of 8 gives 0.5. These
// values are exact in a float, so they can be compared without rounding. A disabled sync holds 1,
// not a random value.
void FillSync(TempoSync& sync, Random& r)
{
    sync.enabled = r.Bool();
    sync.noteValue = sync.enabled ? float(r.Int(1, 64)) / 16.0f : 1.0f;
}

// Targets on named and unnamed tags, with gaps.
void FillTargets(ModTarget* targets, int32_t& targetCount, Random& r)
{
    // Only the first targetCount entries are touched; the callers reset the whole module
    // beforehand. Within the count, one entry in six is left reset as a gap.
    targetCount = r.Int(1, ModTargetCount);
    for (int32_t i = 0; i < targetCount; ++i) {
        targets[i].Reset();
        if (r.Int(0, 5) == 0)
            continue;
        targets[i].target = int16_t(r.Int(2, 128));
        targets[i].intensity = r.Float();
        if (ModTargetHasObjectIndex(targets[i].target))
            targets[i].targetObjIdx = int16_t(r.Int(-1, 15));
    }
    // Set after the loop, because the loop may have left the first or last entry as a gap. With a
    // count of 1 both assignments hit the same entry and the later one, 2 or 3, wins.
    targets[0].target = 2;
    // A last entry without a name would read back as a shorter list.
    targets[targetCount - 1].target = int16_t(r.Int(2, 3));
}

// The LFO, envelope, step, follower and glide blocks are filled whatever kind was drawn, so a
// block the kind does not select holds random values too. The kind is drawn between two
// enumerators, which therefore must enclose nothing but valid kinds.
void FillIntMod(IntMod& m, Random& r, const RandomModelOptions& options)
{
    m.Reset();
    m.kind = r.Int(IntModLfo, IntModGlide);
    FillTargets(m.targets, m.targetCount, r);
    m.routersOpen = r.Bool();
    m.bypass = r.Bool();
    m.retrigger = r.Bool();
    m.legacyVolumeEnvBehaviour = r.Bool();
    m.classID = r.Int(INT32_MIN, INT32_MAX);
    m.name = r.Text(options.textBytes);
    m.frequency = r.Float();
    m.pulseWidth = r.Float();
    FillSync(m.noteValue_frequency, r);
    LfoParams& l = m.lfo;
    l.type = r.Int(0, 5);
    l.delay = r.Float();
    FillSync(l.noteValue_delay, r);
    for (float* level : {&l.levelSine, &l.levelRectangle, &l.levelTriangle, &l.levelSawtooth, &l.levelRandom})
        *level = r.Float();
    EnvelopeParams& e = m.envelope;
    e.type = r.Int(0, 2);
    for (float* v : {&e.sustain, &e.attack, &e.hold, &e.decay, &e.release, &e.atkCurving, &e.dbd_break, &e.decay1,
                     &e.decay2})
        *v = r.Float();
    for (TempoSync* sync : {&e.notevalue_attack, &e.notevalue_hold, &e.notevalue_decay, &e.notevalue_release,
                            &e.notevalue_grid, &e.notevalue_decay1, &e.notevalue_decay2})
        FillSync(*sync, r);
    for (int i = 0; i < EnvelopeParams::StageCount; ++i) {
        e.level[i] = r.Float();
        e.time[i] = r.Float();
        e.slope[i] = r.Float();
    }
    e.releaseEnd = r.Int(0, 31);
    // Start and end of the loop are drawn independently, so the start may lie after the end.
    e.loopStart = r.Int(0, 31);
    e.loopEnd = r.Int(0, 31);
    StepModParams& s = m.arpegg;
    s.numSteps = r.Int(1, 32);
    for (float& step : s.steps)
        step = r.Float();
    s.singleTrigger = r.Bool();
    s.snapTo12 = r.Bool();
    EnvFollowParams& f = m.envFollow;
    f.type = r.Int(0, 1);
    for (float* v : {&f.attack, &f.decay, &f.gain, &f.adaptionSpeed})
        *v = r.Float();
    m.glide.type = r.Int(0, 1);
    m.glide.coef = r.Float();
    FillSync(m.glide.notevalue_coef, r);
}

void FillExtMod(ExtMod& m, Random& r, const RandomModelOptions& options)
{
    static const uint8_t sources[] = {1, 2, 3, 4, 6, 7, 8, 9};
    m.Reset();
    m.active = 1;
    FillTargets(m.targets, m.targetCount, r);
    // The index range 0 to 7 matches the eight entries of the table; a source added there needs
    // the upper bound raised as well.
    m.source = sources[r.Int(0, 7)];
    m.ccNumber = uint8_t(r.Int(0, 127));
    m.tableOpen = r.Bool();
    m.bypass = r.Bool();
    m.legacyStatModBehaviour = r.Bool();
    m.delay = r.Float();
    m.classID = r.Int(INT32_MIN, INT32_MAX);
    m.name = r.Text(options.textBytes);
    m.initialValue = int16_t(r.Int(-32768, 32767));
    m.useModTable = r.Bool();
    for (int i = 0; i < ExtMod::TablePointCount; ++i) {
        // Tables of unipolar sources hold no negative points.
        bool bipolar = m.source == ExtModSourcePitchBend || m.source == ExtModSourceKeyPos;
        // Both branches take one draw, so the sign rule does not shift the stream. For a unipolar
        // source, a draw of -0.4 is stored as 0.4.
        m.modTable[i] = bipolar ? r.Float() : std::fabs(r.Float());
        // Every point a node, or a few.
        bool node = r.Int(0, 3) == 0 || (m.useModTable && r.Bool() && i % 2 == 0);
        // Nodes are bits packed 32 to a word: point 37 is bit 5 of word 1. The bit is cleared and
        // then set if wanted, so the other points keep theirs. About a quarter of the points
        // become nodes; with the table in use, even points reach about five in eight, from 1/4 +
        // 3/4 * 1/2.
        m.modTableNodes[i / 32] = (m.modTableNodes[i / 32] & ~(1u << (i % 32))) | (node ? 1u << (i % 32) : 0u);
    }
}

void FillGroupModules(Group& g, Random& r, const RandomModelOptions& options)
{
    PlaybackMode& p = g.playbackMode;
    // Disk streaming is tried on its own: without the streaming extension
    // it reads back as the sampler.
    static const int32_t modes[] = {0, 1, 2, 4, 5};
    p.type = modes[r.Int(0, 4)];
    for (float* v : {&p.smooth, &p.speed, &p.formantShift, &p.grainLength, &p.sliceAttack, &p.sliceRelease})
        *v = r.Float();
    FillSync(p.noteValue_speed, r);
    for (uint8_t* b : {&p.hiQuality, &p.dcFilter, &p.legato, &p.sliceAutoPlay, &p.transientCopy})
        *b = r.Bool();
    p.transientSize = r.Int(INT32_MIN, INT32_MAX);
    p.analysisGrainSize = r.Int(INT32_MIN, INT32_MAX);
    // The floats above are raw draws of any size, so holding them to range has to wait until the
    // whole playback block is set.
    HoldPlaybackValues(p);
    for (StartCriteria& c : g.startCriteria) {
        c.mode = r.Int(0, 5);
        // Minimum and maximum are drawn independently here, so a pair may be inverted, and -1
        // occurs beside the 0 to 127 range.
        for (int32_t* v : {&c.key_min, &c.key_max, &c.controller, &c.cc_min, &c.cc_max, &c.sliceZoneIdx,
                           &c.sliceZoneSliceIdx, &c.cycleClass})
            *v = r.Int(-1, 127);
        c.sequencerOnly = r.Bool();
        c.nextCriteria = r.Int(0, 2);
    }
    g.playPosOffset.snapToZero = r.Bool();
    // A raw draw is rarely exactly zero, so zero is forced half the time to have it covered. The
    // Hold calls below come after these draws for the same reason as with the playback values.
    g.playPosOffset.offset = r.Bool() ? 0.0f : r.Float();
    FillSync(g.playPosOffset.noteValue_offset, r);
    g.loopOffset.snapToZero = r.Bool();
    g.loopOffset.offsetLoopStart = r.Bool() ? 0.0f : r.Float();
    g.loopOffset.offsetLoopLength = r.Float();
    FillSync(g.loopOffset.noteValue_offsetLoopStart, r);
    FillSync(g.loopOffset.noteValue_offsetLoopLength, r);
    HoldOffsetValues(g.playPosOffset);
    HoldOffsetValues(g.loopOffset);
    // The index is drawn anew each time, so two draws can meet on one module; the second then
    // resets and refills it, and fewer modules than drawn result. The same goes for the external
    // modulators below.
    for (int n = r.Int(0, 4); n > 0; --n)
        if (IntMod* m = ProvideIntMod(g.intMods[r.Int(0, Group::IntModCount - 1)]))
            FillIntMod(*m, r, options);
    for (int n = r.Int(0, 4); n > 0; --n)
        if (ExtMod* m = ProvideExtMod(g.extMods[r.Int(0, Group::ExtModCount - 1)]))
            FillExtMod(*m, r, options);
}

void FillGroup(Group& g, Random& r, int32_t usedOutputs, const RandomModelOptions& options)
{
    g.name = r.Text(options.textBytes);
    g.volume = VolumeRange.Hold(r.Float());
    g.pan = PanRange.Hold(r.Float());
    g.tune = TuneRange.Hold(r.Float());
    g.keyTracking = r.Bool();
    g.reverse = r.Bool();
    g.releaseTrigger = r.Bool();
    g.releaseTriggerNoteMonophonic = r.Bool();
    g.rlsTrigCounter = r.Int(INT32_MIN, INT32_MAX);
    // Outputs beyond those in use are not referred to: with three in use the draw gives -1, 0, 1
    // or 2.
    g.outputMask = r.Int(-1, usedOutputs - 1);
    g.midiChannel = int16_t(r.Int(-32768, 32767));
    g.voiceGroup = r.Int(-1, 63);
    // The text for k has 16 hex digits per step, so k = 1 parses 16 digits and k = 2 parses 32.
    for (int k = 1; k <= RoutingMatrixCount; ++k) {
        std::string text;
        for (int i = 0; i < 16 * k; ++i)
            text += "0123456789abcdef"[r.Int(0, 15)];
        g.outputRouting.ParseText(k, text.c_str());
    }
    g.fxIdxAmpSplitPoint = r.Int(0, 8);
    g.selectedForEdit = r.Bool();
    g.selectedInGroupEditor = r.Bool();
    g.zonesVisibleInMapListView = r.Bool();
    g.fxBeingEdited = r.Bool();
    g.idxFXBeingEdited = r.Int(0, 7);
    g.interpQuality = r.Int(0, 2);
    FillGroupModules(g, r, options);
    FillAutomation(g.automation, r);
}

// Needs the zone's sample to be loaded, since the frame count bounds the start, end, loops and
// slices. High key and velocity are drawn from the low one upwards, so these ranges are not
// inverted.
void FillZone(Zone& z, Random& r, const RandomModelOptions&)
{
    int32_t frames = z.sample->frameCount;
    z.lowKey = int16_t(r.Int(0, 127));
    z.highKey = int16_t(r.Int(z.lowKey, 127));
    z.lowVelocity = int16_t(r.Int(1, 127));
    z.highVelocity = int16_t(r.Int(z.lowVelocity, 127));
    z.fadeLowKey = int16_t(r.Int(-300, 300));
    z.fadeHighKey = int16_t(r.Int(0, 40));
    z.fadeLowVelo = int16_t(r.Int(0, 40));
    z.fadeHighVelo = int16_t(r.Int(0, 40));
    z.rootKey = int16_t(r.Int(0, 127));
    z.zoneVolume = ZoneVolumeRange.Hold(r.Float());
    z.zonePan = PanRange.Hold(r.Float());
    z.zoneTune = ZoneTuneRange.Hold(r.Float());
    z.slicerSens = r.Float();
    z.isReferenceZone = r.Bool();
    z.selected = r.Bool();
    z.zoomScaleX = r.Int(INT32_MIN, INT32_MAX);
    z.zoomScaleY = r.Float();
    z.selectedLoopIdx = int16_t(r.Int(-1, 7));
    // The end is an offset of zero or less from the last frame, the start an offset from the
    // first. Both take at most a quarter of the sample: of 1000 frames, the start is at most 250
    // and the end at least 750, which leaves room for loops between them.
    z.SetSampleEnd(-r.Int(0, frames / 4));
    z.SetSampleStart(r.Int(0, frames / 4));
    // Loops inside the played range, as snapping to slices keeps them.
    int32_t first = z.sampleStart, end = frames + z.sampleEnd;
    for (int i = 0; i < Zone::LoopCount; ++i) {
        SampleLoop& loop = z.loops[i];
        loop.SetDefaults();
        if (r.Int(0, 2) == 0)
            continue;
        static constexpr uint8_t Modes[] = {SampleLoopOneShot, SampleLoopUntilEnd, SampleLoopUntilRelease};
        loop.mode = Modes[r.Int(0, 2)];
        // Stopping 8 frames before the end keeps the length range below valid: with the end at 750
        // and a start of 700, the length is 4 to 50. A sample of 16 frames still works, as the
        // start is at most 4 and the end at least 12.
        loop.loopStart = r.Int(first, end - 8);
        loop.loopLength = r.Int(4, end - loop.loopStart);
        loop.loopCount = r.Int(0, 100);
        loop.alternatingLoop = r.Bool();
        loop.loopTuning = TuneRange.Hold(r.Float());
        loop.xfadeLength = r.Int(0, loop.loopStart);
    }
    if (r.Bool()) {
        // Slices as a load leaves them: ascending, with the boundaries at
        // the zone's start and end, and the playing loops on them.
        int32_t count = r.Int(1, 6);
        ASSERT_TRUE(z.slices.markers.Reset(count, frames));
        int32_t position = 0;
        for (int32_t i = 0; i < count; ++i) {
            // Steps of at least 1 keep the positions strictly ascending. Six steps of at most an
            // eighth reach no further than three quarters of the sample: with 800 frames, position
            // 600. A sample shorter than 8 frames would leave the step no valid range.
            position += r.Int(1, frames / 8);
            z.slices.markers.SetSlicePosition(i, position);
            z.slices.markers.SetSliceFlags(i, uint32_t(r.Int(0, 1)));
        }
        // Needs the markers and the sample start set above. Aligning goes first so that the loops
        // are snapped to the final slice positions.
        z.AlignSlicesToSampleStart();
        z.SnapLoopsToSlices();
    }
    // Snapping can move a loop's start below the crossfade drawn for it. If a start of 500 with a
    // crossfade of 400 moves to 300, the crossfade is cut to 300.
    for (SampleLoop& loop : z.loops)
        loop.xfadeLength = std::min(loop.xfadeLength, loop.loopStart);
}

// Expects at least one group in the options and at least one sample path, since both are used as
// upper bounds of an index draw. If a sample fails to load, the ASSERT leaves this function and
// the steps after the zones do not run.
void FillInstrument(Engine& engine, int32_t address, Random& r, const std::vector<std::string>& samples,
                    int32_t usedOutputs, const Path& wallpaper, const RandomModelOptions& options)
{
    engine.rack.CreateInstrument(address, false);
    Instrument& in = *engine.rack.GetInstrument(address);
    in.name = r.Text(options.textBytes);
    in.numBytesSamplesTotal = r.Double();
    in.transpose = int8_t(r.Int(-128, 127));
    in.volume = VolumeRange.Hold(r.Float());
    in.pan = PanRange.Hold(r.Float());
    in.tune = TuneRange.Hold(r.Float());
    // The instrument's key and velocity limits take the full byte range and are not ordered,
    // unlike those of its zones.
    in.lowVelocity = uint8_t(r.Int(0, 255));
    in.highVelocity = uint8_t(r.Int(0, 255));
    in.lowKey = uint8_t(r.Int(0, 255));
    in.highKey = uint8_t(r.Int(0, 255));
    in.defaultKeyKeySwitch = int16_t(r.Int(-32768, 32767));
    in.dfdChannelPreloadSize = r.Int(INT32_MIN, INT32_MAX);
    in.libraryID = r.Int(INT32_MIN, INT32_MAX);
    in.loadingFlags = r.Int(INT32_MIN, INT32_MAX);
    static constexpr int16_t Cc64Modes[] = {0, 1, 3};
    in.cc64Mode = Cc64Modes[r.Int(0, 2)];
    in.useStdCC_7_10 = r.Bool();
    in.useStdCC_120_123 = r.Bool();
    in.cc7MaxVolume = r.Int(INT32_MIN, INT32_MAX);
    in.scriptIdxEdited = r.Int(INT32_MIN, INT32_MAX);
    for (bool* flag : {&in.ifxBeingEdited, &in.sfxBeingEdited, &in.mapEditListMode, &in.mapEditLocked,
                       &in.routersOpenSource, &in.routersOpenAmp, &in.upDownMixOpenGroup, &in.editorOpenMap,
                       &in.editorOpenSample, &in.editorOpenGroup, &in.editorOpenScript, &in.editorOpenProp,
                       &in.ifxVisible, &in.sfxVisible, &in.modVisible})
        *flag = r.Bool();
    in.idxIFXBeingEdited = r.Int(INT32_MIN, INT32_MAX);
    in.idxSFXBeingEdited = r.Int(INT32_MIN, INT32_MAX);
    in.catIconIdx = r.Int(INT32_MIN, INT32_MAX);
    in.instrumentCredits = r.Text(options.textBytes);
    in.instrumentAuthor = r.Text(options.textBytes);
    in.instrumentURL = r.Text(options.textBytes);
    in.instrumentCat1 = int16_t(r.Int(-32768, 32767));
    in.instrumentCat2 = int16_t(r.Int(-32768, 32767));
    in.instrumentCat3 = int16_t(r.Int(-32768, 32767));
    in.wallpaperFile = r.Bool() ? wallpaper : Path();
    // The first voice group is filled in each instrument, the others about one time in eight, so
    // most keep their reset state.
    for (int i = 0; i < Instrument::VoiceGroupCount; ++i)
        if (i == 0 || r.Int(0, 7) == 0)
            FillVoiceGroup(in.voiceGroups[i], r, options);
    // Voice group 0 always has a name: written without one, it reads back
    // with its reset name.
    if (in.voiceGroups[0].name.Text() == nullptr)
        in.voiceGroups[0].name = String("");

    for (int g = 0; g < options.groups; ++g)
        FillGroup(*in.GetGroup(in.AddGroup(-1)), r, usedOutputs, options);
    for (int n = 0; n < options.zones; ++n) {
        int32_t z = in.AddZone(r.Int(0, options.groups - 1));
        const std::string& file = samples[std::size_t(r.Int(0, int32_t(samples.size()) - 1))];
        // Loading must precede FillZone, which reads the frame count through the zone's sample
        // pointer.
        ASSERT_EQ(engine.LoadZoneSample(address, z, NativePath(file), Path(), false, true, true), ZoneSampleLoaded);
        FillZone(*in.GetZone(z), r, options);
    }
    // Selections a load keeps: the active group selected, the master zone
    // one of the zones.
    in.activeGroupIdx = r.Int(0, options.groups - 1);
    in.GetGroup(in.activeGroupIdx)->selectedForEdit = 1;
    // With no zones the range is -1 to -1, so the index is -1.
    in.masterZoneIdx = r.Int(-1, in.GetZoneCount() - 1);
    // A load gives an instrument without a default key switch the lowest
    // key of its key-switch criteria.
    in.GetDefaultKeySwitch();
    FillScripts(in.scriptSlots, r, options);
    for (int i = 0; i < 5; ++i)
        if (in.scriptSlots[i].sourceText.Length() != 0)
            in.PrepareScript(i);
    // Objects whose target module is missing are dropped by a load.
    FillAutomation(in.automation, r);
    // Pruning has to come after the groups and their modulators exist, as objects are judged by
    // whether their target is there.
    in.PruneAutomation();
    for (Group* group : in.groups)
        group->PruneAutomation();
}

// The effect chains of the outputs, instruments and groups, from a stream of
// their own; the sample file stands in for an impulse response.
void FillRandomEffects(Engine& engine, uint32_t seed, int32_t usedOutputs, const Path& impulse)
{
    // The seed is altered so this stream does not repeat the draws of the main one. Keeping them
    // apart means a new draw in an effect leaves the names, zones and scripts of a given seed as
    // they were.
    Random r(seed ^ 0x5eedf00du);
    InstrumentRack& rack = engine.rack;
    for (int32_t k = 0; k < usedOutputs; ++k)
        FillRandomEffectChain(rack.outputs[k].effects, EngineOutputChannel::InsertCount, r, impulse);
    for (int32_t s = 0; s < InstrumentRack::SlotCount; ++s) {
        // Walks only programs that hold an instrument, so this must run after the slots are
        // filled. The address is slot * 128 + program: program 5 of slot 2 is 261.
        for (int32_t program : rack.GetSlot(s)->usedPrograms) {
            Instrument& in = *rack.GetInstrument(s * 128 + program);
            FillRandomEffectChain(in.insertEffects, Instrument::EffectSlotCount, r, false, false, impulse);
            FillRandomEffectChain(in.sendEffects, Instrument::EffectSlotCount, r, false, true, impulse);
            for (Group* group : in.groups)
                FillRandomEffectChain(group->insertFx, Group::InsertSlotCount, r, true, false, impulse);
        }
    }
}

} // namespace

// Zero is left out because it would end a C string.
std::vector<unsigned char> AllTextBytes()
{
    std::vector<unsigned char> bytes;
    for (int b = 1; b < 256; ++b)
        bytes.push_back(uint8_t(b));
    return bytes;
}

// XML 1.0 allows no control characters below 0x20 except tab, line feed and carriage return; the
// last two are included here.
std::vector<unsigned char> XmlTextBytes()
{
    std::vector<unsigned char> bytes = {'\n', '\r'};
    for (int b = 0x20; b < 256; ++b)
        bytes.push_back(uint8_t(b));
    return bytes;
}

// Expects a non-empty sample list, as its first file also serves as wallpaper and impulse. The
// rack's former contents are dropped.
void FillRandomMulti(Engine& engine, uint32_t seed, const std::vector<std::string>& samples,
                     const RandomModelOptions& options)
{
    Random r(seed);
    InstrumentRack& rack = engine.rack;
    rack.Reset();
    rack.ResetOutputChannels();
    FillScripts(rack.multiScriptSlots, r, options);
    // Outputs in use from 0: their channels add up to at most 64; slots play
    // through outputs that are not aux buses.
    int32_t used = r.Int(1, 8);
    for (int32_t k = 0; k < used; ++k) {
        EngineOutputChannel& output = rack.outputs[k];
        // Output 0 has 2 channels and up to seven more have at most 8, so the sum is at most 2 + 7
        // * 8 = 58. Output 0 is also kept from being an aux bus, on which the search for a slot's
        // output below relies.
        output.numChannels = int16_t(k == 0 ? 2 : r.Int(1, 8));
        output.auxIdx = int16_t(k == 0 ? -1 : r.Int(-1, 3));
        output.name = r.Text(options.textBytes);
        output.volume = VolumeRange.Hold(r.Float());
    }
    for (int32_t& route : rack.hostRouting)
        route = r.Int(INT32_MIN, INT32_MAX);

    rack.name = r.Text(options.textBytes);
    rack.loadPurged = r.Bool();
    rack.libraryID = r.Int(INT32_MIN, INT32_MAX);
    rack.loadingFlags = r.Int(INT32_MIN, INT32_MAX);
    for (int s = 0; s < InstrumentRack::SlotCount; ++s) {
        rack.midiChannel[s] = int16_t(r.Int(0, 64));
        rack.slotFlags[s] = uint32_t(r.Int(0, 3));
        for (float& level : rack.auxSendLevel[s])
            level = VolumeRange.Hold(r.Float());
    }
    // Shuffling 16 entries at a time keeps every index on its page and the page a permutation. The
    // result of std::shuffle depends on the standard library, so the order for a seed can differ
    // between platforms.
    for (int page = 0; page < InstrumentRack::PageCount; ++page)
        std::shuffle(rack.reorderIdx + page * 16, rack.reorderIdx + page * 16 + 16, std::mt19937(seed + page));
    rack.origSubDir = NativePath("/orig/" + std::to_string(seed) + "/");
    rack.origSaveMode = r.Int(0, 3);
    rack.origAbsolutePaths = r.Bool();

    Path wallpaper = NativePath(samples[0]);
    for (int n = 0; n < options.slots; ++n) {
        // Steps of 7 spread the slots: 0, 7, 14 and so on. They stay distinct as long as SlotCount
        // is no multiple of 7 and no more slots are asked for than exist.
        int32_t s = n * 7 % InstrumentRack::SlotCount;
        InstrumentSlot& slot = *rack.GetSlot(s);
        // The draw stands first so that it is taken even with banksOnly set; swapping the operands
        // would shift the stream for that option.
        bool multiProgram = r.Bool() || options.banksOnly;
        if (multiProgram) {
            rack.ActivateSlot(s);
            slot.name = r.Text(options.textBytes);
        }
        slot.loadPurged = r.Bool();
        slot.tableOpen = r.Bool();
        slot.smallRackUnit = r.Bool();
        slot.auxSendsVisible = r.Bool();
        slot.libraryID = r.Int(INT32_MIN, INT32_MAX);
        slot.loadingFlags = r.Int(INT32_MIN, INT32_MAX);
        slot.currentProgram = r.Int(0, 127);
        int32_t output = 0;
        // Ends because output 0 is not an aux bus and stays among the candidates.
        do
            output = r.Int(0, used - 1);
        while (rack.outputs[output].auxIdx >= 0);
        slot.SetOutput(output, true);
        slot.volume = VolumeRange.Hold(r.Float());
        slot.pan = PanRange.Hold(r.Float());
        slot.origSubDir = r.Bool() ? NativePath("/slot/" + std::to_string(n) + "/") : Path();
        slot.origSaveMode = r.Int(INT32_MIN, INT32_MAX);
        slot.origAbsolutePaths = r.Bool();
        slot.hasBeenSaved = r.Bool();
        FillAutomation(slot.automation, r);
        FillVoiceGroup(slot.polyphony, r, options);
        // Steps of 11 with an offset of at most 5 cannot collide: the second instrument gets
        // program 11 to 16, the third 22 to 27. Twelve per slot still fit, as 11 * 11 + 5 = 126
        // stays below 128.
        for (int i = 0; i < (multiProgram ? options.instrumentsPerSlot : 1); ++i)
            FillInstrument(engine, s * 128 + i * 11 + r.Int(0, 5), r, samples, used, wallpaper, options);
    }
    FillRandomEffects(engine, seed, used, wallpaper);
    // The scripts start as after a load: the values their slots carry go
    // into the programs, which keep those they declare; a slot whose edit
    // was not applied keeps its values for the apply.
    engine.RecompileMultiScripts();
    // Comes last, once the zones have their final key and velocity ranges.
    engine.RebuildZoneMaps(-1, false);
}
