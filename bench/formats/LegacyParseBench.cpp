// The parse of first-generation patch text: every instrument of Debian's
// FluidR3 General MIDI bank as the converter library writes it by default
// (inflated once, held in memory), cut into tokens, its attributes pushed,
// a pair, a node and two texts made for each "V" entry and every element
// handed over, as a load does before it applies anything; against
// libxml2's SAX parser over the same texts in the same run. A generated
// bank that holds every element the loader reads is parsed the same way,
// beside libxml2 over the same text.
#include "bench/BenchFolder.h"
#include "converter/interface/SamplerObject.h"
#include "formats/legacy/LegacyPatchReceiver.h"
#include "formats/legacy/LegacyPatchScanner.h"
#include "formats/legacy/LegacyValueStore.h"

#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <zlib.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr const char* Bank = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
// Behind the 36-byte header the converter writes one zlib stream.
constexpr std::size_t HeaderSize = 36;

std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

int IgnoreObjects(const SamplerObject*, int32_t, void*) { return 0; }

std::string Inflate(const std::string& bytes)
{
    z_stream stream{};
    inflateInit(&stream);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = uInt(bytes.size());
    std::string text;
    char piece[65536];
    int result = Z_OK;
    while (result == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(piece);
        stream.avail_out = sizeof piece;
        result = inflate(&stream, Z_NO_FLUSH);
        text.append(piece, sizeof piece - stream.avail_out);
    }
    inflateEnd(&stream);
    return result == Z_STREAM_END ? text : std::string();
}

