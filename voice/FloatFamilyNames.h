#pragma once
// The names the float family's callers know its kernels and playback paths
// by: each is the float instance of the one template that serves every
// format (and, for the mode kernels, every step: without resampling, at a
// constant rate, at per-frame factors).

#include "voice/GrainKernel.h"
#include "voice/KernelPolicies.h"
#include "voice/ResamplingKernel.h"
#include "voice/SourceModePaths.h"
#include "voice/ToneMachineKernel.h"

inline constexpr auto ResampleVoiceFloat = &ResampleVoice<FloatSamples>;
inline constexpr auto RenderSlicesFloat = &RenderSliceMode<FloatSamples>;
inline constexpr auto RenderStretchVoiceFloat = &RenderStretchMode<FloatSamples>;

inline constexpr auto RenderToneMachineFloat = &ToneMachineKernel<FloatSamples, Step::Unity>::Render;
inline constexpr auto RenderToneMachineFloatAtRate = &ToneMachineKernel<FloatSamples, Step::Const>::Render;
inline constexpr auto RenderToneMachineFloatModulated = &ToneMachineKernel<FloatSamples, Step::PerFrame>::Render;
inline constexpr auto RenderTimeMachineFloat = &TimeMachineKernel<FloatSamples, Step::Unity>::Render;
inline constexpr auto RenderTimeMachineFloatAtRate = &TimeMachineKernel<FloatSamples, Step::Const>::Render;
inline constexpr auto RenderTimeMachineFloatModulated = &TimeMachineKernel<FloatSamples, Step::PerFrame>::Render;
inline constexpr auto RenderTimeMachine2Float = &TimeMachine2Kernel<FloatSamples, Step::Unity>::Render;
inline constexpr auto RenderTimeMachine2FloatAtRate = &TimeMachine2Kernel<FloatSamples, Step::Const>::Render;
inline constexpr auto RenderTimeMachine2FloatModulated = &TimeMachine2Kernel<FloatSamples, Step::PerFrame>::Render;

// The bits of the variant word by the float family's names.
inline constexpr KernelVariant VariantInterpolate = VariantResample;
inline constexpr KernelVariant VariantPitchArray = VariantPitchModulated;
inline constexpr KernelVariant VariantCrossFade = VariantCrossfading;
inline constexpr KernelVariant VariantLoopStartMod = VariantLoopStartModulated;
inline constexpr KernelVariant VariantLoopLengthMod = VariantLoopLengthModulated;
inline constexpr KernelVariant VariantSinc = VariantHighQuality;
