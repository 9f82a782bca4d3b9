// SPDX-License-Identifier: MIT
// Vector arithmetic: each operation's exact result, and that operands are
// left alone.
#include "core/model/vector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

void ExpectVector(const Vector& actual, double x, double y, double z) {
    EXPECT_EQ(actual.x, x);
    EXPECT_EQ(actual.y, y);
    EXPECT_EQ(actual.z, z);
}

TEST(Vector, OperationsGiveExactResults) {
    const Vector a(1, 2, 3);
    const Vector b(4, 6, 8);
    const Vector c(2, 3, 4);
    struct Case {
        std::string name;
        Vector result;
        Vector expected;
    };
    const std::vector<Case> cases = {
        {"default construction", Vector(), Vector(0, 0, 0)},
        {"construction keeps x, y, z order", Vector(7, -8, 9), Vector(7, -8, 9)},
        {"difference subtracts the right operand", a - b, Vector(-3, -4, -5)},
        {"sum", a + b, Vector(5, 8, 11)},
        {"scalar product", a * 2, Vector(2, 4, 6)},
        {"MulComponents", MulComponents(a, c), Vector(2, 6, 12)},
        {"Normalized", Vector(3, 0, 4).Normalized(), Vector(0.6, 0, 0.8)},
        {"Normalized of a negative vector", Vector(0, -5, 0).Normalized(), Vector(0, -1, 0)},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ExpectVector(test.result, test.expected.x, test.expected.y, test.expected.z);
    }
    EXPECT_EQ(Dot(a, c), 20.0);
    ExpectVector(a, 1, 2, 3);
    ExpectVector(b, 4, 6, 8);
    ExpectVector(c, 2, 3, 4);
}

TEST(Vector, SetAssignsAllThreeComponents) {
    Vector v(9, 9, 9);
    v.Set(1, -2, 3.5);
    ExpectVector(v, 1, -2, 3.5);
}

TEST(Vector, NormalizedLeavesTheReceiverAndNormalizeChangesIt) {
    Vector v(3, 0, 4);
    const Vector unit = v.Normalized();
    ExpectVector(v, 3, 0, 4);
    ExpectVector(unit, 0.6, 0, 0.8);
    v.Normalize();
    ExpectVector(v, 0.6, 0, 0.8);
}

// Three divisions by the length, not products with its reciprocal: for
// (6, 6, 9) the two differ in the last bit of every component.
TEST(Vector, NormalizeDividesByTheLength) {
    Vector v(6, 6, 9);
    v.Normalize();
    ExpectVector(v, 0.485071250072666, 0.485071250072666, 0.727606875108999);
    ExpectVector(Vector(6, 6, 9).Normalized(), 0.485071250072666, 0.485071250072666,
                 0.727606875108999);
}

TEST(Vector, NormalizeOfZeroGivesNaNs) {
    Vector v;
    v.Normalize();
    EXPECT_TRUE(std::isnan(v.x));
    EXPECT_TRUE(std::isnan(v.y));
    EXPECT_TRUE(std::isnan(v.z));
}

TEST(Vector, AccumulateChangesOnlyTheLeftOperand) {
    Vector a(1, 2, 3);
    const Vector b(10, 20, 30);
    a += b;
    ExpectVector(a, 11, 22, 33);
    ExpectVector(b, 10, 20, 30);

    Vector self(1, -2, 0.5);
    self += self;
    ExpectVector(self, 2, -4, 1);
}

}  // namespace
