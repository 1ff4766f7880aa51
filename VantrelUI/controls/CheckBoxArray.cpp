/*
 * Keeps one state per row and draws each as a frame of one picture, the rows rowPitch pixels
 * apart. Draw and RowAt both take their positions from GetRowBox, so a click is matched against
 * the same boxes that are drawn. The picture comes from the form's library and goes back on
 * Detach; without one nothing is drawn and no row is hit.
 */
#include "VantrelUI/controls/CheckBoxArray.h"

#include "vgx/src/Detail/ControlEvents.h"
#include "vgx/src/Framework/Form.h"
#include "vgx/src/Resources/PictureLibrary.h"

#include <algorithm>

namespace {

// The frame each state shows; the last is the frame without a box.
constexpr int32_t FrameOfState[] = {3, 2, 0, 1};
constexpr int32_t EmptyFrame = 3;

int32_t FrameOf(int32_t state) { return state >= 0 && state <= 3 ? FrameOfState[state] : EmptyFrame; }

} // namespace

void CheckBoxArray::Attach(OV::VGX::Form* form)
{
    Control::Attach(form);
    if (form != nullptr)
        if (OV::VGX::PictureLibrary* library = form->GetPictureLibrary())
            picture_.Acquire(*library, form->GetResourceFlag());
}

void CheckBoxArray::Detach()
{
    // The library is reached through the owner, so the picture goes back before the base class
    // detaches.
    if (OV::VGX::Form* form = GetOwner())
        picture_.Release(form->GetPictureLibrary());
    Control::Detach();
}

void CheckBoxArray::SetPictureId(int32_t pictureId)
{
    OV::VGX::Form* form = GetOwner();
    picture_.Switch(pictureId, form != nullptr ? form->GetPictureLibrary() : nullptr,
                    form != nullptr ? form->GetResourceFlag() : 0);
    Invalidate(0);
}

bool CheckBoxArray::SetCount(int32_t count)
{
    count = std::max(count, 0);
    if (count == count_)
        return false;
    std::unique_ptr<int32_t[]> states;
    if (count > 0) {
        // The new array starts zeroed, so added rows have state 0: going from 3 to 5 rows copies 3
        // states and leaves 2 at 0. The old array is freed below, so a pointer from GetStates must
        // be fetched again after a change.
        states = std::make_unique<int32_t[]>(size_t(count));
        std::copy_n(states_.get(), std::min(count_, count), states.get());
    }
    states_ = std::move(states);
    count_ = count;
    Invalidate(0);
    return true;
}

int64_t CheckBoxArray::FirstRowTop() const
{
    int64_t top = GetRect().top;
    const int32_t frameHeight = picture_.object != nullptr ? picture_.object->GetFrameHeight() : 0;
    // With a pitch of 16, a frame 10 high gives 8 - 5 = 3 and moves the rows down by 2; a frame 12
    // high gives 2 and leaves them at the control's top.
    const int32_t gap = rowPitch / 2 - frameHeight / 2;
    if (frameHeight < rowPitch && gap > 2)
        top += gap - 1;
    return top;
}

OV::UIA::Rect CheckBoxArray::GetRowBox(int32_t row) const
{
    if (picture_.object == nullptr)
        return {};
    const int64_t top = FirstRowTop() + int64_t(row) * rowPitch;
    const int64_t left = GetRect().left;
    auto clamp = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    return {clamp(left), clamp(top), clamp(left + picture_.object->GetFrameWidth()),
            clamp(top + picture_.object->GetFrameHeight())};
}

int32_t CheckBoxArray::RowAt(int32_t x, int32_t y) const
{
    // Should frames be taller than the pitch, boxes overlap and the lower index wins; a point
    // between two boxes hits no row.
    for (int32_t row = 0; row < count_; ++row) {
        const OV::UIA::Rect box = GetRowBox(row);
        if (!box.IsEmpty() && x >= box.left && x < box.right && y >= box.top && y < box.bottom)
            return row;
    }
    return -1;
}

void CheckBoxArray::Draw(OV::UIA::Image& image)
{
    const OV::UIA::Image* picture = picture_.object;
    if (picture == nullptr)
        return;
    const int32_t frameWidth = picture->GetFrameWidth(), frameHeight = picture->GetFrameHeight();
    for (int32_t row = 0; row < count_; ++row) {
        const OV::UIA::Rect box = GetRowBox(row);
        image.DrawImage(box.left, box.top, frameWidth, frameHeight, *picture, 0,
                        FrameOf(states_[size_t(row)]) * frameHeight);
    }
}

bool CheckBoxArray::OnEvent(int32_t code, void* data)
{
    if (code == OV::UIA::EventMouseButton && data != nullptr) {
        auto* mouse = static_cast<OV::UIA::MouseButtonEvent*>(data);
        const int32_t row = mouse->button == 1 && mouse->action != 2 ? RowAt(mouse->x, mouse->y) : -1;
        if (row >= 0) {
            CheckBoxClick click{code, data, row};
            // A listener may delete the column, so the redraw depends on the watch, and no member
            // is touched after a deletion.
            OV::VGX::DeletionWatch watch(watchable_);
            NotifyListeners(OV::VGX::MessageCommitted, &click, false);
            if (!watch.Deleted())
                Invalidate(0);
            return true;
        }
    }
    return Control::OnEvent(code, data);
}
