"""Double-precision model of the surround panner's geometry, gain laws and
block processing, for the panner tests. Values the panner stores as 32-bit
floats are rounded to float32 where it stores them, so that table rows and
truncations fall where the panner's fall."""
import math
import numpy as np

f32 = np.float32
PI = math.pi
SINE = np.sin(np.arange(1025) * PI / 2048).astype(np.float32)
ARCSINE = np.arcsin(-1.0 + np.arange(1025) / 512.0).astype(np.float32)
LF = 1


def fast_sin(phi):
    p = np.asarray(phi, dtype=np.float64)
    ok = np.isfinite(p) & ~((p > -1e-7) & (p < 1e-7))
    p = np.where(ok, p, 0.0)
    p = np.fmod(p, 2 * PI)
    p = np.where(p < 0, p + 2 * PI, p)
    sign = np.where(p >= PI, -1.0, 1.0)
    p = np.where(p >= PI, p - PI, p)
    p = np.where(p >= PI / 2, PI - p, p)
    n = np.trunc((p * (2.0 / PI) * 1024.0 + 0.5).astype(np.float32)).astype(np.int64)
    n = np.clip(n, 0, 1024)
    return np.where(ok, (sign * SINE[n]).astype(np.float32), np.float32(0))


def fast_cos(theta):
    return fast_sin(np.asarray(theta, dtype=np.float64) + PI / 2)


def fast_asin(c):
    n = np.trunc(0.5 + (0.5 * np.asarray(c, dtype=np.float64) + 0.5) * 1024.0)
    n = np.clip(np.nan_to_num(n, nan=0.0), 0, 1024).astype(np.int64)
    return ARCSINE[n]


def fast_acos(c):
    return (PI / 2 - fast_asin(c).astype(np.float64)).astype(np.float32)


