// SPDX-License-Identifier: MIT
// Sphere::Intersect: every row of its outcome table, degenerate rays, and the
// caller's distance left alone on a miss.
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/model/scene.h"

namespace {

constexpr double Untouched = -12345.5;

TEST(SphereIntersect, OutcomeTable) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        std::string name;
        Vector origin;
        Vector direction;
        Vector center;
        double radius;
        std::optional<double> distance;  // none: a miss
    };
    const std::vector<Case> cases = {
        {"ahead: the nearer root", Vector(0, 0, 0), Vector(0, 0, 1), Vector(0, 0, 50), 10, 40},
        {"ahead, off axis", Vector(0, 0, 0), Vector(1, 0, 0), Vector(30, 3, 0), 5, 26},
        {"touching ray: disc = 0", Vector(0, 0, 0), Vector(0, 0, 1), Vector(10, 0, 50), 10, {}},
        {"passing ray: disc < 0", Vector(0, 0, 0), Vector(0, 0, 1), Vector(11, 0, 50), 10, {}},
        {"origin at the centre", Vector(0, 0, 50), Vector(0, 0, 1), Vector(0, 0, 50), 10, {}},
        {"origin inside, off centre", Vector(3, 0, 45), Vector(0, 1, 0), Vector(0, 0, 50), 10, {}},
        {"on the surface, going in", Vector(0, 0, 40), Vector(0, 0, 1), Vector(0, 0, 50), 10, 20},
        {"on the surface, leaving", Vector(0, 0, 60), Vector(0, 0, 1), Vector(0, 0, 50), 10, 0},
        {"wholly behind", Vector(0, 0, 0), Vector(0, 0, 1), Vector(0, 0, -50), 10, -40},
        {"distance in direction lengths", Vector(0, 0, 0), Vector(0, 0, 2), Vector(0, 0, 50), 10,
         20},
        {"zero direction", Vector(0, 0, 0), Vector(0, 0, 0), Vector(0, 0, 50), 10, {}},
        {"NaN direction", Vector(0, 0, 0), Vector(nan, 0, 1), Vector(0, 0, 50), 10, {}},
        {"NaN origin", Vector(0, nan, 0), Vector(0, 0, 1), Vector(0, 0, 50), 10, {}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Sphere sphere{test.center, test.radius, Vector(0.5, 0.5, 0.5), 0.6};
        const Vector origin = test.origin;
        const Vector direction = test.direction;
        double distance = Untouched;
        const bool hit = sphere.Intersect(origin, direction, distance);
        EXPECT_EQ(hit, test.distance.has_value());
        EXPECT_EQ(distance, test.distance.value_or(Untouched));
        // Operands and sphere unchanged.
        EXPECT_EQ(origin.x, test.origin.x);
        EXPECT_EQ(direction.z, test.direction.z);
        EXPECT_EQ(sphere.center.z, test.center.z);
        EXPECT_EQ(sphere.radius, test.radius);
    }
}

}  // namespace
