#pragma once
// A process of the test host in each render mode: direct when the host
// answers the query for it, otherwise rendering ahead, or in short blocks
// while one of the synth's inputs is active (the mode changes at the first
// call of a host buffer).

#include "rtas/NativeRtasProcess.h"
#include "tests/rtas/KitHost.h"

#include <gtest/gtest.h>

inline const char* RenderModeName(OV::RTAS::RenderMode mode)
{
    switch (mode) {
    case OV::RTAS::RenderDirect:
        return "direct";
    case OV::RTAS::RenderShortBlocks:
        return "short blocks";
    default:
        return "ahead";
    }
}

// Creates a process at the host's rate that renders in the mode from its
// first call on; null (with a failure) when it does not.
inline KitProcessHandle* CreateInRenderMode(KitHost& host, OV::RTAS::RenderMode mode)
{
    host.gestaltAnswer = mode == OV::RTAS::RenderDirect ? 1 : 0;
    KitProcessHandle* process = host.Create();
    if (process == nullptr) {
        ADD_FAILURE() << "no process";
        return nullptr;
    }
    host.kit.SetSampleRate(process, 44100);
    OV::RTAS::NativeRtasProcess* native = KitHost::Native(process);
    if (mode == OV::RTAS::RenderShortBlocks) {
        SamplerSynth* synth = native->GetSynth();
        synth->SetInputCount(1);
        synth->SetChannelInactive(OV::AB::DirectionInput, 0, false);
        KitHost::Buffers buffers(PlugInOutputs, 32, 2);
        host.Render(process, buffers, 32);
    }
    if (native->GetRenderMode() != mode) {
        ADD_FAILURE() << "the process renders " << RenderModeName(OV::RTAS::RenderMode(native->GetRenderMode())) << ", not "
                      << RenderModeName(mode);
        host.Delete(process);
        return nullptr;
    }
    return process;
}

inline constexpr OV::RTAS::RenderMode AllRenderModes[] = {OV::RTAS::RenderDirect, OV::RTAS::RenderShortBlocks,
                                                          OV::RTAS::RenderAhead};
