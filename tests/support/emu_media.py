"""Writers of E-mu sampler media for the converter's tests, written from the
formats' own tables: Emulator III-family banks (little-endian), E4 banks of
big-endian chunks, and "EMU3"/"EMX2" disk images that hold banks in folders.
Every writer also answers the tables it wrote, so that tests compare what the
converter read with what was meant."""

import struct

SECTOR = 512
CHAIN_END = 0x7FFF
SAMPLE_MARK = 0x400000


def pad(data, unit):
    return data + b"\0" * (-len(data) % unit)


def name16(text):
    return text.encode("latin-1")[:16].ljust(16, b"\0")


# ---------------------------------------------------------------- Emulator III

# kind: (preset table, preset base, preset slots, sample table, end entry,
#        sample slots, preset area)
E3_TABLES = {
    1: (108, 108286, 100, 512, 912, 100, 1866),
    2: (6090, 0, 256, 7118, 11118, 1000, 11122),
    3: (6090, 0, 256, 7118, 11118, 1000, 11122),
}
E3_SIGNATURES = {1: b"EMULATOR THREE", 2: b"EMULATOR 3X", 3: b"EMU SI-32 v3"}


def e3_sample(name, words, rate=44100, header_kind=1, loop=False, fine=0, coarse=0, loop_frames=None, right=None):
    """A bare sample: its words begin at byte A0 + 5 of the sample (A0 the
    first position of set A, 92 here) and it occupies its end position + 2
    bytes. Positions are in bytes; frames count as (P - 92) / 2, less 3 at
    the end and loop end and 4 at the loop start. With right words the
    sample is of header kind 3: left words, then right words, between the
    positions of set A and of set B."""
    data = struct.pack("<%dh" % len(words), *words)
    frames = len(words)
    ls, le = loop_frames if loop_frames else (0, frames - 1)
    head = bytearray(97)
    head[1:17] = name16(name)
    if right is None:
        a = (92, 92 + len(data) + 6, 92 + 2 * (ls + 4), 92 + 2 * (le + 3))
        b = a
        body = data
    else:
        rdata = struct.pack("<%dh" % len(right), *right)
        # Length B1 - A0 - 14 holds both halves.
        a = (92, 92 + len(data) + 6, 92 + 2 * (ls + 4), 92 + 2 * (le + 3))
        b = (a[1] + 1, 92 + 2 * len(data) + 14, a[2], a[3])
        body = data + rdata
    for i in range(4):
        struct.pack_into("<I", head, 21 + 8 * i, a[i])
        struct.pack_into("<I", head, 25 + 8 * i, b[i])
    struct.pack_into("<I", head, 53, rate)
    head[57] = fine & 0xFF
    head[58] = coarse & 0xFF
    head[59] = {1: 0x00, 2: 0x40, 3: 0x60}[3 if right is not None else header_kind] | (1 if loop else 0)
    occupied = max(a[1], b[1]) + 2
    sample = bytes(head) + body
    return sample + b"\0" * (occupied - len(sample))


def e3_voice(sample, kind, key_low=0, key_high=127, extra=None):
    voice = bytearray(48)
    voice[1] = sample & 0xFF
    high = 45 if kind == 2 else 2
    voice[high] |= ((sample >> 8) & 1) << 6
    for at, value in (extra or {}).items():
        voice[at] = value
    return bytes(voice)


def e3_preset(name, zones, kind):
    """zones: list of (voice record a or None, voice record b or None)."""
    voices = []
    entries = []
    for a, b in zones:
        numbers = []
        for v in (a, b):
            if v is None:
                numbers.append(255)
            else:
                numbers.append(len(voices))
                voices.append(v)
        entries.append(bytes([0, 0, numbers[0], numbers[1]]))
    head = bytearray(142)
    head[0:16] = name16(name)
    head[53] = len(zones)
    return bytes(head) + b"".join(entries) + b"".join(voices)


