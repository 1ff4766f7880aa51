/*
 * Carries a job's reports into the form held in content_ and carries Cancel presses back.
 * CreateContent builds the form and ReleaseContent deletes it; between the two, the reporting
 * methods write to its controls under the form's own lock. That lock dies with the form, so
 * content_ is tested before the lock is taken, and the form must not be released while a report is
 * running. The Cancel and finished flags are atomics outside the form and need no lock. SaveState
 * and RestoreState carry the look from one form to the next through a snapshot.
 */
#include "VantrelUI/frame/ProgressWindow.h"

#include "VantrelUI/controls/ProgressBar.h"
#include "VantrelUI/frame/ProgressForm.h"
#include "engine/core/GuiServices.h"
#include "gp/src/Common/CriticalSection.h"
#include "gp/src/Common/Event.h"
#include "uia/src/dialogs/CenterWindow.h"
#include "uia/src/windows/EventCodes.h"
#include "vgx/src/Controls/LabelControl.h"
#include "vgx/src/Lists/ListControl.h"
#include "vgx/src/Controls/SwitchControl.h"
#include "vgx/src/Framework/WindowManager.h"

#include <algorithm>

namespace {

using Lock = OV::GP::ScopedLock<OV::GP::CriticalSection>;

// A new status line with the text in its one column.
int32_t AddLine(OV::VGX::ListControl& list, const char* text, int32_t icon)
{
    // Callers hold the form's lock. The returned index lets AddStatusLine scroll to the line it
    // has just added.
    int32_t row = list.AddRow();
    list.SetCellText(row, 0, text, nullptr);
    list.SetRowIcon(row, icon);
    return row;
}

} // namespace

ProgressWindow::ProgressWindow(OV::VGX::ResourceContainer* resources, GuiServices* owner)
    : OV::VGX::Dialog(nullptr, nullptr, true), owner_(owner)
{
    SetResourceContainer(resources);
}

ProgressWindow::~ProgressWindow() { ReleaseContent(); }

// Runs on the GUI thread, because the form takes the thread that makes it as its own. Content left
// from an earlier opening is released first, so calling this twice leaks nothing.
void ProgressWindow::CreateContent(OV::GP::Event* createdEvent)
{
    ReleaseContent();
    // Cleared before the new form exists: a flag left set by the last opening would end this one
    // at its first tick.
    finished_.store(false);
    createdEvent_ = createdEvent;
    content_ = new ProgressForm;
    content_->SetResourceContainer(GetResourceContainer());
    content_->SetWindow(this);
    GetManager()->AddFormFromResource(content_, ProgressForm::ResourceId, true);
    for (std::atomic<bool>& flag : cancelPressed_)
        flag.store(false);
    // The buttons can be looked up only after the form has been read from the resource; rows
    // without a button stay null and are skipped.
    for (OV::VGX::SwitchControl* button : content_->cancelButtons)
        if (button != nullptr)
            button->AddListener(this);
}

void ProgressWindow::ReleaseContent()
{
    if (content_ == nullptr)
        return;
    // The manager lets go of the form before it is deleted, so it never holds a dangling pointer.
    // The null test above makes a second call harmless, which the destructor relies on.
    GetManager()->RemoveForm(content_);
    delete content_;
    content_ = nullptr;
}

bool ProgressWindow::HandleWindowEvent(int32_t code, void* data)
{
    bool answer = Dialog::HandleWindowEvent(code, data);
    switch (code) {
    case OV::UIA::EventWindowCreated:
        // Without a placement the window stays where it was made.
        if (!placement_.IsEmpty())
            OV::UIA::CenterWindowInRect(*this, placement_);
        // Signalled after the window has been centred, so a waiting job starts with the window in
        // place. The pointer is dropped so that the event is set once per CreateContent.
        if (createdEvent_ != nullptr) {
            createdEvent_->Set();
            createdEvent_ = nullptr;
        }
        break;
    case OV::UIA::EventCloseQuery:
    case OV::UIA::EventCancelQuery:
        // Written after the base class has handled the event, so the refusal stands whatever the
        // base class put there.
        if (data != nullptr)
            static_cast<OV::UIA::PermissionQuery*>(data)->allowed = 0;
        break;
    default:
        break;
    }
    return answer;
}

bool ProgressWindow::OnControlMessage(int32_t controlId, int32_t, void*)
{
    for (int row = 0; row < ProgressForm::RowCount; ++row)
        if (ProgressForm::CancelIds[row] == controlId)
            cancelPressed_[row].store(true);
    return true;
}

void ProgressWindow::SetLayout(int32_t meterCount, int32_t buttonCount)
{
    // No lock is taken here because the form's SetLayout takes it itself.
    if (content_ != nullptr)
        content_->SetLayout(meterCount, buttonCount);
}

void ProgressWindow::AddLines(const char* const* lines, int32_t count)
{
    if (content_ == nullptr || lines == nullptr)
        return;
    Lock hold(content_->GetLock());
    if (OV::VGX::ListControl* list = content_->statusList)
        for (int32_t i = 0; i < count; ++i)
            AddLine(*list, lines[i], ProgressForm::PlainLine);
}

void ProgressWindow::AddStatusLine(const char* text)
{
    if (content_ == nullptr)
        return;
    Lock hold(content_->GetLock());
    if (OV::VGX::ListControl* list = content_->statusList)
        list->ScrollToRow(AddLine(*list, text, ProgressForm::MarkedLine), 0, false);
}

