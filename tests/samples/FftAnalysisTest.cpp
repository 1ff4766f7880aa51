/*
 * Checks the real FFT, the power and cross-spectra, the autocorrelation and the resolution
 * estimate built on them, mostly against numpy. Test signals go to scratch files as raw 32-bit
 * floats, a Python script computes the expected result in double precision, and the result comes
 * back as a file or as printed text. Half-complex is the common form for comparing spectra, so
 * those in Perm order are rearranged first. Apart from the thread test, the cases run in both
 * orders. The estimator also gets signals whose answer can be worked out by hand.
 */
#include "samples/analysis/Autocorrelation.h"
#include "samples/analysis/RealFft.h"
#include "samples/analysis/ResolutionEstimator.h"
#include "samples/analysis/SpectrumKernels.h"
#include "tests/support/ExternalTools.h"
#include "tests/gp/Common/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string OracleFile(const std::string& name) { return ProcessScratchFile("fft_" + name); }

// Writes the floats as they lie in memory, without a header. The scripts read them as '<f4', so
// this relies on a little-endian machine with 32-bit floats.
void WriteFloats(const std::string& file, const std::vector<float>& values)
{
    WriteBytes(file, std::string(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(float)));
}

// The element count comes from the file size, and bytes beyond the last whole float are ignored.
// Copying with memcpy avoids reading the string's buffer through a float pointer.
std::vector<float> ReadFloats(const std::string& file)
{
    std::string bytes = ReadBytes(file);
    std::vector<float> values(bytes.size() / sizeof(float));
    std::memcpy(values.data(), bytes.data(), values.size() * sizeof(float));
    return values;
}

// The caller's seed fixes the sequence, so a failing run can be repeated. Values lie from -1 up
// to, but not including, 1.
std::vector<float> Noise(int32_t n, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    std::vector<float> x(static_cast<size_t>(n));
    for (float& v : x)
        v = value(random);
    return x;
}

// A half-complex spectrum from a Perm one, to compare the two orders.
std::vector<float> PermToHalfComplex(const std::vector<float>& perm)
{
    // Perm keeps the two purely real bins, DC and Nyquist, in places 0 and 1, followed by real and
    // imaginary parts in pairs. Half-complex has the real parts ascending from 0 and the imaginary
    // part of bin k at n − k. With n 8, bin 3 moves from places 6 and 7 to places 3 and 5. The
    // length must be even, as an odd one has no Nyquist bin.
    auto n = int32_t(perm.size());
    std::vector<float> hc(perm.size());
    hc[0] = perm[0];
    hc[size_t(n / 2)] = perm[1];
    for (int32_t k = 1; k < n / 2; ++k) {
        hc[size_t(k)] = perm[size_t(2 * k)];
        hc[size_t(n - k)] = perm[size_t(2 * k + 1)];
    }
    return hc;
}

// Stops at the first value out of tolerance, so a wrong spectrum doesn't print thousands of
// failures. The ASSERT macros leave this helper but not the test that called it.
void ExpectNear(const std::vector<float>& actual, const std::vector<float>& expected, float tolerance,
                const std::string& what)
{
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (size_t i = 0; i < actual.size(); ++i)
        ASSERT_NEAR(actual[i], expected[i], tolerance) << what << " at " << i;
}

const SpectrumOrder BothOrders[] = {SpectrumOrder::HalfComplex, SpectrumOrder::Perm};

TEST(RealFft, ForwardAndInverseMatchNumpy)
{
    // Powers of two for the analyses and the grain analysis' odd sizes.
    for (int32_t n : {8, 256, 4096, 8192, 1323, 1440, 2}) {
        std::vector<float> x = Noise(n, unsigned(n));
        std::string in = OracleFile("in_" + std::to_string(n));
        WriteFloats(in, x);
        // The script lays out numpy's spectrum in half-complex order. For the odd length 1323
        // there are 662 real parts and 661 imaginary ones; for an even length the Nyquist bin has
        // no imaginary place, so the loop ends before it.
        RunPython("import numpy as np\n"
                  "x = np.fromfile('" + in + "', dtype='<f4').astype(np.float64)\n"
                  "n = len(x); X = np.fft.rfft(x)\n"
                  "hc = np.zeros(n); hc[:n // 2 + 1] = X.real\n"
                  "for k in range(1, (n + 1) // 2): hc[n - k] = X[k].imag\n"
                  "hc.astype('<f4').tofile('" + in + ".hc')\n");
        std::vector<float> expected = ReadFloats(in + ".hc");
        // The magnitude of a noise spectrum grows with the square root of its length, and the
        // allowed error grows with it: about 0.005 for n 4096.
        float tolerance = 2e-5f * std::sqrt(float(n)) * 4.0f;
        for (SpectrumOrder order : BothOrders) {
            RealFft fft(n, order);
            std::vector<float> spectrum = x;
            fft.Forward(spectrum.data());
            // Asks the object for its order rather than trusting the one requested: an odd length
            // falls back to half-complex, which 1323 exercises.
            bool perm = fft.Order() == SpectrumOrder::Perm;
            EXPECT_EQ(perm, order == SpectrumOrder::Perm && n % 2 == 0);
            ExpectNear(perm ? PermToHalfComplex(spectrum) : spectrum, expected, tolerance,
                       "forward n " + std::to_string(n));
            // Unnormalised: the round trip multiplies by n.
            fft.Inverse(spectrum.data());
            for (float& v : spectrum)
                v /= float(n);
            ExpectNear(spectrum, x, 1e-5f, "round trip n " + std::to_string(n));
        }
    }
}

