/*
 * Thin named wrappers over a few templates that allocate, resize, search and sort vectors, plus
 * removal from a name list. Counts arrive as signed numbers and are brought into range before use,
 * so a negative count means no entries. The find-or-add functions all go through FindOrAdd and
 * share its answer.
 */
#include "converter/text/SmallArrays.h"

#include <algorithm>
#include <functional>

namespace {

template <typename Array>
void AllocZeroed(int32_t count, Array& array)
{
    // Freed first, so that a failed allocation leaves the array empty.
    Array().swap(array);
    // The vector is empty at this point, so resize creates every entry anew as zero and nothing of
    // the old content survives.
    array.resize(static_cast<std::size_t>(std::max(count, 0)));
}

template <typename List, typename Item>
int FindOrAdd(bool unique, const Item& item, List& list)
{
    if (unique) {
        auto found = std::find(list.begin(), list.end(), item);
        if (found != list.end())
            return static_cast<int>(found - list.begin());
    }
    list.push_back(item);
    // -1 says that the item was added, not where; its index is now the last one. Without unique,
    // duplicates are appended unseen.
    return -1;
}

} // namespace

void AllocZeroedIntArray(int32_t count, IntArray& array) { AllocZeroed(count, array); }

void AllocZeroedShortArray(int32_t count, ShortArray& array) { AllocZeroed(count, array); }

void ReallocZeroedShortArray(int32_t count, ShortArray& array) { AllocZeroed(count, array); }

void ResetIntArray(int32_t count, IntArray& array) { AllocZeroed(count, array); }

template <class Array> void Resize(Array& array, int32_t count)
{
    try {
        array.resize(static_cast<std::size_t>(std::max(count, 0)));
    } catch (...) {
        // A failed resize would leave the old entries in place, so they are dropped here to keep
        // the rule that a failed allocation leaves the array empty.
        Array().swap(array);
        throw;
    }
}

void ResizeIntArray(IntArray& array, int32_t count) { Resize(array, count); }

void GrowShortArray(ShortArray& array, int32_t count) { Resize(array, count); }

void GrowIntArray(IntArray& array, int32_t count) { ResizeIntArray(array, count); }

int FindOrAddInt(bool unique, IntArray& array, int32_t value) { return FindOrAdd(unique, value, array); }

void SortIntArray(int32_t count, IntArray& array, int order)
{
    // The count is held to the array's size, so a larger one sorts everything and a negative one
    // nothing.
    auto end = array.begin() + std::clamp<std::ptrdiff_t>(count, 0, static_cast<std::ptrdiff_t>(array.size()));
    if (order == 1)
        std::sort(array.begin(), end, std::greater<>());
    else
        std::sort(array.begin(), end);
}

int FindOrAddString(bool unique, std::u16string_view text, TextList& list)
{
    return FindOrAdd(unique, std::u16string(text), list);
}

int AddStringUnique(TextList& list, std::u16string_view text) { return FindOrAddString(true, text, list); }

// Compares addresses, not what they point to; the list does not own the items.
int FindOrAddPointer(bool unique, const void* item, PointerList& list) { return FindOrAdd(unique, item, list); }

void RemoveListEntry(TextList& list, int index, std::u16string_view key, bool blankOnly)
{
    const std::u16string foldedKey = TextUtil::ToLower(key);
    auto matches = [&](const std::u16string& entry) { return TextUtil::ToLower(entry) == foldedKey; };
    if (list.empty())
        return;
    if (list.size() == 1) {
        // With a single entry, blankOnly clears it whatever the key and index say.
        if (blankOnly)
            list.front().clear();
        else if (key.empty() || matches(list.front()))
            list.clear();
        return;
    }
    // A negative index names no entry.
    std::size_t target;
    // When no entry matches, find_if stops at the end and target equals the size, which the check
    // below turns into "do nothing". A negative index is mapped to the same value.
    if (!key.empty())
        target = static_cast<std::size_t>(std::find_if(list.begin(), list.end(), matches) - list.begin());
    else
        target = blankOnly ? 0 : index < 0 ? list.size() : static_cast<std::size_t>(index);
    if (target >= list.size())
        return;
    if (blankOnly)
        list[target].clear();
    else
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(target));
}

// Converted to int before the subtraction; in unsigned arithmetic an empty list would wrap to a
// huge number.
int LastIndex(const TextList& list) { return static_cast<int>(list.size()) - 1; }
