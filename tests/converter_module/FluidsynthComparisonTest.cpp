// FluidR3_GM converted by the built converter library and played by the
// engine, against fluidsynth rendering the bank itself (reverb and chorus
// off, the same rate, the same notes made with mido): at 44.1 and 48 kHz,
// onsets within 64 frames once a global offset is taken out, held pitches
// of a piano and an organ within 2 cents on keys 36 to 96, the level of
// both channels within 2 dB once fluidsynth's own gain (0.2) is taken out,
// the times from note-off to 20, 40 and 60 dB down within 25 %, and
// 8-second notes of strings, organ, choir and flute without a
// discontinuity. TimGM6mb's standard kit, whose zones filter most of its
// sounds, at the level of fluidsynth's drum channel, note by note.
#include "tests/converter_module/ConvertedBank.h"

#include "formats/PatchFileLoading.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

struct HeldNote {
    int32_t key;
    double on, off;
};

struct RenderCase {
    const char* name;
    const char* instrument; // the converted file's name
    int32_t program;
    // What is measured: pitch, onset, level and release of every note, or
    // discontinuities in the held note.
    bool notes;
    std::vector<HeldNote> held;
};

constexpr int32_t Velocity = 100;

// Each release has 2 seconds to itself, time enough to fall 60 dB.
const std::vector<HeldNote> Scale = {{36, 0.5, 2.0}, {48, 4.0, 5.5}, {60, 7.5, 9.0},
                                     {72, 11.0, 12.5}, {84, 14.5, 16.0}, {96, 18.0, 19.5}};
const std::vector<HeldNote> LongNote = {{60, 0.5, 8.5}};

const RenderCase Cases[] = {
    {"piano", "Yamaha Grand Piano.vqi", 0, true, Scale},
    {"organ", "Church Organ.vqi", 19, true, Scale},
    {"strings", "Strings.vqi", 48, false, LongNote},
    {"organ-held", "Church Organ.vqi", 19, false, LongNote},
    {"choir", "Ahh Choir.vqi", 52, false, LongNote},
    {"flute", "Flute.vqi", 73, false, LongNote},
};

constexpr double TailSeconds = 2.0;

// Reads the manifest (one line per render: name, rate, program, what to
// measure, the module's render as raw little-endian float pairs, then the
// notes as key:on:off), makes the MIDI file of each render with mido,
// renders it with fluidsynth and compares. Prints each problem and a
// closing count.
const char* const FluidsynthComparison = R"py(
import math, subprocess, sys
import mido, numpy, soundfile
from scipy import signal

manifest, folder, bank = sys.argv[1:4]
GAIN = 0.2
problems = []
def problem(text):
    print(text)
    problems.append(text)

def midi_file(path, program, notes):
    song = mido.MidiFile(ticks_per_beat=480)  # 120 bpm: 960 ticks a second
    track = mido.MidiTrack()
    song.tracks.append(track)
    events = [(0, mido.Message('control_change', control=7, value=127)),
              (0, mido.Message('control_change', control=11, value=127)),
              (0, mido.Message('program_change', program=program))]
    for key, on, off in notes:
        events.append((round(on * 960), mido.Message('note_on', note=key, velocity=VELOCITY)))
        events.append((round(off * 960), mido.Message('note_off', note=key, velocity=0)))
    events.sort(key=lambda e: e[0])
    now = 0
    for tick, message in events:
        track.append(message.copy(time=tick - now))
        now = tick
    song.save(path)

def rises(x, a, b):
    # Where the level climbs: the rise of the log of a 64-frame RMS, which
    # a new note makes and the tail of an earlier one does not.
    s = x[a:b].sum(axis=1)
    level = numpy.sqrt(numpy.convolve(s ** 2, numpy.ones(64) / 64, mode='same')) + 1e-6
    return numpy.maximum(numpy.diff(numpy.log(level)), 0)

def lag(fluid, module, start, rate):
    # The shift of the module's onset from fluidsynth's that lines up the
    # rises of the two around the note's start.
    a, b, most = start - int(0.05 * rate), start + int(0.3 * rate), 512
    rf, rm = rises(fluid, a, b), rises(module, a - most, b + most)
    return max(range(-most, most + 1), key=lambda k: float(numpy.dot(rf, rm[most + k:most + k + len(rf)])))

