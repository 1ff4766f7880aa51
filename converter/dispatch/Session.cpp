/*
 * Implements the C entry points of the library. A request to GetSamplerObject is copied with its
 * paths in the converter's form, then either translated through DispatchTranslation or listed and
 * delivered through the caller's object callback; the first one also prepares the session.
 * GigaToVantrel goes to the GigaStudio converter directly and prepares no session. Both hold a
 * CallEnd, which syncs written files and flushes the log however the call ends, and both keep
 * exceptions from reaching the caller. The session switches are shared by all calls and have no
 * lock here.
 */
#include "converter/dispatch/Session.h"

#include "converter/files/CompressedContainer.h"
#include "converter/files/DiskSectors.h"
#include "converter/files/FileUtil.h"
#include "converter/sources/FolderSearch.h"
#include "converter/files/OsPath.h"
#include "converter/files/PathUtil.h"
#include "converter/files/SessionLog.h"
#include "converter/files/Settings.h"
#include "converter/sources/SourceDetection.h"
#include "converter/dispatch/SourceEnumeration.h"
#include "converter/dispatch/Dispatch.h"

#include "platform/os/LoadedLibraryTls.h"
#include "platform/os/TreeRemoval.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <initializer_list>
#include <unistd.h>

namespace {

// Set by StartSession and then kept for later requests; started is what stops a second request
// from erasing the temporary files again.
SessionSwitches switches;

// Nothing fills the serialised result of the record-based entries.
const uint8_t* serialisedResult = nullptr;
int32_t serialisedLength = 0;

bool OneOf(int value, std::initializer_list<int> codes)
{
    for (int code : codes)
        if (value == code)
            return true;
    return false;
}

// IniSentinel marks a setting that is absent. An empty value therefore counts as set, and the
// callers below must cope with it.
bool IsSet(const std::u16string& value) { return value != IniSentinel; }

// Runs from RunRequest before the first request is looked at, so that detection finds its switches
// already read from the settings.
void StartSession()
{
    WriteLogLine(u"Starting VConvert session...");
    const std::string temporary = ToOsPath(GetModuleFolder() + u"VConvert Temp");
    WriteLogLine(u"Erasing old temporary files");
    // The files go, the folders stay; no link is followed, so a temporary
    // folder that is a link, or holds links, leaves what they lead to alone.
    int64_t count = 0;
    os::TreeRemoval erasing;
    erasing.keepFolder = erasing.keepFolders = true;
    // The hook answers false for every file, so none is kept; it is there to count them for the
    // log line below.
    erasing.keepFile = [&count](const std::string&) {
        ++count;
        return false;
    };
    // With no usable path nothing is erased, and the count logged is 0.
    if (!temporary.empty())
        os::RemoveTree(temporary.c_str(), erasing);
    WriteLogLine(u"Erasing " + TextUtil::IntToString(count) + u" old temporary files");
    // Set once the erasing is over: if that throws, the next request starts the session again,
    // while a failure in reading the settings below leaves the remaining switches at their
    // defaults for good.
    switches.started = true;
    const std::u16string loopFiles = GetIniSetting(u"CheckForLoopFiles");
    // Only these two spellings turn the check off; any other value, "false" included, leaves it
    // on.
    if (IsSet(loopFiles) && (loopFiles == u"no" || loopFiles == u"0")) {
        switches.checkForLoopFiles = false;
        WriteLogLine(u"Will not check for ACID files or AppleLoops");
    }
    const std::u16string topLevel = GetIniSetting(u"ShowTopLevelContainerFiles");
    if (IsSet(topLevel) && (topLevel == u"yes" || topLevel == u"true" || topLevel == u"1")) {
        switches.showTopLevel = true;
        WriteLogLine(u"Showing top level folders");
    }
}

void LogRequest(const SamplerObject& request)
{
    // Device listings may come without a path, and then nothing of the request is logged, its type
    // included.
    if (!request.SourcePath)
        return;
    WriteLogLine(u"Entering VConvert with " + std::u16string(request.SourcePath));
    WriteLogLine(u"FileType: " + TextUtil::IntToString(request.FileType));
    WriteLogLine(request.Translate == 1 ? u"Translate: True" : u"Translate: False");
    if (request.DestProgramPath)
        WriteLogLine(u"DestProgramPath: " + std::u16string(request.DestProgramPath));
    if (request.DestSamplePath)
        WriteLogLine(u"DestSamplePath: " + std::u16string(request.DestSamplePath));
}

// Whether the listing of an item finds anything; samples count as content
// unless the item asks to skip them.
bool HasContent(const SamplerObject& item)
{
    SamplerObjectList found;
    EnumerateSource(found, item, item.FlagR, true);
    return !found.empty();
}

// The one item of an auto-detected file; none for an unknown kind.
void DetectOneFile(const std::u16string& path, SamplerObjectList& items)
{
    // An unknown kind gives no item at all, which differs from the kinds below that give an item
    // of type 0. The tests run in order and the first match decides, so a code named in a list
    // never reaches the sample test after it.
    const FileType code = DetectFileType(path);
    if (code == 0)
        return;
    auto item = std::make_unique<CSamplerObject>();
    // Only the name shown is lowered; the path keeps its case, since it is used to open the file.
    item->SetPathAndName(TextUtil::ToLower(PathUtil::GetFileName(path)), path);
    item->FileType = code;
    if (OneOf(code, {217, 291})) {
        item->FileType = 0;
    } else if (OneOf(code, {209, 276})) {
        item->IsFolder = 0;
        item->FlagH = 1;
    } else if (OneOf(code, {192, 193, 225, 227, 232, 239, 251, 263, 278, 281, 285, 292, 297, 345, 348, 382, 212,
                            213, 214, 200, 259, 223, 224})) {
        item->IsFolder = 1;
        item->FlagH = switches.showTopLevel;
    } else if (code == 264) {
        item->IsFolder = 0;
        item->FlagH = 0;
    } else if (IsSampleFileType(code)) {
        item->IsFolder = 0;
        item->FlagH = 0;
        if (switches.checkForLoopFiles)
            item->FileType = RefineLoopFileType(path, code);
    } else if (OneOf(code, {228, 234, 364})) {
        item->IsFolder = 0;
        item->FlagH = 0;
    } else if (OneOf(code, {254, 29})) {
        item->IsFolder = 1;
        TextList first;
        // The search ends at the first convertible file, so a large folder is not read through
        // just to learn whether it has content.
        item->FlagH = FileUtil::SearchFolder(FileUtil::SearchStopAtFirst | FileUtil::SearchConvertibleOnly, path, {},
                                             first);
    } else {
        // HasContent lists the item by the path and type set above, so both must be filled in
        // first. An item found to have no content is still returned, with type 0.
        item->FlagH = switches.showTopLevel ? 0 : HasContent(*item);
        if (item->FlagH)
            item->IsFolder = 1;
        else
            item->FileType = 0;
    }
    items.push_back(std::move(item));
}

// The braces mark an entry as an image file; ListDevices tells images from drives by the closing
// one.
void AddImagesIn(const std::u16string& folder, TextList& entries)
{
    if (!(FileUtil::GetAttributes(folder) & FileUtil::AttributeFolder))
        return;
    TextList images;
    FileUtil::SearchFolder(0, folder, {u".nrg", u".iso", u".img", u".dmg", u".ede", u".eda"}, images);
    for (const std::u16string& image : images)
        entries.push_back(u"{" + image + u"}");
}

void ListDevices(const SamplerObject& request, SamplerObjectList& items)
{
    // The sum carries, so it is no plain OR of flags. 0x10000 gives 0xD0000, drives and images;
    // 0x20000 gives 0xE0000, which adds "C:"; 0x80000 gives 0x140000, drives alone; 0xC0000 gives
    // 0x180000, images alone.
    const uint32_t flags = static_cast<uint32_t>(request.FileType) + 0xC0000u;
    TextList entries;
    if (flags & 0x40000)
        ListCdDrives(entries);
    if (flags & 0x80000) {
        // The request's path names images of its own, "|" between them.
        TextList given;
        if (request.SourcePath)
            TextUtil::SplitAndTrim(request.SourcePath, u"|", given);
        // Paths already in braces are taken as they are, so none is wrapped twice.
        for (const std::u16string& image : given)
            if (!image.empty())
                entries.push_back(image.starts_with(u'{') ? image : u"{" + image + u"}");
        AddImagesIn(PathUtil::RemoveTrailingSeparator(GetModuleFolder()), entries);
        AddImagesIn(u"C:\\Images", entries);
        const std::u16string imagesPath = GetIniSetting(u"ImagesPath");
        if (IsSet(imagesPath)) {
            TextList folders;
            TextUtil::SplitAndTrim(imagesPath, u";", folders);
            for (const std::u16string& folder : folders)
                if (!folder.empty())
                    AddImagesIn(folder, entries);
        }
    }
    for (const std::u16string& entry : entries) {
        const bool image = entry.ends_with(u'}');
        // A drive is probed by the last character of its entry, which is read as its number below;
        // an image is probed by its whole entry, braces included.
        const std::u16string probe = image ? entry : entry.substr(entry.size() - 1);
        const int type = static_cast<int>(TextUtil::ToFloat(GetDeviceType(probe)));
        // Entries whose type lies outside these ranges are left out of the list.
        if (!((type >= 8 && type <= 16) || (type >= 24 && type <= 27) || type == 352))
            continue;
        // Packs type and drive number into one value: type 11 on drive 2 gives 11 * 64 + 2 = 706.
        // The number is a single digit, so it cannot run into the type.
        const std::u16string device =
            image ? entry : TextUtil::FloatToString(type * 64.0 + TextUtil::ToFloat(probe));
        auto item = std::make_unique<CSamplerObject>();
        item->SetPathAndName(GetCdTypeName(device, type), device + u"\\");
        item->FileType = type;
        items.push_back(std::move(item));
    }
    // The file system is the one drive "C:".
    if (flags & 0x20000) {
        auto item = std::make_unique<CSamplerObject>();
        item->SetPathAndName(u"C:", u"C:\\");
        item->FileType = 1;
        items.push_back(std::move(item));
    }
}

// A copy of a caller's request with its paths in the converter's form.
void ImportRequest(const SamplerObject& request, CSamplerObject& working)
{
    working.CopyFrom(request);
    for (char16_t** path : {&working.SourcePath, &working.DestProgramPath, &working.DestSamplePath}) {
        if (!*path)
            continue;
        // The new string is made before the old one is freed, because it is read from it. Null
        // paths stay null, as later steps test for them.
        char16_t* mapped = DuplicateString(FromCallerPath(*path).c_str());
        std::free(*path);
        *path = mapped;
    }
}

int Enumerate(const CSamplerObject& request, ObjectListCallback objects, void* context)
{
    SamplerObjectList items;
    // Types from 0x10000 up ask for devices. Below that, a nonzero type lists the source as that
    // kind, and type 0 has the one file detected.
    if (request.FileType < 0x10000) {
        WriteLogLine(request.SourcePath ? u"Processing " + std::u16string(request.SourcePath) + u"..."
                                        : std::u16string(u"Incoming Path is NULL..."));
        if (request.FileType != 0)
            EnumerateSource(items, request, request.FlagR, false);
        else if (request.SourcePath)
            DetectOneFile(request.SourcePath, items);
    } else {
        ListDevices(request, items);
    }
    // Worked out before delivery, so it does not depend on what DeliverObjectList leaves in the
    // list. Without a callback the answer is 0 even when items were found.
    const int result = !items.empty() && objects ? ResultDone : 0;
    DeliverObjectList(items, objects, context);
    return result;
}

int RunRequest(void* owner, SamplerObject* request, ConversionOptions* options, StringListCallback strings,
               ProgressCallback progress, ObjectListCallback objects, void* context)
{
    if (!switches.started)
        StartSession();
    if (!request)
        return 0;
    // This writes into the caller's own options, not a copy, so the caller sees the word changed
    // after the call.
    if (request->Translate == 1 && options)
        options->words[15] = 1;
    CSamplerObject working;
    ImportRequest(*request, working);
    LogRequest(working);
    ::unlink("vconvertlog.txt");
    int result = 0;
    if (working.Translate == 1) {
        // A translation needs a source and the options.
        if (!working.SourcePath || !options) {
            WriteLogLine(u"Incoming Path is NULL...");
            result = ResultFailed;
        } else {
            ProgressSink sink;
            result = DispatchTranslation(owner, working, options, strings, progress, objects, sink, context);
        }
    } else {
        result = Enumerate(working, objects, context);
    }
    WriteLogLine(u"Out of main() function...");
    return result;
}

// Every call into the library finds the log in its folder, made again when
// it has gone since. At the end of the call the patch files it wrote are put
// on disk, and its log lines are in the log file. During the call each
// folder searched ignoring case is read once.
struct CallEnd {
    CallEnd() { ResumeSessionLog(); }
    CallEnd(const CallEnd&) = delete;
    CallEnd& operator=(const CallEnd&) = delete;
    ~CallEnd() { Finish(); }

