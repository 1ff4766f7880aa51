// Debian's General MIDI banks converted by the built converter library in
// both dialects: every instrument loads from either file without a
// message, and both field tables (ranges, root keys, tunings, levels, pans,
// loops, sample frames, voice groups, modulators, sources, start criteria,
// offsets, filters and effect chains) equal what a python reader of the
// first-generation file makes of the instrument through the
// first-generation loader's rules, and each other, but for the dialect
// rules listed in the oracle. Each bank is checked in shards of its presets
// that run side by side; the shards share one conversion of the bank.
#include "tests/converter_module/ConvertedBank.h"
#include "tests/converter_module/FieldDump.h"

#include "engine/model/Instrument.h"
#include "formats/PatchFileLoading.h"
#include "gp/src/Common/MessageBox.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The presenter is installed as a plain function pointer and has no argument here for a test's own
// data, so the texts it catches go into this global. The test clears it before the loads and turns
// whatever is left in it into failures afterwards.
std::vector<std::string> fieldMessages;

// Takes the place of a message box while the instruments load: it keeps the text and answers at
// once, so a load that asks something goes on instead of waiting for a user.
int RecordFieldMessage(const char*, const char* text, const int* buttons, int, int defaultButton, int)
{
    fieldMessages.push_back(text);
    // The default is a position in the list of buttons, not a button itself, so the answer has to
    // be looked up. With buttons {6, 7} and a default of 1 the caller gets 7.
    return buttons[defaultButton];
}

// Reads the dumps of both dialects' loads and the first-generation files;
// prints each problem and a closing count.
const char* const FieldOracle = R"py(
import math, os, sys, wave
sys.path.insert(0, os.path.join(source, 'tests/support'))
sys.path.insert(0, os.path.join(source, 'tests/converter_module'))
import legacy_fields
from stored_ratio import stored_ratio
f32 = legacy_fields.f32

# A zone's level in the current dialect: twice the first generation's,
# each written with six decimals.
class Doubled(f32):
    pass

# The dialect rules: what the current dialect's file gives where the
# first-generation one gives something else.
def dialect(want):
    out = {}
    for (record, field), value in want.items():
        if record.startswith('group ') and field == 'volume':
            # The converter writes a group's level as 1 in the first
            # generation and as 0.5 in the current dialect.
            value = f32(0.5)
        elif record.startswith('zone ') and field == 'zoneVolume':
            # A zone's level makes up for its group's: twice as much in the
            # current dialect.
            value = Doubled(2 * value)
        out[(record, field)] = value
    return out

# Pans: the first generation stores 0..1 with six decimals, which the
# reader doubles; the current dialect stores the doubled value with six.
# A doubled level misses by the rounding of the two files' six decimals
# (three halves of the last one) and of the three single-precision values.
def close(record, field, got, value):
    if field in ('pan', 'zonePan'):
        return abs(float(got) - float(value)) <= 1.5e-6
    if isinstance(value, Doubled):
        return abs(float(got) - float(value)) <= 1.5e-6 + 3 * 2.0 ** -24 * float(value)
    return got == as_loaded(value)

problems = []
def problem(text):
    if len(problems) < 30:
        print(text)
    problems.append(text)

def read_dump(path):
    tables = {}
    for line in open(path).read().splitlines():
        name, record, field, value = line.split('\t')
        tables.setdefault(name, {})[(record, field)] = value
    return tables

first_loaded, current_loaded = read_dump(first_dump), read_dump(current_dump)

def as_loaded(value):
    if isinstance(value, str):
        return value
    if isinstance(value, f32):
        return '%.9g' % value
    return str(value)

# A sample converted to another rate on loading keeps its frames divided
# by the file's frames per loaded frame, truncated, and its loop positions
# divided so and rounded; a loop ends with the sample at the latest.
def loaded_ratio(got, zone):
    rate, target = int(got[(zone, 'fileRate')]), int(got[(zone, 'loadedRate')])
    return 1.0 if rate == target else stored_ratio(got[(zone, 'sample')], rate, target)

def loaded_loop(got, zone, start, length):
    ratio = loaded_ratio(got, zone)
    if ratio == 1.0:
        return start, length
    f = 1.0 / ratio
    start, length = (math.floor(x * f + 0.5) for x in (start, length))
    return start, min(length, int(got[(zone, 'fileFrames')] / ratio) - start)

wav_frames = {}
def file_frames(path):
    if path not in wav_frames:
        with wave.open(path) as w:
            wav_frames[path] = w.getnframes()
    return wav_frames[path]