def partial(x, rate, f):
    spectrum = numpy.abs(numpy.fft.rfft(x * numpy.hanning(len(x)), 1 << 19))
    step = rate / (1 << 19)
    lo = int(f * 0.97 / step)
    k = lo + int(numpy.argmax(spectrum[lo:int(f * 1.03 / step) + 1]))
    a, b, c = numpy.log(spectrum[k - 1:k + 2] + 1e-30)
    return (k + 0.5 * (a - c) / (a - 2 * b + c)) * step, spectrum[k]

def db(x):
    return 20 * numpy.log10(numpy.sqrt(numpy.mean(x ** 2, axis=0)) + 1e-30)

def release(x, off, end, rate, decibels):
    # From the note-off until that many dB below the level just before it,
    # before the frame end; the samples' DC (which holds a tail up) left out.
    # None when the level never gets there.
    s = signal.sosfiltfilt(signal.butter(2, 20, 'highpass', fs=rate, output='sos'), x[:end].sum(axis=1))
    w = int(0.005 * rate)
    level = numpy.sqrt(numpy.convolve(s ** 2, numpy.ones(w) / w, mode='same'))
    before = numpy.sqrt(numpy.mean(s[off - int(0.03 * rate):off] ** 2))
    below = numpy.nonzero(level[off:] < before * 10 ** (-decibels / 20))[0]
    return below[0] / rate if len(below) else None

def clicks(x):
    # A second difference far above its neighbourhood's: a step or a spike
    # the waveform does not make.
    count = 0
    for channel in range(x.shape[1]):
        s = x[:, channel]
        d = s[2:] - 2 * s[1:-1] + s[:-2]
        n = 1024
        k = len(d) // n
        blocks = numpy.abs(d[:k * n]).reshape(k, n)
        rms = numpy.sqrt(numpy.mean(blocks ** 2, axis=1))
        local = numpy.array([numpy.median(rms[max(i - 4, 0):i + 5]) for i in range(k)])
        count += int(numpy.sum(blocks.max(axis=1) > 12 * local + 1e-5))
    return count

renders = 0
for line in open(manifest).read().splitlines():
    f = line.split()
    name, rate, program, kind, module_file = f[0], int(f[1]), int(f[2]), f[3], f[4]
    notes = [(int(k), float(a), float(b)) for k, a, b in (n.split(':') for n in f[5:])]
    tag = '%s at %d Hz' % (name, rate)
    song, fluid_file = '%s/%s-%d.mid' % (folder, name, rate), '%s/%s-%d.wav' % (folder, name, rate)
    midi_file(song, program, notes)
    subprocess.run(['fluidsynth', '-n', '-i', '-q', '-R', '0', '-C', '0', '-r', str(rate), '-T', 'wav',
                    '-O', 'float', '-F', fluid_file, bank, song], check=True, capture_output=True)
    fluid = soundfile.read(fluid_file, always_2d=True)[0] / GAIN
    module = numpy.fromfile(module_file, '<f4').reshape(-1, 2).astype(numpy.float64)
    n = min(len(fluid), len(module))
    fluid, module = fluid[:n], module[:n]
    renders += 1
    if kind == 'held':
        for key, on, off in notes:
            a, b = int((on + 0.5) * rate), int((off - 0.1) * rate)
            c = clicks(module[a:b])
            if c or clicks(fluid[a:b]):
                problem('%s: key %d has %d discontinuities (fluidsynth %d)' % (tag, key, c, clicks(fluid[a:b])))
            print('%s: key %d held %.1f s, %d discontinuities, level %+.2f %+.2f dB' % (
                (tag, key, off - on, c) + tuple(db(module[a:b]) - db(fluid[a:b]))))
        continue
    worst = {'onset': 0, 'cents': 0.0, 'level': 0.0, 'release': {20: [], 40: [], 60: []}}
    lags = [lag(fluid, module, int(on * rate), rate) for _, on, _ in notes]
    offset = int(numpy.median(lags))
    for n, ((key, on, off), shift) in enumerate(zip(notes, lags)):
        where = '%s, key %d' % (tag, key)
        worst['onset'] = max(worst['onset'], abs(shift - offset))
        if abs(shift - offset) > 64:
            problem('%s: onset %+d frames from fluidsynth\'s after the offset %d' % (where, shift - offset, offset))
        m = int(on * rate)
        g = m - shift
        length = int((off - on) * rate)
        a, b = int(0.3 * rate), length - int(0.05 * rate)
        xf, xm = fluid[g + a:g + b].sum(axis=1), module[m + a:m + b].sum(axis=1)
        f0 = 440 * 2 ** ((key - 69) / 12)
        harmonic = max((h for h in range(1, 9) if h * f0 * 1.03 < rate / 2), key=lambda h: partial(xf, rate, h * f0)[1])
        cents = 1200 * math.log2(partial(xm, rate, harmonic * f0)[0] / partial(xf, rate, harmonic * f0)[0])
        worst['cents'] = max(worst['cents'], abs(cents))
        if abs(cents) > 2:
            problem('%s: pitch %+.2f cents from fluidsynth\'s' % (where, cents))
        level = db(module[m + int(0.05 * rate):m + length]) - db(fluid[g + int(0.05 * rate):g + length])
        worst['level'] = max(worst['level'], max(abs(level)))
        for side, difference in zip('LR', level):
            if abs(difference) > 2:
                problem('%s: level %s %+.2f dB from fluidsynth\'s' % (where, side, difference))
        # Up to the next note's onset.
        end = int(notes[n + 1][1] * rate) if n + 1 < len(notes) else len(module)
        for decibels in (20, 40, 60):
            tf = release(fluid, g + length, end - shift, rate, decibels)
            tm = release(module, m + length, end, rate, decibels)
            if tf is None or tm is None:
                problem('%s: %d dB down not reached before the next note (module %s, fluidsynth %s)' % (
                    where, decibels, tm, tf))
                continue
            worst['release'][decibels].append(tm / tf)
            if not 0.75 <= tm / tf <= 1.25:
                problem('%s: %d dB down %.3f s after the note-off, fluidsynth %.3f s' % (where, decibels, tm, tf))
    print('%s: onsets within %d frames (offset %d), pitch within %.2f cents, level within %.2f dB, release to %s '
          'of fluidsynth\'s' % (tag, worst['onset'], offset, worst['cents'], worst['level'], ', '.join(
              '-%d dB %.2f..%.2f' % (d, min(r), max(r)) for d, r in worst['release'].items() if r)))
