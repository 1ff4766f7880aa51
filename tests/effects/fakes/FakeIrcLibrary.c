/* A stand-in convolution library for the binding's tests: built once per
   case with its version text, without one of its calls
   (FAKE_WITHOUT_SET_ENVELOPE) or with a Detach that refuses (FAKE_DETACH
   0). It convolves nothing: it records what the module hands it. */

#include <stdint.h>

#define EXPORT __attribute__((visibility("default")))

#ifndef FAKE_DETACH
#define FAKE_DETACH 1
#endif

static int32_t attaches;
static int32_t detaches;
static int32_t instances;
/* The last CreateIRC: rate, channels, block; the last SetIR: frames,
   channels, response rate, processing rate, then the first sample of up to
   16 channels. */
static int32_t created[3];
static int32_t given[4];
static float firstSamples[16];
/* The last SetParameters: its seven floats, its two flags and the cross-over
   point, in argument order; the last SetEnvelopeIRC: active, the first time
   and the last level; the commits so far. */
static float parameters[10];
static float envelope[3];
static int32_t commits;

EXPORT const char* GetVersionText(void) { return FAKE_VERSION; }

EXPORT int32_t CreateIRC(int32_t rate, int32_t channels, int32_t block)
{
    created[0] = rate;
    created[1] = channels;
    created[2] = block;
    return instances++;
}
EXPORT void FreeIRC(int32_t instance) { (void)instance; }
EXPORT void ResetIRC(void) {}
EXPORT void SetIR(int32_t instance, float* const* channels, int32_t frames, int32_t count, int32_t responseRate,
                  int32_t processingRate)
{
    int32_t c;
    (void)instance;
    given[0] = frames;
    given[1] = count;
    given[2] = responseRate;
    given[3] = processingRate;
    for (c = 0; c < count && c < 16; ++c)
        firstSamples[c] = channels[c][0];
}
EXPORT void ProcessIRC(int32_t instance, const float* const* in, float* const* out, int32_t frames)
{
    int32_t n;
    (void)instance;
    (void)in;
    for (n = 0; n < frames; ++n)
        out[0][n] = 0.0f;
}
EXPORT int32_t GetNumInstances(void) { return instances; }
EXPORT int32_t GetNumTailSamples(int32_t instance)
{
    (void)instance;
    return 0;
}
EXPORT void GetImpulse(int32_t instance, float* const* channels, int32_t* frames, uint32_t* count, float* split)
{
    (void)instance;
    (void)channels;
    (void)frames;
    (void)count;
    (void)split;
}
EXPORT void SetParameters(int32_t instance, float a, float b, float c, float d, float e, float f, float g, int32_t h,
                          int32_t i, float j)
{
    (void)instance;
    parameters[0] = a;
    parameters[1] = b;
    parameters[2] = c;
    parameters[3] = d;
    parameters[4] = e;
    parameters[5] = f;
    parameters[6] = g;
    parameters[7] = (float)h;
    parameters[8] = (float)i;
    parameters[9] = j;
}
#ifndef FAKE_WITHOUT_SET_ENVELOPE
EXPORT void SetEnvelopeIRC(int32_t instance, int32_t active, const float* times, const float* levels)
{
    (void)instance;
    envelope[0] = (float)active;
    envelope[1] = times[0];
    envelope[2] = levels[7];
}
#endif
EXPORT void CommitParameterChanges(int32_t instance)
{
    (void)instance;
    ++commits;
}
EXPORT void Attach(void) { ++attaches; }
EXPORT uint8_t Detach(void)
{
    ++detaches;
    return FAKE_DETACH;
}

/* What the library was given; answers the attach and detach counts. */
EXPORT int32_t FakeRecorded(int32_t* createdInto, int32_t* givenInto, float* samplesInto, int32_t* detachesInto)
{
    int32_t i;
    for (i = 0; i < 3; ++i)
        createdInto[i] = created[i];
    for (i = 0; i < 4; ++i)
        givenInto[i] = given[i];
    for (i = 0; i < 16; ++i)
        samplesInto[i] = firstSamples[i];
    *detachesInto = detaches;
    return attaches;
}

/* The last parameters and envelope the library was given; answers the
   commits so far. */
EXPORT int32_t FakeRecordedParameters(float* parametersInto, float* envelopeInto)
{
    int32_t i;
    for (i = 0; i < 10; ++i)
        parametersInto[i] = parameters[i];
    for (i = 0; i < 3; ++i)
        envelopeInto[i] = envelope[i];
    return commits;
}
