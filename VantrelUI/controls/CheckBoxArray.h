#pragma once
// A column of small state pictures, one per row of the list or tree beside
// it, that reports clicks by row index. It gives the states no meaning: its
// owner sets the row count, the row pitch and each row's state, and decides
// what a click changes. The picture holds four frames stacked vertically;
// state 0 shows frame 3, 1 frame 2, 2 frame 0 and 3 frame 1. Any other
// state shows frame 3, as state 0 does.
//
// Its record is the control part alone.

#include "uia/src/graphics/Image.h"
#include "vgx/src/Detail/ResourceRef.h"
#include "vgx/src/Framework/Control.h"

#include <cstdint>
#include <memory>

// Where a click landed: the causing message, its mouse record and the row.
struct CheckBoxClick {
    int32_t message;
    void* event;
    int32_t row;
};

class CheckBoxArray : public OV::VGX::Control {
public:
    static const char* TypeName() { return "CheckBoxArray"; }
    static OV::VGX::Control* Create() { return new CheckBoxArray; }

    // A left press or double click on a row notifies the listeners with
    // 100001 and a CheckBoxClick, redraws and is handled; the state stays.
    bool OnEvent(int32_t code, void* data) override;
    // Takes the picture unless one is held.
    void Attach(OV::VGX::Form* form) override;
    void Detach() override;
    void Draw(OV::UIA::Image& image) override;

    // A new count resizes the states, keeping those of the rows both sizes
    // share and clearing the new ones, redraws and answers true; the
    // current count answers false. Below 0 counts as 0.
    bool SetCount(int32_t count);
    // An attached column gives back the picture it holds and takes the new
    // one at once.
    void SetPictureId(int32_t pictureId);
    // The row whose box holds the point; -1 for none.
    int32_t RowAt(int32_t x, int32_t y) const;
    // The box of the row, in the form's coordinates.
    OV::UIA::Rect GetRowBox(int32_t row) const;

    int32_t GetCount() const { return count_; }
    int32_t GetPictureId() const { return picture_.id; }
    const OV::UIA::Image* GetPicture() const { return picture_.object; }
    // Owners store 0..3 at indexes below the count.
    int32_t* GetStates() { return states_.get(); }
    const int32_t* GetStates() const { return states_.get(); }

    // Pixels from one row's top to the next's.
    int32_t rowPitch = 16;

private:
    // The first row's top: moved down to centre a box smaller than the
    // pitch once the gap is worth it.
    int64_t FirstRowTop() const;

    OV::VGX::ResourceRef<OV::UIA::Image> picture_;
    int32_t count_ = 0;
    std::unique_ptr<int32_t[]> states_;
};