TEST(RealFft, PowerSpectrumZeroesTheImaginaryPlaces)
{
    const int32_t n = 16;
    std::vector<float> x = Noise(n, 7);
    for (SpectrumOrder order : BothOrders) {
        RealFft fft(n, order);
        std::vector<float> s = x;
        fft.Forward(s.data());
        // Kept because PowerSpectrum overwrites its input.
        std::vector<float> before = order == SpectrumOrder::Perm ? PermToHalfComplex(s) : s;
        fft.PowerSpectrum(s.data());
        if (order == SpectrumOrder::Perm) {
            // The odd places include place 1, the Nyquist bin, so that bin is zeroed too and not
            // squared. In half-complex order the same holds for place n / 2, where the other loop
            // starts.
            for (int32_t i = 1; i < n; i += 2)
                EXPECT_EQ(s[size_t(i)], 0.0f) << "Perm place " << i;
            s = PermToHalfComplex(s);
        } else {
            for (int32_t i = n / 2; i < n; ++i)
                EXPECT_EQ(s[size_t(i)], 0.0f) << "half-complex place " << i;
        }
        EXPECT_FLOAT_EQ(s[0], before[0] * before[0]);
        // After the rearrangement bin k sits at place k in both orders, so one check of re² + im²
        // serves both. It stops before the Nyquist bin, which is zero by now.
        for (int32_t k = 1; k < n / 2; ++k)
            EXPECT_NEAR(s[size_t(k)], before[size_t(k)] * before[size_t(k)] + before[size_t(n - k)] * before[size_t(n - k)],
                        1e-4f)
                << k;
    }
}

TEST(RealFft, CrossSpectrumMatchesNumpyInBothOrders)
{
    const int32_t n = 64;
    std::vector<float> a = Noise(n, 11);
    std::vector<float> b = Noise(n, 12);
    std::string in = OracleFile("cross");
    WriteFloats(in, a);
    WriteFloats(in + ".b", b);
    // The expected value is A times the conjugate of B with every odd bin negated, which moves the
    // correlation by half the length, 32 places here. The DC and Nyquist bins are plain real
    // products.
    RunPython("import numpy as np\n"
              "a = np.fromfile('" + in + "', dtype='<f4').astype(np.float64)\n"
              "b = np.fromfile('" + in + ".b', dtype='<f4').astype(np.float64)\n"
              "n = len(a); A = np.fft.rfft(a); B = np.fft.rfft(b)\n"
              "C = A * np.conj(B) * (-1.0) ** np.arange(n // 2 + 1)\n"
              "C[0] = A[0].real * B[0].real; C[n // 2] = A[n // 2].real * B[n // 2].real\n"
              "hc = np.zeros(n); hc[:n // 2 + 1] = C.real\n"
              "for k in range(1, n // 2): hc[n - k] = C[k].imag\n"
              "hc.astype('<f4').tofile('" + in + ".hc')\n");
    std::vector<float> expected = ReadFloats(in + ".hc");
    for (SpectrumOrder order : BothOrders) {
        RealFft fft(n, order);
        std::vector<float> sa = a;
        std::vector<float> sb = b;
        fft.Forward(sa.data());
        fft.Forward(sb.data());
        std::vector<float> out(static_cast<size_t>(n));
        CrossSpectrum(sa.data(), sb.data(), out.data(), n, order);
        ExpectNear(order == SpectrumOrder::Perm ? PermToHalfComplex(out) : out, expected, 1e-3f, "cross-spectrum");
        // In place over a gives the same.
        CrossSpectrum(sa.data(), sb.data(), sa.data(), n, order);
        EXPECT_EQ(sa, out);
    }
}

