# An independent float64 model of the filter coefficient design: the
# prototypes, the cutoff curve, the series shifts, the transformations, the
# normalisations and every filter type's update, written from the formulas.
# Constants that the filters use as 32-bit floats pass through f32.
import math

import numpy as np


def f32(x):
    return float(np.float32(x))


HALF_PI = math.pi / 2
LOW_HALF = 0.9987809049669
HIGH_HALF = 0.99713317384107
FLOOR = f32(0.002)


def unit(x):
    return 0.0 if not x > 0 else min(x, 1.0)


def rate_factor(rate):
    return f32(44100.0 / rate / (1.0 + FLOOR))


def cutoff_curve(c, k):
    t = 6.15 * unit(c)
    if -1e-4 < t < 1e-4:
        e = 1.0
    else:
        coef = [f32(1 / math.factorial(n)) for n in range(2, 9)]
        e = 1.0 + t
        for n in range(2, 8):
            e += t ** n * coef[n - 2]
        e += f32(t ** 8) * coef[6]
    f = unit((e - 1.0) * 0.0025728315955780086)
    return unit((f + FLOOR) * k)


def sine(y):
    if -1e-4 < y < 1e-4:
        return 0.0
    return y - y ** 3 * f32(1 / 6) + y ** 5 * f32(1 / 120) - y ** 7 * f32(1 / 5040)


def cosine(y):
    if -1e-4 < y < 1e-4:
        return 1.0
    return 1.0 - y ** 2 * f32(1 / 2) + y ** 4 * f32(1 / 24) - y ** 6 * f32(1 / 720)


def low_shift(a):
    return sine(0.5 - a) / sine(0.5 + a)


def high_shift(a):
    return -cosine(0.5 + a) / cosine(a - 0.5)


def resonance_curve(res):
    return unit(1.0 - (1.0 - res) ** 2)


def butterworth(k, order):
    w = 2 * math.tan(0.5)
    theta = math.pi * (2 * k + 1) / (2 * order)
    d = 4 + 4 * w * math.cos(theta) + w * w
    q0 = f32(w * w / d)
    return dict(q0=q0, q1=f32(2 * w * w / d), q2=q0, d1=f32((8 - 2 * w * w) / d),
                d2=f32(-(4 - 4 * w * math.cos(theta) + w * w) / d))


FIRST_ORDER = (f32(0.2618715167045593), f32(0.2618715167045593), f32(0.29340800642967224))


def first_order(k, high):
    p0, p1, q = FIRST_ORDER
    m = 1 / (q * k + 1)
    x = (p0 - k * p1) * m
    if not high:
        a1 = (k + q) * m
        y = (p1 - k * p0) * m
        z = (1 - a1) / (x + y)
    else:
        a1 = -(k + q) * m
        y = -(p1 - k * p0) * m
        z = (1 + a1) / (x - y)
    return dict(b0=x * z, b1=y * z, a1=a1)


def second_order(p, k, rho1, rho2, s, high):
    d1 = p['d1'] * (1 + f32(rho1) * s)
    d2 = p['d2'] * (1 + f32(rho2) * s)
    n = 1 / (1 + k * d1 - k * k * d2)
    sec = dict(a1=(d1 * (1 + k * k) + 2 * k - 2 * k * d2) * n,
               a2=(d2 - k * d1 - k * k) * n,
               b0=(p['q0'] - k * p['q1'] + k * k * p['q2']) * n,
               b1=(p['q1'] * (1 + k * k) - 2 * k * (p['q0'] + p['q2'])) * n,
               b2=(p['q2'] - k * p['q1'] + k * k * p['q0']) * n)
    if high:
        sec['a1'] = -sec['a1']
        sec['b1'] = -sec['b1']
    return sec


def normalize(sections, gain, high):
    sg = -1 if high else 1
    d = sum(1 - sg * s['a1'] - s['a2'] for s in sections)
    b = sum(s['b0'] + sg * s['b1'] + s['b2'] for s in sections)
    for s in sections:
        for key in ('b0', 'b1', 'b2'):
            s[key] *= gain * d / b


