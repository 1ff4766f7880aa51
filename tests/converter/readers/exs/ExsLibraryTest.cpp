// EXS24 instruments through the built converter library, as the module
// calls it: the instrument written in the current dialect inflates, passes
// xmllint and refers to each sample where it lies; byte-order twins write
// the same text; the split option writes one program per switch key; the
// listing of an instrument names its samples.

#include "converter/interface/SamplerObject.h"

#include "tests/converter/ConverterLibraryTest.h"
#include "tests/converter/ConverterTestSupport.h"
#include "tests/converter/readers/exs/ExsTestSupport.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct ExsHanded {
    std::vector<std::string> paths, names;
    std::vector<int32_t> kinds;
};

int SeeExsItems(const SamplerObject* items, int32_t count, void* context)
{
    auto& handed = *static_cast<ExsHanded*>(context);
    for (int32_t i = 0; i < count; ++i) {
        handed.paths.push_back(items[i].SourcePath ? N(items[i].SourcePath) : "");
        handed.names.push_back(items[i].DisplayName ? N(items[i].DisplayName) : "");
        handed.kinds.push_back(items[i].FileType);
    }
    return 0;
}

class ExsLibrary : public ConverterLibraryTest {
protected:
    ExsHanded Run(const std::string& source, uint8_t translate, const std::string& programs, int32_t split = 0)
    {
        std::u16string path = U(source), display = U("Inst.exs"), destination = U(programs);
        SamplerObject request{};
        request.SourcePath = path.data();
        request.DisplayName = display.data();
        request.DestProgramPath = destination.data();
        request.FileType = 225;
        request.Translate = translate;
        ConversionOptions options{};
        options.words[16] = split;
        ExsHanded handed;
        const int result = entry(nullptr, &request, &options, nullptr, nullptr, SeeExsItems, &handed);
        EXPECT_EQ(result, 2) << source;
        return handed;
    }

    std::string Script(const std::string& body) const { return ExsScript(scratch, body); }

    ScratchFolder scratch;
};

