// Engine::LoadForeignObject: an object of another sampler's library,
// converted by the converter library into the temporary conversions folder
// and loaded like one of our own patch files, its category icon set after
// the foreign format. Objects that hold further objects are refused.
#include "engine/core/Engine.h"
#include "engine/core/GuiServices.h"
#include "engine/model/Instrument.h"
#include "engine/core/ProgressReporter.h"
#include "formats/PatchFileLoading.h"
#include "gp/src/Paths/ConverterBinding.h"
#include "gp/src/Paths/ConverterLocation.h"
#include "gp/src/Files/FileSystemFunctions.h"
#include "gp/src/Common/MessageBox.h"
#include "gp/src/Text/Utf16String.h"
#include "samples/files/TemporaryConversionsFolder.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Items of these file types are no kind, samples or sample files: listing
// only them does not make an object a container.
constexpr int32_t NotContainedTypes[] = {0, 36, 37, 198, 199, 226};
// The converter's file types of the instrument and multi files it writes.
constexpr int32_t ConvertedInstrumentType = 271;
constexpr int32_t ConvertedMultiType = 272;
// The progress window shows four steps.
constexpr int32_t ShownProgressEntries = 4;

// One icon and all the foreign file types that show it.
struct CategoryIcon {
    int32_t icon;
    std::vector<int32_t> fileTypes;
};

const std::vector<CategoryIcon>& CategoryIcons()
{
    static const std::vector<CategoryIcon> table = {
        {29, {10, 32, 33, 34, 35, 38, 207, 208, 223, 224, 232, 233}},
        {30, {11, 40, 41, 42, 43, 44, 45, 209, 210, 222, 276, 277}},
        {31, {14, 26, 60, 61, 62, 63, 65, 66, 67, 68, 69, 211, 264, 265}},
        {32, {225}},
        {33, {251}},
        {34, {30, 192, 193, 194, 195, 196, 197}},
        {35, {227}},
        {36, {200}},
        {37, {202, 242}},
        {38, {281}},
        {39, {212, 241}},
        {40, {291, 292, 293, 294, 295, 296, 297, 298}},
        {41, {278}},
        {42, {8, 239, 326}},
        {43, {228, 234}},
        {46, {206, 243, 244}},
        {47, {263}},
        {48, {221}},
        {49, {270, 275, 290, 351}},
        {50, {369}},
        {51, {364}},
        {52, {229}},
    };
    return table;
}

// -1 when the file type has no category icon.
int32_t CategoryIconOf(int32_t fileType)
{
    // The first row holding the type wins, so a type should stand in one row only. Type 33, for
    // example, is found in the first row and gives icon 29.
    for (const CategoryIcon& entry : CategoryIcons())
        if (std::find(entry.fileTypes.begin(), entry.fileTypes.end(), fileType) != entry.fileTypes.end())
            return entry.icon;
    return -1;
}

// State that the converter's callbacks share during one run. The path of the converted patch comes
// out through it, and the reporter goes in. The last counts start at -1, which no real count
// equals, so the first progress report always sets the step.
struct ConversionJobContext {
    Path resultPath;
    ProgressReporter* reporter = nullptr;
    int32_t lastEntryCount = -1;
    int32_t lastCancellableCount = -1;
};

// Bundles what RunConversionJob needs into the single pointer it receives. It only points to the
// request and the context, so both must outlive the run.
struct ConversionJob {
    SamplerObject* request;
    ConversionJobContext* context;
    int result;
};

struct ContainerCount {
    int32_t notContained = 0;
    int32_t contained = 0;
};

// Null text gives an empty string on the way in and on the way out, so callers can pass the
// converter's pointers unchecked.
std::string Narrow(const char16_t* text)
{
    String narrow = Utf16String::ToAnsi(text != nullptr ? std::u16string_view(text) : std::u16string_view());
    return narrow.Text() != nullptr ? narrow.Text() : "";
}