def protos(order):
    return [butterworth(k, order) for k in range(order // 2)]


def warp(g, w):
    return g * HALF_PI * f32(w)


# Each design answers (structure, sections, filter gain, angle); structure is
# 'first' (first-order sections in series), 'series' or 'parallel'.
def design(subtype, cutoff, res, rate):
    k = rate_factor(rate)
    r = resonance_curve(res)
    v = 1 - r * r
    if subtype in (2, 3, 4):
        w = warp(cutoff_curve(cutoff, k), (0.99, 0.82, 0.82)[subtype - 2])
        if subtype == 2:
            return 'first', [first_order(low_shift(LOW_HALF * w), False)], None, w
        if subtype == 3:
            return 'first', [first_order(high_shift(HIGH_HALF * w), True)], None, w
        return 'first', [first_order(low_shift(LOW_HALF * w), False),
                         first_order(f32(0.99) * high_shift(HIGH_HALF * w), True)], None, w
    if subtype in (6, 7):
        high = subtype == 7
        w = warp(cutoff_curve(cutoff, k), 0.92 if high else 0.99)
        kk = high_shift(HIGH_HALF * w) if high else low_shift(LOW_HALF * w)
        sec = second_order(protos(2)[0], kk, 0, 2.687, r, high)
        normalize([sec], (1 - r) * f32(0.55) + f32(0.45), high)
        return 'series', [sec], None, w
    if subtype in (8, 9):
        high = subtype == 9
        w = warp(cutoff_curve(cutoff, k), 0.82 if high else 0.99)
        kk = high_shift(HIGH_HALF * w) if high else low_shift(LOW_HALF * w)
        pa, pb = protos(4)
        secs = [second_order(pa, kk, 0.647, 6.294, r, high), second_order(pb, kk, 0.3, 0.796, r, high)]
        normalize(secs, f32(0.35) * v + f32(0.65), high)
        return 'series', secs, 0.25 * v + 0.75, w
    if subtype in (10, 11, 14, 15):
        pa, pb = protos(4)
        if subtype in (10, 11):
            w = warp(cutoff_curve(cutoff, k), 0.82)
            ka, kb, sa, sb = low_shift(LOW_HALF * w), high_shift(HIGH_HALF * w), r, r
            if subtype == 10:
                g, gain = f32(0.35) * v + f32(0.65), 0.25 * v + 0.75
            else:
                g, gain = (1 - r) * f32(0.2) + f32(0.8), 1.0
            angle = w
        else:
            a = subtype == 14
            sa = (0.18 if a else 0.22) * r + 0.85
            sb = (0.5 if a else 0.4) * r + 0.2
            g = (1 - sb) * f32(0.68) + f32(0.32)
            gg = min((unit(cutoff) + FLOOR) * k, 1.0)
            wb = (0.068 if a else 0.083) * gg * HALF_PI + (0.07124 if a else 0.052)
            wa = (-0.01133 if a else 0.0101) * gg * HALF_PI + (0.03562 if a else 0.01837)
            ka, kb, gain, angle = low_shift(LOW_HALF * wa), high_shift(HIGH_HALF * wb), None, wb
        sa_sec = second_order(pa, ka, 0.647, 6.294, sa, False)
        sb_sec = second_order(pb, kb, 0.3, 0.796, sb, True)
        normalize([sa_sec], g, False)
        normalize([sb_sec], g, True)
        return ('series' if subtype == 10 else 'parallel'), [sa_sec, sb_sec], gain, angle
    if subtype == 12:
        w = warp(cutoff_curve(cutoff, k), 0.99)
        kk = low_shift(LOW_HALF * w)
        factors = [(0.771, 7.786), (0.572, 2.388), (0.149, 0.473)]
        secs = [second_order(p, kk, f[0], f[1], r, False) for p, f in zip(protos(6), factors)]
        normalize(secs, f32(0.55) * v + f32(0.45), False)
        return 'series', secs, 0.25 * v + 0.75, w
    raise ValueError(subtype)


def rounded(sections):
    return [{key: f32(value) for key, value in s.items()} for s in sections]


# The transfer function (b, a) in numpy's convention of a structure.
def transfer(structure, sections, gain):
    b, a = np.array([1.0]), np.array([1.0])
    if structure == 'first':
        for s in sections:
            b = np.convolve(b, [s['b0'], s['b1']])
            a = np.convolve(a, [1.0, -s['a1']])
        return b, a
    if structure == 'parallel':
        nums = [np.array([s['b0'], s['b1'], s['b2']]) for s in sections]
        dens = [np.array([1.0, -s['a1'], -s['a2']]) for s in sections]
        return np.convolve(nums[0], dens[1]) + np.convolve(nums[1], dens[0]), np.convolve(dens[0], dens[1])
    for s in sections:
        b = np.convolve(b, [s['b0'], s['b1'], s['b2']])
        a = np.convolve(a, [1.0, -s['a1'], -s['a2']])
    return b * (1.0 if gain is None else gain), a


# The two-pole high-pass designed straight from hertz (no cutoff curve, no
# warp, no resonance), unity gain at the Nyquist frequency: (b, a) in
# numpy's convention with the float coefficients.
def hp2_from_hertz(cutoff, rate):
    a = min(cutoff / (0.5 * rate), 1.0) * HALF_PI * HIGH_HALF
    sec = second_order(protos(2)[0], high_shift(a), 0, 0, 0.0, True)
    normalize([sec], 1.0, True)
    s = rounded([sec])[0]
    return np.array([s['b0'], s['b1'], s['b2']]), np.array([1.0, -s['a1'], -s['a2']])
