#pragma once
// Reading a drum-sampler kit (".kit"): a text of cells, each opened by
// "<SampleSlot index=", holding sample layers opened by "<Sample file=",
// their settings in quoted attributes. The kit is not parsed as a whole:
// elements are found by their opening text, and a setting is read only from
// its own element, so a cell that leaves one out never takes the next
// cell's value.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

inline constexpr std::u16string_view KitCellKey = u"<SampleSlot index=";
inline constexpr std::u16string_view KitLayerKey = u"<Sample file=";
inline constexpr std::size_t KitNotFound = std::u16string_view::npos;

// The next occurrence of an element key at or after a position.
struct KitEntry {
    std::size_t at = KitNotFound; // the index of the key's "<"
    std::u16string value;          // the quoted text that directly follows the key
    bool closed = true;            // false when the value's quote is never closed
    std::size_t next = KitNotFound; // where the following search starts
};
KitEntry GetKitAttribute(std::u16string_view text, std::u16string_view key, std::size_t from);

// One element's attributes in the order written, up to its ">".
struct KitElement {
    std::vector<std::pair<std::u16string, std::u16string>> attributes;
    bool closed = true; // false when a quoted value runs to the end of the text

    // The first value of the name; null when the element lacks it.
    const std::u16string* Find(std::u16string_view name) const;
    // The value as a number; fallback when the element lacks it.
    double Number(std::u16string_view name, double fallback) const;
};
// The element whose "<" is at begin.
KitElement ReadKitElement(std::u16string_view text, std::size_t begin);

// The file value of the layer element whose "<" is at begin; empty when
// the element has none in double quotes. Both the collection of samples
// and the zones read a layer's file this way, so they agree on it.
std::u16string KitLayerFile(std::u16string_view text, std::size_t begin);

// Where a kit's quoted value that is never closed begins: the "<" of the
// first cell or layer element that holds it; KitNotFound when every element
// the converter reads is closed. A stray quote elsewhere (in a comment or an
// element nothing reads) does not cost the user the kit.
std::size_t FindUnclosedKitQuote(std::u16string_view text);

// The file a layer's reference names: a bare file name lies in the folder
// named after the kit followed by " samples"; a drive path stays as it is;
// any other reference is relative to the kit's folder. Empty for an empty
// reference (a layer without sample).
std::u16string ResolvePercivoKitSample(std::u16string_view reference, std::u16string_view kitPath);
