#pragma once
// The parts of a parameter read that its cases share: the objects the
// addressed parameter can live in, resolved once per read; the text buffer
// the display texts go to; and the shape of a case that reads a tag.
//
// A group index of 0 or more with an address below 8192 reads in the group
// context (the group's modules, modulators and properties); a negative group
// index, or an address 8192 + k of output channel k, in the instrument
// context (the instrument's insert and send slots, the instrument, its rack
// slot, or the output channel's insert slots).

#include "engine/parametertable/ParameterConversion.h"
#include "engine/parametertable/ParameterValue.h"

#include <cstdint>

class DspSlot;
class EffectSlot;
class EngineServices;
class ExtMod;
class Group;
class Instrument;
class InstrumentSlot;
class IntMod;

// Each target is null where its condition fails.
struct ParameterTargets {
    EngineServices* engine = nullptr;
    // As the access gave them.
    int32_t address = -1;
    int32_t groupIndex = -1;
    bool groupContext = false;
    // Address below 8192 and an id outside 142..147.
    Instrument* instrument = nullptr;
    // Address below 8192 and an id in 142..147 (the instrument is then not
    // looked up).
    InstrumentSlot* rackSlot = nullptr;
    // address / 128; -1 for a negative address.
    int32_t rackSlotIndex = -1;
    // Group context.
    Group* group = nullptr;
    // Sub-index 0..15 holding an active modulator.
    IntMod* intMod = nullptr;
    // Sub-index 0..31 holding an active source.
    ExtMod* extMod = nullptr;
    // Sub-index 0..7 holding an effect.
    EffectSlot* groupInsertSlot = nullptr;
    // The holder of the running module at the sub-index 0..7. A rebuild
    // replaces the module outside the engine lock while it is out of use:
    // only under the lock, and only while in use, may it be read.
    DspSlot* groupInsertModule = nullptr;
    // Instrument context: the instrument's slot at sub-index 0..7 holding an
    // effect, or output channel k's slot at sub-index 0..3 whatever it
    // holds.
    EffectSlot* insertSlot = nullptr;
    // The same for the send chain; the insert slot for the send-effect ids
    // when the element is 1. An output channel's insert slot.
    EffectSlot* sendSlot = nullptr;
    // The holder of the running module at the insert slot's position, under
    // the same rule.
    DspSlot* insertModule = nullptr;
};

ParameterTargets ResolveParameterTargets(EngineServices& engine, int32_t address, int32_t id, int32_t subIndex,
                                         int32_t group, int32_t element);

// The calling thread's buffer for display texts: a text read stays valid
// until the same thread's next text read.
char* ParameterTextBuffer();

// A tag's stored native value in the form asked for: the display form as
// text in the thread's buffer, any other as a float.
ParameterValue ReadTableParameter(int32_t tag, ValueForm form, float native);

// The cases of the ids in each context; an id without a case reads as the
// integer 0.
ParameterValue ReadGroupParameter(const ParameterTargets& targets, int32_t id, ValueForm form, int32_t subIndex,
                                  int32_t element);
ParameterValue ReadInstrumentParameter(const ParameterTargets& targets, int32_t id, ValueForm form,
                                       int32_t subIndex, int32_t element);
