// Feeds arbitrary bytes to the patch loader: as a whole patch image (header
// and compressed text) of a multi in memory, and as the text of a multi, an
// instrument file and a bank file behind a valid header, loaded and
// collected, and as a module preset of every kind. Whatever loads must write
// out again as a document that loads, and a refused document must leave the
// rack as it was.
//
// A run is kept cheap: the files the loader reads live in memory, a rack's
// text is written again only when a load changed it, the preset target is
// built anew only after a preset was applied to it, and a text that is not
// a sound document (which the multi load answers) is not parsed again for
// every other kind.

#include "engine/core/Engine.h"
#include "engine/model/Instrument.h"
#include "formats/elements/MultiElement.h"
#include "formats/loader/XmlPatchLoader.h"
#include "gp/src/Files/CompressedMemoryStream.h"
#include "gp/src/Files/PatchHeader.h"
#include "programs/startup/EngineStartup.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// A file in memory the loader opens by path.
class MemoryFile {
public:
    MemoryFile() : descriptor_(::memfd_create("patch", MFD_CLOEXEC))
    {
        Check(descriptor_ >= 0);
        path_.SetFromNativeText(("/proc/self/fd/" + std::to_string(descriptor_)).c_str());
    }
    ~MemoryFile() { ::close(descriptor_); }

    const Path& Holding(const std::string& bytes)
    {
        Check(::ftruncate(descriptor_, 0) == 0);
        Check(::pwrite(descriptor_, bytes.data(), bytes.size(), 0) == ssize_t(bytes.size()));
        return path_;
    }

private:
    int descriptor_;
    Path path_;
};

// A file that keeps what is written to it in memory, as it is.
class TextFile final : public File {
public:
    bool IsOpen() const override { return true; }
    uint32_t Write(const void* buffer, uint32_t n) override
    {
        text.append(static_cast<const char*>(buffer), n);
        return n;
    }

    std::string text;

protected:
    char* LineSpace(std::size_t n) override
    {
        text.resize(text.size() + n);
        return text.data() + text.size() - n;
    }
};

// The multi as written.
std::string Written(Engine& engine)
{
    TextFile file;
    Stream::WriteIndentedLine(file, 0, "<?xml version=\"1.0\"?>");
    WriteXml(engine.rack, file, 0, 0, Path(), false);
    return std::move(file.text);
}

// An engine and its text, written again only after a load changed it.
struct Rack {
    Rack()
    {
        engine = std::make_unique<Engine>();
        engine->SetSampleRate(44100);
    }
    const std::string& Text()
    {
        if (stale) {
            text = Written(*engine);
            stale = false;
        }
        return text;
    }
    // After a load: one that applied something makes the text stale; a
    // refused one must have left the rack as its text was before.
    void Loaded(bool applied)
    {
        if (applied) {
            stale = true;
            pristine = false;
        } else {
            Check(Written(*engine) == text);
        }
    }

    std::unique_ptr<Engine> engine;
    std::string text;
    bool stale = true;
    // As built: no load has applied anything since.
    bool pristine = false;
};

// The small rack the input is applied to as a module preset: default
// outputs and one instrument of one group.
void BuildPresetTarget(Rack& target)
{
    InstrumentRack& rack = target.engine->rack;
    rack.Reset();
    rack.SetDefaultOutputs();
    rack.CreateInstrument(3, false);
    Instrument* instrument = rack.GetInstrument(3);
    Check(instrument != nullptr && instrument->AddGroup(-1) == 0);
    target.stale = true;
    target.pristine = true;
}

void ResetMain(Rack& main)
{
    main.engine->rack.Reset();
    main.engine->rack.ResetOutputChannels();
    main.stale = true;
    main.pristine = true;
}

struct Fuzzing {
    Fuzzing()
    {
        BuildPresetTarget(presets);
        ResetMain(main);
        emptyText = main.Text();
    }

    // Before any engine is made.
    bool started = (StartEngineServices(), true);
    Rack main, again, presets;
    // The text of the main rack before any load.
    std::string emptyText;
    MemoryFile patch, preset;
};

Fuzzing& State()
{
    static Fuzzing state;
    return state;
}

