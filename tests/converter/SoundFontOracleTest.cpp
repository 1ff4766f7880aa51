// The zones of the Debian General MIDI SoundFonts, as the converter lays
// and maps them, against a reader written from the SoundFont 2.04 rules
// alone (instrument values absolute, preset values added, ranges
// intersected). The only differences allowed are the converter's own: a
// zone overlapping 16 others on every key and velocity is dropped, and a
// range starting at velocity 1 starts at 0.

#include "converter/SoundFontMapping.h"
#include "converter/SoundFontZones.h"

#include "tests/converter/SoundFontTestSupport.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

namespace {

const char* const SoundFontZoneOracle = R"py(
import struct, sys

def chunks(f, start, end):
    out = {}
    pos = start
    while pos + 8 <= end:
        f.seek(pos)
        cid, size = struct.unpack('<4sI', f.read(8))
        if cid == b'LIST':
            kind = f.read(4)
            out[kind] = (pos + 12, pos + 8 + size)
        else:
            out[cid] = (pos + 8, size)
        pos += 8 + size + (size & 1)
    return out

LIMITS = {5: (-12000, 12000), 51: (-120, 120), 52: (-99, 99)}
PRESET_IGNORED = {0, 1, 2, 3, 4, 12, 45, 50, 46, 47, 54, 57, 58, 53, 43, 44}

for path in sys.argv[1:]:
    with open(path, 'rb') as f:
        f.seek(0, 2)
        top = chunks(f, 12, f.tell())
        start, end = top[b'pdta']
        pdta = chunks(f, start, end)
        def records(cid, size, fmt):
            pos, length = pdta[cid]
            f.seek(pos)
            data = f.read(length)
            return [struct.unpack_from(fmt, data, i * size) for i in range(length // size)]
        phdr = records(b'phdr', 38, '<20sHHHIII')
        pbag = records(b'pbag', 4, '<HH')
        pgen = records(b'pgen', 4, '<Hh')
        inst = records(b'inst', 22, '<20sH')
        ibag = records(b'ibag', 4, '<HH')
        igen = records(b'igen', 4, '<Hh')
        shdr = records(b'shdr', 46, '<20sIIIIIBbHH')

    def zones(headers, bagIndex, bags, gens, item):
        out = []
        for b in range(headers[item][bagIndex], headers[item + 1][bagIndex]):
            out.append([(op, amount) for op, amount in gens[bags[b][0]:bags[b + 1][0]]])
        return out

    def split(zs, terminal):
        glob = zs[0] if zs and (not zs[0] or zs[0][-1][0] != terminal) else []
        return glob, [z for z in zs if z and z[-1][0] == terminal]

    def rng(zone, op):
        for o, amount in zone:
            if o == op:
                return amount & 0xFF, (amount >> 8) & 0xFF
        return 0, 127

    for p in range(len(phdr) - 1):
        pglobal, pzones = split(zones(phdr, 3, pbag, pgen, p), 41)
        for pz in pzones:
            amounts = {op: a for op, a in pglobal if op not in PRESET_IGNORED}
            amounts.update({op: a for op, a in pz if op not in PRESET_IGNORED})
            pk, pv = rng(pz, 43), rng(pz, 44)
            ins = pz[-1][1] & 0xFFFF
            iglobal, izones = split(zones(inst, 1, ibag, igen, ins), 53)
            layers = [[] for _ in range(16)]
            for iz in izones:
                values = {op: a for op, a in iglobal}
                values.update({op: a for op, a in iz})
                k, v = rng(iz, 43), rng(iz, 44)
                k = (max(k[0], pk[0]), min(k[1], pk[1]))
                v = (max(v[0], pv[0]), min(v[1], pv[1]))
                if k[0] > k[1] or v[0] > v[1]:
                    continue
                def total(op):
                    lo, hi = LIMITS.get(op, (-32768, 32767))
                    return min(max(values.get(op, 0) + amounts.get(op, 0), lo), hi)
                s = iz[-1][1] & 0xFFFF
                name, s0, s1, l0, l1, rate, pitch, corr, link, kind = shdr[s]
                layer = next((n for n in range(16) if not any(
                    k[0] <= b[1] and b[0] <= k[1] and v[0] <= b[3] and b[2] <= v[1] for b in layers[n])), None)
                if layer is None:
                    print('dropped', p, s)
                    continue
                layers[layer].append((k[0], k[1], v[0], v[1]))
                root = values.get(58, -1)
                if root < 0:
                    root = pitch if pitch <= 127 else 60
                tune = total(51) * 100 + total(52) + corr
                mode = values.get(54, 0)
                loop = '-'
                if mode in (1, 3):
                    ls = l0 - s0 + values.get(2, 0) + 32768 * values.get(45, 0)
                    le = l1 - s0 + values.get(3, 0) + 32768 * values.get(50, 0)
                    loop = '%d+%d' % (ls, le - ls)
                print('zone %d %d-%d %d-%d root %d tune %d loop %s rate %d sample %d' % (
                    p, k[0], k[1], 0 if v[0] == 1 else v[0], v[1], root, tune, loop, rate, s))
)py";

// The same lines from the converter's walk and mapping.
std::vector<std::string> ConverterZones(const LoadedSoundFont& font)
{
    FileTable table(ItemCount(font.layout.shdr));
    for (std::size_t i = 0; i < table.size(); ++i)
        table[i] = {u"s.wav", u"s", TextUtil::IntToString(int64_t(i)), u""};
    std::vector<std::string> lines;
    SoundFontPresetWalker walker(font.file, font.layout);
    for (int preset = 0; preset < ItemCount(font.layout.phdr); ++preset)
        walker.Walk(preset, [&](const ZoneLayerGrid& grid, int layer, int lowKey, int highKey, int lowVelocity,
                                int highVelocity) {
            CVantrelStruct zone;
            MapSoundFontZone(zone, font.file.structure, font.layout, grid, table, layer, lowKey, highKey,
                             lowVelocity, highVelocity);
            const CWAVFileInfo& s = zone.sample;
            std::ostringstream line;
            line << "zone " << preset << " " << s.lowKey << "-" << s.highKey << " " << s.lowVelocity << "-"
                 << s.highVelocity << " root " << s.rootKey << " tune " << s.coarseTune * 100 + s.fineTune
                 << " loop ";
            if (s.loopOn)
                line << s.loopStart << "+" << s.loopEnd - s.loopStart + 1;
            else
                line << "-";
            line << " rate " << s.sampleRate << " sample " << s.sampleIndex;
            lines.push_back(line.str());
        });
    return lines;
}

TEST(SoundFontOracleTest, DebianSoundFontZonesMatchAnIndependentReader)
{
    const ScratchFolder folder;
    for (const char* path : {"/usr/share/sounds/sf2/TimGM6mb.sf2", "/usr/share/sounds/sf2/FluidR3_GM.sf2"}) {
        ASSERT_TRUE(std::filesystem::exists(path)) << path << " (scripts/setup installs it)";
        const std::string script = std::string("import sys\nsys.argv = ['oracle', '") + path + "']\n" +
                                   SoundFontZoneOracle;
        std::vector<std::string> expected, dropped;
        std::istringstream oracle(RunPython(script));
        for (std::string line; std::getline(oracle, line);)
            (line.starts_with("dropped") ? dropped : expected).push_back(line);

        LoadedSoundFont font(folder, std::string());
        font.path = FromOsPath(path);
        ASSERT_TRUE(ReadSoundFontParts(font.path, font.file) && LocateSoundFontChunks(font.file.structure, font.layout));
        std::vector<std::string> actual = ConverterZones(font);

        std::sort(expected.begin(), expected.end());
        std::sort(actual.begin(), actual.end());
        std::vector<std::string> missing, extra;
        std::set_difference(expected.begin(), expected.end(), actual.begin(), actual.end(),
                            std::back_inserter(missing));
        std::set_difference(actual.begin(), actual.end(), expected.begin(), expected.end(),
                            std::back_inserter(extra));
        EXPECT_GT(expected.size(), 100u) << path;
        EXPECT_TRUE(missing.empty()) << path << ": " << missing.size() << " zones missing, first " << missing[0];
        EXPECT_TRUE(extra.empty()) << path << ": " << extra.size() << " zones unexpected, first " << extra[0];
        std::cout << path << ": " << actual.size() << " zones equal, " << dropped.size()
                  << " dropped for want of a layer\n";
    }
}

} // namespace
