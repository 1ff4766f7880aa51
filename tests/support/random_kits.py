"""Writes drum-sampler kits of seeded random attributes for the tests that
load them: status bits, routings in random attribute orders, envelopes,
pitch, loops, fx loops and velocity layers, each kit as "drums.kit" in a
folder of its own with its samples (made by sox) in "drums Samples".
The same seed gives the same kits, so a model of the import and a second
reader of the kits can be held to one set.
"""
import os
import random
import subprocess
import wave

# The samples every kit's layers choose from, by file name: sine tones of
# three lengths and pitches.
SAMPLE_SECONDS = ('0.01', '0.02', '0.05')


def write_samples(folder):
    """Writes the shared samples into folder; answers their frames by name."""
    os.makedirs(folder, exist_ok=True)
    frames = {}
    for i, seconds in enumerate(SAMPLE_SECONDS):
        name = 's%d.wav' % i
        path = os.path.join(folder, name)
        subprocess.run(['sox', '-n', '-r', '44100', '-b', '16', '-c', '1', path, 'synth', seconds, 'sine',
                        str(300 + 100 * i)], check=True)
        with wave.open(path) as w:
            frames[name] = w.getnframes()
    return frames


def random_slot(rng, position, sample_names):
    """One slot: its attributes (name, text) in a random order, its layers
    (file, low velocity, high velocity, layer volume text) and the index its
    element carries (which the import does not read)."""
    attrs = []
    if rng.random() < 0.7:
        attrs.append(('label', rng.choice(['kick', 'snare', 'hat%d' % position])))
    for name, lo, hi in [('rootKey', 0, 127), ('lowKey', 0, 127), ('highKey', 0, 127), ('muteGroup', -3, 70),
                         ('sstart', 0, 400), ('fxstart', -20, 800), ('fxlength', 0, 900), ('fxcount', 0, 200),
                         ('vattack', -10, 140), ('vhold', -10, 140), ('vdecay', 0, 140), ('vsustain', 0, 127),
                         ('vrelease', 0, 140), ('pdecay1', -5, 140), ('pdecay2', 0, 140), ('midiChannel', -3, 20)]:
        if rng.random() < 0.5:
            attrs.append((name, str(rng.randint(lo, hi))))
    for name, lo, hi in [('volume', 0, 2), ('pan', 0, 1), ('pitch', 0.5, 2), ('pbreak', -0.5, 9), ('pamount', 0, 9),
                         ('waveshaper', 0, 8), ('bitreduction', 0, 24)]:
        if rng.random() < 0.5:
            attrs.append((name, '%.4f' % rng.uniform(lo, hi)))
    for n in range(6):
        if rng.random() < 0.6:
            attrs.append(('modSrc%d' % n, str(rng.randint(0, 5))))
        if rng.random() < 0.6:
            attrs.append(('modDest%d' % n, str(rng.randint(-1, 19))))
        if rng.random() < 0.4:
            attrs.append(('modAmt%d' % n, str(rng.randint(-100, 100))))
    for _ in range(rng.randint(0, 2)):
        attrs.append(('status', str(rng.getrandbits(13))))
    if rng.random() < 0.3:
        attrs.append(('output', '2'))
    rng.shuffle(attrs)
    if not attrs:
        attrs.append(('output', '1'))
    layers = []
    for _ in range(rng.randint(1, 3)):
        lo = rng.randint(0, 127)
        layers.append((rng.choice(sample_names), lo, rng.randint(lo, 127), '%.3f' % rng.uniform(0, 1.5)))
    return attrs, layers, rng.randint(0, 3)


def kit_text(slots):
    """The kit's text."""
    text = '<?xml version="1.0"?>\n<PercivoPatch name="drums" version="3.3">\n'
    for attrs, layers, index in slots:
        text += '<SampleSlot index="%d"' % index + ''.join(' %s="%s"' % a for a in attrs) + '>\n'
        text += ''.join('<Sample file="%s" lowVelo="%d" highVelo="%d" layerVolume="%s"/>\n' % l for l in layers)
        text += '</SampleSlot>\n'
    return text + '</PercivoPatch>\n'


def write_kits(folder, count, seed=58):
    """Writes count kits as folder/k<n>/drums.kit, each with its sample
    folder linked to one shared set. Answers the samples' frames by name
    and, for each kit, its slots as random_slot gives them."""
    rng = random.Random(seed)
    shared = os.path.join(folder, 'shared')
    frames = write_samples(shared)
    kits = []
    for k in range(count):
        slots = [random_slot(rng, s, list(frames)) for s in range(rng.randint(1, 4))]
        text = kit_text(slots)
        kit_folder = os.path.join(folder, 'k%d' % k)
        os.makedirs(kit_folder)
        os.symlink(shared, os.path.join(kit_folder, 'drums Samples'))
        with open(os.path.join(kit_folder, 'drums.kit'), 'w') as f:
            f.write(text)
        kits.append([(attrs, layers) for attrs, layers, _ in slots])
    return frames, kits
