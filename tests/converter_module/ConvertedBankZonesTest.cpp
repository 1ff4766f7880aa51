// Debian's General MIDI banks, converted in the current dialect by the
// built converter library, load into the engine instrument by instrument
// without a message, and every loaded zone holds what the bank says, read by
// a python reader of SoundFont 2.04 alone and put into the module's units:
// key and velocity ranges, root and tune, loop, level, pan, and the volume
// envelope, whose course the module's own envelope law gives from the loaded
// points: attack, decay, sustain and releases against the bank's.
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

// Global because the presenter is a plain function without a context argument. Both bank cases may
// run in one process, so the test clears the list before it installs the presenter.
std::vector<std::string> shownMessages;

// Answers at once with the default button's value, so a load that raises a message goes on without
// a user. The message is kept and turned into a failure after all the instruments have been tried.
int RecordMessage(const char*, const char* text, const int* buttons, int, int defaultButton, int)
{
    shownMessages.push_back(text);
    return buttons[defaultButton];
}

// The group's volume envelope: the internal envelope modulator acting on
// the volume.
const IntMod* VolumeEnvelope(const Group& group)
{
    // Only the first target of a modulator is compared with this tag, and the first modulator that
    // fits is taken. An envelope that reaches the volume through a later target is not found.
    constexpr int16_t VolumeTag = 2;
    for (const IntMod* mod : group.intMods)
        if (mod != nullptr && mod->kind == IntModEnvelope && mod->targetCount > 0 &&
            mod->targets[0].target == VolumeTag)
            return mod;
    // Null is a result the caller must handle: DumpZones then writes "env -", which the oracle
    // reports as a zone without a flexible volume envelope.
    return nullptr;
}

