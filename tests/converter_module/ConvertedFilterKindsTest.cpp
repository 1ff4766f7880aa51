// Every filter type and pole count the format mappers can give a zone,
// written by the converter in both dialects and loaded by the module: each
// group gets the module's filter the writer names, the nearest of the
// zone's type by pole count, a changed name is logged once per conversion,
// and a type the module has no filter of gets none. HALion programs
// converted by the built library load with the python model's filters.
#include "tests/converter_module/ConvertedBank.h"
#include "tests/support/ConverterHostFolder.h"
#include "tests/converter_module/ModelZoneNumbers.h"

#include "converter/writer/CVantrel.h"
#include "converter/files/OsPath.h"
#include "converter/files/SessionLog.h"
#include "engine/modules/EffectSlot.h"
#include "engine/model/Group.h"
#include "engine/model/Instrument.h"
#include "engine/model/Zone.h"
#include "formats/elements/EffectElements.h"
#include "formats/PatchFileLoading.h"
#include "gp/src/Common/MessageBox.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// The filter the module loaded into the zone's group: its type name, "none"
// without a filter, "kind N" for a kind without a name.
std::string LoadedFilter(const Instrument& instrument, const Zone& zone)
{
    const Group* group = instrument.GetGroup(zone.groupIndex);
    const EffectSlot* slot = group != nullptr ? group->GetInsertEffect(0) : nullptr;
    if (slot == nullptr || slot->effectType != EffectFilter)
        return "none";
    const char* name = FilterTypeName(slot->filter.type);
    return name != nullptr ? name : "kind " + std::to_string(slot->filter.type);
}

// A zone's filter type and pole count as the mappers set them (HALion and
// first-generation patches pass types past band-reject through), and the
// module filter it should load as.
struct FilterCase {
    int type, poles;
    const char* loaded;
};

// The module has low-pass filters of 1, 2, 4 and 6 poles, high-pass of 1,
// 2 and 4, band-pass of 2 and 4 and band-reject of 4. Odd pole counts are
// taken as 2, except 3 as 4, and counts above 8 as 2, before the nearest
// filter is chosen.
constexpr FilterCase FilterCases[] = {
    {0, 0, "lp1pole"},  {0, 1, "lp2pole"},  {0, 2, "lp2pole"},  {0, 3, "lp4pole"},  {0, 4, "lp4pole"},
    {0, 6, "lp6pole"},  {0, 8, "lp6pole"},  {0, 9, "lp2pole"},  {0, 10, "lp2pole"}, {1, 0, "hp1pole"},
    {1, 1, "hp2pole"},  {1, 2, "hp2pole"},  {1, 3, "hp4pole"},  {1, 4, "hp4pole"},  {1, 6, "hp4pole"},
    {1, 8, "hp4pole"},  {1, 10, "hp2pole"}, {2, 0, "bp2pole"},  {2, 1, "bp2pole"},  {2, 2, "bp2pole"},
    {2, 3, "bp4pole"},  {2, 4, "bp4pole"},  {2, 6, "bp4pole"},  {2, 8, "bp4pole"},  {3, 0, "br4pole"},
    {3, 1, "br4pole"},  {3, 2, "br4pole"},  {3, 3, "br4pole"},  {3, 4, "br4pole"},  {3, 6, "br4pole"},
    {3, 8, "br4pole"},  {3, 7, "br4pole"},  {4, 2, "none"},     {7, 4, "none"},     {-1, 2, "none"},
};

// The names the writer gives instead of the ones it would have built from
// the type and the normalised pole count.
const std::map<std::string, std::string> ChangedNames = {
    {"lp0pole", "lp1pole"}, {"lp8pole", "lp6pole"}, {"hp0pole", "hp1pole"}, {"hp6pole", "hp4pole"},
    {"hp8pole", "hp4pole"}, {"bp0pole", "bp2pole"}, {"bp6pole", "bp4pole"}, {"bp8pole", "bp4pole"},
    {"br0pole", "br4pole"}, {"br2pole", "br4pole"}, {"br6pole", "br4pole"}, {"br8pole", "br4pole"},
};