# Checks one loaded table against what the text gives: each sample by
# its file and frames, then every field by name.
def check(label, name, got, want):
    for key, value in list(want.items()):
        record, field = key
        if record.startswith('zone ') and field == 'sample':
            path = got.get(key, '')
            if not path or not value.endswith(os.path.basename(path)):
                problem('%s %s %s: sample %r, the text %r' % (label, name, record, path, value))
                continue
            got[(record, 'fileFrames')] = file_frames(path)
            frames = got[(record, 'fileFrames')]
            if int(got[(record, 'frames')]) != int(frames / loaded_ratio(got, record)):
                problem('%s %s %s: %s frames, the file %d' % (label, name, record, got[(record, 'frames')], frames))
    for key, value in want.items():
        record, field = key
        if field == 'sample':
            continue
        if record.startswith('loop ') and field in ('loopStart', 'loopLength'):
            zone = 'zone ' + record.split()[1].split('.')[0]
            if (zone, 'fileFrames') in got:
                start, length = loaded_loop(got, zone, want[(record, 'loopStart')], want[(record, 'loopLength')])
                value = start if field == 'loopStart' else length
        if key not in got or not close(record, field, got[key], value):
            problem('%s %s %s %s: loaded %s, the text %s' % (label, name, record, field, got.get(key),
                                                            as_loaded(value)))
    for key in got:
        if key not in want and key[1] not in SAMPLE_KEYS:
            problem('%s %s %s %s: loaded %s, not in the text' % (label, name, key[0], key[1], got[key]))

SAMPLE_KEYS = ('sample', 'frames', 'fileFrames', 'fileRate', 'loadedRate')

for name in files:
    header, programs = legacy_fields.file_fields(os.path.join(first, name))
    if header is None or header.kind != 'instrument' or not header.alternate or header.format_version != 80:
        problem('%s: not a first-generation instrument of the converter' % name)
        continue
    got_first, got_current = first_loaded.pop(name, None), current_loaded.pop(name, None)
    if got_first is None or got_current is None:
        problem('%s: not loaded from %s' % (name, 'the first generation' if got_first is None else 'the current'))
        continue
    fields, filters = programs[0]
    want_first = legacy_fields.completed(fields, filters)
    # Both files describe one instrument: the current dialect's load is held
    # to the completed first-generation reading, not to the raw text, so a
    # target the current file leaves unbound shows.
    want_current = dialect(want_first)
    check('first-generation', name, got_first, want_first)
    check('current', name, got_current, want_current)
    # The two loads side by side: equal wherever no dialect rule applies.
    ruled = {k for k in set(want_first) | set(want_current) if want_first.get(k) != want_current.get(k)}
    for key in set(got_first) | set(got_current):
        if key in ruled or key[1] in SAMPLE_KEYS:
            continue
        a, b = got_first.get(key), got_current.get(key)
        if a is None or b is None or not close(key[0], key[1], a, b):
            problem('%s %s %s: %s from the first generation, %s from the current' % (name, key[0], key[1], a, b))
for name in list(first_loaded) + list(current_loaded):
    problem('%s: loaded, no first-generation file' % name)
print('checked %d instruments, %d problems' % (len(files), len(problems)))
)py";

// One shard of one bank. The cases of a bank must agree in name, path and number of shards, and
// their shard numbers must run from 0 to shards - 1, or some presets would go unchecked.
struct FieldBankCase {
    // Goes to the shared conversion along with the path, into the printed summary and into the
    // test's name, where googletest takes only letters, digits and underscores.
    const char* name;
    const char* bank;
    // This shard checks the presets [shard * n / shards, (shard + 1) * n / shards).
    int shard;
    // Divides the instrument count, so it must be at least 1.
    int shards;
};

class LegacyBankFields : public ::testing::TestWithParam<FieldBankCase> {};

