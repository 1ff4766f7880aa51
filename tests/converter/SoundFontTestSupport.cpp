/*
 * Builds the smallest SoundFont bank the tests need and holds a Python script that works out,
 * apart from the converter, which zones a bank should give. The builder returns an SfFile in
 * memory, which LoadedSoundFont can turn into bytes, write to the scratch folder and read back.
 * The script takes written files by path, walks their chunks itself and prints a line per zone.
 * Both rely on one convention: the last generator of a zone says what it points at, and a first
 * zone without that link is global to its siblings.
 */
#include "tests/converter/SoundFontTestSupport.h"

// Both levels are built alike: the optional global zone first, then the playing zone with its link
// to the level below added last. The lists passed in should therefore hold no sample or instrument
// link of their own.
SfFile SingleZoneSoundFont(const std::vector<SfGenerator>& instrumentGlobal,
                           const std::vector<SfGenerator>& instrumentZone,
                           const std::vector<SfGenerator>& presetGlobal, const std::vector<SfGenerator>& presetZone)
{
    SfFile file;
    SfItem instrument;
    instrument.name = "Instrument";
    // An empty list gives no global zone at all, so the level has one zone instead of two. A
    // global zone has to stand first, as the script looks for it in zs[0].
    if (!instrumentGlobal.empty())
        instrument.zones.push_back({instrumentGlobal});
    instrument.zones.push_back({instrumentZone});
    // The SoundFont format wants the sample link at the end of an instrument zone, so it goes in
    // after the caller's generators. Their order is kept, so a key range has to be given first, as
    // the format asks.
    instrument.zones.back().generators.push_back({GenSampleID, 0});
    SfItem preset;
    preset.name = "Preset";
    if (!presetGlobal.empty())
        preset.zones.push_back({presetGlobal});
    preset.zones.push_back({presetZone});
    preset.zones.back().generators.push_back({GenInstrument, 0});
    file.presets = {preset};
    file.instruments = {instrument};
    // The sample stands at index 0, the number the instrument zone names. Its loop from 100 to 600
    // is printed by the script as 100+500, start and length, when the sample mode is 1 or 3 and no
    // loop offsets are set.
    file.samples = {SfRamp("Ramp", 1000, 100, 600)};
    return file;
}

// VANTREL_SOURCE_DIR is joined in at compile time so that Python finds sf_modulators in
// tests/support. Zone values replace global ones on each level, then preset amounts are added and
// the sum clamped: coarse tune 2, fine tune -30 and a sample correction of 5 give tune 175. Key
// ranges 36-60 and 48-127 meet in 48-60, and an empty meeting skips the zone. A zone takes the
// first of 16 layers where its key and velocity rectangle overlaps no other, or is printed as
// dropped. A lowest velocity of 1 is printed as 0.
const char* const SoundFontZoneOracle = "import sys\nsys.path.insert(0, '" VANTREL_SOURCE_DIR "/tests/support')\n"
                                        R"py(
import struct, sys
from sf_modulators import filter_on, zone_modulators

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

LIMITS = {5: (-12000, 12000), 7: (-12000, 12000), 8: (1500, 13500), 11: (-12000, 12000), 31: (-1200, 1200),
          32: (-1200, 1200), 39: (-1200, 1200), 40: (-1200, 1200), 51: (-120, 120), 52: (-99, 99)}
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
        pmod = records(b'pmod', 10, '<HHhHH') if b'pmod' in pdta else []
        inst = records(b'inst', 22, '<20sH')
        ibag = records(b'ibag', 4, '<HH')
        igen = records(b'igen', 4, '<Hh')
        imod = records(b'imod', 10, '<HHhHH') if b'imod' in pdta else []
        shdr = records(b'shdr', 46, '<20sIIIIIBbHH')

    # A zone: its generators and its modulators.
    def zones(headers, bagIndex, bags, gens, mods, item):
        out = []
        for b in range(headers[item][bagIndex], headers[item + 1][bagIndex]):
            out.append(([(op, amount) for op, amount in gens[bags[b][0]:bags[b + 1][0]]],
                        mods[bags[b][1]:bags[b + 1][1]]))
        return out

    def split(zs, terminal):
        glob = zs[0] if zs and (not zs[0][0] or zs[0][0][-1][0] != terminal) else ([], [])
        return glob, [z for z in zs if z[0] and z[0][-1][0] == terminal]

    def rng(zone, op):
        for o, amount in zone:
            if o == op:
                return amount & 0xFF, (amount >> 8) & 0xFF
        return 0, 127

    for p in range(len(phdr) - 1):
        (pglobal, pglobal_mods), pzones = split(zones(phdr, 3, pbag, pgen, pmod, p), 41)
        for pz, pz_mods in pzones:
            amounts = {op: a for op, a in pglobal if op not in PRESET_IGNORED}
            amounts.update({op: a for op, a in pz if op not in PRESET_IGNORED})
            pk, pv = rng(pz, 43), rng(pz, 44)
            ins = pz[-1][1] & 0xFFFF
            (iglobal, iglobal_mods), izones = split(zones(inst, 1, ibag, igen, imod, ins), 53)
            layers = [[] for _ in range(16)]
            for iz, iz_mods in izones:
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
                scale = min(max(values.get(56, 100) + amounts.get(56, 0), 0), 1200)
                # Section 8.1.2: keynumToVolEnvHold and -Decay (39, 40) scale
                # the volume envelope's times by the key, keynumToModEnvHold
                # and -Decay (31, 32) the modulation envelope's, which counts
                # where it moves the pitch (7) or the cutoff (11) of a filter
                # (initialFilterFc, 8, below 13500, or at 13500 where
                # something moves the cutoff down): such a zone's times
                # differ from key to key.
                fc = min(max(values.get(8, 13500) + amounts.get(8, 0), 1500), 13500)
                filtered = filter_on(fc, total(11), total(10),
                                     zone_modulators(iglobal_mods, iz_mods, pglobal_mods, pz_mods))
                modenv = total(7) != 0 or (filtered and total(11) != 0)
                bykey = int(total(39) != 0 or total(40) != 0 or (modenv and (total(31) != 0 or total(32) != 0)))
                print('zone %d %d-%d %d-%d root %d tune %d loop %s rate %d sample %d scale %d bykey %d' % (
                    p, k[0], k[1], 0 if v[0] == 1 else v[0], v[1], root, tune, loop, rate, s, scale, bykey))
)py";
