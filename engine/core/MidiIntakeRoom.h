#pragma once
// What a caller of the engine's MIDI intake may ask before it hands an
// event on: the engine channel the event goes to and the entries still
// free in the input queue (Engine::ReceiveMidiEvent drops what a full
// queue cannot take).

#include <cstdint>

class Engine;

// The engine channel (0..63) of an event of the status from the host port,
// or -1 when the engine drops it (suspended, an unmapped port).
int32_t MidiInputChannel(const Engine& engine, uint8_t status, int32_t hostPort);
// The engine channel the host port's events of the status go to by the
// port mapping, whether or not the engine takes them now; -1 for an
// unmapped port. The mapping is set when the engine is prepared and a
// suspension leaves it as it was: it reads the same while one lasts.
int32_t MappedInputChannel(const Engine& engine, uint8_t status, int32_t hostPort);
int32_t FreeInputEvents(const Engine& engine);
