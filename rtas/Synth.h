#pragma once
// The object the host's process holds for one plug-in instance: its RTAS
// host interface, the owner of the instance's processor and editor, and the
// glue through which the host reads parameter names and values, writes
// automation back, saves and restores the state and opens the editor.

#include "ab/src/InterfaceRTAS.h"
#include "ab/src/PlugIn.h"
#include "gp/src/Streams/StreamReaders.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

namespace OV::RTAS {

class EditorBase;
class NativeProcess;

class Synth : public OV::AB::InterfaceRTAS {
public:
    static constexpr int32_t NameBufferBytes = 128;
    static constexpr int32_t DefaultStepCount = 128;
    static constexpr int32_t StateCapacity = 0x40000;

    Synth(int32_t inputs, int32_t outputs);
    ~Synth() override;

    // Deletes the editor object, then the processor (the destructor does
    // the same).
    void Close() override;
    void SetChannelInactive(int32_t direction, int32_t index, bool inactive) override;
    // The processor's engine part, or null.
    OV::AB::PlugIn* GetPlugIn() const;
    // Clearing the process waits for the calls into it on other threads;
    // the calling thread's own, below it, stay.
    void SetHostProcess(NativeProcess* process);
    NativeProcess* GetNativeProcess() const { return process_.load(); }
    // Whether the calling thread is inside one of the synth's calls into
    // the host's process, one of the host's state calls (a box they open
    // runs the host's events) or one of its editor's handlers.
    bool IsInUseOnThisThread() const;
    // Closes and deletes the synth once the calling thread has left all of
    // them, the frames below that still use it; at once when it is inside
    // none.
    void DeleteOnceLeft();
    // The calling thread has left one of them: performs the deletion asked
    // for on it once nothing of the synth is left below.
    void DeleteIfLeft();
    // None of the synth's inputs is active (always so with no inputs); the
    // process renders ahead of the host while it holds.
    bool NoInputActive() const { return noInputActive_; }

    // --- Host controls ---
    void MarkDirty() { dirty_ = true; }
    bool IsDirty() const { return dirty_; }
    // Takes a value (0..1) to the host's control index (parameter + 1),
    // inside a touch when a gesture is active.
    void WriteHostControl(int32_t control, float value);
    bool EndGesture();
    bool BeginGesture();
    // Asks the host to show its controls anew when anything changed.
    void FlushDirty();
    int32_t GetParameterCount();
    int32_t GetParameterSteps(int32_t index);
    int32_t GetIntegerProperty(int32_t index);
    bool GetBooleanProperty(int32_t index);
    // The parameter's names from longest to shortest (31, 15, 7 and 3
    // characters at most), each ended by a zero, then an empty name; valid
    // until the next name question. Null without an engine.
    const char* GetParameterNames(int32_t index);
    const char* GetParameterUnit(int32_t index);
    float GetParameterDefault(int32_t index);
    int32_t GetParameterDisplayForValue(int32_t index, float value, char* text, int32_t capacity);
    void SetHostParameter(int32_t hostIndex, float value);
    // The host's highlight of a control's parameter, as the editor's colour
    // code; 0 without an editor.
    virtual int32_t GetControlHighlight(int32_t control);
    virtual void SetControlHighlight(int32_t control, int32_t colour);
    void GetEditorSize(int32_t& width, int32_t& height);

    // --- The state ---
    // The state is made once for a size question and the save that follows
    // it: a save after GetStateSize hands over those very bytes, so the
    // chunk always holds what its size announced.
    int32_t GetStateSize();
    // Copies the state when it fits the capacity; answers its size, or -1
    // (nothing written) when it does not fit.
    int32_t SaveState(uint8_t* destination, int32_t capacity);
    // Answers the state's size, or -1 when the plug-in did not restore it.
    int32_t LoadState(const uint8_t* data, int32_t length);

    // Live synths of the module.
    static int32_t GetLiveCount();

protected:
    void SetEditor(std::unique_ptr<EditorBase> editor);
    EditorBase* GetEditor() const { return editor_.get(); }

private:
    class Frame;

    void ReleaseParts();
    // Runs the call on the host's process unless the instance no longer
    // reaches one; a removal waits until no other thread's such call is
    // left.
    template <typename Call> void CallProcess(Call call);
    // Fetches the properties of a parameter into the record with the label
    // capacity; false without an engine.
    bool FetchProperties(int32_t index, int32_t labelCapacity);
    // Serialises the state into the image; its size, -1 without a stream.
    int32_t MakeStateImage();

    std::unique_ptr<EditorBase> editor_;
    OV::AB::ParameterProperties properties_;
    char nameBuffer_[NameBufferBytes] = {};
    bool gestureActive_ = false;
    int32_t pendingGestureControl_ = -1;
    bool dirty_ = false;
    bool noInputActive_ = true;
    // An engine's worker notifies the host through these while a removal
    // from inside the editor's handler lets go of the process: the count
    // is lock-free, as the audio thread may notify too.
    std::atomic<NativeProcess*> process_{nullptr};
    std::atomic<int32_t> callsIntoProcess_{0};
    // The thread that asked for the deletion once it has left, or none;
    // calls ending on other threads leave it be.
    std::atomic<std::thread::id> deleteOnThread_{};
    OV::GP::MemoryBinaryReader stateImage_;
    int32_t stateImageSize_ = -1;
};

} // namespace OV::RTAS
