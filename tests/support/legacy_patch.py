"""Reads first-generation patch files on its own, for tests that hold what the
module or the converter make of them against it: the 36-byte header in either
byte order, the zlib text behind it, the element tree and the name/value
pairs of each element. Python's struct, zlib and ElementTree do the work; no
code of the module's reader is modelled here.
"""
import ctypes
import struct
import zlib
import xml.etree.ElementTree as ElementTree

HEADER_SIZE = 36

# The kind magics, primary and alternate, by the kind they name.
KIND_MAGICS = {
    0xAB85EF01: ('multi', False), 0xA4D6E55A: ('multi', True),
    0x7FA89012: ('instrument', False), 0xB36EE55E: ('instrument', True),
    0x10874353: ('preset', False), 0x74B5A69B: ('preset', True),
}
# The highest format version the module reads, by kind.
HIGHEST_VERSION = {'multi': 0x80, 'instrument': 0x80, 'preset': 0x50}

# The header's fields by offset and width: everything else is bytes.
WORDS_32 = (0, 4, 12, 16, 20, 24, 28, 32)
WORDS_16 = (8, 10)


class Header:
    def __init__(self, data, order):
        self.swapped = order == '>'
        self.words = {at: struct.unpack_from(order + 'I', data, at)[0] for at in WORDS_32}
        self.words.update({at: struct.unpack_from(order + 'H', data, at)[0] for at in WORDS_16})
        self.magic = self.words[0]
        self.kind, self.alternate = KIND_MAGICS[self.magic]
        self.format_version = self.words[8]


def read_header(data):
    """The header at the start of data, read in the order that gives a kind
    magic (little-endian first); None when neither does or data is short."""
    if len(data) < HEADER_SIZE:
        return None
    for order in '<>':
        if struct.unpack_from(order + 'I', data, 0)[0] in KIND_MAGICS:
            return Header(data, order)
    return None


def swap_header(data):
    """data with every field of its header byte-reversed: the header as a
    writer of the other byte order would have written it."""
    out = bytearray(data)
    for at in WORDS_32:
        out[at:at + 4] = data[at:at + 4][::-1]
    for at in WORDS_16:
        out[at:at + 2] = data[at:at + 2][::-1]
    return bytes(out)


def read_file(path):
    """(header, text) of a patch file; the text is one character per byte."""
    data = open(path, 'rb').read()
    return read_header(data), zlib.decompress(data[HEADER_SIZE:]).decode('latin-1')


def parse(text):
    return ElementTree.fromstring(text.encode('latin-1'))


def pairs(element):
    """The element's entries in document order, as (name, value)."""
    return [(v.get('name', ''), v.get('value', '')) for v in element if v.tag == 'V']


def values(element):
    """The entries by name; a name given twice keeps its last value."""
    return dict(pairs(element)) if element is not None else {}


_libc = ctypes.CDLL(None)


def version_word(text):
    """A version text as the C library's sscanf("%hx.%hx") reads it, as
    major << 8 | minor; 0 when no number starts it."""
    major, minor = ctypes.c_ushort(0), ctypes.c_ushort(0)
    if _libc.sscanf(text.encode('latin-1'), b'%hx.%hx', ctypes.byref(major), ctypes.byref(minor)) < 1:
        return 0
    return (major.value << 8 | minor.value) & 0xFFFF


def atoi(text):
    """The C library's atoi: leading blanks, a sign, digits; 0 otherwise."""
    return _libc.atoi(text.encode('latin-1'))


_libc.atof.restype = ctypes.c_double


def atof(text):
    return _libc.atof(text.encode('latin-1'))


def yes(text):
    return text == 'yes'
