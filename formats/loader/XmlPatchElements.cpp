// What the loader does with the document, as the parser reports it: while
// the document is checked each call is recorded (or, past the record limit,
// dropped), and when the record is replayed (or the document read again)
// the loader keeps the list contexts, handles the heads and closing
// tags of the multi, rack slots, instruments, groups and zones, hands each
// finished element to its reader, reports the progress of long loads and
// the files a collecting load finds.
#include "engine/core/Engine.h"
#include "engine/model/Group.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentRack.h"
#include "engine/model/InstrumentSlot.h"
#include "engine/core/ProgressReporter.h"
#include "engine/model/Zone.h"
#include "formats/elements/GroupElement.h"
#include "formats/elements/InstrumentElement.h"
#include "formats/elements/MultiElement.h"
#include "formats/elements/PatchPaths.h"
#include "formats/elements/RackSlotElement.h"
#include "formats/elements/VoiceGroupElement.h"
#include "formats/loader/XmlPatchLoader.h"
#include "formats/xml/XmlValues.h"
#include "formats/elements/ZoneElement.h"
#include "gp/src/Files/FileSystemFunctions.h"
#include "samples/core/Sample.h"

#include <cstring>
#include <memory>
#include <mutex>

namespace {

// An instrument's address is slot * ProgramCount + program. With 8 programs to a slot, say, slot 2
// and program 3 give 19, and 19 / 8 leads back to slot 2.
constexpr int32_t ProgramCount = InstrumentRack::ProgramCount;

bool IsRackSlot(int32_t slot) { return slot >= 0 && slot < InstrumentRack::SlotCount; }

} // namespace

// --- Contexts and the current objects ---

void XmlPatchLoader::CountElement(XmlPatchTape::Call call)
{
    // listCounts_ holds one count for each open list, the innermost last. It is kept apart from
    // contextStack, which does not move while the document is only recorded or checked.
    switch (call) {
    case XmlPatchTape::Push: listCounts_.push_back(0); break;
    case XmlPatchTape::Pop:
        // The bottom count stays even when there are more closing tags than opening ones, as
        // back() below needs an entry.
        if (listCounts_.size() > 1)
            listCounts_.pop_back();
        break;
    case XmlPatchTape::EndBank:
    case XmlPatchTape::EndRackSlot:
    case XmlPatchTape::EndInstrument:
    case XmlPatchTape::EndGroup:
    case XmlPatchTape::EndZone: break;
    default:
        // Heads and finished elements count towards the list they stand in. Once the load is
        // stopped the error is not reported again, though calls may still arrive.
        if (++listCounts_.back() > MostElementsInOneList && !Stopped()) {
            ReportParseError("too many elements in one list");
            Stop();
        }
        break;
    }
}

// True tells the calling handler to return at once, since the call was recorded or merely checked;
// false tells it to act. Handlers ask this before anything else, so neither the contexts nor the
// rack change until the document is really applied.
bool XmlPatchLoader::Recorded(XmlPatchTape::Call call, int32_t number, const void* a, const void* b, const void* c,
                              const void* d)
{
    // Replayed calls were already counted when they were recorded.
    if (pass_ != Pass::Replay)
        CountElement(call);
    // At the end of a zone, group, instrument, rack slot or multi nothing
    // read before it is still in use: it has been recorded (copied),
    // applied or checked.
    bool objectEnd = call == XmlPatchTape::EndZone || call == XmlPatchTape::EndGroup ||
        call == XmlPatchTape::EndInstrument || call == XmlPatchTape::EndRackSlot || call == XmlPatchTape::EndBank;
    if (objectEnd && pass_ != Pass::Replay)
        arena.ReleaseFinishedChunks();
    switch (pass_) {
    case Pass::Record:
        // When the record has no more room, all of it is dropped, as half a document could not be
        // replayed. The rest of the document is then only checked, this call included.
        if (!tape_.Add(RecordRoom(), call, number, a, b, c, d)) {
            tape_.Clear();
            pass_ = Pass::Check;
        }
        [[fallthrough]];
    case Pass::Check:
        // Only Apply passes lists the loader owns; the other calls pass texts, which must not be
        // deleted. The tape has its own copy by now, and deleting a null entry does nothing.
        if (call == XmlPatchTape::Apply)
            for (const void* item : {a, b, c, d})
                delete static_cast<XmlAttributeList*>(const_cast<void*>(item));
        return true;
    default: return false;
    }
}