class Panner:
    """speakers, sources: lists of (x, y, role) float32 triples."""

    def __init__(self, speakers, sources, size, divergence, offsets, law, rate=44100.0,
                 amount_delay=0.5, amount_air=0.5, amount_doppler=0.5):
        self.spk = [(f32(x), f32(y), int(r)) for x, y, r in speakers]
        self.src = [(f32(x), f32(y), int(r)) for x, y, r in sources]
        self.k = f32(f32(1.100000023841858) - f32(size))
        self.e = f32(f32(2.0) * f32(divergence))
        self.base = [f32(v) for v in offsets]
        self.voice = [f32(0)] * 4
        self.mod = [None] * 4
        self.law = law
        self.rate = f32(rate)
        self.L = int(0.032 * float(self.rate))
        self.amount_delay = f32(amount_delay)
        self.amount_air = f32(amount_air)
        self.amount_doppler = f32(amount_doppler)
        self.update(-1)

    def update(self, step):
        cur = []
        for p in range(4):
            v = self.base[p]
            if step >= 0:
                v = f32(v + self.voice[p])
                if self.mod[p] is not None:
                    v = f32(v + self.mod[p][step])
            lo, hi = (0.0, 1.0) if p == 2 else (-1.0, 1.0)
            cur.append(f32(min(max(v, lo), hi)))
        self.cur = cur

    def source_position(self, i):
        x, y, _ = self.src[i]
        x, y = float(x), float(y)
        dx, dy = x - 0.5, y - 0.5
        r = math.sqrt(dx * dx + dy * dy)
        c = abs(dx) / r if r >= 1e-5 else 1.0
        a = float(fast_acos(c))
        if x < 0.5:
            a = PI - a
        if y < 0.5:
            a = 2 * PI - a
        az = a / PI
        d = r + float(self.cur[2])
        theta = (az + float(self.cur[3])) * PI
        px = 0.5 + d * float(fast_cos(theta)) + float(self.cur[0])
        py = 0.5 + d * float(fast_sin(theta)) + float(self.cur[1])
        return f32(min(max(px, 0.0), 1.0)), f32(min(max(py, 0.0), 1.0))

    def distance(self, i, j):
        sx = sy = px = py = 0.5
        if i >= 0:
            x, y = self.source_position(i)
            sx = 0.5 + (float(x) - 0.5) * float(self.k)
            sy = 0.5 + (float(y) - 0.5) * float(self.k)
        if j >= 0:
            x, y, _ = self.spk[j]
            px = 0.5 + (float(x) - 0.5) * 0.1
            py = 0.5 + (float(y) - 0.5) * 0.1
        return float(f32(math.sqrt((sx - px) ** 2 + (sy - py) ** 2) * 1.1785112619))

    def gain(self, i, j):
        e = float(self.e)
        if self.law == 1:
            theta = 4.0 * e * self.distance(i, j) * (PI / 2)
            return float(fast_cos(theta)) if theta <= PI / 2 else 0.0
        if self.law == 2:
            return float(f32(2.0 ** (-8.0 * e * self.distance(i, j))))
        if self.law != 0:
            return 1.0
        sx, sy, _ = self.src[i]
        h = float(self.k) * 0.70710677
        total, own, shares = 0.0, 0.0, 0
        for s, (x, y, role) in enumerate(self.spk):
            if role == LF:
                continue
            shares += 1
            dn = self.distance(i, s)
            w = 1.0 / max(0.01, dn) ** 2
            rc = self.distance(-1, s)
            q = max(0.0, (rc - h) / (rc + h)) if rc + h > 0 else 0.0
            dx, dy = float(sx) - float(x), float(sy) - float(y)
            length = math.sqrt(dx * dx + dy * dy)
            c = dx / length if length > 1e-6 else 0.0
            if dx < 0:
                phi = float(fast_asin(-c)) if dy < 0 else PI - float(fast_asin(-c))
            else:
                phi = float(fast_asin(c)) + PI if dy >= 0 else 2 * PI - float(fast_asin(c))
            a = float(fast_cos(0.5 * phi * q))
            p = (a * a * w) ** e
            total += p
            if s == j:
                own = p
        if shares == 0:
            return 0.0
        if not total > 0:
            return float(f32(1.0 / shares))
        return float(f32(own / total))

    def delay(self, dn, amount, factor):
        n = int(float(self.L - 32) * dn)
        n = int(factor * n * float(amount))
        n = max(n, 2)
        return self.L - 1 if n >= self.L else n

    def speaker_delay(self, i, j):
        return self.delay(self.distance(i, j), self.amount_delay, 1.0)

    def doppler_delay(self, i):
        return self.delay(self.distance(i, -1), self.amount_doppler, 2.0)

    def air_cutoff(self, i):
        a = 1.0 - self.distance(i, -1)
        b = 1.0 - 0.6 * float(self.amount_air) * (1.0 - a ** 5)
        t = 6.15 * b
        s = 1.0
        if abs(t) >= 1e-4:
            s = sum(t ** k / math.factorial(k) for k in range(9))
        return float(f32((s - 1.0) * 0.0025728315955780086 * float(self.rate) * 0.5))


