#pragma once
// libfluidsynth as the benchmarks' peer: quiet, one thread, no reverb or
// chorus, at the given rate and polyphony. The caller deletes the synth and
// then the settings.

#include <fluidsynth.h>

inline fluid_synth_t* NewPeerFluidSynth(fluid_settings_t*& settings, double rate, int polyphony)
{
    fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
    fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
    settings = new_fluid_settings();
    fluid_settings_setnum(settings, "synth.sample-rate", rate);
    fluid_settings_setint(settings, "synth.polyphony", polyphony);
    fluid_settings_setint(settings, "synth.reverb.active", 0);
    fluid_settings_setint(settings, "synth.chorus.active", 0);
    fluid_settings_setint(settings, "synth.cpu-cores", 1);
    return new_fluid_synth(settings);
}
