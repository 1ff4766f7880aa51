// The kit's side of the C entry table: each entry finds the kit object a
// handle stands for and calls the kit operation the host means.
#include "platform/hooks/InputHooks.h"
#include "platform/rtas/EffectGroup.h"
#include "platform/rtas/EffectProcess.h"
#include "platform/rtas/HostServices.h"
#include "platform/rtas/KitError.h"
#include "platform/rtas/PlugInKitTable.h"

#include <algorithm>
#include <cstring>

namespace {

// A handle is the CEffectProcessMIDI pointer that CreateProcess cast, so the cast back must name
// that same base type; a pointer to a derived class could hold a different address. DeleteProcess
// accepts a null handle, while the other entries expect one that CreateProcess returned and that
// has not been deleted.
CEffectProcessMIDI* ProcessOf(KitProcessHandle* handle) { return reinterpret_cast<CEffectProcessMIDI*>(handle); }

// Copies at most capacity - 1 bytes and ends them with a zero, so a 64-byte name field holds up to
// 63 bytes and a longer name is cut. A null buffer or a capacity below 1 returns early, which also
// keeps capacity - 1 from going negative before the cast to size_t.
void CopyText(const std::string& source, char* text, int32_t capacity)
{
    if (text == nullptr || capacity <= 0)
        return;
    size_t n = std::min(source.size(), size_t(capacity - 1));
    std::memcpy(text, source.data(), n);
    text[n] = '\0';
}

// memcpy stores the word in the machine's byte order and works at addresses that are not aligned
// for a uint32_t.
void StoreWord(uint8_t* at, uint32_t value) { std::memcpy(at, &value, sizeof value); }

int32_t GetResourceFile(char* text, int32_t capacity)
{
    std::string path = GetRegisteredResourceFile();
    CopyText(path, text, capacity);
    // The answer is the full length of the path, not the number of bytes copied, so a result equal
    // to or above capacity tells the caller that the text was cut.
    return int32_t(path.size());
}

int32_t GetEffectTypeCount()
{
    CProcessGroupInterface* group = GetKitGroup();
    return group != nullptr ? group->GetNumEffectTypes() : 0;
}

int32_t GetEffectType(int32_t index, KitEffectTypeInfo* info)
{
    CProcessGroupInterface* group = GetKitGroup();
    // Without a group the type stays null as well, so a missing group, an index the group answers
    // with null and a null info all end in the same error.
    CEffectType* type = group != nullptr ? group->GetEffectType(index) : nullptr;
    if (type == nullptr || info == nullptr)
        return KitErrorBadArgument;
    info->identifier = type->GetIdentifier();
    info->signature = type->GetSignature();
    info->category = type->GetCategory();
    info->inputStemFormat = type->GetInputStemFormat();
    info->outputStemFormat = type->GetOutputStemFormat();
    CopyText(type->GetName(), info->name, int32_t(sizeof info->name));
    return KitNoError;
}

// Takes the first effect type with this identifier, lets its factory build the process and runs
// EffectInit; the host gets a handle only when all of that succeeded. A null error pointer is
// allowed and only loses the code.
KitProcessHandle* CreateProcess(uint32_t identifier, int32_t* error)
{
    auto fail = [error](int32_t code) -> KitProcessHandle* {
        if (error != nullptr)
            *error = code;
        return nullptr;
    };
    CProcessGroupInterface* group = GetKitGroup();
    if (group == nullptr)
        return fail(KitErrorNoGroup);
    CEffectType* type = nullptr;
    for (int32_t i = 0; i < group->GetNumEffectTypes() && type == nullptr; ++i)
        if (group->GetEffectType(i)->GetIdentifier() == identifier)
            type = group->GetEffectType(i);
    if (type == nullptr || type->GetProcessFactory() == nullptr)
        return fail(KitErrorBadArgument);
    CEffectProcessMIDI* process = type->GetProcessFactory()();
    if (process == nullptr)
        return fail(KitErrorFailed);
    process->SetEffectType(type);
    // The cast gives null for a process that is not a CEffectProcessRTAS, and Render then returns
    // without doing anything. Both setters run before EffectInit, so initialisation already finds
    // the type and render part in place.
    process->SetRenderPart(dynamic_cast<CEffectProcessRTAS*>(process));
    try {
        process->EffectInit();
    } catch (const CDAEError& failure) {
        // Exceptions from EffectInit stop here instead of crossing the C interface. The
        // half-initialised process is deleted, a CDAEError hands its own code to the host, and
        // anything else becomes KitErrorFailed.
        delete process;
        return fail(failure.GetErrorCode());
    } catch (...) {
        delete process;
        return fail(KitErrorFailed);
    }
    if (error != nullptr)
        *error = KitNoError;
    return reinterpret_cast<KitProcessHandle*>(process);
}

void DeleteProcess(KitProcessHandle* handle)
{
    if (CEffectProcessMIDI* process = ProcessOf(handle)) {
        // A connected process is disconnected while the object is still whole, before its
        // destructor runs.
        if (process->IsConnected())
            process->Disconnect();
        delete process;
    }
}

void SetSampleRate(KitProcessHandle* handle, int32_t rate) { ProcessOf(handle)->SetSampleRate(rate); }

int32_t GetMainOutputCount(KitProcessHandle* handle) { return ProcessOf(handle)->GetNumOutputs(); }

int32_t GetOutputStemCount(KitProcessHandle* handle) { return int32_t(ProcessOf(handle)->GetOutputStems().size()); }

int32_t GetOutputStem(KitProcessHandle* handle, int32_t index, KitOutputStem* stem)
{
    const std::vector<CAOSInfo>& stems = ProcessOf(handle)->GetOutputStems();
    // With two stems only the indexes 0 and 1 pass. The sign is tested before the cast, because a
    // negative index would turn into a huge size_t.
    if (index < 0 || size_t(index) >= stems.size() || stem == nullptr)
        return KitErrorBadArgument;
    stem->channel = stems[size_t(index)].channel;
    stem->format = stems[size_t(index)].format;
    CopyText(stems[size_t(index)].name, stem->name, int32_t(sizeof stem->name));
    return KitNoError;
}

// The channels the process's output stems add to its main outputs.
int32_t AdditionalOutputChannels(const CEffectProcessMIDI& process)
{
    int32_t channels = 0;
    for (const CAOSInfo& stem : process.GetOutputStems())
        channels += StemFormatChannels(stem.format);
    return channels;
}

void SetBypass(KitProcessHandle* handle, int32_t on) { ProcessOf(handle)->SetBypass(on != 0); }

void SetSilenced(KitProcessHandle* handle, int32_t on) { ProcessOf(handle)->SetSilenced(on != 0); }

void SetRenderState(KitProcessHandle* handle, int32_t state) { ProcessOf(handle)->SetRenderState(state); }

void SetTransport(KitProcessHandle* handle, const KitTransport* transport)
{
    // A null transport changes nothing: the process keeps the one it was given last.
    if (transport != nullptr)
        ProcessOf(handle)->SetTransport(*transport);
}

void QueueMidi(KitProcessHandle* handle, const KitMidiEvent* events, int32_t count)
{
    ProcessOf(handle)->QueueMidi(events, count);
}

void Render(KitProcessHandle* handle, const KitRenderCall* call)
{
    CEffectProcessMIDI* process = ProcessOf(handle);
    CEffectProcessRTAS* rtas = process->GetRenderPart();
    if (rtas == nullptr || call == nullptr || call->frames <= 0)
        return;
    int32_t mainOutputs = process->GetNumOutputs();
    // With 2 main outputs, a mono stem and a stereo stem, additional is 3 and the host must pass
    // at least 5 pointers. A call with 4 returns before the MIDI nodes advance, so it consumes no
    // queued events.
    int32_t additional = AdditionalOutputChannels(*process);
    // The host must pass every output, connected or not.
    if (call->outputs == nullptr || call->outputCount < mainOutputs + additional)
        return;
    rtas->SetAdditionalOutputCount(additional);
    rtas->SetRenderCall(*call, mainOutputs);
    // The MIDI windows move to this call's position before RenderAudio, so the plug-in finds the
    // events that belong to the frames it is about to render.
    process->AdvanceMidiNodes(call->position, call->frames);
    rtas->RenderAudio(call->inputs, call->outputs, call->frames);
}

void Idle(KitProcessHandle* handle) { ProcessOf(handle)->UpdateNotification(0); }

// Asks for the ID at the index equal to the chunk count. GetChunkSize, GetChunk and SetChunk all
// take the ID from here, so that they address the same chunk.
uint32_t PlugInChunkID(CEffectProcessMIDI& process) { return process.GetChunkID(process.GetNumChunks()); }

int32_t GetChunkSize(KitProcessHandle* handle)
{
    CEffectProcessMIDI& process = *ProcessOf(handle);
    int32_t size = 0;
    int32_t result = process.GetChunkSize(PlugInChunkID(process), &size);
    // One return value carries both outcomes: the size on success, otherwise the process's nonzero
    // result.
    return result == 0 ? size : result;
}

int32_t GetChunk(KitProcessHandle* handle, void* buffer, int32_t capacity)
{
    CEffectProcessMIDI& process = *ProcessOf(handle);
    // The header must fit before the process sees the buffer, because the zeroing and the
    // identifier below are written without a further look at the capacity.
    if (buffer == nullptr || capacity < KitChunkHeaderSize)
        return KitErrorBadArgument;
    auto* bytes = static_cast<uint8_t*>(buffer);
    std::memset(bytes, 0, KitChunkHeaderSize);
    uint32_t identifier = PlugInChunkID(process);
    StoreWord(bytes + KitChunkIdentifierOffset, identifier);
    int32_t result = process.GetChunk(identifier, KitChunk{bytes, capacity});
    if (result != 0)
        return result;
    int32_t total = 0;
    // The byte count for the host comes from the first four bytes of the finished chunk, read in
    // the machine's byte order, so it must be read after the process has filled the buffer.
    std::memcpy(&total, bytes, sizeof total);
    return total;
}

int32_t SetChunk(KitProcessHandle* handle, const void* data, int32_t length)
{
    CEffectProcessMIDI& process = *ProcessOf(handle);
    if (data == nullptr || length < 0)
        return KitErrorBadArgument;
    return process.SetChunk(PlugInChunkID(process), static_cast<const uint8_t*>(data), length);
}

int32_t GetControlCount(KitProcessHandle* handle) { return ProcessOf(handle)->GetNumControls(); }

int32_t GetControlInfo(KitProcessHandle* handle, int32_t index, KitControlInfo* info)
{
    // GetControl's null answer is what rejects an index here and in TextToControlValue; neither
    // compares it with GetControlCount.
    CPluginControl* control = ProcessOf(handle)->GetControl(index);
    if (control == nullptr || info == nullptr)
        return KitErrorBadArgument;
    CopyText(control->GetName(), info->name, int32_t(sizeof info->name));
    info->defaultValue = control->GetDefaultValue();
    info->stepCount = control->GetNumSteps();
    info->value = control->GetValue();
    return KitNoError;
}

int32_t SetControlValue(KitProcessHandle* handle, int32_t control, int32_t value)
{
    return ProcessOf(handle)->SetControlValue(control, value);
}

int32_t ControlValueToText(KitProcessHandle* handle, int32_t control, int32_t value, char* text, int32_t size)
{
    return ProcessOf(handle)->ValueToText(control, value, text, size);
}

int32_t TextToControlValue(KitProcessHandle* handle, int32_t index, const char* text, int32_t* value)
{
    CPluginControl* control = ProcessOf(handle)->GetControl(index);
    if (control == nullptr || text == nullptr || value == nullptr)
        return KitErrorBadArgument;
    *value = control->ConvertStringToValue(text);
    return KitNoError;
}

int32_t OpenView(KitProcessHandle* handle, uint64_t hostWindow)
{
    // A window ID of 0 answers 0 without calling AttachView.
    return hostWindow != 0 && ProcessOf(handle)->AttachView(hostWindow) ? 1 : 0;
}

void GetViewSize(KitProcessHandle* handle, int32_t* width, int32_t* height)
{
    // The locals let the host pass null for either dimension it does not need.
    int32_t w = 0, h = 0;
    ProcessOf(handle)->GetViewSize(w, h);
    if (width != nullptr)
        *width = w;
    if (height != nullptr)
        *height = h;
}

int32_t GetViewDescriptor(KitProcessHandle* handle) { return ProcessOf(handle)->GetViewDescriptor(); }

void DispatchView(KitProcessHandle* handle) { ProcessOf(handle)->DispatchView(); }

void CloseView(KitProcessHandle* handle) { ProcessOf(handle)->DetachView(); }

void SetViewResizeCallback(KitProcessHandle* handle, KitViewResize callback, void* context)
{
    ProcessOf(handle)->SetViewResizeCallback(callback, context);
}

// Translates the host's C record into the event type of the hooks and answers 1 only when a hook
// consumed it. A null record or an unknown kind answers 0 without reaching the hooks, which leaves
// the input to the host.
int32_t OfferHostInput(const KitHostInput* offered)
{
    if (offered == nullptr)
        return 0;
    hooks::Input input;
    window::Event& event = input.event;
    switch (offered->kind) {
    case KitInputKeyDown:
        event.kind = window::EventKind::KeyDown;
        break;
    case KitInputKeyUp:
        event.kind = window::EventKind::KeyUp;
        break;
    case KitInputWheel:
        event.kind = window::EventKind::Wheel;
        break;
    default:
        return 0;
    }
    event.window = offered->window;
    event.x = offered->x;
    event.y = offered->y;
    event.state = offered->state;
    event.keycode = offered->keycode;
    event.keysym = offered->keysym;
    event.baseKeysym = offered->baseKeysym;
    event.repeat = offered->repeat != 0;
    // strnlen stops at the end of the array, so text that fills all 16 bytes without a closing
    // zero is still read within bounds.
    event.text.assign(offered->text, strnlen(offered->text, sizeof offered->text));
    event.wheelDelta = offered->wheelDelta;
    event.horizontal = offered->horizontal != 0;
    input.screen = {offered->screenX, offered->screenY};
    return hooks::Offer(input) ? 1 : 0;
}

// The initialisers are matched to the fields of KitEntryTable by position alone. Several
// neighbours share a signature, such as SetBypass and SetSilenced, so swapping them would compile
// and call the wrong operation. SetRenderState therefore stands after TextToControlValue, where
// the struct has it.
constexpr KitEntryTable EntryTable = {
    KitEntryTableVersion,
    &SetKitHostServices,
    &GetResourceFile,
    &GetEffectTypeCount,
    &GetEffectType,
    &CreateProcess,
    &DeleteProcess,
    &SetSampleRate,
    &GetMainOutputCount,
    &GetOutputStemCount,
    &GetOutputStem,
    &SetBypass,
    &SetSilenced,
    &SetTransport,
    &QueueMidi,
    &Render,
    &Idle,
    &GetChunkSize,
    &GetChunk,
    &SetChunk,
    &GetControlCount,
    &GetControlInfo,
    &SetControlValue,
    &ControlValueToText,
    &TextToControlValue,
    &SetRenderState,
    &OpenView,
    &GetViewSize,
    &GetViewDescriptor,
    &DispatchView,
    &CloseView,
    &SetViewResizeCallback,
    &OfferHostInput,
};

} // namespace

// The table is a constant with static storage, so the host may keep the pointer for as long as the
// module stays loaded. Another selector answers null.
extern "C" const void* _PI_GetRoutineDescriptor(int32_t selector)
{
    return selector == KitEntryTableSelector ? &EntryTable : nullptr;
}
