#pragma once
// The system scripts: the sustain pedal, release triggering, key switching,
// the group start criteria, the automatic playback of slice groups, the
// standard controllers and the transposition are not native code but
// scripts written for each instrument from its settings and compiled like a
// user's script into script slots 5, 6 and 7.

#include "engine/model/GroupSettings.h"

#include <cstdint>
#include <string>
#include <vector>

// What the generator reads of one group.
struct SystemScriptGroup {
    bool releaseTrigger = false;
    bool releaseTriggerNoteMonophonic = false;
    // A slice-machine group whose slices the script plays (no auto-play).
    bool playsSlices = false;
    StartCriteria criteria[StartCriteriaCount] = {};
    // The group's reference zone, or -1.
    int32_t referenceZone = -1;
};

// What the generator reads of the instrument.
struct SystemScriptSettings {
    int32_t transpose = 0;
    int32_t defaultKeyKeySwitch = 0;
    int32_t cc64Mode = 0;
    bool useStdCC_7_10 = false;
    bool useStdCC_120_123 = false;
    int32_t cc7MaxVolume = 0;
    std::vector<SystemScriptGroup> groups;
};

// The sources of slots 5, 6 and 7 in that order; a slot for which nothing is
// generated gets the empty text.
struct SystemScriptSources {
    std::string slot5, slot6, slot7;
};

SystemScriptSources GenerateSystemScriptSources(const SystemScriptSettings& settings);