// One line per zone of the loaded instrument, in the oracle's terms.
void DumpZones(std::ofstream& out, int32_t preset, const Instrument& instrument)
{
    // The oracle takes a matched bank zone out of its preset's pool, so each can be claimed once,
    // and those left over are reported as not loaded. A scale tuning other than 0 or 100 is
    // expected as one zone per key: keys 60-62 at 50 cents a key, root 60 and no other tuning,
    // need three lines with pitches 6000, 6050 and 6100.
    for (int32_t z = 0; z < instrument.GetZoneCount(); ++z) {
        const Zone& zone = *instrument.GetZone(z);
        const Group* group = instrument.GetGroup(zone.groupIndex);
        // Without a sample or a group there is nothing to measure, and the code below would
        // dereference null. The line begins with a word other than "zone", and the oracle counts
        // any such line as a problem, so the test fails with this text in its report.
        if (zone.sample == nullptr || group == nullptr) {
            out << "unloaded " << preset << " zone " << z << "\n";
            continue;
        }
        const Sample& sample = *zone.sample;
        // The three tunes are frequency ratios that multiply, so their product is turned into
        // cents once: a product of 1 gives 0 cents and 2 gives 1200.
        const double cents = 1200.0 * std::log2(double(zone.zoneTune) * group->tune * instrument.tune);
        // The buffer is reused for the numeric parts. The sample path, whose length has no fixed
        // limit, goes straight to the stream and so cannot be cut off by snprintf.
        char line[512];
        // Pitch is the root key in cents less the tuning, so it does not matter how the converter
        // divides a tuning between the two: root 60 tuned up a semitone and root 59 untuned both
        // give 5900. The oracle finds the fields by their position after splitting at spaces, keys
        // at 3, velocities at 5, pitch at 7, so a new or moved field here must be matched there.
        std::snprintf(line, sizeof line, "zone %d keys %d-%d vels %d-%d pitch %.4f", preset, zone.lowKey, zone.highKey,
                      zone.lowVelocity, zone.highVelocity, zone.rootKey * 100.0 - cents);
        out << line << " loop ";
        // Only the first loop is compared. It is written as start and length in frames of the
        // sample as loaded, or "-" when off. If the loaded rate differs from the file's, the
        // oracle converts the bank's loop first: at 0.5 file frames per loaded frame, 1000+500
        // becomes 2000+1000, shortened where it would pass the sample's end.
        const SampleLoop& loop = zone.loops[0];
        if (loop.mode != SampleLoopOff)
            out << loop.loopStart << "+" << loop.loopLength;
        else
            out << "-";
        // Volumes are linear factors and multiply; the line below prints the product in decibels,
        // so 0.5 gives -6.02. The oracle expects 0.4 dB down for each 10 units of the bank's
        // attenuation, with a floor at about -36.12 dB. For a mono zone it adds the louder side's
        // pan gain, so a centred one without attenuation is expected at -3.01 dB.
        const double gain = double(instrument.volume) * group->volume * zone.zoneVolume;
        // The first number works back to the file's own rate, which the oracle compares with the
        // bank's: 44100 loaded at 0.5 file frames per stored frame and a tune ratio of 1 gives
        // 22050. The channel count decides how the line is judged. Two channels let it claim a
        // second bank zone of equal ranges whose sample is also in the file, and the pan must then
        // be 0.
        std::snprintf(line, sizeof line, " rate %.0f loaded %d channels %d level %.4f pan %.5f",
                      sample.sampleRate * sample.fileFramesPerStoredFrame * sample.tuneRatio, sample.sampleRate, sample.channelCount,
                      20.0 * std::log10(gain), double(zone.zonePan + group->pan + instrument.pan));
        out << line;
        // The flexible envelope as loaded: its loop and release end, then
        // each point's time (ms), level and slope.
        if (const IntMod* envelope = VolumeEnvelope(*group)) {
            // These are the stored parameters, not rendered sound. The oracle computes the
            // envelope's course from them itself, so an error in this dump would look like an
            // error of the conversion.
            const EnvelopeParams& e = envelope->envelope;
            if (e.type == EnvelopeFlexible) {
                // The order is release end, loop start, loop end, as the oracle's Flex takes them.
                // The point after the loop end is the release, and its fall is timed against the
                // bank's. Starting 20 dB down, it may take between 0.875 and 1.02 of the bank's
                // time, plus some slack for the chunk steps.
                out << " env flex " << e.releaseEnd << " " << e.loopStart << " " << e.loopEnd;
                // The release end is itself a point, hence the "<=". The second bound stops the
                // loop at StageCount even when the loaded release end is larger.
                for (int32_t i = 0; i <= e.releaseEnd && i < EnvelopeParams::StageCount; ++i) {
                    // Nine significant digits are enough to give back a single-precision value
                    // exactly. The precision matters because the sustain level is checked closely:
                    // at 20 dB down, a level of 0.1, the tolerance is 6e-7. The slope is printed
                    // as stored and bent into a curve by the oracle: 0.5 gives curve 1, a straight
                    // line, and 0.25 gives 49.
                    std::snprintf(line, sizeof line, " %.9g:%.9g:%.9g", e.time[i], e.level[i], e.slope[i]);
                    out << line;
                }
            } else {
                // The oracle expects the word "flex" first after "env", so any other envelope type
                // is reported as a problem, with its number in the text.
                out << " env type " << e.type;
            }
        } else {
            out << " env -";
        }
        // The path comes last because the oracle takes all that follows " file " as the path,
        // which lets it contain spaces. It opens that file and compares a digest of each channel
        // with the bank's sample data, so a zone that plays the wrong sample matches nothing.
        out << " file " << sample.filePath.ToNativeText() << "\n";
    }
}

// The reader of the bank and the comparison. Lines of the dump: "zone
// <preset number among those written> ...", as DumpZones writes them.
const char* const ZoneOracle = R"py(
import hashlib, math, os, struct, sys
import numpy, soundfile
sys.path.insert(0, os.path.join(')py" VANTREL_SOURCE_DIR R"py(', 'tests/support'))
from stored_ratio import stored_ratio
from sf_modulators import filter_on, zone_modulators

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
pmod = records(b'pmod', 10, '<HHhHH') if b'pmod' in pdta else []
imod = records(b'imod', 10, '<HHhHH') if b'imod' in pdta else []
shdr = records(b'shdr', 46, '<20sIIIIIBbHH')