std::string Compressed(const std::string& text)
{
    CompressedMemoryStream stream;
    stream.OpenMemory(nullptr, 0, true);
    if (!text.empty())
        stream.Write(text.data(), uint32_t(text.size()));
    stream.Close();
    return std::string(reinterpret_cast<const char*>(stream.GetBuffer()), stream.GetBufferSize());
}

// The header of a patch of the kind; a multi's as the writer makes it.
std::string Header(uint16_t kind)
{
    ContainerFileHeader header;
    if (kind == MultiKind) {
        header.InitMulti();
    } else {
        header.InitInstrument();
        header.patchKind = kind;
    }
    unsigned char bytes[ContainerFileHeader::Size];
    header.Write(bytes);
    return std::string(reinterpret_cast<char*>(bytes), sizeof bytes);
}

bool Applied(int32_t result) { return result == LoadOk || result == LoadStopped; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    Fuzzing& state = State();
    Rack& main = state.main;
    Engine& engine = *main.engine;
    // Reset only when an earlier input changed it; a reset rack writes the
    // same text every time.
    if (!main.pristine) {
        ResetMain(main);
        main.text = state.emptyText;
        main.stale = false;
    }
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    // One compressed text behind the header of each kind.
    const std::string text = Compressed(bytes);
    const std::string multiImage = Header(MultiKind) + text;

    // Whole images, and texts behind headers of each kind; a refused load
    // changes nothing. The header's kind does not change whether a text is
    // sound: once the multi load found it unsound, the others would too.
    struct Load {
        const std::string* image;
        std::string made;
        int32_t mode;
        int32_t target;
    } loads[] = {
        {&bytes, {}, LoadMulti, -1},
        {&multiImage, {}, LoadMulti, -1},
        {nullptr, Header(InstrumentKind) + text, LoadInstrument, 5},
        {nullptr, Header(BankKind) + text, LoadRackSlot, 7},
    };
    bool sound = true;
    for (const Load& load : loads) {
        if (load.image == nullptr && !sound)
            break;
        const std::string& image = load.image != nullptr ? *load.image : load.made;
        main.Text();
        XmlPatchLoader loader(engine);
        int32_t result = load.mode == LoadMulti
                             ? loader.LoadMultiFromMemory(image.data(), uint32_t(image.size()), 0)
                             : loader.LoadFile(state.patch.Holding(image), load.mode, load.target, nullptr, 0, false);
        main.Loaded(Applied(result));
        if (load.image == &multiImage)
            sound = result != LoadCannotOpen;
    }
    if (!sound)
        return 0;

    // The text as a module preset of every kind, applied to a group, an
    // instrument and an output of a small rack: a refused one leaves the
    // rack as it was. The rack is built anew only after a preset changed it.
    const Path& preset = state.preset.Holding(Header(ModulePresetKind) + text);
    Rack& target = state.presets;
    for (int32_t kind = 0; kind < 9; ++kind) {
        // The ninth load is an insert effect of an output.
        const bool output = kind == 8;
        const bool groupModule = kind != 1 && kind != 6 && kind != 7 && !output;
        target.Text();
        XmlPatchLoader loader(*target.engine);
        int32_t result = loader.LoadPreset(preset, output ? 8192 + 2 : 3, groupModule ? 0 : -1, 1, output ? 0 : kind);
        if (result == 1 || result == LoadCannotOpen) {
            target.Loaded(false);
        } else if (Written(*target.engine) != target.text) {
            BuildPresetTarget(target);
        }
    }

    // What loaded writes out as a document that loads and writes the same.
    const std::string& written = main.Text();
    if (written != state.emptyText) {
        std::string image = Header(MultiKind) + Compressed(written);
        Rack& again = state.again;
        again.engine->rack.Reset();
        XmlPatchLoader reload(*again.engine);
        Check(reload.LoadMultiFromMemory(image.data(), uint32_t(image.size()), 0) == LoadOk);
        again.stale = true;
        Check(again.Text() == written);
    }

    std::vector<Path> references;
    XmlPatchLoader collector(engine);
    collector.CollectMemoryReferences(multiImage.data(), uint32_t(multiImage.size()), references);
    return 0;
}