def gain_matrix(p):
    """Every pair gain [source, speaker] of a Panner at its current offsets,
    the same formulas as Panner.gain over arrays."""
    n32 = lambda v: np.asarray(v, np.float32).astype(np.float64)
    src = np.array([(float(x), float(y)) for x, y, _ in p.src])
    spk = np.array([(float(x), float(y)) for x, y, _ in p.spk])
    roles = np.array([r for _, _, r in p.spk])
    x, y = src[:, 0], src[:, 1]
    dx, dy = x - 0.5, y - 0.5
    r = np.sqrt(dx * dx + dy * dy)
    c = np.where(r >= 1e-5, np.abs(dx) / np.where(r >= 1e-5, r, 1.0), 1.0)
    a = n32(fast_acos(c))
    a = np.where(x < 0.5, PI - a, a)
    a = np.where(y < 0.5, 2 * PI - a, a)
    d = r + float(p.cur[2])
    theta = (a / PI + float(p.cur[3])) * PI
    px = n32(np.clip(0.5 + d * n32(fast_cos(theta)) + float(p.cur[0]), 0.0, 1.0))
    py = n32(np.clip(0.5 + d * n32(fast_sin(theta)) + float(p.cur[1]), 0.0, 1.0))
    k = float(p.k)
    mx, my = 0.5 + (px - 0.5) * k, 0.5 + (py - 0.5) * k
    sx, sy = 0.5 + (spk[:, 0] - 0.5) * 0.1, 0.5 + (spk[:, 1] - 0.5) * 0.1
    dn = n32(np.sqrt((mx[:, None] - sx[None, :]) ** 2 + (my[:, None] - sy[None, :]) ** 2) * 1.1785112619)
    e = float(p.e)
    if p.law == 1:
        th = 4.0 * e * dn * (PI / 2)
        return np.where(th <= PI / 2, n32(fast_cos(th)), 0.0)
    if p.law == 2:
        return n32(2.0 ** (-8.0 * e * dn))
    if p.law != 0:
        return np.ones_like(dn)
    rc = n32(np.sqrt((0.5 - sx) ** 2 + (0.5 - sy) ** 2) * 1.1785112619)
    h = k * 0.70710677
    q = np.where(rc + h > 0, np.maximum(0.0, (rc - h) / np.where(rc + h > 0, rc + h, 1.0)), 0.0)
    ddx = x[:, None] - spk[None, :, 0]
    ddy = y[:, None] - spk[None, :, 1]
    length = np.sqrt(ddx * ddx + ddy * ddy)
    cc = np.where(length > 1e-6, ddx / np.where(length > 1e-6, length, 1.0), 0.0)
    neg, pos = n32(fast_asin(-cc)), n32(fast_asin(cc))
    phi = np.where(ddx < 0, np.where(ddy < 0, neg, PI - neg), np.where(ddy >= 0, pos + PI, 2 * PI - pos))
    amp = n32(fast_cos(0.5 * phi * q[None, :]))
    w = 1.0 / np.maximum(0.01, dn) ** 2
    share = (amp * amp * w) ** e
    share = np.where(roles[None, :] == LF, 0.0, share)
    shares = int(np.sum(roles != LF))
    total = share.sum(axis=1, keepdims=True)
    if shares == 0:
        return np.zeros_like(dn)
    equal = ~(total > 0) | ~np.isfinite(total)
    return np.where(equal, n32(1.0 / shares), n32(share / np.where(equal, 1.0, total)))


def warp_sine(u):
    if abs(u) < 9.999999747378752e-05:
        return 0.0
    return u - u ** 3 * 0.1666666716337204 + u ** 5 * 0.008333333767950535 - u ** 7 * 0.00019841270113829523


def air_filter(fc, rate):
    w = fc / (0.5 * rate) * (PI / 2) * 0.9987809049669
    den = warp_sine(0.5 + w)
    r = 0.9999 * (warp_sine(0.5 - w) / den if den != 0 else 0.0)
    b0 = b1 = 0.2618715167045593 * (1 - r)
    a1 = 0.29340800642967224 + r
    n = 1 / (1 + 0.29340800642967224 * r)
    b0, b1, a1 = b0 * n, b1 * n, a1 * n
    g = (1 - a1) / (b0 + b1)
    return float(f32(b0 * g)), float(f32(b1 * g)), float(f32(a1))


