#include "converter/sources/CSamplerObject.h"

#include "converter/files/OsPath.h"
#include "converter/text/TextUtil.h"

#include <array>
#include <cstdlib>
#include <string>

namespace {

char16_t* NewText(std::u16string_view text) { return DuplicateString(std::u16string(text).c_str()); }

// The six texts in the order they are freed.
std::array<char16_t**, 6> Texts(SamplerObject& record)
{
    return {&record.SourcePath,      &record.DisplayName,    &record.ExtraText,
            &record.DestProgramPath, &record.DestSamplePath, &record.NameCopy};
}

// The caller's form of a path text of the record; null stays null.
void ToCaller(char16_t*& text)
{
    if (!text)
        return;
    char16_t* mapped = NewText(ToCallerPath(text));
    std::free(text);
    text = mapped;
}

} // namespace

CSamplerObject::CSamplerObject() : SamplerObject{}
{
    FlagH = 1;
    IsFolder = 1;
}

void CSamplerObject::FreeStrings()
{
    for (char16_t** text : Texts(*this)) {
        std::free(*text);
        *text = nullptr;
    }
}

// Either text may view the record's own old text: copied before it is freed.
void CSamplerObject::SetPathAndName(std::u16string_view name, std::u16string_view path)
{
    char16_t* newName = NewText(name);
    char16_t* newPath = NewText(path);
    std::free(DisplayName);
    std::free(SourcePath);
    DisplayName = newName;
    SourcePath = newPath;
}

void CSamplerObject::CopyFrom(const SamplerObject& other)
{
    if (&other == this)
        return;
    FreeStrings();
    static_cast<SamplerObject&>(*this) = other;
    // Cleared before copying, so that a failed copy never leaves a pointer
    // to the other record's texts.
    const auto targets = Texts(*this);
    const auto sources = Texts(const_cast<SamplerObject&>(other));
    for (char16_t** text : targets)
        *text = nullptr;
    for (std::size_t i = 0; i < targets.size(); ++i)
        *targets[i] = DuplicateString(*sources[i]);
}

void DeliverObjectList(SamplerObjectList& list, ObjectListCallback callback, void* context)
{
    if (list.empty()) {
        if (callback)
            callback(nullptr, 0, context);
        return;
    }
    std::vector<CSamplerObject> items(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        items[i].CopyFrom(*list[i]);
        for (char16_t** path : {&items[i].SourcePath, &items[i].NameCopy, &items[i].DestProgramPath,
                                &items[i].DestSamplePath})
            ToCaller(*path);
    }
    if (callback)
        callback(items.data(), static_cast<int32_t>(items.size()), context);
    list.clear();
}
