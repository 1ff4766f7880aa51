#pragma once
// The name/value pairs of one finished element as the patch parser hands
// them to the loader: the element's parameters in document order, followed
// by the head attributes its readers need, and one integer tag (an element's
// index or a module kind code). The texts point into the scanner's value
// arena, whose finished chunks a load may give back at the end of each zone,
// group, instrument, rack slot or multi: a reader keeps none of them past
// the element it is handed.

#include <cstddef>
#include <cstdint>
#include <vector>

// A pair of two texts (not copied), held by value.
struct XmlAttribute {
    const char* name;
    const char* value;

    static XmlAttribute Make(const char* name, const char* value) { return {name, value}; }
};

class XmlParseScope;

class XmlAttributeList {
public:
    XmlAttributeList() = default;
    // A copy holds the pairs and the tag; it belongs to no parse.
    XmlAttributeList(const XmlAttributeList& other) : tag(other.tag), pairs(other.pairs) {}
    XmlAttributeList& operator=(const XmlAttributeList& other)
    {
        tag = other.tag;
        pairs = other.pairs;
        return *this;
    }
    ~XmlAttributeList() { Unlink(); }

    // The pairs one element may hold: far above any element of a real
    // patch (the largest, a slice list, holds three a slice).
    static constexpr std::size_t MostPairs = 65'536;

    // A new list holding the pair.
    static XmlAttributeList* NewWith(XmlAttribute pair);
    // Appends the pair to the list.
    static XmlAttributeList* Append(XmlAttributeList* list, XmlAttribute pair)
    {
        list->pairs.push_back(pair);
        return list;
    }
    // Moves other's pairs to the end of the list in order and destroys other.
    static XmlAttributeList* Join(XmlAttributeList* list, XmlAttributeList* other);

    void SetTag(int32_t n) { tag = n; }
    void Add(const char* name, const char* value) { pairs.push_back({name, value}); }
    // The value of the last pair of that name, the one every reader keeps;
    // null when there is none.
    const char* Find(const char* name) const;

    int32_t tag = 0;
    std::vector<XmlAttribute> pairs;

private:
    friend class XmlParseScope;

    // Leaves the parse that made it, if any.
    void Unlink();

    XmlParseScope* parse_ = nullptr;
    XmlAttributeList* previous_ = nullptr;
    XmlAttributeList* next_ = nullptr;
};