// Both arrays, when given, need an entry for each of the four rows. A null fraction array hands -1
// to each meter, and a null text array hands it a null text. A negative markedRows leaves the
// status list untouched.
void ProgressWindow::SetMeters(const float* fractions, const char* const* texts, int32_t markedRows)
{
    if (content_ == nullptr)
        return;
    Lock hold(content_->GetLock());
    for (int row = 0; row < ProgressForm::RowCount; ++row)
        if (ProgressBar* meter = content_->meters[row])
            meter->SetProgress(fractions != nullptr ? fractions[row] : -1.0f,
                               texts != nullptr ? texts[row] : nullptr);
    OV::VGX::ListControl* list = content_->statusList;
    if (markedRows < 0 || list == nullptr)
        return;
    int32_t rows = list->GetRowCount();
    // Marks the first rows and scrolls to the first unmarked one. With 10 rows and markedRows 3,
    // rows 0 to 2 are marked and row 3 is scrolled to; with 12, marked is cut to 10 and the scroll
    // goes to row 9.
    int32_t marked = std::min(markedRows, rows);
    for (int32_t row = 0; row < rows; ++row)
        list->SetRowIcon(row, row < marked ? ProgressForm::MarkedLine : ProgressForm::UnmarkedLine);
    // With every row marked the row after the last is the end of the list.
    if (rows > 0)
        list->ScrollToRow(std::min(marked, rows - 1), 0, false);
    list->Invalidate(0);
}

void ProgressWindow::GetMeters(float* fractions, const char** texts)
{
    // Either array may be null when the caller wants only the other; one that is given must hold
    // four entries.
    auto read = [&](int row, float fraction, const char* text) {
        if (fractions != nullptr)
            fractions[row] = fraction;
        if (texts != nullptr)
            texts[row] = text;
    };
    if (content_ == nullptr) {
        for (int row = 0; row < ProgressForm::RowCount; ++row)
            read(row, 0.0f, "");
        return;
    }
    Lock hold(content_->GetLock());
    for (int row = 0; row < ProgressForm::RowCount; ++row) {
        const ProgressBar* meter = content_->meters[row];
        read(row, meter != nullptr ? meter->GetProgress() : 0.0f, meter != nullptr ? meter->GetText() : "");
    }
}

bool ProgressWindow::TakeFlag(int32_t row)
{
    if (row < 0 || row >= ProgressForm::RowCount)
        return false;
    // Reading and clearing are one atomic step, so a press arriving in between is not lost.
    // Several presses before a poll count as one.
    return cancelPressed_[row].exchange(false);
}

void ProgressWindow::SetTitle(const char* text)
{
    if (content_ == nullptr)
        return;
    Lock hold(content_->GetLock());
    if (content_->title != nullptr)
        content_->title->SetText(text != nullptr ? text : "");
}

bool ProgressWindow::Ask(const char* question) { return owner_ != nullptr && owner_->AskYesNo(question); }

void ProgressWindow::SaveState(ProgressSnapshot& snapshot)
{
    for (ProgressSnapshot::Meter& meter : snapshot.meters)
        meter = ProgressSnapshot::Meter{};
    snapshot.lines.clear();
    snapshot.title.clear();
    if (content_ == nullptr)
        return;
    // A layout still waiting for a tick would make the visibility read below out of date. It is
    // applied before the lock is taken here because the call takes the lock itself.
    content_->ApplyPendingLayout();
    Lock hold(content_->GetLock());
    for (int row = 0; row < ProgressForm::RowCount; ++row) {
        ProgressSnapshot::Meter& kept = snapshot.meters[row];
        // A hidden or absent meter keeps the defaults set above: not shown, fraction 0 and no
        // text. The Cancel button is recorded separately, since a row can show a meter without
        // one.
        if (const ProgressBar* meter = content_->meters[row]; meter != nullptr && meter->IsVisible()) {
            kept.shown = true;
            kept.fraction = meter->GetProgress();
            kept.text = meter->GetText();
        }
        const OV::VGX::SwitchControl* button = content_->cancelButtons[row];
        kept.cancelShown = button != nullptr && button->IsVisible();
    }
    if (content_->title != nullptr)
        snapshot.title = content_->title->GetText();
    if (const OV::VGX::ListControl* list = content_->statusList)
        for (int32_t row = 0; row < list->GetRowCount(); ++row) {
            const OV::VGX::ListRow* line = list->GetRow(row);
            snapshot.lines.push_back({line->texts[0], line->icon1Frame});
        }
}

void ProgressWindow::RestoreState(ProgressSnapshot& snapshot)
{
    if (content_ != nullptr) {
        Lock hold(content_->GetLock());
        for (int row = 0; row < ProgressForm::RowCount; ++row) {
            const ProgressSnapshot::Meter& kept = snapshot.meters[row];
            // Rows are set one by one because the snapshot holds each row's visibility, not the
            // two counts SetLayout takes. ShowRow acts at once, so this belongs on the GUI thread.
            content_->ShowRow(row, kept.shown, kept.cancelShown);
            if (kept.shown && content_->meters[row] != nullptr)
                content_->meters[row]->SetProgress(kept.fraction, kept.text.c_str());
        }
        if (content_->title != nullptr)
            content_->title->SetTextString(snapshot.title);
        if (OV::VGX::ListControl* list = content_->statusList) {
            // Rows already in the list go first, so that the list holds just the saved lines, in
            // their saved order.
            list->RemoveAllRows();
            for (const ProgressSnapshot::Line& line : snapshot.lines)
                AddLine(*list, line.text.c_str(), line.icon);
        }
    }
    // Done even without content, so a snapshot is used up by one call.
    for (ProgressSnapshot::Meter& meter : snapshot.meters)
        meter = ProgressSnapshot::Meter{};
    snapshot.lines.clear();
}
