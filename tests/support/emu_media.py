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
        # The second channel starts where the first one's words end.
        b = (92 + len(data), 92 + 2 * len(data) + 14, a[2], a[3])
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


def e3_preset(name, zones, kind, keymap=None, modes=None, extra=None):
    """zones: list of (voice record at byte 144 + 4k (slot 1) or None, voice
    record at byte 145 + 4k (slot 0) or None). keymap: 88 zone-entry numbers
    (255 none), by default every key plays entry 0; modes: the entries'
    first bytes (velocity mode, bit 3 swap); extra: preset bytes to set."""
    voices = []
    entries = []
    for k, (a, b) in enumerate(zones):
        numbers = []
        for v in (a, b):
            if v is None:
                numbers.append(255)
            else:
                numbers.append(len(voices))
                voices.append(v)
        mode = modes[k] if modes else 0
        entries.append(bytes([mode, 0, numbers[0], numbers[1]]))
    head = bytearray(142)
    head[0:16] = name16(name)
    head[53] = len(zones)
    if keymap is None:
        keymap = [0 if zones else 255] * 88
    head[54:142] = bytes(keymap)
    for at, value in (extra or {}).items():
        head[at] = value & 0xFF
    return bytes(head) + b"".join(entries) + b"".join(voices)


E3_CUTOFFS = [
    26, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 39, 40, 41, 42, 44, 45, 47, 48, 50, 51, 53, 55, 56, 58, 60,
    62, 64, 66, 68, 70, 72, 75, 77, 80, 82, 85, 87, 90, 93, 96, 99, 102, 106, 109, 112, 116, 120, 124, 128, 132,
    136, 140, 145, 149, 154, 159, 164, 168, 175, 180, 186, 192, 196, 204, 211, 217, 224, 231, 239, 246, 254, 262,
    271, 279, 288, 297, 307, 316, 327, 337, 348, 359, 370, 382, 394, 407, 419, 433, 447, 461, 475, 491, 506, 522,
    539, 556, 574, 592, 611, 630, 650, 671, 692, 714, 737, 760, 784, 809, 835, 861, 889, 917, 946, 976, 1007, 1039,
    1072, 1106, 1141, 1178, 1215, 1254, 1294, 1335, 1377, 1421, 1466, 1512, 1560, 1610, 1661, 1714, 1768, 1825,
    1882, 1942, 2004, 2068, 2133, 2201, 2271, 2343, 2417, 2494, 2573, 2655, 2739, 2826, 2916, 3009, 3104, 3203,
    3304, 3409, 3518, 3629, 3744, 3863, 3986, 4112, 4243, 4378, 4517, 4660, 4808, 4960, 5118, 5280, 5448, 5621,
    5799, 5983, 6173, 6368, 6570, 6779, 6994, 7216, 7444, 7680, 7924, 8175, 8434, 8702, 8976, 9262, 9556, 9859,
    10171, 10493, 10826, 11169, 11522, 11887, 12264, 12652, 13053, 13466, 13892, 14332, 14785, 15253, 15736, 16233,
    16747, 17276, 17823, 18386, 18967, 19566]


def s8(b):
    return b - 256 if b > 127 else b


def e3_model_zones(kind, preset, sample_names):
    """The zones a preset plays, from the key map: (low key, high key, low
    velocity, high velocity, sample name, root key, fine cents, pan,
    filter cutoff or None, poles, filter kind)."""
    n = preset[53]
    area = 142 + 4 * n
    zones = []
    i = 0
    while i < 88:
        c = preset[54 + i]
        if c == 255:
            i += 1
            continue
        s = i
        while i + 1 < 88 and preset[55 + i] == c:
            i += 1
        for j in (0, 1):
            f = preset[(145 if j == 0 else 144) + 4 * c]
            if f == 255:
                continue
            v = preset[area + 48 * f:area + 48 * f + 48]
            number = v[1] + 256 * ((v[45 if kind == 2 else 2] >> 6) & 1)
            if number not in sample_names:
                continue
            m = preset[142 + 4 * c]
            split = s8(preset[50]) + 64
            lo, hi = 0, 127
            if kind in (2, 3) and m & 7 in (1, 2):
                low_slot = 1 if m & 8 else 0
                lo, hi = (0, split) if j == low_slot else (split + 1, 127)
            elif kind == 3 and m & 7 == 6:
                lo, hi = preset[45 + 2 * j], preset[46 + 2 * j]
            if lo > hi or hi < 0 or lo > 127:
                continue
            lo, hi = min(max(lo, 0), 127), min(max(hi, 0), 127)
            cutoff = None if v[12] == 255 else min(E3_CUTOFFS[v[12]] if v[12] < len(E3_CUTOFFS) else 20000, 20000)
            poles, fkind = 2, 0
            if kind == 3 and cutoff is not None:
                poles, fkind = [(2, 0), (4, 0), (6, 0), (2, 1), (4, 1), (2, 2), (4, 2), (4, 2)][(v[45] >> 3) & 7]
            zones.append((s + 21, i + 21, lo, hi, sample_names[number], v[0] + 21, int(s8(v[41]) * 1.5625),
                          int((v[44] - 64) * 1.984375), cutoff, poles, fkind))
        i += 1
    return zones


def e3_bank(kind, presets, samples, anchor=None, first=0):
    """presets: preset byte strings in slot order, the first one first
    bytes into the preset area; samples: sample byte strings, slot k holding
    samples[k] (None leaves a slot empty). Answers (bank bytes, tables) with
    the bank offsets of every preset and sample."""
    pt, base, pslots, st, end_entry, sslots, area = E3_TABLES[kind]
    preset_bytes = bytes(first) + b"".join(presets)
    if anchor is None:
        anchor = area + len(preset_bytes) - 75
    data_start = anchor + 75
    bank = bytearray(max(area + len(preset_bytes), data_start))
    bank[0:len(E3_SIGNATURES[kind])] = E3_SIGNATURES[kind]
    struct.pack_into("<I", bank, 48, anchor)
    bank[area:area + len(preset_bytes)] = preset_bytes
    at = first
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
    """A chunk: id, size of what follows the 8 header bytes, index, name;
    of even length, as chunks begin at even offsets."""
    payload = pad(struct.pack(">h", index) + name16(name) + body, 2)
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
