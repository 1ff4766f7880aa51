/*
 * Ties a path to a ConverterLocation, either stored in it or fetched on demand. A query answers
 * from the stored location first, then describes a path that is no file by its text alone, and
 * only for a file with a possible extension calls ConverterEntry, whose callback writes the result
 * through a QueryContext. RewriteConverterSource applies a path operation to the source text
 * inside a stored location.
 */
#include "gp/src/Paths/ConverterBinding.h"
#include "gp/src/Paths/ConverterLocation.h"
#include "gp/src/Paths/Path.h"

#include <algorithm>
#include <string_view>

namespace {

// The extensions of the files the converter may recognise, upper-cased.
constexpr std::string_view ConverterExtensions[] = {
    "S3P", "SP",  "PRG", "P",   "STS", "EXS", "FXP", "GIG", "ART", "M5P", "M5M", "AKP", "AKM",
    "SF2", "ZGR", "WAV", "AIF", "AIFF", "SND", "S",  "KSF", "PGM", "RCY", "REX", "RX2", "AK1",
    "AK3", "ROL", "KRZ", "K25", "K26", "EFE", "EFA", "TXT", "INS", "BNK", "DAT", "UDS", "UTY",
    "EOS", "E3",  "E3X", "ESI", "SXT", "KIT", "MAP", "DR8", "OUT", "SFZ", "E4B", "SD2",
};

bool MayBeConverterFile(const Path& file)
{
    // A file without an extension passes, since nothing rules it out; "kick.wav" passes because
    // its extension is compared as "WAV".
    String extension = file.GetExtension();
    if (!extension.Text() || !*extension.Text())
        return true;
    extension.MakeUpper();
    return std::ranges::find(ConverterExtensions, std::string_view(extension.Text())) != std::end(ConverterExtensions);
}

struct QueryContext {
    ConverterLocation* out;
    bool found;
};

int IgnoreStrings(const StringList*, void*) { return 1; }

int IgnoreProgress(ProgressEntry*, int32_t, int32_t, void*) { return 1; }

// Keeps the first item of the converter's list; the converter frees the
// items when this returns.
int ReceiveConverterLocation(const SamplerObject* items, int32_t count, void* context)
{
    QueryContext& query = *static_cast<QueryContext*>(context);
    query.found = false;
    if (count <= 0 || !items)
        return 1;
    query.out->CopyFrom(items[0]);
    // An item of FileType 0 is copied out as well but reported as not found.
    query.found = items[0].FileType != 0;
    return 1;
}

} // namespace

void Path::SetConverterLocation(const ConverterLocation& location)
{
    Clear();
    location_ = std::make_unique<ConverterLocation>(location);
}

bool Path::QueryConverterLocation(ConverterLocation& out) const
{
    if (location_) {
        out.CopyFrom(*location_);
        return true;
    }
    std::u16string nativeText;
    BuildText(nativeText, ConverterSourceSeparators);
    if (!IsFile()) {
        out.Reset();
        ConverterLocation::SetText(out.SourcePath, nativeText);
        out.FileType = 254;
        return true;
    }
    if (!MayBeConverterFile(*this) || !ConverterEntry)
        return false;

    ConverterLocation request;
    ConverterLocation::SetText(request.SourcePath, nativeText);
    ConversionOptions options;
    InitConversionOptionsFromPreferences(options);
    // The context lives on this stack frame and starts with found false, so a converter that
    // delivers no list yields false.
    QueryContext context{&out, false};
    ConverterEntry(nullptr, &request, &options, IgnoreStrings, IgnoreProgress, ReceiveConverterLocation, &context);
    return context.found;
}

void Path::RewriteConverterSource(void (*operation)(Path& source, const Path& base), const Path& base)
{
    if (!location_ || !location_->HasFileSource())
        return;
    Path source;
    source.Parse(location_->SourcePath, ConverterSourceSeparators);
    operation(source, base);
    // An operation that turns the source into a converter location leaves no component text to
    // store, so the old SourcePath stays.
    if (source.location_)
        return;
    std::u16string text;
    source.BuildText(text, ConverterSourceSeparators);
    ConverterLocation::SetText(location_->SourcePath, text);
}