// Samples at their stored path, moved beside the instrument, in another
// folder under the same file name, or nowhere: every zone refers to the
// file its own sample chunk finds (the missing one stays referenced where
// the instrument says), and the chunk that names no file gives its zone no
// place in the instrument. The listing names every sample as stored; a
// name with trailing blanks and a folder ending in a control character
// name the same file in the listing and the instrument.
TEST_F(ExsLibrary, ZonesReferTheSampleFilesWhereTheyLie)
{
    RunPython(Script(R"py(
sox_sample(FOLDER + '/elsewhere/a.wav', 700)
sox_sample(FOLDER + '/other/a.wav', 800)
sox_sample(FOLDER + '/Lib/Inst/b.aif', 900)
sox_sample(FOLDER + '/elsewhere/d.wav', 600)
old = win('/nonexistent-exs/old/')
samples = [dict(name='a.wav', folder=win(FOLDER + '/elsewhere/')), dict(name='b.aif', folder=old),
           dict(name='c.wav', folder=old), dict(name='a.wav', folder=win(FOLDER + '/other/')), dict(name=''),
           dict(name='d.wav  ', folder=win(FOLDER + '/elsewhere/') + '\t')]
zones = [dict(sample=k, lokey=20 * k, hikey=20 * k + 19) for k in range(6)]
open(FOLDER + '/Lib/Inst/Kit.exs', 'wb').write(instrument(zones, [], samples, [], big=True))
)py"));
    const std::string source = scratch.Os("Lib/Inst/Kit.exs");
    const ExsHanded listed = Run(source, 0, "");
    EXPECT_EQ(listed.paths,
              (std::vector<std::string>{scratch.Os("elsewhere/a.wav"), "/nonexistent-exs/old/b.aif",
                                        "/nonexistent-exs/old/c.wav", scratch.Os("other/a.wav"), "",
                                        scratch.Os("elsewhere/d.wav")}));
    EXPECT_EQ(listed.kinds, (std::vector<int32_t>{198, 198, 198, 198, 198, 198}));

    const ExsHanded converted = Run(source, 1, scratch.Os("out"));
    ASSERT_EQ(converted.kinds, std::vector<int32_t>{271});
    // The request's name makes the sub-folder.
    EXPECT_EQ(converted.paths[0], scratch.Os("out/Inst/Kit.vqi"));
    EXPECT_EQ(RunPython(Script("check_patch('" + converted.paths[0] +
                               "', [FOLDER + '/elsewhere/a.wav', FOLDER + '/Lib/Inst/b.aif', "
                               "'/nonexistent-exs/old/c.wav', FOLDER + '/other/a.wav', "
                               "FOLDER + '/elsewhere/d.wav'])\nprint('checked')\n")),
              "checked\n");
}

// An instrument of more samples than a table of 3000 rows holds: the zone
// of its last sample refers to that sample's own file.
TEST_F(ExsLibrary, SampleTablesGrowWithTheInstrument)
{
    RunPython(Script(R"py(
sox_sample(FOLDER + '/s/first.wav', 300)
sox_sample(FOLDER + '/s/last.wav', 400)
samples = [dict(name='first.wav', folder=win(FOLDER + '/s/'))]
samples += [dict(name='missing%d.wav' % k, folder=win('/nonexistent-exs-many/')) for k in range(3000)]
samples += [dict(name='last.wav', folder=win(FOLDER + '/s/'))]
zones = [dict(sample=0, hikey=60), dict(sample=len(samples) - 1, lokey=61)]
open(FOLDER + '/Many.exs', 'wb').write(instrument(zones, [], samples, []))
)py"));
    const ExsHanded converted = Run(scratch.Os("Many.exs"), 1, scratch.Os("out"));
    ASSERT_EQ(converted.paths.size(), 1u);
    EXPECT_EQ(RunPython(Script("check_patch('" + converted.paths[0] +
                               "', [FOLDER + '/s/first.wav', FOLDER + '/s/last.wav'])\nprint('checked')\n")),
              "checked\n");
}

// The same instruments in both byte orders, with and without the 15-bit
// mask, write the same instrument text; split by switch key, the grouped
// one writes two programs.
TEST_F(ExsLibrary, ByteOrderTwinsWriteTheSamePatchText)
{
    RunPython(Script(R"py(
for name, (zones, groups, samples, params) in mapping_instruments(FOLDER).items():
    groups = [g for g in groups if 'exclude' not in g]
    zones = [z for z in zones if z.get('group', -1) < len(groups)]
    for form, big, j in (('le', False, False), ('be', True, False), ('le-j', False, True), ('be-j', True, True)):
        os.makedirs(FOLDER + '/' + form, exist_ok=True)
        open('%s/%s/%s.exs' % (FOLDER, form, name), 'wb').write(
            instrument(zones, groups, samples, params, big=big, j_mask=j))
)py"));
    std::string script;
    for (const char* name : {"plain", "grouped", "selection", "selection-fade", "no-selection"}) {
        std::string patches;
        for (const char* form : {"le", "be", "le-j", "be-j"}) {
            const ExsHanded run =
                Run(scratch.Os(std::string(form) + "/" + name + ".exs"), 1, scratch.Os(std::string("out-") + form));
            ASSERT_EQ(run.paths.size(), 1u) << form << " " << name;
            patches += "'" + run.paths[0] + "', ";
        }
        script += "texts = [patch_text(p) for p in [" + patches + "]]\ncheck_patch(" +
                  patches.substr(0, patches.find(',')) + ")\nprint('" + name +
                  "', len(set(texts)), texts[0].count(b'<V2_Zone '))\n";
    }
    const ExsHanded split = Run(scratch.Os("le/grouped.exs"), 1, scratch.Os("out-split"), 1);
    ASSERT_EQ(split.paths.size(), 1u);
    EXPECT_EQ(split.paths[0], scratch.Os("out-split/Inst/grouped.vqb"));
    script += "print(len(list(check_patch('" + split.paths[0] + "').iter('V2_Program'))))\n";
    EXPECT_EQ(RunPython(Script(script)),
              "plain 1 4\ngrouped 1 5\nselection 1 3\nselection-fade 1 3\nno-selection 1 3\n2\n");
}

} // namespace
