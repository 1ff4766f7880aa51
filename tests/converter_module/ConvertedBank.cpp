/*
 * Drives the built converter library for the tests and plays what it writes. Each conversion sets
 * up a host folder with the dialect's settings, binds the library, fills a request and gathers
 * results through a callback whose context pointer carries the collecting object. What the
 * callbacks gather is kept in the tests' own objects, so it outlives the library, which is closed
 * before the results are returned. ConvertShared puts a file lock and a stamp around two such
 * conversions so that test processes can reuse them. ConvertedPlayer then loads instrument files
 * and renders them, taking MIDI events sorted by frame.
 */
#include "tests/converter_module/ConvertedBank.h"
#include "tests/support/ConverterHostFolder.h"

#include "converter/interface/SamplerObject.h"
#include "gp/src/Paths/ConverterLocation.h"
#include "gp/src/Paths/Path.h"
#include "platform/os/Utf8.h"
#include "tests/support/Commands.h"
#include "tests/support/ExternalTools.h"
#include "VantrelUI/base/Preferences.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using GetSamplerObjectEntry = int (*)(void*, SamplerObject*, ConversionOptions*, StringListCallback,
                                      ProgressCallback, ObjectListCallback, void*);

// Sorts the items of one callback by kind: type 271 with a path is an instrument, type 247 adds to
// the sample count, and other types pass unnoticed. It appends, so several conversions can gather
// into one ConvertedBank.
int CollectWritten(const SamplerObject* items, int32_t count, void* context)
{
    auto& bank = *static_cast<ConvertedBank*>(context);
    for (int32_t i = 0; i < count; ++i) {
        if (items[i].FileType == 271 && items[i].SourcePath != nullptr)
            bank.instruments.push_back(os::Utf16ToUtf8(items[i].SourcePath));
        else if (items[i].FileType == 247)
            ++bank.samples;
    }
    return 0;
}

constexpr int32_t SoundFontBankType = 206;
constexpr int32_t SoundFontPresetType = 243;

// The context of CollectPresets: wanted is the limit and must be set before the listing starts,
// since the callback compares the size with it.
struct ListedPresets {
    std::vector<ConverterLocation> presets;
    std::size_t wanted;
};

// Keeps the presets beyond the callback, because ConvertBankPresets uses them as requests after
// the listing call has returned. Once wanted is reached, later items are passed over, and the
// answer stays 0.
int CollectPresets(const SamplerObject* items, int32_t count, void* context)
{
    auto& listed = *static_cast<ListedPresets*>(context);
    for (int32_t i = 0; i < count && listed.presets.size() < listed.wanted; ++i)
        if (items[i].FileType == SoundFontPresetType)
            listed.presets.emplace_back(items[i]);
    return 0;
}

// The "vconvert.ini" that asks for the dialect.
std::string DialectSettings(PatchDialect dialect)
{
    return dialect == CurrentDialect ? "Vantrel2=yes\r\n" : "Vantrel2=no\r\n";
}

// The converter library bound as the module binds it; null (with a
// failure) when it cannot be bound.
GetSamplerObjectEntry BindConverter(void*& library)
{
    // RTLD_NOW makes an unresolved symbol fail here, at the binding, instead of in the middle of a
    // conversion. The handle goes back to the caller, who closes it after the last call through
    // the entry.
    library = ::dlopen(VCONVERT_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(library, nullptr) << ::dlerror();
    return library != nullptr ? reinterpret_cast<GetSamplerObjectEntry>(::dlsym(library, "GetSamplerObject"))
                              : nullptr;
}

// What a conversion depends on: the bank, the converter library and this
// test program, each by path, size and modification time.
std::string ConversionStamp(const std::string& bank)
{
    std::ostringstream stamp;
    for (const std::string& path : {bank, std::string(VCONVERT_LIBRARY), std::string("/proc/self/exe")}) {
        struct stat s {};
        // One file that cannot be read empties the whole stamp, which ConvertShared takes as a
        // reason to convert again and to store no stamp.
        if (::stat(path.c_str(), &s) != 0)
            return std::string();
        stamp << path << ' ' << s.st_size << ' ' << s.st_mtim.tv_sec << '.' << s.st_mtim.tv_nsec << '\n';
    }
    return stamp.str();
}

// Reads back the lists ConvertShared writes, one path per line without its line end. A file that
// cannot be opened gives an empty list.
std::vector<std::string> ReadLines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

} // namespace

std::vector<std::string> shownConverterMessages;

// The default button is an index into buttons, and the answer is the value found there: with
// buttons {1, 2} and default 1 it is 2.
int RecordShownMessage(const char*, const char* text, const int* buttons, int, int defaultButton, int)
{
    shownConverterMessages.push_back(text);
    return buttons[defaultButton];
}