// The record and the parser's arena share one limit. The sizes are unsigned, so the comparison
// comes first: with a limit of 100 and 130 allocated the room is 0, not a huge wrapped number.
std::size_t XmlPatchLoader::RecordRoom() const
{
    return recordLimit_ > arena.Allocated() ? recordLimit_ - arena.Allocated() : 0;
}

// Feeds the recorded calls through the same handlers the parser uses. pass_ must no longer be
// Record or Check here, or the handlers would take the calls for new ones instead of acting on
// them.
void XmlPatchLoader::ReplayRecord()
{
    XmlPatchTape::Played call;
    while (tape_.Next(call)) {
        // The texts come back in the order the handler gave them to Recorded, so x[0] is its first
        // one. A change to that order in a handler has to be made here too.
        const char* const* x = call.texts;
        switch (call.call) {
        case XmlPatchTape::Push: PushContext(call.number); break;
        case XmlPatchTape::Pop: PopContext(); break;
        case XmlPatchTape::BeginBank: BeginBank(x[0], x[1]); break;
        case XmlPatchTape::EndBank: EndBank(); break;
        case XmlPatchTape::BeginRackSlot: BeginRackSlot(x[0], x[1], x[2], x[3]); break;
        case XmlPatchTape::EndRackSlot: EndRackSlot(); break;
        case XmlPatchTape::BeginInstrument: BeginInstrument(x[0], x[1], x[2]); break;
        case XmlPatchTape::EndInstrument: EndInstrument(); break;
        case XmlPatchTape::BeginGroup: BeginGroup(x[0], x[1], x[2]); break;
        case XmlPatchTape::EndGroup: EndGroup(); break;
        case XmlPatchTape::BeginZone: BeginZone(x[0], x[1], x[2]); break;
        case XmlPatchTape::EndZone: EndZone(); break;
        case XmlPatchTape::BeginPreset: BeginPreset(x[0]); break;
        case XmlPatchTape::BeginOutput: BeginOutput(call.number); break;
        // Goes past ApplyElement, which would delete the lists; these belong to the tape.
        case XmlPatchTape::Apply: ApplyLists(call.number, call.lists); break;
        }
    }
    tape_.Clear();
}

// Asked by the heads of the multi, rack slots, instruments, groups and zones. It can set skipRest
// and so end the load, which is why callers test Recorded first: a call that is only being
// recorded must not do that.
bool XmlPatchLoader::TakesHead()
{
    // A collecting load creates no objects but must read on to find the files, so the head is
    // refused without setting skipRest.
    if (collecting)
        return false;
    // A preset holds none of these objects, nor does the output
    // configuration.
    if (loadMode == LoadModulePreset || outputsOfRack_)
        skipRest = true;
    return !skipRest;
}

void XmlPatchLoader::PushContext(int32_t kind)
{
    // Contexts are pushed even after skipRest is set, so that each closing tag still finds its own
    // entry.
    if (!Recorded(XmlPatchTape::Push, kind))
        contextStack.push_back(kind);
}

void XmlPatchLoader::PopContext()
{
    // The bottom context is never popped, so Top() has something to return.
    if (Recorded(XmlPatchTape::Pop) || contextStack.size() <= 1)
        return;
    // Both steps look at the outputs as a whole, so they wait until the list closes.
    if (Top() == ContextOutputs) {
        LimitOutputChannels(engine.rack);
        engine.rack.UpgradeOutputRouting();
    }
    contextStack.pop_back();
}

Instrument* XmlPatchLoader::CurrentInstrument() const { return engine.rack.GetInstrument(currentAddress); }

