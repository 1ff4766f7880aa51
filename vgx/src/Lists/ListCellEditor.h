#pragma once
// The list's in-place editor: a text field that tells its list when it is
// deleted, so that a form deleting its controls in any order leaves the
// list no stale pointer.

#include "vgx/src/Lists/ListControl.h"
#include "vgx/src/Fields/TextEditControl.h"

namespace OV::VGX {

class ListControl::CellEditor : public TextEditControl {
public:
    explicit CellEditor(ListControl* owner) : list(owner) {}
    ~CellEditor() override
    {
        if (list != nullptr)
            list->editor_ = nullptr;
    }

    // Null once the list let go of it.
    ListControl* list;
};

} // namespace OV::VGX
