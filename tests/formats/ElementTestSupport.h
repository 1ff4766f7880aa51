#pragma once
// Lists of pairs made in a test, and the parameter lines of a written text.

#include "formats/XmlAttributes.h"

#include <initializer_list>
#include <regex>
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
    static const std::regex line("<V name=\"([^\"]*)\" value=\"([^\"]*)\"/>");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), line); it != std::sregex_iterator(); ++it)
        lines.push_back({(*it)[1], (*it)[2]});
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
    return "(none)";
}

inline bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
