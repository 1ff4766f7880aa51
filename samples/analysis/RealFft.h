#pragma once
// A real-to-complex FFT of n points on FFTW 2's double-precision real
// transforms, unnormalised in both directions (a forward and an inverse
// transform multiply by n). The spectrum lies in one of two orders, chosen
// per object: FFTW's half-complex order, or the interleaved Perm order that
// the vector kernels walk four bins at a time. Both orders hold the same
// values. Objects serve one analysis on one thread; plans are made and
// destroyed under one process-wide lock because FFTW's planner is not
// thread-safe.

#include <cstdint>
#include <mutex>
#include <vector>

enum class SpectrumOrder {
    // [0] Re(0), [k] Re(k) and [n − k] Im(k) for 0 < k < n/2, [n/2] Re(n/2).
    HalfComplex,
    // [0] Re(0), [1] Re(n/2), [2k] Re(k) and [2k + 1] Im(k) for 0 < k < n/2.
    Perm,
};

// The one lock under which FFTW plans are made and destroyed in the process,
// by this class and by the libraries the module binds.
std::mutex& FftwPlannerLock();

// Perm on processors with the newer vector extensions, else half-complex.
SpectrumOrder PreferredSpectrumOrder();

class RealFft {
public:
    // n of at least 2; the Perm order needs an even n and falls back to
    // half-complex for an odd one.
    RealFft(int32_t n, SpectrumOrder order);
    ~RealFft();
    RealFft(const RealFft&) = delete;
    RealFft& operator=(const RealFft&) = delete;

    int32_t Size() const { return n_; }
    SpectrumOrder Order() const { return order_; }

    // In place: n real values to their spectrum in the object's order.
    void Forward(float* data);
    // In place: a spectrum in the object's order to n real values.
    void Inverse(float* data);
    // In place on a spectrum of the object's order: every bin below n/2
    // becomes Re² + Im² in its real place and 0 in its imaginary place, bin
    // 0 Re(0)², the place of bin n/2 0 (a real, even spectrum again).
    void PowerSpectrum(float* data) const;

private:
    int32_t n_;
    SpectrumOrder order_;
    void* forwardPlan_ = nullptr;
    void* backwardPlan_ = nullptr;
    std::vector<double> in_;
    std::vector<double> out_;
};
