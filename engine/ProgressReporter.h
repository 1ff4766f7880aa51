#pragma once
// What a long job (a patch load run in the progress window) reports to the
// progress display, and the questions it asks the user there. Calls may come
// from the job's thread; the display hands them to the GUI.

#include <cstdint>

class ProgressReporter {
public:
    static constexpr int MeterCount = 4;

    // The number of steps of the job and how many of them can be cancelled.
    virtual void SetStep(int32_t steps, int32_t cancellable) = 0;
    virtual void SetTitle(const char* text) = 0;
    // Fractions 0..1 and their texts (null for none); mark -1 leaves the
    // list display alone.
    virtual void SetMeters(const float* values, const char* const* texts, int32_t mark) = 0;
    virtual void SetStatusText(const char* text) = 0;
    // True once after the user asked to stop (flag 0: the cancel button).
    virtual bool TakeFlag(int32_t flag) = 0;
    // A yes/no question; true for yes.
    virtual bool Ask(const char* text) = 0;
    // A message in the message-box style encoding (button set in the high
    // nibble, icon in the low one). The progress window shows nothing.
    virtual void ShowMessage(const char*, int32_t) { }

protected:
    ~ProgressReporter() = default;
};
