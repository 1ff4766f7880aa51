// What the scripts' engine-parameter built-ins reach: parameter reads and
// writes by id, the module-wide master volume and tune (preferences shared
// by every instance, atomic, so that any instance's script may write them
// while every instance renders), slot MIDI channels, the output records, the
// worker's jobs and the folder texts.

#include "engine/core/Engine.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentSlot.h"
#include "engine/parametertable/ParameterConversion.h"
#include "engine/core/ParameterJobs.h"
#include "script/ScriptNodes.h"
#include "VantrelUI/base/Preferences.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>

namespace {

constexpr int32_t MasterVolumeId = 138;
constexpr int32_t MasterTuneId = 140;
constexpr int32_t MidiChannelId = 197;
// The engine-wide flag set, where the master section's changes are marked.
constexpr int32_t EngineWideAddress = -1;
// A script's master tune is held to two semitones either way, the range
// of its positions 0..1; the margin spares the factors those positions give.
const float TuneLowest = float(std::exp2(-1.0 / 6.0) * (1.0 - 1e-6));
const float TuneHighest = float(std::exp2(1.0 / 6.0) * (1.0 + 1e-6));

void CopyCut(char* text, std::size_t size, const char* from)
{
    if (size == 0)
        return;
    const std::size_t n = strnlen(from, size - 1);
    std::memcpy(text, from, n);
    text[n] = '\0';
}

// Every path a script gives fits a job's path text.
static_assert(ScriptJobPathLimit >= std::size_t(ScriptStringExpression::TextLimit));

float MasterGain() { return GetPreferences().masterGain.load(std::memory_order_relaxed); }

} // namespace

uint32_t Engine::ReadEngineParameter(int32_t address, int32_t id, int32_t module, int32_t group, int32_t sub)
{
    return uint32_t(GetParameter(address, id, ValueForm::Normalized, module, group, sub).AsInteger());
}

void Engine::ReadEngineParameterText(int32_t address, int32_t id, int32_t module, int32_t group, int32_t sub,
                                     char* text, std::size_t size)
{
    // The engine's text buffer is shared: the text is copied at once.
    CopyCut(text, size, GetParameter(address, id, ValueForm::Display, module, group, sub).AsText());
}

void Engine::WriteEngineParameter(int32_t address, int32_t id, float value, int32_t module, int32_t group,
                                  int32_t sub)
{
    SetParameter(address, id, ValueForm::Normalized, value, module, group, sub, true, false);
    SetFlagBit(address, id);
}

float Engine::GetMasterVolumePosition() const
{
    return float(ConvertParameterValue(MasterVolumeId, ValueForm::Native, ValueForm::Normalized, MasterGain(),
                                       nullptr));
}

void Engine::SetMasterVolumePosition(float position)
{
    // Held to the fader's travel, so that no value flips the output's phase
    // or drives it far above the fader's top.
    const float travel = std::isnan(position) ? 0.0f : std::clamp(position, 0.0f, 1.0f);
    const double gain =
        ConvertParameterValue(MasterVolumeId, ValueForm::Normalized, ValueForm::Native, travel, nullptr);
    GetPreferences().masterGain.store(float(gain), std::memory_order_relaxed);
}

void Engine::GetMasterVolumeText(char* text, std::size_t size) const
{
    char display[ParameterTextCapacity] = {};
    ConvertParameterValue(MasterVolumeId, ValueForm::Native, ValueForm::Display, MasterGain(), display);
    CopyCut(text, size, display);
}

float Engine::GetMasterTuneFactor() const { return GetPreferences().GetMasterTuneFactor(); }

void Engine::SetMasterTuneFactor(float factor)
{
    const float held = std::isnan(factor) ? 1.0f : std::clamp(factor, TuneLowest, TuneHighest);
    GetPreferences().masterTuneFactor.store(held, std::memory_order_relaxed);
    GetPreferences().masterTuneChangedByScript.store(true, std::memory_order_relaxed);
    SetFlagBit(EngineWideAddress, MasterTuneId);
}

void Engine::SetScriptSlotMidiChannel(int32_t slot, int32_t channel)
{
    SetSlotMidiChannel(slot, channel);
    SetFlagBit(EngineWideAddress, MidiChannelId);
}

int32_t Engine::GetOutputIdentifier(int32_t position) const
{
    return position >= 0 && position < int32_t(std::size(rack.outputs)) ? rack.outputs[position].auxIdx : -1;
}

bool Engine::PostScriptJob(int32_t kind, int32_t address, const char* path, int32_t first, int32_t second,
                           int32_t third, float value)
{
    ScriptJob job;
    job.kind = kind;
    job.address = address;
    job.firstIndex = first;
    job.secondIndex = second;
    job.thirdIndex = third;
    job.value = value;
    if (path != nullptr) {
        const bool patch = kind == JobLoadPatch;
        const std::size_t length = strnlen(path, sizeof job.path);
        if (length == sizeof job.path) {
            PostStatusText(patch ? "SCRIPT WARNING: patch file path too long"
                                 : "SCRIPT WARNING: IR sample path too long");
            return false;
        }
        std::memcpy(job.path, path, length);
        job.missingFileWarning = patch ? "SCRIPT WARNING: patch file not found or not loadable"
                                       : "SCRIPT WARNING: IR sample not found or not loadable";
    }
    if (!IsAudioThread())
        return PostScriptJobRecord(this, job, true) == JobPost::Taken;
    // The audio thread's jobs reach the table in the order its scripts post
    // them: the waiting ones first.
    HandOnScriptJobs();
    if (!waitingScriptJobs.Empty())
        return waitingScriptJobs.Add(job, ParameterJobsInUse());
    switch (PostScriptJobRecord(this, job, false)) {
    case JobPost::Taken: return true;
    case JobPost::Busy: return waitingScriptJobs.Add(job, ParameterJobsInUse());
    case JobPost::Full: return false;
    }
    return false;
}

void Engine::HandOnScriptJobs()
{
    while (!waitingScriptJobs.Empty()) {
        // The table had room for the job when the script posted it: a table
        // that other threads' posts have filled since keeps it waiting for
        // an entry the worker frees.
        if (PostScriptJobRecord(this, waitingScriptJobs.Front(), false) != JobPost::Taken)
            return;
        waitingScriptJobs.DropFront();
    }
}

void Engine::GetScriptFolder(int32_t address, int32_t code, char* text, std::size_t size) const
{
    CopyCut(text, size, "");
    switch (code) {
    // The preference folders are read from the texts published with each
    // change: the editor may change them meanwhile, and nothing is built.
    case 0: GetPreferences().installDir.ReadScriptText(text, size); break;
    case 1: {
        const Instrument* instrument = address >= 0 ? rack.GetInstrument(address) : nullptr;
        if (address < 0 || instrument != nullptr)
            ReadContentFolderText(instrument != nullptr ? instrument->libraryID : rack.libraryID, text, size);
        break;
    }
    case 2: {
        // A multi script has no slot of its own: its address counts as
        // slot 0's. The folder is read from the text its loads and saves
        // publish, as they may set it meanwhile.
        const InstrumentSlot* slot = rack.GetSlot(address < 0 ? 0 : address / InstrumentRack::ProgramCount);
        if (slot != nullptr)
            slot->ReadPatchFolderText(text, size);
        break;
    }
    default: break;
    }
}