# SoundFont 2.04, section 8.1: defaults and ranges of the generators used.
DEFAULT = {8: 13500, 33: -12000, 34: -12000, 35: -12000, 36: -12000, 38: -12000, 46: -1, 56: 100, 58: -1}
RANGE = {7: (-12000, 12000), 8: (1500, 13500), 11: (-12000, 12000), 17: (-500, 500), 31: (-1200, 1200),
         32: (-1200, 1200), 33: (-12000, 5000), 34: (-12000, 8000), 35: (-12000, 5000), 36: (-12000, 8000),
         37: (0, 1440), 38: (-12000, 8000), 39: (-1200, 1200), 40: (-1200, 1200), 48: (0, 1440), 51: (-120, 120),
         52: (-99, 99), 56: (0, 1200)}
NOT_IN_PRESETS = {0, 1, 2, 3, 4, 12, 45, 50, 46, 47, 54, 57, 58, 53, 43, 44}

# A zone: its generators and its modulators.
def zones(headers, bag_index, bags, gens, mods, item):
    return [(gens[bags[b][0]:bags[b + 1][0]], mods[bags[b][1]:bags[b + 1][1]])
            for b in range(headers[item][bag_index], headers[item + 1][bag_index])]

def split(zs, terminal):
    glob = zs[0] if zs and (not zs[0][0] or zs[0][0][-1][0] != terminal) else ([], [])
    return glob, [z for z in zs if z[0] and z[0][-1][0] == terminal]

def span(zone, op):
    for o, amount in zone:
        if o == op:
            return amount & 0xFF, (amount >> 8) & 0xFF
    return 0, 127

# The module's volume envelope, a flexible envelope, as its own law states
# it (independently of the writer): a point's slope p gives its curve c =
# (1/q - 1)^2, q = 2 p^2 up to p = 0.5, else p (4 - 2p) - 1 (p = 0 is 0.5, p
# held to 0.001..0.999); times under 1 ms are 1 ms, levels nearer 0 than
# 1e-12 are 1e-12. Once per chunk of 32 samples the value steps by V <- V m
# + a: the segment into a point of time t, level T and curve c from V takes
# n = round(t rate / 32 - carry) chunks (the carry kept from segment to
# segment; at least one) with m = c^(1/n), a = (T - V c)(1 - m) / (1 - c), or
# the straight step (T - V) / n for a curve within 1e-5 of 1. A first point
# longer than 100 ms is led into by 5 ms at the start value. The segment
# after the loop end (the release) runs what remains from V of a full swing
# down from 1.05 (up from -1.05) in its time: the share (T - V) / (T - A) of
# it for a curve of 1 or more, else 1 - ln(1 + (V - A)(c - 1) / (T - A)) / ln
# c. After the loop end the envelope heads for the point after the loop
# start; a note-off lets the running segment take one more step and sets
# out on the release from the value reached.
RATE = 44100.0
CHUNK = 32 / RATE

def point_curve(p):
    p = 0.5 if p == 0 else min(max(p, 0.001), 0.999)
    q = 2 * p * p if p <= 0.5 else p * (4 - 2 * p) - 1
    return (1 / q - 1) ** 2

