/*
 * Moves zones and groups between the model and the clipboard holder. On copy, AddGroupImage
 * answers an index that the caller hands to AddZoneRecord for the group's zones, and a zone's
 * slices follow a header naming its record; these links are plain positions in the vectors, so the
 * elements must keep their order. On paste, the Apply methods write into a zone or group the
 * caller has already created. They need an index inside the holder and a well-formed slice stream,
 * which AddZoneRecord builds and the block reader checks.
 */
#include "engine/editing/ClipboardContents.h"

#include "engine/model/Group.h"
#include "engine/model/GroupSubRecords.h"
#include "engine/model/Zone.h"
#include "gp/src/Paths/Path.h"
#include "samples/core/Sample.h"

#include <algorithm>
#include <cstring>

namespace {

// Fills a fixed field: at most size - 1 bytes are copied over zeros, so the text stays terminated
// and no old bytes remain behind it. A 320-byte field takes 319 bytes of text; a null text leaves
// it empty.
void CopyText(char* field, size_t size, const char* text)
{
    std::memset(field, 0, size);
    if (text != nullptr)
        std::memcpy(field, text, strnlen(text, size - 1));
}

// An internal modulator at its defaults, with no targets, as an unused
// image slot holds it.
void PrepareIntMod(IntMod& mod)
{
    mod.kind = IntModFree;
    mod.modIdx = -1;
    mod.SetDefaults();
    mod.version = IntMod::CurrentVersion;
}

void PrepareExtMod(ExtMod& mod)
{
    mod.SetDefaults();
    mod.version = ExtMod::CurrentVersion;
    std::fill(std::begin(mod.modTable), std::end(mod.modTable), 0.0f);
    std::fill(std::begin(mod.modTableNodes), std::end(mod.modTableNodes), 0u);
}

} // namespace

ZoneClipRecord::ZoneClipRecord()
{
    for (SampleLoop& loop : loops)
        loop.SetDefaults();
}

// AddGroupImage fills in just the used effects and modulators, so the values set here are what the
// remaining slots of a copied image hold.
GroupClipImage::GroupClipImage()
{
    for (StartCriteria& criteria : startCriteria)
        criteria.SetDefaults();
    playPosOffset.SetDefaults();
    loopOffset.SetDefaults();
    for (EffectSlot& slot : effects)
        slot.SetDefaults();
    for (IntMod& mod : intMods)
        PrepareIntMod(mod);
    for (ExtMod& mod : extMods)
        PrepareExtMod(mod);
    playbackMode.SetDefaults();
}

void ClipboardContents::Clear()
{
    zoneRecords.clear();
    sliceEntries.clear();
    groupImages.clear();
}

void ClipboardContents::AddZoneRecord(const Zone& zone, int32_t groupImageIndex)
{
    // The zone must have a sample, since it is dereferenced at once; the copy functions pass over
    // zones without one.
    const Sample& sample = *zone.sample;
    auto record = std::make_unique<ZoneClipRecord>();
    record->groupImageIndex = groupImageIndex;
    String location = sample.filePath.ToStoredText();
    CopyText(record->location, sizeof record->location, location.Text());
    record->sampleStart = zone.sampleStart;
    record->sampleEnd = zone.sampleEnd;
    record->lowKey = zone.lowKey;
    record->highKey = zone.highKey;
    record->lowVelocity = zone.lowVelocity;
    record->highVelocity = zone.highVelocity;
    record->rootKey = zone.rootKey;
    record->fadeLowVelo = zone.fadeLowVelo;
    record->fadeHighVelo = zone.fadeHighVelo;
    record->fadeLowKey = zone.fadeLowKey;
    record->fadeHighKey = zone.fadeHighKey;
    record->zoneVolume = zone.zoneVolume;
    record->zonePan = zone.zonePan;
    record->zoneTune = zone.zoneTune;
    record->frameCount = sample.frameCount;
    std::copy(zone.loops, zone.loops + ZoneClipRecord::LoopCount, record->loops);
    // Taken before the push, so it is the position the record is about to get, and the slice
    // header below names it.
    const int32_t index = int32_t(zoneRecords.size());
    zoneRecords.push_back(std::move(record));

    const SliceList& slices = zone.slices.markers;
    // A zone without a list adds no entries, whereas an existing empty list adds the header
    // {index, 0}. ApplyZoneRecord keeps the two apart: without a header it leaves the zone's list
    // alone, with a count of 0 it resets it.
    if (!slices.Exists())
        return;
    const int32_t count = slices.GetCount();
    sliceEntries.push_back({index, count});
    for (int32_t k = 0; k < count; ++k)
        sliceEntries.push_back({slices.GetPosition(k), int32_t(slices.GetValue(k))});
}

