/*
 * Implements what every process shares: its control list, default answers for chunks, name and
 * channel queries, MIDI node fan-out and the record of the current render call. Control operations
 * look their target up through GetControl and answer KitErrorBadArgument when the index is outside
 * the list. Control 0 is the bypass switch, added by the constructor, and setting it also drives
 * SetBypass. Name and channel counts come from the effect type, so they are empty or 0 until
 * SetEffectType has been called.
 */
#include "platform/rtas/EffectProcess.h"

#include "platform/rtas/EffectGroup.h"
#include "platform/rtas/HostServices.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

// Atomic, so that processes constructed on different threads still draw different references.
std::atomic<int32_t> nextHostReference{1};

// Truncates to fit and always terminates when there is room for a byte: "Bypass" into a size of 4
// gives "Byp". A null buffer or a size of 0 or less is left alone.
void CopyText(const std::string& source, char* text, int32_t size)
{
    if (text == nullptr || size <= 0)
        return;
    size_t n = std::min(source.size(), size_t(size - 1));
    std::memcpy(text, source.data(), n);
    text[n] = '\0';
}

// Zero-separated names from long to short; the literal's own terminator adds a second zero that
// ends the list.
constexpr char MasterBypassNames[] = "Master Bypass\0Bypass\0Byp\0B\0";

// The kit's own first control of every process: its bypass switch.
class BypassControl final : public CProcessControl {
public:
    BypassControl()
    {
        ControlInfo info;
        info.stepCount = 2;
        info.identifier = KitFourCC("MBYP");
        info.defaultValue = INT32_MIN;
        info.names = MasterBypassNames;
        // Named with its class because a constructor does not dispatch to further overrides. It
        // also sets the value to the default, INT32_MIN, which counts as off and so agrees with
        // the process's initial bypass flag.
        BypassControl::SetControlInfo(info);
    }
    int32_t ConvertStringToValue(const char* text) override
    {
        return text != nullptr && text[0] == '1' ? INT32_MAX : INT32_MIN;
    }
    bool IsKeyValid(int32_t key) override { return key == '0' || key == '1'; }
    void ConvertValueToString(char* text, int32_t size, int32_t value) override
    {
        // The same threshold as in SetControlValue: 0 and above is on, below 0 is off.
        CopyText(value >= 0 ? "on" : "off", text, size);
    }
    void SetControlInfo(const ControlInfo& info) override
    {
        info_ = info;
        value_ = info.defaultValue;
    }
};

} // namespace

CEffectProcessMIDI::CEffectProcessMIDI() : hostReference_(nextHostReference.fetch_add(1))
{
    // Must stay the first control added, since SetControlValue treats index 0 as bypass. A
    // plug-in's own controls therefore start at index 1.
    controls_.push_back(std::make_unique<BypassControl>());
}

CEffectProcessMIDI::~CEffectProcessMIDI() = default;

uint32_t CEffectProcessMIDI::GetChunkID(int32_t) { return 0; }

// A process without chunks reports size 0 along with the error, so the caller's variable is set
// either way.
int32_t CEffectProcessMIDI::GetChunkSize(uint32_t, int32_t* size)
{
    if (size != nullptr)
        *size = 0;
    return KitErrorBadArgument;
}

int32_t CEffectProcessMIDI::GetChunk(uint32_t, KitChunk) { return KitErrorBadArgument; }

int32_t CEffectProcessMIDI::SetChunk(uint32_t, const uint8_t*, int32_t) { return KitErrorBadArgument; }

int32_t CEffectProcessMIDI::CompareChunk(const uint8_t*, int32_t, bool* equal)
{
    if (equal != nullptr)
        *equal = false;
    return KitErrorBadArgument;
}

void CEffectProcessMIDI::UpdateNotification(int32_t) {}

CPluginControl* CEffectProcessMIDI::GetControl(int32_t index) const
{
    return index >= 0 && size_t(index) < controls_.size() ? controls_[size_t(index)].get() : nullptr;
}

void CEffectProcessMIDI::AddControl(std::unique_ptr<CPluginControl> control) { controls_.push_back(std::move(control)); }

