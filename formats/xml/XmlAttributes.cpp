#include "formats/xml/XmlAttributes.h"

#include <cstring>
#include <memory>

XmlAttributeList* XmlAttributeList::NewWith(XmlAttribute pair)
{
    auto* list = new XmlAttributeList;
    list->pairs.reserve(16);
    list->pairs.push_back(pair);
    return list;
}

XmlAttributeList* XmlAttributeList::Join(XmlAttributeList* list, XmlAttributeList* other)
{
    std::unique_ptr<XmlAttributeList> owned(other);
    list->pairs.insert(list->pairs.end(), owned->pairs.begin(), owned->pairs.end());
    return list;
}

const char* XmlAttributeList::Find(const char* name) const
{
    for (auto pair = pairs.rbegin(); pair != pairs.rend(); ++pair)
        if (std::strcmp(pair->name, name) == 0)
            return pair->value;
    return nullptr;
}