print('compared %d renders, %d problems' % (renders, len(problems)))
)py";

TEST(FluidsynthComparison, ConvertedInstrumentsSoundLikeTheBank)
{
    const std::string bank = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
    ASSERT_TRUE(std::filesystem::exists(bank)) << "scripts/setup installs it";
    ScratchFolder folder;
    const ConvertedBank converted = ConvertBank(bank, folder.Path());
    ASSERT_FALSE(converted.instruments.empty());
    auto fileOf = [&](const std::string& name) {
        for (const std::string& file : converted.instruments)
            if (std::filesystem::path(file).filename() == name)
                return file;
        return std::string();
    };

    std::ofstream manifest(folder / "manifest.txt");
    for (int32_t rate : {44100, 48000}) {
        for (const RenderCase& c : Cases) {
            const std::string file = fileOf(c.instrument);
            ASSERT_FALSE(file.empty()) << c.instrument;
            ConvertedPlayer player(rate);
            ASSERT_EQ(player.Load(0, file), PatchLoaded) << file;
            std::vector<ConvertedMidiEvent> events;
            double end = 0.0;
            for (const HeldNote& note : c.held) {
                events.push_back({int64_t(note.on * rate), 0x90, uint8_t(note.key), uint8_t(Velocity)});
                events.push_back({int64_t(note.off * rate), 0x80, uint8_t(note.key), 0});
                end = std::max(end, note.off + TailSeconds);
            }
            const std::vector<float> audio = player.Play(events, int64_t(end * rate));
            const std::string render = folder / (std::string(c.name) + "-" + std::to_string(rate) + ".f32");
            WriteBytes(render, std::string(reinterpret_cast<const char*>(audio.data()), audio.size() * sizeof(float)));
            manifest << c.name << " " << rate << " " << c.program << " " << (c.notes ? "notes" : "held") << " "
                     << render;
            for (const HeldNote& note : c.held)
                manifest << " " << note.key << ":" << note.on << ":" << note.off;
            manifest << "\n";
        }
    }
    manifest.close();
    const std::string report =
        RunPython("import sys\nVELOCITY = " + std::to_string(Velocity) + "\nsys.argv = ['compare', '" +
                  (folder / "manifest.txt") + "', '" + folder.Path() + "', '" + bank + "']\n" + FluidsynthComparison);
    EXPECT_NE(report.find(", 0 problems"), std::string::npos) << report;
    std::cout << report;
}

