#pragma once
// How the element readers apply a list: every pair whose name is one of the
// reader's keys (exact, case-sensitive) is converted and stored in document
// order, so that the later of two equal keys wins; other pairs are passed
// over. A "version" pair directly followed by another "version" pair counts
// both and only the second is read. A reader answers the number of pairs it
// took.
//
// Keys are looked up by hashing, so a list costs one lookup per pair
// whatever the number of keys: an open-addressed table of at least twice as
// many slots as keys, probed in a line from the slot of a name's hash.

#include "engine/model/ValueRanges.h"
#include "formats/xml/XmlAttributes.h"
#include "formats/xml/XmlValues.h"
#include "gp/src/Text/String.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

template <typename Target>
class XmlKeyTable {
public:
    // Stores the value into the target; false when the value is not taken
    // (an unknown name of an enumeration). index is the key's own number,
    // for keys made from one pattern ("mute_slot%03d").
    using Apply = bool (*)(Target& target, int32_t index, const char* value);

    struct Key {
        std::string name;
        Apply apply;
        int32_t index = 0;
    };

    explicit XmlKeyTable(std::vector<Key> keys) : keys_(std::move(keys))
    {
        std::size_t slots = 16;
        while (slots < 2 * keys_.size())
            slots *= 2;
        slots_.assign(slots, Empty);
        // The first of two keys of one name is the one found.
        for (std::size_t i = 0; i < keys_.size(); ++i) {
            std::size_t slot = SlotOf(keys_[i].name);
            if (slots_[slot] == Empty)
                slots_[slot] = uint32_t(i);
        }
    }
    XmlKeyTable(const XmlKeyTable&) = delete;
    XmlKeyTable& operator=(const XmlKeyTable&) = delete;

    // The key of that exact name; null when the table has none.
    const Key* Find(std::string_view name) const
    {
        uint32_t index = slots_[SlotOf(name)];
        return index != Empty ? &keys_[index] : nullptr;
    }

    int32_t ApplyPairs(Target& target, const XmlAttributeList& list) const
    {
        int32_t taken = 0;
        const std::vector<XmlAttribute>& pairs = list.pairs;
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            const Key* key = Find(pairs[i].name);
            if (key == nullptr)
                continue;
            if (IsVersion(pairs[i]) && i + 1 < pairs.size() && IsVersion(pairs[i + 1])) {
                ++taken;
                ++i;
            }
            if (key->apply(target, key->index, pairs[i].value))
                ++taken;
        }
        return taken;
    }

private:
    static constexpr uint32_t Empty = UINT32_MAX;

    static bool IsVersion(const XmlAttribute& pair) { return std::strcmp(pair.name, "version") == 0; }

    // A hash of the name's bytes, eight at a time.
    static uint64_t HashOf(std::string_view name)
    {
        uint64_t hash = name.size() * 0x9E3779B97F4A7C15ull;
        for (std::size_t at = 0; at < name.size(); at += 8) {
            uint64_t word = 0;
            std::memcpy(&word, name.data() + at, std::min<std::size_t>(8, name.size() - at));
            hash = (hash ^ word) * 0x9E3779B97F4A7C15ull;
            hash ^= hash >> 29;
        }
        return hash;
    }

    // The slot that holds the key of the name, or the empty slot where its
    // probe ends.
    std::size_t SlotOf(std::string_view name) const
    {
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t slot = std::size_t(HashOf(name)) & mask;; slot = (slot + 1) & mask)
            if (slots_[slot] == Empty || keys_[slots_[slot]].name == name)
                return slot;
    }

    std::vector<Key> keys_;
    std::vector<uint32_t> slots_;
};

// The object whose members the plain key actions below store into: the
// target itself, unless a reader's target (one that also holds values kept
// for after the walk) overloads XmlFields to name the object it reads.
template <typename Target>
Target& XmlFields(Target& target)
{
    return target;
}

// Key actions for plain fields, named by member pointer.
template <auto Member>
bool IntegerKey(auto& target, int32_t, const char* value)
{
    StoreXmlInteger(XmlFields(target).*Member, value);
    return true;
}

template <auto Member>
bool RealKey(auto& target, int32_t, const char* value)
{
    StoreXmlReal(XmlFields(target).*Member, value);
    return true;
}

// A real held to a range, whatever the file gave.
template <auto Member, ValueRange Range>
bool HeldRealKey(auto& target, int32_t, const char* value)
{
    float& field = XmlFields(target).*Member;
    StoreXmlReal(field, value);
    field = Range.Hold(field);
    return true;
}

template <auto Member>
bool BoolKey(auto& target, int32_t, const char* value)
{
    StoreXmlBool(XmlFields(target).*Member, value);
    return true;
}

template <auto Member>
bool TextKey(auto& target, int32_t, const char* value)
{
    XmlFields(target).*Member = String(value);
    return true;
}

template <auto Member>
bool VersionKey(auto& target, int32_t, const char* value)
{
    StoreXmlVersion(XmlFields(target).*Member, value);
    return true;
}

// A key made from a pattern and a stage number (the key's index): the value
// of that element of an array member.
template <auto Member>
bool StageKey(auto& target, int32_t stage, const char* value)
{
    StoreXmlReal((XmlFields(target).*Member)[stage], value);
    return true;
}

// The name of a numbered key: the prefix and the number in decimal.
inline std::string Numbered(const char* prefix, int i) { return std::string(prefix).append(std::to_string(i)); }

// A key that is taken but changes nothing.
template <typename Target>
bool IgnoredKey(Target&, int32_t, const char*)
{
    return true;
}

// The number of a name among an enumeration's names (null entries have no
// name); -1 when it is none of them.
template <std::size_t N>
int32_t FindXmlName(const char* const (&names)[N], const char* value)
{
    for (std::size_t i = 0; i < N; ++i)
        if (names[i] != nullptr && std::strcmp(names[i], value) == 0)
            return int32_t(i);
    return -1;
}
