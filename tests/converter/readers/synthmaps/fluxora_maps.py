"""Sample maps of the modular synthesizer, written byte by byte from the
format's description, and a model of how each entry becomes a zone.

An entry is a dict:
  folder, name       the sample reference (None folder: length 0)
  data               numpy float32 array (frames, channels) for an embedded
                     entry; absent for an external one
  layout             0: channels stored one after the other; 1: interleaved
  rate, bloop        sample rate; (loop start, loop end, root key) of the block
  one_frame_channels a one-frame entry's stated channel count
  p                  the parameter block's fields (see TAGGED and PLAIN);
                     in a map with the magic, plain=True writes them by
                     the plain layout (a block without the tag)
  size               a block size stored in place of the true one
"""
import os
import struct
import subprocess

import numpy as np

# Offsets of the tagged parameter block (92-byte form); the 88-byte form
# has every field after the tag 4 bytes earlier.
TAGGED = dict(low=12, high=16, lowvel=20, highvel=24, root=28, keyoffset=32, pan=44, start=48, frames=52,
              reverse=56, loops=60, alt=64, rel=68, loopstart=72, loopend=76)
# The 64-byte block of maps without the magic.
PLAIN = dict(low=0, root=4, pan=20, reverse=32, loops=36, alt=40, rel=44, loopstart=48, loopend=52)
FLOATS = ('pan',)


def win(os_path):
    return 'C:' + os_path.replace('/', '\\')


def unwin(path):
    return path[2:].replace('\\', '/') if path.startswith('C:') else path


def sox_sample(path, frames, rate=44100):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    subprocess.run(['sox', '-r', str(rate), '-n', '-b', '16', '-c', '1', path, 'synth', '%ds' % frames, 'sine', '440',
                    'vol', '0.5'], check=True)


class Writer:
    def __init__(self, big):
        self.e = '>' if big else '<'

    def i32(self, v):
        return struct.pack(self.e + 'i', v) if v < 2 ** 31 else struct.pack(self.e + 'I', v)

    def f32(self, v):
        return struct.pack(self.e + 'f', v)

    def ref(self, folder, name, value=7):
        f = (folder or '').encode('cp1252')
        n = (name or '').encode('cp1252')
        return self.i32(len(f)) + f + self.i32(len(n)) + n + self.i32(value)


def block(w, e):
    data = np.asarray(e['data'], dtype=np.float32)
    frames, channels = data.shape
    if frames == 1:
        values = data[:1, 0]
        channels = e.get('one_frame_channels', channels)
    elif e.get('layout', 1) == 0:
        values = data.T.reshape(-1)
    else:
        values = data.reshape(-1)
    loopstart, loopend, root = e.get('bloop', (0, 0, 60))
    body = (w.i32(frames) + w.i32(channels) + w.i32(e.get('rate', 44100)) + w.i32(e.get('layout', 1)) + bytes(8) +
            values.astype(w.e + 'f4').tobytes() + w.i32(loopstart) + w.i32(loopend) + w.i32(root) + w.i32(0))
    return body


def params(w, e, magic, short):
    p = e.get('p', {})
    size = (88 if short else 92) if magic else 64
    out = bytearray(size)
    if magic and not p.get('plain'):
        table, shift = TAGGED, 4 if short else 0
        out[0:4] = p.get('tag', b'entr')
    else:
        table, shift = PLAIN, 0
    for field, offset in table.items():
        if field in p:
            at = offset - shift
            out[at:at + 4] = w.f32(p[field]) if field in FLOATS else w.i32(p[field])
    return bytes(out)


