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