// Every key of the kit, struck at the velocity songs use, on the drum
// channel of fluidsynth and on the converted kit: each note's first quarter
// second (onset and body, where a filter's velocity modulation shows) at the
// same level, both outputs' power taken together (the module's pan law is its
// own), within the 2 dB the instruments above keep. The standard's default
// modulator of velocity to cutoff (linear, negative, 2400 cents, no amount
// source) is one that fluidsynth leaves out; it plays it from a zone's own
// modulator list, so it renders a copy of the bank with that modulator
// added to every instrument zone.
//
// fluidsynth starts a voice from silence, its attack (the kit's is 1 ms)
// rising over its first 64 frames, only in a voice slot that has not played
// before; a slot that has starts its next voice at full level from the first
// frame, whatever played there, on any channel, after a reset and in a later
// file of the same run. In one run every key after the first would lose its
// attack, which the clicks of the kit (a few milliseconds long) are made of.
// Each key is the first note of a run of its own on the bank's copy, at its
// time in the sequence and lasting the whole sequence, and the runs are
// added up: fluidsynth mixes its voices by adding them, reverb and chorus
// off.
const char* const KitComparison = R"py(
import os, struct, subprocess, sys, threading
from concurrent.futures import ThreadPoolExecutor
import mido, numpy, soundfile

module_file, folder, bank, first, last, spacing, length = sys.argv[1:8]
first, last, spacing, length = int(first), int(last), float(spacing), float(length)

VELOCITY_TO_CUTOFF = struct.pack('<HHhHH', 0x0102, 8, -2400, 0, 0)

def chunks(data, start, end):
    while start + 8 <= end:
        size = struct.unpack_from('<I', data, start + 4)[0]
        yield data[start:start + 4], start + 8, size
        start += 8 + size + (size & 1)

def chunk(tag, body):
    return tag + struct.pack('<I', len(body)) + body + b'\0' * (len(body) & 1)

def with_velocity_to_cutoff(source, target):
    # Every instrument zone that plays a sample (not a global zone) gets
    # the modulator after its own; the bags' modulator indexes follow.
    data = open(source, 'rb').read()
    lists = []
    for tag, at, size in chunks(data, 12, len(data)):
        if tag == b'LIST' and data[at:at + 4] == b'pdta':
            pdta = {t: data[a:a + s] for t, a, s in chunks(data, at + 4, at + size)}
            order = [t for t, _, _ in chunks(data, at + 4, at + size)]
            bags = [struct.unpack_from('<HH', pdta[b'ibag'], i) for i in range(0, len(pdta[b'ibag']), 4)]
            gens = [struct.unpack_from('<HH', pdta[b'igen'], i)[0] for i in range(0, len(pdta[b'igen']), 4)]
            mods = [pdta[b'imod'][i:i + 10] for i in range(0, len(pdta[b'imod']), 10)]
            ibag, imod = b'', b''
            count = 0
            for (gen, mod), (next_gen, next_mod) in zip(bags, bags[1:]):
                ibag += struct.pack('<HH', gen, count)
                zone = mods[mod:next_mod] + ([VELOCITY_TO_CUTOFF] if 53 in gens[gen:next_gen] else [])
                imod += b''.join(zone)
                count += len(zone)
            pdta[b'ibag'] = ibag + struct.pack('<HH', bags[-1][0], count)
            pdta[b'imod'] = imod + b'\0' * 10
            lists.append(chunk(b'LIST', b'pdta' + b''.join(chunk(t, pdta[t]) for t in order)))
        else:
            lists.append(data[at - 8:at + size + (size & 1)])
    body = b'sfbk' + b''.join(lists)
    open(target, 'wb').write(b'RIFF' + struct.pack('<I', len(body)) + body)
    return target

bank = with_velocity_to_cutoff(bank, folder + '/bank.sf2')
keys = range(first, last + 1)
end = 0.5 + (len(keys) - 1) * spacing + length
fluid = numpy.zeros((0, 2))
adding = threading.Lock()

