"""Writes Akai S1000/S3000 media images (hard disk or CD layout) for the
converter's tests, and answers what they hold, so the tests compare the
converter's reading and listing against the writer's own directory.

Layout: 512-byte sectors, 8192-byte blocks; the master partition table at
sector 34 (partition count at byte 256, one 16-bit block count per partition
from byte 258); each partition begins with its header: the marker
";4@AENJ" at byte 128, 100 volume entries of 16 bytes from byte 202 (name,
type 1 S1000 / 3 S3000, start block at 14) and the allocation table from
byte 1802, one 16-bit entry per block (0 free, 0xC000 end of chain, else the
next block). A volume's directory holds 24-byte entries: name, type byte at
16, 24-bit size at 17, start block at 20, signature at 22. All numbers are
little-endian."""

import struct

CHARS = '0123456789 ABCDEFGHIJKLMNOPQRSTUVWXYZ#+-.'
BLOCK = 8192
SECTOR = 512
END = 0xC000
RESERVED = 0x4000
S1000_PROGRAM, S3000_PROGRAM, S1000_SAMPLE, S3000_SAMPLE = 0x70, 0xF0, 0x73, 0xF3


def akai_name(text):
    text = text[:12].ljust(12)
    return bytes(CHARS.index(c) if c in CHARS else 10 for c in text)


def decode(raw):
    return ''.join(CHARS[b] if b < len(CHARS) else ' ' for b in raw).rstrip()


def sample_header(name, words, s3000=False, rate=44100, root=60, bandwidth=1, loops=0, mode=2,
                  loop_marker=0, loop_length=0, hold=0, tune=0, start=0, end=None):
    header = bytearray(192 if s3000 else 150)
    header[0] = 3
    header[1] = bandwidth
    header[2] = root
    header[3:15] = akai_name(name)
    header[16] = loops
    header[19] = mode
    struct.pack_into('<h', header, 20, tune)
    struct.pack_into('<IIII', header, 26, words, start, words if end is None else end, loop_marker)
    struct.pack_into('<I', header, 44, loop_length)
    struct.pack_into('<H', header, 48, hold)
    struct.pack_into('<H', header, 138, rate)
    return header


def sample_object(name, frames, **fields):
    """A sample object: its header, then its 16-bit words."""
    return bytes(sample_header(name, len(frames), **fields)) + struct.pack('<%dh' % len(frames), *frames)


def program_object(name, keygroups, s3000=False, program_number=0, channel=0):
    """A program of keygroups, each a list of up to four zones (sample name,
    low velocity, high velocity, pan) or bare sample names."""
    stride = 192 if s3000 else 150
    data = bytearray(stride * (len(keygroups) + 1))
    data[0] = 1
    data[3:15] = akai_name(name)
    data[15] = program_number
    data[16] = channel
    data[42] = len(keygroups) & 0xFF
    data[43] = len(keygroups) >> 8
    for k, zones in enumerate(keygroups, 1):
        keygroup = k * stride
        data[keygroup] = 2
        data[keygroup + 3] = 24 + k
        data[keygroup + 4] = 24 + k
        for z in range(4):
            data[keygroup + 34 + 24 * z:keygroup + 46 + 24 * z] = akai_name('')
        for z, zone in enumerate(zones):
            if isinstance(zone, str):
                zone = (zone, 0, 127, 0)
            sample, low, high, pan = zone
            at = keygroup + 34 + 24 * z
            data[at:at + 12] = akai_name(sample)
            data[at + 12] = low
            data[at + 13] = high
            struct.pack_into('<b', data, at + 18, pan)
    return bytes(data)


