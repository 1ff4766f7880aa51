# The fixed-ratio filters as a table of taps, applied directly to the whole
# input (zeros before it), and their per-phase responses by scipy's freqz.
# Each ratio m:n lists, per output of a group, {offset: coefficient} with
# offset 0 the group's first input and -k the input k places before it.
import numpy as np
from scipy import signal

f = np.float32
TAPS = {
    (1, 1): [{0: 1.0}],
    (2, 1): [{0: f(0.5), -1: f(0.5) * f(0.5), 1: f(0.5) * f(0.5)}],
    (3, 1): [{1: f(0.3333), 0: f(0.3333), -1: f(0.3333) * f(0.5), 2: f(0.3333) * f(0.5)}],
    (4, 1): [{0: f(0.25), -1: f(0.20775), 1: f(0.20775), -2: f(0.125), 2: f(0.125),
              -3: f(0.04225), 3: f(0.04225)}],
    (1, 2): [{-2: 1.0}, {-1: f(0.5625), -2: f(0.5625), -3: -f(0.0625), 0: -f(0.0625)}],
    (1, 3): [{-1: f(0.75), 0: f(0.25)}, {-1: f(0.5), 0: f(0.5)}, {-1: f(0.25), 0: f(0.75)}],
    (1, 4): [{-1: f(0.899), 0: f(0.101)}, {-1: f(0.6612), 0: f(0.3388)},
             {-1: f(0.3388), 0: f(0.6612)}, {-1: f(0.101), 0: f(0.899)}],
    (3, 2): [{-1: f(0.5), 0: f(0.5)}, {1: f(0.6667), 0: f(0.6667) * f(0.25), 2: f(0.6667) * f(0.25)}],
    (2, 3): [{-1: f(0.5), 0: f(0.5)}, {0: f(0.75), 1: f(0.25)}, {0: f(0.25), 1: f(0.75)}],
    (4, 3): [{-3: -f(0.0741), -2: f(0.7778), -1: f(0.3333), 0: -f(0.037)},
             {-2: -f(0.037), -1: f(0.3333), 0: f(0.7778), 1: -f(0.0741)},
             {1: 1.0}],
    (3, 4): [{-3: -f(0.0703), -2: f(0.8672), -1: f(0.2266), 0: -f(0.0234)},
             {-1: 1.0},
             {-2: -f(0.0234), -1: f(0.2266), 0: f(0.8672), 1: -f(0.0703)},
             {-1: -f(0.0625), 0: f(0.5625), 1: f(0.5625), 2: -f(0.0625)}],
}


def model(m, n, x):
    x = np.asarray(x, dtype=np.float64)
    groups = len(x) // m
    y = np.zeros(groups * n)
    for g in range(groups):
        for j, taps in enumerate(TAPS[(m, n)]):
            y[g * n + j] = sum(float(c) * (x[g * m + o] if g * m + o >= 0 else 0.0) for o, c in taps.items())
    return y.astype(np.float32)


def phase_response(m, n, j, w):
    # freqz of the phase's taps, referred back to the group's first input.
    taps = TAPS[(m, n)][j]
    top = max(taps)
    b = np.zeros(top - min(taps) + 1)
    for o, c in taps.items():
        b[top - o] = float(c)
    _, h = signal.freqz(b, 1, worN=[w])
    return h[0] * np.exp(1j * w * top)
