#pragma once
// The converter's exported boundary: the conversion session, enumeration
// and translation of one request, and the secondary entry points.

#include "converter/interface/SamplerObject.h"
#include "converter/drivers/Translation.h"

#include <cstdint>

#define VCONVERT_EXPORT __attribute__((visibility("default")))

// The flat request of the third record-based entry: ten 32-bit words, then
// five text pointers (path, display name, program folder, sample folder,
// source name).
struct FlatRequest {
    int32_t words[10];
    const char16_t* texts[5];
};

static_assert(offsetof(FlatRequest, texts) == 40);
static_assert(sizeof(FlatRequest) == 80);

// Process-wide switches read from the settings at the first call.
struct SessionSwitches {
    bool started = false;
    bool checkForLoopFiles = true;
    bool showTopLevel = false;
};
const SessionSwitches& GetSessionSwitches();
// Forgets the session, so that the next call starts one again.
void ResetSessionForTesting();

extern "C" {
VCONVERT_EXPORT int GetSamplerObject(void* owner, SamplerObject* request, ConversionOptions* options, StringListCallback strings,
                     ProgressCallback progress, ObjectListCallback objects, void* context);
VCONVERT_EXPORT int GigaToVantrel(void* owner, const char16_t* path, const char16_t* programFolder, const char16_t* sampleFolder,
                  ConversionOptions* options, int32_t* position, void* reserved, ProgressSink* sink,
                  ProgressEntry** entries, SamplerObjectList* written);
VCONVERT_EXPORT int PellumoConvert();
// The library's version text, read by the module for its About box.
VCONVERT_EXPORT const char* VConvertVersion();
VCONVERT_EXPORT int GetSamplerObjectVB(void*, void*, void*, void*, void*);
VCONVERT_EXPORT int GetSamplerObjectVB2(void*, void* destination, void*);
VCONVERT_EXPORT int GetSamplerObjectVB3(const FlatRequest* request, void*, void* destination, int32_t* length);
}
