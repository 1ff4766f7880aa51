// The scripts the engine writes from an instrument's settings, heard in
// vhost's renders: the first instrument of the sine multi takes the settings
// (pedal mode, transposition, standard controllers, groups of sines at
// different roots with release triggers and start criteria), and the render
// is held against the render of the song that mido changed the way the
// setting should (note-offs moved, keys transposed), or measured note by
// note for which group's sine sounds.
#include "tests/host/ScriptRenderRig.h"

#include <gtest/gtest.h>

#include <string>

namespace system_script_render_test {

// The pedal holds the note-offs that come while it is down until it is
// released; with the controller-only pedal mode it holds nothing. The
// instrument's transposition sounds as mido's.
TEST(SystemScriptRender, PedalAndTranspositionSoundAsTheChangedSongs)
{
    EXPECT_EQ("ok\n", MeasureScriptRender("system_render_pedal", R"(
DOWN, UP = 10000, 26000
PEDAL = [(DOWN, 64, 127), (UP, 64, 0)]
base = song('base', NOTES)
pedalled = song('pedalled', NOTES, controls=PEDAL)
held = [(k, v, a, UP if DOWN <= b < UP else b) for k, v, a, b in NOTES]
if held == NOTES: raise RuntimeError('the pedal holds no note')
jobs = {
    'plain': (base, '', ''),
    'pedal': (pedalled, '', ''),
    'held': (song('held', held), '', ''),
    'controller_only': (pedalled, '', '', 'cc64Mode 3\n'),
}
for t in (7, -3):
    jobs['transpose%d' % t] = (base, '', '', 'transpose %d\n' % t)
    jobs['transposed%d' % t] = (song('transposed%d' % t, [(k + t, v, a, b) for k, v, a, b in NOTES]), '', '')
r = render_all(jobs)
if np.max(np.abs(r['plain'])) < 0.1: bad.append('the song is silent')
same('sustain pedal', r['pedal'], r['held'])
same('pedal of cc64Mode 3', r['controller_only'], r['plain'])
for t in (7, -3):
    same('transpose %d' % t, r['transpose%d' % t], r['transposed%d' % t])
)"));
}

// CC10 pans the instrument by its factor (the balance law of the slot's
// pan); CC123 ends every note where it comes, CC120 fades them out in 10 ms
// and leaves silence.
TEST(SystemScriptRender, StandardControllersPanAndSilenceTheNotes)
{
    EXPECT_EQ("ok\n", MeasureScriptRender("system_render_controllers", R"(
CHORD = [(60, 100, 2205, 60000), (64, 90, 5000, 60000), (67, 80, 8000, 60000)]
OFF = 30000
PANS = (0, 32, 64, 127)
jobs = {'pan%d' % c: (song('pan%d' % c, NOTES, controls=[(0, 10, c)]), '', '', 'useStdCC_7_10 1\n') for c in PANS}
jobs['plain'] = (song('base', NOTES), '', '')
jobs['chord'] = (song('chord', CHORD), '', '')
for c in (120, 123):
    jobs['cc%d' % c] = (song('cc%d' % c, CHORD, controls=[(OFF, c, 0)]), '', '', 'useStdCC_120_123 1\n')
jobs['ended'] = (song('ended', [(k, v, a, OFF) for k, v, a, b in CHORD]), '', '')
r = render_all(jobs)
for c in PANS:
    p = c * 7874 / 500000.0 - 1
    want = r['plain'] * np.array([1 - min(max(p, 0), 1), min(max(p + 1, 0), 1)], dtype=np.float32)
    if r['pan%d' % c].shape != want.shape or np.max(np.abs(r['pan%d' % c] - want)) > 1e-6:
        bad.append('CC10 of %d does not pan by the balance law' % c)
same('CC123', r['cc123'], r['ended'])
faded, chord = r['cc120'], r['chord']
same('before CC120', faded[:OFF], chord[:OFF])
if np.max(np.abs(faded[OFF:OFF + 100])) < 0.05: bad.append('CC120 cuts the notes without a fade')
if np.max(np.abs(faded[OFF + 441 + 64:])) != 0: bad.append('the notes sound after the fade of CC120')
)"));
}

// Groups of sines at different roots, one group a note: which one sounds is
// read from the render by each root's frequency.
TEST(SystemScriptRender, GroupsSoundByTheirReleaseTriggersAndStartCriteria)
{
    EXPECT_EQ("ok\n", MeasureScriptRender("system_render_groups", R"(
ROOTS = (69, 57, 64)
def group(root, low=0, looped=1, release=0, mono=0, mode=0, a=0, b=0):
    return 'group %d %d %d %d %d %d %d %d\n' % (root, low, looped, release, mono, mode, a, b)
def sounding(part, key):
    # The roots whose sine sounds in the part: above a tenth of the loudest.
    levels = [tone(part, hz_of(key, root)) for root in ROOTS]
    return {root for root, level in zip(ROOTS, levels) if level > 0.1 * max(max(levels), 0.05)}
def expect(what, part, key, roots):
    heard = sounding(part, key)
    if heard != set(roots): bad.append('%s: roots %s sound, %s expected' % (what, sorted(heard), sorted(roots)))

# Release triggering: the looped group 0 while the key is held, the release
# group's sample (root 57: half a second at key 69) from each note-off. A
# monophonic release group's sample stops at the next note of its key.
RELEASED = [(69, 100, 2205, 10000), (69, 100, 15000, 25000), (69, 100, 52000, 60000)]
SAMPLE = 22050
# Round robin and random: one note after the other on key 69.
STEPS = [(69, 100, 3500 * i + 300, 3500 * i + 3300) for i in range(45)]
# Key switch: keys 24 and 25 select groups 0 and 1, whose zones start at 36;
# 25 is the default.
SWITCHED = [(69, 100, 2000, 8000), (24, 100, 8500, 9500), (69, 100, 10000, 16000), (72, 100, 17000, 23000),
            (25, 100, 23500, 24500), (69, 100, 25000, 31000)]
r = render_all({
    'release': (song('released', RELEASED, end=90000), '', '',
                group(69) + group(57, looped=0, release=1)),
    'mono': (song('released', RELEASED, end=90000), '', '',
             group(69) + group(57, looped=0, release=1, mono=1)),
    'round_robin': (song('steps', STEPS, end=160000), '', '',
                    ''.join(group(root, mode=3, a=i) for i, root in enumerate(ROOTS))),
    'random': (song('steps', STEPS, end=160000), '', '', ''.join(group(root, mode=4) for root in ROOTS)),
    'key_switch': (song('switched', SWITCHED, end=35000), '', '',
                   'defaultKeyKeySwitch 25\n' + group(69, 36, mode=1, a=24, b=24) + group(57, 36, mode=1, a=25, b=25)),
})
M = 300
for name in ('release', 'mono'):
    x = r[name]
    for i, (k, v, a, b) in enumerate(RELEASED):
        expect('%s: note %d held' % (name, i), x[a + M:b - M], k, [69] + ([57] if name == 'release' and i == 1 else []))
    expect('%s: after note 0' % name, x[10000 + M:15000 - M], 69, [57])
    expect('%s: after note 1' % name, x[25000 + M:25000 + SAMPLE - M], 69, [57])
    expect('%s: after note 2' % name, x[60000 + M:60000 + SAMPLE - M], 69, [57])
    for s, e in ((25000 + SAMPLE + M, 52000), (60000 + SAMPLE + M, 90000)):
        if np.max(np.abs(x[s:e])) != 0: bad.append('%s: sound at frame %d after the release sample' % (name, s))
used = set()
for i, (k, v, a, b) in enumerate(STEPS):
    expect('round robin: note %d' % i, r['round_robin'][a + M:b - M], k, [ROOTS[i % 3]])
    heard = sounding(r['random'][a + M:b - M], k)
    if len(heard) != 1: bad.append('random: note %d sounds roots %s' % (i, sorted(heard)))
    used |= heard
if used != set(ROOTS): bad.append('random: roots %s used, all of %s expected' % (sorted(used), ROOTS))
for (k, v, a, b), roots in zip(SWITCHED, ([57], [], [69], [69], [], [57])):
    part = r['key_switch'][a + M:b - M]
    if not roots:
        if np.max(np.abs(part)) != 0: bad.append('key switch %d sounds' % k)
    else:
        expect('key switch: key %d at %d' % (k, a), part, k, roots)
)"));
}

} // namespace system_script_render_test
