#pragma once
// The constant table through which every knob, fader, switch, menu button
// and value field of the editor forms finds the engine parameter it edits.
// A control is named by the resource id of the form it sits on (the id the
// form last loaded; -1 matches nothing) and its id within that form. Time
// and rate knobs also find the parameter that holds their tempo
// synchronisation (the note value); other controls ignore it.

#include <cstdint>
#include <span>

struct FormControlBinding {
    int32_t formId;
    int32_t controlId;
    // 0 binds the control to nothing.
    int32_t parameterId;
    // 0 when the knob has no tempo synchronisation.
    int32_t syncParameterId;
};

// A form id of no form resource: its controls 0 and 1 stand for the
// intensity faders of the internal and external modulation router rows, so
// that the undo list names a recorded intensity change after its parameter.
constexpr int32_t RouterIntensityBindingForm = 100000;

// The rows in stored order; no two share a (form, control) pair.
std::span<const FormControlBinding> GetFormControlBindings();

// Sets both outputs to 0, then to the row of (formId, controlId) when there
// is one. Forms whose panels bind their controls in code, and the
// maximum-voices field of the bank container and instrument header, answer
// 0 without a search. Keeps no state and takes no lock: any thread may call
// it.
void LookupFormControlParameter(int32_t formId, int32_t controlId, int32_t* parameterId, int32_t* syncParameterId);
