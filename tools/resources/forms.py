"""Forms of the module from text descriptions, compiled to "FRM" records of
version 5: the form record (background panel, size, resizing) and one child
record per control, whose own data follows the record schema of its control
type.

A form file (resources/forms/*.form):

    form 10004                      # the resource id
    size 400 300
    resizable 200 100               # optional: the minimum size
    background colour 0xFFB0B0B0    # none | colour C | picture P | bordered P

    control 14 Label                # id, type name; "class NAME" may follow
        rect 10 10 110 30           # left top right bottom
        layer 3                     # default 3
        anchor 0x12                 # default 0
        transparent 1               # default 1
        caption.font 26             # fields of the type's schema
        caption.text "Version:"     # UTF-8 here, Windows-1252 stored;
                                    # \\n is a line feed

A schema file (resources/forms/*.schema) gives each control type its record,
field by field in the order they are stored, each field with the value a
form that leaves it out gets (0 or empty when the schema gives none):

    type Meter
        version uint32 3
        look panel

Field kinds: int32, uint32, byte, float, colour, string, picture, font, and the
look items panel, text and textpanel, whose parts are named with a dot
(mode, colour, picture; font, halign, valign, text; insets). A control whose
class name has a schema is stored by that schema, else by its type's.

A bound field is one number stored as the field valueType written before it
says: a float for 0, a uint32 for 1 to 3, a 64-bit float for 4, nothing for
any other type (the value field's minimum and maximum).

A menu field is an embedded popup menu record, its own control part
included (no rectangle, the top layer); its one part, items, lists each
item as a text followed by its command id, or "-" for a separator:

        menu.items "Open" 1 "Save" 2 - "Quit" 3

Unknown types and fields, duplicate non-zero ids within a form, picture or
font ids that no map lists, a size other than the one a picture
background gives the form, a text with a character outside Windows-1252
and a number beyond a signed 32-bit field fail the build, naming the line. Controls are stored in the order
the form keeps them, by layer and within a layer as written."""
import math
import os
import shlex
import struct

FORM_VERSION = 5
CHILD_VERSION = 1
CONTROL_VERSION = 6
PANEL_VERSION = 1
TEXT_VERSION = 1
TEXT_PANEL_VERSION = 2
REFERENCE_VERSION = 1
MENU_VERSION = 1
MENU_LAYER = 7
PANEL_MODES = {'none': 0, 'colour': 1, 'picture': 2, 'bordered': 3}
SCALAR_KINDS = ('int32', 'uint32', 'byte', 'float', 'colour', 'string', 'picture', 'font', 'bound')
# How a bound is stored, by value type.
BOUND_FORMATS = {0: '<f', 1: '<I', 2: '<I', 3: '<I', 4: '<d'}
ITEM_PARTS = {
    'panel': ('mode', 'colour', 'picture'),
    'text': ('font', 'halign', 'valign', 'text'),
    'textpanel': ('mode', 'colour', 'picture', 'font', 'halign', 'valign', 'text', 'insets'),
    'menu': ('items',),
}


class FormError(SystemExit):
    pass


def _u32(value):
    return struct.pack('<I', value & 0xFFFFFFFF)


def _i32(value, where):
    if not -0x80000000 <= value <= 0x7FFFFFFF:
        raise FormError('%s: %d is outside the signed 32-bit range' % (where, value))
    return struct.pack('<i', value)


def _string(data):
    return _u32(len(data)) + data


def _number(word, where):
    try:
        return int(word, 0)
    except ValueError:
        raise FormError('%s: not a number: %s' % (where, word))


def _text(word, where):
    """A text as the widget library stores it: Windows-1252, with "\\n" in
    the source standing for a line feed."""
    try:
        return word.replace('\\n', '\n').encode('cp1252')
    except UnicodeEncodeError:
        raise FormError('%s: a character outside Windows-1252 in %s' % (where, word))


