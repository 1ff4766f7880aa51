/*
 * Turns the action code of an undo step into its row text: a table indexed by code serves the
 * fixed texts, and code 0 builds its text from the parameter bound to the step's form and control.
 */
#include "VantrelUI/frame/UndoActionNames.h"

#include "VantrelUI/forms/FormControlBindings.h"
#include "engine/parametertable/EngineParameterTable.h"

#include <iterator>

namespace {

// Codes 1..32 in order; code 10 has no text.
constexpr const char* ActionTexts[] = {
    "loop start modified",
    "loop end modified",
    "loop count modified",
    "loop x-fade modified",
    "loop tune modified",
    "slice(s) modified",
    "slicer sensitivity modified",
    "sample start modified",
    "sample end modified",
    "",
    "loop type modified",
    "loop modified",
    "zone(s) modified",
    "zone(s) deleted",
    "zone(s) pasted",
    "group(s) deleted",
    "group(s) pasted",
    "zone(s) moved to new group",
    "group(s) added",
    "beat machine activated",
    "script applied",
    "modulator(s) added",
    "modulator target(s) added",
    "group effect(s) added",
    "instrument insert effect(s) added",
    "instrument send effect(s) added",
    "group effect(s) removed",
    "instrument insert effect(s) removed",
    "instrument send effect(s) removed",
    "modulator(s) removed",
    "modulator target(s) removed",
    "unspecified action",
};

} // namespace

std::string UndoActionName(int32_t action, int32_t detail1, int32_t detail2)
{
    if (action == 0) {
        int32_t parameter = 0, sync = 0;
        LookupFormControlParameter(detail1, detail2, &parameter, &sync);
        const char* name = GetEngineParameterName(parameter);
        // The null test has to come before the concatenation, because a std::string cannot be
        // built from or joined with a null pointer.
        return std::string("value changed (") + (name != nullptr ? name : "unknown") + ")";
    }
    // The upper bound follows the table's size, so a text appended to the table is reachable
    // without a change here.
    if (action < 1 || action > int32_t(std::size(ActionTexts)))
        return "";
    // Codes start at 1 and the table at 0: action 3 reads index 2, "loop count modified".
    return ActionTexts[action - 1];
}
