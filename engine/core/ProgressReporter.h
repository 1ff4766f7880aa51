#pragma once
// What a long job (a patch load, a sample reload, a conversion) reports to
// the progress window, and the questions it asks the user there. The job
// calls it from its own thread; the window guards what the GUI thread
// paints. Every operation does nothing (or answers 0) unless a reporter
// implements it. While a job runs, the reporter is also where the memory
// layer's messages go, so that no message box pops up over the window.

#include "gp/src/Memory/MemoryPolicy.h"

#include <cstdint>

class ProgressReporter : public MemoryMessageSink {
public:
    static constexpr int MeterCount = 4;

    // How many meter rows the job feeds, and of how many of them the work
    // can be cancelled (a Cancel button shows only beside a shown meter).
    virtual void SetLayout(int32_t, int32_t) {}
    // Plain lines added to the status list.
    virtual void AddLines(const char* const*, int32_t) {}
    // A marked line added to the status list and scrolled into view.
    virtual void AddStatusLine(const char*) {}
    // Fractions 0..1 and texts (null keeps a text) of the four meters. With
    // markedRows 0 or more the first markedRows lines of the status list
    // are marked, the others unmarked; -1 leaves the list alone.
    virtual void SetMeters(const float*, const char* const*, int32_t) {}
    // The meters' fractions and texts; the texts stay valid until the
    // meters change again.
    virtual void GetMeters(float*, const char**) {}
    // Whether the Cancel button of the row (0..3) was pressed since the last
    // call; a press is answered once.
    virtual bool TakeFlag(int32_t) { return false; }
    virtual void SetTitle(const char*) {}
    // A yes/no question; true for yes.
    virtual bool Ask(const char*) { return false; }
    // A message in the message-box style encoding (button set in the high
    // nibble, icon in the low one). The progress window shows nothing.
    void ShowMessage(const char*, int) override {}

    // The names the jobs first used for SetLayout and AddStatusLine.
    void SetStep(int32_t meterCount, int32_t buttonCount) { SetLayout(meterCount, buttonCount); }
    void SetStatusText(const char* text) { AddStatusLine(text); }

protected:
    ~ProgressReporter() = default;
};