class Flex:
    def __init__(self, release_end, loop_start, loop_end, points):
        self.points = [(max(ms, 1.0) / 1000.0, 1e-12 if abs(level) < 1e-12 else level, point_curve(slope))
                       for ms, level, slope in points[:release_end + 1]]
        self.loop_start, self.loop_end = loop_start, loop_end

    def segment(self, k, v):
        # (chunks, m, a, next point) of the segment set up for point k from v.
        i = max(k, 0)
        t, target, c = self.points[i]
        start = self.points[i - 1 if i > 0 else -1][1]
        if k < 0 and t > 0.1:
            target, c, t, i = start, 1.0, 0.005, -1
        elif i == self.loop_end + 1:
            if v == target:
                t = 0.0
            else:
                swing = 1.05 if v > target else -1.05
                if c >= 1:
                    t *= (target - v) / (target - swing)
                else:
                    t *= 1 - math.log(1 + (v - swing) * (c - 1) / (target - swing)) / math.log(c)
        x = max(t * RATE / 32 - self.carry, 0.0)
        n = int(x + 0.5)
        self.carry = n - x
        n = max(n, 1)
        if abs(c - 1) < 1e-5:
            m, a = 1.0, (target - v) / n
        else:
            m = c ** (1.0 / n)
            a = (target - v * c) * (1 - m) / (1 - c)
        nxt = self.loop_start + 1 if i == self.loop_end else i + 1
        return n, m, a, nxt

    @staticmethod
    def after(v, m, a, j):
        # The value j steps into a segment from v.
        return v + j * a if m == 1.0 else a / (1 - m) + (v - a / (1 - m)) * m ** j

    def note(self, off, probes):
        # A note released after chunk off: the values after the chunks in
        # probes (below off), the value the release sets out from and its
        # segment (n, m, a).
        self.carry = 0.0
        v = self.points[-1][1]
        n, m, a, nxt = self.segment(-1, v)
        at, values = 0, {}
        while True:
            for j in probes:
                if at < j <= at + n and j not in values:
                    values[j] = self.after(v, m, a, j - at)
            if off + 1 <= at + n:
                v = self.after(v, m, a, off + 1 - at)
                break
            v, at = self.after(v, m, a, n), at + n
            if nxt > len(self.points) - 1:
                break
            if nxt == self.loop_end and abs(v - self.points[nxt][1]) <= 1e-9 * abs(v):
                # Held at the loop end's level until the note-off.
                for j in probes:
                    values.setdefault(j, v)
                break
            n, m, a, nxt = self.segment(nxt, v)
        return values, v, self.segment(self.loop_end + 1, v)[:3]

    @staticmethod
    def fall_seconds(v, release, decibels):
        # Seconds after the release sets out until it is that many dB below v.
        n, m, a = release
        goal = v * 10 ** (-decibels / 20)
        if m == 1.0:
            j = math.ceil((goal - v) / a) if a < 0 else n + 1
        else:
            x = a / (1 - m)
            j = math.ceil(math.log((goal - x) / (v - x)) / math.log(m)) if goal > x else n + 1
        return (min(j, n) + 1) * CHUNK

# The bank's envelope, as SoundFont 2.04 states it: silent over the delay, a
# straight rise in amplitude over the attack, the hold, then falling straight
# in decibels, 100 dB per decay time to the sustain, and after a note-off
# 100 dB per release time (from full level or from where it is).
def bank_level(e, t):
    delay, attack, hold, decay, sustain_db, release = e
    if t < delay:
        return 0.0
    if t < delay + attack:
        return (t - delay) / attack
    if t < delay + attack + hold:
        return 1.0
    return 10 ** (-min(100.0 * (t - delay - attack - hold) / decay, sustain_db) / 20)

