/*
 * Drives the plug-in through its kit entry table the way a host would, so tests can create
 * processes, render and look at the engine behind a handle. Constructing a KitHost registers two
 * static callbacks with its own address as their context, so the object must stay at that address
 * while registered. The callbacks count the plug-in's questions and record its tokens in the same
 * object the test reads. Handles from Create stay listed until Delete or the destructor releases
 * them.
 */
#pragma once
// A host of the tests: the kit's entry table, the host's services with a
// record of the tokens the plug-in sends, and render calls into buffers
// that start filled with NaN.

#include "engine/core/Engine.h"
#include "platform/rtas/PlugInKitTable.h"
#include "rtas/NativeRtasProcess.h"
#include "rtas/SamplerSynth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

// Outputs of the plug-in type the tests open.
inline constexpr int32_t PlugInOutputs = 16;

extern "C" const void* _PI_GetRoutineDescriptor(int32_t selector);

class KitHost {
public:
    struct Token {
        std::vector<uint8_t> bytes;
        uint32_t Word(size_t at) const
        {
            uint32_t value = 0;
            // Copies four bytes in the machine's byte order, so the offset needs no alignment. The
            // caller must keep at + 4 within the token's size.
            std::memcpy(&value, bytes.data() + at, sizeof value);
            return value;
        }
    };

    KitHost() : kit(*static_cast<const KitEntryTable*>(_PI_GetRoutineDescriptor(KitEntryTableSelector)))
    {
        // The default member initializers have already run here, so interfaceLevel is 3 on this
        // first registration.
        KitHostServices services{&Gestalt, &Dispatch, this, interfaceLevel};
        kit.SetHostServices(&services);
    }
    ~KitHost()
    {
        // Processes go before the services are withdrawn, so the callbacks are still registered
        // during their teardown.
        for (KitProcessHandle* process : processes)
            kit.DeleteProcess(process);
        kit.SetHostServices(nullptr);
    }

    void SetInterfaceLevel(int32_t level)
    {
        interfaceLevel = level;
        KitHostServices services{&Gestalt, &Dispatch, this, interfaceLevel};
        kit.SetHostServices(&services);
    }

    KitProcessHandle* Create(uint32_t type = KitFourCC("ovSS"))
    {
        int32_t error = 0;
        KitProcessHandle* process = kit.CreateProcess(type, &error);
        lastError = error;
        // A failed creation returns null and is not listed; its error stays in lastError until the
        // next Create.
        if (process != nullptr)
            processes.push_back(process);
        return process;
    }
    void Delete(KitProcessHandle* process)
    {
        kit.DeleteProcess(process);
        // Unlisting the handle keeps the destructor from deleting it a second time.
        processes.erase(std::remove(processes.begin(), processes.end(), process), processes.end());
    }

    static OV::RTAS::NativeRtasProcess* Native(KitProcessHandle* process)
    {
        // The dynamic_cast gives null for a process of another class, which EngineOf would
        // dereference without a check.
        return dynamic_cast<OV::RTAS::NativeRtasProcess*>(reinterpret_cast<CEffectProcessMIDI*>(process));
    }
    static Engine* EngineOf(KitProcessHandle* process)
    {
        return static_cast<Engine*>(Native(process)->GetSynth()->GetPlugIn());
    }

    // Render call buffers: main outputs, then the additional ones that the
    // host connects.
    struct Buffers {
        // Channels lie one after another in data. With 16 channels, 64 frames and 2 connected,
        // data holds 1024 NaNs, the pointers start at samples 0 and 64, the other 14 are null, and
        // connectedSamples is 128.
        Buffers(int32_t channels, int32_t frames, int32_t connected)
            : data(size_t(channels) * size_t(frames), NAN), pointers(size_t(channels)),
              connectedSamples(size_t(std::min(connected, channels)) * size_t(frames))
        {
            for (int32_t c = 0; c < channels; ++c)
                pointers[size_t(c)] = c < connected ? data.data() + size_t(c) * size_t(frames) : nullptr;
        }
        void Fill(float value) { std::fill(data.begin(), data.end(), value); }
        // Every buffer the host passed holds numbers.
        bool AllFinite() const
        {
            // Stops at the connected part, since the unconnected channels keep their NaNs.
            for (size_t i = 0; i < connectedSamples; ++i)
                if (!std::isfinite(data[i]))
                    return false;
            return true;
        }
        std::vector<float> data;
        std::vector<float*> pointers;
        size_t connectedSamples;
    };

    void Render(KitProcessHandle* process, Buffers& buffers, int32_t frames, int32_t bufferFrames = 0,
                int32_t callIndex = 0, int32_t hostRenderLength = 0)
    {
        // A bufferFrames of 0 means the buffer is as long as the call's frames.
        KitRenderCall call{inputs.empty() ? nullptr : inputs.data(), int32_t(inputs.size()),
                           buffers.pointers.data(), int32_t(buffers.pointers.size()), frames,
                           bufferFrames != 0 ? bufferFrames : frames, callIndex, position, hostRenderLength};
        kit.Render(process, &call);
        // Advances after the call, so two renders of 64 frames start at 0 and 64. Every process of
        // this host shares the position.
        position += frames;
    }

    const KitEntryTable& kit;
    std::vector<KitProcessHandle*> processes;
    int32_t lastError = 0;
    int32_t gestaltAnswer = 1;
    int gestaltQuestions = 0;
    int32_t interfaceLevel = 3;
    std::vector<Token> tokens;
    // Runs on the sending thread as each token arrives, before it is kept.
    std::function<void()> onToken;
    std::vector<const float*> inputs;
    int64_t position = 0;

private:
    static int32_t Gestalt(void* context, uint32_t selector)
    {
        auto* host = static_cast<KitHost*>(context);
        // Counts each question, including those with a selector that gets 0.
        ++host->gestaltQuestions;
        return selector == KitFourCC("vqta") ? host->gestaltAnswer : 0;
    }
    static void Dispatch(void* context, const uint8_t* token, int32_t length)
    {
        auto* host = static_cast<KitHost*>(context);
        if (host->onToken)
            host->onToken();
        // Keeps a copy of the bytes, so the record outlives the sender's buffer.
        host->tokens.push_back({std::vector<uint8_t>(token, token + length)});
    }
};
