#pragma once
// The converter's zone record: one zone of a foreign program with the group
// settings it implies, filled by a format's mapper and read by the patch
// writer. Every class is a plain value record; nothing is shared.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The zone's sample file, key and velocity range, tuning and loop.
class CWAVFileInfo {
public:
    CWAVFileInfo() = default;
    virtual ~CWAVFileInfo() = default;
    CWAVFileInfo(const CWAVFileInfo&) = default;
    CWAVFileInfo& operator=(const CWAVFileInfo&) = default;
    bool operator==(const CWAVFileInfo&) const = default;

    // Every member.
    void CopyFrom(const CWAVFileInfo& source) { *this = source; }
    // Every member but the two container indexes, which keep their values.
    void Assign(const CWAVFileInfo& source);

    int lowKey = 0;
    int highKey = 127;
    int lowVelocity = 0;
    int highVelocity = 127;
    int channels = 1;
    int coarseTune = 0;
    int fineTune = 0;
    int rootKey = 60;
    std::u16string name;
    std::u16string shortName;
    int sampleIndex = 0;
    int containerIndex = 0;
    int containerIndexRight = 0;
    int sampleRate = 44100;
    int bitsPerSample = 16;
    int formatChunkOffset = 0;
    int dataLength = 0;
    int frameSize = 2;
    int dataOffset = 0;
    int dataChunkOffset = 0;
    int loopCount = 0;
    // 0 none, 2 the default for a looped zone, 6 alternating (0..8).
    int loopMode = 0;
    int loopOn = 0;
    int sampleStart = 0;
    int sampleEnd = 0;
    int loopStart = 0;
    // Inclusive.
    int loopEnd = 0;
    // 1 little-endian, 2 big-endian.
    int byteOrder = 0;
    // Read only by one sampler-native sample header.
    int headerExtra = 0;
    int loopTuning = 0;
};

// A freely shaped envelope: levels 0..127, times in seconds per segment
// (times[k] leads from levels[k] to levels[k + 1]).
class CEnv {
public:
    static constexpr int PointCapacity = 32;

    CEnv() = default;
    virtual ~CEnv() = default;
    CEnv(const CEnv&) = default;
    CEnv& operator=(const CEnv&) = default;
    bool operator==(const CEnv&) const = default;

    void CopyFrom(const CEnv& source) { *this = source; }
    // pointCount becomes count - 1; with more than one point the first
    // pointCount level/time pairs (eight from seven points on) are taken from
    // the lists, as far as they reach. The caller sets lastPoint.
    void SetPoints(const std::vector<int>& newLevels, const std::vector<float>& newTimes, int count);
    // The first points as two lists of equal length: pointCount + 1 entries
    // (the last one zero) up to six points, eight entries from seven on.
    void GetPoints(std::vector<float>& outTimes, std::vector<int>& outLevels) const;

    int lastPoint = 0;
    int pointCount = 0;
    std::array<int, PointCapacity> levels{};
    std::array<float, PointCapacity> times{};

    // The stage of the device's envelope each segment belongs to, set by a
    // reader whose device names them: a routing onto the attack, decay or
    // release time scales the times of that stage's segments. Segments of
    // no stage keep their time.
    enum Stage : uint8_t { NoStage, AttackStage, DecayStage, ReleaseStage };
    std::array<uint8_t, PointCapacity> stages{};

    // Set by a reader that shapes the module's flexible envelope segment by
    // segment itself; the writer otherwise shapes it from the levels with
    // slopes of its own. From silence, each of the pointCount segments k
    // runs in times[k] to the fraction targets[k] of full level (the exact
    // form of levels[k + 1]) along curves[k], the factor by which its
    // distance from its asymptote changes over the segment (1: straight); a
    // held note stays where segment lastPoint - 1 ends, and segment
    // lastPoint is the release.
    bool ownSegments = false;
    std::array<double, PointCapacity> targets{};
    std::array<double, PointCapacity> curves{};
};