// The bank converted in the first-generation dialect (the converter's
// default, an empty "vconvert.ini"), each instrument's text inflated.
struct Fixture {
    Fixture()
    {
        folder = MakeBenchFolder("legacy_parse_bench");
        std::ofstream(folder + "/vconvert.ini") << "";
        setenv("VANTREL_HOST_FOLDER", folder.c_str(), 1);
        void* library = dlopen(VCONVERT_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            return;
        auto entry = reinterpret_cast<GetSamplerObjectFunction>(dlsym(library, "GetSamplerObject"));
        std::u16string source = Wide(Bank), display = u"bank", programs = Wide(folder + "/out");
        SamplerObject request{};
        request.SourcePath = source.data();
        request.DisplayName = display.data();
        request.DestProgramPath = programs.data();
        request.FileType = 206;
        request.Translate = 1;
        ConversionOptions options{};
        options.words[14] = 1;
        const bool converted = entry != nullptr && entry(nullptr, &request, &options, nullptr, nullptr,
                                                         IgnoreObjects, nullptr) == 2;
        dlclose(library);
        if (!converted)
            return;
        std::vector<std::filesystem::path> files;
        for (const auto& item : std::filesystem::recursive_directory_iterator(folder + "/out"))
            if (item.path().extension() == ".vqi")
                files.push_back(item.path());
        std::sort(files.begin(), files.end());
        for (const auto& file : files) {
            std::ifstream in(file, std::ios::binary);
            const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            std::string text = bytes.size() > HeaderSize ? Inflate(bytes.substr(HeaderSize)) : std::string();
            bytes_ += int64_t(text.size());
            texts.push_back(std::move(text));
        }
    }
    int64_t Bytes() const { return bytes_; }

    std::string folder;
    std::vector<std::string> texts;

private:
    int64_t bytes_ = 0;
};

Fixture& Get()
{
    static Fixture fixture;
    return fixture;
}

// A document that holds every element the first-generation loader reads
// (kits aside), one per line as the converter writes them: a bank of
// programs with automation, a voice group, the five sends and seven
// inserts with content, the filter inside the insert filter; groups with
// automation, play and loop offsets, send levels, start criteria in both
// layouts, grain, filter, every insert, an internal modulator of each of
// the six kinds, external modulators with and without a table and a
// static modulator; zones with loops and a sample.
std::string Entries(const char* prefix, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "<V name=\"" + std::string(prefix) + std::to_string(i) + "\" value=\"" +
            std::to_string(0.125 * (i + 1)) + "\"/>\n";
    return text;
}

std::string Block(const std::string& name, const char* version, int count, const std::string& inner = "")
{
    return "<" + name + " version=\"" + version + "\">\n" + Entries(name.c_str(), count) + inner + "</" + name +
        ">\n";
}

std::string EveryElementGroup(int g)
{
    static const char* const kinds[] = {"LFO", "Envelope", "Arpegg", "EnvFollow", "Glide", "XSync"};
    const std::string index = std::to_string(g);
    std::string text = "<OvSS_Group index=\"" + index + "\" name=\"Group " + index + "\" version=\"0.80\">\n" +
        "<Parameters>\n" + Entries("group", 21) + "</Parameters>\n" + "<Automation>\n" +
        Block("AutObj", "0.50", 6) + "</Automation>\n" + Block("PlayPosOffset", "0.50", 4) +
        Block("LoopOffset", "0.50", 4) + Block("SendLevels", "0.50", 5);
    if (g % 2 == 0) {
        text += "<GroupStart>\n";
        for (int c = 0; c < 4; ++c)
            text += "<StartCriteria index=\"" + std::to_string(c) + "\" version=\"0.70\">\n" +
                Entries("criteria", 5) + "</StartCriteria>\n";
        text += "</GroupStart>\n";
    } else {
        text += Block("StartCriteria", "0.70", 5);
    }
    text += Block("Grain", "0.50", 6) + Block("Filter", "0.60", 6) + Block("FXCompressor", "0.60", 7) +
        Block("FXInverter", "0.60", 2) + Block("FXLoFi", "0.60", 4) + Block("FXShaper", "0.60", 4) +
        Block("FXStereo", "0.70", 4) + Block("FXFilter", "0.60", 3, Block("Filter", "0.60", 6)) +
        Block("FXDistortion", "0.60", 5) + "<IntModulators>\n";
    for (int k = 0; k < 6; ++k)
        text += "<OvSS_IntMod index=\"" + std::to_string(k) + "\" version=\"0.50\">\n" + Entries("mod", 8) + "<" +
            kinds[k] + " type=\"" + kinds[k] + "\" version=\"0.50\">\n" + Entries(kinds[k], 10) + "</" + kinds[k] +
            ">\n</OvSS_IntMod>\n";
    text += "</IntModulators>\n<ExtModulators>\n<OvSS_ExtMod index=\"0\" version=\"0.50\">\n" +
        Entries("ext", 8) + Block("ModTable", "0.10", 16) + "</OvSS_ExtMod>\n" +
        "<OvSS_ExtMod index=\"1\" version=\"0.50\">\n" + Entries("ext", 8) + "</OvSS_ExtMod>\n" +
        "</ExtModulators>\n<StatModulators>\n<OvSS_StatMod index=\"0\" version=\"0.50\">\n" +
        Entries("stat", 6) + "</OvSS_StatMod>\n</StatModulators>\n</OvSS_Group>\n";
    return text;
}

std::string EveryElementZone(int z, int g)
{
    return "<OvSS_Zone index=\"" + std::to_string(z) + "\" groupIdx=\"" + std::to_string(g) +
        "\" version=\"0.80\">\n<Parameters>\n" + Entries("zone", 14) + "</Parameters>\n<Loops>\n" +
        "<Loop index=\"0\" version=\"0.50\">\n" + Entries("loop", 7) + "</Loop>\n</Loops>\n<Sample>\n" +
        Entries("sample", 6) + "</Sample>\n</OvSS_Zone>\n";
}

std::string EveryElementDocument()
{
    constexpr int programs = 16, groups = 4, zones = 24;
    std::string text = "<?xml version=\"1.0\"?>\n<OvSS_Bank name=\"Every element\" version=\"0.80\">\n"
                       "<Parameters>\n" + Entries("bank", 8) + "</Parameters>\n";
    for (int p = 0; p < programs; ++p) {
        text += "<OvSS_Program index=\"" + std::to_string(p) + "\" name=\"Program " + std::to_string(p) +
            "\" version=\"0.80\">\n<Parameters>\n" + Entries("program", 16) + "</Parameters>\n<Automation>\n" +
            Block("AutObj", "0.50", 6) + "</Automation>\n<Polyphony>\n" +
            "<VoiceGroup index=\"0\" version=\"0.60\">\n" + Entries("voices", 6) + "</VoiceGroup>\n</Polyphony>\n" +
            Block("FXDelay", "0.50", 6) + Block("FXChorus", "0.50", 6) + Block("FXFlanger", "0.50", 6) +
            Block("FXPhaser", "0.50", 6) + Block("FXReverb", "0.50", 8) + Block("FXCompressor", "0.60", 7) +
            Block("FXInverter", "0.60", 2) + Block("FXLoFi", "0.60", 4) + Block("FXShaper", "0.60", 4) +
            Block("FXStereo", "0.70", 4) + Block("FXFilter", "0.60", 3, Block("Filter", "0.60", 6)) +
            Block("FXDistortion", "0.60", 5) + "<Groups>\n";
        for (int g = 0; g < groups; ++g)
            text += EveryElementGroup(g);
        text += "</Groups>\n<Zones>\n";
        for (int z = 0; z < zones; ++z)
            text += EveryElementZone(z, z % groups);
        text += "</Zones>\n</OvSS_Program>\n";
    }
    return text + "</OvSS_Bank>\n";
}

const std::string& EveryElement()
{
    static const std::string text = EveryElementDocument();
    return text;
}

// The scanner over one text in memory, from its first line.
class TextScanner : public LegacyPatchScanner {
protected:
    void Start(const std::string& text)
    {
        text_ = &text;
        at_ = 0;
        Restart();
        lineNumber = 1;
    }

private:
    int LexerInput(char* buffer, int maxBytes) override
    {
        const std::size_t n = std::min(std::size_t(maxBytes), text_->size() - at_);
        std::memcpy(buffer, text_->data() + at_, n);
        at_ += n;
        return int(n);
    }
    void OnNewLine() override {}

