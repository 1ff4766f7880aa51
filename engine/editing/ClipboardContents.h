#pragma once
// What zone and group copy and paste carry between instruments, plug-in
// instances and processes: zone records (the zone's fields and its sample's
// stored location), the slice entries of the copied zones' slice lists and
// group images (a group's settings and modules without its zones). A holder
// lives for one copy or paste; the clipboard blocks are built from it and
// read back into it (ClipboardBlocks.h).

#include "effects/convolution/ConvolutionSettings.h"
#include "engine/modules/EffectSlot.h"
#include "engine/model/GroupSettings.h"
#include "engine/modules/ModulatorRecords.h"
#include "samples/core/SampleLoop.h"

#include <cstdint>
#include <memory>
#include <vector>

class Group;
class Zone;

struct ZoneClipRecord {
    static constexpr int32_t LocationSize = 320;
    static constexpr int32_t LoopCount = 8;

    ZoneClipRecord();

    // The index of the zone's group among the group images of a group
    // block; -1 in a zone block.
    int32_t groupImageIndex = -1;
    // The sample's stored location, zero-terminated.
    char location[LocationSize] = {};
    int32_t sampleStart = 0;
    int32_t sampleEnd = 0;
    int16_t lowKey = 0;
    int16_t highKey = 0;
    int16_t lowVelocity = 0;
    int16_t highVelocity = 0;
    int16_t rootKey = 0;
    int16_t fadeLowVelo = 0;
    int16_t fadeHighVelo = 0;
    int16_t fadeLowKey = 0;
    int16_t fadeHighKey = 0;
    float zoneVolume = 1.0f;
    float zonePan = 0.0f;
    float zoneTune = 1.0f;
    // The sample's frame count at copy time: the frame count the pasted
    // zone's slice list refers to.
    int32_t frameCount = 0;
    SampleLoop loops[LoopCount];
};

// In the slice stream, a header {record index, slice count} followed by
// that many slices {position, flags}.
struct ClipSliceEntry {
    int32_t first = 0;
    int32_t second = 0;
};

struct GroupClipImage {
    static constexpr int32_t NameSize = 320;
    static constexpr int32_t ModulatorNameSize = 64;
    static constexpr int32_t InsertCount = 8;
    static constexpr int32_t IntModCount = 16;
    static constexpr int32_t ExtModCount = 32;

    // Offsets and records at their defaults, empty effect slots, modulators
    // at their defaults with no targets.
    GroupClipImage();
    GroupClipImage(const GroupClipImage&) = delete;
    GroupClipImage& operator=(const GroupClipImage&) = delete;

    char name[NameSize] = {};
    int8_t midiChannel = 0;
    int8_t outputChannel = -1;
    int32_t voiceGroup = -1;
    float volume = 1.0f;
    float pan = 0.0f;
    float tune = 1.0f;
    bool keyTracking = true;
    bool reverse = false;
    bool releaseTrigger = false;
    bool releaseTriggerNoteMonophonic = false;
    int32_t rlsTrigCounter = 0;
    StartCriteria startCriteria[StartCriteriaCount];
    PlayPosOffset playPosOffset;
    LoopOffset loopOffset;
    EffectSlot effects[InsertCount];
    IntMod intMods[IntModCount];
    char intModNames[IntModCount][ModulatorNameSize] = {};
    ExtMod extMods[ExtModCount];
    char extModNames[ExtModCount][ModulatorNameSize] = {};
    PlaybackMode playbackMode;
};

class ClipboardContents {
public:
    std::vector<std::unique_ptr<ZoneClipRecord>> zoneRecords;
    std::vector<ClipSliceEntry> sliceEntries;
    std::vector<std::unique_ptr<GroupClipImage>> groupImages;

    void Clear();
    // Appends the record of a zone with a sample, and its slices when the
    // zone's slice list exists.
    void AddZoneRecord(const Zone& zone, int32_t groupImageIndex);
    // Appends the image of a group; answers its index.
    int32_t AddGroupImage(const Group& group);
    // Writes record i and its slices into a zone whose sample is loaded;
    // positions are held inside the sample as loading holds them.
    void ApplyZoneRecord(int32_t i, Zone& zone) const;
    // Writes image k into a group (what Group copies of its image: its
    // settings and the used effect slots and modulators; records the heap
    // cannot give are left out).
    void ApplyGroupImage(int32_t k, Group& group) const;
};