def e3_bank(kind, presets, samples, anchor=None):
    """presets: preset byte strings in slot order; samples: sample byte
    strings, slot k holding samples[k] (None leaves a slot empty). Answers
    (bank bytes, tables) with the bank offsets of every preset and sample."""
    pt, base, pslots, st, end_entry, sslots, area = E3_TABLES[kind]
    preset_bytes = b"".join(presets)
    if anchor is None:
        anchor = area + len(preset_bytes) - 75
    data_start = anchor + 75
    bank = bytearray(max(area + len(preset_bytes), data_start))
    bank[0:len(E3_SIGNATURES[kind])] = E3_SIGNATURES[kind]
    struct.pack_into("<I", bank, 48, anchor)
    bank[area:area + len(preset_bytes)] = preset_bytes
    at = 0
    preset_offsets = []
    for k in range(pslots + 1):
        struct.pack_into("<I", bank, pt + 4 * k, base + at)
        if k < len(presets):
            preset_offsets.append(area + at)
            at += len(presets[k])
    sample_offsets = {}
    data = b""
    for k, sample in enumerate(samples):
        if sample is None:
            continue
        sample_offsets[k] = data_start + len(data)
        struct.pack_into("<I", bank, st + 4 * k, SAMPLE_MARK + len(data))
        data += sample
    struct.pack_into("<I", bank, end_entry, SAMPLE_MARK + len(data))
    bank = bytes(bank[:data_start]) + data
    return bank, {"presets": preset_offsets, "samples": sample_offsets}


# ---------------------------------------------------------------- E4

def e4_chunk(cid, index, name, body):
    """A chunk: id, size of what follows the 8 header bytes, index, name."""
    payload = struct.pack(">h", index) + name16(name) + body
    return cid + struct.pack(">I", len(payload)) + payload


def e4_zone(sample, key=(0, 0, 0, 127), vel=(0, 0, 0, 127), fine=0):
    zone = bytearray(22)
    zone[0:4] = bytes(key)
    zone[4:8] = bytes(vel)
    struct.pack_into(">h", zone, 8, sample)
    zone[11] = fine & 0xFF
    return bytes(zone)


def e4_voice(zones, key=(0, 0, 0, 127), vel=(0, 0, 0, 127), link=None, coarse=0, semis=0, fine=0, ignore_coarse=0,
             extra=None):
    voice = bytearray(284)
    voice[2] = len(zones)
    voice[12:16] = bytes(key)
    voice[16:20] = bytes(vel)
    if link is not None:
        voice[24] = 1
        struct.pack_into(">h", voice, 28, link)
    voice[32] = coarse & 0xFF
    voice[33] = semis & 0xFF
    voice[34] = fine & 0xFF
    voice[36] = ignore_coarse
    for at, value in (extra or {}).items():
        voice[at] = value
    return bytes(voice) + b"".join(zones)


def e4_preset(index, name, voices):
    # Chunk bytes 26..91: byte 29 (body byte 3) holds the voice count.
    body = bytearray(92 - 26)
    body[29 - 26] = len(voices)
    return e4_chunk(b"E4P1", index, name, bytes(body) + b"".join(voices))


def e4_sample(index, name, words, rate=44100, header_kind=1, loop=False):
    """An "E3S1" chunk: the bare sample's header fields 9 bytes further on
    (the positions keep their values), the words as in a bare sample."""
    bare = e3_sample(name, words, rate=rate, header_kind=header_kind, loop=loop)
    # Chunk byte n + 9 holds bare header byte n; bytes 0..25 are the chunk
    # header, index and name, so bare bytes 17..91 and the data follow.
    return e4_chunk(b"E3S1", index, name, bare[17:])


def toc_entry(cid, size, offset, index, name):
    return cid + struct.pack(">IIh", size, offset, index) + name16(name) + b"\x00\x55"


def e4_bank(chunks, with_toc=True, form_id=b"E4B0"):
    """chunks: chunk byte strings in bank order. Answers (bank, entries) with
    (id, size field, bank offset, index, name) of every chunk."""
    entries = []
    toc_size = 32 * len(chunks) if with_toc else 0
    at = 12 + (8 + toc_size if with_toc else 0)
    for c in chunks:
        size = struct.unpack(">I", c[4:8])[0]
        index = struct.unpack(">h", c[8:10])[0]
        entries.append((c[0:4], size, at, index, c[10:26]))
        at += len(c)
    body = form_id
    if with_toc:
        body += b"TOC1" + struct.pack(">I", toc_size)
        body += b"".join(toc_entry(cid, size, off, index, nm.rstrip(b"\0").decode("latin-1"))
                         for cid, size, off, index, nm in entries)
    body += b"".join(chunks)
    return b"FORM" + struct.pack(">I", len(body)) + body, entries


# ---------------------------------------------------------------- disks

