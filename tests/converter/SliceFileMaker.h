#pragma once
// A python maker of sliced loops around sox-made audio: ACID WAV files
// ("strc" slice records, "acid" tempo), Apple Loops AIFF files ("trns"
// transients, "basc" beats) and Zero-X grids naming a WAV file. Each maker
// answers the frames it stored (frames x channels, integers of the depth).

inline const char* const SliceFileMaker = R"py(
import struct, subprocess, numpy, soundfile, os, tempfile

def audio(channels, bits, rate, frames, seed=0):
    path = tempfile.mktemp(suffix='.wav')
    subprocess.run(['sox', '-R', '-r', str(rate), '-c', str(channels), '-n', '-b', str(bits), path, 'synth',
                    '%ds' % frames, 'sine', str(150 + 41 * seed), 'sine', str(420 + 13 * seed), 'vol', '0.8'],
                   check=True, capture_output=True)
    data, _ = soundfile.read(path, dtype='int32', always_2d=True)
    os.remove(path)
    return data >> (32 - bits)

def pcm(frames, bits, big):
    flat = frames.reshape(-1).astype(numpy.int64)
    if bits == 24:
        u = flat & 0xFFFFFF
        cols = [(u >> 16) & 255, (u >> 8) & 255, u & 255] if big else [u & 255, (u >> 8) & 255, (u >> 16) & 255]
        return numpy.stack(cols, axis=1).astype(numpy.uint8).tobytes()
    return flat.astype(('>' if big else '<') + 'i%d' % (bits // 8)).tobytes()

def riff(cid, data):
    return cid + struct.pack('<I', len(data)) + data + (b'\0' if len(data) & 1 else b'')

def iff(cid, data):
    return cid + struct.pack('>I', len(data)) + data + (b'\0' if len(data) & 1 else b'')

def acid_wav(path, frames, bits, rate, starts, tempo=None, sig=(4, 4), count=None):
    channels = frames.shape[1]
    fmt = struct.pack('<HHIIHH', 1, channels, rate, rate * channels * bits // 8, channels * bits // 8, bits)
    strc = struct.pack('<Ii', 0, len(starts) if count is None else count) + b'\0' * 28
    strc += b''.join(struct.pack('<i', s) + b'\0' * 28 for s in starts)
    body = b'WAVE' + riff(b'fmt ', fmt) + riff(b'strc', strc)
    if tempo is not None:
        body += riff(b'acid', struct.pack('<IHHfIhhf', 0, 60, 0, 0.0, 4, sig[0], sig[1], tempo))
    body += riff(b'data', pcm(frames, bits, False))
    open(path, 'wb').write(b'RIFF' + struct.pack('<I', len(body)) + body)

def extended(rate):
    exponent, mantissa = 16383 + 63, rate
    while mantissa < (1 << 63):
        mantissa <<= 1
        exponent -= 1
    return struct.pack('>HQ', exponent, mantissa)

def apple_aiff(path, frames, bits, rate, starts, basc=None, count=None):
    channels = frames.shape[1]
    comm = struct.pack('>hIh', channels, frames.shape[0], bits) + extended(rate)
    trns = b'\0' * 72 + struct.pack('>I', len(starts) if count is None else count) + b'\0' * 4
    trns += b''.join(struct.pack('>i', s) + b'\0' * 20 for s in starts)
    body = b'AIFF' + iff(b'COMM', comm) + iff(b'trns', trns)
    if basc is not None:
        beats, root, num, den = basc
        body += iff(b'basc', struct.pack('>IIhhhh', 1, beats, root, 0, num, den) + b'\0' * 64)
    body += iff(b'SSND', struct.pack('>II', 0, 0) + pcm(frames, bits, True))
    open(path, 'wb').write(b'FORM' + struct.pack('>I', len(body)) + body)

def zero_x_mask(key):
    return int(float(numpy.float32(key)) * float(numpy.float32(key))) & 0xFFFFFFFF

def zero_x(path, wav_name, positions, key, tempo, extras=None, count=None, positions_last=False):
    mask = zero_x_mask(key)
    data = b'ZGRD' + b'\x01' * 27 + struct.pack('<d', tempo) + b'\x02' * 9
    table = b'Positions' + struct.pack('<i', len(positions) if count is None else count)
    table += b''.join(struct.pack('<I', (p ^ mask) & 0xFFFFFFFF) for p in positions)
    if not positions_last:
        data += table
    data += b'Zero-X Grid' + b'\x03' * 32 + struct.pack('<i', key)
    stale = ('D:\\Loops\\' + wav_name).encode()
    data += b'Wav Path' + struct.pack('<i', len(stale)) + stale
    if extras is not None:
        data += b'Extras 1' + b'\x04' * 4 + struct.pack('<iii', *extras)
    if positions_last:
        data += table
    open(path, 'wb').write(data)
)py";