def add_fluid_key(i):
    global fluid
    key = keys[i]
    on = 0.5 + i * spacing
    song = mido.MidiFile(ticks_per_beat=480)  # 120 bpm: 960 ticks a second
    track = mido.MidiTrack()
    song.tracks.append(track)
    expression = mido.Message('control_change', channel=9, control=11, value=127)
    events = [(0, mido.Message('control_change', channel=9, control=7, value=127)), (0, expression),
              (round(on * 960), mido.Message('note_on', channel=9, note=key, velocity=VELOCITY)),
              (round((on + length) * 960), mido.Message('note_off', channel=9, note=key, velocity=0)),
              (round(end * 960), expression)]
    now = 0
    for tick, message in events:
        track.append(message.copy(time=tick - now))
        now = tick
    name = '%s/kit-%d' % (folder, key)
    song.save(name + '.mid')
    subprocess.run(['fluidsynth', '-n', '-i', '-q', '-R', '0', '-C', '0', '-r', '44100', '-T', 'wav', '-O', 'float',
                    '-F', name + '.wav', bank, name + '.mid'], check=True, capture_output=True)
    run = soundfile.read(name + '.wav', always_2d=True)[0]
    os.remove(name + '.wav')
    with adding:
        if len(run) > len(fluid):
            fluid = numpy.vstack([fluid, numpy.zeros((len(run) - len(fluid), 2))])
        fluid[:len(run)] += run

with ThreadPoolExecutor(min(4, os.cpu_count() or 1)) as pool:
    list(pool.map(add_fluid_key, range(len(keys))))
fluid /= 0.2
module = numpy.fromfile(module_file, '<f4').reshape(-1, 2).astype(numpy.float64)
problems = 0
for i, key in enumerate(keys):
    a = int((0.5 + i * spacing) * 44100)
    b = a + int(0.25 * 44100)
    level = 10 * numpy.log10(numpy.mean(module[a:b] ** 2) / numpy.mean(fluid[a:b] ** 2))
    far = abs(level) > 2
    problems += far
    print('key %d: level %+.2f dB from fluidsynth\'s%s' % (key, level, ' (beyond 2 dB)' if far else ''))
print('compared %d notes, %d problems' % (len(keys), problems))
)py";

TEST(FluidsynthComparison, ConvertedKitPlaysAtTheBanksLevel)
{
    const std::string bank = "/usr/share/sounds/sf2/TimGM6mb.sf2";
    ASSERT_TRUE(std::filesystem::exists(bank)) << "scripts/setup installs it";
    std::string kit;
    for (const std::string& file : ConvertShared(bank, "TimGM6mb").current.instruments)
        if (std::filesystem::path(file).stem() == "Standard")
            kit = file;
    ASSERT_FALSE(kit.empty()) << "the standard kit was not converted";

    constexpr int32_t Rate = 44100, FirstKey = 27, LastKey = 87;
    constexpr double Spacing = 0.8, Length = 0.25;
    ConvertedPlayer player(Rate);
    ASSERT_EQ(player.Load(0, kit), PatchLoaded) << kit;
    std::vector<ConvertedMidiEvent> events;
    for (int32_t key = FirstKey; key <= LastKey; ++key) {
        const double on = 0.5 + (key - FirstKey) * Spacing;
        events.push_back({int64_t(on * Rate), 0x90, uint8_t(key), uint8_t(Velocity)});
        events.push_back({int64_t((on + Length) * Rate), 0x80, uint8_t(key), 0});
    }
    const std::vector<float> audio = player.Play(events, int64_t((0.5 + (LastKey - FirstKey + 1) * Spacing) * Rate));
    ScratchFolder folder;
    const std::string render = folder / "kit.f32";
    WriteBytes(render, std::string(reinterpret_cast<const char*>(audio.data()), audio.size() * sizeof(float)));
    const std::string report = RunPython(
        "import sys\nVELOCITY = " + std::to_string(Velocity) + "\nsys.argv = ['kit', '" + render + "', '" +
        folder.Path() + "', '" + bank + "', '" + std::to_string(FirstKey) + "', '" + std::to_string(LastKey) +
        "', '" + std::to_string(Spacing) + "', '" + std::to_string(Length) + "']\n" + KitComparison);
    EXPECT_NE(report.find(", 0 problems"), std::string::npos) << report;
    std::cout << report;
}

} // namespace