Group* XmlPatchLoader::CurrentGroup() const
{
    // Looked up anew at each call, from indexes rather than kept pointers. An index of -1 means
    // that no such object is open, and callers test for null.
    Instrument* instrument = CurrentInstrument();
    return instrument != nullptr ? instrument->GetGroup(currentGroup) : nullptr;
}

Zone* XmlPatchLoader::CurrentZone() const
{
    Instrument* instrument = CurrentInstrument();
    return instrument != nullptr ? instrument->GetZone(currentZone) : nullptr;
}

InstrumentSlot* XmlPatchLoader::CurrentSlot() const
{
    // The range is tested here because currentSlot is -1 between slots and for a slot the rack
    // does not have.
    return IsRackSlot(currentSlot) ? engine.rack.GetSlot(currentSlot) : nullptr;
}

// --- Heads and closing tags ---

void XmlPatchLoader::BeginBank(const char* name, const char* version)
{
    if (Recorded(XmlPatchTape::BeginBank, 0, name, version) || !TakesHead())
        return;
    InstrumentRack& rack = engine.rack;
    // Appended slots join the rack as it stands, so its contents, name, version and output
    // channels stay.
    if (!appendSlots) {
        rack.Reset();
        rack.ResetOutputChannels();
        rack.name = String(name);
        StoreXmlVersion(rack.version, version);
    }
    // Nothing is open until its own head has been read.
    currentSlot = currentAddress = currentGroup = currentZone = -1;
}

void XmlPatchLoader::EndBank()
{
    if (Recorded(XmlPatchTape::EndBank) || !TakesClosingTag())
        return;
    engine.rack.SyncOutputs();
    engine.rack.UpdateMuteStates();
}

void XmlPatchLoader::BeginRackSlot(const char* index, const char* name, const char* type, const char* version)
{
    if (Recorded(XmlPatchTape::BeginRackSlot, 0, index, name, type, version) || !TakesHead())
        return;
    // targetAddress means an instrument address when one instrument is loaded, but a slot number
    // when a rack slot is loaded. Only a multi takes the slot from the document.
    switch (loadMode) {
    case LoadInstrument: currentSlot = targetAddress / ProgramCount; break;
    case LoadRackSlot: currentSlot = targetAddress; break;
    case LoadMulti: {
        // Added in 64 bits, as a very large index from the document plus the offset could overflow
        // 32.
        int64_t slot = int64_t(ParseXmlIndex(index)) + (appendSlots ? slotOffset : 0);
        // When appending, a slot past the end of the rack ends the load and slotsOverflow tells
        // why. Without appending, such a slot is passed over and the next ones are still read.
        if (appendSlots && slot >= InstrumentRack::SlotCount) {
            slotsOverflow = true;
            skipRest = true;
            return;
        }
        currentSlot = IsRackSlot(int32_t(slot)) ? int32_t(slot) : -1;
        break;
    }
    default: break;
    }
    // A slot the document names that the rack does not have takes nothing.
    InstrumentSlot* slot = CurrentSlot();
    if (slot != nullptr) {
        // The document's automation objects of the slot replace those it had.
        OV::GP::ScopedLock<OV::GP::CriticalSection> guard(engine.GetEngineLock());
        slot->automation.Clear();
        engine.ClearSlotAutomation(currentSlot);
    }
    // A slot of another type stays current and has lost its automation above, but is neither
    // activated nor named.
    if (slot == nullptr || std::strcmp(type, "multi_program") != 0)
        return;
    engine.rack.ActivateSlot(currentSlot);
    slot->name = String(name);
    StoreXmlVersion(slot->version, version);
}

void XmlPatchLoader::EndRackSlot()
{
    if (Recorded(XmlPatchTape::EndRackSlot) || !TakesClosingTag())
        return;
    currentSlot = -1;
}

