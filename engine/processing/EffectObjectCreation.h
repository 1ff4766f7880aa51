#pragma once
// The creation operations of the effect and filter classes and of the
// groups' source modules (see CreateDspObject): each puts a new object of its
// class, in its safe empty state, into a slot that is not active. The class
// id, the work memory, the rate, the state clear and the settings are the
// owner's, in that order; only then is the slot put in use.

#include <cstdint>

class DspSlot;

void CreateCompressorDsp(DspSlot& slot);
void CreateLimiterDsp(DspSlot& slot);
void CreateInverterDsp(DspSlot& slot);
void CreateSurroundPannerDsp(DspSlot& slot);
void CreateSaturationDsp(DspSlot& slot);
void CreateLoFiDsp(DspSlot& slot);
void CreateStereoModellerDsp(DspSlot& slot);
void CreateDistortionDsp(DspSlot& slot);
void CreateSendLevelsDsp(DspSlot& slot);
void CreatePhaserDsp(DspSlot& slot);
void CreateFlangerDsp(DspSlot& slot);
void CreateChorusDsp(DspSlot& slot);
void CreateReverbDsp(DspSlot& slot);
void CreateDelayDsp(DspSlot& slot);
void CreateConvolution(DspSlot& slot);
void CreateGainerDsp(DspSlot& slot);

void CreateLp1PoleFilter(DspSlot& slot);
void CreateHp1PoleFilter(DspSlot& slot);
void CreateBp2PoleFilter(DspSlot& slot);
void CreateLp2PoleFilter(DspSlot& slot);
void CreateHp2PoleFilter(DspSlot& slot);
void CreateLp4PoleFilter(DspSlot& slot);
void CreateHp4PoleFilter(DspSlot& slot);
void CreateBp4PoleFilter(DspSlot& slot);
void CreateBr4PoleFilter(DspSlot& slot);
void CreateLp6PoleFilter(DspSlot& slot);
void CreatePhaserFilter(DspSlot& slot);
void CreateVowelAFilter(DspSlot& slot);
void CreateVowelBFilter(DspSlot& slot);
void CreateQuorvelFilter(DspSlot& slot);
void CreateLadderFilter(DspSlot& slot);
void CreateVersatileFilter(DspSlot& slot);
// bands 1, 2 or 3; any other count creates nothing.
void CreateParametricEqDsp(DspSlot& slot, int32_t bands);

void CreateToneMachineSource(DspSlot& slot);
void CreateTimeMachineSource(DspSlot& slot);
void CreateSliceMachineSource(DspSlot& slot);
void CreateTimeMachine2Source(DspSlot& slot);

// The creation operation of an effect module class id (category 4):
// false, and the slot untouched, for an id of no class (an empty slot's
// type 0, types 1, 12 and 13, and the filter subtypes without a class).
bool CreateEffectObject(DspSlot& slot, int32_t classId);