def envelope_problems(e, flex):
    delay, attack, hold, decay, sustain_db, release = e
    # A delay of a millisecond or less (the default, 2^-10 s, among them)
    # may play as none, as it does in players whose envelopes step by more
    # than that: fluidsynth's by 64 samples, the module's by 32.
    timings = [e, (0.0,) + e[1:]] if 0 < delay <= 0.001 else [e]
    out = []
    decay_start = delay + attack + hold
    held = decay_start + decay * sustain_db / 100.0 + 0.05
    # The attack's middle (in amplitude) and the decay's (in dB), each
    # within a chunk and a half of the bank's curve (a carry and the chunk's
    # end), and the sustain level within the written text's last digit.
    probes = {'sustain': (held - CHUNK, 5e-7 + 1e-6 * 10 ** (-sustain_db / 20), False)}
    if attack > 4 * CHUNK:
        probes['attack'] = (delay + attack / 2, 0.005 + 1.5 * CHUNK / attack, False)
    if decay * sustain_db / 100.0 > 4 * CHUNK:
        probes['decay'] = (decay_start + decay * sustain_db / 200.0, 0.01 + 1.5 * CHUNK * 100 / decay, True)
    chunks = {name: round(t / CHUNK) for name, (t, _, _) in probes.items()}
    values, v, segment = flex.note(round(held / CHUNK), set(chunks.values()))
    for name, (t, tolerance, decibels) in probes.items():
        got = values.get(chunks[name], -1.0)
        wants = [bank_level(timing, chunks[name] * CHUNK) for timing in timings]
        if decibels:
            got, wants = 20 * math.log10(max(got, 1e-30)), [20 * math.log10(w) for w in wants]
        if min(abs(got - want) for want in wants) > tolerance:
            out.append('%s %.6g, the bank %.6g at %.4f s' % (name, got, wants[0], t))
    # Releases from full level (in the hold), from 10 dB down in the decay
    # and from the sustain: straight in decibels, from full level with the
    # bank's times; from a level L dB down, what remains of a fall from full
    # runs steeper, after (1 - L / 200) of the bank's times. Only levels above
    # the bank's silence, 100 dB down, are compared.
    releases = [(sustain_db, v, segment)]
    if hold > 4 * CHUNK:
        releases.append((0.0,) + flex.note(round((decay_start - hold / 2) / CHUNK), set())[1:])
    if sustain_db > 10 and decay * 0.1 > 4 * CHUNK:
        releases.append((10.0,) + flex.note(round((decay_start + decay * 0.1) / CHUNK), set())[1:])
    for start_db, start, release_segment in releases:
        for drop in (20, 40, 60):
            if start_db + drop > 100:
                continue
            bank = drop / 100.0 * release
            ratio = flex.fall_seconds(start, release_segment, drop) / bank
            low, high = 1 - (start_db + 1) / 200 - 0.02, 1.02
            # The release sets out a chunk after the note-off and falls in
            # chunk-long steps.
            slack = 2.5 * CHUNK / bank
            if not low - slack <= ratio <= high + slack:
                out.append("release from %.1f dB to %d dB down after %.4g of the bank's %.4g s" % (
                    -start_db, drop, ratio, bank))
    return out

def writer_db(db):
    # The writer's decibels (a gain of 2 ^ (dB / 6)), clamped to -36.
    w = max(db * 6.0 / (20 * math.log10(2)), -36.0)
    return w * 20 * math.log10(2) / 6.0

