// The parse of first-generation patch text: every instrument of Debian's
// FluidR3 General MIDI bank as the converter library writes it by default
// (inflated once, held in memory), cut into tokens, its attributes pushed,
// a pair, a node and two texts made for each "V" entry and every element
// handed over, as a load does before it applies anything; against
// libxml2's SAX parser over the same texts in the same run.
#include "converter/SamplerObject.h"
#include "formats/LegacyPatchReceiver.h"
#include "formats/LegacyPatchScanner.h"
#include "formats/LegacyValueStore.h"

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
        char pattern[] = "/tmp/legacy_parse_bench-XXXXXX";
        folder = mkdtemp(pattern) != nullptr ? pattern : "";
        if (folder.empty())
            return;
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
    ~Fixture()
    {
        std::error_code ignored;
        if (!folder.empty())
            std::filesystem::remove_all(folder, ignored);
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

// The scanner over one text in memory and the store a load keeps its
// attributes, pairs and lists in; each element is taken and dropped, as
// the loader drops what it has applied.
class ParseOnly final : public LegacyPatchScanner, public LegacyPatchReceiver {
public:
    void Parse(const std::string& text)
    {
        text_ = &text;
        at_ = 0;
        store_.Clear();
        Restart();
        lineNumber = 1;
        if (ParseLegacyPatch(*this) != 0)
            failed = true;
    }

    bool failed = false;
    int64_t elements = 0;

private:
    int LexerInput(char* buffer, int maxBytes) override
    {
        const std::size_t n = std::min(std::size_t(maxBytes), text_->size() - at_);
        std::memcpy(buffer, text_->data() + at_, n);
        at_ += n;
        return int(n);
    }
    void OnNewLine() override {}

    int Lex(LegacyParserValue* value) override { return yylex(value); }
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

    const std::string* text_ = nullptr;
    std::size_t at_ = 0;
    LegacyValueStore store_;
};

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

} // namespace
