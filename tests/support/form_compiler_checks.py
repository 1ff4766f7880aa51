"""The form compiler of tools/resources against a form record read back
field by field here, and the sources it must refuse.

run(tools, scratch) compiles a test form with a test schema and checks
every byte; then each faulty source must fail the build with its reason.
Prints "forms ok"; any failure raises."""
import os
import struct
import sys

SCHEMA = """
type Meter
    look textpanel
    steps int32
    peak picture
    unit font
    name string
"""

FORM = """
form 4321
size 200 120
resizable 100 60
background bordered 664

control 7 Meter
    rect 10 20 110 40
    layer 4
    anchor 0x12
    transparent 0
    look.mode bordered
    look.picture 580
    look.font 26
    look.halign 1
    look.text "Gain é\\n\\"dB\\""
    look.insets 6 0 -1 2
    steps -3
    peak 472
    unit 15
    name "m"

control 0 Meter class Knob
    rect 0 0 1 1

control 0 Meter
    rect 1 1 2 2
"""


class Reader:
    def __init__(self, data):
        self.data, self.at = data, 0

    def take(self, fmt):
        values = struct.unpack_from('<' + fmt, self.data, self.at)
        self.at += struct.calcsize('<' + fmt)
        return values if len(values) > 1 else values[0]

    def string(self):
        n = self.take('I')
        text = self.data[self.at:self.at + n]
        self.at += n
        return text


def write(folder, schema, form):
    os.makedirs(folder, exist_ok=True)
    for name in os.listdir(folder):
        os.remove(os.path.join(folder, name))
    with open(os.path.join(folder, 'test.schema'), 'w') as f:
        f.write(schema)
    with open(os.path.join(folder, 'test.form'), 'w', encoding='utf-8') as f:
        f.write(form)


def meter(r):
    """One child of type Meter: head, control part, then the schema's
    fields."""
    return {
        'head': (r.take('I'), r.take('i'), r.string(), r.string()),
        'control': (r.take('I'), r.take('4i'), r.take('B'), r.take('I'), r.take('I')),
        'look': (r.take('I'), r.take('5I'), r.take('5I'), r.string(), r.take('4i')),
        'fields': (r.take('i'), r.take('i'), r.take('i'), r.string()),
    }


def run(tools, scratch):
    sys.path.insert(0, tools)
    sys.dont_write_bytecode = True
    import forms
    mapped = {'pictures': {580, 664, 472}, 'fonts': {15, 26}}
    write(scratch, SCHEMA, FORM)
    built = forms.compile_folder(scratch, mapped)
    assert list(built) == [4321], built
    r = Reader(built[4321])
    assert r.take('I') == 5
    assert r.take('5I') == (1, 3, 0xFFB0B0B0, 1, 664)
    assert r.take('2I') == (200, 120)
    assert r.take('B') == 1 and r.take('2I') == (100, 60)
    assert r.take('I') == 3
    # Stored in the order the form keeps them, by layer: the layer-4
    # control after the two of layer 3.
    # The second keeps its class name; every field is at its default.
    second = meter(r)
    assert second['head'] == (1, 0, b'Meter', b'Knob'), second
    assert second['control'] == (6, (0, 0, 1, 1), 1, 0, 3), second
    assert second['look'] == (2, (1, 0, 0xFFB0B0B0, 1, 0), (1, 1, 0, 0, 0), b'', (1, 1, 1, 1)), second
    assert second['fields'] == (0, 0, 0, b''), second
    # The third shares id 0 with the second, which is allowed.
    third = meter(r)
    assert third['head'] == (1, 0, b'Meter', b'') and third['control'][1] == (1, 1, 2, 2), third
    first = meter(r)
    assert first['head'] == (1, 7, b'Meter', b''), first
    assert first['control'] == (6, (10, 20, 110, 40), 0, 0x12, 4), first
    assert first['look'] == (2, (1, 3, 0xFFB0B0B0, 1, 580), (1, 1, 26, 1, 0), b'Gain \xe9\n"dB"', (6, 0, -1, 2)), first
    assert first['fields'] == (-3, 472, 15, b'm'), first
    assert r.at == len(r.data), (r.at, len(r.data))

    faults = [
        ('unknown control type Slider', FORM.replace('control 7 Meter', 'control 7 Slider')),
        ('control id 7 is used already', FORM.replace('control 0 Meter class', 'control 7 Meter class')),
        ('picture 999 is in no picture map', FORM.replace('peak 472', 'peak 999')),
        ('picture 12 is in no picture map', FORM.replace('background bordered 664', 'background picture 12')),
        ('font 3 is in no font map', FORM.replace('look.font 26', 'look.font 3')),
        ('the control has no field colour', FORM.replace('steps -3', 'colour 5')),
        # Texts the widget library cannot hold, and numbers beyond a signed
        # 32-bit field, are named with their line.
        ('test.form:16: a character outside Windows-1252', FORM.replace('Gain é', 'Gain \u2713')),
        ('test.form:21: a character outside Windows-1252', FORM.replace('name "m"', 'name "\u65e5"')),
        ('test.form:23: a character outside Windows-1252', FORM.replace('class Knob', 'class Kn\u2713b')),
        ('test.form:18: 2147483648 is outside the signed 32-bit range',
         FORM.replace('steps -3', 'steps 2147483648')),
        ('test.form:8: -2147483649 is outside the signed 32-bit range',
         FORM.replace('rect 10 20 110 40', 'rect 10 20 110 -2147483649')),
        ('test.form:17: 4294967296 is outside the signed 32-bit range',
         FORM.replace('look.insets 6 0 -1 2', 'look.insets 6 0 -1 4294967296')),
        ('test.form:7: 2147483648 is outside the signed 32-bit range',
         FORM.replace('control 7 Meter', 'control 0x80000000 Meter')),
    ]
    for reason, form in faults:
        write(scratch, SCHEMA, form)
        try:
            forms.compile_folder(scratch, mapped)
        except SystemExit as e:
            assert reason in str(e), (reason, str(e))
        else:
            raise AssertionError('built although ' + reason)
    # A picture background gives the form its frame's size, a bordered one
    # only along the axes without borders.
    write(scratch, SCHEMA, FORM)
    fitting = dict(mapped, frames={664: (50, 120, True, False)})
    assert list(forms.compile_folder(scratch, fitting)) == [4321]
    try:
        forms.compile_folder(scratch, dict(mapped, frames={664: (50, 10, True, False)}))
    except SystemExit as e:
        assert 'the background picture 664 gives the form the size 200 10' in str(e), str(e)
    else:
        raise AssertionError('built although the picture gives another size')
    check_defaults_and_floats(forms, scratch, mapped)
    check_refused_values(forms, scratch, mapped)
    print('forms ok')


