#pragma once
// The converter's working form of the exchange record: the same layout,
// with the converter's defaults, owned texts from the C allocator and the
// hand-over of a result list to the caller.
//
// The exchange header names the fields for the module; the converter's
// names for them are, in order: SourcePath is Path (the object's path),
// DisplayName is Name, LocatorP, LocatorV and LocatorL are Partition, Volume
// and Location (the numbers that locate the object in its medium), LocatorS
// is Size, FileType, LocatorF is Spare (copied unchanged), Translate,
// ExtraText is SpareText, DestProgramPath, DestSamplePath, NameCopy is
// ItemName (set by the listing that made the item), FlagH is HasChildren,
// IsFolder is Convertible and FlagR is SkipSamples.

#include "converter/interface/SamplerObject.h"

#include <memory>
#include <string_view>
#include <vector>

class CSamplerObject : public SamplerObject {
public:
    // No texts; every number 0; has children and convertible set.
    CSamplerObject();
    CSamplerObject(const CSamplerObject&) = delete;
    CSamplerObject& operator=(const CSamplerObject&) = delete;
    ~CSamplerObject() { FreeStrings(); }

    // Frees the six texts that are present and clears their pointers.
    void FreeStrings();
    // New copies of the name and the path; earlier texts are not freed (the
    // record is a fresh one).
    void SetPathAndName(std::u16string_view name, std::u16string_view path);
    // Frees this record's texts, then copies the other record: each present
    // text duplicated, the six numbers, Translate and the three flags.
    void CopyFrom(const SamplerObject& other);
};

static_assert(sizeof(CSamplerObject) == sizeof(SamplerObject));

// The items an enumeration collects, in the order found.
using SamplerObjectList = std::vector<std::unique_ptr<CSamplerObject>>;

// Hands a result list to the caller: one contiguous array of deep copies,
// their paths in the caller's form, passed to the callback (null and 0 for
// an empty list); the array and the list are freed when the callback
// returns.
void DeliverObjectList(SamplerObjectList& list, ObjectListCallback callback, void* context);
