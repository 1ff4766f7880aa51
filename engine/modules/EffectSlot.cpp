/*
 * Holds the settings of one effect slot, with a parameter block for each effect kind side by side,
 * and answers questions about the kind currently chosen. SetDefaults fills the blocks whatever the
 * type, so effectType alone decides which of them counts, and the queries at the end read it
 * first. Copying comes in two depths: CopyValues takes the settings, and CopyFrom builds on it and
 * adds the impulse block's irFile. A new setting needs a line in both SetDefaults and CopyValues,
 * as each lists its members by hand.
 */
#include "engine/modules/EffectSlot.h"

#include "effects/base/ModuleClassId.h"
#include "effects/base/ModuleNames.h"

// Valid types form two separate ranges, both ends included. A new type whose value falls outside
// them is refused until the test is widened.
bool IsEffectType(int32_t type)
{
    return (type >= EffectCompressor && type <= EffectSendLevels) || (type >= EffectPhaser && type <= EffectGainer);
}

// Writes the speaker entries and their count only; the sources and numSrc stay as they are.
void SetDefaultSpeakerLayout(SurroundPannerParams& panner)
{
    GetSpeakerLayout(panner.speakers, panner.numSpk, DefaultSpeakerLayout);
}

// SetDefaults is not called here, so whoever wants the default settings has to call it after
// construction.
EffectSlot::EffectSlot() : classID(0)
{
    // A document may raise the speaker or source count past what a layout
    // filled: the entries it did not name must be silent zeros, not whatever
    // the memory held, or the next save writes them out.
    surroundPanner = SurroundPannerParams{};
}

// Leaves classID and irc.irFile unassigned here; a caller that reuses a slot deals with the class
// id itself.
void EffectSlot::SetDefaults()
{
    effectType = EffectEmpty;
    outLevel = 1.0f;
    outLevelDry = 1.0f;
    bypass = false;
    sendFXOutPartition = -1;
    routersOpen = false;

    delay.time = 500.0f;
    delay.noteValue_time.SetDefaults(true);
    delay.feedback = 0.4f;
    delay.damping = 0.2f;
    delay.panning = 0.2f;
    // Every block has a layout version of its own, which is why the numbers differ from block to
    // block: 0x50 here, 0x60 for the compressor, 0x70 for the filter.
    delay.version = 0x50;

    chorus.unstoredDelay = 20.0f;
    chorus.depth = 0.75f;
    chorus.speed = 0.85f;
    chorus.phase = 0.85f;
    chorus.noteValue_speed.SetDefaults(true);
    chorus.version = 0x50;

    flanger.color = 1.5f;
    flanger.depth = 0.5f;
    flanger.speed = 0.5f;
    flanger.phase = 0.25f;
    flanger.feedback = 0.5f;
    flanger.noteValue_speed.SetDefaults(true);
    flanger.version = 0x50;

    phaser.depth = 0.5f;
    phaser.speed = 0.6f;
    phaser.phase = 0.5f;
    phaser.feedback = 0.25f;
    phaser.noteValue_speed.SetDefaults(true);
    phaser.version = 0x50;

    gainer.gain = 1.0f;
    gainer.version = 0x50;

    reverb.preDelay = 25.0f;
    reverb.roomsize = 0.75f;
    reverb.color = 0.5f;
    reverb.stereo = 0.8f;
    reverb.filter = 0.5f;
    reverb.version = 0x50;

    irc.SetDefaults();

    limiter.inGain = 1.0f;
    limiter.rlsTime = 200.0f;
    limiter.version = 0x50;

    compressor.threshold = 0.125f;
    compressor.ratio = 0.25f;
    compressor.attack = 50.0f;
    compressor.release = 300.0f;
    compressor.stereoLink = true;
    compressor.model = 0;
    compressor.version = 0x60;

    inverter.phase = false;
    inverter.panorama = false;
    inverter.version = 0x60;

    SurroundPannerParams& sp = surroundPanner;
    SetDefaultSpeakerLayout(sp);
    sp.numSrc = 0;
    // Cleared together with numSrc, so that this reset is not reported as a source count the
    // engine changed.
    sp.sourcesChanged = false;
    sp.lfeXOverFreq = 250.0f;
    sp.lfeVolume = 1.0f;
    sp.size = 1.0f;
    sp.divergence = 0.75f;
    sp.useSpeakerDelays = false;
    sp.useAirAbsorption = true;
    sp.useDopplerEffect = false;
    sp.offsetDistance = 0.0f;
    sp.offsetAzimuth = 0.0f;
    sp.offsetX = 0.0f;
    sp.offsetY = 0.0f;
    sp.amountDelay = 0.5f;
    sp.amountAir = 0.5f;
    sp.amountDoppler = 0.5f;
    sp.volumeAlgorithm = 1;
    // Must name the same layout that SetDefaultSpeakerLayout loaded above, or the stored preset
    // would disagree with the speaker entries.
    sp.presetSpeakerSetup = DefaultSpeakerLayout;
    sp.version = 0x60;

    loFi.bits = 0.5f;
    loFi.downSample = 0.1f;
    loFi.noiseLevel = 0.0f;
    loFi.noiseColor = 0.2f;
    loFi.shIsInteger = false;
    loFi.version = 0x70;

    shaper.shape = 0.0f;
    shaper.version = 0x60;

    stereo.spread = 0.0f;
    stereo.pan = 0.0f;
    stereo.pseudo = false;
    stereo.version = 0x70;

    distortion.drive = 0.25f;
    distortion.damping = 0.0f;
    distortion.type = 0;
    distortion.version = 0x60;

    FilterParams& f = filter;
    f.type = 0;
    f.cutoff = 0.4f;
    f.resonance = 0.0f;
    f.shiftB = f.shiftC = f.resB = f.resC = 0.0f;
    f.typeA = f.typeB = f.typeC = 0.0f;
    f.bypA = f.bypB = f.bypC = 0.0f;
    f.gain = 0.5f;
    f.freq_1 = 250.0f;
    f.bandWidth_1 = 0.5f;
    f.gain_1 = 1.0f;
    f.freq_2 = 1450.0f;
    f.bandWidth_2 = 0.5f;
    f.gain_2 = 1.0f;
    f.freq_3 = 7500.0f;
    f.bandWidth_3 = 0.5f;
    f.gain_3 = 1.0f;
    f.version = 0x70;

    sendLevels.SetDefaults();
    // The slot's own version, separate from those of the blocks.
    version = CurrentVersion;
}