DEFAULTS_SCHEMA = """
type Dial
    version uint32 12
    low float -1.5
    high float
    fine float 0.2
    steps int32 7
    name string "knob"
"""


def check_defaults_and_floats(forms, scratch, mapped):
    """Fields a form leaves out take the schema's default; floats are
    stored as their 32-bit patterns."""
    form = "form 5\nsize 10 10\ncontrol 1 Dial\n    high 2.25\n    steps 3\n"
    write(scratch, DEFAULTS_SCHEMA, form)
    data = forms.compile_folder(scratch, mapped)[5]
    r = Reader(data)
    r.take('I'), r.take('5I'), r.take('2I'), r.take('B'), r.take('I')
    r.take('I'), r.take('i'), r.string(), r.string()
    r.take('I'), r.take('4i'), r.take('B'), r.take('I'), r.take('I')
    assert r.take('I') == 12
    assert r.take('3f') == (-1.5, 2.25, struct.unpack('<f', struct.pack('<f', 0.2))[0])
    assert r.take('i') == 3 and r.string() == b'knob'
    assert r.at == len(data), (r.at, len(data))
    faults = [
        ('not a number: loud', DEFAULTS_SCHEMA, form.replace('high 2.25', 'high loud')),
        ('beyond the float range: 1e39', DEFAULTS_SCHEMA, form.replace('high 2.25', 'high 1e39')),
        ('a look item takes its defaults from its parts', DEFAULTS_SCHEMA + "    look panel 3\n", form),
        ('expected "FIELD KIND [DEFAULT]"', DEFAULTS_SCHEMA + "    odd int32 1 2\n", form),
    ]
    for reason, schema, source in faults:
        write(scratch, schema, source)
        try:
            forms.compile_folder(scratch, mapped)
        except SystemExit as e:
            assert reason in str(e), (reason, str(e))
        else:
            raise AssertionError('built although ' + reason)


HELD_SCHEMA = """
type Selector
    low float 0
    steps int32 1
    flag byte 0

type LevelMonitor
    maximum uint32 255

type "Tree View"
    unused uint32 1
"""

HELD_FORM = """form 6
size 10 10
control 1 Selector
    low 0.5
    steps 4
    flag 255
control 2 LevelMonitor
    maximum 1
control 3 "Tree View"
    unused 1
"""


def check_refused_values(forms, scratch, mapped):
    """Floats that are no finite number, bytes outside 0..255, and values
    the readers would hold at another (a selector's steps below 1, a
    meter's maximum of 0, a tree's unused word other than 1) fail the
    build with their line."""
    write(scratch, HELD_SCHEMA, HELD_FORM)
    assert list(forms.compile_folder(scratch, mapped)) == [6]
    faults = [
        ('test.form:4: not a finite number: nan', HELD_FORM.replace('low 0.5', 'low nan')),
        ('test.form:4: not a finite number: -inf', HELD_FORM.replace('low 0.5', 'low -inf')),
        ('test.form:4: not a finite number: infinity', HELD_FORM.replace('low 0.5', 'low infinity')),
        ('test.form:6: 256 is outside the byte range 0..255', HELD_FORM.replace('flag 255', 'flag 256')),
        ('test.form:6: -1 is outside the byte range 0..255', HELD_FORM.replace('flag 255', 'flag -1')),
        ('test.form:5: Selector steps of 0: at least 1', HELD_FORM.replace('steps 4', 'steps 0')),
        ('test.form:5: Selector steps of -1: at least 1', HELD_FORM.replace('steps 4', 'steps -1')),
        ('test.form:8: LevelMonitor maximum of 0: at least 1', HELD_FORM.replace('maximum 1', 'maximum 0')),
        ('test.form:10: Tree View unused of 2: always 1', HELD_FORM.replace('unused 1', 'unused 2')),
    ]
    for reason, source in faults:
        write(scratch, HELD_SCHEMA, source)
        try:
            forms.compile_folder(scratch, mapped)
        except SystemExit as e:
            assert reason in str(e), (reason, str(e))
        else:
            raise AssertionError('built although ' + reason)