int32_t ClipboardContents::AddGroupImage(const Group& group)
{
    auto image = std::make_unique<GroupClipImage>();
    CopyText(image->name, sizeof image->name, group.name.Text());
    image->midiChannel = int8_t(group.midiChannel);
    image->outputChannel = int8_t(group.outputMask);
    image->voiceGroup = group.voiceGroup;
    image->volume = group.volume;
    image->pan = group.pan;
    image->tune = group.tune;
    image->keyTracking = group.keyTracking != 0;
    image->reverse = group.reverse != 0;
    image->releaseTrigger = group.releaseTrigger != 0;
    image->releaseTriggerNoteMonophonic = group.releaseTriggerNoteMonophonic != 0;
    image->rlsTrigCounter = group.rlsTrigCounter;
    image->playbackMode = group.playbackMode;
    image->playPosOffset = group.playPosOffset;
    image->loopOffset = group.loopOffset;
    std::copy(group.startCriteria, group.startCriteria + StartCriteriaCount, image->startCriteria);
    for (int32_t s = 0; s < GroupClipImage::InsertCount; ++s) {
        const EffectSlot* slot = group.GetInsertEffect(s);
        if (slot != nullptr && !slot->IsEmpty())
            image->effects[s].CopyValues(*slot);
    }
    for (int32_t m = 0; m < GroupClipImage::IntModCount; ++m) {
        const IntMod* mod = group.GetIntMod(m);
        if (mod == nullptr || !mod->IsUsed())
            continue;
        image->intMods[m].CopyBody(*mod);
        image->intMods[m].version = mod->version;
        // ApplyGroupImage does not copy this name back; PasteGroups calls UpdateName on the used
        // internal modulators instead.
        CopyText(image->intModNames[m], GroupClipImage::ModulatorNameSize, mod->name.Text());
    }
    for (int32_t m = 0; m < GroupClipImage::ExtModCount; ++m) {
        const ExtMod* mod = group.GetExtMod(m);
        if (mod == nullptr || !mod->IsUsed())
            continue;
        image->extMods[m].CopyBody(*mod);
        image->extMods[m].version = mod->version;
        CopyText(image->extModNames[m], GroupClipImage::ModulatorNameSize, mod->name.Text());
    }
    groupImages.push_back(std::move(image));
    // The position of the image just added, which the zones copied next store as groupImageIndex.
    return int32_t(groupImages.size()) - 1;
}

