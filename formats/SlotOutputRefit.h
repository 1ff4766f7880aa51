#pragma once
// Gives the occupied rack slots whose mix channels no longer fit their
// output their output again, after the output layout was read.

class Engine;

void RefitSlotOutputs(Engine& engine);