expected = []  # per preset with zones: list of zone dicts
for p in range(len(phdr) - 1):
    (pglobal, pglobal_mods), pzones = split(zones(phdr, 3, pbag, pgen, pmod, p), 41)
    layers = [[] for _ in range(16)]
    out = []
    for pz, pz_mods in pzones:
        added = {op: a for op, a in pglobal if op not in NOT_IN_PRESETS}
        added.update({op: a for op, a in pz if op not in NOT_IN_PRESETS})
        pk, pv = span(pz, 43), span(pz, 44)
        (iglobal, iglobal_mods), izones = split(zones(inst, 1, ibag, igen, imod, pz[-1][1] & 0xFFFF), 53)
        for iz, iz_mods in izones:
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
            angle = (g(17) + 500) / 1000.0 * math.pi / 2
            left, right = math.cos(angle), math.sin(angle)
            louder = max(left, right)
            zone = {
                'keys': k, 'vels': (max(v[0], 1), v[1]), 'pitch': root * 100 - (g(51) * 100 + g(52) + corr),
                'loop': loop, 'rate': rate, 'sample': s, 'frames': s1 - s0, 'left': kind == 4,
                'atten_db': -0.4 * g(48) / 10.0,
                'pan_db': 20 * math.log10(louder),
                'balance': round((1 - left / louder if right >= left else right / louder - 1) * 127) / 127.0,
                # Delay, attack, hold, decay, sustain (dB down, 100 the
                # bank's silence) and release.
                'env': tuple(2 ** (g(op) / 1200.0) for op in (33, 34, 35, 36)) + (min(g(37), 1000) / 10.0,
                                                                                   2 ** (g(38) / 1200.0))}
            # Section 8.1.2: scaleTuning is the pitch in cents per key, the
            # root key sounding at the root's pitch. The module's zones follow
            # the keys a semitone apart or not at all, so a zone of any other
            # scale but 0 comes as one zone per key q, sounding (q - root) x
            # scale cents from the root's pitch: its pitch line (the key
            # that sounds the sample as recorded, in cents) is q x 100 less
            # that less the bank's tuning.
            # Section 8.1.2 too: keynumToVolEnvHold and -Decay (39, 40) add
            # (60 - key) x their value to the hold's and the decay's
            # timecents for the key played (keynum, 46, where it is fixed),
            # held to the times' limits; the modulation envelope's (31, 32)
            # do so where the envelope moves the pitch (7) or a filter's
            # cutoff (11, the filter on below 13500, or at 13500 where
            # something moves the cutoff down). Such a zone comes as one zone
            # per key, each with its key's times.
            filtered = filter_on(g(8), g(11), g(10), zone_modulators(iglobal_mods, iz_mods, pglobal_mods, pz_mods))
            modenv = g(7) != 0 or (filtered and g(11) != 0)
            bykey = g(39) != 0 or g(40) != 0 or (modenv and (g(31) != 0 or g(32) != 0))
            def timed(q):
                played = g(46) if g(46) >= 0 else q
                env = list(zone['env'])
                for at, op, per_key, (lo, hi) in ((2, 35, 39, RANGE[35]), (3, 36, 40, RANGE[36])):
                    env[at] = 2 ** (min(max(g(op) + (60 - played) * g(per_key), lo), hi) / 1200.0)
                return dict(zone, keys=(q, q), env=tuple(env))
            scale = g(56)
            if scale in (0, 100) and not bykey:
                out.append(zone)
            elif scale in (0, 100):
                for q in range(k[0], k[1] + 1):
                    out.append(timed(q))
            else:
                for q in range(k[0], k[1] + 1):
                    out.append(dict(timed(q), pitch=q * 100 - (q - root) * scale - (g(51) * 100 + g(52) + corr)))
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
    env = line[line.index(' env ') + 5:line.index(' file ')].split()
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
    if env[0] != 'flex':
        problem('preset %d zone %s %s: no flexible volume envelope (%s)' % (preset, keys, vels, ' '.join(env)))
        continue
    flex = Flex(int(env[1]), int(env[2]), int(env[3]), [tuple(float(x) for x in p.split(':')) for p in env[4:]])
    for text in envelope_problems(z['env'], flex):
        problem('preset %d zone %s %s: %s' % (preset, keys, vels, text))
for preset, pool in loaded.items():
    for z in pool:
        problem('preset %d: zone %s %s of the bank not loaded' % (preset, z['keys'], z['vels']))
print('checked %d presets, %d zones, %d sample files, %d problems' % (len(loaded), seen, len(files), len(problems)))
)py";

// One bank to check. Both texts are plain pointers and must outlive the test run, as string
// literals do.
struct BankCase {
    // Becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores and must differ between the cases.
    const char* name;
    // Is pasted between single quotes into the python program, so it must contain neither a quote
    // nor a backslash.
    const char* bank;
};

// Needs no set-up of its own: the scratch folder, the players and the dump are locals of the test
// body and go away with it.
class ConvertedBankZones : public ::testing::TestWithParam<BankCase> {};

