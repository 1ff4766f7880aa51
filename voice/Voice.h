#pragma once
// A pooled playing voice: one sounding instance of one zone of one
// instrument. Voices are records of the engine's voice pool; started voices
// are linked into the engine's active list in start order. The fields below
// are those the engine, the fade envelope, the voice module heap and the
// renderers use.

#include "script/PoolTrailer.h"
#include "voice/DfdStream.h"

#include <cstdint>

class DspModule;
class Group;
class Instrument;
class Modulator;
class Sample;
class SliceList;
class SourceCursor;
struct SincTable;
class Zone;
struct NoteRecord;
struct SampleLoop;

// A loop's first-reached point and length in a voice's direction
// coordinates.
struct LoopBounds {
    int32_t start;
    int32_t length;

    friend bool operator==(const LoopBounds&, const LoopBounds&) = default;
};

// The loop window a snapping refresh placed last, and what it placed it
// from: the modulation kind (0: none placed yet), the play direction, the
// start and length offsets the kind takes (0 for the one it ignores) and the
// loop record's bounds.
struct SnappedLoopWindow {
    uint8_t kind = 0;
    int8_t direction = 0;
    int32_t startOffset = 0;
    int32_t lengthOffset = 0;
    LoopBounds record = {};
    LoopBounds window = {};

    friend bool operator==(const SnappedLoopWindow&, const SnappedLoopWindow&) = default;
};

enum VoiceState : uint8_t {
    VoicePlaying = 0,
    VoiceFadingOut = 1,
    VoiceFadingIn = 2,
    VoiceFinished = 3,
};

// Its pool trailer's links chain the engine's active-voice list.
struct Voice : PoolTrailer<Voice> {
    static constexpr int32_t MaxModulators = 48;
    static constexpr int32_t InsertSlots = 8;
    static constexpr int32_t StreamChannels = 16;
    // No loop is current.
    static constexpr int32_t NoLoop = 8;
    // No loop cross-fade start was played towards.
    static constexpr int32_t NoFadeStart = -1;
    // The shortest fade a release or fade-in is given, in milliseconds.
    static constexpr float MinimumFadeMs = 1.0f;

    // The pool's element initialiser: free, numbered, unlinked, no
    // streaming buffers, then the playback defaults.
    void Init(int32_t index);
    // The playback defaults; the state is left as it is.
    void Reset();
    // Unless finished: fades out from the current gain over at least the
    // minimum fade, starting offset frames into the block. With tellNote the
    // voice ends with the fade and its note record is marked released.
    void Release(int32_t offset, float fadeMs, bool tellNote);
    // The same fade by the name the script's fade built-ins use.
    void FadeOut(int32_t offset, float fadeMs, bool stopAfterFade) { Release(offset, fadeMs, stopAfterFade); }
    // Unless finished: fades in up to full gain, from silence when
    // fromSilence is set, starting offset frames into the block.
    void FadeIn(int32_t offset, float fadeMs, bool fromSilence);
    // The key was released: an until-release loop in force completes the
    // pass it is in (heard backwards in an alternating loop: that pass and
    // one more forward pass) and then runs out; the voice's source object
    // hears of it too.
    void NoteOff();

