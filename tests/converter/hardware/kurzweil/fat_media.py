# FAT16 media as Kurzweil and MPC disks carry them: volumes made by
# mkfs.fat, files placed by mcopy and removed by mdel (so that later copies
# fragment), then wrapped in the partition or boot-code sector the disks
# start with. The layout helpers read the volume back by the FAT rules.
import os
import struct
import subprocess


def run(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_volume(path, kilobytes=8192, cluster_sectors=2):
    if os.path.exists(path):
        os.remove(path)
    run('mkfs.fat', '-a', '-C', '-F', '16', '-R', '1', '-r', '512', '-s', str(cluster_sectors), '-n', 'SAMPLES',
        path, str(kilobytes))


def copy_in(image, source, target):
    run('mcopy', '-o', '-i', image, source, '::' + target)


def make_folder(image, name):
    run('mmd', '-i', image, '::' + name)


def delete(image, target):
    run('mdel', '-i', image, '::' + target)


def listing(image, folder=''):
    """(name, size) of the files mdir shows in the folder."""
    out = subprocess.run(['mdir', '-b', '-i', image, '::' + folder], check=True, capture_output=True,
                         text=True).stdout
    return [line for line in out.splitlines() if line]


def wrap(volume_path, target_path, form):
    """The volume behind an "IINSIGNIA" partition sector (partition at
    sector 5) or behind a boot-code sector (boot sector 32 sectors on), or
    as it is."""
    data = open(volume_path, 'rb').read()
    if form == 'insignia':
        head = bytearray(512 * 5)
        head[2:11] = b'IINSIGNIA'
        struct.pack_into('<I', head, 454, 5)
        data = bytes(head) + data
    elif form == 'bootcode':
        head = bytearray(512 * 32)
        struct.pack_into('<I', head, 0, 0x8EC033FA)
        data = bytes(head) + data
    open(target_path, 'wb').write(data)
    return {'insignia': 5, 'bootcode': 32}.get(form, 0)


class Layout:
    """The volume's regions as sector numbers from the start of the image."""

    def __init__(self, image, boot=0):
        self.data = bytearray(open(image, 'rb').read())
        b = boot * 512
        self.boot = boot
        self.cluster_sectors = self.data[b + 13]
        self.fat_sectors = struct.unpack_from('<H', self.data, b + 22)[0]
        self.fat = boot + 1
        self.root = boot + 1 + 2 * self.fat_sectors
        self.data_start = self.root + 32

    def cluster_sector(self, cluster):
        return self.data_start + (cluster - 2) * self.cluster_sectors

    def entries(self, sector, sectors):
        for at in range(sector * 512, (sector + sectors) * 512, 32):
            yield at, self.data[at:at + 32]

    def find(self, sector, short_name, sectors=32):
        """Byte offset of the entry with the 11-byte short name."""
        for at, entry in self.entries(sector, sectors):
            if entry[:11] == short_name.encode():
                return at
        raise KeyError(short_name)

    def chain(self, first):
        clusters = [first]
        while True:
            nxt = struct.unpack_from('<H', self.data, self.fat * 512 + 2 * clusters[-1])[0]
            if nxt >= 0xFFF8:
                return clusters
            clusters.append(nxt)

    def set_fat(self, cluster, value):
        for copy in range(2):
            struct.pack_into('<H', self.data, (self.fat + copy * self.fat_sectors) * 512 + 2 * cluster, value)

    def save(self, path):
        open(path, 'wb').write(self.data)