std::vector<std::string> ConvertSourceItem(const std::string& root, const std::string& source, int32_t type,
                                           const std::string& displayName, int32_t location, PatchDialect dialect,
                                           bool aiffSamples)
{
    // Declared before anything else so that it outlives the conversion: the settings must be in
    // place while the library runs.
    const ConverterHostFolder host(root + "/host", DialectSettings(dialect));
    void* library = nullptr;
    const GetSamplerObjectEntry entry = BindConverter(library);
    ConvertedBank written;
    if (entry == nullptr)
        return written.instruments;
    // The request below holds bare pointers into these strings, so they must stay alive and
    // unchanged until the entry returns.
    std::u16string path = os::Utf8ToUtf16(source), programs = os::Utf8ToUtf16(root + "/out");
    std::u16string display = os::Utf8ToUtf16(displayName);
    SamplerObject request{};
    request.SourcePath = path.data();
    request.DisplayName = display.data();
    request.DestProgramPath = programs.data();
    request.FileType = type;
    request.LocatorV = location;
    request.Translate = 1;
    ConversionOptions options{};
    options.words[17] = aiffSamples ? 1 : 0;
    // A result other than 2 is recorded as a failure without ending the function, so the library
    // is still closed and the caller gets what was collected.
    EXPECT_EQ(entry(nullptr, &request, &options, nullptr, nullptr, CollectWritten, &written), 2) << source;
    ::dlclose(library);
    return written.instruments;
}

std::map<std::string, std::string> ConvertGigaShape(const std::string& root, const std::string& shape,
                                                    const std::string& fileName,
                                                    const std::vector<std::string>& names)
{
    const std::string gig = root + "/" + fileName;
    RunCommand(std::string(GIG_TEST_WRITER) + " '" + gig + "' 3 " + shape);
    const std::vector<std::string> patches = ConvertSourceItem(root, gig, 202, fileName);
    std::map<std::string, std::string> byName;
    // The slash and the dot make the match cover a whole file name: "Lead" finds "/out/Lead.x" but
    // not "/out/Lead 2.x". A name without a file gets no entry, and of several matches the last
    // one stays.
    for (const std::string& name : names)
        for (const std::string& p : patches)
            if (p.find("/" + name + ".") != std::string::npos)
                byName[name] = p;
    return byName;
}

ConvertedBank ConvertBankPresets(const std::string& bank, const std::string& folder, int32_t count,
                                 PatchDialect dialect)
{
    ConvertedBank converted;
    const ConverterHostFolder host(folder + "/host", DialectSettings(dialect));
    void* library = nullptr;
    GetSamplerObjectEntry entry = BindConverter(library);
    if (entry == nullptr)
        return converted;
    std::u16string programs = os::Utf8ToUtf16(folder + "/out");
    std::filesystem::create_directories(folder + "/out");
    // Two passes over the same library: with Translate 0 the bank is only listed, then each preset
    // kept from that listing is sent back as a request of its own with Translate 1.
    ConverterLocation listing;
    ConverterLocation::SetText(listing.SourcePath, os::Utf8ToUtf16(bank));
    ConverterLocation::SetText(listing.DisplayName, u"bank");
    listing.FileType = SoundFontBankType;
    listing.Translate = 0;
    ConversionOptions options{};
    options.words[14] = 1;
    ListedPresets listed{{}, std::size_t(count)};
    entry(nullptr, &listing, &options, nullptr, nullptr, CollectPresets, &listed);
    // A bank with fewer presets than count fails here, yet those found are still converted. The
    // count is cast to an unsigned size, so it must not be negative.
    EXPECT_EQ(listed.presets.size(), std::size_t(count)) << bank;
    for (ConverterLocation& preset : listed.presets) {
        preset.Translate = 1;
        ConverterLocation::SetText(preset.DestProgramPath, programs);
        ConverterLocation::SetText(preset.DestSamplePath, programs);
        entry(nullptr, &preset, &options, nullptr, nullptr, CollectWritten, &converted);
    }
    ::dlclose(library);
    return converted;
}

ConvertedBank ConvertBank(const std::string& bank, const std::string& folder, PatchDialect dialect)
{
    // Unlike ConvertBankPresets, this hands over the whole bank in one request, with the type that
    // SoundFontBankType names there.
    ConvertedBank converted;
    const ConverterHostFolder host(folder + "/host", DialectSettings(dialect));
    void* library = nullptr;
    GetSamplerObjectEntry entry = BindConverter(library);
    if (entry == nullptr)
        return converted;
    std::u16string source = os::Utf8ToUtf16(bank), display = u"bank", programs = os::Utf8ToUtf16(folder + "/out");
    SamplerObject request{};
    request.SourcePath = source.data();
    request.DisplayName = display.data();
    request.DestProgramPath = programs.data();
    request.FileType = 206;
    request.Translate = 1;
    ConversionOptions options{};
    options.words[14] = 1;
    EXPECT_EQ(entry(nullptr, &request, &options, nullptr, nullptr, CollectWritten, &converted), 2) << bank;
    ::dlclose(library);
    return converted;
}

