# The module's LFO rate law, apart from the converter and in double
# precision: a written frequency, held to 0.02 .. 210 Hz, runs at
# 0.125 E(ln 8f), E the exponential series cut at its eighth power.
import math


def lfo_run(written):
    """The rate in Hz an LFO written at the frequency runs at."""
    z = math.log(8.0 * min(max(float(written), 0.02), 210.0))
    term, total = 1.0, 1.0
    for k in range(1, 9):
        term *= z / k
        total += term
    return 0.125 * total


def lfo_rate(hertz):
    """The rate an LFO asked to run at hertz runs at: from the module's
    slowest to its fastest run."""
    return min(max(float(hertz), lfo_run(0.02)), lfo_run(210.0))
