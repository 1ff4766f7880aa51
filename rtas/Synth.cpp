#include "rtas/Synth.h"

#include "ab/src/PlugInDescription.h"
#include "gp/src/Streams/BinaryWriter.h"
#include "platform/rtas/PluginControl.h"
#include "rtas/EditorBase.h"
#include "rtas/NativeProcess.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <thread>

namespace OV::RTAS {

namespace {

std::atomic<int32_t> liveSynths{0};

// Capacities the name list fetches its names with, longest first.
constexpr int32_t NameCapacities[] = {32, 16, 8, 4};

// The synth's frames the thread is inside, innermost first: its calls into
// the host's process and the host's calls into it that may open a box
// (whose loop runs the host's events). Each record lives in its frame, so
// that a removal tells the frames below it on its own thread from other
// threads' without a lock.
struct SynthFrame {
    const Synth* synth;
    bool intoProcess;
    const SynthFrame* outer;
};

thread_local const SynthFrame* innermostFrame = nullptr;

int32_t FramesOnThisThread(const Synth* synth, bool intoProcessOnly)
{
    int32_t count = 0;
    for (const SynthFrame* frame = innermostFrame; frame != nullptr; frame = frame->outer)
        count += frame->synth == synth && (frame->intoProcess || !intoProcessOnly) ? 1 : 0;
    return count;
}

} // namespace

Synth::Synth(int32_t inputs, int32_t outputs)
{
    SetInputCount(inputs);
    SetOutputCount(outputs);
    ++liveSynths;
}

Synth::~Synth()
{
    ReleaseParts();
    --liveSynths;
}

int32_t Synth::GetLiveCount() { return liveSynths.load(); }

void Synth::Close() { ReleaseParts(); }

void Synth::ReleaseParts()
{
    editor_.reset();
    if (OV::AB::Processor* processor = GetProcessor()) {
        SetProcessor(nullptr);
        delete processor;
    }
}

void Synth::SetEditor(std::unique_ptr<EditorBase> editor) { editor_ = std::move(editor); }

void Synth::SetChannelInactive(int32_t direction, int32_t index, bool inactive)
{
    InterfaceRTAS::SetChannelInactive(direction, index, inactive);
    bool anyInput = false;
    for (int32_t i = 0; i < GetInputCount(); ++i)
        anyInput = anyInput || !IsChannelInactive(OV::AB::DirectionInput, i);
    noInputActive_ = !anyInput;
}

OV::AB::PlugIn* Synth::GetPlugIn() const
{
    OV::AB::Processor* processor = GetProcessor();
    return processor != nullptr ? processor->GetPlugIn() : nullptr;
}

// Holds one of the synth's frames on this thread; the last one out performs
// a deletion the host asked for meanwhile, so nothing of the synth is
// touched after it.
class Synth::Frame {
public:
    Frame(Synth& synth, bool intoProcess) : synth_(synth), record_{&synth, intoProcess, innermostFrame}
    {
        innermostFrame = &record_;
        if (intoProcess)
            synth_.callsIntoProcess_.fetch_add(1);
    }
    ~Frame()
    {
        innermostFrame = record_.outer;
        // Once the count drops, another thread's removal may delete the
        // synth: only the thread that asked for the deletion here touches it
        // after (no other thread stores this thread's id).
        const bool deleting = synth_.deleteOnThread_.load() == std::this_thread::get_id();
        if (record_.intoProcess)
            synth_.callsIntoProcess_.fetch_sub(1);
        if (deleting)
            synth_.DeleteIfLeft();
    }
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;

private:
    Synth& synth_;
    const SynthFrame record_;
};

template <typename Call> void Synth::CallProcess(Call call)
{
    // Counted before the pointer is read, so that a removal that nulls it
    // and then sees no other thread's call left knows none can still reach
    // the process. A deletion at this frame's own return is sound only for a
    // caller with nothing of the instance below it: the instance's writes
    // come from its editor's handlers, over the engine's automation loop,
    // and the outermost handler performs the deletion. (The host's idle
    // update writes too, but only for a synth marked changed, and nothing
    // marks it.)
    Frame frame(*this, true);
    if (NativeProcess* process = process_.load())
        call(*process);
}

void Synth::SetHostProcess(NativeProcess* process)
{
    process_.store(process);
    // The calls run the host's own code: the wait is as long as the host
    // takes there. This thread's own calls are below this frame and cannot
    // end before it does.
    if (process == nullptr) {
        const int32_t own = FramesOnThisThread(this, true);
        while (callsIntoProcess_.load() != own)
            std::this_thread::yield();
    }
    InterfaceRTAS::SetHostProcess(process);
}

bool Synth::IsInUseOnThisThread() const
{
    return FramesOnThisThread(this, false) > 0 || (editor_ != nullptr && editor_->IsHandlingEvent());
}

void Synth::DeleteOnceLeft()
{
    deleteOnThread_.store(std::this_thread::get_id());
    DeleteIfLeft();
}

void Synth::DeleteIfLeft()
{
    if (deleteOnThread_.load() != std::this_thread::get_id() || IsInUseOnThisThread())
        return;
    // Cleared first: the editor window's going, in the closing, leaves a
    // handler too.
    deleteOnThread_.store(std::thread::id());
    Close();
    delete this;
}

void Synth::WriteHostControl(int32_t control, float value)
{
    CallProcess([&](NativeProcess& process) {
        if (gestureActive_ && pendingGestureControl_ < 0) {
            pendingGestureControl_ = control;
            process.TouchControl(control);
        }
        process.SetControlValueFromPlugIn(control, ContinuousToControlValue(value));
    });
}

bool Synth::EndGesture()
{
    if (!gestureActive_)
        return false;
    gestureActive_ = false;
    if (pendingGestureControl_ >= 0) {
        CallProcess([&](NativeProcess& process) { process.ReleaseControl(pendingGestureControl_); });
        pendingGestureControl_ = -1;
    }
    return true;
}

bool Synth::BeginGesture()
{
    bool was = gestureActive_;
    gestureActive_ = true;
    return was;
}

void Synth::FlushDirty()
{
    if (!dirty_)
        return;
    CallProcess([&](NativeProcess& process) {
        dirty_ = false;
        process.RefreshControls();
    });
}

bool Synth::FetchProperties(int32_t index, int32_t labelCapacity)
{
    OV::AB::PlugIn* plugIn = GetPlugIn();
    if (plugIn == nullptr)
        return false;
    int32_t parameter = 0;
    int32_t subIndex = 0;
    plugIn->MapHostIndex(index, parameter, subIndex);
    properties_.maxLabelLength = labelCapacity;
    plugIn->GetParameterProperties(parameter, properties_);
    return true;
}

int32_t Synth::GetParameterCount() { return GetPlugIn() != nullptr ? OV::AB::GetPlugInDescription().parameterCount : 0; }

int32_t Synth::GetParameterSteps(int32_t index)
{
    if (!FetchProperties(index, 0))
        return 0;
    return properties_.stepCount != 0 ? properties_.stepCount : DefaultStepCount;
}

int32_t Synth::GetIntegerProperty(int32_t index)
{
    return FetchProperties(index, 0) ? properties_.integerProperty : 0;
}

bool Synth::GetBooleanProperty(int32_t index) { return FetchProperties(index, 0) && properties_.booleanProperty != 0; }

const char* Synth::GetParameterNames(int32_t index)
{
    size_t at = 0;
    for (int32_t capacity : NameCapacities) {
        if (!FetchProperties(index, capacity))
            return nullptr;
        size_t length = std::min(std::strlen(properties_.label), size_t(capacity - 1));
        std::memcpy(nameBuffer_ + at, properties_.label, length);
        at += length;
        nameBuffer_[at++] = '\0';
    }
    nameBuffer_[at] = '\0';
    return nameBuffer_;
}

const char* Synth::GetParameterUnit(int32_t index)
{
    if (!FetchProperties(index, 0))
        return nullptr;
    OV::AB::CopyText(properties_.secondText, nameBuffer_, NameBufferBytes - 1);
    return nameBuffer_;
}

float Synth::GetParameterDefault(int32_t index)
{
    if (!FetchProperties(index, 0) || properties_.maximum == properties_.minimum)
        return 0.0f;
    return (properties_.defaultValue - properties_.minimum) / (properties_.maximum - properties_.minimum);
}

int32_t Synth::GetParameterDisplayForValue(int32_t index, float value, char* text, int32_t capacity)
{
    OV::AB::PlugIn* plugIn = GetPlugIn();
    if (plugIn == nullptr)
        return 0;
    return plugIn->GetParameterDisplayForValue(index, value, text, capacity);
}

void Synth::SetHostParameter(int32_t hostIndex, float value)
{
    OV::AB::PlugIn* plugIn = GetPlugIn();
    if (plugIn == nullptr)
        return;
    int32_t parameter = 0;
    int32_t subIndex = 0;
    plugIn->MapHostIndex(hostIndex, parameter, subIndex);
    plugIn->SetParameter(parameter, value, subIndex);
}

int32_t Synth::GetControlHighlight(int32_t) { return 0; }

void Synth::SetControlHighlight(int32_t, int32_t) {}

void Synth::GetEditorSize(int32_t& width, int32_t& height)
{
    width = height = 0;
    if (editor_ != nullptr)
        editor_->GetSize(width, height);
}

int32_t Synth::MakeStateImage()
{
    OV::AB::PlugIn* plugIn = GetPlugIn();
    stateImage_.Memory().Close();
    stateImageSize_ = -1;
    if (plugIn == nullptr)
        return 0;
    stateImage_.OpenGrowable(OV::GP::StreamModeReadWrite, StateCapacity, 1.0f);
    if (!stateImage_.Memory().IsOpen())
        return -1;
    OV::GP::BinaryWriter writer(&stateImage_.Memory());
    plugIn->GetState(writer);
    int64_t size = stateImage_.Memory().Tell();
    stateImageSize_ = size >= 0 && size <= INT32_MAX ? int32_t(size) : -1;
    return stateImageSize_;
}

int32_t Synth::GetStateSize()
{
    Frame frame(*this, false);
    if (GetPlugIn() == nullptr)
        return 0;
    return MakeStateImage();
}

int32_t Synth::SaveState(uint8_t* destination, int32_t capacity)
{
    Frame frame(*this, false);
    if (GetPlugIn() == nullptr)
        return 0;
    if (stateImageSize_ < 0)
        MakeStateImage();
    int32_t size = stateImageSize_;
    if (size > 0 && (destination == nullptr || size > capacity))
        size = -1;
    else if (size > 0)
        std::memcpy(destination, stateImage_.Memory().Data(), size_t(size));
    stateImage_.Memory().Close();
    stateImageSize_ = -1;
    return size;
}

int32_t Synth::LoadState(const uint8_t* data, int32_t length)
{
    Frame frame(*this, false);
    OV::AB::PlugIn* plugIn = GetPlugIn();
    if (plugIn == nullptr)
        return 0;
    OV::GP::MemoryBinaryReader reader;
    reader.OpenOnData(OV::GP::StreamModeReadWrite, const_cast<uint8_t*>(data), size_t(std::max(length, 0)));
    bool restored = plugIn->SetState(reader);
    return restored && reader.Memory().IsOpen() ? int32_t(reader.Memory().Size()) : -1;
}

} // namespace OV::RTAS
