// The output layout of an instance in a host: opening a new instance loads
// it from the instance's own file "outputs_rtas.cfg" in the "default"
// folder (writing the built-in layout there when the file is missing), and a
// state the host restored stays as it came when the editor's view opens.
#include "VantrelUI/base/Preferences.h"
#include "engine/model/Instrument.h"
#include "tests/rtas/HeadlessHostTest.h"
#include "tests/rtas/KitHost.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A namespace of its own: the test files are compiled together in groups.
namespace InstanceOutputsTesting {

std::string DefaultFolder() { return GetPreferences().GetDefaultFolder().ToNativeText(); }

// A file of the "default" folder put back as it was (or removed, when it was
// not there) when the object goes.
class KeptFile {
public:
    explicit KeptFile(std::string path) : path_(std::move(path))
    {
        if (std::filesystem::exists(path_))
            bytes_ = ReadBytes(path_);
    }
    ~KeptFile()
    {
        if (bytes_)
            WriteBytes(path_, *bytes_);
        else
            std::filesystem::remove(path_);
    }
    KeptFile(const KeptFile&) = delete;
    KeptFile& operator=(const KeptFile&) = delete;

private:
    std::string path_;
    std::optional<std::string> bytes_;
};

// An output layout a test writes or expects: the outputs in use, the four
// aux outputs after them, and where the first eight mix channels go in the
// host.
struct Layout {
    std::vector<std::string> names;
    std::vector<int> channels;
    std::vector<int> routing;
};

// Two stereo outputs, and the first two stereo pairs crossed over in the
// host.
const Layout OwnLayout{{"mains", "drums"}, {2, 2}, {2, 3, 0, 1, 4, 5, 6, 7}};
// Three outputs, a mono one among them, with straight routing.
const Layout OtherLayout{{"left", "mid", "right"}, {2, 1, 2}, {0, 1, 2, 3, 4, 5, 6, 7}};
// The outputs of the default multi, unlike every layout above.
const Layout MultiLayout{{"multi"}, {6}, {6, 7, 4, 5, 2, 3, 0, 1}};
// What an instance starts with when no file gives it a layout.
const Layout BuiltInLayout{{"st. 1", "st. 2", "surr. 5.1"}, {2, 2, 6}, {0, 1, 2, 3, 4, 5, 6, 7}};

std::string AuxName(int aux) { return "aux " + std::to_string(aux + 1); }

void Apply(InstrumentRack& rack, const Layout& layout)
{
    rack.ResetOutputChannels();
    const int count = int(layout.names.size());
    for (int k = 0; k < count; ++k) {
        rack.outputs[k].numChannels = int16_t(layout.channels[size_t(k)]);
        rack.outputs[k].name = String(layout.names[size_t(k)].c_str());
    }
    for (int aux = 0; aux < 4; ++aux) {
        rack.outputs[count + aux].numChannels = 2;
        rack.outputs[count + aux].auxIdx = int16_t(aux);
        rack.outputs[count + aux].name = String(AuxName(aux).c_str());
    }
    for (int c = 0; c < int(layout.routing.size()); ++c)
        rack.hostRouting[c] = layout.routing[size_t(c)];
}

std::string Entry(int k, const std::string& name, int channels, int aux)
{
    return std::to_string(k) + ":" + name + "/" + std::to_string(channels) + "/" + std::to_string(aux) + " ";
}

std::string Describe(const InstrumentRack& rack)
{
    std::string text;
    for (int k = 0; k < InstrumentRack::OutputCount; ++k) {
        const EngineOutputChannel& output = rack.outputs[k];
        if (output.numChannels > 0 || output.auxIdx >= 0)
            text += Entry(k, output.name.Text() != nullptr ? output.name.Text() : "", output.numChannels,
                          output.auxIdx);
    }
    text += "routing";
    for (int c = 0; c < 8; ++c)
        text += " " + std::to_string(rack.hostRouting[c]);
    return text;
}

std::string Describe(const Layout& layout)
{
    std::string text;
    const int count = int(layout.names.size());
    for (int k = 0; k < count; ++k)
        text += Entry(k, layout.names[size_t(k)], layout.channels[size_t(k)], -1);
    for (int aux = 0; aux < 4; ++aux)
        text += Entry(count + aux, AuxName(aux), 2, aux);
    text += "routing";
    for (int route : layout.routing)
        text += " " + std::to_string(route);
    return text;
}

class InstanceOutputs : public HeadlessHostTest {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(DefaultFolder());
        HeadlessHostTest::SetUp();
    }
    void TearDown() override
    {
        host.reset();
        HeadlessHostTest::TearDown();
    }

    // Writes the layout to the named file of the "default" folder the way
    // the outputs view saves one.
    void WriteConfiguration(const char* name, const Layout& layout)
    {
        KitProcessHandle* writer = host->Create();
        Engine* engine = KitHost::EngineOf(writer);
        Apply(engine->rack, layout);
        engine->outputConfigFileName = String(name);
        ASSERT_EQ(engine->SaveOutputConfiguration(), 0);
        host->Delete(writer);
    }

