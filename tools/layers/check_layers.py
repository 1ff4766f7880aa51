#!/usr/bin/env python3
"""Checks that every #include of the source folders points down the layers.

The table LAYERS at the repository root names each room (a folder and what
lies below it that no deeper room claims) and the rooms it stands on: it may
include those and, through them, every room they stand on. A file belongs to
the deepest room whose folder holds it. An include is resolved as the
compiler resolves it (from the repository root, or beside the including
file); an include of a file of another room that the table does not allow,
or of the tests, benchmarks or fuzz targets, is reported as file:line. The
table itself must be free of circles, name only rooms it lists and folders
that exist, and claim every source folder.

Usage: check_layers.py [REPOSITORY]   (exit 0: clean, 1: violations, 2: bad table)
       check_layers.py --edges [REPOSITORY]   lists the includes between rooms
"""

import os
import re
import sys

SOURCE_ENDINGS = (".c", ".cc", ".cpp", ".cxx", ".h", ".hh", ".hpp", ".hxx", ".inc", ".ipp", ".tpp", ".l", ".y")
# Code above every room: it may include anything, and no room may include it.
ABOVE_THE_HOUSE = ("tests", "bench", "fuzz")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)([>"])')


class TableError(Exception):
    pass


def read_table(path):
    """Returns {room: set(rooms it stands on)}, in the order of the file."""
    table = {}
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            room, colon, rest = line.partition(":")
            room = room.strip().rstrip("/")
            if not room or not colon:
                raise TableError(f"{path}:{number}: expected 'room: rooms it stands on'")
            if room in table:
                raise TableError(f"{path}:{number}: room {room} is listed twice")
            table[room] = set(rest.split())
    for room, stands_on in table.items():
        for other in sorted(stands_on):
            if other not in table:
                raise TableError(f"{path}: room {room} stands on {other}, which the table does not list")
            if other == room:
                raise TableError(f"{path}: room {room} names itself")
    circle = find_circle(table)
    if circle:
        raise TableError(f"{path}: the table holds a circle: {' -> '.join(circle)}")
    return table


def find_circle(table):
    state = {}

    def visit(room, trail):
        state[room] = "open"
        for other in sorted(table[room]):
            if state.get(other) == "open":
                return trail[trail.index(other):] + [other]
            if other not in state:
                found = visit(other, trail + [other])
                if found:
                    return found
        state[room] = "done"
        return None

    for room in table:
        if room not in state:
            found = visit(room, [room])
            if found:
                return found
    return None


def reachable(table):
    """{room: every room it may include}: what it stands on, and below."""
    below = {}

    def visit(room):
        if room not in below:
            below[room] = set()
            for other in table[room]:
                below[room] |= {other} | visit(other)
        return below[room]

    for room in table:
        visit(room)
    return below


def room_of(path, rooms):
    """The deepest room holding the repository-relative path, or None."""
    folder = os.path.dirname(path)
    while True:
        if folder in rooms:
            return folder
        if not folder:
            return None
        folder = os.path.dirname(folder)


def outside_the_house(top):
    """Folders whose sources no room holds: hidden ones and build trees."""
    return top.startswith(".") or top == "build" or top.startswith("build-")


def source_files(root):
    """The source files of the rooms, and those above the house."""
    for folder, subfolders, files in os.walk(root):
        relative = os.path.relpath(folder, root)
        relative = "" if relative == "." else relative.replace(os.sep, "/")
        if outside_the_house(relative.split("/", 1)[0]):
            subfolders[:] = []
            continue
        subfolders.sort()
        for name in sorted(files):
            if name.endswith(SOURCE_ENDINGS):
                yield f"{relative}/{name}" if relative else name


def above_the_house(path):
    return path.split("/", 1)[0] in ABOVE_THE_HOUSE


def resolve(root, including, text):
    """The repository-relative path an include names, or None (system or
    generated headers, and absolute paths, which name no file of ours)."""
    if os.path.isabs(text):
        return None
    for base in ("", os.path.dirname(including)):
        candidate = os.path.normpath(os.path.join(base, text)).replace(os.sep, "/")
        if not candidate.startswith("../") and os.path.isfile(os.path.join(root, candidate)):
            return candidate
    return None


def includes_between_rooms(root, rooms):
    """Yields (path, line number, include as written, room, other room) for
    every include of a source file of a room that names a file of another
    room (other room None: a file of the tests, benchmarks or fuzz targets),
    and (path, None, None, None, None) for a source file that no room holds."""
    for path in source_files(root):
        if above_the_house(path):
            continue
        room = room_of(path, rooms)
        if room is None:
            yield path, None, None, None, None
            continue
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                target = resolve(root, path, match.group(2))
                if target is None:
                    continue
                written = match.group(1) + match.group(2) + match.group(3)
                if above_the_house(target):
                    yield path, number, written, room, None
                    continue
                other = room_of(target, rooms)
                if other is not None and other != room:
                    yield path, number, written, room, other


def check(root):
    table = read_table(os.path.join(root, "LAYERS"))
    allowed = reachable(table)
    problems = [f"LAYERS: room {room} names no folder of the repository"
                for room in table if not os.path.isdir(os.path.join(root, room))]
    unclaimed = set()
    for path, number, written, room, other in includes_between_rooms(root, set(table)):
        if room is None:
            unclaimed.add(os.path.dirname(path) or ".")
        elif other is None:
            problems.append(f"{path}:{number}: includes {written}, code of the tests, benchmarks or fuzz"
                            f" targets, which no room may include")
        elif other not in allowed[room]:
            problems.append(f"{path}:{number}: includes {written} of room {other},"
                            f" which room {room} may not include")
    for folder in sorted(unclaimed):
        problems.append(f"{folder}: no room of LAYERS holds this folder's sources")
    return problems


def edges(root):
    table = read_table(os.path.join(root, "LAYERS"))
    counts = {}
    for _, number, _, room, other in includes_between_rooms(root, set(table)):
        if number is not None:
            key = (room, other or "(tests, benchmarks, fuzz targets)")
            counts[key] = counts.get(key, 0) + 1
    return [f"{room} -> {other} ({count})" for (room, other), count in sorted(counts.items())]


def main(argv):
    listing = len(argv) > 1 and argv[1] == "--edges"
    if listing:
        argv = argv[1:]
    root = os.path.abspath(argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(__file__), "..", ".."))
    try:
        if listing:
            print("\n".join(edges(root)))
            return 0
        problems = check(root)
    except (TableError, OSError) as error:
        print(error, file=sys.stderr)
        return 2
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} problem(s) against the layers of LAYERS", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
