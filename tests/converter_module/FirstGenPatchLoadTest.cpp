// First-generation patches converted by the built converter library in
// both dialects: every written patch inflates and passes xmllint, and the
// current dialect's instrument loads into the engine with all its zones.
#include "tests/converter_module/ConvertedBank.h"

#include "converter/writer/CVantrel.h"
#include "converter/files/OsPath.h"
#include "converter/interface/SamplerObject.h"
#include "engine/model/Instrument.h"
#include "formats/PatchFileLoading.h"
#include "platform/os/Utf8.h"
#include "tests/support/ConverterHostFolder.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// Callback given to the library's entry point; context must be the std::vector<std::string> that
// ConvertFirstGen passes. Keeps only items with a path and the same type number as the request,
// and copies each path as UTF-8 so that the result does not depend on the library's memory after
// the call.
int FirstGenCollect(const SamplerObject* items, int32_t count, void* context)
{
    auto& paths = *static_cast<std::vector<std::string>*>(context);
    for (int32_t i = 0; i < count; ++i)
        if (items[i].FileType == 271 && items[i].SourcePath)
            paths.push_back(os::Utf16ToUtf8(items[i].SourcePath));
    return 0;
}

// Converts the patch with the built library, "vconvert.ini" asking for the
// dialect; the written patch files.
std::vector<std::string> ConvertFirstGen(const std::string& patch, const std::string& folder, bool current)
{
    std::vector<std::string> paths;
    // Has to stay alive across the conversion: it writes vconvert.ini and points the host folder
    // variable at it, and its destructor restores the previous value on both ways out of the
    // function.
    const ConverterHostFolder host(folder + "/host", current ? "Vantrel2=yes\r\n" : "Vantrel2=no\r\n");
    // RTLD_NOW makes an unresolved symbol fail here, with a message from dlerror, and not in the
    // middle of the conversion.
    void* library = ::dlopen(VCONVERT_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    // ASSERT macros need a function returning void, so the failure is recorded and an empty list
    // returned; the caller's check for one path then ends the test.
    EXPECT_NE(library, nullptr) << ::dlerror();
    if (!library)
        return paths;
    auto entry = reinterpret_cast<GetSamplerObjectFunction>(::dlsym(library, "GetSamplerObject"));
    // The request stores bare pointers into these strings, so they must be named variables that
    // outlive the call to entry.
    std::u16string source = os::Utf8ToUtf16(patch), display = u"patch", programs = os::Utf8ToUtf16(folder + "/out");
    SamplerObject request{};
    request.SourcePath = source.data();
    request.DisplayName = display.data();
    request.DestProgramPath = programs.data();
    request.DestSamplePath = programs.data();
    request.FileType = 271;
    request.Translate = 1;
    ConversionOptions options{};
    options.words[14] = 1;
    // The paths arrive through the callback while this call runs, so the list is complete before
    // the library is closed.
    EXPECT_EQ(entry(nullptr, &request, &options, nullptr, nullptr, FirstGenCollect, &paths), 2) << patch;
    ::dlclose(library);
    return paths;
}

// One source patch is built with the writer and converted once per dialect. Python checks the text
// of both results, and the engine then loads the current one.
TEST(FirstGenPatchLoad, ConvertedPatchesAreWellFormedAndLoadWithEveryZone)
{
    ScratchFolder scratch;
    std::filesystem::create_directories(scratch / "lib");
    // Makes sine files of 220, 440 and 660 Hz. At 0.2 seconds each has 8820 frames, so the highest
    // loop end set below, 4023, still lies inside the sample.
    for (int k = 0; k < 3; ++k)
        RunCommand("sox -n -r 44100 -b 16 '" + scratch / ("lib/s" + std::to_string(k) + ".wav") + "' synth 0.2 sine " +
                   std::to_string(220 * (k + 1)));
    // A first-generation patch of varied zones made by the converter's own
    // writer: ranges, loops of every mode, filters, shapes and modulations.
    CVantrel writer;
    writer.dialect = FirstGenerationDialect;
    // With five keys to a zone, the last one covers keys 115 to 119, within the MIDI range; 26
    // zones would run past key 127.
    constexpr int ZoneCount = 24;
    // The settings cycle with different periods, so that neighbouring zones combine them
    // differently instead of repeating one pattern.
    for (int i = 0; i < ZoneCount; ++i) {
        auto zone = std::make_unique<CVantrelStruct>();
        zone->samplePath = FromOsPath(scratch / ("lib/s" + std::to_string(i % 3) + ".wav"));
        CWAVFileInfo& s = zone->sample;
        s.lowKey = 5 * i;
        s.highKey = 5 * i + 4;
        // Odd zones take velocities 1 to 63 and even zones 64 to 127.
        s.lowVelocity = i % 2 ? 1 : 64;
        s.highVelocity = i % 2 ? 63 : 127;
        // Zones 0, 5, 10, 15 and 20 have no loop, though they still receive a loop mode.
        s.loopCount = i % 5 != 0;
        s.loopMode = i % 9;
        s.loopStart = 100 + i;
        s.loopEnd = 4000 + i;
        zone->filterOn = i % 3 != 0;
        zone->filterType = i % 4;
        zone->filterPoles = i % 7;
        // Runs from 300 in the first zone to 16400 in the last.
        zone->filterCutoff = 300 + 700 * i;
        zone->ampEnvUseShape = i % 4 == 1;
        zone->envelopes[2].SetPoints({0, 127, 90, 0}, {0.01f, 0.2f, 0.3f, 0.5f}, 4);
        zone->envelopes[2].lastPoint = 2;
        zone->lfos[0].on = i % 2;
        zone->cycleMode = i % 6 == 2 ? 1 : 0;
        // Cycles through -1, 0, 1 and 2, so negative values are covered as well.
        zone->voiceGroup = i % 4 - 1;
        CMod slot;
        slot.source = 1 + i % 17;
        slot.destination = 1 + i % 7;
        slot.amountMin = -127;
        slot.amountRange = 255;
        slot.amount = 40 - i;
        // Every third zone, starting with zone 1, gives its modulation a curve; the others leave
        // it without points.
        if (i % 3 == 1)
            slot.SetPoints({0, 10, 60, 90, 127, 127}, {0, 0, 127, 127, 30, 0}, {});
        zone->AddModulation(slot);
        writer.AddSample(*zone);
    }
    // Both calls get the same list, which must end up holding exactly one path, the source of both
    // conversions.
    TextList written;
    writer.AddProgram(FromOsPath(scratch / "lib"), u"Varied", false, written);
    writer.WriteFile(FromOsPath(scratch / "lib"), u"Varied", written);
    ASSERT_EQ(written.size(), 1u);
    const std::string source = ToOsPath(written[0]);

    for (const bool current : {false, true}) {
        SCOPED_TRACE(current);
        // A folder for each dialect keeps the two ini files and outputs apart.
        const std::string folder = scratch / (current ? "current" : "first");
        const std::vector<std::string> paths = ConvertFirstGen(source, folder, current);
        ASSERT_EQ(paths.size(), 1u);
        // Skips the header, 170 bytes in the current dialect and 36 in the first, inflates the
        // rest and saves it for xmllint. Prints the exit code, the length of the error output and
        // the number of zone elements, whose tag also depends on the dialect.
        const std::string check =
            RunPython("import zlib, subprocess, xml.etree.ElementTree as ET\n"
                      "data = open('" +
                      paths[0] +
                      "', 'rb').read()\n"
                      "text = zlib.decompress(data[" +
                      (current ? "170" : "36") +
                      ":])\n"
                      "open('" +
                      folder +
                      "/patch.xml', 'wb').write(text)\n"
                      "lint = subprocess.run(['xmllint', '--noout', '" +
                      folder +
                      "/patch.xml'], capture_output=True)\n"
                      "print(lint.returncode, len(lint.stderr), len(list(ET.fromstring(text).iter('" +
                      (current ? "V2_Zone" : "OvSS_Zone") + "'))))\n");
        // A good patch prints "0 0 24": exit code 0, no messages, all zones present.
        EXPECT_EQ(check, "0 0 " + std::to_string(ZoneCount) + "\n");
        // The first-generation result is checked as text only.
        if (!current)
            continue;
        ConvertedPlayer player(44100);
        ASSERT_EQ(player.Load(0, paths[0]), PatchLoaded);
        ASSERT_NE(player.engine->rack.GetInstrument(0), nullptr);
        EXPECT_EQ(player.engine->rack.GetInstrument(0)->GetZoneCount(), ZoneCount);
    }
}

} // namespace