std::size_t Count(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

TEST(ConvertedFilterKinds, EveryMappedTypeAndPoleCountLoadsAsTheNearestModuleFilter)
{
    ScratchFolder scratch;
    RunCommand("sox -n -r 44100 -b 16 '" + scratch / "s.wav" + "' synth 0.1 sine 440");
    // A session of its own: the log an earlier test started may lie in a
    // folder that test has removed since.
    const ConverterHostFolder host(scratch / "host");
    StartSessionLog(std::time(nullptr));
    OV::GP::SetMessagePresenter(&RecordShownMessage);
    shownConverterMessages.clear();
    for (const int dialect : {CurrentDialect, FirstGenerationDialect}) {
        SCOPED_TRACE(dialect);
        const std::string log = ReadBytes(ToOsPath(SessionLogPath()));
        CVantrel writer;
        writer.dialect = dialect;
        // Two files of every case from one writer: a changed name is logged
        // once for the whole conversion.
        std::vector<std::string> files;
        for (const std::u16string title : {u"Filters", u"Again"}) {
            for (std::size_t c = 0; c < std::size(FilterCases); ++c) {
                auto zone = std::make_unique<CVantrelStruct>();
                zone->samplePath = FromOsPath(scratch / "s.wav");
                zone->sample.lowKey = zone->sample.highKey = int(c);
                zone->filterOn = 1;
                zone->filterType = FilterCases[c].type;
                zone->filterPoles = FilterCases[c].poles;
                zone->filterCutoff = 1500;
                writer.AddSample(*zone);
            }
            TextList written;
            std::filesystem::create_directories(scratch / std::to_string(dialect));
            const std::u16string folder = FromOsPath(scratch / std::to_string(dialect));
            writer.AddProgram(folder, title, false, written);
            writer.WriteFile(folder, title, written);
            ASSERT_EQ(written.size(), 1u);
            files.push_back(ToOsPath(written[0]));
        }
        const std::string added = ReadBytes(ToOsPath(SessionLogPath())).substr(log.size());
        for (const auto& [built, name] : ChangedNames)
            EXPECT_EQ(Count(added, "Filter " + built + " written as " + name), 1u) << built;
        EXPECT_EQ(Count(added, " written as "), ChangedNames.size());

        for (const std::string& file : files) {
            ConvertedPlayer player(44100);
            ASSERT_EQ(player.Load(0, file), PatchLoaded) << file;
            const Instrument* instrument = player.engine->rack.GetInstrument(0);
            ASSERT_NE(instrument, nullptr);
            ASSERT_EQ(instrument->GetZoneCount(), int32_t(std::size(FilterCases)));
            for (int32_t z = 0; z < instrument->GetZoneCount(); ++z) {
                const Zone& zone = *instrument->GetZone(z);
                ASSERT_LT(zone.lowKey, int32_t(std::size(FilterCases)));
                const FilterCase& c = FilterCases[zone.lowKey];
                EXPECT_EQ(LoadedFilter(*instrument, zone), c.loaded) << c.type << " " << c.poles;
            }
        }
    }
    OV::GP::SetMessagePresenter(nullptr);
    for (const std::string& message : shownConverterMessages)
        ADD_FAILURE() << message;
}

// HALion zones of every filter type and slope (2, 4, 6 and 8 poles) and a
// type past band-reject, converted by the built library: each loads with
// the model's filter, its cutoff placed where the model's frequency lies on
// the loaded filter's own curve.
TEST(ConvertedFilterKinds, HalionFiltersOfEveryTypeAndSlopeLoadAsModelled)
{
    ScratchFolder scratch;
    const std::string root = scratch.Path();
    const std::string model = RunPython("import sys\nsys.path.insert(0, '" VANTREL_SOURCE_DIR
                                        "/tests/converter/readers/halion')\nfrom halion_programs import *\nFOLDER = '" +
                                        root + "'\n" + R"py(
sox_sample(FOLDER + '/lib/a.wav', 900)
A = win(FOLDER + '/lib/a.wav')
kinds = [(t, s) for t in range(4) for s in range(4)] + [(6, 1)]
zones = [dict(layout=1, path=A, name='a', keys=(k, k, 1, 127), root=60, cutoff=0.1 + 0.01 * k, ftype=t, slope=s)
         for k, (t, s) in enumerate(kinds)]
open(FOLDER + '/Filters.fxp', 'wb').write(fxp([hasm(z) for z in zones], voices=(8, 4, 2)))
print('instrument Filters')
for n, z in enumerate(zones):
    print('zone %d' % n)
    r = map_zone(z, (8, 4, 2), {A: (0, A)})
    print('\n'.join(r.lines() + ['rec ' + line for line in patch_records(r)]))
)py");
    const auto want = ModelZones(model);
    ASSERT_EQ(want.size(), 1u);
    const std::vector<std::string> patches = ConvertSourceItem(root, root + "/Filters.fxp", 251, "Filters");
    ASSERT_EQ(patches.size(), 1u);
    OV::GP::SetMessagePresenter(&RecordShownMessage);
    shownConverterMessages.clear();
    {
        ConvertedPlayer player(44100);
        ASSERT_EQ(player.Load(0, patches[0]), PatchLoaded);
        const Instrument* instrument = player.engine->rack.GetInstrument(0);
        ASSERT_NE(instrument, nullptr);
        ExpectModelZones(*instrument, want.begin()->second, ModelRecords(model).begin()->second);
        // Slopes 0 to 3 give 2, 4, 6 and 8 poles.
        const char* const loaded[] = {"lp2pole", "lp4pole", "lp6pole", "lp6pole", "hp2pole", "hp4pole",
                                      "hp4pole", "hp4pole", "bp2pole", "bp4pole", "bp4pole", "bp4pole",
                                      "br4pole", "br4pole", "br4pole", "br4pole", "none"};
        ASSERT_EQ(instrument->GetZoneCount(), int32_t(std::size(loaded)));
        for (int32_t z = 0; z < instrument->GetZoneCount(); ++z) {
            const Zone& zone = *instrument->GetZone(z);
            ASSERT_LT(zone.lowKey, int32_t(std::size(loaded)));
            EXPECT_EQ(LoadedFilter(*instrument, zone), loaded[zone.lowKey]) << zone.lowKey;
        }
    }
    OV::GP::SetMessagePresenter(nullptr);
    for (const std::string& message : shownConverterMessages)
        ADD_FAILURE() << message;
}

} // namespace