int32_t CEffectProcessMIDI::SetControlValue(int32_t control, int32_t value)
{
    CPluginControl* target = GetControl(control);
    if (target == nullptr)
        return KitErrorBadArgument;
    target->SetValue(value);
    // The control already holds its new value when the virtual SetBypass runs, so an override can
    // read it.
    if (control == 0)
        SetBypass(value >= 0);
    return 0;
}

int32_t CEffectProcessMIDI::SetControlValueFromPlugIn(int32_t control, int32_t value)
{
    // Goes through the virtual SetControlValue, so a plug-in that overrides only that one sees
    // values from both sources.
    return SetControlValue(control, value);
}

int32_t CEffectProcessMIDI::ValueToText(int32_t control, int32_t value, char* text, int32_t size)
{
    CPluginControl* target = GetControl(control);
    if (target == nullptr)
        return KitErrorBadArgument;
    target->ConvertValueToString(text, size, value);
    return 0;
}

int32_t CEffectProcessMIDI::GetControlHighlightInfo(int32_t control, bool* on, int16_t* colour)
{
    CPluginControl* target = GetControl(control);
    if (target == nullptr)
        return KitErrorBadArgument;
    if (on != nullptr)
        *on = target->highlightOn != 0;
    if (colour != nullptr)
        *colour = target->highlightColour;
    return 0;
}

int32_t CEffectProcessMIDI::SetControlHighlightInfo(int32_t control, bool on, int16_t colour)
{
    CPluginControl* target = GetControl(control);
    if (target == nullptr)
        return KitErrorBadArgument;
    target->highlightOn = on ? 1 : 0;
    target->highlightColour = colour;
    return 0;
}

void CEffectProcessMIDI::GetPlugInName(char* text, int32_t size)
{
    CopyText(effectType_ != nullptr ? effectType_->GetName() : std::string(), text, size);
}

int32_t CEffectProcessMIDI::GetNumInputs() const
{
    return effectType_ != nullptr ? StemFormatChannels(effectType_->GetInputStemFormat()) : 0;
}

int32_t CEffectProcessMIDI::GetNumOutputs() const
{
    return effectType_ != nullptr ? StemFormatChannels(effectType_->GetOutputStemFormat()) : 0;
}

int32_t CEffectProcessMIDI::GetHostInterfaceLevel() const { return GetKitHostServices().interfaceLevel; }

void CEffectProcessMIDI::TouchControl(int32_t) {}

void CEffectProcessMIDI::ReleaseControl(int32_t) {}

// The list does not own its nodes; a node must be detached before it is destroyed, or the loops
// below would use a dangling pointer.
void CEffectProcessMIDI::AttachMidiNode(CEffectMIDIBufferedNode* node) { nodes_.push_back(node); }

void CEffectProcessMIDI::DetachMidiNode(CEffectMIDIBufferedNode* node)
{
    nodes_.erase(std::remove(nodes_.begin(), nodes_.end(), node), nodes_.end());
}

void CEffectProcessMIDI::QueueMidi(const KitMidiEvent* events, int32_t count)
{
    for (CEffectMIDIBufferedNode* node : nodes_)
        node->Queue(events, count);
}

void CEffectProcessMIDI::AdvanceMidiNodes(int64_t position, int32_t frames)
{
    // Nodes that do not follow render calls keep their window as it is.
    for (CEffectMIDIBufferedNode* node : nodes_)
        if (node->FollowsRenderCalls())
            node->SetTimeWindow(position, frames);
}

void CEffectProcessRTAS::SetRenderCall(const KitRenderCall& call, int32_t mainOutputs)
{
    // Additional outputs come after the main ones in the host's array: with 2 main outputs,
    // additional output 0 is channel 2. Flags past the count keep old values, which
    // IsAdditionalOutputConnected hides by checking the count, so SetAdditionalOutputCount has to
    // come before this call.
    for (int32_t i = 0; i < additionalOutputs_ && i < MaxAdditionalOutputs; ++i) {
        int32_t channel = mainOutputs + i;
        connected_[i] = call.outputs != nullptr && channel < call.outputCount && call.outputs[channel] != nullptr;
    }
    bufferFrames_ = call.bufferFrames;
    callIndex_ = call.callIndex;
    position_ = call.position;
    hostRenderLength_ = call.hostRenderLength;
}
