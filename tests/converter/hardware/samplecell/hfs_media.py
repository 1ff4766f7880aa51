"""Mac HFS media for the converter's tests, made by Debian's hfsutils and
genisoimage, with what those tools themselves show of them.

    hfs_media.py FOLDER [VOLUME-NAME] [CREATED]

writes FOLDER/vol.img (hformat, hmkdir, hcopy, hattrib) and FOLDER/cd.iso
(genisoimage -hfs -part with a type mapping; its catalog
size estimate is raised, which its own estimate gets wrong for this many
files), both holding the same tree of
more than 200 files in nested folders, and prints for each image the
records of `hls -liR`:

    IMAGE <file>
    D <id>|<parent id>|<name>|<entries>
    F <type>|<parent id>|<name>|<id>|<source file>

and "START <sector>" with the sector of its master directory block. The
images get the creation dates CREATED and CREATED + 1 (default 3000000000),
so that they differ even when made in the same second.
"""
import os
import random
import re
import struct
import subprocess
import sys

folder = sys.argv[1]
volume_name = sys.argv[2] if len(sys.argv) > 2 else "Cells"
created = int(sys.argv[3]) if len(sys.argv) > 3 else 3000000000
env = dict(os.environ, HOME=folder)  # hfsutils keeps its current volume in $HOME

TYPES = ["AIFF", "SCin", "SCsi", "Sd2f", "WAVE", "TEXT", "SCsd", "MixD", "SCss", "Sd2a"]
EXTENSIONS = {t: "." + t.lower().replace("2", "x") for t in TYPES}
# Other programs' files, which Mac volumes also carry.
OTHER_TYPES = {".exs": ".exs", ".M5p": ".mfp", ".M5m": ".mfm", "AFxP": ".afxp", "DATA": ".data"}
EXTENSIONS.update(OTHER_TYPES)


def content(index):
    # Each file's bytes and length of its own, so no fork passes for another's.
    rng = random.Random(index)
    return bytes(rng.randrange(256) for _ in range(40 + (29 * index) % 3000))


def tree():
    """(hfs path, type, bytes): folders end with ':' and have no type."""
    entries = []
    index = 0
    for bank in range(1, 7):
        top = ":Bank %d" % bank
        entries.append((top + ":", None, None))
        sub = top + ":Samples"
        entries.append((sub + ":", None, None))
        for k in range(36):
            index += 1
            place = sub if k % 2 else top
            entries.append((place + ":S%03d" % index, TYPES[index % len(TYPES)], content(index)))
    # HFS names ignore case: "Trash" and "trash" lie in different folders.
    entries.append((":Bank 1:Trash", "AIFF", content(index + 1)))
    for name, kind in [("trash", "AIFF"), ("Z", "AIFF"), ("Mix", "MixD"), ("Icon", "SCin")]:
        index += 1
        entries.append((":" + name, kind, content(index)))
    index += 1
    entries.append((":Desktop Folder:", None, None))
    for place in ["F1", "F2"]:
        index += 1
        entries.append((":%s:" % place, None, None))
        entries.append((":%s:Dup" % place, "AIFF", content(index)))
    for kind in OTHER_TYPES:
        index += 1
        entries.append((":Bank 2:Other %s" % kind.strip("."), kind, content(index)))
    return entries


def run(*command, cwd=None):
    return subprocess.run(command, env=env, cwd=cwd, check=True, capture_output=True, text=True).stdout


def write_sources(entries, root, with_extensions):
    for path, kind, data in entries:
        parts = path.strip(":").split(":")
        local = os.path.join(root, *parts)
        if kind is None:
            os.makedirs(local, exist_ok=True)
            continue
        if with_extensions:
            local += EXTENSIONS[kind]
        with open(local, "wb") as f:
            f.write(data)


def make_hfs(entries, image, sources):
    with open(image, "wb") as f:
        f.truncate(8 << 20)
    run("hformat", "-l", volume_name, image)
    run("hmount", image)
    # One command per folder and per type: each hfsutils call syncs the image.
    folders = [path.rstrip(":") for path, kind, _ in entries if kind is None]
    run("hmkdir", *folders)
    by_folder, by_type = {}, {}
    for path, kind, _ in entries:
        if kind is not None:
            place = path[:path.rindex(":") + 1]
            by_folder.setdefault(place, []).append(os.path.join(sources, *path.strip(":").split(":")))
            by_type.setdefault(kind, []).append(path)
    for place, files in by_folder.items():
        run("hcopy", "-r", *files, place)
    for kind, paths in by_type.items():
        run("hattrib", "-t", kind, "-c", "SCel", *paths)
    run("humount")


def make_cd(entries, image, sources):
    mapping = os.path.join(folder, "types.map")
    with open(mapping, "w") as f:
        for kind, extension in EXTENSIONS.items():
            f.write("%s Raw 'SCel' '%s' \"%s\"\n" % (extension, kind, kind))
    run("genisoimage", "-quiet", "-hfs", "-part", "-hfs-parms", "CTC=4", "-map", mapping, "-V", volume_name, "-o", image, sources)


def set_created(image, date):
    with open(image, "r+b") as f:
        data = f.read(101 * 512)
        start = 2
        for s in range(1, 101):
            sector = data[s * 512:(s + 1) * 512]
            if sector[:2] == b"PM" and b"Apple_HFS" in sector:
                start = struct.unpack(">I", sector[8:12])[0] + 2
                break
        f.seek(start * 512 + 2)
        f.write(struct.pack(">I", date))
    return start


def show(image, start, sources_by_path):
    out = run("hmount", image, *([] if image.endswith(".img") else ["1"]))
    listing = run("hls", "-liRa", ":")
    run("humount")
    print("IMAGE", image)
    print("START", start)
    ids = {":": 2}
    section = ":"
    for line in listing.splitlines():
        if not line.strip():
            continue
        if line.endswith(":") and not line.startswith(" "):
            section = line
            continue
        m = re.match(r"\s*(\d+) ([df])\S* +(?:(\S{4})/\S{4} +\d+ +\d+|(\d+) items?) +\w+ +\d+ +[\d:]+ (.*)$", line)
        ident, kind, ftype, count, name = m.groups()
        parent = ids[section]
        if kind == "d":
            ids[section + name + ":"] = int(ident)
            print("D %s|%d|%s|%s" % (ident, parent, name, count))
        else:
            print("F %s|%d|%s|%s|%s" % (ftype, parent, name, ident, sources_by_path.get(section + name, "")))


entries = tree()
hfs_sources = os.path.join(folder, "hfs-files")
cd_sources = os.path.join(folder, "cd-files")
write_sources(entries, hfs_sources, False)
write_sources(entries, cd_sources, True)
make_hfs(entries, os.path.join(folder, "vol.img"), hfs_sources)
make_cd(entries, os.path.join(folder, "cd.iso"), cd_sources)
for image, sources, ext, date in [("vol.img", hfs_sources, False, created), ("cd.iso", cd_sources, True, created + 1)]:
    start = set_created(os.path.join(folder, image), date)
    by_path = {}
    for path, kind, _ in entries:
        if kind is not None:
            name = path + (EXTENSIONS[kind] if ext else "")
            by_path[name] = os.path.join(sources, *name.strip(":").split(":"))
    show(os.path.join(folder, image), start, by_path)
