// SPDX-License-Identifier: MIT
// The double-double power and tangent against quadruple-precision references
// (113-bit mantissa, rounded once to double). The host libm's pow is not
// correctly rounded everywhere, so it cannot serve as the reference.
#include "core/model/exact_math.h"

#include <gtest/gtest.h>
#include <quadmath.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/model/random.h"
#include "tests/core/double_bits.h"

namespace {

__extension__ typedef __float128 Quad;

double ReferencePowNine(double s) {
    const Quad q = s;
    const Quad q2 = q * q;
    const Quad q4 = q2 * q2;
    return static_cast<double>(q4 * q4 * q);
}

double ReferenceTangent(double x) { return static_cast<double>(tanq(static_cast<Quad>(x))); }

// Numbers spread over [0, 1), with all 53 bits of the mantissa in play.
double UnitSample(RandomGenerator& random) {
    const uint64_t mantissa =
        (uint64_t{random.Next()} << 30) ^ (uint64_t{random.Next()} << 15) ^ random.Next();
    return static_cast<double>(mantissa) / static_cast<double>(uint64_t{1} << 45);
}

TEST(ExactMath, PowNineIsCorrectlyRounded) {
    RandomGenerator random(12345);
    for (int i = 0; i < 200000; ++i) {
        const double s = UnitSample(random);
        ASSERT_EQ(Bits(exact::PowNine(s)), Bits(ReferencePowNine(s))) << "s=" << s;
    }
    // Found where glibc's pow is one ulp off.
    EXPECT_EQ(Bits(exact::PowNine(0.0068300016297371258)), 4315318832212136520u);
}

TEST(ExactMath, PowNineAtTheEdgesOfItsRange) {
    // Powers that underflow to subnormals or zero, or overflow, round as the
    // reference does too: the host's pow and mingw's differ there.
    // clang-format off
    for (double s : {0.0, -0.0, 1.0, -1.0, 0.5, 1.0000000000000002, 0.9999999999999999, 1e-31,
                     1e-29, 2.0, -0.75, 1e-34, 2e-35, 1.5e-35, 1e-36, 1e-40, 5e-324, 1e34, 2e34,
                     -3e34}) {
        // clang-format on
        SCOPED_TRACE(s);
        EXPECT_EQ(Bits(exact::PowNine(s)), Bits(ReferencePowNine(s)));
    }
}

TEST(ExactMath, PowNineIsCorrectlyRoundedAcrossTheExponentRange) {
    RandomGenerator random(2024);
    for (int i = 0; i < 100000; ++i) {
        // Mantissas as above, exponents from deep in the subnormal results to
        // near overflow.
        const int exponent = static_cast<int>(random.Next() % 260) - 140;
        const double s = std::ldexp(0.5 + UnitSample(random) / 2, exponent) *
                         (random.Next() % 2 == 0 ? 1.0 : -1.0);
        ASSERT_EQ(Bits(exact::PowNine(s)), Bits(ReferencePowNine(s))) << "s=" << s;
    }
    EXPECT_TRUE(std::isnan(exact::PowNine(std::nan(""))));
    EXPECT_EQ(exact::PowNine(INFINITY), INFINITY);
}

TEST(ExactMath, TangentIsCorrectlyRounded) {
    // The camera's own argument: 90 degrees, halved, with pi as 3.141592687.
    EXPECT_EQ(Bits(exact::Tangent(90.0 * 0.008726646352777779)),
              Bits(ReferenceTangent(90.0 * 0.008726646352777779)));
    RandomGenerator random(777);
    for (int i = 0; i < 100000; ++i) {
        const double x = (UnitSample(random) - 0.5) * 40.0;
        ASSERT_EQ(Bits(exact::Tangent(x)), Bits(ReferenceTangent(x))) << "x=" << x;
    }
}

}  // namespace
