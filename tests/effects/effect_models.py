# Float32 models of the effects, written from their
# descriptions, one sample at a time: the tests compare the modules with
# them. Every constant is a float32 and every step rounds to float32.
import numpy as np

f = np.float32


def limiter_smoother(rate):
    rate = f(rate)
    fc = rate * f(0.03125)
    h = f(6.28318977355957) / rate
    w = h * fc
    r = w * w
    s = w * (f(1) + r * (f(-0.16666699945926666) + r * (f(0.008333330042660236) + r * (
        f(-0.00019840900495182723) + r * (f(2.7526000394573202e-06) + r * f(-2.3900000201138027e-08))))))
    c = f(1) + r * (f(-0.4999229907989502) + r * (f(0.04166660085320473) + r * (
        f(-0.0013888400280848145) + r * (f(2.476090048730839e-05) + r * f(-2.605000020139414e-07)))))
    alpha = f(0.9100000262260437) * s
    t = f(1) / (f(1) + alpha)
    a1 = f(2) * c * t
    a2 = -(f(1) - alpha) * t
    b0 = f(0.5) * (f(1) - c) * t
    b1 = (f(1) - c) * t
    return a1, a2, b0, b1, b0


def limiter(x, rate, input_gain, release):
    """x: channels x frames float32. Returns the scratch output."""
    a1, a2, b0, b1, b2 = limiter_smoother(rate)
    guard = f(1e-18)
    channels, frames = x.shape
    lines = np.zeros((channels, 32), f)
    window = np.zeros(32, f)
    index = 0
    w_index = 0
    follower = w1 = w2 = guard
    y = np.zeros_like(x)
    g_in = f(input_gain)
    rc = f(release)
    for i in range(frames):
        w2_old = w2
        w2 = w1 + guard
        v = (g_in * x[:, i]).astype(f)
        index = (index + 1) & 31
        d = lines[:, index].copy()
        lines[:, index] = v
        p = f(np.max(np.abs(v)))
        s = p if p - follower > f(0) else follower + (p - follower) * rc
        follower = s + guard
        w_index = (w_index + 1) & 31
        window[w_index] = s
        m = f(np.max(window))
        w = m + a1 * w1 + a2 * w2_old
        e = b0 * w + b1 * w1 + b2 * w2_old
        w1 = w + guard
        k = min(e, f(2))
        g = f(1) / (f(1) + e - k * (f(1) - f(0.25) * k))
        y[:, i] = np.clip((g * d).astype(f), f(-1), f(1))
    return y


def tube(d, x):
    """The tube curve at drive d (float32) over an array x."""
    d = f(d)
    x = x.astype(f)
    s = f(1.5) * d + f(1)
    p = f(1) if d > f(0.75) else (f(0.5625) - (f(0.75) - d) * (f(0.75) - d)) * f(1.7777777910232544)
    n = (f(0.5625) - (f(1) - d) * (f(1) - d)) * f(1.7777777910232544) if d >= f(0.25) else f(0)
    with np.errstate(all='ignore'):
        qp = np.clip(x * (s + x) / (x * x + f(1) + (s - f(1)) * x), f(-1), f(1))
        u = f(1) - qp
        yp = (f(1) - n) * x + n * (f(1) - u * u * u)
        qn = np.clip(x * (s - x) / (x * x + f(1) - x * (s - f(1))), f(-1), f(1))
        yn = (f(1) - p) * x + p * (qn * qn * qn)
    return np.where(x >= 0, yp, yn).astype(f)


def transistor(d, x):
    """The transistor curve at drive d (float32) over an array x."""
    d = f(d)
    x = x.astype(f)
    level = f(48) * d - f(72)
    h = 2.0 ** (float(level) * 0.16666666666666666)
    knee = f(h)
    k = f((1.0 / h) * (1.0 / 4096.0))
    e = f(-60) / (level + f(12))
    a = -x
    with np.errstate(all='ignore'):
        sp = np.where(x > f(1.0 / 4096.0),
                      (0.25 * np.power(4.0 * x.astype(np.float64), 1.0 / float(e))).astype(f), x / k)
        yp = np.where(x >= f(0.25), x, (f(1) - d) * x + d * sp)
        sn = np.where(a >= knee, (0.25 * np.power(4.0 * a.astype(np.float64), float(e))).astype(f), a * k)
        yn = np.where(a > f(0.25), x, (f(1) - d) * x - d * sn)
    return np.where(x >= 0, yp, yn).astype(f)
