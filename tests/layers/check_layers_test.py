#!/usr/bin/env python3
"""Cases of the layering check, each on a small tree built in a temporary
folder: the table LAYERS and a few sources whose includes are the case."""

import os
import subprocess
import sys
import tempfile
import unittest

CHECKER = os.path.join(os.path.dirname(__file__), "..", "..", "tools", "layers", "check_layers.py")

# A house of three floors, the top one with a room of its own below it.
TABLE = """\
# room: rooms it stands on
base:
middle: base
top: middle
top/inner: middle
"""


def run(files, table=TABLE):
    with tempfile.TemporaryDirectory() as root:
        if table is not None:
            write(root, "LAYERS", table)
        for path, text in files.items():
            write(root, path, text)
        # A ceiling that only a hang reaches.
        done = subprocess.run([sys.executable, CHECKER, root], capture_output=True, text=True, timeout=120)
        return done.returncode, done.stdout + done.stderr


def write(root, path, text):
    full = os.path.join(root, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w", encoding="utf-8") as f:
        f.write(text)


# A tree that keeps to the table: includes from the root and beside the
# file, down one floor and down two, system and generated headers, and code
# above every room (tests) that includes what it likes.
CLEAN = {
    "base/Base.h": "#pragma once\n#include <cstdint>\n",
    "middle/Middle.h": '#pragma once\n#include "base/Base.h"\n#include "Beside.h"\n',
    "middle/Beside.h": "#pragma once\n",
    "top/Top.cpp": '#include "middle/Middle.h"\n#include "base/Base.h"\n#include "top/Generated.h"\n',
    "top/inner/Inner.cpp": '#include "../../middle/Middle.h"\n',
    "top/Top.h": '#pragma once\n#include "middle/Middle.h"\n',
    "tests/top/TopTest.cpp": '#include "top/Top.h"\n#include "top/inner/Inner.h"\n',
    "top/inner/Inner.h": "#pragma once\n",
}


class LayeringCheck(unittest.TestCase):
    def test_a_tree_that_keeps_to_the_table_passes(self):
        status, output = run(CLEAN)
        self.assertEqual((status, output), (0, ""))

    def test_includes_against_the_table_are_named_by_file_and_line(self):
        cases = [
            # (what is planted, file, line and room in the report)
            ("an upward include", {"base/Base.h": '#pragma once\n\n#include "middle/Middle.h"\n'},
             'base/Base.h:3: includes "middle/Middle.h" of room middle, which room base may not include'),
            ("an include beside the file that climbs", {"middle/Up.cpp": '#include "../top/Top.h"\n'},
             'middle/Up.cpp:1: includes "../top/Top.h" of room top, which room middle may not include'),
            ("a sideways include between rooms of one floor", {"top/inner/Side.cpp": '#include "top/Top.h"\n'},
             'top/inner/Side.cpp:1: includes "top/Top.h" of room top, which room top/inner may not include'),
            ("an include in angle brackets", {"middle/Angle.cpp": "#include <top/Top.h>\n"},
             "middle/Angle.cpp:1: includes <top/Top.h> of room top, which room middle may not include"),
            ("an include in a grammar", {"base/Grammar.y": '%{\n#include "top/Top.h"\n%}\n'},
             'base/Grammar.y:2: includes "top/Top.h" of room top, which room base may not include'),
            ("an include of the tests' code", {"middle/Fixture.cpp": '#include "tests/top/Helper.h"\n',
                                               "tests/top/Helper.h": "#pragma once\n"},
             'middle/Fixture.cpp:1: includes "tests/top/Helper.h", code of the tests, benchmarks or fuzz targets,'
             " which no room may include"),
        ]
        for name, planted, report in cases:
            with self.subTest(name):
                status, output = run({**CLEAN, **planted})
                self.assertEqual(status, 1)
                self.assertIn(report, output.splitlines())

    def test_sources_that_no_room_holds_and_rooms_without_a_folder_are_reported(self):
        cases = [
            ("a folder of its own", {"attic/Loose.cpp": "int loose;\n"}, TABLE,
             "attic: no room of LAYERS holds this folder's sources"),
            ("a file at the top", {"Loose.cpp": "int loose;\n"}, TABLE,
             ".: no room of LAYERS holds this folder's sources"),
            ("a folder whose name begins like the tests'", {"testsupport/Loose.cpp": "int loose;\n"}, TABLE,
             "testsupport: no room of LAYERS holds this folder's sources"),
            ("a room whose folder is gone", {}, TABLE + "cellar:\n",
             "LAYERS: room cellar names no folder of the repository"),
        ]
        for name, planted, table, report in cases:
            with self.subTest(name):
                status, output = run({**CLEAN, **planted}, table)
                self.assertEqual(status, 1)
                self.assertIn(report, output.splitlines())

    def test_includes_that_name_no_file_of_the_repository_are_passed_over(self):
        planted = {"base/System.cpp": '#include "/usr/include/stdio.h"\n#include <vector>\n#include "Missing.h"\n'}
        self.assertEqual(run({**CLEAN, **planted}), (0, ""))

    def test_a_bad_table_is_refused_before_any_file_is_read(self):
        cases = [
            ("a room listed twice", TABLE + "base: top\n", "room base is listed twice"),
            ("a circle through two rooms", "base: middle\nmiddle: base\n", "circle: base -> middle -> base"),
            ("an unknown room", "base: cellar\n", "room base stands on cellar, which the table does not list"),
            ("a room on itself", "base: base\n", "room base names itself"),
            ("a line without a colon", "base\n", "expected 'room: rooms it stands on'"),
        ]
        for name, table, message in cases:
            with self.subTest(name):
                status, output = run(CLEAN, table)
                self.assertEqual(status, 2)
                self.assertIn(message, output)
        with self.subTest("no table"):
            status, output = run(CLEAN, None)
            self.assertEqual(status, 2)
            self.assertIn("LAYERS", output)


if __name__ == "__main__":
    unittest.main()