def crossover_sections(prototypes, frequency, rate):
    """The active sections (b1, b2, a1, a2, b0) from the prototype records."""
    x = (frequency / (0.5 * rate)) * (PI / 2) * 0.9987809049669
    den = warp_sine(0.5 + x)
    alpha = warp_sine(0.5 - x) / den if den != 0 else 0.0
    out = []
    for b1p, b2p, a1p, a2p, b0p in prototypes:
        kk = 1 / (1 + alpha * a1p - alpha ** 2 * a2p)
        out.append([(a1p * alpha ** 2 + 2 * alpha + a1p - 2 * a2p * alpha) * kk,
                    (a2p - alpha * a1p - alpha ** 2) * kk,
                    (b2p * alpha ** 2 + b0p - b1p * alpha) * kk,
                    (b1p * alpha ** 2 - 2 * b0p * alpha + b1p - 2 * b2p * alpha) * kk,
                    (b0p * alpha ** 2 + b2p - b1p * alpha) * kk])
    g = (2 - (out[0][0] + out[0][1] + out[1][0] + out[1][1])) / (sum(out[0][2:]) + sum(out[1][2:]))
    return [(a1, a2, b0 * g, b1 * g, b2 * g) for a1, a2, b0, b1, b2 in out], alpha


def lagrange(line, p, L):
    q = p + 1.0
    u = int(q)
    t = q - u + 1.0
    y0, y1, y2, y3 = (line[(L - 2 + u) % L], line[(L - 1 + u) % L], line[(L + u) % L], line[(L + 1 + u) % L])
    return ((t - 3) * (y1 * t * (t - 2) - y2 * t * (t - 1)) * 0.5
            + (y3 * t * (t - 1) * (t - 2) - y0 * (t - 1) * (t - 2) * (t - 3)) / 6.0)


class Record:
    def __init__(self, L):
        self.line = np.zeros(L)
        self.p = f32(0)
        self.rate = f32(1)
        self.ramp = 0