void ClipboardContents::ApplyZoneRecord(int32_t i, Zone& zone) const
{
    const ZoneClipRecord& record = *zoneRecords[size_t(i)];
    zone.lowKey = record.lowKey;
    zone.highKey = record.highKey;
    zone.lowVelocity = record.lowVelocity;
    zone.highVelocity = record.highVelocity;
    zone.rootKey = record.rootKey;
    zone.fadeLowVelo = record.fadeLowVelo;
    zone.fadeHighVelo = record.fadeHighVelo;
    zone.fadeLowKey = record.fadeLowKey;
    zone.fadeHighKey = record.fadeHighKey;
    zone.zoneVolume = record.zoneVolume;
    zone.zonePan = record.zonePan;
    zone.zoneTune = record.zoneTune;
    std::copy(record.loops, record.loops + ZoneClipRecord::LoopCount, zone.loops);
    // The file at the stored location may be another, shorter one by now:
    // the range and the playing loops are held inside the sample that was
    // loaded, as a patch load holds them.
    zone.sampleStart = record.sampleStart;
    zone.sampleEnd = record.sampleEnd;
    // Both raw bounds are in place before either setter runs, so SetSampleStart finds the record's
    // end there and not the zone's former one.
    zone.SetSampleStart(record.sampleStart);
    zone.SetSampleEnd(record.sampleEnd);
    if (zone.sample != nullptr)
        for (SampleLoop& loop : zone.loops)
            loop.ClampToLength(zone.sample->frameCount);

    // Steps from header to header, since a slice's position could equal i by chance. Looking for
    // record 1 in {0,2} {0,f} {500,f} {1,1} {250,f}, e goes from 0 by 1 + 2 to 3, and the slice is
    // read from e + 1 = 4.
    for (size_t e = 0; e < sliceEntries.size(); e += 1 + size_t(sliceEntries[e].second)) {
        if (sliceEntries[e].first != i)
            continue;
        const int32_t count = sliceEntries[e].second;
        SliceList& list = zone.slices.markers;
        // The list is set up for the frame count at copy time, against which the positions were
        // taken, not for the sample now loaded. When Reset fails, the fields and loops set above
        // stay, and the aligning and snapping below are skipped.
        if (!list.Reset(count, record.frameCount))
            return;
        for (int32_t k = 0; k < count; ++k) {
            list.SetSlicePosition(k, sliceEntries[e + 1 + size_t(k)].first);
            list.SetSliceFlags(k, uint32_t(sliceEntries[e + 1 + size_t(k)].second));
        }
        // The slices played from and to are found as a patch load finds
        // them; a copied list already holds its boundaries, so none moves.
        zone.AlignSlicesToSampleStart();
        zone.SnapLoopsToSlices();
        return;
    }
}

void ClipboardContents::ApplyGroupImage(int32_t k, Group& group) const
{
    const GroupClipImage& image = *groupImages[size_t(k)];
    group.name = String(image.name);
    group.midiChannel = image.midiChannel;
    group.outputMask = image.outputChannel;
    group.voiceGroup = image.voiceGroup;
    group.volume = image.volume;
    group.pan = image.pan;
    group.tune = image.tune;
    // A non-zero flag became true in AddGroupImage and returns here as 1, whatever its former
    // value.
    group.keyTracking = image.keyTracking ? 1 : 0;
    group.reverse = image.reverse ? 1 : 0;
    group.releaseTrigger = image.releaseTrigger ? 1 : 0;
    group.releaseTriggerNoteMonophonic = image.releaseTriggerNoteMonophonic ? 1 : 0;
    group.rlsTrigCounter = image.rlsTrigCounter;
    group.playbackMode = image.playbackMode;
    group.playPosOffset = image.playPosOffset;
    group.loopOffset = image.loopOffset;
    std::copy(image.startCriteria, image.startCriteria + StartCriteriaCount, group.startCriteria);
    for (int32_t s = 0; s < GroupClipImage::InsertCount; ++s) {
        // An empty image slot leaves the group's slot as it is instead of emptying it, so the
        // result matches the copied group only when the target is fresh, like the one PasteGroups
        // adds before each call.
        if (image.effects[s].IsEmpty())
            continue;
        if (EffectSlot* slot = ProvideEffectSlot(group.insertFx[s]))
            slot->CopyValues(image.effects[s]);
    }
    for (int32_t m = 0; m < GroupClipImage::IntModCount; ++m) {
        if (!image.intMods[m].IsUsed())
            continue;
        // A null answer skips this modulator alone; the rest of the image is still applied. Slot
        // numbers are kept, so a modulator from slot 5 returns to slot 5 even when lower slots are
        // unused.
        if (IntMod* mod = ProvideIntMod(group.intMods[m]))
            mod->CopyBody(image.intMods[m]);
    }
    for (int32_t m = 0; m < GroupClipImage::ExtModCount; ++m) {
        if (!image.extMods[m].IsUsed())
            continue;
        if (ExtMod* mod = ProvideExtMod(group.extMods[m]))
            mod->CopyBody(image.extMods[m]);
    }
}