class Context:
    def __init__(self, mapped):
        self.mapped = mapped

    def check_fitted_size(self, background, size, where):
        """A picture background gives the form its frame's size (a bordered
        one only along the axes without borders) when the form is realized:
        a size that differs would not be the size the form writes back."""
        mode = background['mode'][1][0]
        frames = self.mapped.get('frames', {})
        if mode not in ('picture', 'bordered'):
            return
        ident = _number(background['picture'][1][0], where)
        if ident not in frames:
            return
        width, height, left_right, top_bottom = frames[ident]
        fitted = [size[0] if mode == 'bordered' and left_right else width,
                  size[1] if mode == 'bordered' and top_bottom else height]
        if fitted != size:
            raise FormError('%s: the background picture %d gives the form the size %d %d' %
                            (where, ident, fitted[0], fitted[1]))

    def picture(self, word, where):
        ident = _number(word, where)
        if ident != 0 and ident not in self.mapped['pictures']:
            raise FormError('%s: picture %d is in no picture map' % (where, ident))
        return ident

    def font(self, word, where):
        ident = _number(word, where)
        if ident != 0 and ident not in self.mapped['fonts']:
            raise FormError('%s: font %d is in no font map' % (where, ident))
        return ident


def _lines(path):
    with open(path, encoding='utf-8') as f:
        for number, line in enumerate(f, 1):
            try:
                words = shlex.split(line, comments=True)
            except ValueError as e:
                raise FormError('%s:%d: %s' % (path, number, e))
            if words:
                yield '%s:%d' % (path, number), line[:1].isspace(), words


def read_schemas(folder):
    schemas = {}
    for name in sorted(os.listdir(folder)):
        if not name.endswith('.schema'):
            continue
        current = None
        for where, indented, words in _lines(os.path.join(folder, name)):
            if not indented:
                if len(words) != 2 or words[0] != 'type':
                    raise FormError(where + ': expected "type NAME"')
                if words[1] in schemas:
                    raise FormError('%s: type %s has a schema already' % (where, words[1]))
                current = schemas[words[1]] = []
                continue
            if current is None or len(words) not in (2, 3):
                raise FormError(where + ': expected "FIELD KIND [DEFAULT]" under a type')
            if words[1] not in SCALAR_KINDS and words[1] not in ITEM_PARTS:
                raise FormError('%s: unknown field kind %s' % (where, words[1]))
            if len(words) == 3 and words[1] in ITEM_PARTS:
                raise FormError('%s: a look item takes its defaults from its parts' % where)
            current.append((words[0], words[1], words[2:]))
    return schemas


def _part(values, name, default, where):
    """The first word of an item's part and the line that gave it; the
    default and the item's line when the part is not given."""
    part_where, words = values.get(name, (where, [default]))
    return words[0], part_where


def _panel(values, context, where):
    mode, mode_where = _part(values, 'mode', 'none', where)
    mode = PANEL_MODES[mode] if mode in PANEL_MODES else _number(mode, mode_where)
    colour = _number(*_part(values, 'colour', '0xFFB0B0B0', where))
    picture = context.picture(*_part(values, 'picture', '0', where))
    return _u32(PANEL_VERSION) + _u32(mode) + _u32(colour) + _u32(REFERENCE_VERSION) + _u32(picture)


def _text_item(values, context, where):
    font = context.font(*_part(values, 'font', '0', where))
    halign = _number(*_part(values, 'halign', '0', where))
    valign = _number(*_part(values, 'valign', '0', where))
    text = _text(*_part(values, 'text', '', where))
    return _u32(TEXT_VERSION) + _u32(REFERENCE_VERSION) + _u32(font) + _u32(halign) + _u32(valign) + _string(text)


def _text_panel(values, context, where):
    insets_where, words = values.get('insets', (where, ['1', '1', '1', '1']))
    insets = [_number(w, insets_where) for w in words]
    if len(insets) != 4:
        raise FormError(insets_where + ': insets are left right top bottom')
    return _u32(TEXT_PANEL_VERSION) + _panel(values, context, where) + _text_item(values, context, where) + \
        b''.join(_i32(v, insets_where) for v in insets)


def _menu(values, context, where):
    """The popup menu's record: a control part of its own, the version and
    the items."""
    where, words = values.get('items', (where, []))
    items = []
    at = 0
    while at < len(words):
        if words[at] == '-':
            items.append(struct.pack('<B', 1))
            at += 1
            continue
        if at + 1 >= len(words):
            raise FormError('%s: menu item %s has no command id' % (where, words[at]))
        items.append(struct.pack('<B', 0) + _string(_text(words[at], where)) + _i32(_number(words[at + 1], where), where))
        at += 2
    part = _u32(CONTROL_VERSION) + _i32(0, where) * 4 + struct.pack('<B', 1) + _u32(0) + _u32(MENU_LAYER)
    return part + _u32(MENU_VERSION) + _u32(len(items)) + b''.join(items)


