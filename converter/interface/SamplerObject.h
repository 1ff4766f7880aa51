#pragma once
// The records and callbacks that pass between the plug-in module and the
// converter library through the library's GetSamplerObject entry. Both
// deliverables are built together from this header, so the records are plain
// structs in the natural x86-64 layout.
//
// Texts are zero-terminated UTF-16. Whoever allocates a text frees it: the
// caller owns the request and the options and the texts it puts into the
// request; the converter owns the items it hands to the object-list callback
// and frees them, texts included, as soon as the callback returns.
//
// A source path names a file, folder, image or device in the slash style of
// the host system ("/media/cd/Bank.akp"); it is the file-system form of the
// place the converter opens.

#include <cstddef>
#include <cstdint>

struct SamplerObject {
    char16_t* SourcePath;   // the source the converter opens, may be null
    char16_t* DisplayName;  // the item's name as a path text, may be null
    int32_t LocatorP;       // four words that locate the item inside its
    int32_t LocatorV;       // source; only the converter interprets them
    int32_t LocatorL;
    int32_t LocatorS;       // an enumerated item's size in bytes
    int32_t FileType;       // the converter's file-type code; 0 in a request: detect
    int32_t LocatorF;
    uint8_t Translate;      // request: 1 convert, 0 enumerate
    char16_t* ExtraText;
    char16_t* DestProgramPath; // where converted programs are written
    char16_t* DestSamplePath;  // where extracted samples are written
    char16_t* NameCopy;
    uint8_t FlagH;          // the converter's default is 1
    uint8_t IsFolder;       // set for folders and containers, clear for files
    uint8_t FlagR;          // the converter's default is 0
};

static_assert(offsetof(SamplerObject, DisplayName) == 8);
static_assert(offsetof(SamplerObject, LocatorP) == 16);
static_assert(offsetof(SamplerObject, FileType) == 32);
static_assert(offsetof(SamplerObject, Translate) == 40);
static_assert(offsetof(SamplerObject, ExtraText) == 48);
static_assert(offsetof(SamplerObject, NameCopy) == 72);
static_assert(offsetof(SamplerObject, FlagH) == 80);
static_assert(sizeof(SamplerObject) == 88);

// The switches and settings that accompany every call: 30 words whose
// meaning belongs to the converter.
struct ConversionOptions {
    int32_t words[30];
};

static_assert(sizeof(ConversionOptions) == 120);

// A list of texts the converter reports during a run, with an optional title.
struct StringList {
    char16_t** texts;
    int32_t count;
    char16_t* title;
};

// One progress meter of a run. The converter owns the records and their
// text buffers; the caller reads them in its progress callback and may set
// cancelRequested on an entry whose cancelPossible is set.
struct ProgressEntry {
    float progress;          // 0..1
    char16_t* text;          // the step's text, may be null
    uint8_t cancelPossible;
    uint8_t cancelRequested; // cleared by the converter before each report
};

static_assert(offsetof(ProgressEntry, text) == 8);
static_assert(offsetof(ProgressEntry, cancelRequested) == 17);
static_assert(sizeof(ProgressEntry) == 24);

// The caller's callbacks. Each receives the caller's context unchanged and
// answers an integer that the converter does not use.
using StringListCallback = int (*)(const StringList* list, void* context);
using ProgressCallback = int (*)(ProgressEntry* entries, int32_t count, int32_t flag, void* context);
// Called once at the end of an enumeration with the first of count
// consecutive items, or with null and 0 when nothing was found.
using ObjectListCallback = int (*)(const SamplerObject* items, int32_t count, void* context);

// The converter's entry: owner window (may be null), request, options, the
// three callbacks and the caller's context. Runs on the caller's thread and
// returns when done.
using GetSamplerObjectFunction = int (*)(void* ownerWindow, SamplerObject* request, ConversionOptions* options,
                                         StringListCallback strings, ProgressCallback progress,
                                         ObjectListCallback objects, void* context);