// One modulation assignment with its transfer curve.
class CMod {
public:
    static constexpr int PointCount = 6;
    static constexpr int TableSize = 128;

    CMod() = default;
    virtual ~CMod() = default;
    CMod(const CMod&) = default;
    CMod& operator=(const CMod&) = default;
    bool operator==(const CMod&) const = default;

    // Every member.
    void Assign(const CMod& source) { *this = source; }
    // Every member but the control source's scale and depth, which keep
    // their values; the breakpoints go through SetPoints.
    void AssignWithTable(const CMod& source);
    void GetPoints(std::array<int, PointCount>& x, std::array<int, PointCount>& y,
                   std::array<int, 2 * PointCount>& shapes) const;
    // Stores the breakpoints, rebuilds the table from them (straight lines
    // between the breakpoints) and puts the table in force.
    void SetPoints(const std::array<int, PointCount>& x, const std::array<int, PointCount>& y,
                   const std::array<int, 2 * PointCount>& shapes);
    // Puts in force a table the reader gives whole: the source's response
    // at each of its 128 values (0 for nothing, 1 for all), which the
    // writer writes as it stands in place of the breakpoints' table.
    void SetResponse(const std::array<double, TableSize>& response);

    std::array<int, PointCount> pointY{};
    std::array<int, PointCount> pointX{};
    std::array<int, 2 * PointCount> segmentShape{};
    std::array<int, TableSize> table{};
    uint8_t flag0 = 0;
    uint8_t useTable = 0;
    int destination = 0;
    // 256 + n is MIDI controller n.
    int source = 0;
    int amountMin = 0;
    // The amount's scale runs amountMin .. amountMin + amountRange - 1.
    int amountRange = 0;
    int amount = 0;
    int controlSource = 0;
    int controlAmountMin = 0;
    int controlAmountRange = 0;
    int controlAmount = 0;
    // Source-specific values the mappers carry along; nothing renders them.
    uint8_t extraFlag = 0;
    std::array<int, 4> extra{};
    uint8_t invertAmount = 0;
    // Seconds.
    float baseTime = 0.0f;
    uint8_t lastFlag = 0;
    // Set by SetResponse: curve (its TableSize entries) is the table in force.
    // It is held apart from the record, empty until set: a zone record
    // holds a hundred modulations and may stand on the stack of a caller's
    // thread, which can be small.
    bool ownCurve = false;
    std::vector<double> curve;
};

struct LfoSettings {
    uint8_t on = 0;
    // The rate the LFO runs at, in Hz: the writer writes the frequency
    // the module runs at that rate.
    float frequency = 3.0f;
    // Milliseconds, as the module takes them.
    float delay = 0.0f;
    // 0..9.
    int waveform = 1;
    int retrigger = 1;
    // The source's depth (0..127) and tempo-sync flag, kept as read: the
    // writer takes an LFO's intensity from the modulation slots and writes
    // no sync.
    int depth = 0;
    int syncFlag = 0;

    bool operator==(const LfoSettings&) const = default;
};

// The level, in decibels, that the writer gives an instrument whose zones
// give none of their own: the level the module's standard volume script
// sets at controller 7's top. A source's own instrument level is made up
// in its zones, above this one; in the instrument, a song's controller 7
// would take it away.
constexpr int WriterInstrumentLevel = -6;

// The quietest level, in decibels, that the writer gives a zone: one below
// it is written at it.
constexpr double WriterQuietestZoneVolume = -36.0;

// The writer writes an LFO's depth (a controlled one's at its controller's
// top) on the volume at its amount's share of the scale, on any other
// target at this part of it; the pitch's amounts are handed over to suit.
constexpr int WriterLfoDepthDivisor = 10;

// The writer takes a pitch modulation's amount in cents and writes an LFO's
// depth at a tenth of its amount: an LFO swings the pitch by its cents with
// ten times them as the amount.
constexpr int WriterLfoPitchAmountPerCent = WriterLfoDepthDivisor;