// Checks the file lists of both conversions first, then loads this shard's instruments from each
// dialect into a text dump, and last lets the python oracle compare the two dumps with the
// first-generation files. The comparison itself happens in python; the C++ side sees just its
// report.
TEST_P(LegacyBankFields, BothDialectsLoadWhatTheFirstGenerationTextHolds)
{
    const FieldBankCase& c = GetParam();
    // A bank that isn't installed fails the test rather than skipping it, so a missing package
    // can't pass for a checked bank.
    ASSERT_TRUE(std::filesystem::exists(c.bank)) << "scripts/setup installs it";
    const SharedConversions converted = ConvertShared(c.bank, c.name);
    // References into the conversion result, which therefore has to stay in scope for the whole
    // test.
    const ConvertedBank &current = converted.current, &first = converted.first;
    // The oracle reports 0 problems for an empty list as well, so a conversion that wrote next to
    // nothing has to be stopped here.
    ASSERT_GT(current.instruments.size(), 100u);
    // Fatal because the shard's range is worked out from the first-generation count and then
    // indexes both lists; a shorter current list would be read past its end.
    ASSERT_EQ(first.instruments.size(), current.instruments.size());
    // The shards together cover every instrument file the conversions wrote.
    for (const auto& [bank, folder] :
         {std::pair{&first, converted.firstFolder}, std::pair{&current, converted.currentFolder}}) {
        // What the conversion reported against what is on disk, by bare file name. A file reported
        // twice shows too, as the folder holds each name once.
        std::vector<std::string> listed, written;
        for (const std::string& file : bank->instruments)
            listed.push_back(std::filesystem::path(file).filename().string());
        for (const auto& entry : std::filesystem::directory_iterator(folder + "/out"))
            if (entry.path().extension() == ".vqi")
                written.push_back(entry.path().filename().string());
        // A directory is walked in no particular order, so both lists are sorted before they are
        // compared.
        std::sort(listed.begin(), listed.end());
        std::sort(written.begin(), written.end());
        EXPECT_EQ(listed, written) << folder;
    }
    const size_t count = first.instruments.size();
    // Multiplying before dividing spreads the remainder over the shards, and each end is the next
    // shard's begin. Ten instruments in 4 shards give [0, 2), [2, 5), [5, 7) and [7, 10); dividing
    // first would give 2 apiece and drop the last two.
    const size_t begin = count * size_t(c.shard) / size_t(c.shards);
    const size_t end = count * size_t(c.shard + 1) / size_t(c.shards);

    ScratchFolder folder;
    // The other shards may have run earlier in the same process and left their messages here.
    fieldMessages.clear();
    // Stays installed for the loads alone. The checks up to its removal are non-fatal ones, so a
    // failed load doesn't leave the test with the recorder still in place.
    OV::GP::SetMessagePresenter(&RecordFieldMessage);
    // Each instrument of each dialect into an engine of its own, its fields
    // written down by the name of its file.
    std::string names;
    // Runs once per dialect over the same range of positions. The stream closes when the lambda
    // returns, so each dump is complete on disk before python opens it.
    auto loadAll = [&](const ConvertedBank& bank, const std::string& dump) {
        std::ofstream out(dump);
        for (size_t i = begin; i < end; ++i) {
            const std::string& file = bank.instruments[i];
            ConvertedPlayer player(44100);
            EXPECT_EQ(player.Load(0, file), PatchLoaded) << file;
            // A load that leaves no instrument writes no lines, and the oracle then names the file
            // as not loaded from that dialect. The bare file name is the key by which the oracle
            // pairs the two dialects' records.
            if (const Instrument* instrument = player.engine->rack.GetInstrument(0))
                DumpFields(out, std::filesystem::path(file).filename().string(), *instrument);
        }
    };
    // Builds the inside of a python list; python accepts the comma after the last entry. The names
    // come from the first-generation list alone, so a current list in another order would show up
    // as instruments missing from one dump and left over in the other.
    for (size_t i = begin; i < end; ++i)
        names += "'" + std::filesystem::path(first.instruments[i]).filename().string() + "', ";
    const std::string currentDump = folder / "current.txt", firstDump = folder / "first.txt";
    loadAll(current, currentDump);
    loadAll(first, firstDump);
    OV::GP::SetMessagePresenter(nullptr);
    // Any message at all is a failure, even if the load succeeded, but the field comparison still
    // runs.
    for (const std::string& message : fieldMessages)
        ADD_FAILURE() << message;

    // The oracle uses source, first_dump, current_dump, first and files without defining them, so
    // these assignments must come ahead of it, with the values in the order of the names.
    const std::string report =
        RunPython("source, first_dump, current_dump, first, current = '" VANTREL_SOURCE_DIR "', '" + firstDump +
                  "', '" + currentDump + "', '" + converted.firstFolder + "/out', '" + converted.currentFolder +
                  "/out'\nfiles = [" + names + "]\n" + FieldOracle);
    // The comma and space matter: "checked 40 instruments, 10 problems" contains "0 problems" but
    // not ", 0 problems". A script that stops before its closing count fails here too. The report
    // prints at most 30 problems, while the count covers them all.
    EXPECT_NE(report.find(", 0 problems"), std::string::npos) << report;
    // Prints the closing count alone. Without one, rfind gives npos, which substr would reject by
    // throwing; the minimum turns it into the report's length and so an empty text.
    std::cout << c.name << " " << c.shard + 1 << "/" << c.shards << ": "
              << report.substr(std::min(report.rfind("checked"), report.size()));
}

// To split a bank differently, change the last number in all of its cases together and list each
// shard once.
INSTANTIATE_TEST_SUITE_P(Banks, LegacyBankFields,
                         ::testing::Values(FieldBankCase{"FluidR3", "/usr/share/sounds/sf2/FluidR3_GM.sf2", 0, 4},
                                           FieldBankCase{"FluidR3", "/usr/share/sounds/sf2/FluidR3_GM.sf2", 1, 4},
                                           FieldBankCase{"FluidR3", "/usr/share/sounds/sf2/FluidR3_GM.sf2", 2, 4},
                                           FieldBankCase{"FluidR3", "/usr/share/sounds/sf2/FluidR3_GM.sf2", 3, 4},
                                           FieldBankCase{"TimGM6mb", "/usr/share/sounds/sf2/TimGM6mb.sf2", 0, 2},
                                           FieldBankCase{"TimGM6mb", "/usr/share/sounds/sf2/TimGM6mb.sf2", 1, 2}),
                         [](const ::testing::TestParamInfo<FieldBankCase>& info) {
                             // Shards count from 0 in the code and from 1 in names: shard 0 of 4
                             // of FluidR3 becomes FluidR3_1of4. The shard has to be part of the
                             // name, as googletest requires the names within a suite to differ.
                             return std::string(info.param.name) + "_" + std::to_string(info.param.shard + 1) + "of" +
                                    std::to_string(info.param.shards);
                         });

} // namespace
