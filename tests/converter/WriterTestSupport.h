#pragma once
// What the patch writer's tests share: zones made in the test, writers of
// either dialect, and the rendered text as UTF-8 for comparisons.
#include "converter/writer/CVantrel.h"

#include "tests/converter/ConverterTestSupport.h"

#include <memory>
#include <string>

inline std::unique_ptr<CVantrelStruct> MakeWriterZone(std::u16string_view path = u"C:\\Lib\\a.wav")
{
    auto zone = std::make_unique<CVantrelStruct>();
    zone->samplePath = path;
    return zone;
}

inline std::unique_ptr<CVantrel> MakeWriter(int dialect)
{
    auto writer = std::make_unique<CVantrel>();
    writer->dialect = dialect;
    return writer;
}

inline std::string TextOf(const TextBuffer& buffer) { return std::string(buffer.View()); }

// The value line a writer renders.
inline std::string ValueLine(const std::string& name, const std::string& value)
{
    return "<V name=\"" + name + "\" value=\"" + value + "\"/>\r\n";
}

inline bool Holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

inline int CountOf(const std::string& text, const std::string& part)
{
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// The text of a compressed patch file behind its header; "?" when the
// stream does not inflate.
std::string InflatedDocument(const std::string& osPath, std::size_t headerSize);
// The same for a patch file of either dialect: the header's version word
// (bytes 8-9) tells the current format's header from the first
// generation's container.
std::string InflatedPatch(const std::string& osPath);

// Zone i of a set that reaches every branch of the renderers over its
// first hundred members: filter types and poles, envelope shapes, every
// source and destination code, start criteria, voice groups, slices, loop
// modes, one-shot, glide and bend ranges.
void FillVariedZone(CVantrelStruct& zone, int i);