    // Ends the call once: false when a file it wrote could not be put on
    // disk.
    bool Finish()
    {
        // Marked finished before the work, so that if the sync throws, the destructor does not try
        // it a second time. The log is flushed last to take in any lines logged during the sync.
        if (!finished_) {
            finished_ = true;
            synced_ = SyncWrittenContainers();
            FlushSessionLog();
        }
        return synced_;
    }

    // A conversion whose files could not all be put on disk failed, as one
    // whose write failed does.
    int Result(int result)
    {
        // Finish runs whatever the result is, but only a success can change: 2 becomes 1 when the
        // sync fails, while 0 and 1 stay as they are.
        return Finish() || result != ResultDone ? result : ResultFailed;
    }

    // As a member it is made before the log is resumed and goes only after the destructor has run
    // Finish, so it covers the whole call, and a later call reads its folders afresh.
    FolderListingSession listings;

private:
    bool finished_ = false;
    bool synced_ = true;
};

} // namespace

const SessionSwitches& GetSessionSwitches() { return switches; }

// Clears started too, so the next request runs StartSession and reads the settings again.
void ResetSessionForTesting() { switches = {}; }

extern "C" VCONVERT_EXPORT int GetSamplerObject(void* owner, SamplerObject* request, ConversionOptions* options,
                                                StringListCallback strings, ProgressCallback progress,
                                                ObjectListCallback objects, void* context)
{
    // Declared outside the try block, so that lines logged by the handlers are still flushed when
    // it is destroyed.
    CallEnd atReturn;
    try {
        const int result = RunRequest(owner, request, options, strings, progress, objects, context);
        // A listing keeps its result even if the sync, then run by the destructor, fails.
        return request && request->Translate == 1 ? atReturn.Result(result) : result;
    } catch (const std::exception& error) {
        WriteLogLine(u"Conversion failed: " + NarrowToWide(error.what()));
    } catch (...) {
        WriteLogLine(u"Conversion failed");
    }
    // After an exception a translation answers 1 and a listing 0, the same values they give for an
    // ordinary failure or an empty list.
    return request && request->Translate == 1 ? ResultFailed : 0;
}