// Converts the bank once, loads each instrument file into an engine of its own and dumps its zones
// to a text file, then lets the python oracle read the bank independently and compare the two.
// Problems are gathered rather than stopping at the first, so one run shows how far a fault
// reaches.
TEST_P(ConvertedBankZones, EveryInstrumentLoadsWithTheBanksZones)
{
    const BankCase& c = GetParam();
    // Ends the test at once, since without the bank no later step has anything to work on.
    ASSERT_TRUE(std::filesystem::exists(c.bank)) << "scripts/setup installs it";
    // Must live until the oracle has run: the python program opens the dump and also the extracted
    // samples that the dump names.
    ScratchFolder folder;
    const ConvertedBank bank = ConvertBank(c.bank, folder.Path());
    // The oracle judges the presets that occur in the dump, so an empty dump would end in "0
    // problems". This lower bound keeps a conversion that wrote few or no instruments from
    // passing.
    ASSERT_GT(bank.instruments.size(), 100u);

    shownMessages.clear();
    // From here to the reset below, only checks that let the test go on may be used: an ASSERT
    // that fails in between would return with this presenter still installed.
    OV::GP::SetMessagePresenter(&RecordMessage);
    const std::string dump = folder / "zones.txt";
    {
        // The inner block closes the stream, so the whole dump is on disk before python opens it.
        std::ofstream out(dump);
        // This is a running number, not the bank's own preset number. The oracle likewise numbers
        // the presets that yield at least one zone: if the second of three has none, the third is
        // number 1 on both sides.
        int32_t preset = 0;
        for (const std::string& file : bank.instruments) {
            // A new engine for each file keeps the zones and groups of one instrument out of the
            // next one's dump. The oracle steps its envelopes at 44100 too, in chunks of 32 /
            // 44100 s or about 0.73 ms, so the two rates should be changed together.
            ConvertedPlayer player(44100);
            // A failed load is recorded and the loop goes on. Address 0 is program 0 of rack slot
            // 0, the slot that is asked for its instrument next.
            EXPECT_EQ(player.Load(0, file), PatchLoaded) << file;
            if (const Instrument* instrument = player.engine->rack.GetInstrument(0))
                DumpZones(out, preset, *instrument);
            else
                ADD_FAILURE() << file << ": no instrument";
            // Counts files that failed to load as well; otherwise all later instruments would be
            // compared with the wrong preset of the bank.
            ++preset;
        }
    }
    // Takes the recording function out again, so messages in later tests of this process do not
    // end up in this list.
    OV::GP::SetMessagePresenter(nullptr);
    // Any message fails the test, even where the load itself answered PatchLoaded.
    for (const std::string& message : shownMessages)
        ADD_FAILURE() << message;

    // The arguments are set by a line put before the oracle, which reads the bank and the dump
    // from sys.argv[1:3] as a script started with arguments would.
    const std::string report = RunPython("import sys\nsys.argv = ['oracle', '" + std::string(c.bank) + "', '" + dump +
                                         "']\n" + ZoneOracle);
    // The comma and space belong to the search: "10 problems" also contains "0 problems", but not
    // ", 0 problems". A python error before the summary leaves the text out, so that fails too.
    // The report lists the first 20 problems and the total.
    EXPECT_NE(report.find(", 0 problems"), std::string::npos) << report;
    // When the summary is absent, rfind gives npos, which substr would answer with an exception.
    // Taking the smaller of it and the report's length prints an empty text instead.
    std::cout << c.name << ": " << report.substr(std::min(report.rfind("checked"), report.size()));
}

// A further bank needs a line here with its own name. It must convert to more than 100 instruments
// to pass the test's lower bound.
INSTANTIATE_TEST_SUITE_P(Banks, ConvertedBankZones,
                         ::testing::Values(BankCase{"FluidR3", "/usr/share/sounds/sf2/FluidR3_GM.sf2"},
                                           BankCase{"TimGM6mb", "/usr/share/sounds/sf2/TimGM6mb.sf2"}),
                         [](const ::testing::TestParamInfo<BankCase>& info) { return std::string(info.param.name); });

} // namespace