// Copies the blocks of unselected kinds too, so changing the type later finds the source's
// settings there. The block versions and classID are taken over as they stand, not worked out
// anew. The irc block goes through its own CopyValues, which leaves irFile for CopyFrom to assign.
EffectSlot& EffectSlot::CopyValues(const EffectSlot& source)
{
    effectType = source.effectType;
    classID = source.classID;
    outLevel = source.outLevel;
    outLevelDry = source.outLevelDry;
    bypass = source.bypass;
    sendFXOutPartition = source.sendFXOutPartition;
    routersOpen = source.routersOpen;
    delay = source.delay;
    chorus = source.chorus;
    flanger = source.flanger;
    phaser = source.phaser;
    gainer = source.gainer;
    reverb = source.reverb;
    irc.CopyValues(source.irc);
    limiter = source.limiter;
    compressor = source.compressor;
    inverter = source.inverter;
    surroundPanner = source.surroundPanner;
    loFi = source.loFi;
    shaper = source.shaper;
    stereo = source.stereo;
    distortion = source.distortion;
    filter = source.filter;
    sendLevels = source.sendLevels;
    version = source.version;
    return *this;
}

EffectSlot& EffectSlot::CopyFrom(const EffectSlot& source)
{
    CopyValues(source);
    irc.irFile = source.irc.irFile;
    return *this;
}

// Derives the id from the current type and does not read the stored classID, so the two can differ
// until a caller updates the member.
int32_t EffectSlot::GetModuleClassId() const
{
    // filter.type keeps its value while another effect is selected, so it counts only for the
    // filter; otherwise a delay would carry a leftover filter subtype in its id.
    const int32_t subtype = effectType == EffectFilter ? filter.type : 0;
    // Type and subtype each own a byte of the id: a value beyond its byte
    // would carry into its neighbour and name another kind (filter subtype
    // 256 the Lo-Fi, -256 the Saturation), so it names none.
    if (effectType < 0 || effectType > 0xff || subtype < 0 || subtype > 0xff)
        return NoModuleClassId;
    return EffectClassId(effectType, subtype);
}

// Passes filter.type on for every effect type, where GetModuleClassId puts 0 for all but the
// filter.
bool EffectSlot::AcceptsModTarget(int32_t code) const
{
    return EffectAcceptsModTarget(effectType, filter.type, code);
}

bool EffectSlot::UsesTempoSync() const
{
    // Only the selected kind's flag counts: a delay block left with sync enabled does not make a
    // reverb slot report tempo sync. Another kind that gains a note value needs its own case, or
    // it falls to false.
    switch (effectType) {
    case EffectDelay: return delay.noteValue_time.enabled != 0;
    case EffectChorus: return chorus.noteValue_speed.enabled != 0;
    case EffectFlanger: return flanger.noteValue_speed.enabled != 0;
    case EffectPhaser: return phaser.noteValue_speed.enabled != 0;
    default: return false;
    }
}