def _bound(word, value_type, where):
    layout = BOUND_FORMATS.get(value_type)
    if layout is None:
        return b''
    if layout == '<I':
        return _u32(_number(word, where))
    try:
        return struct.pack(layout, float(word))
    except ValueError:
        raise FormError('%s: not a number: %s' % (where, word))
    except OverflowError:
        raise FormError('%s: beyond the float range: %s' % (where, word))


def _scalar(kind, words, context, where):
    if kind == 'string':
        return _string(_text(words[0], where))
    if kind == 'picture':
        return _i32(context.picture(words[0], where), where)
    if kind == 'font':
        return _i32(context.font(words[0], where), where)
    if kind == 'float':
        return _float(words[0], where)
    value = _number(words[0], where)
    if kind == 'byte':
        return _byte(value, where)
    return _i32(value, where) if kind == 'int32' else _u32(value)


def _float(word, where):
    """A float's 32-bit pattern; the controls take no "nan" or "inf"."""
    try:
        value = float(word)
        data = struct.pack('<f', value)
    except ValueError:
        raise FormError('%s: not a number: %s' % (where, word))
    except OverflowError:
        raise FormError('%s: beyond the float range: %s' % (where, word))
    if not math.isfinite(value):
        raise FormError('%s: not a finite number: %s' % (where, word))
    return data


def _byte(value, where):
    if not 0 <= value <= 0xFF:
        raise FormError('%s: %d is outside the byte range 0..255' % (where, value))
    return struct.pack('<B', value)


# Fields whose readers hold a value below the lowest at the lowest: a form
# that asked for less would not read back as written.
LOWEST_VALUES = {('Selector', 'steps'): 1, ('LevelMonitor', 'maximum'): 1}
# Fields whose readers drop what they read and whose writers store one
# value: a form that asked for another would not read back as written.
FIXED_VALUES = {('Tree View', 'unused'): 1}


def _refuse_held_values(type_name, fields):
    for (held_type, field), lowest in LOWEST_VALUES.items():
        if held_type == type_name and field in fields:
            where, words = fields[field]
            value = _number(words[0], where)
            if value < lowest:
                raise FormError('%s: %s %s of %d: at least %d' % (where, type_name, field, value, lowest))
    for (fixed_type, field), fixed in FIXED_VALUES.items():
        if fixed_type == type_name and field in fields:
            where, words = fields[field]
            value = _number(words[0], where)
            if value != fixed:
                raise FormError('%s: %s %s of %d: always %d' % (where, type_name, field, value, fixed))


def _control_data(schema, fields, context, where):
    known = {}
    for name, kind, _ in schema:
        for part in ITEM_PARTS.get(kind, ('',)):
            known[name + '.' + part if part else name] = (name, kind)
    for key in fields:
        if key not in known:
            raise FormError('%s: the control has no field %s' % (fields[key][0], key))
    out = b''
    # The value type the bounds after it are stored by.
    value_type = 0
    for name, kind, default in schema:
        if kind in ITEM_PARTS:
            values = {part: fields[name + '.' + part] for part in ITEM_PARTS[kind] if name + '.' + part in fields}
            build = {'panel': _panel, 'text': _text_item, 'textpanel': _text_panel, 'menu': _menu}[kind]
            out += build(values, context, where)
        else:
            field_where, words = fields.get(name, (where, default or (['0'] if kind != 'string' else [''])))
            if kind == 'bound':
                out += _bound(words[0], value_type, field_where)
                continue
            out += _scalar(kind, words, context, field_where)
            if name == 'valueType':
                value_type = _number(words[0], field_where)
    return out