class Volume:
    def __init__(self, partition, name, kind, start_block):
        self.partition = partition
        self.name = name
        self.kind = kind
        self.start_block = start_block
        self.entries = []

    def directory_bytes(self):
        return 3000 if self.kind == 1 else 12288

    def add(self, name, type_byte, data, fragmented=False, signature=0x0100, size=None, start_block=None):
        """Stores the object in its own blocks; fragmented objects have
        their second half chained first."""
        blocks = self.partition.allocate(max(1, -(-len(data) // BLOCK)))
        if fragmented and len(blocks) > 1:
            blocks = blocks[len(blocks) // 2:] + blocks[:len(blocks) // 2]
        self.partition.chain(blocks)
        for i, block in enumerate(blocks):
            self.partition.put(block * BLOCK, data[i * BLOCK:(i + 1) * BLOCK])
        entry = dict(name=name, type=type_byte, size=len(data) if size is None else size,
                     block=blocks[0] if start_block is None else start_block, signature=signature, data=data)
        self.entries.append(entry)
        return entry

    def raw_entry(self, raw):
        """A directory entry of 24 given bytes, stored as it is."""
        self.entries.append(dict(raw=raw))

    def write_directory(self):
        directory = bytearray(self.directory_bytes())
        for i, e in enumerate(self.entries):
            if 'raw' in e:
                raw = e['raw']
            else:
                raw = akai_name(e['name']) + bytes(4) + bytes([e['type']]) + \
                    struct.pack('<i', e['size'])[:3] + struct.pack('<Hh', e['block'], e['signature'])
            directory[24 * i:24 * i + 24] = raw
        self.partition.put(self.start_block * BLOCK, bytes(directory))

    def sample_entries(self):
        return [e for e in self.entries if e.get('type') in (S1000_SAMPLE, S3000_SAMPLE)]


class Partition:
    def __init__(self, blocks):
        self.blocks = blocks
        self.data = bytearray(blocks * BLOCK)
        self.fat = [0] * blocks
        for block in range(3):
            self.fat[block] = RESERVED
        self.next_free = 3
        self.volumes = []

    def put(self, offset, data):
        self.data[offset:offset + len(data)] = data

    def allocate(self, count):
        if self.next_free + count > self.blocks:
            raise ValueError('partition full')
        blocks = list(range(self.next_free, self.next_free + count))
        self.next_free += count
        return blocks

    def chain(self, blocks):
        for here, after in zip(blocks, blocks[1:]):
            self.fat[here] = after
        self.fat[blocks[-1]] = END

    def volume(self, name, kind=1):
        directory_blocks = 1 if kind == 1 else 2
        blocks = self.allocate(directory_blocks)
        self.chain(blocks)
        volume = Volume(self, name, kind, blocks[0])
        self.volumes.append(volume)
        return volume

    def finish(self):
        # The partition's size in blocks leads its header; other readers of
        # these media walk the partitions by it.
        self.put(0, struct.pack('<H', self.blocks))
        self.put(128, b';4@AENJ')
        for i, v in enumerate(self.volumes):
            self.put(202 + 16 * i, akai_name(v.name) + bytes([v.kind, 0]) + struct.pack('<H', v.start_block))
            v.write_directory()
        for block, value in enumerate(self.fat[:7547]):
            self.put(1802 + 2 * block, struct.pack('<H', value))


class Disk:
    def __init__(self, partition_blocks):
        self.partitions = [Partition(blocks) for blocks in partition_blocks]

    def starts(self):
        """Each partition's first sector."""
        starts, at = [], 0
        for p in self.partitions:
            starts.append(at)
            at += p.blocks * 16
        return starts

    def image(self, count=None):
        data = bytearray()
        for p in self.partitions:
            p.finish()
            data += p.data
        table = bytearray(SECTOR)
        table[256] = len(self.partitions) if count is None else count
        for i, p in enumerate(self.partitions):
            struct.pack_into('<H', table, 258 + 2 * i, p.blocks)
        data[34 * SECTOR:35 * SECTOR] = table
        return bytes(data)

    def write(self, path, count=None):
        with open(path, 'wb') as f:
            f.write(self.image(count))


def volume_image(entries):
    """The in-memory image the reader makes of the given entries, in order:
    the 16384-byte directory area with the start blocks rewritten, then each
    object's data padded to whole blocks."""
    directory = bytearray(16384)
    data = bytearray()
    for i, e in enumerate(entries):
        raw = akai_name(e['name']) + bytes(4) + bytes([e['type']]) + struct.pack('<i', e['size'])[:3] + \
            struct.pack('<Hh', (16384 + len(data)) // BLOCK, e['signature'])
        directory[24 * i:24 * i + 24] = raw
        padded = e['data'][:e['size']]
        padded += bytes(-len(padded) % BLOCK)
        data += padded
    return bytes(directory + data)


def listing_lines(disk, path):
    """The listing of every level, one line per item:
    P|name|path|start, V|name|path|partition|location,
    E|name|type|partition|volume|location|size."""
    types = {S1000_PROGRAM: 35, S3000_PROGRAM: 34, S1000_SAMPLE: 37, S3000_SAMPLE: 36, 0xED: 38}
    places = list(zip('ABCDEFGHIJKLMNOPQRSTUVWXYZ', disk.partitions, disk.starts()))
    lines = ['P|Partition %s|%s\\Partition %s|%d' % (letter, path, letter, start) for letter, p, start in places]
    for letter, p, start in places:
        ppath = path + '\\Partition ' + letter
        for v in p.volumes:
            lines.append('V|%s|%s|%d|%d' % (v.name, ppath + '\\' + v.name, start, v.start_block * 16))
            for e in v.entries:
                if 'raw' in e or not e['name'].strip():
                    continue
                lines.append('E|%s|%d|%d|%d|%d|%d' % (e['name'], types.get(e['type'], 0), start,
                                                      v.start_block * 16, e['block'] * 16, e['size']))
    return lines


def chunk(ident, data):
    return ident + struct.pack('<I', len(data)) + data


def akp_zone(sample, low=0, high=127):
    data = bytearray(46)
    name = sample.encode('latin-1')[:20]
    data[1] = len(name)
    data[2:2 + len(name)] = name
    data[34] = low
    data[35] = high
    return chunk(b'zone', bytes(data))


def akp_program(keygroups, keys=None, program_chunks=()):
    """An S5000/S6000 program: RIFF header, "prg " with the keygroup count
    at data byte 2, the given program chunks ((id, data) pairs such as
    "mods", "out ", "tune" and "lfo "), then one "kgrp" per keygroup:
    "kloc" (keys at data bytes 4 and 5, from keys when given), three "env "
    and a "filt" chunk, then four "zone" chunks, each a sample name or
    (name, low, high velocity)."""
    body = b'APRG' + chunk(b'prg ', bytes([1, 0, len(keygroups), 0, 0, 0]))
    body += b''.join(chunk(ident, bytes(data)) for ident, data in program_chunks)
    for k, zones in enumerate(keygroups):
        kloc = bytearray(16)
        kloc[4], kloc[5] = keys[k] if keys else (36 + 12 * k, 47 + 12 * k)
        data = chunk(b'kloc', bytes(kloc)) + chunk(b'env ', bytes(18)) * 3 + chunk(b'filt', bytes(10))
        for z in range(4):
            zone = zones[z] if z < len(zones) else ''
            data += akp_zone(*zone) if isinstance(zone, tuple) else akp_zone(zone)
        body += chunk(b'kgrp', data)
    return b'RIFF' + struct.pack('<I', len(body)) + body


def akm_multi(programs):
    """An S5000 multi: the first part record at the 32-bit value at 16 plus
    20, 32 part records with the program name's length at 9, text at 10."""
    parts = b''
    for i in range(32):
        name = (programs[i] if i < len(programs) else '').encode('latin-1')
        data = bytearray(48)
        data[1] = len(name)
        data[2:2 + len(name)] = name
        parts += chunk(b'part', bytes(data))
    head = b'RIFF' + struct.pack('<I', 0) + b'AMLT' + struct.pack('<I', 0) + bytes(4)
    return head + parts


def mesa_file(obj, multi=False, piece=64, code9=()):
    """A MESA file carrying the object: SysEx records of nibble pairs (low
    nibble first), each a 4-byte length then the message. Program files:
    big-endian lengths from byte 12, the record count less one at byte 8,
    7-byte headers; "MULTI001" files: little-endian lengths from byte 8,
    12-byte headers. Records whose index is in code9 have function code 9
    and an 8-byte header."""
    records = []
    for i, at in enumerate(range(0, len(obj), piece)):
        part = obj[at:at + piece]
        code = 9 if i in code9 else 5
        size = 8 if code == 9 else (12 if multi else 7)
        header = bytearray(size)
        header[0], header[1], header[3] = 0xF0, 0x47, code
        message = bytes(header) + b''.join(bytes([b & 15, b >> 4]) for b in part) + b'\xf7'
        records.append(struct.pack('<I' if multi else '>I', len(message)) + message)
    if multi:
        return b'MULTI001' + b''.join(records)
    return b'MESAPROG' + struct.pack('>I', len(records) - 1) + b''.join(records)