void XmlPatchLoader::BeginInstrument(const char* index, const char* name, const char* version)
{
    if (Recorded(XmlPatchTape::BeginInstrument, 0, index, name, version) || !TakesHead())
        return;
    // These two start again with each instrument, while instrumentsStarted runs through the whole
    // load; UpdateProgress works with both kinds.
    zonesRemoved = false;
    bytesLoaded = 0.0;
    ++instrumentsStarted;
    if (loadMode == LoadInstrument) {
        currentAddress = targetAddress;
    } else if (loadMode == LoadMulti || loadMode == LoadRackSlot) {
        int32_t program = ParseXmlIndex(index);
        // IsRackSlot is needed as well as the program's range: with currentSlot at -1 the sum
        // below could still come out as a number that looks like an address.
        bool valid = program >= 0 && program < ProgramCount && IsRackSlot(currentSlot);
        currentAddress = valid ? currentSlot * ProgramCount + program : -1;
    }
    engine.rack.CreateInstrument(currentAddress, true);
    // Looked up again to learn whether the instrument exists. If not, the address goes back to -1
    // and the groups and zones that follow find no instrument to join.
    Instrument* instrument = CurrentInstrument();
    if (instrument == nullptr) {
        currentAddress = -1;
        return;
    }
    instrument->name = String(name);
    StoreXmlVersion(instrument->version, version);
}

void XmlPatchLoader::EndInstrument()
{
    if (Recorded(XmlPatchTape::EndInstrument) || !TakesClosingTag())
        return;
    Instrument* instrument = CurrentInstrument();
    if (instrument == nullptr) {
        currentAddress = -1;
        return;
    }
    // The groups' running objects come from their records; the voice memory
    // is sized once for all of them.
    for (Group* group : instrument->groups) {
        group->PruneAutomation();
        // BeginGroup set this to 1, and it held while the group's elements and the instrument's
        // zones were read. It is lifted before the stored routing is completed.
        group->routingResetSuppressed = 0;
        group->CompleteStoredRouting();
        group->RebuildDspObjects(false);
    }
    // Comes after the loop because the size depends on the objects of all the groups.
    engine.ResizeVoiceModuleHeap();
    instrument->EnsureSelectedGroup();
    instrument->PruneAutomation();
    {
        // The slot's output reshapes every instrument of the slot, which
        // another thread's chain rebuild (an insert edit, the worker's)
        // reshapes too.
        std::lock_guard<std::recursive_mutex> rebuilding(engine.rebuildMutex);
        InstrumentSlot* slot = engine.rack.GetSlot(currentAddress / ProgramCount);
        // Sets the output the slot already has; the call is made for the rebuilding that comes
        // with it.
        slot->SetOutput(slot->currentOutput, true);
        instrument->RebuildInsertEffects(false);
        instrument->RebuildSendEffects(false);
    }
    // A selection may point at a zone that is gone. With 5 zones the last index is 4, so a
    // masterZoneIdx of 5 drops the selection, as does any zone EndZone took out.
    if (instrument->zones.capacity() > 0 && (instrument->masterZoneIdx >= instrument->GetZoneCount() || zonesRemoved))
        engine.DeselectZones(currentAddress);
    currentAddress = -1;
}

void XmlPatchLoader::BeginGroup(const char* index, const char* name, const char* version)
{
    if (Recorded(XmlPatchTape::BeginGroup, 0, index, name, version) || !TakesHead())
        return;
    Instrument* instrument = CurrentInstrument();
    // The document's index is not used: the group gets the number AddGroup returns, or -1 without
    // an instrument, and then CurrentGroup gives null.
    currentGroup = instrument != nullptr ? instrument->AddGroup(-1) : -1;
    Group* group = CurrentGroup();
    if (group == nullptr)
        return;
    // Set before any of the group's elements are read and lifted in EndInstrument, not in
    // EndGroup, so it covers the zones that follow the groups as well.
    group->routingResetSuppressed = 1;
    group->name = String(name);
    StoreXmlVersion(group->version, version);
}

void XmlPatchLoader::EndGroup()
{
    if (Recorded(XmlPatchTape::EndGroup) || !TakesClosingTag())
        return;
    currentGroup = -1;
}

