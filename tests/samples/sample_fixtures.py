# Builds sample files that sox cannot make (odd chunks, short chunks, sizes
# past the end, markers with padded names, SND files) field by field with
# struct, for the sample reader tests.
import struct

PCM_GUID = struct.pack('<IHH', 1, 0, 0x10) + bytes([0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71])
FLOAT_GUID = struct.pack('<IHH', 3, 0, 0x10) + bytes([0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71])
PCM_GUID_BIG = bytes([0, 0, 0, 1, 0, 0, 0, 0x10, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71])


def chunk(cid, body, size=None, pad=True):
    data = cid + struct.pack('<I', len(body) if size is None else size) + body
    if pad and len(body) % 2:
        data += b'\0'
    return data


def fmt(channels, bits, tag=1, rate=44100, guid=None, length=None):
    align = channels * bits // 8
    body = struct.pack('<HHIIHH', tag, channels, rate, (rate * align) & 0xFFFFFFFF, align, bits)
    if tag == 0xFFFE:
        body += struct.pack('<HHI', 22, bits, 0) + (guid or PCM_GUID)
    if length is not None:
        body = (body + bytes(64))[:length]
    return chunk(b'fmt ', body)


def smpl(loops, note=0, declared=None, length=None):
    body = struct.pack('<9I', 0, 0, 22675, note, 0, 0, 0, len(loops) if declared is None else declared, 0)
    for start, end, count in loops:
        body += struct.pack('<6I', 0, 0, start, end, 0, count)
    if length is not None:
        body = body[:length]
    return chunk(b'smpl', body)


def riff(chunks, size=None):
    body = b'WAVE' + b''.join(chunks)
    return b'RIFF' + struct.pack('<I', len(body) if size is None else size) + body


def pcm16(frames, channels, seed=1):
    # A deterministic full-range pattern.
    values = [((i * 7919 + seed * 104729) % 65536) - 32768 for i in range(frames * channels)]
    return struct.pack('<%dh' % len(values), *values)


def write(path, data):
    with open(path, 'wb') as f:
        f.write(data)


def extended(value):
    # An 80-bit IEEE extended number, big-endian.
    import math
    if value == 0:
        return bytes(10)
    sign = 0x8000 if value < 0 else 0
    mantissa, exponent = math.frexp(abs(value))
    exponent += 16382
    mantissa = int(mantissa * (1 << 64))
    return struct.pack('>HQ', sign | exponent, mantissa)


def achunk(cid, body, size=None, pad=True):
    data = cid + struct.pack('>I', len(body) if size is None else size) + body
    if pad and len(body) % 2:
        data += b'\0'
    return data


def comm(channels, frames, bits, rate=44100, raw_rate=None, length=None):
    body = struct.pack('>hIh', channels, frames, bits) + (raw_rate if raw_rate is not None else extended(rate))
    if length is not None:
        body = body[:length]
    return achunk(b'COMM', body)


def ssnd(data, offset=0):
    return achunk(b'SSND', struct.pack('>II', offset, 0) + bytes(offset) + data)


def inst(base_note, sustain=(0, 0, 0), release=(0, 0, 0), length=None):
    body = struct.pack('>bbbbbbh', base_note, 0, 0, 127, 1, 127, 0) + struct.pack('>hhh', *sustain) + \
        struct.pack('>hhh', *release)
    if length is not None:
        body = body[:length]
    return achunk(b'INST', body)


def mark(markers, layout='even'):
    # layout: 'even' pads each name to an even length as the format asks,
    # 'packed' leaves no pad, 'every' puts one pad byte after every name.
    body = struct.pack('>h', len(markers))
    for mid, position, name in markers:
        body += struct.pack('>hIB', mid, position, len(name)) + name
        if layout == 'every' or (layout == 'even' and (len(name) + 1) % 2):
            body += b'\0'
    return achunk(b'MARK', body)


def aiff(chunks, form=b'AIFF', size=None):
    body = form + b''.join(chunks)
    return b'FORM' + struct.pack('>I', len(body) if size is None else size) + body


def snd(data, stereo=0, start=0, end=None, loop_end=0, loop_length=0, loop_on=0, rate=44100, tune=0,
        lead=b''):
    channels = stereo + 1
    frames = len(data) // (2 * channels) if end is None else end - start
    header = bytes(20) + struct.pack('<bBiiiiBBH', tune, stereo, start, loop_end, start + frames if end is None else end,
                                     loop_length, loop_on, 0, rate)
    assert len(header) == 42
    return header + lead + data
