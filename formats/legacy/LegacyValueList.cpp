#include "formats/legacy/LegacyValueList.h"

#include "formats/legacy/LegacyValueStore.h"

#include <new>

namespace {

LegacyEntry* NewTerminator(LegacyValueStore& store)
{
    void* room = store.Allocate(sizeof(LegacyEntry));
    return room != nullptr ? new (room) LegacyEntry{nullptr, nullptr} : nullptr;
}

} // namespace

LegacyValueList* LegacyValueList::Create(LegacyValueStore& store, LegacyValuePair* pair)
{
    void* room = store.Allocate(sizeof(LegacyValueList));
    LegacyEntry* terminator = NewTerminator(store);
    if (room == nullptr || terminator == nullptr)
        return nullptr;
    return Append(new (room) LegacyValueList{&store, terminator, terminator}, pair);
}

LegacyValueList* LegacyValueList::Append(LegacyValueList* list, LegacyValuePair* pair)
{
    if (list == nullptr || pair == nullptr)
        return list;
    // The terminator takes the pair and a new terminator follows it, so an
    // append costs the same however long the list.
    LegacyEntry* terminator = NewTerminator(*list->store);
    if (terminator == nullptr)
        return list;
    list->terminator->pair = pair;
    list->terminator->next = terminator;
    list->terminator = terminator;
    return list;
}

LegacyValueList* LegacyValueList::Concat(LegacyValueList* first, LegacyValueList* second)
{
    if (first == nullptr)
        return second;
    if (second == nullptr || second == first)
        return first;
    if (second->first->pair == nullptr)
        return first;
    // First's terminator becomes second's first node; second's nodes then
    // follow in the chain.
    *first->terminator = *second->first;
    first->terminator = second->terminator;
    second->first = second->terminator = nullptr;
    return first;
}