class Control:
    def __init__(self, where, ident, type_name, class_name):
        self.where = where
        self.ident = ident
        self.type_name = type_name
        self.class_name = class_name
        self.rect = [0, 0, 0, 0]
        self.rect_where = where
        self.layer = 3
        self.anchor = 0
        self.transparent = 1
        self.fields = {}

    def record(self, schemas, context):
        schema = schemas.get(self.class_name) if self.class_name else None
        if schema is None:
            schema = schemas.get(self.type_name)
        if schema is None:
            raise FormError('%s: unknown control type %s' % (self.where, self.class_name or self.type_name))
        _refuse_held_values(self.type_name, self.fields)
        head = _u32(CHILD_VERSION) + _i32(self.ident, self.where) + _string(_text(self.type_name, self.where)) + \
            _string(_text(self.class_name, self.where))
        part = _u32(CONTROL_VERSION) + b''.join(_i32(v, self.rect_where) for v in self.rect) + \
            struct.pack('<B', 1 if self.transparent else 0) + _u32(self.anchor) + _u32(self.layer)
        return head + part + _control_data(schema, self.fields, context, self.where)


def compile_form(path, schemas, context):
    """(id, FRM bytes) of one form file."""
    ident, size, minimum, background = None, None, None, {'mode': (path, ['none'])}
    controls = []
    for where, indented, words in _lines(path):
        key, args = words[0], words[1:]
        if indented:
            if not controls:
                raise FormError(where + ': a control field before any control')
            control = controls[-1]
            if key == 'rect' and len(args) == 4:
                control.rect = [_number(w, where) for w in args]
                control.rect_where = where
            elif key in ('layer', 'anchor', 'transparent') and len(args) == 1:
                setattr(control, key, _number(args[0], where))
            elif args:
                control.fields[key] = (where, args)
            else:
                raise FormError('%s: %s has no value' % (where, key))
        elif key == 'form' and len(args) == 1:
            ident = _number(args[0], where)
        elif key == 'size' and len(args) == 2:
            size = [_number(w, where) for w in args]
        elif key == 'resizable' and len(args) == 2:
            minimum = [_number(w, where) for w in args]
        elif key == 'background' and args and args[0] in PANEL_MODES:
            background = {'mode': (where, [args[0]])}
            if args[0] == 'colour' and len(args) == 2:
                background['colour'] = (where, [args[1]])
            elif args[0] in ('picture', 'bordered') and len(args) == 2:
                background['picture'] = (where, [args[1]])
            elif args[0] != 'none' or len(args) != 1:
                raise FormError(where + ': background none | colour C | picture P | bordered P')
        elif key == 'control' and len(args) in (2, 4) and (len(args) == 2 or args[2] == 'class'):
            ident_word = _number(args[0], where)
            controls.append(Control(where, ident_word, args[1], args[3] if len(args) == 4 else ''))
        else:
            raise FormError('%s: unknown line %s' % (where, ' '.join(words)))
    if ident is None or size is None:
        raise FormError(path + ': a form needs "form ID" and "size W H"')
    context.check_fitted_size(background, size, path)
    seen = {}
    for control in controls:
        if control.ident != 0 and control.ident in seen:
            raise FormError('%s: control id %d is used already at %s' % (control.where, control.ident,
                                                                        seen[control.ident]))
        seen[control.ident] = control.where
    out = _u32(FORM_VERSION) + _panel(background, context, path) + _u32(size[0]) + _u32(size[1])
    out += struct.pack('<B', 1 if minimum else 0)
    if minimum:
        out += _u32(minimum[0]) + _u32(minimum[1])
    # In the order the form keeps them: by layer as an unsigned number,
    # within a layer as written, so that a form writes back what it read.
    kept = sorted((c for c in controls if c.ident >= 0), key=lambda c: c.layer & 0xFFFFFFFF)
    out += _u32(len(kept)) + b''.join(c.record(schemas, context) for c in kept)
    return ident, out


def compile_folder(folder, mapped):
    """Every form of the folder as {id: bytes}; two forms of one id fail."""
    if not os.path.isdir(folder):
        return {}
    schemas = read_schemas(folder)
    context = Context(mapped)
    forms = {}
    for name in sorted(os.listdir(folder)):
        if not name.endswith('.form'):
            continue
        ident, data = compile_form(os.path.join(folder, name), schemas, context)
        if ident in forms:
            raise FormError('%s: form %d is made twice' % (name, ident))
        forms[ident] = data
    return forms
