// Drum-sampler kits converted by the built converter library in the
// current dialect: each written instrument inflates, passes xmllint and
// loads into the engine; and the seeded random kits the module's own kit
// tests load convert into instruments whose zones agree with the module's
// own import of the same kits on key and velocity ranges, root keys and
// sample frames.
#include "tests/converter_module/ConvertedBank.h"

#include "converter/interface/SamplerObject.h"
#include "engine/model/Instrument.h"
#include "engine/model/Zone.h"
#include "formats/PatchFileLoading.h"
#include "gp/src/Common/MessageBox.h"
#include "platform/os/Utf8.h"
#include "samples/core/Sample.h"
#include "tests/support/ConverterHostFolder.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

using KitEntryPoint = int (*)(void*, SamplerObject*, ConversionOptions*, StringListCallback, ProgressCallback,
                              ObjectListCallback, void*);

int CollectKitPatches(const SamplerObject* items, int32_t count, void* context)
{
    auto& patches = *static_cast<std::vector<std::string>*>(context);
    for (int32_t i = 0; i < count; ++i)
        if (items[i].FileType == 271 && items[i].SourcePath != nullptr)
            patches.push_back(os::Utf16ToUtf8(items[i].SourcePath));
    return 0;
}

// The built library, asked for the current dialect by "vconvert.ini" in
// the host folder inside folder.
class KitConverter {
public:
    explicit KitConverter(const std::string& folder) : host_(folder + "/host", "Vantrel2=yes\r\n")
    {
        library_ = ::dlopen(VCONVERT_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE(library_, nullptr) << ::dlerror();
        if (library_ != nullptr)
            entry_ = reinterpret_cast<KitEntryPoint>(::dlsym(library_, "GetSamplerObject"));
    }
    ~KitConverter()
    {
        if (library_ != nullptr)
            ::dlclose(library_);
    }
    KitConverter(const KitConverter&) = delete;
    KitConverter& operator=(const KitConverter&) = delete;

    // The instrument files written for the kit into the folder.
    std::vector<std::string> Convert(const std::string& kit, const std::string& out)
    {
        std::vector<std::string> patches;
        if (entry_ == nullptr)
            return patches;
        std::filesystem::create_directories(out);
        std::u16string source = os::Utf8ToUtf16(kit), display = u"kit", programs = os::Utf8ToUtf16(out);
        SamplerObject request{};
        request.SourcePath = source.data();
        request.DisplayName = display.data();
        request.DestProgramPath = programs.data();
        request.FileType = 263;
        request.Translate = 1;
        ConversionOptions options{};
        options.words[14] = 1;
        EXPECT_EQ(entry_(nullptr, &request, &options, nullptr, nullptr, CollectKitPatches, &patches), 2) << kit;
        return patches;
    }

private:
    ConverterHostFolder host_;
    void* library_ = nullptr;
    KitEntryPoint entry_ = nullptr;
};

// Each patch inflates behind its header and passes xmllint; prints "ok"
// or the problems.
std::string CheckKitPatches(const std::vector<std::string>& patches)
{
    std::string script = "import struct, subprocess, tempfile, zlib\nproblems = []\nfor p in [";
    for (const std::string& patch : patches)
        script += "'" + patch + "', ";
    script += "]:\n"
              "    d = open(p, 'rb').read()\n"
              "    if d[:4] != struct.pack('<I', 0x7fa89012): problems.append(p + ': not a current patch'); continue\n"
              "    t = zlib.decompress(d[170:])\n"
              "    with tempfile.NamedTemporaryFile(suffix='.xml') as f:\n"
              "        f.write(t); f.flush()\n"
              "        r = subprocess.run(['xmllint', '--noout', f.name], capture_output=True, text=True)\n"
              "    if r.returncode or r.stderr: problems.append(p + ': ' + r.stderr[:300])\n"
              "print('\\n'.join(problems) if problems else 'ok')\n";
    return RunPython(script);
}

std::vector<std::string> shownKitMessages;

int RecordKitMessage(const char*, const char* text, const int* buttons, int, int defaultButton, int)
{
    shownKitMessages.push_back(text);
    return buttons[defaultButton];
}

// The zones of the instrument at address 0 as sorted lines: keys,
// velocities, root key and the sample's frames, each with the zone's tune
// in cents. With asConverted the zones are taken as a converted patch gives
// them: a zone of one velocity below 120 left out (the converter's writer
// does), the ranges as a patch file holds them, the low ends not above the
// high ones and the low velocity at least 1 (the kit import keeps them as
// the kit writes them).
std::vector<std::pair<std::string, double>> KitZones(Engine& engine, bool asConverted = false)
{
    std::vector<std::pair<std::string, double>> zones;
    const Instrument* instrument = engine.rack.GetInstrument(0);
    if (instrument == nullptr)
        return zones;
    for (int32_t z = 0; z < instrument->GetZoneCount(); ++z) {
        const Zone& zone = *instrument->GetZone(z);
        int lowKey = zone.lowKey, lowVelocity = zone.lowVelocity;
        if (asConverted && zone.lowVelocity == zone.highVelocity && zone.lowVelocity < 120)
            continue;
        if (asConverted) {
            lowKey = std::min<int>(lowKey, zone.highKey);
            lowVelocity = std::min<int>(std::max(lowVelocity, 1), zone.highVelocity);
        }
        std::ostringstream line;
        line << lowKey << "-" << zone.highKey << " vel " << lowVelocity << "-" << zone.highVelocity << " root "
             << zone.rootKey << " frames " << (zone.sample ? zone.sample->frameCount : -1);
        zones.emplace_back(line.str(), 1200.0 * std::log2(double(zone.zoneTune)));
    }
    std::sort(zones.begin(), zones.end());
    return zones;
}

std::vector<std::string> KitZoneSummary(Engine& engine, bool asConverted = false)
{
    std::vector<std::string> lines;
    for (const auto& zone : KitZones(engine, asConverted))
        lines.push_back(zone.first);
    return lines;
}

TEST(ConvertedKits, HandWrittenKitsLoadAsCurrentPatches)
{
    ScratchFolder scratch;
    const std::string root = scratch.Path();
    RunCommand("mkdir -p '" + root + "/Kits/Rock samples' '" + root + "/Shared' '" + root + "/Drive' && "
               "sox -n -r 44100 -b 16 -c 1 '" + root + "/Kits/Rock samples/kick.wav' synth 0.02 sine 100 && "
               "sox -n -r 44100 -b 16 -c 1 '" + root + "/Kits/Rock samples/snare.wav' synth 0.03 sine 200 && "
               "sox -n -r 44100 -b 16 -c 1 '" + root + "/Shared/clap.wav' synth 0.04 sine 300 && "
               "sox -n -r 48000 -b 24 -c 2 '" + root + "/Drive/hat.wav' synth 0.05 sine 400");
    const auto layer = [](const std::string& file, int low, int high) {
        return "<Sample file=\"" + file + "\" lowVelo=\"" + std::to_string(low) + "\" highVelo=\"" +
            std::to_string(high) + "\" layerVolume=\"1.0\"/>\n";
    };
    const std::string drive = "C:" + root + "/Drive/hat.wav";
    std::string drivePath = drive;
    std::replace(drivePath.begin(), drivePath.end(), '/', '\\');
    const std::string kit =
        "<?xml version=\"1.0\"?>\n<PercivoPatch name=\"Rock\" version=\"3.3\">\n"
        "<SampleSlot index=\"0\" lowKey=\"36\" highKey=\"36\" rootKey=\"36\" status=\"1450\" pan=\"0.3\" "
        "modSrc0=\"1\" modDest0=\"1\" modAmt0=\"40\" modSrc1=\"2\" modDest1=\"8\" modAmt1=\"30\">\n" +
        layer("kick.wav", 0, 63) + layer("snare.wav", 64, 127) +
        "</SampleSlot>\n<SampleSlot index=\"1\" lowKey=\"38\" highKey=\"40\" rootKey=\"39\" pitch=\"1.5\" "
        "status=\"264\" pamount=\"3\">\n" +
        layer("..\\Shared\\clap.wav", 0, 127) +
        "</SampleSlot>\n<SampleSlot index=\"2\" lowKey=\"42\" highKey=\"42\" volume=\"0.5\">\n" +
        layer(drivePath, 0, 127) + layer("kick.wav", 0, 127) + "</SampleSlot>\n</PercivoPatch>\n";
    WriteBytes(root + "/Kits/Rock.kit", kit);

    std::vector<std::string> patches;
    {
        KitConverter converter(root);
        patches = converter.Convert(root + "/Kits/Rock.kit", root + "/out");
    }
    ASSERT_EQ(patches.size(), 1u);
    EXPECT_EQ(CheckKitPatches(patches), "ok\n");

    OV::GP::SetMessagePresenter(&RecordKitMessage);
    shownKitMessages.clear();
    ConvertedPlayer player(44100);
    EXPECT_EQ(player.Load(0, patches[0]), PatchLoaded);
    OV::GP::SetMessagePresenter(nullptr);
    EXPECT_TRUE(shownKitMessages.empty()) << shownKitMessages.front();
    EXPECT_EQ(KitZoneSummary(*player.engine),
              (std::vector<std::string>{"36-36 vel 1-63 root 36 frames 882", "36-36 vel 64-127 root 36 frames 1323",
                                        "38-40 vel 1-127 root 39 frames 1764", "42-42 vel 1-127 root 60 frames 2205",
                                        "42-42 vel 1-127 root 60 frames 882"}));
}

// The model tests' kits: the shared writer's default seed and count.
constexpr int SharedKits = 16;

TEST(ConvertedKits, TheModulesKitsConvertIntoZonesTheModuleAgreesWith)
{
    ScratchFolder scratch;
    const std::string folder = scratch.Path();
    RunPython("import sys\nsys.path.insert(0, '" VANTREL_SOURCE_DIR "/tests/support')\nimport random_kits\n"
              "random_kits.write_kits('" + folder + "', " + std::to_string(SharedKits) + ")\n");
    std::vector<std::vector<std::string>> converted;
    {
        KitConverter converter(folder);
        for (int k = 0; k < SharedKits; ++k) {
            const std::string kit = folder + "/k" + std::to_string(k);
            converted.push_back(converter.Convert(kit + "/drums.kit", kit + "/out"));
        }
    }
    OV::GP::SetMessagePresenter(&RecordKitMessage);
    std::size_t compared = 0;
    for (int k = 0; k < SharedKits; ++k) {
        SCOPED_TRACE("kit " + std::to_string(k));
        ASSERT_EQ(converted[std::size_t(k)].size(), 1u);
        EXPECT_EQ(CheckKitPatches(converted[std::size_t(k)]), "ok\n");
        ConvertedPlayer fromKit(44100), fromPatch(44100);
        shownKitMessages.clear();
        ASSERT_EQ(fromKit.Load(0, folder + "/k" + std::to_string(k) + "/drums.kit"), PatchLoaded);
        ASSERT_EQ(fromPatch.Load(0, converted[std::size_t(k)][0]), PatchLoaded);
        EXPECT_TRUE(shownKitMessages.empty()) << shownKitMessages.front();
        // The kit's pitch is a frequency ratio: the converted zones play in
        // the tune of the kit's own, to the cent the converter keeps.
        const auto expected = KitZones(*fromKit.engine, true);
        const auto zones = KitZones(*fromPatch.engine);
        ASSERT_EQ(zones.size(), expected.size());
        for (std::size_t z = 0; z < zones.size(); ++z) {
            EXPECT_EQ(zones[z].first, expected[z].first);
            EXPECT_NEAR(zones[z].second, expected[z].second, 1.0) << expected[z].first;
        }
        compared += expected.size();
    }
    OV::GP::SetMessagePresenter(nullptr);
    EXPECT_GT(compared, std::size_t(2 * SharedKits));
}

} // namespace
