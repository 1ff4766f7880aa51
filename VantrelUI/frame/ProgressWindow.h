#pragma once
// The modal "Progress" dialog shown while a long job runs on a thread of
// its own, and the job's reporter. The job reports through the reporter
// from its thread; the GUI thread creates, ticks, paints and ends the
// window. The window never stops a job: the job polls TakeFlag for its
// Cancel buttons and decides. The user cannot close the window (the close
// box and Escape are refused); it ends at the first tick after the
// finished flag is set, by the job's thread when the job has returned or
// by the GUI when it closes the window for a chooser the job asked for.
//
// Its owner runs it: CreateContent (and RestoreState after a chooser),
// the modal run, ReleaseContent; the content and its lock live for one
// opening. Across a chooser the job is blocked on its request, so no
// report arrives while the content is saved, released, made and restored.

#include "VantrelUI/frame/ProgressSnapshot.h"
#include "engine/core/ProgressReporter.h"
#include "uia/src/graphics/Geometry.h"
#include "vgx/src/Framework/ControlListener.h"
#include "vgx/src/Framework/Dialog.h"

#include <atomic>
#include <cstdint>

class GuiServices;
class ProgressForm;

namespace OV::GP {
class Event;
}

class ProgressWindow final : public OV::VGX::Dialog,
                             public OV::VGX::ControlListener,
                             public ProgressReporter {
public:
    // With a window manager of its own that forms take the resource
    // container from (opened by the caller with picture and font map 1).
    // The owner answers the job's questions. No content yet.
    ProgressWindow(OV::VGX::ResourceContainer* resources, GuiServices* owner);
    ~ProgressWindow() override;

    // A new content form of FRM 116, shown; clears the finished flag and
    // the four Cancel flags. The event is signalled once the native window
    // exists (the job waits for it before it starts, or for its chooser's
    // answer).
    void CreateContent(OV::GP::Event* createdEvent);
    // The content leaves the manager and is deleted.
    void ReleaseContent();
    // The look of the open window into the snapshot (emptied first).
    void SaveState(ProgressSnapshot& snapshot);
    // The snapshot's look onto new content; the snapshot's meters and
    // lines are emptied, its title kept.
    void RestoreState(ProgressSnapshot& snapshot);

    // Set by whoever wants the window to end at its next tick.
    void SetFinished() { finished_.store(true); }
    bool IsFinished() const { return finished_.load(); }
    // Screen rectangle the window centres itself in when it is created.
    void SetPlacement(const OV::UIA::Rect& rect) { placement_ = rect; }
    const OV::UIA::Rect& GetPlacement() const { return placement_; }
    ProgressReporter* GetReporter() { return this; }
    ProgressForm* GetContent() const { return content_; }

    // Centres the new window and signals the created event; refuses the
    // close box and Escape.
    bool HandleWindowEvent(int32_t code, void* data) override;
    // A Cancel button's notification raises its row's flag.
    bool OnControlMessage(int32_t controlId, int32_t message, void* record) override;

    // The reporter; without content the reports go nowhere. Rows are 0..3.
    void SetLayout(int32_t meterCount, int32_t buttonCount) override;
    void AddLines(const char* const* lines, int32_t count) override;
    void AddStatusLine(const char* text) override;
    void SetMeters(const float* fractions, const char* const* texts, int32_t markedRows) override;
    // Without content, fractions 0 and empty texts.
    void GetMeters(float* fractions, const char** texts) override;
    // The row's flag, cleared by the same step: a press is answered once.
    // False for a row outside 0..3.
    bool TakeFlag(int32_t row) override;
    void SetTitle(const char* text) override;
    // The owner's question; false without an owner.
    bool Ask(const char* question) override;

private:
    ProgressForm* content_ = nullptr;
    std::atomic<bool> cancelPressed_[4] = {};
    OV::GP::Event* createdEvent_ = nullptr;
    std::atomic<bool> finished_{false};
    GuiServices* owner_;
    OV::UIA::Rect placement_;
};
