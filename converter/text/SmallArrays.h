#pragma once
// The small integer arrays and the name lists the readers collect into.
// An array's count is its size, so the two never disagree; a failed
// allocation leaves the array empty and throws std::bad_alloc.

#include "converter/text/TextUtil.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using IntArray = std::vector<int32_t>;
using ShortArray = std::vector<int16_t>;
using PointerList = std::vector<const void*>;

// The array becomes count zeroed entries (none for a negative count).
void AllocZeroedIntArray(int32_t count, IntArray& array);
void AllocZeroedShortArray(int32_t count, ShortArray& array);
void ReallocZeroedShortArray(int32_t count, ShortArray& array);
void ResetIntArray(int32_t count, IntArray& array);
// The array gets count entries: the old ones first, new ones zeroed.
void ResizeIntArray(IntArray& array, int32_t count);
void GrowIntArray(IntArray& array, int32_t count);
void GrowShortArray(ShortArray& array, int32_t count);
// With unique set and the value present: its index. Otherwise the value is
// appended and the answer is -1.
int FindOrAddInt(bool unique, IntArray& array, int32_t value);
// Sorts the first count entries: order 0 ascending, 1 descending.
void SortIntArray(int32_t count, IntArray& array, int order);

// With unique set: the index of the first entry equal to the text (exact).
// Otherwise, or when there is none, the text is appended and the answer is -1.
int FindOrAddString(bool unique, std::u16string_view text, TextList& list);
int AddStringUnique(TextList& list, std::u16string_view text);
int FindOrAddPointer(bool unique, const void* item, PointerList& list);
// Removes (or, with blankOnly, empties) one entry: the first equal to key
// ignoring case, or with an empty key the entry at index (the first with
// blankOnly). A list of one entry is emptied when key is empty or equals it,
// or blanked with blankOnly.
void RemoveListEntry(TextList& list, int index, std::u16string_view key, bool blankOnly);
// count - 1, or -1 for an empty list.
int LastIndex(const TextList& list);
