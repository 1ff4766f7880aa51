/*
 * Wraps a pair of FFTW plans, one per direction, around a double-precision scratch pair that
 * carries the float data in and out. A transform copies the caller's array into in_, runs the plan
 * into out_ and writes the result back, reordering when the object uses the Perm order. Both
 * vectors are overwritten by each transform, so one object cannot run two at once. Only making and
 * destroying plans takes the planner lock; the transforms themselves run without it.
 */
#include "samples/analysis/RealFft.h"

#include "gp/src/Common/SystemInfo.h"
#include "samples/analysis/SpectrumKernels.h"

#include <rfftw.h>

#include <mutex>

namespace {

rfftw_plan Plan(void* plan) { return static_cast<rfftw_plan>(plan); }

} // namespace

// FFTW's planner shares its tables between plans.
std::mutex& FftwPlannerLock()
{
    static std::mutex lock;
    return lock;
}

SpectrumOrder PreferredSpectrumOrder()
{
    return (OV::GP::SystemInfo.featureFlags & OV::GP::FeatureSse3) != 0 ? SpectrumOrder::Perm
                                                                         : SpectrumOrder::HalfComplex;
}

// The initialisers follow the declaration order of the members: order_ and both buffers read n_,
// so n_ must stay declared first. An n of 1 becomes 2, and n = 7 with Perm becomes half-complex.
RealFft::RealFft(int32_t n, SpectrumOrder order)
    : n_(n < 2 ? 2 : n), order_(n_ % 2 == 0 ? order : SpectrumOrder::HalfComplex), in_(std::size_t(n_)),
      out_(std::size_t(n_))
{
    std::lock_guard<std::mutex> guard(FftwPlannerLock());
    forwardPlan_ = rfftw_create_plan(n_, FFTW_REAL_TO_COMPLEX, FFTW_ESTIMATE);
    backwardPlan_ = rfftw_create_plan(n_, FFTW_COMPLEX_TO_REAL, FFTW_ESTIMATE);
}

RealFft::~RealFft()
{
    std::lock_guard<std::mutex> guard(FftwPlannerLock());
    rfftw_destroy_plan(Plan(forwardPlan_));
    rfftw_destroy_plan(Plan(backwardPlan_));
}

void RealFft::Forward(float* data)
{
    for (int32_t i = 0; i < n_; ++i)
        in_[std::size_t(i)] = data[i];
    rfftw_one(Plan(forwardPlan_), in_.data(), out_.data());
    if (order_ == SpectrumOrder::HalfComplex) {
        for (int32_t i = 0; i < n_; ++i)
            data[i] = float(out_[std::size_t(i)]);
        return;
    }
    data[0] = float(out_[0]);
    data[1] = float(out_[std::size_t(n_ / 2)]);
    // For n = 8, k = 1 takes Re from out_[1] and Im from out_[7] into data[2] and data[3]; k stops
    // at 3.
    for (int32_t k = 1; k < n_ / 2; ++k) {
        data[2 * k] = float(out_[std::size_t(k)]);
        data[2 * k + 1] = float(out_[std::size_t(n_ - k)]);
    }
}

void RealFft::Inverse(float* data)
{
    if (order_ == SpectrumOrder::HalfComplex) {
        for (int32_t i = 0; i < n_; ++i)
            in_[std::size_t(i)] = data[i];
    } else {
        in_[0] = data[0];
        in_[std::size_t(n_ / 2)] = data[1];
        for (int32_t k = 1; k < n_ / 2; ++k) {
            in_[std::size_t(k)] = data[2 * k];
            in_[std::size_t(n_ - k)] = data[2 * k + 1];
        }
    }
    rfftw_one(Plan(backwardPlan_), in_.data(), out_.data());
    for (int32_t i = 0; i < n_; ++i)
        data[i] = float(out_[std::size_t(i)]);
}

// The leading :: reaches the free kernel; without it the name would find this member.
void RealFft::PowerSpectrum(float* data) const { ::PowerSpectrum(data, n_, order_); }
