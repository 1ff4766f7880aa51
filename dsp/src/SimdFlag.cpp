/*
 * Defines the shared flag as false, so code that tests it stays off the vector paths until it is
 * set.
 */
#include "dsp/src/SimdFlag.h"

bool SseAvailable = false;