void XmlPatchLoader::BeginZone(const char* index, const char* groupIdx, const char* version)
{
    if (Recorded(XmlPatchTape::BeginZone, 0, index, groupIdx, version) || !TakesHead())
        return;
    Instrument* instrument = CurrentInstrument();
    // The zone's own index is ignored too, but groupIdx is used: it ties the zone to its group.
    currentZone = instrument != nullptr ? instrument->AddZone(ParseXmlIndex(groupIdx)) : -1;
    if (Zone* zone = CurrentZone())
        StoreXmlVersion(zone->version, version);
}

void XmlPatchLoader::EndZone()
{
    if (Recorded(XmlPatchTape::EndZone) || !TakesClosingTag())
        return;
    Zone* zone = CurrentZone();
    if (zone != nullptr) {
        // Must come before the removal below, as it reads the zone and may ask the user whether to
        // cancel.
        UpdateProgress(*zone);
        // A zone whose sample did not load is taken out again. The instrument cannot be null here,
        // since CurrentZone found the zone through it.
        if (zone->sample == nullptr) {
            CurrentInstrument()->RemoveZone(currentZone);
            // Remembered for EndInstrument, which then drops the zone selection.
            zonesRemoved = true;
        }
    }
    currentZone = -1;
}

void XmlPatchLoader::BeginPreset(const char* version)
{
    if (Recorded(XmlPatchTape::BeginPreset, 0, version) || collecting)
        return;
    // The counterpart of TakesHead: there a module preset load refuses other objects, here other
    // loads refuse a preset.
    if (loadMode != LoadModulePreset)
        skipRest = true;
}

void XmlPatchLoader::BeginOutput(int32_t index)
{
    // Stored without a range check; ApplyLists and ApplyEffect test what GetOutput returns for it.
    if (!Recorded(XmlPatchTape::BeginOutput, index))
        currentOutput = index;
}

// --- Finished elements ---

void XmlPatchLoader::ApplyElement(int32_t kind, XmlAttributeList* list1, XmlAttributeList* list2,
                                  XmlAttributeList* list3, XmlAttributeList* list4)
{
    // Recorded has already deleted the lists when it returns true, so ownership may only be taken
    // after this test.
    if (Recorded(XmlPatchTape::Apply, kind, list1, list2, list3, list4))
        return;
    // Frees the lists however ApplyLists returns.
    std::unique_ptr<XmlAttributeList> owned[] = {
        std::unique_ptr<XmlAttributeList>(list1), std::unique_ptr<XmlAttributeList>(list2),
        std::unique_ptr<XmlAttributeList>(list3), std::unique_ptr<XmlAttributeList>(list4)};
    XmlAttributeList* const lists[] = {list1, list2, list3, list4};
    ApplyLists(kind, lists);
}

void XmlPatchLoader::ApplyLists(int32_t kind, XmlAttributeList* const* lists)
{
    XmlAttributeList* const list1 = lists[0];
    XmlAttributeList* const list2 = lists[1];
    // Once skipRest is set, the remaining elements still arrive but have no effect.
    if (skipRest || list1 == nullptr)
        return;
    const XmlAttributeList& list = *list1;
    // Only elements that can name a file matter here, and the instrument's parameters also give
    // the library id with which its samples and effects are resolved. Other kinds are dropped.
    if (collecting) {
        if (kind == ElementParameters && Top() == ContextInstrument)
            CollectParameters(list);
        else if (kind == ElementSample)
            CollectSample(list);
        else if (kind == ElementEffect && list2 != nullptr)
            CollectEffect(list, *list2);
        return;
    }
    if (!PresetTakes(kind))
        return;
    switch (kind) {
    case ElementParameters: ApplyParameters(list); break;
    case ElementVoiceGroup: ApplyVoiceGroup(list); break;
    case ElementLoop:
        // Takes effect only inside an open zone and for a loop number the zone has.
        if (Zone* zone = CurrentZone())
            if (SampleLoop* loop = zone->GetLoop(list.tag))
                ReadXml(*loop, list);
        break;
    case ElementSample: ApplySample(list); break;
    case ElementEffect:
        if (list2 != nullptr)
            ApplyEffect(list, *list2);
        break;
    case ElementSlices:
        if (Zone* zone = CurrentZone())
            ReadXmlSlices(*zone, list);
        break;
    case ElementOutput:
        if (Top() == ContextOutputs && !appendSlots)
            if (EngineOutputChannel* output = engine.rack.GetOutput(currentOutput))
                ReadXml(*output, list);
        break;
    // These get the whole array, because a modulator is spread over up to three lists.
    case ElementIntMod:
    case ElementExtMod:
    case ElementPresetModTable:
    case ElementPlaybackMode:
    case ElementStartCriteria:
    case ElementPlayPosOffset:
    case ElementLoopOffset: ApplyGroupModule(kind, lists); break;
    case ElementAutomation:
        if (Top() == ContextAutomation)
            ApplyAutomation(list);
        break;
    case ElementScript:
        if (Top() == ContextScripts)
            ApplyScript(list);
        break;
    default:
        break;
    }
}

