/*
 * Supplies python source as one string for scripts to embed. In it, parse follows the records from
 * the root block down, finds the byte order of each block from its magic word, and returns nested
 * tuples. These feed both other functions: build first assigns every node an offset and then
 * writes the blocks in that same order, while dump flattens the tree into tab-separated lines,
 * parents before their children and the root left out. Failed asserts stop the script when a magic
 * word, a terminator, a payload length or a planned offset does not match.
 */
#pragma once
// An independent reader of container files in python's struct, written from
// the container layout alone, and a builder that lays the same tree out again
// in the other byte order or with the older 135-byte records. Scripts that
// include it call parse(data, start), build(tree, order, old, prefix, tag)
// (the tag word 7 unless given) and dump(entries).

#include <string>

// Offsets count from the start of the data, prefix included. A folder's block comes first, then
// its subfolders with all their contents, then its other entries; layout and write must keep this
// same order. A newer record takes 10 bytes plus the UTF-16 name, so a root behind a 170-byte
// prefix holding only a.wav needs 22 + 20 bytes and the sample starts at 212; with old records it
// needs 22 + 135 and starts at 327. Old names must fit cp1252 and 128 bytes, leaving room for the
// zero. Offsets are keyed by id(), so each node may appear only once in a tree.
inline const std::string MonolithOracle = R"PY(
import struct, json, sys

FOLDER, SAMPLE, PATCH, FILE = 0x5E70AC54, 0x16CCF80A, 0x4916E63C, 0x2AE905FA

def order_of(data, at, magic):
    if struct.unpack_from('<I', data, at)[0] == magic: return '<'
    assert struct.unpack_from('>I', data, at)[0] == magic, hex(at)
    return '>'

# A tree node: (name, kind, offset, fields, payload, children); fields are the
# entry header's numbers, payload the bytes behind the header.
def parse(data, start):
    def folder(at, name):
        E = order_of(data, at, FOLDER)
        version, tag, always, count, flags = struct.unpack_from(E + 'HIIII', data, at + 4)
        assert always == 255
        p, children = at + 22, []
        for _ in range(count):
            if version == 256:
                raw = data[p:p + 129]
                child = raw[:raw.index(0)].decode('cp1252')
                off, kind = struct.unpack_from(E + 'IH', data, p + 129)
                p += 135
            else:
                length, off, kind = struct.unpack_from(E + 'HIH', data, p)
                units = data[p + 8:p + length - 2]
                child = units.decode('utf-16-le' if E == '<' else 'utf-16-be')
                assert data[p + length - 2:p + length] == b'\0\0'
                p += length
            children.append(folder(off, child) if kind == 1 else entry(off, child, kind))
        return (name, 1, at, {'flags': flags, 'block': p - at}, b'', children)
    def entry(at, name, kind):
        if kind == 2:
            E = order_of(data, at, SAMPLE)
            _, _, _, always, fmt, _, size, overview, _ = struct.unpack_from(E + 'IHIIBIIII', data, at)
            body = data[at + 31:at + 31 + size + overview]
            fields = {'format': fmt, 'size': size, 'overview': overview}
        elif kind == 3:
            E = order_of(data, at, PATCH)
            _, _, _, always, ptype, _, size, display = struct.unpack_from(E + 'IHIIBIII', data, at)
            body = data[at + 27:at + 27 + size]
            fields = {'type': ptype, 'size': size, 'display': display}
        else:
            E = order_of(data, at, FILE)
            _, _, _, always, size, _ = struct.unpack_from(E + 'IHIIII', data, at)
            body = data[at + 22:at + 22 + size]
            fields = {'size': size}
        assert always == 255
        assert len(body) == sum(v for k, v in fields.items() if k in ('size', 'overview')), name
        return (name, kind, at, fields, body, [])
    return folder(start, '')

def build(tree, E, old, prefix, tag=7):
    out = bytearray(prefix)
    def block_size(node):
        if old: return 22 + 135 * len(node[5])
        return 22 + sum(10 + len(c[0].encode('utf-16-le')) for c in node[5])
    def entry_size(node):
        return {2: 31, 3: 27, 4: 22}[node[1]] + len(node[4])
    def layout(node, at, offsets):
        offsets[id(node)] = at
        c = at + block_size(node)
        for child in node[5]:
            if child[1] == 1: c = layout(child, c, offsets)
        for child in node[5]:
            if child[1] != 1:
                offsets[id(child)] = c
                c += entry_size(child)
        return c
    offsets = {}
    layout(tree, len(prefix), offsets)
    def write(node):
        version = 256 if old else 272
        out.extend(struct.pack(E + 'IHIIII', FOLDER, version, tag, 255, len(node[5]), node[3]['flags']))
        ordered = [c for c in node[5] if c[1] == 1] + [c for c in node[5] if c[1] != 1]
        for child in ordered:
            if old:
                out.extend(child[0].encode('cp1252').ljust(129, b'\0'))
                out.extend(struct.pack(E + 'IH', offsets[id(child)], child[1]))
            else:
                name = child[0].encode('utf-16-le' if E == '<' else 'utf-16-be')
                out.extend(struct.pack(E + 'HIH', 10 + len(name), offsets[id(child)], child[1]) + name + b'\0\0')
        for child in ordered:
            if child[1] == 1: write(child)
        for child in ordered:
            if child[1] == 1: continue
            assert offsets[id(child)] == len(out)
            f = child[3]
            if child[1] == 2:
                out.extend(struct.pack(E + 'IHIIBIIII', SAMPLE, 272, tag, 255, f['format'], 0, f['size'], f['overview'], 0))
            elif child[1] == 3:
                out.extend(struct.pack(E + 'IHIIBIII', PATCH, 272, tag, 255, f['type'], 0, f['size'], f['display']))
            else:
                out.extend(struct.pack(E + 'IHIIII', FILE, 272, tag, 255, f['size'], 0))
            out.extend(child[4])
    write(tree)
    return bytes(out)

# One line per node: member path, kind, offset, sizes (folders: their flags).
def dump(tree):
    lines = []
    def walk(node, prefix):
        for child in node[5]:
            path = prefix + child[0]
            f = child[3]
            a, b = (f['flags'], 0) if child[1] == 1 else (f['size'], f.get('overview', f.get('display', 0)))
            lines.append('%s\t%d\t%d\t%d\t%d' % (path, child[1], child[2], a, b))
            if child[1] == 1: walk(child, path + '/')
    walk(tree, '')
    return lines
)PY";