    // The loop in force: record currentLoop of the loop table, the spare
    // record standing for none (also without a table).
    const SampleLoop& CurrentLoopRecord() const;
    // A loop record's bounds for this voice: its start clamped into the
    // sample (0 … frames − 5), its length cut to the frames from the
    // clamped start on (the loop may end on the last frame) and at least 4,
    // the start taken in the voice's direction
    // coordinates (the point playback reaches first).
    LoopBounds BoundsOf(const SampleLoop& loop) const;
    // The loop in force makes the kernels jump back at its end: mode until
    // end or until release, the voice started at or before its end, and a
    // sample of at least 5 frames.
    bool IsLooping() const;
    // A loop record with these bounds would loop for this voice.
    bool LoopsWith(const SampleLoop& loop, const LoopBounds& bounds) const;
    // The loop that takes over once the passes of the loop in force run
    // out (NoLoop: none).
    int32_t NextLoopIndex() const;
    // Where the position goes at the end of the loop in force: back to its
    // start, or, on its last pass, where the next loop leaves it (on past
    // the end when no loop follows).
    int64_t LoopEndTarget() const;
    // Makes the loop in force the active loop: its passes, its bounds in
    // the voice's direction, not wrapped, no cross-fade.
    void ApplyCurrentLoop();
    // The loop in force has used up its passes: moves on to the next loop
    // that plays before the playback end (skipping until-release loops once
    // the key is up), or to none. Playback goes on from where the last loop
    // end was crossed when the new loop does not loop, and from its start
    // when it lies wholly behind the position. A preview voice instead
    // drops its loops and fades out.
    void AdvanceToNextLoop();
    // Turns the voice round: the direction and the playable range change to
    // the other end's coordinates (the position and loop are the caller's).
    void MirrorDirection();
    // Streamed voices: the index of the play position in the resident head
    // while the voice still reads it, else in its rings.
    int32_t GetStreamReadIndex() const;
    // The loop end was crossed and the position jumped back by jump frames
    // (0: playback goes on past the end; lastPass: the loop's passes ran
    // out): the rings follow the position, and a loop the rings hold whole
    // is replayed from them.
    void OnStreamLoopWrap(int32_t jump, bool lastPass);

    // 1 while started.
    uint8_t inUse = 0;
    // Streaming buffers, one per sample channel of a streamed sample, and
    // their numbers in the engine's streaming map.
    void* streamBuffers[StreamChannels] = {};
    int16_t streamBufferNumbers[StreamChannels] = {};
    // The voice waits for the disk-streaming thread; it is not freed yet.
    uint8_t streamingPending = 0;
    // The rings' state; its ring length is 0 without streaming buffers.
    DfdStream dfd;
    // The sinc tables of a high or perfect quality, { down, up } (both or
    // neither): with them every stepped frame is a band-limited read.
    const SincTable* interpolationTables[2] = {};
    // 1 from the start until the note-off.
    uint8_t keyHeld = 1;
    // Rendered before the voice split of this block.
    uint8_t renderedEarly = 0;
    // A note-off that takes effect after releaseDelay frames.
    uint8_t releaseDelayPending = 0;
    int32_t releaseDelay = 0;
    int16_t releaseVelocity = 0;
    int16_t key = -1;
    int16_t stealPriority = 1;
    // Render part 0 or 1 of the current block; -1 none.
    int16_t part = -1;
    // Time the voice took in the last block.
    double renderTime = 0.0;
    // The voice auditions a sample.
    uint8_t preview = 0;
    // -1, or the engine output channel the voice renders into directly.
    int32_t outputOverride = -1;
    // Blocks rendered since the start.
    int32_t age = 0;

    // Fade: the state, the frames before the fade begins (the event offset),
    // its time and current gain, whether the voice ends with it, the gain
    // step per frame, the frames left (−1: not computed yet) and, once
    // finished, the frames of the block that followed the end of the fade.
    uint8_t state = VoicePlaying;
    int32_t fadeStartOffset = 0;
    float fadeTimeMs = 0.0f;
    float fadeGain = 1.0f;
    bool stopAfterFade = false;
    float fadeStep = 0.0f;
    int32_t fadeSamplesLeft = -1;
    int32_t framesAfterFade = 0;

    Sample* sample = nullptr;
    // The zone's 8 loops (and the spare standing for none), or the preview's.
    SampleLoop* loopTable = nullptr;
    int32_t currentLoop = NoLoop;
    // The play position in direction coordinates: frames from the start of
    // the sample while playing forward, from its end while playing backward
    // (position m then stands for frame count − 1 − m), so that playback
    // always moves towards higher positions.
    int32_t position = 0;
    // Its fraction, 0 … 1, and the position at which the last loop end was
    // crossed, before the jump back.
    float playFraction = 0.0f;
    int32_t positionBeforeJump = 0;
    int32_t direction = 1;
    int32_t startDelay = 0;
    // The key's pitch ratio (key tracking); the volume the voice aims at and
    // the volume its ramp reached at the end of the last block; its pan
    // offset (-1..1); its tuning from start-time modulation and the note.
    float pitchFactor = 1.0f;
    float volume = 1.0f;
    float pan = 0.0f;
    float tuneFactor = 1.0f;
    float currentVolume = 1.0f;
    // The voice plays through the sampler path whatever its group's playback
    // mode (a flag of its note).
    uint8_t plainPlayback = 0;

