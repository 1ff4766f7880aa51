// Editing one cell in place: the list's text field is laid over the cell
// (inside the row look's insets), takes the cell's text, and gives the
// committed text back to the cell. An edit ends when the field ends it, or
// when a press lands outside the cell.
#include "vgx/src/Lists/ListCellEditor.h"
#include "vgx/src/Lists/ListControl.h"
#include "vgx/src/Detail/RecordFields.h"
#include "vgx/src/Detail/ControlEvents.h"
#include "vgx/src/Framework/DeletionWatch.h"

namespace OV::VGX {

bool ListControl::StartEdit(int32_t row, int32_t column)
{
    EndEdit(false, 0, nullptr);
    ListRow* target = GetRow(row);
    if (editor_ == nullptr || target == nullptr || column < 0 || column >= ListColumnCount)
        return false;
    OV::UIA::Rect cell = GetCellRect(row, column);
    if (column == 0)
        cell.left = ClampToInt32(int64_t(cell.left) + GetIconIndent());
    OV::UIA::Rect box{ClampToInt32(int64_t(cell.left) + rowItem.GetLeftInset()),
                      ClampToInt32(int64_t(cell.top) + rowItem.GetTopInset()),
                      ClampToInt32(int64_t(cell.right) - rowItem.GetRightInset()),
                      ClampToInt32(int64_t(cell.bottom) - rowItem.GetBottomInset())};
    CellEditor* editor = editor_;
    editor->SetRect(box);
    editor->SetText(target->texts[column].c_str());
    editor->SetVisible(true);
    editor->SetEnabled(true);
    editor->focusable = true;
    // The field tells its listeners that the edit starts: one of them may
    // take the editor or the list away.
    DeletionWatch watch(watchable_);
    bool started = editor->StartEditingAt(editor->GetRect().left, editor->GetRect().top);
    if (watch.Deleted())
        return false;
    if (!started || editor_ != editor) {
        EndEdit(false, 0, nullptr);
        return false;
    }
    editRow = row;
    editColumn = column;
    return true;
}

void ListControl::EndEdit(bool notify, int32_t code, void* event)
{
    CellEditor* editor = editor_;
    if (editor == nullptr || !editor->IsVisible())
        return;
    DeletionWatch watch(watchable_);
    // Hiding the field takes its focus, which commits a running edit into
    // the cell still named.
    editor->SetVisible(false);
    if (watch.Deleted() || editor_ != editor)
        return;
    // A host that tracks no focus leaves the edit running: it commits here.
    if (editor->editState != EditIdle) {
        editor->EndEditing(0, nullptr);
        if (watch.Deleted() || editor_ != editor)
            return;
    }
    editor->focusable = false;
    if (notify && !Notify(ListMessageEditEnded, code, event, editRow, editColumn, false, false))
        return;
    if (editor_ == editor)
        editor->SetEnabled(false);
    editRow = editColumn = -1;
}

bool ListControl::OnEditorMessage(int32_t senderId, int32_t message, void* record)
{
    if (uint32_t(senderId) != (uint32_t(GetId()) | 0x80000000u))
        return false;
    if (message == MessageCommitted && editor_ != nullptr)
        SetCellText(editRow, editColumn, editor_->GetText().c_str(), nullptr);
    else if (message == MessageEditEnded) {
        const auto* ended = static_cast<const EditEventRecord*>(record);
        EndEdit(true, ended->code, ended->record);
    }
    return true;
}

bool ListControl::CheckEditor(int32_t code, void* data)
{
    if (editor_ == nullptr || !editor_->IsVisible())
        return false;
    bool leaves = editor_->editState == EditIdle;
    if (code == OV::UIA::EventMouseButton) {
        const auto& mouse = *static_cast<const OV::UIA::MouseButtonEvent*>(data);
        if (mouse.action == 1 || mouse.action == 3) {
            ListHit hit = HitTest(mouse.x, mouse.y);
            leaves = leaves || hit.row < 0 || hit.row != editRow || hit.column != editColumn;
        }
    }
    if (leaves && code != OV::UIA::EventTimerTick) {
        DeletionWatch watch(watchable_);
        EndEdit(true, code, data);
        // Nothing more of a deleted list; the event was its.
        if (watch.Deleted())
            return true;
    }
    return code == OV::UIA::EventMouseWheel && editor_ != nullptr && editor_->IsVisible();
}

} // namespace OV::VGX