void XmlPatchLoader::ApplyParameters(const XmlAttributeList& list)
{
    InstrumentRack& rack = engine.rack;
    switch (Top()) {
    case ContextBank:
        if (!appendSlots) {
            ReadXmlParameters(rack, list);
            // Taken from the rack only after its parameters were read, which is what sets it.
            bankLibraryId = rack.libraryID;
        }
        break;
    case ContextRackSlot:
        if (InstrumentSlot* slot = CurrentSlot()) {
            ReadXmlParameters(*slot, list);
            slotLibraryId = slot->libraryID;
        }
        break;
    case ContextInstrument:
        if (Instrument* instrument = CurrentInstrument()) {
            ReadXmlParameters(*instrument, list, BaseFolder());
            // A wallpaper that is not at its stored place is searched for by the engine, as
            // samples are.
            if (!instrument->wallpaperFile.IsEmpty() && !PathExists(instrument->wallpaperFile))
                instrument->wallpaperFile = engine.ResolveSamplePath(instrument->wallpaperFile);
            programLibraryId = instrument->libraryID;
        }
        break;
    case ContextGroup:
        if (Group* group = CurrentGroup())
            ReadXmlParameters(*group, list);
        break;
    case ContextZone:
        if (Zone* zone = CurrentZone())
            ReadXmlParameters(*zone, list);
        break;
    case ContextOutputs:
        // As with the rack's parameters, appended slots leave the output mapping alone.
        if (!appendSlots)
            ReadXmlOutputMapping(rack, list);
        break;
    default: break;
    }
}

void XmlPatchLoader::ApplyVoiceGroup(const XmlAttributeList& list)
{
    VoiceGroup* voiceGroup = nullptr;
    // An instrument has several voice groups, chosen by the element's tag. A slot has just one, so
    // there the tag is not looked at.
    if (Owner() == ContextInstrument) {
        if (Instrument* instrument = CurrentInstrument())
            voiceGroup = instrument->GetVoiceGroup(list.tag);
    } else if (InstrumentSlot* slot = CurrentSlot()) {
        voiceGroup = &slot->polyphony;
    }
    if (voiceGroup != nullptr)
        ReadXml(*voiceGroup, list);
}

void XmlPatchLoader::ApplySample(const XmlAttributeList& list)
{
    if (CurrentZone() == nullptr)
        return;
    int32_t result =
        ReadXmlZoneSample(engine, currentAddress, currentZone, list, BaseFolder(), loadOption != 0, true, &samplePaths_);
    // Only this result ends the load. After any other one reading goes on, and EndZone removes the
    // zone if it has no sample.
    if (result == ZoneSampleStop)
        skipRest = true;
}

// --- Collecting loads ---

void XmlPatchLoader::Report(const Path& path)
{
    // Without a collector the path is simply dropped.
    if (referenceCollector != nullptr)
        referenceCollector->push_back(path);
}

void XmlPatchLoader::ReportMissing(const Path& path)
{
    // An empty path means that no file is named, so it does not count as missing.
    if (!path.IsEmpty() && !PathExists(path))
        Report(path);
}