def entry_size_fields(size, block_bytes):
    """(blocks, sectors in the last block, bytes in the last sector), each
    counted from 1, so that (blocks - 1) * B + sectors * 512 + bytes - 512
    gives the size back."""
    blocks = (size + block_bytes - 1) // block_bytes
    rest = size - (blocks - 1) * block_bytes
    sectors = (rest + SECTOR - 1) // SECTOR
    return blocks, sectors, rest - (sectors - 1) * SECTOR


def disk(banks, exponent=0, magic=b"EMU3", fat_sectors=8, folders=None, fragmented=(), extra_blocks=None,
         path=None):
    """banks: list of (name, bytes, type tag). Banks in `fragmented` get
    every second block (the ones between stay free); extra_blocks maps a
    bank to a block count forced into its chain beyond its bytes. Folders:
    list of (name, [bank numbers]); default one folder holding every bank.
    Writes the image to path (sparse) and answers the layout."""
    block_sectors = 1 << (exponent + 6)
    block_bytes = block_sectors * SECTOR
    folder_start, folder_len = 1, 1
    bank_start, bank_len = 2, 4
    fat_start = 6
    data_start = fat_start + fat_sectors
    fat = bytearray(fat_sectors * SECTOR)
    directory = bytearray(bank_len * SECTOR)
    next_block = 1
    layout = {"banks": [], "data_start": data_start, "block_sectors": block_sectors, "bank_start": bank_start,
              "folder_start": folder_start}
    placed = []
    if folders is None:
        folders = [("Default", list(range(len(banks))))]
    # Each folder's banks fill one directory sector of their own.
    entry_of = {}
    for f, (fname, members) in enumerate(folders):
        for position, member in enumerate(members):
            entry_of[member] = SECTOR * f + 32 * position
    for number, (name, data, tag) in enumerate(banks):
        count = max(1, (len(data) + block_bytes - 1) // block_bytes)
        if extra_blocks and number in extra_blocks:
            count = extra_blocks[number]
        step = 2 if number in fragmented else 1
        blocks = [next_block + step * i for i in range(count)]
        next_block = blocks[-1] + 1
        for a, b in zip(blocks, blocks[1:]):
            struct.pack_into("<H", fat, 2 * a, b)
        struct.pack_into("<H", fat, 2 * blocks[-1], CHAIN_END)
        e = entry_of.get(number, 32 * number)
        directory[e:e + 16] = name16(name)
        directory[e + 17] = number if tag not in (b"E4B0", b"E4Br") else 200
        b, s, r = entry_size_fields(len(data), block_bytes)
        struct.pack_into("<HHHH", directory, e + 18, blocks[0], b, s, r)
        directory[e + 26] = 0x80
        directory[e + 28:e + 32] = tag
        placed.append((blocks, data))
        layout["banks"].append({"first_block": blocks[0], "blocks": blocks,
                                "sector": data_start + (blocks[0] - 1) * block_sectors, "size": len(data),
                                "entry": e})
    folder_table = bytearray(folder_len * SECTOR)
    for f, (fname, members) in enumerate(folders):
        e = 32 * f
        folder_table[e:e + 16] = name16(fname)
        folder_table[e + 17] = 0x80
        slots = [bank_start + f] + [-1] * 6
        struct.pack_into("<7h", folder_table, e + 18, *slots)
    header = bytearray(SECTOR)
    header[0:4] = magic
    header[8] = folder_start
    header[12] = folder_len
    struct.pack_into("<II", header, 16, bank_start, bank_len)
    header[24] = fat_start
    header[28] = fat_sectors
    struct.pack_into("<I", header, 32, data_start)
    header[40] = exponent
    last = max((max(b) for b, _ in placed), default=0)
    total = (data_start + last * block_sectors) * SECTOR
    if path is not None:
        with open(path, "wb") as f:
            f.truncate(total)
            for at, part in ((0, header), (folder_start * SECTOR, folder_table), (bank_start * SECTOR, directory),
                             (fat_start * SECTOR, fat)):
                f.seek(at)
                f.write(part)
            for blocks, data in placed:
                for i, block in enumerate(blocks):
                    piece = data[i * block_bytes:(i + 1) * block_bytes]
                    if piece:
                        f.seek((data_start + (block - 1) * block_sectors) * SECTOR)
                        f.write(piece)
    layout["total"] = total
    return layout
