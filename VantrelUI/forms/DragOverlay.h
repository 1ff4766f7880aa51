#pragma once
// What is dragged (a rack slot view being reordered, a program of a bank
// table, a module out of the module browser) follows the mouse above every
// form of the window: its control is shown in the window manager's
// overlay, whose coordinates are the window's.

namespace OV::VGX {
class Control;
class Form;
} // namespace OV::VGX

// Shows the label in the overlay of the window that shows the form; false
// when no window shows it.
bool ShowDragLabel(const OV::VGX::Form& form, OV::VGX::Control& label);
// Takes the label out of the overlay when it is there.
void HideDragLabel(const OV::VGX::Form& form, OV::VGX::Control& label);
