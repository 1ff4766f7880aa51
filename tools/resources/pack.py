"""The C++ source that holds every resource of the module as bytes and the
table the module registers them with."""
import os

_CHARACTERS = [chr(b) if 32 <= b < 127 and chr(b) not in '"\\?' else '\\%03o' % b for b in range(256)]


def _literal(data):
    # Printable bytes stand as themselves; the rest as three-digit octal
    # escapes, which never run into the character after them. Lines stay
    # short for the compiler's sake.
    lines = []
    for start in range(0, len(data), 64):
        chunk = data[start:start + 64]
        lines.append('    "' + ''.join(_CHARACTERS[b] for b in chunk) + '"')
    return '\n'.join(lines) if lines else '    ""'


def source(resources):
    out = ['// Generated from resources/ by tools/resources; do not edit.',
           '#include "resources/ModuleResources.h"', '', 'namespace {', '']
    names = []
    for index, ((kind, ident), data) in enumerate(sorted(resources.items())):
        name = 'resource%d' % index
        names.append((kind, ident, name, len(data)))
        out.append('// %s %d' % (kind, ident))
        out.append('const unsigned char %s[%d] =\n%s;' % (name, len(data) + 1, _literal(data)))
    out += ['', 'const os::Resource table[] = {']
    for kind, ident, name, size in names:
        out.append('    {"%s", %d, %s, %d},' % (kind, ident, name, size))
    out += ['};', '', '} // namespace', '',
            'std::span<const os::Resource> ModuleResourceTable() { return table; }', '']
    return '\n'.join(out)


def write_if_changed(path, text):
    """Leaves an unchanged file alone, so nothing that depends on it is
    rebuilt."""
    if os.path.exists(path):
        with open(path, encoding='utf-8') as f:
            if f.read() == text:
                return
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    with open(path + '.new', 'w', encoding='utf-8') as f:
        f.write(text)
    os.replace(path + '.new', path)
