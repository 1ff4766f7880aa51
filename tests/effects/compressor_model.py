# An independent float64 model of the compressor's three models, written
# from their formulas; the constants the compressor holds as 32-bit floats
# pass through f32.
import math

import numpy as np


def f32(x):
    return float(np.float32(x))


def frames(ms, rate):
    n = ms * 0.001 * rate
    return int(n) if n >= 1.0 else 1


def detectors(x, link):
    """Per channel the detector: the signed mean in float32, or the input."""
    if not link or len(x) < 2:
        return x
    share = np.float32(1.0) / np.float32(len(x))
    total = np.zeros(len(x[0]), dtype=np.float32)
    for channel in x:
        total = total + (np.asarray(channel, dtype=np.float32) * share)
    return [total] * len(x)


def classic(x, thr, ratio, attack, release, link, rate):
    level = -6.0 * math.log(thr) / math.log(2.0)
    full = f32(2.0 ** (level * (ratio - 1.0) / 6.0)) - 1.0
    a = 0.625 ** (1.0 / frames(attack, rate))
    r = (1.0 / 3.0) ** (1.0 / frames(release, rate))
    out = []
    for channel, det in zip(x, detectors(x, link)):
        hold = gain = 0.0
        y = np.zeros(len(channel))
        for i, v in enumerate(channel):
            if abs(float(det[i])) <= thr or hold >= 0.985:
                hold *= r
            else:
                hold = 1.0
            if gain < hold:
                gain = 1.0 - a * (1.0 - gain)
            gain = min(gain, hold)
            if hold < 0.97 and (1.0 + gain) / (1.0 + hold) < 0.985:
                hold = (1.0 + gain) / 0.985 - 1.0
            y[i] = (full * gain + 1.0) * v
        out.append(y)
    return out


CURVE = [(0.5, 0.46, 0.0), (1.207, 0.381895, 0.0390524), (2.207, 0.34, 0.08962),
         (3.621, 0.29703, 0.184456), (5.621, 0.26, 0.31854), (8.449, 0.23338, 0.468168),
         (12.449, 0.215, 0.623465), (math.inf, 0.198195, 0.832671)]


def curve(e):
    for top, slope, offset in CURVE:
        if e <= f32(top):
            return f32(slope) * e + f32(offset)


def enhanced(x, thr, ratio, attack, release, link, rate):
    t = max(thr, f32(0.0004))
    f = f32(2513.2) / (rate * attack) if attack >= 1.0 else f32(2513.2) / rate
    rel = 1.0 - f32(1778.3) / (rate * max(release, 50.0))
    q = 5.0 if ratio < 0.04 else 1.0 / (0.13 + ratio) - 0.884
    scale = (1.0 / t) * q * (1.0 + 2.0 * math.log(max(attack, 1.0)) * 0.14476472536076904)
    out = []
    for channel, det in zip(x, detectors(x, link)):
        band = low = peak = 0.0
        y = np.zeros(len(channel))
        for i, v in enumerate(channel):
            e = abs(float(det[i])) - thr
            s = 0.0 if e < 0.0 else curve(e * scale)
            band = band + (s - (1.8 * band + low)) * f
            low = low + f32(1e-12) + band * f
            peak = max(low, peak * rel)
            y[i] = v / (peak + 1.0)
        out.append(y)
    return out


def pro(x, thr, ratio, attack, release, rate):
    lowest, highest = rate * f32(4.069010537932627e-05), rate * f32(0.47058823704719543)
    attack = min(max(attack, 0.1), 10.0)
    fc = min(max(1.0 / (attack * 0.001), lowest), highest)
    # The detector filter as the compressor stores it: 32-bit floats from the
    # polynomial sine and cosine (near 0 Hz its gain departs from 1 by the
    # rounding of 1 − c, which the levels then carry).
    one = np.float32(1.0)
    w0 = np.float32(fc) * (np.float32(6.28318977355957) / np.float32(rate))
    w = w0 * w0
    sc = [np.float32(v) for v in (-0.166667, 0.00833333, -0.000198409, 2.7526e-06, -2.39e-08)]
    cc = [np.float32(v) for v in (-0.499923, 0.0416666, -0.00138884, 2.47609e-05, -2.605e-07)]
    s = w0 * (one + w * (sc[0] + w * (sc[1] + w * (sc[2] + w * (sc[3] + w * sc[4])))))
    c = one + w * (cc[0] + w * (cc[1] + w * (cc[2] + w * (cc[3] + w * cc[4]))))
    alpha = np.float32(0.91) * s
    g = one / (one + alpha)
    b0 = b2 = float((one - c) * np.float32(0.5) * g)
    b1 = float((one - c) * g)
    a1 = float(np.float32(2.0) * c * g)
    a2 = float(-(one - alpha) * g)
    # The gain chain in 32-bit floats, in the order of the formulas: its
    # detector filter sits near 0 Hz, where the float recursion's rounding
    # moves the gain by a few 1e-5 from a float64 one.
    F = np.float32
    release = min(max(release, 10.0), 1000.0)
    factor = F(0.693147) / max(F(F(release) * F(0.001)) * F(rate), one)
    level_t = F(math.log(F(thr)) * 8.656170245333781)
    ratio_m1 = F(ratio) - one
    makeup = (one - F(ratio)) * level_t * F(-0.666)
    b0, b1, b2, a1, a2 = (F(v) for v in (b0, b1, b2, a1, a2))
    guard = F(1e-18)
    n = len(x[0])
    # The peak over channels and the 32 frames before.
    m = np.max(np.abs(np.array(x, dtype=np.float32)), axis=0)
    padded = np.concatenate((np.zeros(32, dtype=np.float32), m))
    gains = np.zeros(n, dtype=np.float32)
    last_y = ih1 = ih2 = oh1 = oh2 = F(0.0)
    for i in range(n):
        peak = max(F(np.max(padded[i:i + 33])), F(1e-12))
        mant, k = math.frexp(float(peak))
        k, t = F(k - 1), F(2.0 * mant - 1.0)
        level = (k + t * (F(1.34625) - F(0.346247) * t)) * F(6.0205302) - level_t
        z = max(level + F(6.0), F(0.0)) * F(0.166667)
        w = min(z, F(2.0)) * F(0.25)
        y = F(6.0) * (z - F(4.0) * (w - w * w))
        if y <= last_y:
            y = last_y + (y - last_y) * factor
        last_y = y + guard
        v = a2 * oh2 + b0 * y + b1 * ih1 + b2 * ih2 + a1 * oh1
        oh2, oh1, ih2, ih1 = oh1, v + guard, ih1, y + guard
        e = (v * ratio_m1 + makeup) * F(0.166096)
        whole = F(round(float(e)))
        frac = e - whole
        gains[i] = F(2.0 ** float(whole)) * (one + frac * (F(0.708) + F(0.248) * frac))
    return [np.concatenate((np.zeros(32), np.asarray(ch)[:-32])) * gains for ch in x]
