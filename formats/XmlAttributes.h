#pragma once
// The name/value pairs of one finished element as the patch parser hands
// them to the loader: the element's parameters in document order, followed
// by the head attributes its readers need, and one integer tag (an element's
// index or a module kind code). The texts point into the scanner's value
// arena and live until the load ends.

#include <cstdint>
#include <vector>

struct XmlAttribute {
    const char* name;
    const char* value;

    // A new pair of the two texts (not copied).
    static XmlAttribute* Make(const char* name, const char* value);
};

class XmlAttributeList {
public:
    // A new list holding the pair; the pair's record is freed.
    static XmlAttributeList* NewWith(XmlAttribute* pair);
    // Moves the pair to the end of the list and frees its record.
    static XmlAttributeList* Append(XmlAttributeList* list, XmlAttribute* pair);
    // Moves other's pairs to the end of the list in order and destroys other.
    static XmlAttributeList* Join(XmlAttributeList* list, XmlAttributeList* other);

    void SetTag(int32_t n) { tag = n; }
    void Add(const char* name, const char* value) { pairs.push_back({name, value}); }
    // The value of the first pair of that name; null when there is none.
    const char* Find(const char* name) const;

    int32_t tag = 0;
    std::vector<XmlAttribute> pairs;
};
