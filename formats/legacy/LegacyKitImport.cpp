// A drum kit read into one instrument: the kit's opening and end, and each
// sample layer of a slot as a zone of the slot's group (or, in a scan, as a
// sample file to list).
#include "formats/legacy/KitSlotSettings.h"
#include "formats/legacy/LegacyPatchLoader.h"

#include "engine/core/Engine.h"
#include "engine/model/Group.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentRack.h"
#include "engine/model/InstrumentSlot.h"
#include "engine/model/ValueRanges.h"
#include "engine/model/Zone.h"
#include "gp/src/Files/FileSystemFunctions.h"
#include "gp/src/Text/String.h"
#include "samples/core/Sample.h"
#include "VantrelUI/base/Dialogs/MessageBoxes.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <string>

namespace {

constexpr uint16_t OldestKitVersion = 0x303;
constexpr const char* OldKitQuestion =
    "WARNING: this patch is from an unsupported PERCIVO version!\nTry to import anyway?";
constexpr const char* EmptyKitMessage = "ERROR: the loaded instrument contains no groups!\ncreating default group";
constexpr const char* SampleFolderSuffix = " Samples";
// Loops shorter than this play nothing.
constexpr int32_t ShortestFxLoop = 4;
// A count from here on means endless.
constexpr int32_t EndlessFxLoopCount = 127;

int16_t MidiValue(int32_t value) { return int16_t(std::clamp(value, 0, 127)); }

} // namespace

void LegacyPatchLoader::BeginKit(bool volumeGiven)
{
    if (aborted_ || scanOnly_)
        return;
    currentAddress_ = -1;
    kitVersion_ = store_.PopVersion();
    std::string volume = volumeGiven ? store_.PopString() : "1.0f";
    std::string name = store_.PopString();
    // An older kit is imported only when the user agrees.
    constexpr uint8_t QuestionStyle = MessageButtonsOkCancel | MessageIconStop;
    if (kitVersion_ < OldestKitVersion && ShowMessageBox(OldKitQuestion, QuestionStyle, 0) != 1)
        return;
    const int32_t address = targetAddress_ >= 0 && targetAddress_ < OutputSectionAddress ? targetAddress_ : 0;
    engine_.rack.CreateInstrument(address, false);
    Instrument* instrument = engine_.rack.GetInstrument(address);
    if (instrument == nullptr)
        return;
    currentAddress_ = address;
    createdAddresses_.push_back(address);
    instrument->name = String(name.c_str());
    instrument->volume = VolumeRange.Hold(KitFloat(ReadKitReal(volume.c_str())));
    currentGroup_ = -1;
}

void LegacyPatchLoader::EndKit()
{
    if (scanOnly_)
        return;
    if (aborted_ && currentAddress_ >= 0) {
        engine_.rack.RemoveInstrument(currentAddress_, false);
        currentAddress_ = -1;
    }
    if (Instrument* instrument = CurrentInstrument()) {
        if (instrument->groups.empty()) {
            ShowMessageBox(EmptyKitMessage, MessageButtonsOk | MessageIconStop, 0);
            instrument->EnsureGroup();
        }
        instrument->UpdateMidiChannelMask();
        instrument->EnsureSelectedGroup();
        // The slot's output reshapes every instrument of the slot, which
        // another thread's chain rebuild reshapes too.
        std::lock_guard<std::recursive_mutex> rebuilding(engine_.rebuildMutex);
        if (InstrumentSlot* slot = engine_.rack.GetSlot(currentAddress_ / InstrumentRack::ProgramCount))
            slot->SetOutput(slot->currentOutput, true);
    }
    kitVersion_ = 0;
    currentAddress_ = -1;
    currentGroup_ = -1;
}

void LegacyPatchLoader::AddKitLayer()
{
    ApplyKitLayer();
    // Nothing the layer made is referred to again.
    store_.Release();
}

