"""numpy models of the image's blends and of a bordered picture.

run(folder) reads target.raw (the starting target), picture.raw and cases.txt
from the folder and writes expected<N>.raw for every case line. Images are
little-endian 32-bit ARGB words, rows top first; sizes are on the first line
of cases.txt: target width, height, picture width, height.

Case lines:
  fill x y w h colour            a solid colour over a rectangle
  blit x y w h sx sy alpha       the picture copied, blended by its alpha
  bordered l t r b u ul ut ur ub frame count layout flags T B L R alpha
                                 a frame into a rectangle, borders kept and
                                 the middle repeated; u = 0 for no update rectangle
Every case starts from the starting target.
"""
import os

import numpy as np


def channels(words):
    return [(words >> s) & 0xFF for s in (16, 8, 0)]


def solid(target, x, y, w, h, colour):
    height, width = target.shape
    x0, y0, x1, y1 = max(x, 0), max(y, 0), min(x + w, width), min(y + h, height)
    if x0 >= x1 or y0 >= y1:
        return
    a = colour >> 24
    region = target[y0:y1, x0:x1]
    if a == 0:
        return
    if a == 255:
        region[:] = colour
        return
    r, g, b = channels(region.astype(np.int64))
    cr, cg, cb = channels(colour)
    region[:] = (((cr * a + r * (256 - a)) >> 8) << 16 | ((cg * a + g * (256 - a)) >> 8) << 8 |
                 ((cb * a + b * (256 - a)) >> 8)).astype(np.uint32)


def copy_pixels(old, new, alpha):
    """new over old as the image copy does it."""
    if not alpha:
        return new
    old64, new64 = old.astype(np.int64), new.astype(np.int64)
    a = new64 >> 24
    blended = np.zeros_like(old64)
    for shift in (16, 8, 0):
        s, d = (new64 >> shift) & 0xFF, (old64 >> shift) & 0xFF
        blended |= ((s * a + d * (255 - a)) >> 8) << shift
    out = np.where(a == 255, new64, np.where(a == 0, old64, blended))
    return out.astype(np.uint32)


def blit(target, picture, x, y, w, h, sx, sy, alpha):
    height, width = target.shape
    ph, pw = picture.shape
    for yy in range(y, y + h):
        for xx in range(x, x + w):
            px, py = sx + xx - x, sy + yy - y
            if 0 <= xx < width and 0 <= yy < height and 0 <= px < pw and 0 <= py < ph:
                target[yy, xx] = copy_pixels(target[yy:yy + 1, xx:xx + 1], picture[py:py + 1, px:px + 1], alpha)[0, 0]


def axis_map(start, end, first, last, middle, frame_offset):
    """Destination positions along one axis and the source position of each:
    the first border, the middle repeated up to the last border, the last
    border after the last repeat (or after the first border)."""
    positions, sources = [], []
    for p in range(start, start + first):
        positions.append(p)
        sources.append(frame_offset + p - start)
    for p in range(start + first, end - last):
        positions.append(p)
        sources.append(frame_offset + first + (p - start - first) % middle)
    last_start = max(end - last, start + first)
    for p in range(last_start, last_start + last):
        positions.append(p)
        sources.append(frame_offset + first + middle + p - last_start)
    return positions, sources


def bordered(target, picture, dest, update, frame, count, layout, flags, T, B, L, R, alpha):
    ph, pw = picture.shape
    fw = pw if layout == 1 else pw // max(count, 1)
    fh = ph // max(count, 1) if layout == 1 else ph
    fx = fy = 0
    if count >= 2:
        frame = min(frame, count - 1)
        if layout == 1:
            fy = frame * fh
        else:
            fx = frame * fw
    l, t, r, b = dest
    clip = update if update is not None else dest
    height, width = target.shape
    if flags == 0:
        if count < 2:
            fw, fh = pw, ph
        xs, sxs = list(range(l, l + fw)), [fx + i for i in range(fw)]
        ys, sys_ = list(range(t, t + fh)), [fy + i for i in range(fh)]
        if update is None:
            clip = (-10**9, -10**9, 10**9, 10**9)
    else:
        L, R = (L, R) if flags & 2 else (0, 0)
        T, B = (T, B) if flags & 1 else (0, 0)
        mw, mh = fw - L - R, fh - T - B
        if mw <= 0 or mh <= 0:
            return
        xs, sxs = axis_map(l, r, L, R, mw, fx)
        ys, sys_ = axis_map(t, b, T, B, mh, fy)
    for y, sy in zip(ys, sys_):
        for x, sx in zip(xs, sxs):
            if clip[0] <= x < clip[2] and clip[1] <= y < clip[3] and 0 <= x < width and 0 <= y < height:
                target[y, x] = copy_pixels(target[y:y + 1, x:x + 1], picture[sy:sy + 1, sx:sx + 1], alpha)[0, 0]


def run(folder):
    lines = open(os.path.join(folder, 'cases.txt')).read().split('\n')
    tw, th, pw, ph = map(int, lines[0].split())
    start = np.fromfile(os.path.join(folder, 'target.raw'), dtype='<u4').reshape(th, tw)
    picture = np.fromfile(os.path.join(folder, 'picture.raw'), dtype='<u4').reshape(ph, pw)
    for n, line in enumerate(l for l in lines[1:] if l.strip()):
        words = line.split()
        v = [int(w) for w in words[1:]]
        target = start.copy()
        if words[0] == 'fill':
            solid(target, *v)
        elif words[0] == 'blit':
            blit(target, picture, *v)
        else:
            update = tuple(v[5:9]) if v[4] else None
            bordered(target, picture, tuple(v[0:4]), update, *v[9:])
        target.astype('<u4').tofile(os.path.join(folder, 'expected%d.raw' % n))