TEST(Autocorrelator, OneValueLeavesOutTheNyquistBin)
{
    // count 1 with value v: output[0] = (n − 1) v², output[l] = −(−1)^l v².
    const int32_t n = 32;
    // A single value has the power v² = 0.25 in each of the 32 bins. Without the Nyquist bin, 31
    // of them add up to 7.75 at lag 0. At other lags the full sum would be 0, so what remains is
    // the missing Nyquist term with its sign turned: 0.25 at odd lags and -0.25 at even ones.
    const float v = 0.5f;
    for (SpectrumOrder order : BothOrders) {
        Autocorrelator autocorrelator(n, order);
        // Filled with 9 so that a place the call fails to write is noticed.
        std::vector<float> output(size_t(n), 9.0f);
        autocorrelator.Autocorrelate(&v, output.data(), 1);
        EXPECT_NEAR(output[0], float(n - 1) * v * v, 1e-5f);
        for (int32_t l = 1; l < n; ++l)
            EXPECT_NEAR(output[size_t(l)], (l % 2 ? 1.0f : -1.0f) * v * v, 1e-5f) << l;
    }
}

TEST(Autocorrelator, SumOfFramesMatchesNumpy)
{
    const int32_t n = 512;
    std::vector<float> frames = Noise(3 * n, 21);
    std::string in = OracleFile("autocorrelation");
    WriteFloats(in, frames);
    // Each frame is padded with zeros to 2n, so lags up to n − 1 don't wrap around. The factor 2n
    // undoes the scaling in numpy's inverse, since the sums under test are unnormalised.
    RunPython("import numpy as np\n"
              "x = np.fromfile('" + in + "', dtype='<f4').astype(np.float64)\n"
              "n = 512; total = np.zeros(n)\n"
              "for f in range(3):\n"
              "    P = np.abs(np.fft.rfft(x[f * n:(f + 1) * n], 2 * n)) ** 2\n"
              "    P[n] = 0.0\n"
              "    total += (2 * n * np.fft.irfft(P, 2 * n))[:n]\n"
              "total.astype('<f4').tofile('" + in + ".sum')\n");
    std::vector<float> expected = ReadFloats(in + ".sum");
    for (SpectrumOrder order : BothOrders) {
        AutocorrelationSum sum(n, order);
        for (int f = 0; f < 3; ++f)
            sum.AddFrame(frames.data() + f * n, n);
        ExpectNear(sum.Sum(), expected, 0.05f, "summed autocorrelation");
        // After Clear the sums are all 0. Both searches must then answer 0, which is how silence
        // comes to have neither a trough nor a peak in the estimator.
        sum.Clear();
        EXPECT_EQ(sum.Sum(), std::vector<float>(size_t(n), 0.0f));
        EXPECT_EQ(sum.ArgMax(5), 0) << "nothing above 0";
        EXPECT_EQ(sum.ArgMin(n), 0) << "nothing below 0";
    }
}

// Feeds a signal in blocks of 4096 frames as the slice analysis does.
int32_t Estimate(const std::vector<float>& left, const std::vector<float>* right, float rate, SpectrumOrder order)
{
    // The channel count follows from whether a right channel was passed, and must agree with the
    // pointers handed to Process: the second one is null for mono.
    ResolutionEstimator estimator(rate, right ? 2 : 1, order);
    for (size_t at = 0; at < left.size(); at += 4096) {
        // The last block may be shorter than 4096 frames.
        size_t count = std::min<size_t>(4096, left.size() - at);
        const float* channels[2] = {left.data() + at, right ? right->data() + at : nullptr};
        estimator.Process(channels, int32_t(count));
    }
    return estimator.GetResult();
}

