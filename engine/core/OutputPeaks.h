#pragma once
// The output strips' meter read: the linear peak of one flat output channel.

#include <cstdint>

class Engine;

// The linear peak of flat output channel `channel` gathered since the last
// read, which it resets; 0 outside the outputs.
float GetOutputPeak(Engine& engine, int32_t channel);
