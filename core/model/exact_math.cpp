// SPDX-License-Identifier: MIT
// Double-double arithmetic: a value is hi + lo with |lo| <= half an ulp of hi,
// about 106 bits in all. Every step uses only IEEE + - * /, which round the
// same everywhere; with no fused multiply-add, products are split (Dekker).
#include "core/model/exact_math.h"

#include <cmath>

namespace exact {
namespace {

struct DoubleDouble {
    double hi;
    double lo;
};

DoubleDouble QuickTwoSum(double a, double b) {
    const double s = a + b;
    return {s, b - (s - a)};
}

DoubleDouble TwoSum(double a, double b) {
    const double s = a + b;
    const double bb = s - a;
    return {s, (a - (s - bb)) + (b - bb)};
}

DoubleDouble Split(double a) {
    const double t = 134217729.0 * a;  // 2^27 + 1
    const double hi = t - (t - a);
    return {hi, a - hi};
}

DoubleDouble TwoProduct(double a, double b) {
    const double p = a * b;
    const DoubleDouble sa = Split(a);
    const DoubleDouble sb = Split(b);
    const double error = ((sa.hi * sb.hi - p) + sa.hi * sb.lo + sa.lo * sb.hi) + sa.lo * sb.lo;
    return {p, error};
}

DoubleDouble Multiply(DoubleDouble a, DoubleDouble b) {
    DoubleDouble p = TwoProduct(a.hi, b.hi);
    p.lo += a.hi * b.lo + a.lo * b.hi;
    return QuickTwoSum(p.hi, p.lo);
}

DoubleDouble Add(DoubleDouble a, DoubleDouble b) {
    DoubleDouble s = TwoSum(a.hi, b.hi);
    const DoubleDouble t = TwoSum(a.lo, b.lo);
    s.lo += t.hi;
    s = QuickTwoSum(s.hi, s.lo);
    s.lo += t.lo;
    return QuickTwoSum(s.hi, s.lo);
}

DoubleDouble Divide(DoubleDouble a, DoubleDouble b) {
    const double q1 = a.hi / b.hi;
    const DoubleDouble r = Add(a, Multiply(b, {-q1, 0.0}));
    const double q2 = r.hi / b.hi;
    const DoubleDouble r2 = Add(r, Multiply(b, {-q2, 0.0}));
    const double q3 = r2.hi / b.hi;
    return Add(QuickTwoSum(q1, q2), {q3, 0.0});
}

// Rounds hi + lo to the nearest double.
double Round(DoubleDouble a) { return a.hi + a.lo; }

// pi / 2 as the sum of three doubles (about 160 bits).
constexpr double HalfPi1 = 1.5707963267948966;
constexpr double HalfPi2 = 6.123233995736766e-17;
constexpr double HalfPi3 = -1.4973849048591698e-33;

}  // namespace

double PowNine(double s) {
    // Zero, infinities and NaN: the plain product is exact for them.
    if (s == 0 || !std::isfinite(s)) return s * s * s * s * s * s * s * s * s;

    // s = m * 2^e with m in [0.5, 1): the ninth power of m is computed in
    // double-double, where nothing underflows, and scaled back by 2^(9e).
    int exponent;
    const double mantissa = std::frexp(std::fabs(s), &exponent);
    const DoubleDouble m = {mantissa, 0.0};
    const DoubleDouble m2 = Multiply(m, m);
    const DoubleDouble m4 = Multiply(m2, m2);
    const DoubleDouble m9 = Multiply(Multiply(m4, m4), m);
    const int scale = 9 * exponent;

    int resultExponent;
    std::frexp(m9.hi, &resultExponent);
    double magnitude;
    if (resultExponent + scale >= -1021) {
        // A normal result (or an overflow to infinity): scaling m9.hi, which is
        // already rounded to 53 bits, by a power of two is exact.
        magnitude = std::ldexp(m9.hi, scale);
    } else if (scale + 1074 <= -1) {
        // Below half the smallest subnormal.
        magnitude = 0.0;
    } else {
        // A subnormal result: round m9 * 2^(scale + 1074), the result in units
        // of the smallest subnormal, to an integer. Both parts scale exactly,
        // and the low part only decides an exact half.
        const double unitsHi = std::ldexp(m9.hi, scale + 1074);
        const double unitsLo = std::ldexp(m9.lo, scale + 1074);
        const double whole = std::floor(unitsHi);
        const double fraction = unitsHi - whole;
        double units = whole;
        if (fraction > 0.5 || (fraction == 0.5 && unitsLo > 0)) units = whole + 1;
        if (fraction == 0.5 && unitsLo == 0 && std::fmod(whole, 2.0) != 0) units = whole + 1;
        magnitude = std::ldexp(units, -1074);
    }
    return s < 0 ? -magnitude : magnitude;
}

double Tangent(double x) {
    // Beyond this the reduction by pi / 2 loses its exactness.
    if (!(std::fabs(x) < 1e6)) return std::tan(x);

    // r = x - k * pi / 2, with |r| <= pi / 4, in double-double. k * HalfPi1
    // and k * HalfPi2 are exact products split in two.
    const double k = std::nearbyint(x / HalfPi1);
    DoubleDouble r = {x, 0.0};
    r = Add(r, TwoProduct(-k, HalfPi1));
    r = Add(r, TwoProduct(-k, HalfPi2));
    r = Add(r, {-k * HalfPi3, 0.0});

    // Taylor series of sine and cosine; for |r| <= pi / 4 the terms fall below
    // 2^-110 of the sum by the 30th power.
    const DoubleDouble r2 = Multiply(r, r);
    DoubleDouble sine = r;
    DoubleDouble cosine = {1.0, 0.0};
    DoubleDouble sineTerm = r;
    DoubleDouble cosineTerm = {1.0, 0.0};
    for (int n = 2; n <= 30; n += 2) {
        cosineTerm = Divide(Multiply(cosineTerm, r2), {-static_cast<double>((n - 1) * n), 0.0});
        sineTerm = Divide(Multiply(sineTerm, r2), {-static_cast<double>(n * (n + 1)), 0.0});
        cosine = Add(cosine, cosineTerm);
        sine = Add(sine, sineTerm);
    }

    // tan(r + k pi / 2) is tan r for even k and -cot r for odd k.
    const bool odd = std::fmod(k, 2.0) != 0.0;
    if (odd) return Round(Divide({-cosine.hi, -cosine.lo}, sine));
    return Round(Divide(sine, cosine));
}

}  // namespace exact
