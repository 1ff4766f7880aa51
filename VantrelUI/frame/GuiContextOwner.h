#pragma once
// What the hub of an editor window asks of the window that holds it: the
// editor's main controller implements it.

namespace OV::VGX {
class Control;
}

class GuiContextOwner {
public:
    // Ends text entry in every text and value field of the window except
    // keep (null: in all of them).
    virtual void EndTextEditing(OV::VGX::Control* keep) = 0;

protected:
    ~GuiContextOwner() = default;
};
