#pragma once
// A place that only the converter library can open (a program inside a disk
// image, a sample inside a foreign bank file), held in the very record the
// converter exchanges, so that it can be handed over as a request as it is.
// Unlike the bare record it owns its six texts: every copy duplicates them and
// destruction frees them. Records the converter hands out are copied at once.

#include "converter/interface/SamplerObject.h"
#include "gp/src/Paths/Path.h"

#include <string_view>

// The separator style of a location's SourcePath: the host system's native
// file-system form, which is what the converter opens. Display names are
// the converter's own texts in the Windows style.
constexpr PathSeparatorStyle ConverterSourceSeparators = SlashSeparators;

class ConverterLocation : public SamplerObject {
public:
    // Every word, flag and text cleared.
    ConverterLocation();
    // A copy of the record with every text duplicated.
    explicit ConverterLocation(const SamplerObject& record);
    ConverterLocation(const ConverterLocation& other);
    ConverterLocation& operator=(const ConverterLocation& other);
    ~ConverterLocation();

    // Frees this record's texts, then copies the other, duplicating its texts.
    void CopyFrom(const SamplerObject& record);
    // Frees the six texts and clears every word and flag.
    void Reset();

    // A text field becomes a new copy of the text.
    static void SetText(char16_t*& field, std::u16string_view text);

    // Words, flags and texts equal, texts unit by unit (two null texts are
    // equal, a null and a non-null one are not).
    bool Equals(const ConverterLocation& other) const;
    // The source is a file-system path that path operations may rewrite: a
    // source path is present and the kind is one the converter opens from one
    // ordinary file (a bank file).
    bool HasFileSource() const;

private:
    void FreeTexts();
};