def write_map(entries, magic=True, big=False, version=426, count=None, order=None, header_ref=('', 'head.wav')):
    """The bytes of a map of the entries."""
    w = Writer(big)
    short = magic and big and version < 355
    if order is None:
        order = b'\x00\x00\x00\x01' if big else b'\x02\x00\x00\x00'
    n = len(entries) if count is None else count
    out = bytearray(order + w.i32(version))
    if magic:
        out += b'OVMapFile' + w.ref(*header_ref) + bytes(24 if version >= 426 else 20) + w.i32(n)
    else:
        out += w.i32(n) + bytes(12) + w.ref(*header_ref)
    for e in entries:
        out += w.ref(e.get('folder'), e.get('name'))
        if 'data' in e:
            b = block(w, e)
            out += w.i32(e.get('size', len(b))) + b
        else:
            out += w.i32(0)
        out += params(w, e, magic, short)
    return bytes(out)


def pcm16(data):
    """numpy's saturating conversion of full-scale floats, channels
    interleaved; a one-frame entry keeps its first value only."""
    data = np.asarray(data, dtype=np.float32)
    if data.shape[0] == 1:
        data = data[:1, :1]
    scaled = np.trunc(np.nan_to_num(data.astype(np.float64) * 32768.0))
    return np.clip(scaled, -32768, 32767).astype(np.int16)


# ---------------------------------------------------------------- the model

class Zone:
    FIELDS = ['lowKey', 'highKey', 'lowVelocity', 'highVelocity', 'rootKey', 'zonePan', 'sampleStart', 'sampleEnd',
              'reverse', 'loopCount', 'loopMode', 'loopOn', 'loopStart', 'loopEnd', 'coarseTune', 'fineTune',
              'fadeLowVelo', 'fadeHighVelo', 'ampAttack', 'ampDecay', 'ampSustain', 'ampRelease', 'oneShot']

    def __init__(self):
        self.v = dict(lowKey=0, highKey=127, lowVelocity=0, highVelocity=127, rootKey=60, zonePan=0, sampleStart=0,
                      sampleEnd=0, reverse=0, loopCount=0, loopMode=0, loopOn=0, loopStart=0, loopEnd=0,
                      coarseTune=0, fineTune=0, fadeLowVelo=0, fadeHighVelo=0, ampAttack=0, ampDecay=0.5,
                      ampSustain=127, ampRelease=0.3, oneShot=0)
        self.file = ''

    def lines(self):
        return ['%s %s' % (f, repr(float(self.v[f])) if isinstance(self.v[f], float) else self.v[f])
                for f in self.FIELDS] + ['file ' + self.file]


def trunc_pan(p):
    p = max(-1.0, min(1.0, float(np.float32(p))))
    return int(np.trunc(np.float32(p) * np.float32(127.0)))


def loop_mode(p):
    return 6 if p.get('alt', 0) == 1 else 3 if p.get('rel', 0) == 1 else 2


def named_path(e, default_folder):
    """The path a reference names, as an OS path."""
    if not e.get('name'):
        return ''
    folder = e.get('folder') or win(default_folder)
    return unwin(folder.rstrip('\\') + '\\' + e['name'])


def is_tagged(e, magic):
    """Whether the entry's block starts with the tag "entr"."""
    p = e.get('p', {})
    return magic and not p.get('plain') and p.get('tag', b'entr') == b'entr'


def plain_fields(e, magic, big, version):
    """The fields of the entry's block read by the plain layout."""
    w = Writer(big)
    pb = params(w, e, magic, magic and big and version < 355)
    return {k: struct.unpack(w.e + ('f' if k in FLOATS else 'i'), pb[o:o + 4])[0] for k, o in PLAIN.items()}


def sample_loop(e, magic=True, big=False, version=426):
    """What the sample file written for an embedded entry says of its pitch
    and loop, from the parameter block as the mapping reads it: the root key
    (60 for 0), the loop count held to 0..1 and the loop points (None
    without a loop)."""
    f = e.get('p', {}) if is_tagged(e, magic) else plain_fields(e, magic, big, version)
    loops = min(max(f.get('loops', 0), 0), 1)
    points = (f.get('loopstart', 0), f.get('loopend', 0)) if loops else None
    return (f.get('root', 0) or 60) & 0xFF, loops, points


