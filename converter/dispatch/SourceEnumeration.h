#pragma once
// What a source holds: the listing of a drive, disk image, file or folder
// as result items. The dispatch picks a listing by the medium of a drive or
// image and by the request's file type otherwise. Listings never fail
// loudly: an unreadable source gives the items found so far.

#include "converter/sources/CSamplerObject.h"

// A listing: fills the result list for a request. With skipSamples set it
// leaves sample entries out; with firstOnly set it may stop after its first
// item (the caller only asks whether the source has content).
using SourceEnumerator = void (*)(SamplerObjectList& result, const SamplerObject& request, bool skipSamples,
                                  bool firstOnly);

// Appends to the result the items the request's source holds, in the order
// found; an unknown medium or kind gives nothing.
void EnumerateSource(SamplerObjectList& result, const SamplerObject& request, bool skipSamples, bool firstOnly);

// The listing of the request's folder: every subfolder (not entered) and
// every convertible file, each with its name, path, kind (folders without
// one 254) and size; the item name holds the request's path. It always
// lists everything.
void EnumerateFolder(SamplerObjectList& result, const SamplerObject& request, bool skipSamples, bool firstOnly);
// Nothing.
void EnumerateNothing(SamplerObjectList& result, const SamplerObject& request, bool skipSamples, bool firstOnly);
// One item without texts and numbers (has children and convertible set).
void EnumeratePlaceholder(SamplerObjectList& result, const SamplerObject& request, bool skipSamples, bool firstOnly);
// With firstOnly: one item without texts, numbers or flags; else nothing.
void EnumerateProbeItem(SamplerObjectList& result, const SamplerObject& request, bool skipSamples, bool firstOnly);
