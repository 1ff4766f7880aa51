#pragma once
// What the output section tells every view after a change that reaches
// beyond it (an output renamed or reconfigured, the host's use of the
// outputs changed): the multi (the sender included), the instrument in the
// editor, and every rack slot.

class FormController;

void NotifyAllInstrumentsChanged(FormController& sender);
