// Debian's General MIDI banks, converted in the current dialect by the
// built converter library, load into the engine instrument by instrument
// without a message, and every loaded zone holds what the bank says, read by
// a python reader of SoundFont 2.04 alone and put into the module's units:
// key and velocity ranges, root and tune, loop, level, pan and the volume
// envelope's times.
#include "tests/converter_module/ConvertedBank.h"

#include "effects/base/ModuleClassId.h"
#include "engine/model/Group.h"
#include "engine/model/Instrument.h"
#include "engine/modules/ModulatorRecords.h"
#include "engine/model/Zone.h"
#include "formats/PatchFileLoading.h"
#include "gp/src/Common/MessageBox.h"
#include "samples/core/Sample.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> shownMessages;

int RecordMessage(const char*, const char* text, const int* buttons, int, int defaultButton, int)
{
    shownMessages.push_back(text);
    return buttons[defaultButton];
}

// The group's volume envelope: the internal envelope modulator acting on
// the volume.
const IntMod* VolumeEnvelope(const Group& group)
{
    constexpr int16_t VolumeTag = 2;
    for (const IntMod* mod : group.intMods)
        if (mod != nullptr && mod->kind == IntModEnvelope && mod->targetCount > 0 &&
            mod->targets[0].target == VolumeTag)
            return mod;
    return nullptr;
}

// One line per zone of the loaded instrument, in the oracle's terms.
void DumpZones(std::ofstream& out, int32_t preset, const Instrument& instrument)
{
    for (int32_t z = 0; z < instrument.GetZoneCount(); ++z) {
        const Zone& zone = *instrument.GetZone(z);
        const Group* group = instrument.GetGroup(zone.groupIndex);
        if (zone.sample == nullptr || group == nullptr) {
            out << "unloaded " << preset << " zone " << z << "\n";
            continue;
        }
        const Sample& sample = *zone.sample;
        const double cents = 1200.0 * std::log2(double(zone.zoneTune) * group->tune * instrument.tune);
        char line[512];
        std::snprintf(line, sizeof line, "zone %d keys %d-%d vels %d-%d pitch %.4f", preset, zone.lowKey, zone.highKey,
                      zone.lowVelocity, zone.highVelocity, zone.rootKey * 100.0 - cents);
        out << line << " loop ";
        const SampleLoop& loop = zone.loops[0];
        if (loop.mode != SampleLoopOff)
            out << loop.loopStart << "+" << loop.loopLength;
        else
            out << "-";
        const double gain = double(instrument.volume) * group->volume * zone.zoneVolume;
        std::snprintf(line, sizeof line, " rate %.0f loaded %d channels %d level %.4f pan %.5f",
                      sample.sampleRate * sample.fileFramesPerStoredFrame * sample.tuneRatio, sample.sampleRate, sample.channelCount,
                      20.0 * std::log10(gain), double(zone.zonePan + group->pan + instrument.pan));
        out << line;
        if (const IntMod* envelope = VolumeEnvelope(*group)) {
            const EnvelopeParams& e = envelope->envelope;
            std::snprintf(line, sizeof line, " env %.6g %.6g %.6g %.6g %.6g", e.attack, e.hold, e.decay, e.sustain,
                          e.release);
            out << line;
        } else {
            out << " env -";
        }
        out << " file " << sample.filePath.ToNativeText() << "\n";
    }
}

// The reader of the bank and the comparison. Lines of the dump: "zone
// <preset number among those written> ...", as DumpZones writes them.
const char* const ZoneOracle = R"py(
import hashlib, math, os, struct, sys
import numpy, soundfile
from scipy import integrate, optimize
sys.path.insert(0, os.path.join(')py" VANTREL_SOURCE_DIR R"py(', 'tests/support'))
from stored_ratio import stored_ratio

bank, dump = sys.argv[1:3]
data = open(bank, 'rb').read()

def chunks(start, end):
    out, pos = {}, start
    while pos + 8 <= end:
        cid, size = struct.unpack_from('<4sI', data, pos)
        if cid == b'LIST':
            out[data[pos + 8:pos + 12]] = (pos + 12, pos + 8 + size)
        else:
            out[cid] = (pos + 8, size)
        pos += 8 + size + (size & 1)
    return out