    const std::string* text_ = nullptr;
    std::size_t at_ = 0;
};

// The scanner and the store a load keeps its attributes, pairs and lists
// in; each element is taken and dropped, as the loader drops what it has
// applied.
class ParseOnly final : public TextScanner, public LegacyPatchReceiver {
public:
    void Parse(const std::string& text)
    {
        store_.Clear();
        Start(text);
        if (ParseLegacyPatch(*this, *this) != 0)
            failed = true;
    }

    bool failed = false;
    int64_t elements = 0;

private:
    void ReportParseError(const char*) override { failed = true; }
    void PushString(const char* text) override { store_.PushString(text); }
    LegacyValuePair* MakePair() override { return store_.MakePair(); }
    LegacyValueList* CreateList(LegacyValuePair* pair) override { return LegacyValueList::Create(store_, pair); }
    // What an element pushed is taken with its notification or hand-over.
    void OpenBank() override { DropAttributes(); }
    void CloseBank() override {}
    void OpenProgram() override { DropAttributes(); }
    void CloseProgram() override {}
    void OpenGroup() override { DropAttributes(); }
    void CloseGroup() override {}
    void OpenZone() override { DropAttributes(); }
    void CloseZone() override {}
    void OpenModulePreset() override { DropAttributes(); }
    void AddElement(int32_t, int32_t, LegacyValueList*) override
    {
        ++elements;
        DropAttributes();
    }
    void BeginKit(bool) override {}
    void EndKit() override {}
    void BeginKitSlot(LegacyValueList*) override {}
    void EndKitSlot() override {}
    void BeginKitLayer() override {}
    void AddKitLayer() override {}

    void DropAttributes()
    {
        while (store_.Depth() > 0)
            store_.PopString();
    }