def chunks(data, big):
    """The chunks of a RIFF or FORM file as (tag, body) pairs."""
    at, e = 12, '>' if big else '<'
    while at + 8 <= len(data):
        size = struct.unpack(e + 'I', data[at + 4:at + 8])[0]
        yield data[at:at + 4], data[at + 8:at + 8 + size]
        at += 8 + size + (size & 1)


def wav_loop(path):
    """Unity note, loop count and first loop's points of a WAV's smpl chunk."""
    body = dict(chunks(open(path, 'rb').read(), False)).get(b'smpl')
    if body is None:
        return None
    unity, loops = struct.unpack('<I', body[12:16])[0], struct.unpack('<I', body[28:32])[0]
    return unity, loops, struct.unpack('<II', body[44:52]) if loops else None


def aiff_loop(path):
    """Base note, sustain-loop play mode and the sustain loop's marker
    positions of an AIFF's INST and MARK chunks."""
    found = dict(chunks(open(path, 'rb').read(), True))
    inst = found.get(b'INST')
    if inst is None:
        return None
    mode, begin, end = struct.unpack('>hhh', inst[8:14])
    markers, mark = {}, found.get(b'MARK', b'\0\0')
    at = 2
    for _ in range(struct.unpack('>H', mark[:2])[0]):
        ident, position, length = struct.unpack('>hIB', mark[at:at + 7])
        markers[ident] = position
        at += 7 + length + (1 - length % 2)
    # A marker lies before the frame of its position: the loop's last frame
    # is the one before its end marker.
    last = markers.get(end) - 1 if markers.get(end) is not None else None
    return inst[0], mode, (markers.get(begin), last) if mode else None


def map_zone(e, i, entries, magic=True, big=False, version=426, default_folder='', settled=''):
    """The zone of entry i: settled is the file the extraction settled for it
    (the written sample, or where an external one was found)."""
    z = Zone()
    v = z.v
    p = e.get('p', {})
    if 'data' in e:
        named = named_path(e, default_folder)
        z.file = win(named) if named and os.path.exists(named) else settled
        data = np.asarray(e['data'])
        frames = data.shape[0]
        loopstart, loopend, root = e.get('bloop', (0, 0, 60))
        v.update(sampleEnd=frames, sampleStart=0, loopStart=loopstart, loopEnd=loopend, rootKey=root)
    else:
        z.file = settled
    if is_tagged(e, magic):
        off = p.get('keyoffset', 0)
        v.update(lowKey=p.get('low', 0) + off, highKey=p.get('high', 0) + off, lowVelocity=p.get('lowvel', 0),
                 highVelocity=p.get('highvel', 0), rootKey=p.get('root', 0), zonePan=trunc_pan(p.get('pan', 0.0)),
                 sampleStart=p.get('start', 0), sampleEnd=p.get('frames', 0), reverse=p.get('reverse', 0),
                 loopCount=p.get('loops', 0), loopMode=loop_mode(p), loopStart=p.get('loopstart', 0),
                 loopEnd=p.get('loopend', 0))
    else:
        # A block without the tag is read by the plain layout, whatever
        # the map.
        w = Writer(big)
        pb = params(w, e, magic, magic and big and version < 355)
        if magic:
            # The keys of the tagged form, at their 92-byte offsets.
            low, high = struct.unpack(w.e + 'ii', pb[12:20])
        else:
            low = p.get('low', 0)
            high = entries[i + 1].get('p', {}).get('low', 0) - 1 if i + 1 < len(entries) else 127
        q = plain_fields(e, magic, big, version)
        v.update(rootKey=q['root'], zonePan=trunc_pan(q['pan']), reverse=q['reverse'], loopCount=q['loops'],
                 loopMode=loop_mode(q), loopStart=q['loopstart'], loopEnd=q['loopend'], lowKey=low, highKey=high)
    # The map names the loop's last frame; a sample other than a WAV file
    # ends its loop at the frame after (a zone without a sample keeps the
    # last frame).
    last_frame_form = not z.file or z.file.lower().endswith('.wav')
    if not last_frame_form:
        v['loopEnd'] += 1
    # The clean-up after mapping: a loop of one frame or none is no loop,
    # with any kind of sample.
    if v['loopCount'] > 0:
        if v['loopEnd'] - v['loopStart'] + (1 if last_frame_form else 0) <= 1:
            v.update(loopMode=0, loopOn=0, loopStart=0)
            if v['sampleEnd'] > 0:
                v['loopEnd'] = v['sampleEnd'] - 1
        else:
            v['loopOn'] = 1
    return z


