#pragma once
// The calls of the REX library stand-in, as the converter binds them by
// name from "REX Shared Library.so". Every call answers a code of RexResult
// unless its type says otherwise.
//
// What the stand-in does, one rule each:
// - "Open" must come first: a second "Open" answers 201; every other call
//   before it answers 200. "Close" ends the session (its loops stay valid
//   until deleted; a later "Open" starts a new session). The session is the
//   process's: one user at a time opens it.
// - REXCreate accepts only the loop container of loop/RexLoop.h; anything
//   else, a real REX file included, answers 106, and so does a loop whose
//   rate is no output rate (below 11025 Hz), which could not be rendered as
//   it is. The progress callback is called once at 100 percent; an answer
//   other than 2 aborts (2).
// - REXGetInfo takes the size 36 (else 203); REXGetSliceInfo 8 (else 203;
//   205 for a slice number out of range); REXGetCreatorInfo 1280 (else 203;
//   3 for a loop without creator texts).
// - REXSetOutputSampleRate takes 11025..1000000 Hz (else 206; 208 while
//   the loop is previewed). A slice's length is its frame count at that
//   rate, trunc(frames x output rate / loop rate), at least 1.
// - REXRenderSlice writes the slice's stored frames as value / 2^(bits-1)
//   (32-bit floats, full scale +-1.0); at another rate than the loop's it
//   interpolates linearly between the stored frames. A buffer shorter than
//   the slice answers 207; the right pointer may be null for a mono loop.
// - Preview: REXStartPreview twice answers 208; REXStopPreview and
//   REXRenderPreviewBatch without a started preview 209; REXSetPreviewTempo
//   outside 20..450 beats per minute (given x 1000) 210. A batch plays the
//   whole loop over and over at the output rate.
// - Bad handles answer 202, null or negative arguments 204.

#include <cstdint>

extern "C" {

enum RexResult : int32_t {
    RexNoError = 1,
    RexAborted = 2,
    RexNoCreatorInfo = 3,
    RexNotEnoughMemory = 105,
    RexFileCorrupt = 106,
    RexNotLoaded = 200,
    RexAlreadyLoaded = 201,
    RexInvalidHandle = 202,
    RexInvalidSize = 203,
    RexInvalidArgument = 204,
    RexInvalidSlice = 205,
    RexInvalidSampleRate = 206,
    RexBufferTooSmall = 207,
    RexIsBeingPreviewed = 208,
    RexNotBeingPreviewed = 209,
    RexInvalidTempo = 210,
};

// Nine fields of 4 bytes: 36.
struct RexInfo {
    int32_t channels;
    int32_t sampleRate;
    int32_t sliceCount;
    // Beats per minute x 1000.
    int32_t tempo;
    int32_t originalTempo;
    // Ticks of 15360 per quarter note.
    int32_t ppqLength;
    int32_t timeSignatureNumerator;
    int32_t timeSignatureDenominator;
    int32_t bitDepth;
};

// 8 bytes: the slice's start in ticks and its length in frames at the
// output rate.
struct RexSliceInfo {
    int32_t position;
    int32_t length;
};

// Five zero-terminated texts of 256 bytes each: 1280.
struct RexCreatorInfo {
    char name[256];
    char copyright[256];
    char url[256];
    char email[256];
    char comments[256];
};

using RexHandle = void*;
// Called with the percent read and the user data; 2 goes on.
using RexProgressCallback = int32_t (*)(int32_t percent, void* userData);

using RexOpenCall = int32_t (*)();
using RexCloseCall = void (*)();
using RexCreateCall = int32_t (*)(RexHandle* handle, const char* bytes, int32_t size, RexProgressCallback progress,
                                  void* userData);
// The handle becomes null.
using RexDeleteCall = void (*)(RexHandle* handle);
using RexGetInfoCall = int32_t (*)(RexHandle handle, int32_t size, RexInfo* info);
// The information of a container without creating a loop.
using RexGetInfoFromBufferCall = int32_t (*)(int32_t bufferSize, const char* bytes, int32_t size, RexInfo* info);
using RexGetCreatorInfoCall = int32_t (*)(RexHandle handle, int32_t size, RexCreatorInfo* info);
using RexGetSliceInfoCall = int32_t (*)(RexHandle handle, int32_t slice, int32_t size, RexSliceInfo* info);
using RexSetOutputSampleRateCall = int32_t (*)(RexHandle handle, int32_t rate);
using RexRenderSliceCall = int32_t (*)(RexHandle handle, int32_t slice, int32_t frames, float* channels[2]);
using RexStartPreviewCall = int32_t (*)(RexHandle handle);
using RexStopPreviewCall = int32_t (*)(RexHandle handle);
using RexRenderPreviewBatchCall = int32_t (*)(RexHandle handle, int32_t frames, float* channels[2]);
using RexSetPreviewTempoCall = int32_t (*)(RexHandle handle, int32_t tempo);
// The library's file version, "major.minor.release.build".
using RexGetVersionTextCall = const char* (*)();
}
