"""The stored form of a path, as a patch keeps a zone's sample file, read
code by code as the sampler's path reader reads it, and the file it names.

After "@" each code is one letter and its fields: "b" one folder up;
"d", "g", "s" (and "a" with one character before the length) a folder,
"m" a container file, "v" a volume: three digits of length and the name;
"F" five digits of file number, then, like "f", three digits of name length,
three of a second text's length, the name and the second text, which a
built path never shows; "c" a library root of three digits; "x" five
digits of file number before one more code. Number fields are read as C's
atoi reads them; names undo the escapes ("%%" and "%" with four hex
digits, which stand for UTF-16 units)."""

import os


def _number(field):
    at = 0
    while at < len(field) and (field[at] == ' ' or '\t' <= field[at] <= '\r'):
        at += 1
    negative = at < len(field) and field[at] == '-'
    if at < len(field) and field[at] in '+-':
        at += 1
    value = 0
    while at < len(field) and '0' <= field[at] <= '9':
        value = value * 10 + ord(field[at]) - ord('0')
        at += 1
    return -value if negative else value


def _unescape(text):
    units, i = [], 0
    while i < len(text):
        if text[i] != '%':
            units.append(ord(text[i]))
            i += 1
        elif text[i + 1:i + 2] == '%':
            units.append(ord('%'))
            i += 2
        else:
            # Up to four hex digits; a shorter run still counts the places
            # it leaves out.
            value = 0
            for digit in text[i + 1:i + 5].ljust(4, '\0'):
                value *= 16
                if digit not in '0123456789abcdefABCDEF':
                    break
                value += int(digit, 16)
            units.append(value & 0xFFFF)
            i += 5
    if 0 in units:
        units = units[:units.index(0)]
    # Pairs of surrogates are one character; one alone is written U+FFFD.
    data = b''.join(u.to_bytes(2, 'little') for u in units)
    return data.decode('utf-16-le', 'replace')


class _Reader:
    def __init__(self, text):
        self.text, self.at = text, 0

    def number(self, width):
        field = self.text[self.at:self.at + width]
        self.at += len(field)
        return _number(field)

    def name(self, length):
        if length <= 0:
            return ''
        field = self.text[self.at:self.at + length]
        self.at += len(field)
        return _unescape(field)

    def code(self, prefix_allowed=True):
        """(kind, name, second text) of the next code."""
        letter = self.text[self.at]
        self.at += 1
        if letter == 'F':
            self.number(5)
        if letter in 'Ff':
            n, e = self.number(3), self.number(3)
            return 'file', self.name(n), self.name(e)
        if letter == 'a':
            self.at = min(self.at + 1, len(self.text))
        if letter in 'adgs':
            return 'folder', self.name(self.number(3)), ''
        if letter in 'vm':
            return {'v': 'volume', 'm': 'container'}[letter], self.name(self.number(3)), ''
        if letter == 'b':
            return 'up', '', ''
        if letter == 'c':
            return 'library', str(self.number(3)), ''
        if letter == 'x' and prefix_allowed:
            self.number(5)
            if self.at < len(self.text):
                return self.code(False)
        return 'reset', '', ''


def stored_components(value):
    """The (kind, name, second text) of each code of a stored path."""
    value = value.split('\0')[0]
    if not value.startswith('@'):
        raise ValueError('not a stored path: %r' % value)
    reader, components = _Reader(value[1:]), []
    while reader.at < len(reader.text):
        components.append(reader.code())
    return components


def sample_path(folder, value):
    """The file a stored path names, relative to the folder unless it starts
    at the volume C, the converter's name for the root of this system's
    files."""
    parts = []
    for kind, name, _ in stored_components(value):
        if kind == 'up':
            parts.append('..')
        elif kind in ('folder', 'container', 'file'):
            parts.append(name)
        elif kind == 'volume' and name in ('C', 'c'):
            parts = [os.sep]
        elif kind != 'reset':
            raise ValueError('no file of this system: %s %r in %r' % (kind, name, value))
    return os.path.normpath(os.path.join(folder, *parts))