int OnConverterStrings(const StringList* list, void* context)
{
    ProgressReporter* reporter = static_cast<ConversionJobContext*>(context)->reporter;
    // Without a reporter, as in a run off the editor's thread, there is nothing to show and the
    // strings are dropped.
    if (reporter == nullptr || list == nullptr)
        return 1;
    if (list->title != nullptr)
        reporter->SetTitle(Narrow(list->title).c_str());
    for (int32_t i = 0; list->texts != nullptr && i < list->count; ++i)
        reporter->SetStatusText(Narrow(list->texts[i]).c_str());
    return 1;
}

int OnConverterProgress(ProgressEntry* entries, int32_t count, int32_t flag, void* context)
{
    auto& job = *static_cast<ConversionJobContext*>(context);
    if (job.reporter == nullptr || entries == nullptr)
        return 1;
    int32_t cancellable = 0;
    for (int32_t i = 0; i < count; ++i)
        cancellable += entries[i].cancelPossible != 0;
    // The step is set again only when one of the counts changes, while the meters below are
    // refreshed on every call.
    if (count != job.lastEntryCount || cancellable != job.lastCancellableCount) {
        job.reporter->SetStep(count, cancellable);
        job.lastEntryCount = count;
        job.lastCancellableCount = cancellable;
    }
    // The strings in texts own the characters that shown points to, so they must live until
    // SetMeters returns. Entries beyond the count stay at 0 and null. With six entries four are
    // shown, though SetStep was told of all six.
    float values[ProgressReporter::MeterCount] = {};
    std::string texts[ProgressReporter::MeterCount];
    const char* shown[ProgressReporter::MeterCount] = {};
    for (int32_t i = 0; i < std::min(count, ShownProgressEntries); ++i) {
        values[i] = entries[i].progress;
        texts[i] = Narrow(entries[i].text);
        shown[i] = texts[i].c_str();
    }
    job.reporter->SetMeters(values, shown, flag);
    return 1;
}

// Picks the converted instrument or multi out of the files the converter reports and ignores the
// rest, such as samples. If none is reported, resultPath stays empty, and LoadForeignObject takes
// that as a failed conversion.
int OnConverterObjects(const SamplerObject* items, int32_t count, void* context)
{
    auto& job = *static_cast<ConversionJobContext*>(context);
    for (int32_t i = 0; items != nullptr && i < count; ++i)
        if ((items[i].FileType == ConvertedInstrumentType || items[i].FileType == ConvertedMultiType) &&
            items[i].SourcePath != nullptr)
            job.resultPath.Parse(items[i].SourcePath, ConverterSourceSeparators);
    return 1;
}

// Sorts the listed items into two counts. Items of types 0, 36 and 271 give two not contained and
// one contained, and that single one is enough to make the object a container.
int OnContainerEnumeration(const SamplerObject* items, int32_t count, void* context)
{
    auto& counted = *static_cast<ContainerCount*>(context);
    for (int32_t i = 0; items != nullptr && i < count; ++i) {
        bool notContained = std::find(std::begin(NotContainedTypes), std::end(NotContainedTypes),
                                      items[i].FileType) != std::end(NotContainedTypes);
        ++(notContained ? counted.notContained : counted.contained);
    }
    return 1;
}

// Stand in for the progress callbacks while an object is only being listed, so that nothing
// appears on screen.
int AcceptConverterStrings(const StringList*, void*) { return 1; }
int AcceptConverterProgress(ProgressEntry*, int32_t, int32_t, void*) { return 1; }

// Has the form RunWithProgress expects, but is also called directly with a null reporter. The
// reporter is handed to the callbacks only for the length of the converter call and cleared
// afterwards, so the context does not keep a pointer beyond it.
void RunConversionJob(ProgressReporter* reporter, void* context)
{
    auto& job = *static_cast<ConversionJob*>(context);
    job.context->reporter = reporter;
    ConversionOptions options;
    InitConversionOptionsFromPreferences(options);
    options.words[15] = 1;
    job.result = ConverterEntry(nullptr, job.request, &options, OnConverterStrings, OnConverterProgress,
                                OnConverterObjects, job.context);
    job.context->reporter = nullptr;
}

} // namespace

