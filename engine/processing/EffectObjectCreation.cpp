/*
 * Turns an effect module class id into a new object of the matching class inside a DspSlot. Each
 * class has a small function of the one signature void(DspSlot&), so two lookup switches can hand
 * back a plain function pointer, one keyed by filter subtype and one by effect type.
 * CreateEffectObject splits the id, picks the switch and calls the pointer it gets; a null pointer
 * means the id names no class. No lock is taken here: RebuildEffectChain calls in with the slot
 * out of use and sets the flag under the engine lock once the object is set up.
 */
#include "engine/processing/EffectObjectCreation.h"

#include "effects/modules/ChorusDsp.h"
#include "effects/modules/CompressorDsp.h"
#include "effects/convolution/Convolution.h"
#include "effects/modules/DelayDsp.h"
#include "effects/modules/DistortionDsp.h"
#include "effects/modules/FlangerDsp.h"
#include "effects/filters/FourPoleFilters.h"
#include "effects/modules/GainerDsp.h"
#include "effects/modules/InverterDsp.h"
#include "effects/filters/LadderFilter.h"
#include "effects/modules/LimiterDsp.h"
#include "effects/modules/LoFiDsp.h"
#include "effects/base/ModuleClassId.h"
#include "effects/filters/OnePoleFilters.h"
#include "effects/filters/ParametricEq.h"
#include "effects/modules/PhaserDsp.h"
#include "effects/filters/PhaserFilter.h"
#include "effects/filters/QuorvelFilter.h"
#include "effects/modules/ReverbDsp.h"
#include "effects/modules/SaturationDsp.h"
#include "effects/modules/SendLevelsDsp.h"
#include "effects/filters/SixPoleFilter.h"
#include "effects/modules/StereoModellerDsp.h"
#include "effects/modules/SurroundPannerDsp.h"
#include "effects/filters/TwoPoleFilters.h"
#include "effects/filters/VersatileFilter.h"
#include "effects/filters/VowelFilters.h"
#include "engine/modules/DspSlot.h"
#include "voice/SliceCursor.h"
#include "voice/TimeMachine2Cursor.h"
#include "voice/TimeMachineSource.h"
#include "voice/ToneMachineCursor.h"

void CreateCompressorDsp(DspSlot& slot) { CreateDspObject<CompressorDsp>(slot); }
void CreateLimiterDsp(DspSlot& slot) { CreateDspObject<LimiterDsp>(slot); }
void CreateInverterDsp(DspSlot& slot) { CreateDspObject<InverterDsp>(slot); }
// ApplyPanner also calls this directly, on a local slot, to build the replacement for a panner
// whose shape changes.
void CreateSurroundPannerDsp(DspSlot& slot) { CreateDspObject<SurroundPannerDsp>(slot); }
void CreateSaturationDsp(DspSlot& slot) { CreateDspObject<SaturationDsp>(slot); }
void CreateLoFiDsp(DspSlot& slot) { CreateDspObject<LoFiDsp>(slot); }
void CreateStereoModellerDsp(DspSlot& slot) { CreateDspObject<StereoModellerDsp>(slot); }
void CreateDistortionDsp(DspSlot& slot) { CreateDspObject<DistortionDsp>(slot); }
void CreateSendLevelsDsp(DspSlot& slot) { CreateDspObject<SendLevelsDsp>(slot); }
void CreatePhaserDsp(DspSlot& slot) { CreateDspObject<PhaserDsp>(slot); }
void CreateFlangerDsp(DspSlot& slot) { CreateDspObject<FlangerDsp>(slot); }
void CreateChorusDsp(DspSlot& slot) { CreateDspObject<ChorusDsp>(slot); }
void CreateReverbDsp(DspSlot& slot) { CreateDspObject<ReverbDsp>(slot); }
void CreateDelayDsp(DspSlot& slot) { CreateDspObject<DelayDsp>(slot); }
// Effect chains make their convolution in CreateChainObject, which tests for that id before it
// falls back to CreateEffectObject.
void CreateConvolution(DspSlot& slot) { CreateDspObject<Convolution>(slot); }
void CreateGainerDsp(DspSlot& slot) { CreateDspObject<GainerDsp>(slot); }

void CreateLp1PoleFilter(DspSlot& slot) { CreateDspObject<Lp1Filter>(slot); }
void CreateHp1PoleFilter(DspSlot& slot) { CreateDspObject<Hp1Filter>(slot); }
void CreateBp2PoleFilter(DspSlot& slot) { CreateDspObject<Bp2Filter>(slot); }
void CreateLp2PoleFilter(DspSlot& slot) { CreateDspObject<Lp2Filter>(slot); }
void CreateHp2PoleFilter(DspSlot& slot) { CreateDspObject<Hp2Filter>(slot); }
void CreateLp4PoleFilter(DspSlot& slot) { CreateDspObject<Lp4Filter>(slot); }
void CreateHp4PoleFilter(DspSlot& slot) { CreateDspObject<Hp4Filter>(slot); }
void CreateBp4PoleFilter(DspSlot& slot) { CreateDspObject<Bp4Filter>(slot); }
void CreateBr4PoleFilter(DspSlot& slot) { CreateDspObject<Br4Filter>(slot); }
void CreateLp6PoleFilter(DspSlot& slot) { CreateDspObject<Lp6Filter>(slot); }
void CreatePhaserFilter(DspSlot& slot) { CreateDspObject<PhaserFilter>(slot); }
void CreateVowelAFilter(DspSlot& slot) { CreateDspObject<VowelAFilter>(slot); }
void CreateVowelBFilter(DspSlot& slot) { CreateDspObject<VowelBFilter>(slot); }
void CreateQuorvelFilter(DspSlot& slot) { CreateDspObject<QuorvelFilter>(slot); }
void CreateLadderFilter(DspSlot& slot) { CreateDspObject<LadderFilter>(slot); }
void CreateVersatileFilter(DspSlot& slot) { CreateDspObject<VersatileFilter>(slot); }

