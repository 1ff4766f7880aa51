// Replays the loader's fuzz entry (fuzz/PatchXmlFuzz.cpp, built by the test
// build) over documents of every kind and seeded mutations of them: damaged
// bytes, cut texts, elements dropped, doubled and swapped. Under the
// sanitizers every input must run through: refused documents change
// nothing, and what loads writes out again as a document that loads.
#include "formats/elements/MultiElement.h"
#include "tests/engine/EngineFixture.h"
#include "tests/formats/PatchFixtures.h"
#include "tests/formats/RandomModel.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/ExternalTools.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// A seeded mutation of a document's text.
std::string Mutated(const std::string& text, std::mt19937& random)
{
    std::string out = text;
    auto at = [&](std::size_t size) { return std::uniform_int_distribution<std::size_t>(0, size - 1)(random); };
    switch (random() % 6) {
    case 0:
        for (int i = 0; i < 8; ++i)
            out[at(out.size())] = char(random());
        break;
    case 1: out.resize(at(out.size())); break;
    case 2: {
        // An element's tag or value moved elsewhere.
        std::size_t from = at(out.size()), length = std::min<std::size_t>(at(200) + 1, out.size() - from);
        std::string piece = out.substr(from, length);
        out.erase(from, length);
        out.insert(at(out.size()), piece);
        break;
    }
    case 3: {
        std::size_t from = out.find('<', at(out.size()));
        std::size_t to = out.find('>', from);
        if (from != std::string::npos && to != std::string::npos)
            out.erase(from, to - from + 1);
        break;
    }
    case 4: {
        // A number made huge, a reference, or a byte outside quotes.
        static const char* inserts[] = {"99999999999999999999", "1e999", "nan", "&#999;", "\x80", "\"", "-2147483649"};
        out.insert(at(out.size()), inserts[random() % 7]);
        break;
    }
    default: {
        std::size_t from = out.find("<V2_", at(out.size()));
        if (from != std::string::npos)
            out.insert(from, out.substr(from, std::min<std::size_t>(2000, out.size() - from)));
        break;
    }
    }
    return out;
}

TEST(PatchXmlFuzz, TheFuzzEntryRunsOverDocumentsAndTheirMutations)
{
    ScratchFolder scratch;
    std::vector<std::string> samples = WriteTestWavs(scratch.Path(), 2, 1000, 44100, 1);
    RandomModelOptions options;
    options.slots = 2;
    options.groups = 2;
    options.zones = 2;
    options.textBytes = AllTextBytes();
    auto engine = MakeEngine();
    FillRandomMulti(*engine, 11, samples, options);
    std::string declaration = "<?xml version=\"1.0\"?>\n";
    std::vector<std::string> documents = {
        declaration + WrittenText([&](File& file) { WriteXml(engine->rack, file, 0, 0, Path(), false); }),
        declaration + WrittenText([&](File& file) { WriteXmlOutputs(engine->rack, file, 0, 0, Path(), 0); }),
        declaration + "<V2_Preset version=\"0.50\"><PlaybackMode version=\"0.90\"/></V2_Preset>",
    };
    std::vector<std::string> inputs;
    for (const std::string& document : documents) {
        inputs.push_back(document);
        inputs.push_back(PatchImage({.kind = MultiKind}, document));
    }
    std::mt19937 random(5);
    for (int i = 0; i < 40; ++i) {
        std::string mutated = Mutated(documents[i % 2 == 0 ? 0 : random() % documents.size()], random);
        inputs.push_back(i % 4 == 0 ? PatchImage({.kind = MultiKind}, mutated) : mutated);
    }
    // Images damaged after compression too.
    std::string image = PatchImage({.kind = MultiKind}, documents[0]);
    for (int i = 0; i < 6; ++i)
        inputs.push_back(Mutated(image, random));

    std::string command = PATCH_XML_FUZZ_REPLAY;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        std::string file = scratch / ("input" + std::to_string(i));
        WriteBytes(file, inputs[i]);
        command += " " + file;
    }
    EXPECT_EQ(RunCommand(command + " 2>&1"), std::to_string(inputs.size()) + " inputs run\n");
}

} // namespace
