#pragma once
// The two small filters of the onset strength measure. Both keep their state
// across calls for the life of the detector.

// y[n] = (1 − |a|) x[n] + a x[n − 1]: with a negative a, a high-pass.
class DifferenceFilter {
public:
    explicit DifferenceFilter(float a) : a_(a), gain_(1.0f - (a < 0.0f ? -a : a)) {}
    float Run(float x)
    {
        float y = gain_ * x + a_ * previousInput_;
        previousInput_ = x;
        return y;
    }

private:
    float a_;
    float gain_;
    float previousInput_ = 0.0f;
};

// y[n] = (1 + p) x[n] − p y[n − 1]: with a negative pole p, a low-pass.
class OnePoleLowpass {
public:
    explicit OnePoleLowpass(float pole) : pole_(pole) {}
    float Run(float x)
    {
        previousOutput_ = (1.0f + pole_) * x - pole_ * previousOutput_;
        return previousOutput_;
    }

private:
    float pole_;
    float previousOutput_ = 0.0f;
};
