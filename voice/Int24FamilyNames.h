#pragma once
// The names the 24-bit family's callers know its stretch and slice paths
// by: each is the 24-bit instance of the one template that serves every
// format (and, for the mode kernels, every step: copying without
// resampling, at a constant rate, at per-frame factors).

#include "voice/GrainKernel.h"
#include "voice/SliceKernel.h"
#include "voice/SourceModePaths.h"
#include "voice/ToneMachineKernel.h"

inline constexpr auto RenderVoiceInt24Stretch = &RenderStretchMode<Int24Samples>;
inline constexpr auto RenderVoiceInt24Slice = &RenderSliceMode<Int24Samples>;

inline constexpr auto RenderVoiceInt24TimeMachine2Copy = &TimeMachine2Kernel<Int24Samples, Step::Unity>::Render;
inline constexpr auto RenderTimeMachine2ResampledInt24 = &TimeMachine2Kernel<Int24Samples, Step::Const>::Render;
inline constexpr auto RenderTimeMachine2ResampledModulatedInt24 =
    &TimeMachine2Kernel<Int24Samples, Step::PerFrame>::Render;
inline constexpr auto RenderVoiceInt24ToneMachineCopy = &ToneMachineKernel<Int24Samples, Step::Unity>::Render;
inline constexpr auto RenderToneMachineResampledInt24 = &ToneMachineKernel<Int24Samples, Step::Const>::Render;
inline constexpr auto RenderToneMachineResampledModulatedInt24 =
    &ToneMachineKernel<Int24Samples, Step::PerFrame>::Render;
inline constexpr auto RenderVoiceInt24TimeMachineCopy = &TimeMachineKernel<Int24Samples, Step::Unity>::Render;
inline constexpr auto RenderTimeMachineResampledInt24 = &TimeMachineKernel<Int24Samples, Step::Const>::Render;
inline constexpr auto RenderTimeMachineResampledModulatedInt24 =
    &TimeMachineKernel<Int24Samples, Step::PerFrame>::Render;
inline constexpr auto RenderVoiceInt24SliceCopy = &SliceKernel<Int24Samples, Step::Unity>::Render;
inline constexpr auto RenderSliceResampledInt24 = &SliceKernel<Int24Samples, Step::Const>::Render;
inline constexpr auto RenderSliceResampledModulatedInt24 = &SliceKernel<Int24Samples, Step::PerFrame>::Render;
