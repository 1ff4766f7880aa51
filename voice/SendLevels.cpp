// A voice's Send Levels module: the signal at its point of the insert chain
// goes to the instrument's send effects, each at its own level, smoothed per
// frame and modulated per voice; the chain's signal passes unchanged.
#include "effects/base/DspModule.h"
#include "effects/modules/SendLevelsDsp.h"
#include "engine/kernels/BlockKernels.h"
#include "engine/model/EngineBase.h"
#include "engine/kernels/FocusMonitor.h"
#include "engine/model/Instrument.h"
#include "modulation/Modulator.h"
#include "voice/Voice.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int16_t TagSendLevelFirst = 59;

DspModule* SendEffect(Instrument& instrument, int32_t k)
{
    DspSlot& slot = instrument.sendModules[k];
    return slot.IsActive() ? static_cast<DspModule*>(slot.object) : nullptr;
}

} // namespace

void EngineBase::ProcessSendLevels(int32_t set, int32_t clock, Voice& voice, int32_t frames, int32_t channels,
                                   SendLevelsDsp& module, int32_t slot)
{
    if (voice.instrument == nullptr || voice.group == nullptr || channels < 1)
        return;
    Instrument& instrument = *voice.instrument;
    bool modulated[SendLevelsDsp::Sends] = {};
    FocusMonitor* monitor = GetFocusMonitor(voice);

    for (int32_t m = 0; m < voice.modulatorCount; ++m) {
        Modulator* modulator = voice.modulators[m];
        if (modulator == nullptr || modulator->bypass)
            continue;
        const ModulationTargetList& targets = modulator->targets;
        for (int32_t t = 0; t < std::min(targets.count, ModTargetCount); ++t) {
            int32_t k = targets.entries[t].target - TagSendLevelFirst;
            if (k < 0 || k >= SendLevelsDsp::Sends || SendEffect(instrument, k) == nullptr)
                continue;
            PrepareModulatorModulation(set, clock, voice, GetControlBuffer(set, 1), frames, m);
            modulator->SetInputSignal(GetChannelBuffer(set, 0));
            modulator->ApplyGain(set, clock, targets.entries[t].intensity, GetSendBuffer(set, k), frames,
                                 !modulated[k]);
            modulated[k] = true;
        }
    }

    const int32_t delay = voice.startDelay;
    for (int32_t k = 0; k < SendLevelsDsp::Sends; ++k) {
        DspModule* effect = SendEffect(instrument, k);
        if (effect == nullptr)
            continue;
        float level = module.levels[k] * module.factors[k];
        // A send still gliding towards its level is fed until it arrives,
        // even when the level itself is too low to send.
        if (modulated[k] || level >= SendLevelsDsp::SendThreshold || GainsDiffer(module.gainStates[k], level)) {
            // A chain rebuild may be resizing the ring: the write checks
            // again under the ring's lock and skips the block then.
            bool delayed = effect->HasSendRing();
            AudioBuffer& input = *effect->rowBuffer[set];
            int32_t width = std::min({instrument.channelCount, DspModule::MaxChannels,
                                      delayed ? DspModule::MaxChannels : input.GetChannelCount()});
            bool room = delayed || (input.GetData() != nullptr && input.GetCapacity() >= delay + frames);
            if (room && width > 0) {
                // The second pass's input is merged into the first's before
                // the send chain runs, which then sees its input.
                if (set == 0)
                    effect->SetInputPresent(true);
                bool first = input.GetLength() <= 0;
                input.SetLength(delay + frames);
                // Every channel follows the same level curve from the state
                // the block starts with.
                const float startState = module.gainStates[k];
                for (int32_t c = 0; c < width; ++c) {
                    module.gainStates[k] = startState;
                    float* destination = delayed ? effect->scratch[set][c] : input.GetChannel(c);
                    if (destination == nullptr)
                        continue;
                    bool replace = first || delayed;
                    if (replace)
                        std::memset(destination, 0, sizeof(float) * size_t(delay));
                    destination += delay;
                    MixWithSmoothedGain(destination, GetChannelBuffer(set, c % channels), &module.gainStates[k], level,
                                        modulated[k] ? GetSendBuffer(set, k) : nullptr, frames, replace);
                    if (IsSendLevelsInFocus(voice))
                        GetSendMeter(k).Process(destination, frames, frames, 1.0f, false);
                }
                // The ring takes the start-delay zeros with the voice's frames,
                // so that the voice lands on its own frame of the block.
                if (delayed) {
                    int32_t offset = instrument.sendLatency - effect->GetLatency() + instrument.insertLatency;
                    effect->WriteToSendRing(effect->scratch.Channels(set).data(), std::max(offset, 0), delay + frames);
                }
            }
        }
        if (monitor != nullptr)
            monitor->sendLevels[k][slot].Set(modulated[k] ? level * GetSendBuffer(set, k)[0] : level);
    }
}
