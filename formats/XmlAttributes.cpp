/*
 * Builds attribute lists from heap records that the list functions take over. A unique_ptr holds
 * each record passed in, so it is freed even when growing the vector throws.
 */
#include "formats/XmlAttributes.h"

#include <cstring>
#include <memory>

XmlAttribute* XmlAttribute::Make(const char* name, const char* value) { return new XmlAttribute{name, value}; }

XmlAttributeList* XmlAttributeList::NewWith(XmlAttribute* pair)
{
    std::unique_ptr<XmlAttribute> owned(pair);
    auto* list = new XmlAttributeList;
    list->pairs.reserve(8);
    list->pairs.push_back(*owned);
    return list;
}

XmlAttributeList* XmlAttributeList::Append(XmlAttributeList* list, XmlAttribute* pair)
{
    std::unique_ptr<XmlAttribute> owned(pair);
    // Copies just the two pointers, so freeing the record leaves the texts untouched.
    list->pairs.push_back(*owned);
    return list;
}

XmlAttributeList* XmlAttributeList::Join(XmlAttributeList* list, XmlAttributeList* other)
{
    // The two lists must differ, because other is deleted on return.
    std::unique_ptr<XmlAttributeList> owned(other);
    list->pairs.insert(list->pairs.end(), owned->pairs.begin(), owned->pairs.end());
    return list;
}

const char* XmlAttributeList::Find(const char* name) const
{
    for (const XmlAttribute& pair : pairs)
        if (std::strcmp(pair.name, name) == 0)
            return pair.value;
    return nullptr;
}
