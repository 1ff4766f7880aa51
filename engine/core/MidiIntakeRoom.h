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
int32_t FreeInputEvents(const Engine& engine);