extern "C" VCONVERT_EXPORT int GigaToVantrel(void* owner, const char16_t* path, const char16_t* programFolder,
                                             const char16_t* sampleFolder, ConversionOptions* options,
                                             int32_t* position, void*, ProgressSink* sink, ProgressEntry**,
                                             SamplerObjectList* written)
{
    CallEnd atReturn;
    try {
        // The position may be null, which means the whole file, and so may the folders, which then
        // count as empty; the other four are required.
        if (!path || !options || !sink || !written)
            return ResultFailed;
        // The caller's paths, as GetSamplerObject takes them; the written
        // list holds the converter's.
        return atReturn.Result(ConvertGigaStudioFile(owner, FromCallerPath(path),
                                                     programFolder ? FromCallerPath(programFolder) : u"",
                                                     sampleFolder ? FromCallerPath(sampleFolder) : u"", options,
                                                     position, sink, written));
    } catch (...) {
        WriteLogLine(u"Conversion failed");
        return ResultFailed;
    }
}

extern "C" VCONVERT_EXPORT int PellumoConvert() { return 0; }

extern "C" VCONVERT_EXPORT const char* VConvertVersion() { return "2.0.0.1"; }

extern "C" VCONVERT_EXPORT int GetSamplerObjectVB(void*, void*, void*, void*, void*) { return 0; }

