#pragma once
// One zone of an instrument: a sample mapped to a key and velocity
// rectangle, with its positions, 8 loops and a spare, the cross-fade lengths
// at the rectangle's edges, its level, pan and tuning, and its slice set. The
// order of the instrument's zone list is the zone index used everywhere.

#include "engine/model/EngineObject.h"
#include "samples/core/SampleLoop.h"
#include "samples/core/SliceSet.h"

#include <cstdint>

class Path;
class Sample;
class String;

class Zone : public EngineObject {
public:
    static constexpr int LoopCount = 8;
    static constexpr int16_t DefaultRootKey = 36;
    static constexpr uint16_t CurrentVersion = 112;

    Zone();
    Zone(const Zone&) = delete;
    Zone& operator=(const Zone&) = delete;

    // The loop i (0..7), or null.
    SampleLoop* GetLoop(int i) { return i >= 0 && i < LoopCount ? &loops[i] : nullptr; }
    // Both ranges empty: lowKey = highKey + 1 and lowVelocity = highVelocity + 1.
    bool IsEmpty() const { return lowKey == highKey + 1 && lowVelocity == highVelocity + 1; }
    // Sets the start of the played range: a negative start becomes 0 and,
    // with a sample, the range keeps at least 4 frames (never starting
    // before frame 0). The voices' start follows.
    void SetSampleStart(int32_t start);
    // Sets the end, an offset from the sample's end: a positive end becomes
    // 0 and, with a sample, the range keeps at least 4 frames where the
    // sample has them.
    void SetSampleEnd(int32_t end);
    // The same setter under the name the editing operations use.
    void SetSampleEndOffset(int32_t end) { SetSampleEnd(end); }
    // Converts positions between frames of the sample file and frames of the
    // loaded sample: multiplied by the factor, or divided by it, each
    // rounded to the nearest frame (halves away from zero); nothing changes
    // for factors within 0.99999..1.000001. The first converts the start,
    // end and displayed start, the second start and length of loops 0..7.
    void ScaleSamplePositions(double factor, bool multiply);
    void ScaleLoopPositions(double factor, bool multiply);
    // The same for the positions of the zone's slices.
    void ScaleSlicePositions(double factor, bool multiply);
    // The zone's sample is a new load of the file, whose frames may stand
    // in another ratio to the file's than the old load's (`was` file frames
    // per frame) and which may be shorter: the start, end, loops and slices
    // go through the file's frames to the new sample's, and the start, end
    // and loops are held inside it. Nothing without a sample.
    void FollowReloadedSample(double was);
    // A position (or length) of the loaded sample in frames of its file (the
    // loaded frames times the sample's file frames per loaded frame, to the
    // nearest frame); unchanged without a sample, or for a sample loaded at
    // its own rate.
    int32_t FilePosition(int32_t loadedPosition) const;
    // The position of the loaded sample nearest to position that a saved
    // patch gives back: one whose file position loads as itself. Positions
    // are kept in file frames, and a sample converted up to a higher rate
    // has loaded frames that no file frame names; a setter that stored one
    // would see it move by a frame at each save and load. The result lies
    // within low..high where such a position lies there; otherwise, and for
    // a sample loaded at its own rate, it is position limited to low..high.
    int32_t FileFramePosition(int64_t position, int64_t low, int64_t high) const;
    // A position in frames of the sample file as a position in the frames
    // the sample is stored in, to the nearest frame: the way back from
    // FilePosition, as loading scales the positions a patch gives.
    int32_t StoredPosition(int32_t filePosition) const;
    // Moves the start and length of a loop of this zone onto positions a
    // saved patch gives back, keeping each bound the loop kept: a start
    // within 0..frame count - 4, a length of 4 or more, an end at the frame
    // count at the latest. Nothing without a sample.
    void FitLoopToFileFrames(SampleLoop& loop) const;
    // Gives the zone's sample the engine's rate as its target rate and the
    // ratio of its own rate to the engine's (1.0 when either is 0), times the
    // sample's own tune factor, as its playback ratio.
    void UpdateSampleRateRatio(float engineRate);


