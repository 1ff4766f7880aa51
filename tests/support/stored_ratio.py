"""The file frames per loaded frame of a WAV file converted to another rate
on loading: the rates' ratio, moved so that the first loop of the file's
"smpl" chunk that the sample keeps (4 frames or more) spans a whole number
of loaded frames, as the module converts."""
import math
import struct
import wave


def stored_ratio(path, rate, target):
    r = rate / target
    data = open(path, 'rb').read()
    with wave.open(path) as w:
        frames = w.getnframes()
    pos = 12
    while pos + 8 <= len(data):
        cid, size = struct.unpack_from('<4sI', data, pos)
        if cid == b'smpl' and size >= 36:
            count = struct.unpack_from('<I', data, pos + 8 + 28)[0]
            for i in range(min(count, (size - 36) // 24)):
                start, end = struct.unpack_from('<II', data, pos + 8 + 36 + 24 * i + 8)
                if end - start + 1 >= 4:
                    length = min(end + 1, frames) - start
                    if length < 1 or length / r < 1.0:
                        return r
                    return length / math.floor(length / r + 0.5)
            return r
        pos += 8 + size + (size & 1)
    return r