extern "C" VCONVERT_EXPORT int GetSamplerObjectVB2(void*, void* destination, void*)
{
    CSamplerObject request;
    ConversionOptions options{};
    // The result is not looked at: the function returns 43 whatever happened.
    GetSamplerObject(nullptr, &request, &options, nullptr, nullptr, nullptr, nullptr);
    if (destination && serialisedResult)
        std::memcpy(destination, serialisedResult, static_cast<std::size_t>(serialisedLength));
    return 43;
}

extern "C" VCONVERT_EXPORT int GetSamplerObjectVB3(const FlatRequest* flat, void*, void* destination,
                                                   int32_t* length)
{
    if (flat) {
        CSamplerObject request;
        request.LocatorP = flat->words[0];
        request.LocatorV = flat->words[1];
        request.LocatorL = flat->words[2];
        request.LocatorS = flat->words[3];
        request.FileType = flat->words[4];
        request.LocatorF = flat->words[5];
        request.Translate = flat->words[6] != 0;
        request.FlagH = flat->words[7] != 0;
        request.IsFolder = flat->words[8] != 0;
        request.FlagR = flat->words[9] != 0;
        // The order must match that of the record's texts, since the loop pairs them by index.
        char16_t** fields[] = {&request.SourcePath, &request.DisplayName, &request.DestProgramPath,
                               &request.DestSamplePath, &request.NameCopy};
        for (int i = 0; i < 5; ++i)
            *fields[i] = DuplicateString(flat->texts[i]);
    }
    // Written even when no record was given; it is 0, since nothing changes serialisedLength.
    if (length)
        *length = serialisedLength;
    if (destination && serialisedResult)
        std::memcpy(destination, serialisedResult, static_cast<std::size_t>(serialisedLength));
    return 0;
}