// The steps of an LFO's volume depth either way, for the share the gain
// falls by at the LFO's full excursion: millionths, as finely as the
// writer's six decimals hold it.
constexpr int LfoVolumeSteps = 1000000;

// The steps of an LFO's cutoff share either way, and of its share on any
// other target but the volume and the pitch. The writer writes an LFO's
// depth there at a tenth of its share, so an amount on this scale is the
// depth in millionths of the engine's normalised cutoff (or pan, ...), as
// finely as the writer's six decimals hold it; a depth beyond a tenth of
// the target's range takes an amount beyond the scale, as the pitch's
// amounts do.
constexpr int LfoCutoffSteps = 100000;

// Everything of a zone but its sample record and its modulation slots: the
// part that a copy takes over member by member.
struct ZoneSettings {
    int fadeLowVelo = 0, fadeHighVelo = 0, fadeLowKey = 0, fadeHighKey = 0;
    int loopXfadeLength = 0;
    std::u16string samplePath;
    int instrumentLowKey = 0, instrumentHighKey = 127;
    int instrumentLowVelocity = 0, instrumentHighVelocity = 127;
    int instrumentVolume = 0;
    int instrumentPan = 0;
    int instrumentTune = 0;
    int maxVoices = 0;
    uint8_t hasInstrumentVolume = 0;
    int instrumentMidiChannel = 0;
    int instrumentOutput = 0;
    // Decibels.
    double zoneVolume = 0.0;
    int zonePan = 0;
    int keyTracking = 1;
    int keyTrackingAmount = 100;
    int reverse = 0;
    uint8_t releaseTrigger = 0;
    // 0 none, above 0 round robin, -1 random.
    int cycleMode = 0;
    int keySwitchLow = 0, keySwitchHigh = 0;
    int startController = 0;
    int startControllerLow = 0, startControllerHigh = 127;
    int oneShot = 0;
    // 0 unset, 1 polyphonic, 2 monophonic.
    int voiceMode = 0;
    int voiceGroup = -1;
    int ampEnvOn = 1;
    int ampEnvIntensity = 127;
    float ampAttack = 0.0f, ampHold = 0.0f, ampDecay = 0.5f;
    int ampSustain = 127;
    float ampRelease = 0.3f;
    int ampEnvRetrigger = 1;
    int velocityToVolume = 50;
    int ampEnvUseShape = 0;
    int velocityToVolumeUseCurve = 0;
    int filterCutoff = 20000;
    int filterResonance = 0;
    int filterPoles = 2;
    // 0 low-pass, 1 high-pass, 2 band-pass, 3 band-reject.
    int filterType = 0;
    int filterOn = 0;
    int filterEnvOn = 0;
    int filterEnvIntensity = 127;
    float filterAttack = 0.0f, filterHold = 0.0f, filterDecay = 0.5f;
    int filterSustain = 127;
    float filterRelease = 2.0f;
    int filterEnvRetrigger = 1;
    int filterEnvUseShape = 0;
    int velocityToCutoff = 0;
    uint8_t velocityToCutoffUseCurve = 0;
    int pitchEnvOn = 0;
    int pitchEnvIntensity = 0;
    float pitchAttack = 0.0f, pitchHold = 0.0f, pitchDecay = 0.0f;
    int pitchSustain = 0;
    float pitchRelease = 0.0f;
    int pitchEnvRetrigger = 1;
    int pitchEnvUseShape = 0;
    std::array<LfoSettings, 3> lfos{LfoSettings{0, 5.0f}, LfoSettings{}, LfoSettings{}};
    float pitchBendDown = 2.0f, pitchBendUp = 2.0f;
    // Seconds the glide from the last note takes.
    float glideTime = 0.0f;
    uint8_t glideOn = 0;
    int glideMode = 0;
    uint8_t isSlice = 0;
    // Separated by "|".
    std::u16string slicePositions;
    float tempo = 120.0f;
    int beatsPerBar = 4, beatUnit = 4;
    std::array<double, 128> velocityVolumeCurve{};
    std::array<double, 128> velocityCutoffCurve{};
    // Pitch, filter and amplitude shapes.
    std::array<CEnv, 3> envelopes;