TEST(ResolutionEstimator, EdgeCases)
{
    for (SpectrumOrder order : BothOrders) {
        // The rule in short: c is the lag of the lowest negative sum among the first 512, raised
        // to at least 64; k is the lag of the highest positive sum from c on; p is the smallest
        // power of two above k + 31, held between 128 and 2048. Here p is 32, which the lower
        // limit lifts to 128.
        std::vector<float> silence(40000, 0.0f);
        EXPECT_EQ(Estimate(silence, nullptr, 44100.0f, order), 128) << "c 64, k 0, p 32";

        // A period of 1500 frames at a high rate: p 2048, halved.
        std::vector<float> slow(96000);
        for (size_t i = 0; i < slow.size(); ++i)
            slow[i] = float(std::sin(2.0 * M_PI * double(i) / 1500.0));
        EXPECT_EQ(Estimate(slow, nullptr, 96000.0f, order), 1024);

        // A period of 300 frames: the trough at 150, the peak at 300, 512.
        std::vector<float> fast(44100);
        for (size_t i = 0; i < fast.size(); ++i)
            fast[i] = float(0.5 * std::sin(2.0 * M_PI * double(i) / 300.0));
        EXPECT_EQ(Estimate(fast, nullptr, 44100.0f, order), 512);
        // Two channels are summed: two halves give the same period.
        EXPECT_EQ(Estimate(fast, &fast, 44100.0f, order), 512);

        // The rule's constants at their edges: a period of 224 gives
        // 224 + 31 = 255 and so 256; a period of 60 has its trough at 30,
        // which is raised to 64, so the peak taken is the one at 120.
        const struct {
            double period;
            int32_t resolution;
        } edges[] = {{224.0, 256}, {60.0, 256}};
        // One frame more, a k of 225, would give 256, which needs a ninth bit and so becomes 512.
        // Without the raised trough the period of 60 would give 60 + 31 = 91 and so 128.
        for (const auto& edge : edges) {
            std::vector<float> tone(44100);
            for (size_t i = 0; i < tone.size(); ++i)
                tone[i] = float(0.5 * std::sin(2.0 * M_PI * double(i) / edge.period));
            EXPECT_EQ(Estimate(tone, nullptr, 44100.0f, order), edge.resolution) << "period " << edge.period;
        }

        // Shorter than one frame: nothing is added, as for silence.
        std::vector<float> brief(fast.begin(), fast.begin() + 4000);
        EXPECT_EQ(Estimate(brief, nullptr, 44100.0f, order), 128);
    }
}

TEST(ResolutionEstimator, MatchesANumpyModel)
{
    // Noise through a resonance: the model sums the autocorrelations of
    // whole frames (without the Nyquist bin) and applies the same rule.
    for (int period : {90, 700, 1900}) {
        std::string in = OracleFile("estimator_" + std::to_string(period));
        // The script both makes the signal and prints the expected resolution. It rounds the
        // signal to 32-bit floats before summing, so model and estimator work on identical values.
        // Of the 30000 frames, seven whole blocks of 4096 count and the last 1328 are left out.
        std::string result = RunPython(
            "import numpy as np\n"
            "from scipy import signal\n"
            "rng = np.random.default_rng(" + std::to_string(period) + ")\n"
            "f = 44100.0 / " + std::to_string(period) + "\n"
            "b, a = signal.iirpeak(f, 30, fs=44100)\n"
            "x = signal.lfilter(b, a, rng.standard_normal(30000)).astype('<f4')\n"
            "x.tofile('" + in + "')\n"
            "F = 4096; total = np.zeros(F)\n"
            "for s in range(0, len(x) - F + 1, F):\n"
            "    P = np.abs(np.fft.rfft(x[s:s + F].astype(np.float64), 2 * F)) ** 2\n"
            "    P[F] = 0.0\n"
            "    total += (2 * F * np.fft.irfft(P, 2 * F))[:F]\n"
            "low = total[:512]\n"
            "c = int(np.argmin(low)) if low.min() < 0 else 0\n"
            "c = max(c, 64)\n"
            "high = total[c:]\n"
            "k = c + int(np.argmax(high)) if high.max() > 0 else 0\n"
            "p = 1 << (int(k + 31).bit_length())\n"
            "print(min(max(p, 128), 2048))\n");
        std::vector<float> x = ReadFloats(in);
        for (SpectrumOrder order : BothOrders)
            EXPECT_EQ(Estimate(x, nullptr, 44100.0f, order), std::stoi(result)) << "period " << period;
    }
}

TEST(FftThreads, PlansAreMadeAndUsedOnManyThreads)
{
    // FFTW's planner is shared: objects made and dropped on several threads
    // at once still give the same transform.
    const int32_t n = 1024;
    std::vector<float> x = Noise(n, 5);
    // Made before any thread starts, so its result is a fixed reference that the threads merely
    // read.
    RealFft reference(n, SpectrumOrder::HalfComplex);
    std::vector<float> expected = x;
    reference.Forward(expected.data());
    std::vector<std::thread> threads;
    // One counter per thread, allocated up front: each thread writes its own element and the
    // vector never grows, so no lock is needed.
    std::vector<int> mismatches(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // Building and dropping the object inside the loop makes planning and cleanup overlap
            // with transforms on the other threads. The comparison is exact, with no tolerance.
            for (int round = 0; round < 50; ++round) {
                RealFft fft(n, SpectrumOrder::HalfComplex);
                std::vector<float> s = x;
                fft.Forward(s.data());
                if (s != expected)
                    ++mismatches[size_t(t)];
            }
        });
    // Joining comes before the counters are read, and also keeps the captured locals alive while
    // threads use them.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

} // namespace
