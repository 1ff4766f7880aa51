#pragma once
// A few bars for an instrument of three zones (a looped sine, a looped saw
// and a DC) with an AHDSR on the volume, two groups and a panned one, that
// the block and render-pass tests play in different ways.

#include "tests/engine/SoundingEngine.h"

#include <cmath>

inline constexpr int32_t MusicFrames = 60000;

// unity: every note at its zone's root key; otherwise transposed.
inline std::vector<MidiEvent> MusicEvents(bool unity)
{
    std::vector<MidiEvent> events;
    for (int32_t i = 0; i < 24; ++i) {
        int32_t root = i % 3 == 0 ? 48 : i % 3 == 1 ? 60 : 72;
        int32_t key = unity ? root : root + (i * 5) % 11 - 5;
        int32_t on = i * 1777 % 40000 + i * 13;
        events.push_back(NoteOn(on, key, 40 + i * 3));
        events.push_back(NoteOff(on + 3000 + i * 401, key));
    }
    return events;
}

// multiprocessor: the engine renders with the render helper.
inline StereoOut PlayMusic(bool unity, const std::vector<int32_t>& blocks, bool multiprocessor)
{
    bool saved = GetPreferences().multiProcessorInEffect;
    GetPreferences().multiProcessorInEffect = multiprocessor;
    SoundingEngine s;
    GetPreferences().multiProcessorInEffect = saved;
    s.engine->SetMaxVoiceCount(64);
    s.engine->AllocateVoices();
    s.instrument->GetVoiceGroup(0)->maxNumVoices = 64;
    const double pi = 3.14159265358979323846;
    Sample* sine = s.LoadSample(1, 4410, [&](int32_t f, int32_t) { return float(0.4 * std::sin(2 * pi * f / 441.0)); });
    Sample* saw = s.LoadSample(2, 2000, [](int32_t f, int32_t c) { return float((f + 37 * c) % 200) / 400.0f - 0.25f; });
    Sample* dc = s.LoadSample(1, 100000, [](int32_t, int32_t) { return 0.125f; });
    SoundingEngine::SetLoop(*s.AddZone(sine, 36, 53, 48), 0, 0, 4410);
    int32_t second = s.instrument->AddGroup(0);
    s.instrument->GetGroup(second)->pan = 0.5f;
    SoundingEngine::SetLoop(*s.AddZone(saw, 54, 65, 60, second), 0, 200, 1600);
    s.AddZone(dc, 66, 90, 72);
    IntMod& envelope = s.AddVolumeEnvelope(0, 0);
    envelope.envelope.attack = 20.0f;
    envelope.envelope.hold = 5.0f;
    envelope.envelope.decay = 200.0f;
    envelope.envelope.sustain = 0.5f;
    envelope.envelope.release = 150.0f;
    s.RebuildModulators();
    return s.Play(MusicEvents(unity), MusicFrames, blocks);
}