    LegacyValueStore store_;
};

// The scanner alone over the same texts: every token taken and dropped, no
// grammar and no store. What the scan costs bounds what the whole parse
// can reach.
class ScanOnly final : public TextScanner {
public:
    int64_t Scan(const std::string& text)
    {
        Start(text);
        int64_t tokens = 0;
        LegacyParserValue value;
        while (yylex(&value) != 0)
            ++tokens;
        return tokens;
    }
};

void BM_ScanFirstGenerationFluid(benchmark::State& state)
{
    Fixture& f = Get();
    if (f.texts.empty()) {
        state.SkipWithError("FluidR3_GM.sf2 did not convert");
        return;
    }
    ScanOnly scanner;
    int64_t tokens = 0;
    for (auto _ : state)
        for (const std::string& text : f.texts)
            tokens += scanner.Scan(text);
    benchmark::DoNotOptimize(tokens);
    state.SetBytesProcessed(int64_t(state.iterations()) * f.Bytes());
    state.counters["tokens"] = benchmark::Counter(double(tokens) / double(state.iterations()));
}
BENCHMARK(BM_ScanFirstGenerationFluid)->Unit(benchmark::kMillisecond);

void BM_ParseFirstGenerationFluid(benchmark::State& state)
{
    Fixture& f = Get();
    if (f.texts.empty()) {
        state.SkipWithError("FluidR3_GM.sf2 did not convert");
        return;
    }
    ParseOnly parser;
    for (auto _ : state)
        for (const std::string& text : f.texts)
            parser.Parse(text);
    if (parser.failed)
        state.SkipWithError("a converted instrument did not parse");
    state.SetBytesProcessed(int64_t(state.iterations()) * f.Bytes());
    state.counters["instruments"] = double(f.texts.size());
}
BENCHMARK(BM_ParseFirstGenerationFluid)->Unit(benchmark::kMillisecond);

void BM_ParseFirstGenerationEveryElement(benchmark::State& state)
{
    const std::string& text = EveryElement();
    ParseOnly parser;
    for (auto _ : state)
        parser.Parse(text);
    if (parser.failed)
        state.SkipWithError("the every-element document did not parse");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["elements"] = double(parser.elements) / double(state.iterations());
}
BENCHMARK(BM_ParseFirstGenerationEveryElement)->Unit(benchmark::kMillisecond);

void CountAttributes(void* context, const xmlChar*, const xmlChar** attributes)
{
    auto* count = static_cast<int64_t*>(context);
    for (; attributes != nullptr && *attributes != nullptr; attributes += 2)
        ++*count;
}

void BM_ParseFirstGenerationFluidLibxml2Sax(benchmark::State& state)
{
    Fixture& f = Get();
    if (f.texts.empty()) {
        state.SkipWithError("FluidR3_GM.sf2 did not convert");
        return;
    }
    xmlSAXHandler handler = {};
    handler.startElement = &CountAttributes;
    for (auto _ : state) {
        int64_t count = 0;
        for (const std::string& text : f.texts)
            if (xmlSAXUserParseMemory(&handler, &count, text.data(), int(text.size())) != 0)
                state.SkipWithError("libxml2 refused a converted instrument");
        benchmark::DoNotOptimize(count);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * f.Bytes());
}
BENCHMARK(BM_ParseFirstGenerationFluidLibxml2Sax)->Unit(benchmark::kMillisecond);

void BM_ParseFirstGenerationEveryElementLibxml2Sax(benchmark::State& state)
{
    const std::string& text = EveryElement();
    xmlSAXHandler handler = {};
    handler.startElement = &CountAttributes;
    for (auto _ : state) {
        int64_t count = 0;
        if (xmlSAXUserParseMemory(&handler, &count, text.data(), int(text.size())) != 0)
            state.SkipWithError("libxml2 refused the every-element document");
        benchmark::DoNotOptimize(count);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_ParseFirstGenerationEveryElementLibxml2Sax)->Unit(benchmark::kMillisecond);

} // namespace