    // The default multi ("vantrel_def.vqm"), holding the layout as its
    // outputs. Written first: the writing instance loads the output
    // configuration as it opens.
    void WriteDefaultMulti(const Layout& layout)
    {
        KitProcessHandle* writer = host->Create();
        Engine* engine = KitHost::EngineOf(writer);
        Apply(engine->rack, layout);
        ASSERT_TRUE(engine->SaveDefaultMulti(false));
        host->Delete(writer);
        ASSERT_TRUE(std::filesystem::exists(defaultMulti));
    }

    const std::string ownFile = DefaultFolder() + "outputs_rtas.cfg";
    const std::string programFile = DefaultFolder() + "outputs_def.cfg";
    const std::string defaultMulti = DefaultFolder() + "vantrel_def.vqm";
    KeptFile keptOwn{ownFile};
    KeptFile keptProgram{programFile};
    KeptFile keptMulti{defaultMulti};
    std::unique_ptr<KitHost> host = std::make_unique<KitHost>();
};


// Opening the instance, before the host sets a rate, loads the instance's
// own file; the stand-alone program's file is never read. Without an own
// file the built-in layout is written to it. The layout holds once the rate
// prepared the engine, and later saves go to the own file. The default
// multi, loaded first, has outputs of its own that the layout overrides.
TEST_F(InstanceOutputs, ANewInstanceTakesItsOutputLayoutFromItsOwnFile)
{
    struct Case {
        const char* name;
        bool ownFileThere;
        std::string expected;
    };
    const Case cases[] = {
        {"own file written before", true, Describe(OwnLayout)},
        {"no own file", false, Describe(BuiltInLayout)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteDefaultMulti(MultiLayout);
        WriteConfiguration("outputs_def.cfg", OtherLayout);
        if (c.ownFileThere)
            WriteConfiguration("outputs_rtas.cfg", OwnLayout);
        else
            std::filesystem::remove(ownFile);
        const std::string program = ReadBytes(programFile);

        KitProcessHandle* process = host->Create();
        ASSERT_NE(process, nullptr);
        Engine* engine = KitHost::EngineOf(process);
        EXPECT_STREQ(engine->outputConfigFileName.Text(), "outputs_rtas.cfg");
        EXPECT_EQ(Describe(engine->rack), c.expected) << "as opened";
        ASSERT_TRUE(std::filesystem::exists(ownFile));
        const std::string own = ReadBytes(ownFile);
        host->kit.SetSampleRate(process, 44100);
        EXPECT_EQ(Describe(engine->rack), c.expected) << "once prepared";
        EXPECT_EQ(ReadBytes(ownFile), own) << "a file that loads is not rewritten";

        Apply(engine->rack, OtherLayout);
        ASSERT_EQ(engine->SaveOutputConfiguration(), 0);
        EXPECT_NE(ReadBytes(ownFile), own);
        EXPECT_EQ(ReadBytes(programFile), program) << "the program's file is left alone";
        host->Delete(process);
    }
}

// A state the host restored, before or after the first rate, keeps its
// instrument and its output layout when the editor's view opens and closes:
// neither the default multi nor the output configuration file replace them.
TEST_F(InstanceOutputs, ARestoredStateSurvivesOpeningTheEditor)
{
    WriteDefaultMulti(MultiLayout);
    WriteConfiguration("outputs_rtas.cfg", OwnLayout);
    KitProcessHandle* source = host->Create();
    host->kit.SetSampleRate(source, 44100);
    Engine* sourceEngine = KitHost::EngineOf(source);
    Apply(sourceEngine->rack, OtherLayout);
    sourceEngine->rack.CreateInstrument(0, false);
    ASSERT_NE(sourceEngine->rack.GetInstrument(0), nullptr);
    sourceEngine->rack.GetInstrument(0)->name = String("user's piano");
    std::vector<uint8_t> chunk(size_t(host->kit.GetChunkSize(source)));
    ASSERT_EQ(host->kit.GetChunk(source, chunk.data(), int32_t(chunk.size())), int32_t(chunk.size()));
    host->Delete(source);

    for (bool rateFirst : {true, false}) {
        SCOPED_TRACE(rateFirst ? "rate, then state" : "state, then rate");
        KitProcessHandle* process = host->Create();
        Engine* engine = KitHost::EngineOf(process);
        if (rateFirst)
            host->kit.SetSampleRate(process, 44100);
        ASSERT_EQ(host->kit.SetChunk(process, chunk.data(), int32_t(chunk.size())), KitNoError);
        if (!rateFirst)
            host->kit.SetSampleRate(process, 44100);
        auto expectRestored = [&](const char* when) {
            EXPECT_EQ(Describe(engine->rack), Describe(OtherLayout)) << when;
            Instrument* instrument = engine->rack.GetInstrument(0);
            ASSERT_NE(instrument, nullptr) << when;
            EXPECT_STREQ(instrument->name.Text(), "user's piano") << when;
        };
        expectRestored("restored");
        ASSERT_EQ(host->kit.OpenView(process, hostWindow), 1);
        expectRestored("with the view open");
        host->kit.CloseView(process);
        ASSERT_EQ(host->kit.OpenView(process, hostWindow), 1);
        expectRestored("with the view opened again");
        host->kit.CloseView(process);
        host->Delete(process);
    }
}

} // namespace InstanceOutputsTesting
