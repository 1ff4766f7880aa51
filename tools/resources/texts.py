"""Help texts: one UTF-8 source per topic, named by its resource id
(text/2007.txt), built into a "TEXT" record of UTF-16 little-endian code
units behind the byte-order mark FF FE, lines ended by CR LF, without a
terminating zero.

The program shows these texts in its narrow code page, Windows-1252, where a
character without a form would turn into '_': a source that holds such a
character is refused, as is one with a tab or another control character, a
carriage return without a line feed, or an empty text."""
import codecs
import os
import re

BYTE_ORDER_MARK = codecs.BOM_UTF16_LE
_NAME = re.compile(r'^([0-9]+)\.txt$')
# Windows-1252 leaves these five bytes without a character.
_UNASSIGNED = {0x81, 0x8D, 0x8F, 0x90, 0x9D}


def _check_characters(path, text):
    for number, line in enumerate(text.split('\n'), 1):
        for character in line:
            if ord(character) < 0x20 or ord(character) == 0x7F:
                raise SystemExit('%s:%d: control character %r' % (path, number, character))
            try:
                encoded = character.encode('cp1252')
            except UnicodeEncodeError:
                raise SystemExit('%s:%d: %r has no Windows-1252 form' % (path, number, character)) from None
            if encoded[0] in _UNASSIGNED:
                raise SystemExit('%s:%d: %r has no Windows-1252 form' % (path, number, character))


def compile_text(path, source):
    """The record of one source text (UTF-8 bytes)."""
    try:
        text = source.decode('utf-8')
    except UnicodeDecodeError as error:
        raise SystemExit('%s: not UTF-8 (%s)' % (path, error)) from None
    if text.startswith('\ufeff'):
        text = text[1:]
    text = text.replace('\r\n', '\n')
    if '\r' in text:
        raise SystemExit('%s: a carriage return without a line feed' % path)
    # Trailing spaces and the file's final line ends carry nothing.
    lines = [line.rstrip(' ') for line in text.split('\n')]
    text = '\n'.join(lines).rstrip('\n')
    if not text:
        raise SystemExit('%s: empty text' % path)
    _check_characters(path, text)
    return BYTE_ORDER_MARK + text.replace('\n', '\r\n').encode('utf-16-le')


def compile_folder(folder):
    """Every text of the folder as {id: record}; no folder, no texts."""
    out = {}
    if not os.path.isdir(folder):
        return out
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        match = _NAME.match(name)
        if match is None:
            raise SystemExit('%s: a help text is named by its resource id, as 1000.txt' % path)
        ident = int(match.group(1))
        if not 0 <= ident <= 65535:
            raise SystemExit('%s: resource ids run from 0 to 65535' % path)
        if ident in out:
            raise SystemExit('%s: a second source of text %d' % (path, ident))
        with open(path, 'rb') as f:
            out[ident] = compile_text(path, f.read())
    return out
