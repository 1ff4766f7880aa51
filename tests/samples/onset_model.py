# A direct model of the onset detector for the tests: correlations summed
# with numpy.correlate instead of transforms, the filters by scipy in single
# precision. It is fed as the slice analysis feeds: blocks of 4096 frames,
# the last one filled with zeros, then flushed.
import numpy as np
from scipy import signal


def detect(x, rate, resolution):
    high = rate >= 64000
    base = resolution
    window = resolution * (2 if high else 1)
    half = window // 2
    block = 8192 if high else 4096
    minimum = 32 if resolution < 256 else (64 if resolution < 512 else 128)
    fed = (len(x) // 4096 + 1) * 4096
    xp = np.zeros(fed + 4 * block, dtype=np.float32)
    xp[:len(x)] = x
    diff_state = np.zeros(1, dtype=np.float32)
    smooth_state = np.zeros(1, dtype=np.float32)
    previous = [0.0, 0.0]
    flags = [0, 0]
    last = 0
    last_step = half
    entries = [(0, 0.0)]

    def place():
        nonlocal last, last_step, window, half
        f1 = xp[last:last + window].astype(np.float64)
        f2 = xp[last + half:last + half + window].astype(np.float64)
        full = np.correlate(f1, f2, 'full')
        lags = np.arange(-(half - 1), half)
        c = full[lags + window - 1].astype(np.float32)
        k = int(np.argmax(c))
        m = int(lags[k]) if c[k] != 0.0 else 0
        step = half - m
        if step < minimum:
            step = last_step
            window = base
            half = base // 2
        seg = xp[last:last + step]
        hp, diff_state[:] = signal.lfilter(np.float32([0.5, -0.5]), np.float32([1.0]), seg, zi=diff_state)
        lp, smooth_state[:] = signal.lfilter(np.float32([np.float32(1.0) + np.float32(-0.9)]), np.float32([1.0, -0.9]), seg, zi=smooth_state)
        levels = [float(np.max(np.abs(hp))), float(np.max(np.abs(lp)))]
        strengths = []
        for level, prev, floor in zip(levels, previous, (0.01, 0.1)):
            e = 1e-31
            if level > prev and level > floor and flags == [0, 0]:
                strengths.append(np.tanh(((level - prev) * (e + level) / (e + prev) + e) / (e + level + prev)))
            else:
                strengths.append(0.0)
        previous[:] = levels
        strength = float(np.float32(max(strengths)))
        last += step
        last_step = step
        entries.append((last, strength))
        flags[:] = [1 if strength > 0.7 else 0, flags[0]]

    for done in range(4096, fed + 1, 4096):
        while done - last >= block:
            place()
    end = fed
    while last < end:
        place()
    while entries[-1][0] > end:
        entries.pop()
    return entries, window