top = chunks(12, len(data))
pdta = chunks(*top[b'pdta'])
smpl_at, smpl_size = chunks(*top[b'sdta'])[b'smpl']
points = numpy.frombuffer(data, '<i2', smpl_size // 2, smpl_at)
def records(cid, size, fmt):
    pos, length = pdta[cid]
    return [struct.unpack_from(fmt, data, pos + i * size) for i in range(length // size)]
phdr = records(b'phdr', 38, '<20sHHHIII')
pbag, pgen = records(b'pbag', 4, '<HH'), records(b'pgen', 4, '<Hh')
inst, ibag, igen = records(b'inst', 22, '<20sH'), records(b'ibag', 4, '<HH'), records(b'igen', 4, '<Hh')
shdr = records(b'shdr', 46, '<20sIIIIIBbHH')

# SoundFont 2.04, section 8.1: defaults and ranges of the generators used.
DEFAULT = {33: -12000, 34: -12000, 35: -12000, 36: -12000, 38: -12000, 58: -1}
RANGE = {17: (-500, 500), 34: (-12000, 8000), 35: (-12000, 5000), 36: (-12000, 8000), 37: (0, 1440),
         38: (-12000, 8000), 48: (0, 1440), 51: (-120, 120), 52: (-99, 99)}
NOT_IN_PRESETS = {0, 1, 2, 3, 4, 12, 45, 50, 46, 47, 54, 57, 58, 53, 43, 44}

def zones(headers, bag_index, bags, gens, item):
    return [gens[bags[b][0]:bags[b + 1][0]] for b in range(headers[item][bag_index], headers[item + 1][bag_index])]

def split(zs, terminal):
    glob = zs[0] if zs and (not zs[0] or zs[0][-1][0] != terminal) else []
    return glob, [z for z in zs if z and z[-1][0] == terminal]

def span(zone, op):
    for o, amount in zone:
        if o == op:
            return amount & 0xFF, (amount >> 8) & 0xFF
    return 0, 127

# The module's decay: x falls from 1.075 to 0.075 by a constant
# factor per sample over the stage, mapped straight onto the levels; the
# bank's envelope falls 100 dB per stage time, straight in decibels. The
# stage time at which both pass the point 20 dB down (or halfway in decibels
# to a sustain less than 40 dB down), found by bisection on the curve.
def module_stage(seconds, sustain_db, s):
    q = min(20.0, sustain_db / 2.0)
    target = 10 ** (-q / 20.0)
    if q <= 0 or target <= s:
        return seconds
    when = seconds * q / 100.0
    def level(stage):
        return s + (1 - s) * (1.075 * (0.075 / 1.075) ** (when / stage) - 0.075)
    lo, hi = when * 1e-3, when * 1e3
    for _ in range(200):
        mid = math.sqrt(lo * hi)
        lo, hi = (mid, hi) if level(mid) < target else (lo, mid)
    return lo

# The module's release: the same curve from the note-off's level down to
# silence, over a stage whose length keeps it closest to the bank's fall,
# straight in decibels, over the bank's first 40 dB (either side held to
# that floor): the least mean square distance in decibels. The share of the
# bank's time that stage takes, by integration and a bounded search of its
# own; the writer's shortest stage is 4 ms.
def release_share():
    a = math.log(1.075 / 0.075)
    def module_db(t, k):
        y = 1.075 * math.exp(-a * t / k) - 0.075 if t < k else 0.0
        return max(20 * math.log10(y), -40.0) if y > 0 else -40.0
    def error(k):
        kinks = [x for x in (k * math.log(1.075 / 0.085) / a, k) if x < 0.4]
        return integrate.quad(lambda t: (module_db(t, k) + 100 * t) ** 2, 0, 0.4, points=kinks, limit=200)[0] / 0.4
    return optimize.minimize_scalar(error, bounds=(0.2, 1.0), method='bounded', options={'xatol': 1e-9}).x
RELEASE_SHARE = release_share()

def writer_db(db):
    # The writer's decibels (a gain of 2 ^ (dB / 6)), clamped to -36.
    w = max(db * 6.0 / (20 * math.log10(2)), -36.0)
    return w * 20 * math.log10(2) / 6.0

expected = []  # per preset with zones: list of zone dicts
for p in range(len(phdr) - 1):
    pglobal, pzones = split(zones(phdr, 3, pbag, pgen, p), 41)
    layers = [[] for _ in range(16)]
    out = []
    for pz in pzones:
        added = {op: a for op, a in pglobal if op not in NOT_IN_PRESETS}
        added.update({op: a for op, a in pz if op not in NOT_IN_PRESETS})
        pk, pv = span(pz, 43), span(pz, 44)
        iglobal, izones = split(zones(inst, 1, ibag, igen, pz[-1][1] & 0xFFFF), 53)
        for iz in izones:
            values = {op: a for op, a in iglobal}
            values.update({op: a for op, a in iz})
            k, v = span(iz, 43), span(iz, 44)
            k = (max(k[0], pk[0]), min(k[1], pk[1]))
            v = (max(v[0], pv[0]), min(v[1], pv[1]))
            if k[0] > k[1] or v[0] > v[1]:
                continue
            layer = next((n for n in range(16) if not any(
                k[0] <= b[1] and b[0] <= k[1] and v[0] <= b[3] and b[2] <= v[1] for b in layers[n])), None)
            if layer is None:
                continue
            layers[layer].append((k[0], k[1], v[0], v[1]))
            def g(op):
                x = values.get(op, DEFAULT.get(op, 0)) + added.get(op, 0)
                lo, hi = RANGE.get(op, (-32768, 32767))
                return min(max(x, lo), hi)
            s = iz[-1][1] & 0xFFFF
            name, s0, s1, l0, l1, rate, pitch, corr, link, kind = shdr[s]
            root = values.get(58, -1)
            if root < 0:
                root = pitch if pitch <= 127 else 60
            loop = '-'
            if values.get(54, 0) in (1, 3):
                ls = l0 - s0 + values.get(2, 0) + 32768 * values.get(45, 0)
                le = l1 - s0 + values.get(3, 0) + 32768 * values.get(50, 0)
                loop = '%d+%d' % (ls, le - ls)
            sustain_cb = g(37)
            s_module = round(127 * 10 ** (-sustain_cb / 200.0)) / 127.0
            angle = (g(17) + 500) / 1000.0 * math.pi / 2
            left, right = math.cos(angle), math.sin(angle)
            louder = max(left, right)
            out.append({
                'keys': k, 'vels': (max(v[0], 1), v[1]), 'pitch': root * 100 - (g(51) * 100 + g(52) + corr),
                'loop': loop, 'rate': rate, 'sample': s, 'frames': s1 - s0, 'left': kind == 4,
                'atten_db': -0.4 * g(48) / 10.0,
                'pan_db': 20 * math.log10(louder),
                'balance': round((1 - left / louder if right >= left else right / louder - 1) * 127) / 127.0,
                'env': [1000 * 2 ** (g(34) / 1200.0), 1000 * 2 ** (g(35) / 1200.0),
                        1000 * module_stage(2 ** (g(36) / 1200.0), sustain_cb / 10.0, s_module), s_module,
                        max(1000 * RELEASE_SHARE * 2 ** (g(38) / 1200.0), 4.0)]})
    if out:
        expected.append(out)

digests = {}
def sample_digest(s):
    if s not in digests:
        digests[s] = hashlib.md5(points[shdr[s][1]:shdr[s][2]].tobytes()).digest()
    return digests[s]
files = {}
def file_channels(path):
    if path not in files:
        frames, _ = soundfile.read(path, dtype='int16', always_2d=True)
        files[path] = [hashlib.md5(numpy.ascontiguousarray(frames[:, c]).tobytes()).digest()
                       for c in range(frames.shape[1])]
    return files[path]

problems = []
def problem(text):
    if len(problems) < 20:
        print(text)
    problems.append(text)

# A loop of the file in frames of the sample as loaded: positions converted
# on load are divided by the file's frames per loaded frame and rounded; the
# sample keeps its frames divided so, truncated, and a loop ends with it at
# the latest.
def loaded_loop(loop, rate, target, frames, path):
    if loop == '-' or rate == target:
        return loop
    ratio = stored_ratio(path, rate, target)
    f = 1.0 / ratio
    start, length = (math.floor(int(x) * f + 0.5) for x in loop.split('+'))
    return '%d+%d' % (start, min(length, int(frames / ratio) - start))

def near(a, b, tolerance):
    return abs(a - b) <= tolerance

seen, loaded = 0, {}
for line in open(dump).read().splitlines():
    f = line.split()
    if f[0] != 'zone':
        problem(line)
        continue
    seen += 1
    preset = int(f[1])
    keys = tuple(int(x) for x in f[3].split('-'))
    vels = tuple(int(x) for x in f[5].split('-'))
    pitch, loop, rate, target, channels = float(f[7]), f[9], int(f[11]), int(f[13]), int(f[15])
    level, pan = float(f[17]), float(f[19])
    env = None if f[21] == '-' else [float(x) for x in f[21:26]]
    path = line[line.index(' file ') + 6:]
    if preset >= len(expected):
        problem('%s: preset %d beyond the %d of the bank' % (path, preset, len(expected)))
        continue
    digest = file_channels(path)
    pool = loaded.setdefault(preset, list(expected[preset]))
    match = [z for z in pool if z['keys'] == keys and z['vels'] == vels and near(z['pitch'], pitch, 0.01) and
             loaded_loop(z['loop'], rate, target, z['frames'], path) == loop and z['rate'] == rate and
             sample_digest(z['sample']) in digest]
    if not match:
        problem('preset %d: zone %s %s pitch %.3f loop %s rate %d (loaded %d) matches no zone of the bank' % (
            preset, keys, vels, pitch, loop, rate, target))
        continue
    z = match[0]
    pool.remove(z)
    stereo = channels == 2
    if stereo:
        partner = [y for y in pool if y['keys'] == keys and y['vels'] == vels and
                   sample_digest(y['sample']) in digest and y['sample'] != z['sample']]
        if partner:
            pool.remove(partner[0])
            if partner[0]['left']:
                z = partner[0]
    want_level = writer_db(z['atten_db'] + (0.0 if stereo else z['pan_db']))
    want_pan = 0.0 if stereo else z['balance']
    if not near(level, want_level, 0.01):
        problem('preset %d zone %s %s: level %.4f dB, the bank %.4f' % (preset, keys, vels, level, want_level))
    if not near(pan, want_pan, 1e-4):
        problem('preset %d zone %s %s: pan %.5f, the bank %.5f' % (preset, keys, vels, pan, want_pan))
    if env is None:
        problem('preset %d zone %s %s: no volume envelope' % (preset, keys, vels))
        continue
    want = z['env']
    for name, got, w, rel in zip(('attack', 'hold', 'decay', 'sustain', 'release'), env, want,
                                 (1e-4, 1e-4, 1e-3, 0, 1e-3)):
        tolerance = 2e-6 if name == "sustain" else rel * w + 1e-3
        if not near(got, w, tolerance):
            problem('preset %d zone %s %s: %s %.6g, the bank %.6g' % (preset, keys, vels, name, got, w))
for preset, pool in loaded.items():
    for z in pool:
        problem('preset %d: zone %s %s of the bank not loaded' % (preset, z['keys'], z['vels']))
print('checked %d presets, %d zones, %d sample files, %d problems' % (len(loaded), seen, len(files), len(problems)))
)py";

struct BankCase {
    const char* name;
    const char* bank;
};

class ConvertedBankZones : public ::testing::TestWithParam<BankCase> {};

TEST_P(ConvertedBankZones, EveryInstrumentLoadsWithTheBanksZones)
{
    const BankCase& c = GetParam();
    ASSERT_TRUE(std::filesystem::exists(c.bank)) << "scripts/setup installs it";
    ScratchFolder folder;
    const ConvertedBank bank = ConvertBank(c.bank, folder.Path());
    ASSERT_GT(bank.instruments.size(), 100u);

    shownMessages.clear();
    OV::GP::SetMessagePresenter(&RecordMessage);
    const std::string dump = folder / "zones.txt";
    {
        std::ofstream out(dump);
        int32_t preset = 0;
        for (const std::string& file : bank.instruments) {
            ConvertedPlayer player(44100);
            EXPECT_EQ(player.Load(0, file), PatchLoaded) << file;
            if (const Instrument* instrument = player.engine->rack.GetInstrument(0))
                DumpZones(out, preset, *instrument);
            else
                ADD_FAILURE() << file << ": no instrument";
            ++preset;
        }
    }
    OV::GP::SetMessagePresenter(nullptr);
    for (const std::string& message : shownMessages)
        ADD_FAILURE() << message;

    const std::string report = RunPython("import sys\nsys.argv = ['oracle', '" + std::string(c.bank) + "', '" + dump +
                                         "']\n" + ZoneOracle);
    EXPECT_NE(report.find(", 0 problems"), std::string::npos) << report;
    std::cout << c.name << ": " << report.substr(std::min(report.rfind("checked"), report.size()));
}

INSTANTIATE_TEST_SUITE_P(Banks, ConvertedBankZones,
                         ::testing::Values(BankCase{"FluidR3", "/usr/share/sounds/sf2/FluidR3_GM.sf2"},
                                           BankCase{"TimGM6mb", "/usr/share/sounds/sf2/TimGM6mb.sf2"}),
                         [](const ::testing::TestParamInfo<BankCase>& info) { return std::string(info.param.name); });

} // namespace