// Each band count is a class of its own with its own filter subtype, so a changed count gives a
// changed class id and RebuildEffectChain replaces the object instead of resizing it.
void CreateParametricEqDsp(DspSlot& slot, int32_t bands)
{
    if (bands == 1)
        CreateDspObject<ParametricEq1Dsp>(slot);
    else if (bands == 2)
        CreateDspObject<ParametricEq2Dsp>(slot);
    else if (bands == 3)
        CreateDspObject<ParametricEq3Dsp>(slot);
}

// The source modules appear in neither lookup below, so CreateEffectObject cannot make them; they
// are created by calling these functions by name.
void CreateToneMachineSource(DspSlot& slot) { CreateDspObject<ToneMachineSource>(slot); }
void CreateTimeMachineSource(DspSlot& slot) { CreateDspObject<TimeMachineSource>(slot); }
void CreateSliceMachineSource(DspSlot& slot) { CreateDspObject<SliceCursor>(slot); }
void CreateTimeMachine2Source(DspSlot& slot) { CreateDspObject<TimeMachine2Cursor>(slot); }

namespace {

using Creation = void (*)(DspSlot&);

// Subtypes with no case, such as 5, 18, 20 and 21, give null. ApplyFilter pairs the same numbers
// with the same classes and has to change together with this switch: its dynamic_cast skips the
// settings without notice when the object is of another class.
Creation FilterCreation(int32_t subtype)
{
    switch (subtype) {
    case 2: return CreateLp1PoleFilter;
    case 3: return CreateHp1PoleFilter;
    case 4: return CreateBp2PoleFilter;
    case 6: return CreateLp2PoleFilter;
    case 7: return CreateHp2PoleFilter;
    case 8: return CreateLp4PoleFilter;
    case 9: return CreateHp4PoleFilter;
    case 10: return CreateBp4PoleFilter;
    case 11: return CreateBr4PoleFilter;
    case 12: return CreateLp6PoleFilter;
    case 13: return CreatePhaserFilter;
    case 14: return CreateVowelAFilter;
    case 15: return CreateVowelBFilter;
    case 16: return CreateQuorvelFilter;
    case 17: return CreateLadderFilter;
    case 19: return CreateVersatileFilter;
    // The equaliser function takes a band count as well, so a lambda without captures, which
    // converts to a Creation pointer, fixes it. The count is the subtype less 21, as ApplyOwn
    // works it out for the settings: 22 gives 1 band, 24 gives 3.
    case 22: return [](DspSlot& slot) { CreateParametricEqDsp(slot, 1); };
    case 23: return [](DspSlot& slot) { CreateParametricEqDsp(slot, 2); };
    case 24: return [](DspSlot& slot) { CreateParametricEqDsp(slot, 3); };
    default: return nullptr;
    }
}

// EffectFilter has no case here because its class depends on the subtype; it would come back as
// null.
Creation EffectCreation(int32_t type)
{
    switch (type) {
    case EffectCompressor: return CreateCompressorDsp;
    case EffectLimiter: return CreateLimiterDsp;
    case EffectInverter: return CreateInverterDsp;
    case EffectSurroundPanner: return CreateSurroundPannerDsp;
    case EffectSaturation: return CreateSaturationDsp;
    case EffectLoFi: return CreateLoFiDsp;
    case EffectStereoModeller: return CreateStereoModellerDsp;
    case EffectDistortion: return CreateDistortionDsp;
    case EffectSendLevels: return CreateSendLevelsDsp;
    case EffectPhaser: return CreatePhaserDsp;
    case EffectFlanger: return CreateFlangerDsp;
    case EffectChorus: return CreateChorusDsp;
    case EffectReverb: return CreateReverbDsp;
    case EffectDelay: return CreateDelayDsp;
    case EffectConvolution: return CreateConvolution;
    case EffectGainer: return CreateGainerDsp;
    default: return nullptr;
    }
}

} // namespace

// True means that a class was found and its creation was called, not that an object exists.
// CreateChainObject passes the result on, and RebuildEffectChain still tests slot.object for null.
bool CreateEffectObject(DspSlot& slot, int32_t classId)
{
    // The bits above the low 16 must be those of the effect category. The id 0x40000 passes and is
    // turned down later for its type 0, while -1 leaves 0xffff0000 and fails here.
    if ((classId & ~0xffff) != MakeModuleClassId(ModuleCategoryEffect, 0, 0))
        return false;
    const int32_t type = ModuleKindOf(classId);
    const int32_t subtype = ModuleSubtypeOf(classId);
    Creation create = nullptr;
    // Only filters use the subtype to choose a class. For another type a subtype other than 0
    // leaves create null, so a malformed id is refused rather than taken for the plain effect.
    if (type == EffectFilter)
        create = FilterCreation(subtype);
    else if (subtype == 0)
        create = EffectCreation(type);
    if (create == nullptr)
        return false;
    // The caller still has to store the class id in the object: EffectSlot::ApplySettings returns
    // without applying anything while the id differs from the record's.
    create(slot);
    return true;
}