class Processor:
    """Block processing of a Panner: gains glide, delay lines with four-point
    reads, pair and Doppler ramps, the air filter, and the "LF" outputs
    through the crossover's two sections in series."""

    def __init__(self, panner, delays, doppler, air, lfe_gain, sections):
        self.p = panner
        self.delays, self.doppler, self.air = delays, doppler, air
        self.lfe = float(f32(lfe_gain))
        self.sections = sections
        self.xstate = [[0.0] * 4 for _ in sections]
        L = panner.L
        ns, nk = len(panner.src), len(panner.spk)
        self.pairs = [[Record(L) for _ in range(nk)] for _ in range(ns)]
        self.dop = [Record(L) for _ in range(ns)]
        self.gains = [[-1.0] * nk for _ in range(ns)]
        self.airstate = [[0.0, 0.0] for _ in range(ns)]
        self.W = 0
        self.counter = 0
        for i in range(ns):
            for j in range(nk):
                self.pairs[i][j].p = f32(L - panner.speaker_delay(i, j))
            self.dop[i].p = f32(L - panner.doppler_delay(i))

    def read(self, r):
        v = lagrange(r.line, float(r.p), self.p.L)
        p = f32(r.p + (r.rate if r.ramp > 0 else f32(1)))
        if p >= self.p.L:
            p = f32(p - self.p.L)
        r.p = p
        return v

    def pair_ramp(self, r, ds):
        d = self.W - int(r.p)
        if d < 0:
            d += self.p.L
        nxt = int(d + (ds - d) * 0.1)
        if nxt != d and nxt > 0:
            r.rate, r.ramp = f32(d / nxt), nxt

    def doppler_ramp(self, r, dd):
        d = self.W - float(r.p)
        if d < 0:
            d += self.p.L
        nxt = d + (dd - d) * 0.08
        if nxt != d and nxt > 0:
            r.rate, r.ramp = f32(d / nxt), int(nxt)

    def pair(self, x_in, i, j, out, first, changed, steps):
        pn = self.p
        target = pn.gain(i, j)
        gain = target if self.gains[i][j] == -1.0 else self.gains[i][j]
        ds = pn.speaker_delay(i, j) if self.delays else 0
        dd = pn.doppler_delay(i) if self.doppler else 0
        coef = air_filter(pn.air_cutoff(i), float(pn.rate)) if self.air else None
        x1, y1 = self.airstate[i]
        modulated = any(m is not None for m in pn.mod)
        s = 0
        pr, dr = self.pairs[i][j], self.dop[i]
        for k in range(len(x_in)):
            on_grid = self.counter % 32 == 0
            if on_grid or (self.delays and changed):
                if (on_grid or self.delays) and (modulated or changed):
                    pn.update(min(s, steps - 1))
                    s += 1
                    target = pn.gain(i, j)
                    if self.doppler:
                        dd = pn.doppler_delay(i)
                    if self.delays:
                        ds = pn.speaker_delay(i, j)
                    if self.air:
                        coef = air_filter(pn.air_cutoff(i), float(pn.rate))
                if self.delays:
                    self.pair_ramp(pr, ds)
                if self.doppler:
                    self.doppler_ramp(dr, dd)
            self.counter += 1
            x = float(x_in[k])
            if not self.delays:
                if self.doppler:
                    v = self.read(dr)
                    dr.line[self.W] = x
                    self.W = (self.W + 1) % pn.L
                    if dr.ramp > 0:
                        dr.ramp -= 1
                    x = v
                if self.air:
                    y = coef[0] * x + coef[1] * x1 + coef[2] * y1
                    x1, y1 = x, y
                    x = y
                value = x
            else:
                y = x
                if self.air:
                    y = coef[0] * x + coef[1] * x1 + coef[2] * y1
                    x1, y1 = x, y
                value = lagrange(pr.line, float(pr.p), pn.L)
                if self.doppler:
                    pr.line[self.W] = self.read(dr)
                    dr.line[self.W] = y
                    if dr.ramp > 0:
                        dr.ramp -= 1
                else:
                    pr.line[self.W] = y
                self.W = (self.W + 1) % pn.L
                p = f32(pr.p + (pr.rate if pr.ramp > 0 else f32(1)))
                pr.p = f32(p - pn.L) if p >= pn.L else p
                if pr.ramp > 0:
                    pr.ramp -= 1
            out[k] = value * gain + (0.0 if first else out[k])
            gain = float(f32(gain + (target - gain) * 0.0005555555690079927 + 1e-28))
        self.gains[i][j] = gain
        self.airstate[i] = [x1, y1]

    def block(self, inputs, changed=False):
        """inputs: list of per-source arrays; returns per-speaker arrays."""
        pn = self.p
        n = len(inputs[0])
        steps = max(1, (n + 31) // 32)
        outs = [np.zeros(n) for _ in pn.spk]
        written = [False] * len(pn.spk)
        W0, C0 = self.W, self.counter
        for i, x in enumerate(inputs):
            kept = (self.dop[i].p, self.dop[i].rate, self.dop[i].ramp, self.dop[i].line.copy())
            kept_air = list(self.airstate[i])
            for j, (_, _, role) in enumerate(pn.spk):
                if role == LF:
                    outs[j] = x * self.lfe + (outs[j] if written[j] else 0.0)
                else:
                    d = self.dop[i]
                    d.p, d.rate, d.ramp, d.line = kept[0], kept[1], kept[2], kept[3].copy()
                    self.airstate[i] = list(kept_air)
                    self.W, self.counter = W0, C0
                    self.pair(x, i, j, outs[j], not written[j], changed, steps)
                written[j] = True
        for j, (_, _, role) in enumerate(pn.spk):
            if role != LF:
                continue
            y = outs[j]
            for s, (a1, a2, b0, b1, b2) in enumerate(self.sections):
                st = self.xstate[s]
                z = np.empty(n)
                for k in range(n):
                    v = b0 * y[k] + b1 * st[0] + b2 * st[1] + a1 * st[2] + a2 * st[3]
                    st[1], st[0], st[3], st[2] = st[0], y[k], st[2], v
                    z[k] = v
                y = z
            outs[j] = y
        return outs