void XmlPatchLoader::CollectParameters(const XmlAttributeList& list)
{
    // Read into an instrument of its own, so that collecting leaves those in the rack untouched.
    Instrument temporary;
    ReadXmlParameters(temporary, list, BaseFolder());
    // CollectSample and CollectEffect resolve stored paths with this id, so the parameters have to
    // come before the samples and effects.
    programLibraryId = temporary.libraryID;
    ReportMissing(temporary.wallpaperFile);
}

void XmlPatchLoader::CollectSample(const XmlAttributeList& list)
{
    const char* stored = list.Find("file_ex2");
    Path path = ResolveStoredPath(stored != nullptr ? stored : "", BaseFolder(), programLibraryId);
    if (path.IsEmpty())
        return;
    // One test serves both uses. With reportMissing set, a file that does not exist gives false !=
    // true and is reported; with it clear, a file that exists gives true != false and is reported.
    if (SampleSourceExists(path) != reportMissing)
        Report(path);
}

// --- Progress ---

void XmlPatchLoader::UpdateProgress(Zone& zone)
{
    Sample* sample = zone.sample;
    Instrument* instrument = CurrentInstrument();
    // Zones can share a sample, and its bytes must count only once towards the total.
    if (sample != nullptr && !sample->progressCounted) {
        bytesLoaded += double(sample->GetDataSize(false, false));
        double total = instrument->numBytesSamplesTotal;
        // An instrument with a total of 0 counts as complete, which avoids dividing by zero.
        // Otherwise 30 of 120 bytes give 0.25.
        float fraction = total == 0.0 ? 1.0f : float(bytesLoaded / total);
        // A header that gives no instrument count is taken as one instrument, as this is a divisor
        // below.
        float instruments = float(patchHeader.instrumentCount != 0 ? patchHeader.instrumentCount : 1);
        const char* instrumentName = instrument->name.Text() != nullptr ? instrument->name.Text() : "";
        if (loadMode == LoadMulti || loadMode == LoadRackSlot) {
            InstrumentSlot* slot = CurrentSlot();
            // The first line names what is being loaded: the multi, or the slot when only a slot
            // is loaded. The rack's name also stands in if there is no slot.
            const String& owner = loadMode == LoadMulti || slot == nullptr ? engine.rack.name : slot->name;
            progressTextStorage[0] = owner.Text() != nullptr ? owner.Text() : "";
            progressTextStorage[1] = std::string(instrumentName) + " (Instrument " +
                std::to_string(instrumentsStarted) + " / " + std::to_string(int(instruments)) + ")";
            progressValues[0] = float(instrumentsStarted) / instruments;
            progressValues[1] = fraction;
            // The pointer is taken after the string is built, since assigning to a std::string can
            // move its buffer. The storage is a member, so the text outlives this call.
            progressTexts[1] = progressTextStorage[1].c_str();
            engine.loadProgress.store((float(instrumentsStarted) + fraction) / instruments, std::memory_order_relaxed);
        } else {
            progressTextStorage[0] = instrumentName;
            progressValues[0] = fraction;
            engine.loadProgress.store(fraction, std::memory_order_relaxed);
        }
        progressTexts[0] = progressTextStorage[0].c_str();
        if (progressReporter != nullptr) {
            progressReporter->SetMeters(progressValues, progressTexts, -1);
            // Held in a local so that the text stays valid while it is handed over.
            String fileName = sample->filePath.GetFileNamePath().GetDisplayText();
            progressReporter->SetStatusText(fileName.Text() != nullptr ? fileName.Text() : "");
        }
    }
    // Asked at each zone with a sample, counted or not. The question appears only when the flag
    // was raised, and a yes ends the load through skipRest.
    if (progressReporter != nullptr && sample != nullptr && progressReporter->TakeFlag(0) &&
        progressReporter->Ask("really cancel?"))
        skipRest = true;
    if (sample != nullptr)
        sample->progressCounted = 1;
}