// Asks the converter to list the object instead of translating it. Without FlagH, or without a
// bound converter, the answer is no and nothing is called.
bool Engine::IsContainerObject(const SamplerObject& request)
{
    if (request.FlagH == 0 || ConverterEntry == nullptr)
        return false;
    // Works on a location of its own, so that switching Translate off does not touch the caller's
    // request, which is used for the conversion afterwards.
    ConverterLocation enumeration(request);
    enumeration.Translate = 0;
    ConversionOptions options;
    InitConversionOptionsFromPreferences(options);
    ContainerCount counted;
    ConverterEntry(nullptr, &enumeration, &options, AcceptConverterStrings, AcceptConverterProgress,
                   OnContainerEnumeration, &counted);
    return counted.contained > 0;
}

// Returns the result of LoadPatchFile once a converted patch exists. Before that it gives
// PatchUnreadable when there is no converter, no usable location or no converted patch,
// PatchContainerObject for a container, and -1 when the temporary folder is not available. The
// container and folder cases also show a message.
int32_t Engine::LoadForeignObject(const Path& source, int32_t address)
{
    if (ConverterEntry == nullptr)
        return PatchUnreadable;
    ConverterLocation request;
    if (!source.QueryConverterLocation(request))
        return PatchUnreadable;
    if (IsContainerObject(request)) {
        OV::GP::ShowMessageBox("This object is not directly loadable, since it acts\nas a container to other "
                               "objects.\n\nIn order to load this object, please use batch conversion!\nIn order "
                               "to access the object's content, please\ndouble-click on it",
                               OV::GP::ButtonsOk, OV::GP::AnswerOk, OV::GP::IconInformation);
        return PatchContainerObject;
    }
    // Turns on the translation that the listing in IsContainerObject switches off.
    request.Translate = 1;
    Path folder = GetTemporaryConversionsFolder();
    if (folder.IsEmpty()) {
        OV::GP::ShowMessageBox("Installation error - Please check InstallDir!", OV::GP::ButtonsOk,
                               OV::GP::AnswerOk, OV::GP::IconStop);
        return -1;
    }
    if (!PathExists(folder)) {
        OV::GP::ShowMessageBox("Could not write to temporary folder", OV::GP::ButtonsOk, OV::GP::AnswerOk,
                               OV::GP::IconStop);
        return -1;
    }
    // Programs and samples go to the same folder, which is why the clean-up below has to tell
    // audio files from the others.
    std::u16string folderText;
    folder.BuildText(folderText, ConverterSourceSeparators);
    ConverterLocation::SetText(request.DestProgramPath, folderText);
    ConverterLocation::SetText(request.DestSamplePath, folderText);

    // The job points to these locals, and the result path is read right after the run, so the
    // conversion must be finished when RunWithProgress returns.
    ConversionJobContext context;
    ConversionJob job{&request, &context, 0};
    // The converted patch and whatever else the conversion wrote but the
    // samples go on every way out, a throw included. Removing them can
    // throw, so it is no scope guard's action.
    int32_t result = PatchUnreadable;
    try {
        // The progress window is the editor's thread's alone.
        if (OnEditorThread() && guiServices != nullptr)
            guiServices->RunWithProgress(&RunConversionJob, &job);
        else
            RunConversionJob(nullptr, &job);
        // With no converted patch reported, result keeps its starting value PatchUnreadable and
        // nothing is loaded.
        if (!context.resultPath.IsEmpty())
            result = LoadPatchFile(address, context.resultPath, false, false, false, false, false, nullptr);
    } catch (...) {
        DeleteNonAudioFilesInTree(folder);
        throw;
    }
    DeleteNonAudioFilesInTree(folder);
    // A failed load leaves what stood at the address as it was, its icon too.
    int32_t icon = CategoryIconOf(request.FileType);
    // The icon follows the type of the foreign object, not that of the converted file. A type
    // without an icon gives -1 and leaves the loaded instrument's icon alone. The instrument is
    // looked up only after loading, since the load may have replaced what stood at the address.
    if (result == PatchLoaded && icon >= 0)
        if (Instrument* instrument = rack.GetInstrument(address))
            instrument->catIconIdx = icon;
    return result;
}
