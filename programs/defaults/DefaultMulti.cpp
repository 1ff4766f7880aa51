// Writes the default multi of the installation folder that the build makes,
// for a song and a General MIDI SoundFont: one slot for each MIDI channel the
// song plays on, listening on that channel, holding as a bank the presets of
// the programs the song selects there (the percussion kits of bank 128 on
// channel 10), each converted by the converter library and loaded as the
// module loads a patch. The song's program changes then select the right
// instrument. The slots play at 0.2 of the bank's level, as fluidsynth
// does by default, so that a whole song keeps its headroom.
//
//   vdefault OUT.vqm CONVERTER.so BANK.sf2 SONG.mid

#include "converter/interface/SamplerObject.h"
#include "engine/core/Engine.h"
#include "engine/model/InstrumentSlot.h"
#include "formats/PatchFileLoading.h"
#include "platform/os/TreeRemoval.h"
#include "platform/os/Utf8.h"
#include "platform/os/Windows1252.h"
#include "programs/host/MidiFile.h"
#include "programs/startup/EngineStartup.h"
#include "samples/core/Sample.h"

#include <dlfcn.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

namespace {

constexpr int32_t Rate = 44100;
constexpr int32_t DrumChannel = 9;
constexpr int32_t DrumBank = 128;
constexpr float SlotLevel = 0.2f;
constexpr int32_t BankFileType = 206;
constexpr int32_t PresetFileType = 243;
constexpr int32_t ProgramFileType = 271;

using GetSamplerObjectEntry = int (*)(void*, SamplerObject*, ConversionOptions*, StringListCallback,
                                      ProgressCallback, ObjectListCallback, void*);

int Fail(const std::string& text)
{
    std::fprintf(stderr, "vdefault: %s\n", text.c_str());
    return 1;
}

std::optional<std::vector<uint8_t>> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

uint32_t Le32(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// The presets of the bank in the order of their header records (the
// "phdr" chunk of the "pdta" list, every size checked against the file):
// the file offset and the name of each record, and the place of each
// (bank, program) in that order.
struct Presets {
    std::vector<int32_t> records;
    std::vector<std::u16string> names;
    std::map<std::pair<int32_t, int32_t>, size_t> places;
};

// A record's name: its 20 bytes up to the first zero, Windows-1252, without
// the spaces at its end.
std::u16string PresetName(const std::vector<uint8_t>& bank, size_t record)
{
    const auto begin = bank.begin() + std::ptrdiff_t(record), end = begin + 20;
    const std::string bytes(begin, std::find(begin, end, uint8_t(0)));
    std::u16string name = os::Windows1252ToUtf16(bytes.c_str());
    name.erase(name.find_last_not_of(u' ') + 1);
    return name;
}

Presets PresetRecords(const std::vector<uint8_t>& bank)
{
    Presets presets;
    auto walk = [&](size_t start, size_t end, auto&& visit) {
        for (size_t at = start; at + 8 <= end;) {
            const uint32_t size = Le32(bank, at + 4);
            if (size > end - at - 8)
                return;
            visit(at, size);
            at += 8 + size + (size & 1);
        }
    };
    if (bank.size() < 12 || std::memcmp(bank.data(), "RIFF", 4) != 0)
        return presets;
    walk(12, bank.size(), [&](size_t list, uint32_t size) {
        if (std::memcmp(&bank[list], "LIST", 4) != 0 || size < 4 || std::memcmp(&bank[list + 8], "pdta", 4) != 0)
            return;
        walk(list + 12, list + 8 + size, [&](size_t chunk, uint32_t length) {
            if (std::memcmp(&bank[chunk], "phdr", 4) != 0)
                return;
            // The last record only ends the list.
            for (size_t r = chunk + 8; r + 2 * 38 <= chunk + 8 + length; r += 38) {
                const int32_t number = bank[r + 22] | bank[r + 23] << 8, program = bank[r + 20] | bank[r + 21] << 8;
                presets.places[{number, program}] = presets.records.size();
                presets.records.push_back(int32_t(r));
                presets.names.push_back(PresetName(bank, r));
            }
        });
    });
    return presets;
}

// Whether the stem of a file name can be the name the converter gives the
// instrument file of a preset of that name: the preset's name, each
// character that a file name may not hold made "_", and, when another
// preset of the conversion took the name first, " " and a number after it.
bool NamedAfter(const std::u16string& stem, const std::u16string& name)
{
    const auto same = [&](size_t length) {
        for (size_t k = 0; k < length; ++k)
            if (stem[k] != name[k] && stem[k] != u'_')
                return false;
        return true;
    };
    if (stem.size() == name.size())
        return same(name.size());
    const size_t digits = stem.size() > name.size() + 1 ? stem.size() - name.size() - 1 : 0;
    return digits > 0 && stem[name.size()] == u' ' &&
           stem.find_first_not_of(u"0123456789", name.size() + 1) == std::u16string::npos && same(name.size());
}

// The instrument file of each preset record among the files that the
// conversion of the whole bank wrote, found by its name: a file that can
// be one preset's alone and is the only one that can be that preset's.
// A record without one (a preset the conversion skipped, or one whose name
// leaves doubt) is converted alone.
std::map<size_t, std::string> FilesByRecord(const Presets& presets, const std::vector<std::string>& files)
{
    const size_t count = presets.names.size();
    std::vector<int> candidates(count, 0);
    std::vector<std::pair<size_t, std::string>> sole;
    for (const std::string& file : files) {
        const std::u16string stem = os::Utf8ToUtf16(std::filesystem::path(file).stem().string());
        std::vector<size_t> claimants;
        for (size_t r = 0; r < count; ++r)
            if (NamedAfter(stem, presets.names[r])) {
                claimants.push_back(r);
                ++candidates[r];
            }
        if (claimants.size() == 1)
            sole.push_back({claimants.front(), file});
    }
    std::map<size_t, std::string> found;
    for (const auto& [record, file] : sole)
        if (candidates[record] == 1)
            found[record] = file;
    return found;
}

// The programs of each channel that plays notes, in the order the song
// selects them: every program change on it, and program 0 first when a note
// comes before any.
std::map<int32_t, std::vector<int32_t>> ProgramsByChannel(const MidiFile& song)
{
    std::map<int32_t, std::vector<int32_t>> changes;
    std::map<int32_t, bool> playing;
    for (const MidiFileEvent& e : song.GetEvents()) {
        const int32_t channel = e.bytes[0] & 0x0F, kind = e.bytes[0] & 0xF0;
        std::vector<int32_t>& list = changes[channel];
        if (kind == 0x90 && e.length == 3 && e.bytes[2] > 0) {
            if (!playing[channel] && list.empty())
                list.push_back(0);
            playing[channel] = true;
        } else if (kind == 0xC0 && std::find(list.begin(), list.end(), e.bytes[1]) == list.end()) {
            list.push_back(e.bytes[1]);
        }
    }
    std::map<int32_t, std::vector<int32_t>> programs;
    for (const auto& [channel, list] : changes)
        if (playing[channel] && !list.empty())
            programs[channel] = list;
    return programs;
}

// The folder a run converts into, in the temporary folder: it names the
// process that made it, goes with the run whatever ends it but a kill, and
// what a killed run left is removed at the next start, once the process
// that made it is gone. Nothing but folders of that form is touched.
class Scratch {
public:
    Scratch() = default;
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    ~Scratch()
    {
        if (!path_.empty())
            os::RemoveTree(path_.c_str());
    }

    bool Make()
    {
        const char* temporary = std::getenv("TMPDIR");
        const std::string folder = temporary != nullptr && *temporary == '/' ? temporary : "/tmp";
        RemoveLeftovers(folder);
        if (os::MakeFreshFolder(folder + "/" + Stem + std::to_string(::getpid()), path_) != 0) {
            path_.clear();
            return false;
        }
        return true;
    }
    const std::string& Folder() const { return path_; }

private:
    static constexpr const char* Stem = "vdefault-";

    // Folders "vdefault-PID.XXXXXX" (links and files of that name are
    // left) of processes that are no longer there.
    static void RemoveLeftovers(const std::string& folder)
    {
        std::error_code failure;
        for (const auto& entry : std::filesystem::directory_iterator(folder, failure)) {
            const std::string name = entry.path().filename().string();
            const size_t dot = name.find('.');
            if (name.rfind(Stem, 0) != 0 || dot == std::string::npos || name.size() - dot != 7 ||
                entry.is_symlink(failure) || !entry.is_directory(failure))
                continue;
            const std::string digits = name.substr(std::strlen(Stem), dot - std::strlen(Stem));
            if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
                continue;
            const pid_t owner = pid_t(std::stol(digits));
            if (owner == ::getpid() || (::kill(owner, 0) != 0 && errno == ESRCH))
                os::RemoveTree(entry.path().c_str());
        }
    }

    std::string path_;
};

// The samples every instrument loaded so far plays, by their real paths.
std::set<std::string> SamplesInUse(const Engine& engine)
{
    std::set<std::string> files;
    std::error_code failure;
    for (int32_t slot = 0; slot < engine.samplePool.GetCapacity(); ++slot)
        if (const Sample* sample = engine.samplePool.GetSample(slot); sample != nullptr)
            files.insert(std::filesystem::weakly_canonical(sample->filePath.ToNativeText(), failure).string());
    return files;
}

// A preset's conversion writes every sample of the bank; once its
// instrument has loaded, only the samples that some instrument plays are
// needed (the multi copies them when it is saved), so the rest go at once
// and a song's scratch space stays near one bank's samples.
void KeepOnlySamplesInUse(const Engine& engine, const std::string& folder)
{
    const std::set<std::string> used = SamplesInUse(engine);
    os::TreeRemoval rules;
    rules.keepFolder = true;
    rules.keepFolders = true;
    rules.keepFile = [&used](const std::string& path) {
        std::error_code failure;
        return used.count(std::filesystem::weakly_canonical(path, failure).string()) != 0;
    };
    os::RemoveTree(folder.c_str(), rules);
}

// The instrument files a conversion wrote, in the order it wrote them.
int KeepProgramFiles(const SamplerObject* items, int32_t count, void* context)
{
    for (int32_t i = 0; i < count; ++i)
        if (items[i].FileType == ProgramFileType && items[i].SourcePath != nullptr)
            static_cast<std::vector<std::string>*>(context)->push_back(os::Utf16ToUtf8(items[i].SourcePath));
    return 0;
}

// Converts the bank into the folder: the whole bank, every preset written
// as an instrument file of its own in the order of the preset records, or
// with a record's offset only the preset of that record. Either extracts
// every sample of the bank. The instrument files written, or none.
std::vector<std::string> Convert(GetSamplerObjectEntry entry, const std::string& bank, std::optional<int32_t> record,
                                 const std::string& folder)
{
    std::u16string source = os::Utf8ToUtf16(bank), name = u"bank", programs = os::Utf8ToUtf16(folder);
    SamplerObject request{};
    request.SourcePath = source.data();
    request.DisplayName = name.data();
    request.DestProgramPath = programs.data();
    request.FileType = record ? PresetFileType : BankFileType;
    request.LocatorL = record.value_or(0);
    request.Translate = 1;
    ConversionOptions options{};
    options.words[14] = 1;
    std::vector<std::string> files;
    if (entry(nullptr, &request, &options, nullptr, nullptr, KeepProgramFiles, &files) != 2)
        return {};
    return files;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: vdefault OUT.vqm CONVERTER.so BANK.sf2 SONG.mid\n");
        return 2;
    }
    // Paths as given, from the folder vdefault runs in.
    std::error_code failure;
    auto absolute = [&failure](const char* path) {
        return std::filesystem::absolute(path, failure).lexically_normal().string();
    };
    const std::string out = absolute(argv[1]), converter = absolute(argv[2]), bankPath = absolute(argv[3]),
                      songPath = absolute(argv[4]);
    if (failure)
        return Fail(std::string(argv[1]) + ": " + failure.message());

    auto songBytes = ReadFile(songPath);
    auto bankBytes = ReadFile(bankPath);
    if (!songBytes)
        return Fail(songPath + ": cannot be read");
    if (!bankBytes)
        return Fail(bankPath + ": cannot be read");
    MidiFile song;
    std::string error;
    if (!song.Read(songBytes->data(), songBytes->size(), error))
        return Fail(songPath + ": " + error);
    const Presets presets = PresetRecords(*bankBytes);
    if (presets.records.empty())
        return Fail(bankPath + ": no presets");

    // The bank is converted into a folder of this run's own, which also
    // holds the converter's settings (the current dialect) as the folder of
    // its host program; the multi keeps copies of the samples it plays.
    Scratch scratchFolder;
    if (!scratchFolder.Make())
        return Fail("no temporary folder");
    const std::string& scratch = scratchFolder.Folder();
    const std::string host = scratch + "/host";
    std::filesystem::create_directories(host);
    std::ofstream(host + "/vconvert.ini") << "Vantrel2=yes\r\n";
    ::setenv("VANTREL_HOST_FOLDER", host.c_str(), 1);
    void* library = ::dlopen(converter.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        return Fail(std::string(::dlerror()));
    auto entry = reinterpret_cast<GetSamplerObjectEntry>(::dlsym(library, "GetSamplerObject"));
    if (entry == nullptr)
        return Fail(converter + ": no GetSamplerObject");

    StartEngineServices();
    auto engine = std::make_unique<Engine>();
    engine->SetSampleRate(Rate);
    InstrumentRack& rack = engine->rack;
    rack.SetDefaultOutputs();
    // The whole bank is converted once, when the first preset is needed,
    // and its files are matched to the records by their names. A preset
    // whose file is not found among them is converted alone, into a folder
    // of its own.
    std::optional<std::map<size_t, std::string>> files;
    int32_t slot = 0;
    for (const auto& [channel, list] : ProgramsByChannel(song)) {
        rack.ActivateSlot(slot);
        InstrumentSlot& target = *rack.GetSlot(slot);
        for (int32_t program : list) {
            const int32_t bank = channel == DrumChannel ? DrumBank : 0;
            auto place = presets.places.find({bank, program});
            if (place == presets.places.end())
                place = presets.places.find({bank, 0});
            if (place == presets.places.end()) {
                std::fprintf(stderr, "vdefault: %s has no preset %d:%d\n", bankPath.c_str(), bank, program);
                continue;
            }
            if (!files)
                files = FilesByRecord(presets, Convert(entry, bankPath, std::nullopt, scratch + "/bank"));
            std::string file, folder;
            if (const auto found = files->find(place->second); found != files->end()) {
                file = found->second;
            } else {
                folder = scratch + "/" + std::to_string(bank) + "-" + std::to_string(program);
                const auto written = Convert(entry, bankPath, presets.records[place->second], folder);
                file = written.empty() ? std::string() : written.back();
            }
            if (file.empty())
                return Fail("preset " + std::to_string(bank) + ":" + std::to_string(program) + " not converted");
            Path path;
            path.SetFromNativeText(file.c_str());
            if (engine->LoadPatchFile(slot * InstrumentSlot::ProgramCount + program, path, true, false, false, false,
                                      false, nullptr) != PatchLoaded)
                return Fail(file + ": not loaded");
            if (!folder.empty())
                KeepOnlySamplesInUse(*engine, folder);
        }
        target.SetCurrentProgram(list.front());
        target.SetOutput(0, true);
        target.volume = SlotLevel;
        rack.midiChannel[slot] = int16_t(channel + 1);
        ++slot;
    }
    ::dlclose(library);

    Path path;
    path.SetFromNativeText(out.c_str());
    const bool saved = engine->SavePatchFile(-1, path, Path(), 1, false, true, -1, false) == 0;
    engine.reset();
    if (!saved)
        return Fail(out + ": cannot be written");
    std::printf("%s\n", out.c_str());
    return 0;
}
