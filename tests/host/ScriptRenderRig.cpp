/*
 * Builds a python program around a test's body, runs it and hands back what it prints. The
 * program's fixed part writes songs, has one tool make each job's multi and the host render it,
 * and offers comparisons that append to a shared list of faults. A song has 22050 ticks a beat at
 * 500000 microseconds a beat, thus 44100 ticks a second, which is what makes a tick a frame.
 * Within a frame, note-offs and controllers sort before note-ons, so a key can end and start again
 * on the same frame.
 */
#include "tests/host/ScriptRenderRig.h"

#include "tests/host/HostTestSupport.h"
#include "tests/support/ExternalTools.h"

#include <filesystem>

namespace script_render_rig {

// The songs and the renderer, in python: one MIDI tick is one frame at
// 44100 Hz, so every event lands on the frame it names. The notes are
// (key, velocity, on frame, off frame or None) on one channel.
const char* const Rig = R"(
import math, os, subprocess
import numpy as np, soundfile as sf, mido
RATE = 44100
NOTES = [(60, 100, 2205, 13230), (64, 30, 15000, 25000), (67, 90, 27000, 40000), (55, 20, 42000, 52000)]
END = 66150
def ticks(us):
    return math.trunc(us * 0.000001 * 1024 * RATE)
def song(name, notes, channel=0, off_velocity=64, controls=(), end=END):
    # controls: (frame, controller, value) on the same channel.
    events = [(at, 0, mido.Message('control_change', channel=channel, control=c, value=v)) for at, c, v in controls]
    for key, velocity, on, off in notes:
        events.append((on, 1, mido.Message('note_on', channel=channel, note=key, velocity=velocity)))
        if off is not None:
            events.append((off, 0, mido.Message('note_off', channel=channel, note=key, velocity=off_velocity)))
    events.sort(key=lambda e: (e[0], e[1]))
    f = mido.MidiFile(ticks_per_beat=22050)
    track = mido.MidiTrack(); f.tracks.append(track)
    track.append(mido.MetaMessage('set_tempo', tempo=500000, time=0))
    now = 0
    for at, _, message in events:
        track.append(message.copy(time=at - now)); now = at
    # Every song lasts as long, so that renders of the same sound match.
    track.append(mido.MetaMessage('end_of_track', time=end - now))
    path = os.path.join(FOLDER, name + '.mid')
    f.save(path)
    return path
def render_all(jobs, host_options=()):
    # jobs: name -> (song, instrument script, multi script[, settings of
    # the first instrument, one a line]); the renders run side by side,
    # each host given the options.
    def run_all(commands):
        for process in [subprocess.Popen(c) for c in commands]:
            if process.wait() != 0: raise RuntimeError('failed: %s' % process.args)
    makes, hosts = [], []
    for name, (song_path, *texts) in jobs.items():
        install = os.path.join(FOLDER, name)
        os.makedirs(os.path.join(install, 'default'))
        scripts = []
        for i, text in enumerate(texts):
            path = '-'
            if text:
                path = os.path.join(install, 'input%d.txt' % i)
                open(path, 'w').write(text)
            scripts.append(path)
        makes.append([SINES, os.path.join(install, 'default', 'vantrel_def.vqm')] + scripts)
        hosts.append([HOST, '--quiet', *host_options, '--install-dir', install, song_path,
                      os.path.join(install, 'out.wav')])
    run_all(makes)
    run_all(hosts)
    return {name: sf.read(os.path.join(FOLDER, name, 'out.wav'), dtype='float32')[0] for name in jobs}
bad = []
def same(what, a, b):
    if a.shape != b.shape:
        bad.append('%s: %s frames, %s expected' % (what, a.shape, b.shape))
    elif not np.array_equal(a, b):
        d = np.argwhere(a != b)[0]
        bad.append('%s: first difference at frame %d: %r, %r expected' % (what, d[0], a[tuple(d)], b[tuple(d)]))
def on_note(body):
    return 'on note\n' + body + '\nend on\n'
def tone(part, hz):
    # The amplitude of a sine of hz in the left channel of the part.
    x = part[:, 0].astype(np.float64)
    w = np.hanning(len(x))
    t = np.arange(len(x)) / RATE
    return 2 * abs(np.sum(x * w * np.exp(-2j * np.pi * hz * t))) / np.sum(w)
def hz_of(key, root):
    # The sine sounds 441 Hz at its root key.
    return 441.0 * 2 ** ((key - root) / 12)
)";

// The paths come first, then the rig, then the body, because the body calls the rig's functions
// and these read the paths. The last line prints ok only if the list of faults is still empty, so
// a body reports by appending to bad and must leave it a list. The body has to end in a newline,
// as the print is appended directly to it.
std::string Program(const std::string& folder, const std::string& body)
{
    // The path macro is a string literal that joins its neighbours at compile time; the leading
    // std::string makes the rest ordinary string concatenation.
    return std::string("FOLDER = '") + folder + "'\nSINES = '" VANTREL_SCRIPTED_SINES_PATH "'\nHOST = '" +
           HostProgram() + "'\n" + Rig + body + "print('; '.join(bad) if bad else 'ok')\n";
}

} // namespace script_render_rig

// A failing tool makes render_all raise, which ends the program before its last print, so the
// answer then lacks the ok that callers compare with. render_all waits for every multi to be made
// before it starts the hosts that load them. It creates a folder for each job and raises if that
// exists, so a body can't render two jobs of one name.
std::string MeasureScriptRender(const std::string& name, const std::string& body)
{
    const std::string folder = TestFolder(name);
    const std::string report = RunPython(script_render_rig::Program(folder, body));
    // The report is already held as text, so the songs and renders can go, whether the test passed
    // or not.
    std::filesystem::remove_all(folder);
    return report;
}

