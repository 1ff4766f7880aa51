# A writer of Kurzweil object files (".krz", ".k25", ".k26"), big-endian:
# "PRAM", the end of the object area, blocks from offset 32 (a negative
# block word, the type-and-ID hash, a data offset, an 18-byte name, the
# data), then the sample area of 16-bit words.
import struct

PROGRAM, KEYMAP, SAMPLE = 0x90, 0x94, 0x98

SEGMENT_SIZE = {}
for t in (8, 9, 32, 33, 34, 35, 39, 80, 81, 82, 83):
    SEGMENT_SIZE[t] = 16
for t in (11, 15, 16, 17, 20, 21, 104, 105):
    SEGMENT_SIZE[t] = 8
for t in (19, 24, 25, 26, 27):
    SEGMENT_SIZE[t] = 4
for t in [64] + list(range(120, 256)):
    SEGMENT_SIZE[t] = 32


def segment(tag, **fields):
    """A segment of its tag's length; fields are byte=value (signed or not)
    or w<offset>=16-bit big-endian value."""
    seg = bytearray(SEGMENT_SIZE[tag])
    seg[0] = tag
    for key, value in fields.items():
        if key.startswith('w'):
            struct.pack_into('>h', seg, int(key[1:]), value)
        else:
            seg[int(key[1:])] = value & 0xFF
    return bytes(seg)


def sample_header(root=60, loop_flags=0, pitch=0, start=0, alt=0, loop=0, end=0, period=20833):
    h = bytearray(32)
    h[0] = root
    h[1] = loop_flags
    struct.pack_into('>h', h, 4, pitch)
    struct.pack_into('>IIII', h, 8, start, alt, loop, end)
    struct.pack_into('>I', h, 28, period)
    return bytes(h)


def sample_data(headers, stereo_mark=None):
    """A sample object's data: headers after the first at 2, the stereo mark
    at 6, the headers from 12."""
    d = bytearray(12)
    struct.pack_into('>h', d, 2, len(headers) - 1)
    d[6] = (len(headers) - 1 if stereo_mark is None else stereo_mark) & 0xFF
    for h in headers:
        d += h
    return bytes(d)


def keymap_data(header_id, method, entry_size, tables, single=False):
    """tables: eight entry tables (bytes), or one when single."""
    d = bytearray(28)
    struct.pack_into('>h', d, 0, header_id)
    d[3] = method
    d[11] = entry_size
    if single:
        for i in range(8):
            struct.pack_into('>h', d, 12 + 2 * i, 16 - 2 * i)
        return bytes(d + tables[0])
    body = bytearray()
    for i in range(8):
        field = 12 + 2 * i
        struct.pack_into('>h', d, field, 28 + len(body) - field)
        body += tables[i]
    return bytes(d + body)


class KrzFile:
    def __init__(self):
        self.objects = []
        self.words = []

    def add(self, kind, ident, name, data):
        self.objects.append((kind, ident, name, bytes(data)))

    def add_words(self, words):
        """Appends sample words; answers the first one's number."""
        first = len(self.words)
        self.words.extend(words)
        return first

    def build(self, word_padding=8):
        blocks = bytearray()
        offsets = []
        for kind, ident, name, data in self.objects:
            block = bytearray(28) + data
            if len(block) % 4:
                block += bytes(4 - len(block) % 4)
            struct.pack_into('>i', block, 0, -len(block))
            struct.pack_into('>H', block, 4, (kind << 8) | ident)
            struct.pack_into('>h', block, 8, 20)
            block[10:28] = name.encode('latin-1').ljust(18)[:18]
            offsets.append(32 + len(blocks))
            blocks += block
        end = 32 + len(blocks)
        head = bytearray(32)
        head[0:4] = b'PRAM'
        struct.pack_into('>I', head, 4, end)
        words = b''.join(struct.pack('>h', w) for w in self.words) + bytes(word_padding)
        self.offsets = offsets
        return bytes(head + blocks + words)
