#pragma once
// The ceiling of a voice's gain behind its amplitude envelope.

class Engine;
class Modulator;
struct Voice;

// How far the voice's path from its stored sample to the engine's outputs
// can raise what the amplitude envelope lets through, with every gain as it
// stands: the four-point interpolation, the insert modules, the other
// modulators on the volume, the group's and the voice's volume, the routing,
// the slot's and instrument's volume, the output's level, the output's
// channels that the host routing adds into one and the master volume, each
// of the gains that may be set while the voice sounds at unity
// at least, and so the ceiling itself at 1 at least. Infinity where the path holds what is not bounded here:
// floating-point samples, the band-limited interpolation, playback modes
// other than the sampler's own (from memory or from disk), insert modules
// that cannot say their own ceiling, other modulators on the volume whose
// signal is not held within −1 … 1, the instrument's and the outputs'
// effects, aux sends.
float VoiceGainCeiling(Engine& engine, const Voice& voice, const Modulator& envelope);
