/*
 * Makes attribute lists that stay linked to the thread's running parse until destroyed or
 * unlinked, and joins and searches their pairs.
 */
#include "formats/xml/XmlAttributes.h"

#include "formats/xml/XmlParseScope.h"

#include <cstring>
#include <memory>

XmlAttributeList* XmlAttributeList::NewWith(XmlAttribute pair)
{
    // Owned until the release below: if reserve throws, the destructor also takes the list back
    // out of the parse.
    std::unique_ptr<XmlAttributeList> list(new XmlAttributeList);
    if (XmlParseScope* parse = XmlParseScope::Current()) {
        list->parse_ = parse;
        list->next_ = parse->lists_;
        if (parse->lists_ != nullptr)
            parse->lists_->previous_ = list.get();
        parse->lists_ = list.get();
    }
    list->pairs.reserve(16);
    list->pairs.push_back(pair);
    return list.release();
}

void XmlAttributeList::Unlink()
{
    if (parse_ == nullptr)
        return;
    // Without a predecessor this list is the head, so the parse's own pointer must move on.
    if (previous_ != nullptr)
        previous_->next_ = next_;
    else
        parse_->lists_ = next_;
    if (next_ != nullptr)
        next_->previous_ = previous_;
    parse_ = nullptr;
    previous_ = next_ = nullptr;
}

XmlAttributeList* XmlAttributeList::Join(XmlAttributeList* list, XmlAttributeList* other)
{
    // Taking ownership first destroys other even when the insert throws.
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