void LegacyPatchLoader::ApplyKitLayer()
{
    if (aborted_)
        return;
    const float layerVolume = KitFloat(ReadKitReal(store_.PopString()));
    const int32_t highVelocity = ReadKitInteger(store_.PopString());
    const int32_t lowVelocity = ReadKitInteger(store_.PopString());
    const char* file = store_.PopString();
    // An empty name names no sample (else the kit's sample folder itself).
    if (*file == 0)
        return;
    Path path;
    path.SetFromText(String(file), WindowsSeparators);
    if (!path.IsAbsolute()) {
        Path relative = path;
        path = patchFolder_;
        std::string folder = std::string(patchName_.Text() != nullptr ? patchName_.Text() : "") + SampleFolderSuffix;
        path.Append(Path::ConstructFromText(String(folder.c_str()), true));
        path.Append(relative);
    }
    path.Normalize();
    if (scanOnly_) {
        if (scanList_ != nullptr && PathExists(path) == !scanMissing_)
            scanList_->push_back(path);
        return;
    }
    Instrument* instrument = CurrentInstrument();
    Group* group = CurrentGroup();
    if (group == nullptr || kit_ == nullptr)
        return;
    // A full instrument refuses the zone before its sample is loaded.
    const int32_t z = instrument->AddZone(currentGroup_);
    if (z < 0)
        return;
    const int32_t loaded = engine_.LoadZoneSample(currentAddress_, z, path, patchFolder_, false, false, false);
    if (loaded == ZoneSampleStop)
        SetAborted();
    Zone* zone = instrument->GetZone(z);
    if (loaded != ZoneSampleLoaded || zone == nullptr || zone->sample == nullptr) {
        instrument->RemoveZone(z);
        return;
    }
    ShapeKitZone(*group, *zone, lowVelocity, highVelocity, layerVolume);
}

void LegacyPatchLoader::ShapeKitZone(Group& group, Zone& zone, int32_t lowVelocity, int32_t highVelocity,
                                     float layerVolume)
{
    const KitSlotSettings& slot = kit_->settings;
    zone.lowVelocity = MidiValue(lowVelocity);
    zone.highVelocity = MidiValue(highVelocity);
    zone.lowKey = MidiValue(slot.lowKey);
    zone.highKey = MidiValue(slot.highKey);
    zone.rootKey = MidiValue(slot.rootKey);
    zone.zoneVolume = ZoneVolumeRange.Hold(layerVolume * slot.volume);
    // The kit's pan runs 0..1 from right to left; the zone's is centred.
    zone.zonePan = PanRange.Hold(1.0f - 2.0f * slot.pan);
    zone.zoneTune = ZoneTuneRange.Hold(slot.pitch);
    if (slot.clearFileLoops)
        for (SampleLoop& loop : zone.loops)
            loop.SetDefaults();
    // The slot counts its start and fx loop in frames of the sample file.
    const int32_t frames = zone.sample->frameCount;
    const int32_t fileFrames = zone.FilePosition(frames);
    group.playPosOffset.offset = fileFrames > 0 ? float(slot.sampleStart) / float(fileFrames) : 0.0f;
    HoldOffsetValues(group.playPosOffset);
    // A loop cannot start before the sample: such a loop is not set.
    if (slot.fxLoopLength >= ShortestFxLoop && slot.fxLoopCount > 0 && slot.fxLoopStart >= 0) {
        SampleLoop& loop = zone.loops[1];
        loop.alternatingLoop = false;
        loop.mode = SampleLoopUntilEnd;
        loop.changed = 1;
        loop.loopTuning = 1.0f;
        loop.version = 0;
        loop.loopCount = slot.fxLoopCount < EndlessFxLoopCount ? slot.fxLoopCount : 0;
        loop.loopStart = zone.StoredPosition(slot.fxLoopStart);
        loop.loopLength = zone.StoredPosition(slot.fxLoopLength);
        loop.xfadeLength = 0;
        // Voices read no further than the sample.
        loop.ClampToLength(frames);
    }
    if (std::none_of(zone.loops, zone.loops + Zone::LoopCount, [](const SampleLoop& loop) { return loop.mode > 2; })) {
        SampleLoop& loop = zone.loops[0];
        loop.SetDefaults();
        loop.loopLength = 1;
        loop.mode = SampleLoopOneShot;
        loop.changed = 1;
    }
    group.PreparePlayPosOffset(slot.snapStartToZero, zone.sample);
    group.PrepareLoopOffset(slot.snapLoopOffset, zone.sample);
}
