#pragma once
// The browser's file and source lists in a scrolling form (form 8): the
// list and, at its left while a view shows it, a column of check boxes with
// one box per row, below the header. The form also holds a library list
// (control 3).

#include "VantrelUI/browser/CheckColumnForm.h"
#include "VantrelUI/browser/CheckColumnSubFormCtrl.h"

#include <cstdint>

class ListControlEx;

constexpr int32_t ListFormId = 8;

class ListForm : public CheckColumnForm {
public:
    static OV::VGX::Form* Create() { return new ListForm; }

    // The list's content width, or the fixed content width less 16 with the
    // list cut to it (and the column's right edge while it shows), by the
    // list's rows and header; the column takes the row count and height.
    void FitToContent() override;
    // Scrolls by the least amount that shows the whole row below the
    // header; nothing for a row that is not there.
    void MakeRowVisible(int32_t row);

    ListControlEx* GetList() const;

    // The width the content keeps whatever its columns; -1 for none.
    int32_t fixedContentWidth = -1;

protected:
    void LayOut(OV::UIA::Size size) override;
};

class ListSubFormCtrl : public CheckColumnSubFormCtrl<ListForm> {
public:
    static OV::VGX::Control* Create() { return new ListSubFormCtrl; }
};