    // --- Slices ---
    // The frame after the zone's last one: sampleEnd (an offset, 0 or less)
    // plus the sample's frame count, limited to 32 bits.
    int32_t GetEndPosition() const;
    // Loops 0..7 that play (modes 3 and 4) start at frame 0 or later and end
    // at the sample's last frame at the latest, fitted as a loaded loop is
    // (SampleLoop::ClampToLength). Nothing without a sample.
    void ClampLoopsToSample();
    // Replaces the boundary slices with the zone's start and end positions
    // where no slice lies there yet, and records their indexes. Nothing
    // without a list or a sample.
    void AlignSlicesToSampleStart();
    // Moves the start of every playing loop to its nearer slice and its end
    // to a slice, within the zone's end, then derives the slice loops.
    // Nothing without a list or a sample.
    void SnapLoopsToSlices();
    // Replaces the zone's slices, all but those kept by the user, with the
    // onsets of the sample's level envelope at the sensitivity (0..1), then
    // aligns the slices and snaps the loops. Answers the positions written,
    // 0 when no envelope could be made; a streamed sample gets an empty list.
    int32_t DetectSlices(float sensitivity);
    // Writes the slice timing as a Standard MIDI File: one note per slice
    // interval from firstNote up (at most 127), notes ending gapMs before
    // the next slice, at bpm or, for 0.0, at the tempo that makes the
    // zone's played length one measure. Answers the tempo used; 0.0 with
    // nothing written without a list, a usable length or measure, or when
    // the file cannot be written.
    double ExportSlicesAsMidi(const Path& path, const String& name, int32_t firstNote, int32_t numerator,
                              int32_t denominator, float gapMs, double bpm) const;

    // --- Loop search ---
    // The end for loop loopIndex after its current end whose following
    // 512 frames best resemble those at its start, among the positions at
    // most searchRange frames on where the waveform meets the level at the
    // start; the current end when no room or candidate is left, -1 when a
    // flag is false, the loop index is invalid or there is no sample.
    int32_t FindLoopEnd(bool flagA, bool flagB, int32_t loopIndex, int32_t searchRange) const;

    bool selected = false;
    int32_t zoomScaleX = 1;
    int16_t selectedLoopIdx = -1;
    float zoomScaleY = 1.0f;
    // The wave editor's view of the zone, kept so that the zone reopens as
    // it was left: shown once yet, the zoom at which the whole sample fits
    // (zoomScaleX's upper limit) and the scroll position as fractions of
    // the content's width and height. Not stored.
    uint8_t waveViewInitialised = 0;
    int32_t fitZoomScaleX = 1;
    float waveScrollX = 0.0f;
    float waveScrollY = 0.0f;
    Sample* sample = nullptr;
    SliceSet slices;
    float slicerSens = 0.4f;
    bool isReferenceZone = false;
    // Loops 0..7 and a spare record that stands for no loop.
    SampleLoop loops[LoopCount + 1];
    int32_t sampleStart = 0;
    int32_t sampleEnd = 0;
    int16_t lowVelocity = 0;
    int16_t highVelocity = 0;
    int16_t lowKey = 0;
    int16_t highKey = 0;
    int16_t fadeLowVelo = 0;
    int16_t fadeHighVelo = 0;
    int16_t fadeLowKey = 0;
    int16_t fadeHighKey = 0;
    int16_t rootKey = DefaultRootKey;
    // The zone map's drag keeps the values it started from here: low key,
    // high key, low velocity, high velocity, root key, then the fades at low
    // key, high key, low velocity and high velocity; -1 for a value the drag
    // does not move.
    static constexpr int32_t DragValueCount = 9;
    int16_t dragOrigin[DragValueCount] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
    float zoneVolume = 1.0f;
    float zonePan = 0.0f;
    float zoneTune = 1.0f;
    // The owning group's index in the instrument; -1 only while being built.
    int32_t groupIndex = -1;
    uint16_t version = CurrentVersion;
    // The patch the zone came from marked its sample purged.
    bool loadedPurged = false;
    // The start the wave editor draws; follows sampleStart, but while the
    // start of a streamed or sliced zone is dragged it runs ahead of it.
    int32_t playStart = 0;
    // Loop points snap to nothing (0), zero crossings (1) or crossings of a
    // reference value (2); editor state, not stored.
    int16_t snapMode = 0;
};
