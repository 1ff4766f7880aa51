#pragma once
// A python maker of loop containers for the REX library stand-in, from
// sox-made audio: make_loop(path, channels, bits, rate, slices, ...) where
// slices are (position in ticks, first frame, frame count); answers the
// stored frames as an int array (frames x channels), the first two at the
// limits of the bit depth. container() builds the
// bytes alone, for malformed variants.

inline const char* const RexLoopMaker = R"py(
import struct, subprocess, numpy, soundfile, os, tempfile

def chunk(cid, data):
    return cid + struct.pack('>I', len(data)) + data + (b'\0' if len(data) & 1 else b'')

def sox_frames(channels, bits, rate, frames, seed):
    path = tempfile.mktemp(suffix='.wav')
    subprocess.run(['sox', '-R', '-r', str(rate), '-c', str(channels), '-n', '-b', str(bits), path, 'synth',
                    '%ds' % frames, 'sine', str(200 + 37 * seed), 'sine', str(330 + 11 * seed), 'vol', '0.9'],
                   check=True, capture_output=True)
    data, _ = soundfile.read(path, dtype='int32', always_2d=True)
    os.remove(path)
    return data >> (32 - bits)

def container(channels, bits, rate, slices, frames, tempo=120000, original=120000, ppq=61440, sig=(4, 4),
              creator=None, count=None, extra=b''):
    info = struct.pack('>9i', channels, rate, len(slices) if count is None else count, tempo, original, ppq,
                       sig[0], sig[1], bits)
    table = b''.join(struct.pack('>3i', *s) for s in slices)
    flat = frames.reshape(-1)
    if bits == 16:
        pcm = flat.astype('>i2').tobytes()
    elif bits == 24:
        u = flat.astype(numpy.int64) & 0xFFFFFF
        pcm = numpy.stack([(u >> 16) & 255, (u >> 8) & 255, u & 255], axis=1).astype(numpy.uint8).tobytes()
    else:
        pcm = flat.astype('>i%d' % (bits // 8)).tobytes()
    body = b'VRXL' + chunk(b'INFO', info)
    if creator is not None:
        body += chunk(b'CRTR', b''.join(t.encode() + b'\0' for t in creator))
    body += chunk(b'SLCE', table) + chunk(b'SDAT', pcm) + extra
    return b'FORM' + struct.pack('>I', len(body)) + body

def make_loop(path, channels, bits, rate, slices, seed=0, **options):
    total = max(s[1] + s[2] for s in slices) if slices else 100
    frames = sox_frames(channels, bits, rate, total + seed % 7, seed)
    # The first frame at the negative limit, the second at the positive one.
    frames[0, :] = -2 ** (bits - 1)
    frames[1, :] = 2 ** (bits - 1) - 1
    open(path, 'wb').write(container(channels, bits, rate, slices, frames, **options))
    return frames

# The slice file's data as the converter writes it: each stored value as a
# 32-bit float of full scale 1.0, times full scale, truncated.
def slice_data(frames, bits, first, count):
    x = frames[first:first + count].astype(numpy.float32) / numpy.float32(2 ** (bits - 1))
    top = 8388607 if bits == 24 else 32767
    v = numpy.trunc(x.astype(numpy.float64) * float(top))
    v = numpy.where(x >= 1.0, top, numpy.where(x <= -1.0, -top - 1, v)).astype(numpy.int64)
    if bits == 24:
        u = v.reshape(-1) & 0xFFFFFF
        return numpy.stack([u & 255, (u >> 8) & 255, (u >> 16) & 255], axis=1).astype(numpy.uint8).tobytes()
    return v.reshape(-1).astype('<i2').tobytes()
)py";