    bool operator==(const ZoneSettings&) const = default;
};

// Modulation source and destination codes the zone model itself treats.
enum ModCode : int {
    ModSourceVelocity = 1,
    ModSourceChannelAftertouch = 3,
    ModSourcePitchBend = 4,
    ModSourcePolyAftertouch = 16,
    ModDestinationCutoff = 1,
    ModDestinationVolume = 2,
    ModDestinationPitch = 4,
    // The depth of the zone's last LFO modulation.
    ModDestinationLfoDepth = 15,
    // A share of the depth of the zone's last LFO modulation: a share a
    // above 0 takes the depth from 1 - a of its own at the source's bottom
    // to all of it at the top, one below 0 from all of it down to 1 + a.
    ModDestinationLfoDepthShare = 16,
    // The depth of the zone's first modulation of its second LFO, and a
    // share of it, as the two above are of the last LFO modulation's.
    ModDestinationSecondLfoDepth = 18,
    ModDestinationSecondLfoDepthShare = 19,
};

// Every member of the record and of its parts has its initialiser, so a
// default-initialised record (MakeZoneRecord) holds what a value-initialised
// one holds, without first being zeroed whole: at 100 slots a record is
// some 74 KB, made once per zone.
class CVantrelStruct : public ZoneSettings {
public:
    static constexpr int ModulationCapacity = 100;
    enum EnvelopeIndex { PitchEnvelope = 0, FilterEnvelope = 1, AmpEnvelope = 2 };

    CVantrelStruct() = default;
    virtual ~CVantrelStruct() = default;
    CVantrelStruct(const CVantrelStruct&) = delete;
    CVantrelStruct& operator=(const CVantrelStruct&) = delete;
    // Member by member.
    bool operator==(const CVantrelStruct&) const = default;

    // Makes this zone a copy of a template zone (see CWAVFileInfo::Assign
    // and CMod::AssignWithTable for what each copy keeps).
    void CopyFrom(const CVantrelStruct& source);
    // Folds a modulation into the static amounts or an equal slot, or takes
    // a new slot; with all hundred slots in use a new one is dropped (and
    // logged).
    void AddModulation(const CMod& modulation);
    // The clean-up after mapping: loop check (a loop of one frame or none is
    // no loop), monophonic retrigger, empty shapes replaced by the standard
    // envelopes.
    void Normalize();
    // Whether the sample's loopEnd names the loop's last frame, as it does for
    // a WAV sample or a slice, rather than the frame after the loop. A zone
    // without a sample, which is not written, keeps the last frame.
    bool LoopEndIsLastFrame() const;
    // The loopEnd of a loop whose last frame is lastFrame, in the form the
    // sample takes (LoopEndIsLastFrame).
    int32_t LoopEndFromLastFrame(int64_t lastFrame) const;
    // The frames of the sample's loop, from loopStart and loopEnd in the
    // sample's form; 0 or less for a loop that ends before it starts.
    int64_t LoopFrames() const;
    bool IsEnvelopeEmpty(int index) const;
    // Makes every aftertouch slot inert; the count stays.
    void DropAftertouchModulations();
    void CopyModulationsTo(int& count, std::vector<CMod>& slots) const;
    void GetVelocityVolumeCurve(std::vector<double>& buffer, int& count) const;
    void GetVelocityCutoffCurve(std::vector<double>& buffer, int& count) const;
    // The slots in use (modulationCount kept within the capacity).
    int UsedModulations() const;

    int modulationCount = 0;
    CWAVFileInfo sample;
    std::array<CMod, ModulationCapacity> modulations;
};

// A fresh zone record on the heap, cleared once by its members' initialisers.
inline std::unique_ptr<CVantrelStruct> MakeZoneRecord() { return std::make_unique_for_overwrite<CVantrelStruct>(); }
