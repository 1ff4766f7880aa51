/*
 * Prepares a converter request and runs the converter on it, relaying what it reports to the
 * progress window. One ImportContext links the steps: ImportJob puts the reporter into it and
 * hands it to the converter as an opaque pointer, which the string and progress callbacks cast
 * back to reach the window.
 */
#include "VantrelUI/browser/BatchImportJob.h"

#include "engine/core/ProgressReporter.h"
#include "gp/src/Paths/ConverterBinding.h"
#include "gp/src/Paths/Path.h"
#include "gp/src/Text/Utf16String.h"
#include "platform/os/Utf8.h"

#include <algorithm>
#include <string>
#include <vector>

namespace BatchImport {

namespace {

// The conversion-option word the browser's imports set.
constexpr int32_t BatchOptionWord = 14;

std::string Narrow(const char16_t* text)
{
    // A string_view must not be built from a null pointer, so a null text becomes an empty view; a
    // null result is likewise turned into "" before it becomes a std::string.
    const String narrow = Utf16String::ToAnsi(text != nullptr ? std::u16string_view(text) : std::u16string_view());
    return narrow.Text() != nullptr ? narrow.Text() : "";
}

} // namespace

void BuildRequest(const ConverterLocation& location, const Path& programs, const Path& samples,
                  ConverterLocation& request)
{
    request = location;
    // Set after the copy, which would otherwise put the location's own values back.
    request.Translate = 1;
    ConverterLocation::SetText(request.DestProgramPath, os::Utf8ToUtf16(programs.ToNativeText()));
    ConverterLocation::SetText(request.DestSamplePath, os::Utf8ToUtf16(samples.ToNativeText()));
}

void ImportJob(ProgressReporter* reporter, void* context)
{
    auto& job = *static_cast<ImportContext*>(context);
    // Stored before the converter starts, because the callbacks find the window only through this
    // field.
    job.reporter = reporter;
    if (ConverterEntry == nullptr)
        return;
    ConversionOptions options;
    InitConversionOptionsFromPreferences(options);
    // Follows the loading of the preferences, so this value wins over theirs.
    options.words[BatchOptionWord] = 1;
    ConverterEntry(nullptr, &job.request, &options, OnConverterStrings, OnConverterProgress, OnConverterObjects,
                   &job);
}

int OnConverterStrings(const StringList* list, void* context)
{
    ProgressReporter* reporter = static_cast<ImportContext*>(context)->reporter;
    if (reporter == nullptr || list == nullptr)
        return 1;
    // A null array or a negative count means no lines, but the title is still handled.
    const int32_t count = list->texts != nullptr ? std::max(list->count, 0) : 0;
    std::vector<std::string> texts;
    texts.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i)
        texts.push_back(Narrow(list->texts[i]));
    // The pointers are taken once texts is complete and stay valid because it does not change
    // again.
    std::vector<const char*> lines;
    for (const std::string& text : texts)
        lines.push_back(text.c_str());
    if (!lines.empty())
        reporter->AddLines(lines.data(), int32_t(lines.size()));
    const std::string title = Narrow(list->title);
    if (!title.empty())
        reporter->SetTitle(title.c_str());
    return 1;
}

int OnConverterProgress(ProgressEntry* entries, int32_t count, int32_t flag, void* context)
{
    ProgressReporter* reporter = static_cast<ImportContext*>(context)->reporter;
    if (reporter == nullptr || entries == nullptr)
        return 1;
    // Keeps the loop inside the fixed arrays: a count of 6 handles 4 entries, a count of -1 none.
    const int32_t shown = std::clamp(count, 0, ShownEntries);
    float values[ShownEntries] = {};
    std::string texts[ShownEntries];
    const char* lines[ShownEntries] = {};
    int32_t cancellable = 0;
    for (int32_t i = 0; i < shown; ++i) {
        texts[i] = Narrow(entries[i].text);
        lines[i] = texts[i].c_str();
        values[i] = entries[i].progress;
        // Written back into the converter's own entry; entries past the fourth are left untouched.
        entries[i].cancelRequested = reporter->TakeFlag(i) ? 1 : 0;
        cancellable += entries[i].cancelPossible != 0;
    }
    reporter->SetStep(shown, cancellable);
    reporter->SetMeters(values, lines, flag);
    return 1;
}

int OnConverterObjects(const SamplerObject*, int32_t, void*) { return 1; }

} // namespace BatchImport
