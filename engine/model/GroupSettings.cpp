/*
 * Fills the group's settings records with their starting values. The structs have no initialisers
 * of their own, so their fields are indeterminate until SetDefaults has run; each one therefore
 * writes every field, and a field added to a struct needs a line here too.
 */
#include "engine/model/GroupSettings.h"

void PlaybackMode::SetDefaults()
{
    type = PlaybackSampler;
    smooth = 1.0f;
    speed = 1.0f;
    noteValue_speed.SetDefaults(true);
    hiQuality = 1;
    dcFilter = 0;
    formantShift = 1.0f;
    grainLength = 6.0f;
    legato = 0;
    sliceAttack = 3.0f;
    sliceRelease = 12.5f;
    sliceAutoPlay = 1;
    transientCopy = 0;
    transientSize = 2048;
    analysisGrainSize = 0;
    version = CurrentVersion;
}

void StartCriteria::SetDefaults()
{
    mode = StartCriteriaNone;
    key_min = 24;
    key_max = 24;
    controller = 1;
    cc_min = 0;
    cc_max = 64;
    // Zone and slice indexes start at 0, so -1 stands for none.
    sliceZoneIdx = -1;
    sliceZoneSliceIdx = -1;
    sequencerOnly = 0;
    cycleClass = 0;
    nextCriteria = 0;
    version = CurrentVersion;
}

void PlayPosOffset::SetDefaults()
{
    snapToZero = 0;
    offset = 0.0f;
    noteValue_offset.SetDefaults(true);
    version = CurrentVersion;
}

void LoopOffset::SetDefaults()
{
    snapToZero = 0;
    offsetLoopStart = 0.0f;
    offsetLoopLength = 0.0f;
    noteValue_offsetLoopStart.SetDefaults(true);
    noteValue_offsetLoopLength.SetDefaults(true);
    version = CurrentVersion;
}
