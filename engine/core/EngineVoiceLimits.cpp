// The limits a started voice must keep: its exclusion group silences the
// other voice groups of the group, and the voice group, the instrument (or
// the slot's bank) and the multi each allow a number of voices, beyond which
// a voice chosen by the limit's stealing mode is released.
#include "engine/core/Engine.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentSlot.h"

#include <climits>

namespace {

// A voice in any other state is neither silenced by an exclusion group nor chosen for stealing.
bool IsPlaying(const Voice& voice) { return voice.state == VoicePlaying || voice.state == VoiceFadingIn; }

// The value a stealing mode maximises, and the value the search starts
// from; modes that minimise answer the negated value.
int64_t StealScore(const Voice& voice, int16_t mode)
{
    // The highest score is stolen, so modes after the smallest value negate it: for the lowest
    // key, keys 40 and 60 score -40 and -60, and 40 wins.
    switch (mode) {
    case VoiceKillAny:
        return voice.stealPriority;
    case VoiceKillOldest:
        return voice.age;
    case VoiceKillNewest:
        return -int64_t(voice.age);
    case VoiceKillHighest:
        return voice.key;
    default:
        return -int64_t(voice.key);
    }
}

int64_t StealStart(int16_t mode)
{
    // StealVoice takes a score only if it is strictly greater than this start, so the start must
    // lie below the scores that may win: key 127 scores -127 in the lowest mode and still beats
    // -128.
    switch (mode) {
    case VoiceKillAny:
        // A voice whose priority is 0 or less is therefore never chosen in this mode.
        return 0;
    case VoiceKillNewest:
        return -int64_t(INT32_MAX);
    case VoiceKillLowest:
        return -128;
    default:
        return -1;
    }
}

} // namespace

const VoiceGroup* Engine::InstrumentLimit(int32_t address)
{
    // An address divided by the programs per slot gives the slot. The slot's state then decides
    // whose limit holds; a null result means that no limit applies at this level.
    InstrumentSlot* slot = rack.GetSlot(address / InstrumentRack::ProgramCount);
    Instrument* instrument = rack.GetInstrument(address);
    if (slot == nullptr || instrument == nullptr)
        return nullptr;
    if (slot->state == SlotSingleProgram)
        return instrument->GetVoiceGroup(0);
    return slot->state == SlotMultiProgram ? &slot->polyphony : nullptr;
}

void Engine::EnforceVoiceLimits(Voice& voice)
{
    // StartVoicePlayback leaves preview voices out of the counts, so they must not trigger a steal
    // either.
    if (voice.preview || voice.instrument == nullptr)
        return;
    if (const VoiceGroup* record = voice.instrument->GetVoiceGroup(voice.voiceGroup)) {
        // A negative number means no exclusion group. Voices of the starting voice's own voice
        // group are spared here; only the count below limits them.
        if (voice.exclusionGroup >= 0)
            for (Voice* other = voicePool.GetHead(); other != nullptr; other = other->next)
                if (other != &voice && IsPlaying(*other) && other->instrumentAddress == voice.instrumentAddress &&
                    other->exclusionGroup == voice.exclusionGroup && other->voiceGroup != voice.voiceGroup)
                    other->Release(0, float(record->msFadeTime), true);
        // The count must already include this voice: with a limit of 8, the ninth gives 9 > 8 and
        // one other voice is released.
        if (record->voiceCount > record->maxNumVoices)
            StealVoice(&voice, *record, true, false);
    }
    if (const VoiceGroup* record = InstrumentLimit(voice.instrumentAddress))
        if (voice.instrument->activeVoiceCount > record->maxNumVoices)
            StealVoice(&voice, *record, false, false);
    if (playedVoices > rack.multiVoiceGroup.maxNumVoices)
        StealVoice(&voice, rack.multiVoiceGroup, false, true);
}

void Engine::StealVoice(const Voice* reference, const VoiceGroup& record, bool sameVoiceGroup, bool anyInstrument)
{
    // The filters below read the reference unless the search spans all instruments and voice
    // groups, so only then may it be null.
    if (reference == nullptr && (sameVoiceGroup || !anyInstrument))
        return;
    // StealScore would treat an unknown mode as lowest key; here it steals nothing.
    if (record.mode < VoiceKillAny || record.mode > VoiceKillLowest)
        return;
    Voice* choice = nullptr;
    Voice* releasedChoice = nullptr;
    int64_t best = StealStart(record.mode), bestReleased = best;
    for (Voice* voice = voicePool.GetHead(); voice != nullptr; voice = voice->next) {
        if (voice == reference || voice->preview || !IsPlaying(*voice))
            continue;
        if (!anyInstrument && voice->instrumentAddress != reference->instrumentAddress)
            continue;
        if (sameVoiceGroup && voice->voiceGroup != reference->voiceGroup)
            continue;
        int64_t score = StealScore(*voice, record.mode);
        // On equal scores the voice found first in the pool list stays chosen.
        if (score > best) {
            best = score;
            choice = voice;
        }
        // Voices with their key up compete separately, since the best overall may still be held.
        if (!voice->keyHeld && score > bestReleased) {
            bestReleased = score;
            releasedChoice = voice;
        }
    }
    // In the oldest mode, a released voice of age 500 goes before a held one of age 900. Without a
    // released candidate the overall best is taken.
    if (record.preferReleased && releasedChoice != nullptr)
        choice = releasedChoice;
    if (choice == nullptr)
        return;
    choice->Release(0, float(record.msFadeTime), true);
    ShowKeyReleased(choice->instrumentAddress, 0, choice->key);
    ShowKeyReleased(choice->instrumentAddress, 1, choice->key);
}