    // The voice's block of the voice module heap, which holds its own copies
    // of its modulators, its group's source module and its insert modules;
    // every pointer below points into it.
    void* moduleBlock = nullptr;
    int32_t moduleBlockBytes = 0;
    uint8_t modulatorCount = 0;
    Modulator* modulators[MaxModulators] = {};
    // The voice's copy of its group's source object; null in the modes
    // that play through the sampler path.
    SourceCursor* playCursor = nullptr;
    DspModule* insertModules[InsertSlots] = {};

    int16_t voiceGroup = -1;
    NoteRecord* note = nullptr;
    int32_t noteId = 0;
    // The script marks of the note that started the voice.
    int32_t eventMarks = 0;
    int16_t exclusionGroup = -1;
    Instrument* instrument = nullptr;
    Group* group = nullptr;
    Zone* zone = nullptr;
    int16_t instrumentAddress = -1;
    int16_t zoneIndex = -1;
    int16_t groupIndex = -1;
    int16_t channelCount = 0;
    // Set by the block when the state became finished.
    uint8_t finished = 0;
    // The active loop: passes left (0 endless), length (at least 4) and
    // first-reached point in direction coordinates.
    int32_t loopCount = 0;
    int32_t loopLength = 0;
    int32_t loopStart = 0;
    // Playback ends at frame count + endBound (0 or below) and started at
    // startBound (0 or above), both in direction coordinates.
    int32_t endBound = 0;
    int32_t startBound = 0;
    // The active loop has wrapped at least once: its tuning applies and the
    // position stays at or after its start.
    uint8_t loopWrapped = 0;
    // An alternating loop has turned the voice round, and it has played no
    // frame since: a position past the end of its window is then where the
    // turn left it, not where a moving window left it behind.
    uint8_t loopTurned = 0;
    // A loop cross-fade runs, the position its weight rises from (to 1 at
    // the loop end) or, while none runs, the fade start the voice last
    // played towards (NoFadeStart: none), and its mix weight.
    uint8_t crossfading = 0;
    int32_t crossfadeStart = NoFadeStart;
    float crossfadePosition = 0.0f;
    // Stored frames per output frame, as the kernel last used it; on the
    // time-stretching paths the voice's rate without its key's pitch, which
    // sets the tone machine's period and, times that pitch, the time
    // machines' reads.
    float effectiveStep = 1.0f;
    // Modulated loop points snap to the sample's zero crossings (ascending
    // frame positions from 0 to the frame count); without a list, or with
    // an empty one, nothing snaps. The hints are the list indexes the last
    // start and end searches found, where the next ones begin.
    uint8_t loopSnapToZero = 0;
    const SliceList* zeroCrossings = nullptr;
    int32_t startCrossingHint = 0;
    int32_t endCrossingHint = 0;
    // A snapped window stays while the offsets that placed it hold.
    SnappedLoopWindow snappedWindow;
    // Loop modulation ticks once per LoopModPeriod frames that the voice
    // plays with a modulated loop in force, counted across blocks, so that
    // where a block begins does not move its ticks. The entries the last
    // tick took stay in force until the next one, across blocks too, while
    // the blocks bring the kinds of modulation it took (loopEntryKinds, the
    // kernel's variant bits; 0 once a block brings none).
    int32_t tickCounter = 0;
    float loopStartEntry = 0.0f;
    float loopLengthEntry = 0.0f;
    uint32_t loopEntryKinds = 0;

};