SharedConversions ConvertShared(const std::string& bank, const std::string& name)
{
    const std::string folder = std::string(VANTREL_TEST_BINARY_DIR) + "/converted-banks/" + name;
    SharedConversions out;
    out.firstFolder = folder + "/first";
    out.currentFolder = folder + "/current";
    std::filesystem::create_directories(std::filesystem::path(folder).parent_path());
    // The lock file lies beside the folder, not in it, because the folder is removed while the
    // lock is held. O_CLOEXEC keeps a program started meanwhile from inheriting the descriptor and
    // with it the lock.
    const int lock = ::open((folder + ".lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
    EXPECT_GE(lock, 0) << folder;
    if (lock < 0 || ::flock(lock, LOCK_EX) != 0) {
        if (lock >= 0)
            ::close(lock);
        // Without the lock the folder names are set but both lists are empty, and no file has been
        // touched.
        return out;
    }
    const std::string stamp = ConversionStamp(bank), stampFile = folder + "/stamp";
    if (stamp.empty() || ReadBytes(stampFile) != stamp) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        std::filesystem::create_directories(folder);
        out.current = ConvertBank(bank, out.currentFolder, CurrentDialect);
        out.first = ConvertBank(bank, out.firstFolder, FirstGenerationDialect);
        std::ofstream firstList(folder + "/first.list"), currentList(folder + "/current.list");
        for (const std::string& file : out.first.instruments)
            firstList << file << '\n';
        for (const std::string& file : out.current.instruments)
            currentList << file << '\n';
        // Both lists are closed, and so written out, before the stamp: a stamp on disk vouches for
        // complete lists. A run that breaks off earlier leaves none, and the next process converts
        // again.
        firstList.close();
        currentList.close();
        if (!stamp.empty() && !::testing::Test::HasFailure())
            WriteBytes(stampFile, stamp);
    } else {
        out.first.instruments = ReadLines(folder + "/first.list");
        out.current.instruments = ReadLines(folder + "/current.list");
    }
    ::flock(lock, LOCK_UN);
    ::close(lock);
    return out;
}

ConvertedPlayer::ConvertedPlayer(int32_t rate) : engine(std::make_unique<Engine>())
{
    // A loaded machine must not make the overload protection kill voices.
    GetPreferences().overloadVoiceKillMode = 0;
    engine->SetHostMidiInputs();
    engine->SetSampleRate(float(rate));
    engine->SetHostObject(&host_);
    engine->rack.SetDefaultOutputs();
}

ConvertedPlayer::~ConvertedPlayer()
{
    // The engine holds a pointer to host_, which is declared after it and would therefore be
    // destroyed first. Resetting the engine here ends it while the host still exists.
    engine.reset();
    GetPreferences().overloadVoiceKillMode = 1;
}

int32_t ConvertedPlayer::Load(int32_t address, const std::string& file)
{
    return engine->LoadPatchFile(address, NativePath(file), true, false, false, false, false, nullptr);
}

std::vector<float> ConvertedPlayer::Play(const std::vector<ConvertedMidiEvent>& events, int64_t total)
{
    constexpr int32_t Block = 512;
    std::vector<float> out;
    out.reserve(size_t(total) * 2);
    std::vector<float> host[Engine::HostOutputCount];
    float* pointers[Engine::HostOutputCount] = {};
    // Host channels 0 and 1 get buffers; the pointers of the other channels stay null.
    for (int32_t h = 0; h < 2; ++h) {
        host[h].assign(Engine::MaxBlockFrames, 0.0f);
        pointers[h] = host[h].data();
    }
    size_t next = 0;
    for (int64_t done = 0; done < total;) {
        const int32_t frames = int32_t(std::min<int64_t>(Block, total - done));
        // Takes the events before the end of this block and stops at the first later one, which is
        // why they must be sorted. Events at or beyond total are never sent.
        for (int32_t order = 0; next < events.size() && events[next].frame < done + frames; ++next, ++order) {
            const ConvertedMidiEvent& e = events[next];
            // The time is the frame within the block times 1024 plus a running number that keeps
            // events of one frame in order. In the block starting at 512, two events at frame 600
            // get 88 * 1024 = 90112 and 90113.
            engine->ReceiveMidiEvent(e.status, e.data1, e.data2, 0,
                                     int32_t(std::max<int64_t>(e.frame - done, 0)) * 1024 + order);
        }
        engine->FlushControllerChanges();
        engine->DispatchDueInputEvents(frames);
        engine->ProcessEvents(frames);
        engine->ProcessBlock(pointers, 0, frames);
        for (int32_t i = 0; i < frames; ++i) {
            out.push_back(host[0][size_t(i)]);
            out.push_back(host[1][size_t(i)]);
        }
        done += frames;
    }
    return out;
}
