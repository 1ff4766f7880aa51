/*
 * Turns name and value pairs into an attribute list for the XML readers, and takes written XML
 * text apart again so that a test can compare its parameters. ParameterLines does the splitting by
 * plain text search; ParameterNames and ValueOf work on its result, so all three see the same
 * lines in the same order.
 */
#pragma once
// Lists of pairs made in a test, and the parameter lines of a written text.

#include "formats/xml/XmlAttributes.h"

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

// An attribute list over texts the object owns.
class Pairs {
public:
    Pairs(std::initializer_list<std::pair<std::string, std::string>> pairs, int32_t tag = 0) : storage_(pairs)
    {
        list.SetTag(tag);
        for (const auto& [name, value] : storage_)
            list.Add(name.c_str(), value.c_str());
    }
    operator const XmlAttributeList&() const { return list; }

    XmlAttributeList list;

private:
    std::vector<std::pair<std::string, std::string>> storage_;
};

// The name="..." value="..." pairs of the V lines of a text, in order.
inline std::vector<std::pair<std::string, std::string>> ParameterLines(const std::string& text)
{
    std::vector<std::pair<std::string, std::string>> lines;
    static const std::string head = "<V name=\"", middle = "\" value=\"";
    for (std::size_t at = text.find(head); at != std::string::npos; at = text.find(head, at)) {
        std::size_t name = at + head.size();
        std::size_t value = text.find(middle, name);
        std::size_t end = text.find("\"/>", value);
        // A line without its value part or its closing quote ends the scan, keeping the pairs
        // found so far. Values stay as written, with entities not decoded.
        if (value == std::string::npos || end == std::string::npos)
            break;
        lines.push_back({text.substr(name, value - name), text.substr(value + middle.size(), end - value - middle.size())});
        at = end;
    }
    return lines;
}

inline std::vector<std::string> ParameterNames(const std::string& text)
{
    std::vector<std::string> names;
    for (const auto& [name, value] : ParameterLines(text))
        names.push_back(name);
    return names;
}

inline std::string ValueOf(const std::string& text, const std::string& name)
{
    for (const auto& [key, value] : ParameterLines(text))
        if (key == name)
            return value;
    // The first pair with the name wins; this text stands for a name that is not there, so an
    // empty value stays distinct from it.
    return "(none)";
}

inline bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