# ------------------------------------------------------- the written patches

def patch_text(patch):
    import zlib
    return zlib.decompress(open(patch, 'rb').read()[170:])


def check_patch(patch):
    """xmllint's complaints about a written patch, and its root."""
    import xml.etree.ElementTree as ET
    text = patch_text(patch)
    xml = patch + '.xml'
    open(xml, 'wb').write(text)
    lint = subprocess.run(['xmllint', '--noout', xml], capture_output=True, text=True)
    if lint.returncode != 0 or lint.stderr:
        print('xmllint:', lint.stderr[:400])
    return ET.fromstring(text)


# ------------------------------------------------------------ test entries

FORMS = [('le-426', True, False, 426), ('be-426', True, True, 426), ('be-355', True, True, 355),
         ('be-354', True, True, 354), ('le-354', True, False, 354), ('plain-le', False, False, 300),
         ('plain-be', False, True, 300)]


def tone(rng, frames, channels, peak=1.2):
    return rng.uniform(-peak, peak, (frames, channels)).astype(np.float32)


def mapping_entries(folder):
    """Entries that spread the mapping's cases over one map: a kept sample
    file, a missing one, planar and interleaved stereo, a one-frame entry,
    external entries, a block without the tag and a reference without a
    folder to a file beside the map."""
    rng = np.random.default_rng(7)
    sox_sample(folder + '/lib/kept.wav', 500)
    sox_sample(folder + '/ext/outside.wav', 300)
    sox_sample(folder + '/near.wav', 200)
    return [
        dict(folder=win(folder + '/lib/'), name='kept.wav', data=tone(rng, 50, 1), bloop=(5, 40, 62),
             p=dict(low=36, high=47, keyoffset=12, lowvel=1, highvel=100, root=61, pan=0.5, start=3, frames=48,
                    reverse=1, loops=1, alt=1, rel=1, loopstart=10, loopend=40)),
        dict(folder=None, name='gone.wav', data=tone(rng, 40, 2), layout=0, bloop=(0, 0, 64),
             p=dict(low=48, high=59, pan=-1.0, loops=0, rel=1, loopstart=2, loopend=9, root=50, highvel=127,
                    frames=40)),
        dict(folder='C:\\nonexistent-map\\', name='inter.aif', data=tone(rng, 30, 2), layout=1, bloop=(3, 20, 70),
             p=dict(low=60, high=71, pan=0.25, loops=1, loopstart=4, loopend=4, frames=30, root=66, highvel=127)),
        dict(folder=None, name='', data=tone(rng, 1, 2), one_frame_channels=2, bloop=(0, 0, 72),
             p=dict(low=72, high=83, root=72, highvel=127, frames=1)),
        dict(folder=win(folder + '/ext/'), name='outside.wav',
             p=dict(low=84, high=95, root=90, highvel=127, loops=1, loopstart=10, loopend=200, rel=1)),
        dict(folder=win(folder + '/ext/'), name='outside.wav',
             p=dict(tag=b'none', low=96, root=99, pan=-0.5, reverse=1, loops=1, alt=1, loopstart=3, loopend=30)),
        dict(folder=None, name='near.wav', data=tone(rng, 20, 1), bloop=(2, 15, 80),
             p=dict(low=110, high=127, root=100, highvel=127, frames=20)),
    ]
