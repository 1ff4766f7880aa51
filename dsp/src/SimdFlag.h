#pragma once
// True when the processor has SSE (its bit in the base library's processor
// feature word): the kernels of every layer above then take their vector
// paths. Set once at module start-up (InitSseFlag), then only read; tests and
// benchmarks switch it to compare the two forms.
extern bool SseAvailable;
