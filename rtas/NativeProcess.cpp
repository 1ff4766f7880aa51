/*
 * Puts one synth behind the host's plug-in process. EffectInit has the application make the synth,
 * then publishes its controls and output stems; the destructor closes it or leaves it to go later.
 * Until EffectInit has run synth_ is null, and the calls that need it fall back to the base class
 * or do without. Host controls count from 1 and parameters from 0, so control c stands for
 * parameter c - 1. A value from the host is stored in the control, given to the synth and then
 * announced by a token; one from the plug-in is, with the token switch on, only stored and
 * announced.
 */
#include "rtas/NativeProcess.h"

#include "ab/src/PlugInDescription.h"
#include "platform/rtas/EffectGroup.h"
#include "platform/rtas/HostServices.h"
#include "platform/rtas/KitError.h"
#include "rtas/NativeControl.h"
#include "rtas/PlugInFactory.h"
#include "rtas/SamplerEditor.h"
#include "rtas/SamplerSynth.h"
#include "uia/src/windows/Application.h"

#include <cstdio>
#include <cstring>

namespace OV::RTAS {

namespace {

constexpr int32_t MidiProcessSetting = 4;
constexpr int32_t FirstOutputStem = 3;
constexpr int64_t TicksPerQuarter = 960000;
// The bits FillTimeInfo remembers from block to block. The transport-changed bit is left out, so a
// change is not carried into the next block.
constexpr uint32_t TransportBits =
    OV::AB::TimeInfoPlaying | OV::AB::TimeInfoCycleActive | OV::AB::TimeInfoCycleValid;

// Copied bytewise because not every token field is aligned: the control value sits at offset 38.
void StoreWord(uint8_t* at, uint32_t value) { std::memcpy(at, &value, sizeof value); }

void StoreShort(uint8_t* at, uint16_t value) { std::memcpy(at, &value, sizeof value); }

// The fields every dispatch token begins with: the sender's reference
// (twice), what happened, the detail, the sender's kind and the length.
void WriteToken(uint8_t* token, uint32_t reference, uint32_t action, uint32_t detail, uint32_t sender, uint16_t length)
{
    StoreWord(token, reference);
    StoreWord(token + 4, action);
    StoreWord(token + 8, detail);
    StoreWord(token + 12, KitFourCC("DGDN"));
    StoreWord(token + 16, sender);
    StoreWord(token + 20, reference);
    StoreShort(token + 30, 0);
    // The length field ends at byte 38, which is the whole of a process token; a control token
    // adds its four-byte value there and comes to 42.
    StoreShort(token + 36, length);
}

// Whole quarters and the rest are converted apart, so a far position keeps its precision: 2400000
// ticks are 2 + 480000 / 960000 = 2.5 quarters. Both parts of a negative position are negative or
// zero, so the sum still holds.
double TicksToQuarters(int64_t ticks)
{
    return double(ticks / TicksPerQuarter) + double(ticks % TicksPerQuarter) * (1.0 / double(TicksPerQuarter));
}

} // namespace

// The two numberings do not run in the same order, so each colour is mapped by hand. A colour
// outside 0 to 3 gives no highlight even when on is set. HighlightHostFromState must stay the
// exact inverse: colour 0 becomes state 3, and state 3 becomes colour 0 again.
int32_t HighlightStateFromHost(bool on, int16_t colour)
{
    if (!on)
        return 0;
    switch (colour) {
    case 0:
        return 3;
    case 1:
        return 4;
    case 2:
        return 2;
    case 3:
        return 1;
    default:
        return 0;
    }
}

void HighlightHostFromState(int32_t state, bool& on, int16_t& colour)
{
    // Indexed by state; entry 0 only fills the place of "no highlight". The range check below must
    // come before the lookup, as it keeps other states from reading outside the table.
    static constexpr int16_t ColourOfState[] = {0, 3, 2, 0, 1};
    on = state >= 1 && state <= 4;
    colour = on ? ColourOfState[state] : 0;
}

NativeProcess::NativeProcess() = default;

NativeProcess::~NativeProcess()
{
    if (IsConnected())
        Disconnect();
    // The synth is told it has no MIDI source while the node still exists, before the next step
    // frees it.
    if (synth_ != nullptr)
        synth_->SetMidiSource(nullptr);
    midiNode_.reset();
    if (synth_ == nullptr)
        return;
    if (synth_->IsInUseOnThisThread()) {
        // Removed from inside one of the editor's handlers or the host's
        // state calls on this thread (a modal box's loop runs the host's
        // events) or from inside one of the synth's calls into this process
        // (the host's token dispatch): the frames below still use the
        // synth, the editor and the engine, and a worker the box answers
        // goes on in the engine. The editor's window leaves the host's now,
        // as in every removal, the instance no longer reaches this process,
        // and it goes once this thread has left those frames.
        DetachView();
        synth_->SetHostProcess(nullptr);
        synth_->DeleteOnceLeft();
    } else {
        // No frame on this thread is using the synth, so it can be closed and deleted at once.
        synth_->Close();
        delete synth_;
    }
    synth_ = nullptr;
}

// Must succeed in getting a synth or throw: no application, an event not handled and an event that
// yields no instance are all refused with the same error. The factory hands the new instance back
// through the pointer passed with the event.
void NativeProcess::EffectInit()
{
    SamplerSynth* synth = nullptr;
    OV::UIA::Application* factory = OV::UIA::GetApplication();
    if (factory == nullptr || !factory->HandleEvent(PlugInFactory::CreateInstanceEvent, &synth) || synth == nullptr)
        throw CDAEError(KitErrorInstanceRefused);
    // From here on the destructor lets go of the instance, even if a later step throws.
    synth_ = synth;
    SetMIDIProcessSetting(MidiProcessSetting);
    CEffectType* type = GetEffectType();
    // Without an effect type the process keeps its synth but gets no MIDI node, controls or stems.
    if (type == nullptr)
        return;
    char name[64];
    std::snprintf(name, sizeof name, "%s", type->GetName().c_str());
    CreateMidiNode(name);
    synth_->SetHostProcess(this);
    BuildControls();
    PublishOutputStems();
}

// Adds the controls in parameter order, which the other methods rely on when they take control p +
// 1 for parameter p.
void NativeProcess::BuildControls()
{
    int32_t count = synth_->GetParameterCount();
    for (int32_t p = 0; p < count; ++p) {
        // Filled with whole 128-byte copies, so the synth's texts must be readable to that length.
        // The control copies them again, so these buffers need not outlive the loop step.
        char names[ControlTextBytes];
        char unit[ControlTextBytes];
        const char* nameList = synth_->GetParameterNames(p);
        if (nameList != nullptr)
            std::memcpy(names, nameList, sizeof names);
        const char* unitText = synth_->GetParameterUnit(p);
        if (unitText != nullptr)
            std::memcpy(unit, unitText, sizeof unit);
        ControlInfo info;
        info.firstFlag = synth_->GetBooleanProperty(p) ? 0 : 1;
        info.stepCount = synth_->GetParameterSteps(p);
        info.secondValue = 0;
        info.byteFlag = 1;
        info.defaultValue = ContinuousToControlValue(synth_->GetParameterDefault(p));
        // A parameter without a name list passes null instead of the unfilled buffer.
        info.names = nameList != nullptr ? names : nullptr;
        info.secondText = unitText != nullptr ? unit : nullptr;
        info.thirdValue = synth_->GetIntegerProperty(p);
        info.identifier = uint32_t(p);
        info.fourthValue = 1;
        AddControl(std::make_unique<NativeControl>(info, this));
    }
}

void NativeProcess::PublishOutputStems()
{
    OV::AB::PlugIn* plugIn = synth_->GetPlugIn();
    if (plugIn == nullptr)
        return;
    // The step depends on the pin, so it is taken at the end of the body: a stereo pin at 3 is
    // followed by channel 5, and a mono pin there by channel 6. Unlabelled, they are named "Stereo
    // 3" and "Mono 5".
    for (int32_t c = FirstOutputStem; c < synth_->GetOutputCount();) {
        OV::AB::PinProperties pin;
        plugIn->GetOutputProperties(c, pin);
        bool stereo = (pin.flags & OV::AB::PinStereo) != 0;
        CAOSInfo stem;
        stem.format = stereo ? 1 : 0;
        stem.channel = c;
        stem.flag = 1;
        stem.name = pin.label[0] != '\0' ? std::string(pin.label)
                                         : std::string(stereo ? "Stereo " : "Mono ") + std::to_string(c);
        AddOutputStem(stem);
        c += stereo ? 2 : 1;
    }
}

int32_t NativeProcess::GetNumChunks() { return CEffectProcessMIDI::GetNumChunks() + 1; }

uint32_t NativeProcess::GetChunkID(int32_t index)
{
    // The index counts from 1 and the synth's chunk comes last: if the base class has one chunk,
    // index 2 is the synth's and index 1 goes to the base.
    if (index == GetNumChunks())
        return OV::AB::GetPlugInSignature();
    return CEffectProcessMIDI::GetChunkID(index);
}

int32_t NativeProcess::GetChunkSize(uint32_t identifier, int32_t* size)
{
    if (identifier != OV::AB::GetPlugInSignature() || synth_ == nullptr)
        return CEffectProcessMIDI::GetChunkSize(identifier, size);
    int32_t state = synth_->GetStateSize();
    // A negative state size counts as an empty state, so the answer is never below the header's 56
    // bytes.
    if (size != nullptr)
        *size = ChunkHeaderSize + std::max(state, 0);
    return 0;
}

int32_t NativeProcess::GetChunk(uint32_t identifier, KitChunk chunk)
{
    if (identifier != OV::AB::GetPlugInSignature() || synth_ == nullptr)
        return CEffectProcessMIDI::GetChunk(identifier, chunk);
    if (chunk.data == nullptr || chunk.capacity < ChunkHeaderSize)
        return KitErrorBadArgument;
    // The state is written straight behind the header's place, and the header only after it,
    // because the total needs the number of bytes actually saved. A failed save leaves the header
    // bytes untouched.
    int32_t state = synth_->SaveState(chunk.data + ChunkHeaderSize, chunk.capacity - ChunkHeaderSize);
    if (state < 0)
        return KitErrorBadArgument;
    uint8_t* name = chunk.data + KitChunkNameOffset;
    // The name is stored as a length byte, 13, followed by its 13 characters without a terminator.
    name[0] = uint8_t(sizeof ChunkName - 1);
    std::memcpy(name + 1, ChunkName, sizeof ChunkName - 1);
    StoreWord(chunk.data, uint32_t(ChunkHeaderSize + state));
    return 0;
}

int32_t NativeProcess::SetChunk(uint32_t identifier, const uint8_t* data, int32_t length)
{
    if (identifier != OV::AB::GetPlugInSignature() || synth_ == nullptr)
        return CEffectProcessMIDI::SetChunk(identifier, data, length);
    // The size the chunk claims must cover its header and lie within what
    // the host handed over.
    int32_t total = 0;
    if (data == nullptr || length < int32_t(sizeof total))
        return KitErrorBadArgument;
    std::memcpy(&total, data, sizeof total);
    // A total of exactly 56 passes and hands the synth an empty state; bytes the host supplies
    // beyond the total are ignored.
    if (total < ChunkHeaderSize || total > length)
        return KitErrorBadArgument;
    // A state the plug-in could not restore is no success for the host.
    return synth_->LoadState(data + ChunkHeaderSize, total - ChunkHeaderSize) < 0 ? KitErrorFailed : 0;
}

int32_t NativeProcess::CompareChunk(const uint8_t* data, int32_t length, bool* equal)
{
    if (synth_ == nullptr)
        return CEffectProcessMIDI::CompareChunk(data, length, equal);
    // With a synth present each chunk is reported as equal, whatever its data.
    if (equal != nullptr)
        *equal = true;
    return 0;
}

void NativeProcess::SetSampleRate(int32_t rate)
{
    CEffectProcessMIDI::SetSampleRate(rate);
    if (synth_ != nullptr)
        synth_->SetHostSampleRate(rate);
}

// The host's value 1 (offline) puts the engine into its offline mode from
// its next block; every other value back into real time.
void NativeProcess::SetRenderState(int32_t state)
{
    CEffectProcessMIDI::SetRenderState(state);
    if (synth_ != nullptr && synth_->GetProcessor() != nullptr)
        synth_->GetProcessor()->SetDeferredMode(state);
}

void NativeProcess::UpdateNotification(int32_t argument)
{
    CEffectProcessMIDI::UpdateNotification(argument);
    // Nothing is written back unless the synth reports a change, and then only for controls whose
    // stored highlight is on.
    if (synth_ == nullptr || !synth_->IsDirty())
        return;
    synth_->FlushDirty();
    OV::AB::PlugIn* plugIn = synth_->GetPlugIn();
    for (int32_t p = 0; plugIn != nullptr && p < synth_->GetParameterCount(); ++p) {
        CPluginControl* control = GetControl(p + 1);
        if (control != nullptr && control->highlightOn != 0)
            synth_->WriteHostControl(p + 1, plugIn->GetParameter(p));
    }
}

bool NativeProcess::IsSynthControl(int32_t control) const
{
    // A true result also promises that synth_ and the control are not null, so callers use both
    // without checking again.
    return synth_ != nullptr && synth_->GetParameterCount() >= 1 && control >= 1 && GetControl(control) != nullptr;
}

void NativeProcess::SendControlToken(int32_t control, uint32_t kind, int32_t value)
{
    uint8_t token[ControlTokenLength] = {};
    WriteToken(token, uint32_t(GetControlHostReference(control)), kind, KitFourCC("CAVL"), KitFourCC("Ctrl"),
               ControlTokenLength);
    StoreWord(token + 38, uint32_t(value));
    // Dispatching may run host code that removes this process, so no member may be used after this
    // call.
    FicSDSDispatchToken(token, ControlTokenLength);
}

void NativeProcess::Notify(int32_t, int32_t)
{
    uint8_t token[ProcessTokenLength] = {};
    WriteToken(token, uint32_t(GetHostReference()), KitFourCC("SETV"), KitFourCC("WNRS"), KitFourCC("Proc"),
               ProcessTokenLength);
    FicSDSDispatchToken(token, ProcessTokenLength);
}

int32_t NativeProcess::SetControlValue(int32_t control, int32_t value)
{
    if (!IsSynthControl(control))
        return CEffectProcessMIDI::SetControlValue(control, value);
    // The control and the synth both hold the new value before the token tells the host about it.
    GetControl(control)->SetValue(value);
    synth_->SetHostParameter(control - 1, float(ControlValueToContinuous(value)));
    SendControlToken(control, KitFourCC("CURV"), value);
    return 0;
}

int32_t NativeProcess::SetControlValueFromPlugIn(int32_t control, int32_t value)
{
    CPluginControl* target = GetControl(control);
    if (target == nullptr)
        return KitErrorBadArgument;
    // With the switch off the value takes the host's path, which also sets the synth. With it on,
    // the change is framed by a touch and a release, and the synth is not set here.
    if (!GetTokenSwitch())
        return SetControlValue(control, value);
    TouchControl(control);
    target->SetValue(value);
    // The host may remove this process in the token's dispatch; the synth,
    // whose call into the process this is, outlives the call and tells.
    Synth* synth = synth_;
    SendControlToken(control, KitFourCC("SETV"), value);
    // If the process was removed during the dispatch, this object is gone and must not be touched.
    // That is why the check goes through the local pointer and not synth_.
    if (synth->GetNativeProcess() == this)
        ReleaseControl(control);
    return 0;
}

int32_t NativeProcess::ValueToText(int32_t control, int32_t value, char* text, int32_t size)
{
    if (!IsSynthControl(control))
        return CEffectProcessMIDI::ValueToText(control, value, text, size);
    try {
        // Emptied first, so that the host gets an empty text if the synth writes nothing or
        // throws.
        if (text != nullptr && size > 0)
            text[0] = '\0';
        synth_->GetParameterDisplayForValue(control - 1, float(ControlValueToContinuous(value)), text, size);
        return 0;
    } catch (...) {
        return -1;
    }
}

int32_t NativeProcess::GetControlHighlightInfo(int32_t control, bool* on, int16_t* colour)
{
    bool isOn = false;
    int16_t shade = 0;
    try {
        if (IsSynthControl(control)) {
            const CPluginControl* target = GetControl(control);
            // IsEditorAttached returns false, so the host gets back the highlight stored in the
            // control.
            if (IsEditorAttached()) {
                HighlightHostFromState(synth_->GetControlHighlight(control - 1), isOn, shade);
            } else {
                isOn = target->highlightOn != 0;
                shade = target->highlightColour;
            }
        }
    } catch (...) {
        // The exception may have come after one of the two was set; both go back to "no
        // highlight".
        isOn = false;
        shade = 0;
    }
    if (on != nullptr)
        *on = isOn;
    if (colour != nullptr)
        *colour = shade;
    return 0;
}

int32_t NativeProcess::SetControlHighlightInfo(int32_t control, bool on, int16_t colour)
{
    try {
        CPluginControl* target = GetControl(control);
        if (target == nullptr)
            return 0;
        // Stored for controls without a synth parameter too. UpdateNotification and
        // UpdateControlHighlight read it from here later.
        target->highlightOn = on ? 1 : 0;
        target->highlightColour = colour;
        if (IsEditorAttached() && IsSynthControl(control))
            synth_->SetControlHighlight(control - 1, HighlightStateFromHost(on, colour));
    } catch (...) {
    }
    return 0;
}

void NativeProcess::UpdateControlHighlight(int32_t control)
{
    try {
        if (!IsSynthControl(control))
            return;
        const CPluginControl* target = GetControl(control);
        synth_->SetControlHighlight(control - 1, HighlightStateFromHost(target->highlightOn != 0, target->highlightColour));
    } catch (...) {
    }
}

void NativeProcess::GetPlugInName(char* text, int32_t size)
{
    OV::AB::CopyText(OV::AB::GetPlugInDescription().name, text, size);
}

int32_t NativeProcess::GetDelaySamples() { return synth_ != nullptr ? synth_->GetLatency() : 0; }

void NativeProcess::FillTimeInfo(OV::AB::TimeInfo& info)
{
    const KitTransport& transport = GetTransport();
    info.tempo = transport.tempo;
    info.timeSignatureNumerator = transport.numerator;
    info.timeSignatureDenominator = transport.denominator;
    info.ppqPosition = TicksToQuarters(transport.position);
    // The caller's transport bits are replaced by those of the previous block, so the comparisons
    // below see what was last reported. On the first playing block the remembered bits are 0, so
    // playing and changed are both set; on the next, playing is already there and changed stays
    // clear.
    uint32_t flags = (info.flags & ~(TransportBits | OV::AB::TimeInfoTransportChanged)) | transportFlags_;
    if (transport.playing != 0) {
        if ((flags & OV::AB::TimeInfoPlaying) == 0)
            flags |= OV::AB::TimeInfoTransportChanged | OV::AB::TimeInfoPlaying;
        if (transport.cycleOn != 0) {
            // The bounds are refreshed on each playing block with the cycle on, but moving them
            // does not count as a transport change.
            info.cycleStart = TicksToQuarters(transport.cycleStart);
            info.cycleEnd = TicksToQuarters(transport.cycleEnd);
            if ((flags & OV::AB::TimeInfoCycleActive) == 0)
                flags |= OV::AB::TimeInfoTransportChanged | OV::AB::TimeInfoCycleActive | OV::AB::TimeInfoCycleValid;
        } else if ((flags & OV::AB::TimeInfoCycleActive) != 0) {
            flags &= ~uint32_t(OV::AB::TimeInfoCycleActive | OV::AB::TimeInfoCycleValid);
            flags |= OV::AB::TimeInfoTransportChanged;
        }
    } else if ((flags & OV::AB::TimeInfoPlaying) != 0) {
        // Only the playing bit is dropped on a stop. The cycle bits stay as last reported, and a
        // cycle switched on or off meanwhile is noticed once the transport plays again.
        flags &= ~uint32_t(OV::AB::TimeInfoPlaying);
        flags |= OV::AB::TimeInfoTransportChanged;
    }
    transportFlags_ = flags & TransportBits;
    info.flags = flags;
}

} // namespace OV::RTAS
