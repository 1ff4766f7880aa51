#pragma once
// The send levels (tags 79..86, the Send Levels effect of an insert slot),
// the return and dry levels of a slot (91, 92) and the parameters of the
// send effects Chorus, Flanger, Phaser, Gainer, Reverb, Delay and
// Convolution (95..135): one table gives each tag its effect and field, for
// the reads, the instrument-context write and the store of a group write.
// The speeds and the delay time hold a count of note values while their
// tempo sync is on; a write converts into that count at the engine's tempo.

#include "engine/parametertable/ParameterValue.h"
#include "engine/parameters/ParameterWrite.h"

#include <cstdint>

class EffectSlot;

bool IsSendLevelOrEffectParameter(int32_t id);

// A group write of a send level: stores into the slot's Send Levels block
// whatever effect it runs. False for the other tags, which groups do not
// store.
bool StoreGroupSendLevel(EffectSlot& slot, int32_t id, float native);

// Tags 79..86 read an insert slot running Send Levels in every context;
// the others the send slot (or, with element 1, the insert slot) in the
// instrument context and output section only.
ParameterValue ReadSendEffectParameter(const ParameterTargets& targets, int32_t id, ValueForm form);

// Clears changed where there is no slot or it runs another send effect.
void WriteSendEffectParameter(InstrumentWrite& write);
