#pragma once
// How the element readers apply a list: every pair whose name is one of the
// reader's keys (exact, case-sensitive) is converted and stored in document
// order, so that the later of two equal keys wins; other pairs are passed
// over. A "version" pair directly followed by another "version" pair counts
// both and only the second is read. A reader answers the number of pairs it
// took.
//
// Keys are looked up by hashing, so a list costs one lookup per pair
// whatever the number of keys.

#include "engine/model/ValueRanges.h"
#include "formats/xml/XmlAttributes.h"
#include "formats/xml/XmlValues.h"
#include "gp/src/Text/String.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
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
        for (std::size_t i = 0; i < keys_.size(); ++i)
            lookup_.emplace(keys_[i].name, i);
    }
    XmlKeyTable(const XmlKeyTable&) = delete;
    XmlKeyTable& operator=(const XmlKeyTable&) = delete;

    // The key of that exact name; null when the table has none.
    const Key* Find(std::string_view name) const
    {
        auto found = lookup_.find(name);
        return found != lookup_.end() ? &keys_[found->second] : nullptr;
    }

    int32_t ApplyPairs(Target& target, const XmlAttributeList& list) const
    {
        int32_t taken = 0;
        const std::vector<XmlAttribute>& pairs = list.pairs;
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            auto found = lookup_.find(pairs[i].name);
            if (found == lookup_.end())
                continue;
            if (IsVersion(pairs[i]) && i + 1 < pairs.size() && IsVersion(pairs[i + 1])) {
                ++taken;
                ++i;
            }
            const Key& key = keys_[found->second];
            if (key.apply(target, key.index, pairs[i].value))
                ++taken;
        }
        return taken;
    }

private:
    static bool IsVersion(const XmlAttribute& pair) { return std::strcmp(pair.name, "version") == 0; }

    std::vector<Key> keys_;
    std::unordered_map<std::string_view, std::size_t> lookup_;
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
