// SPDX-License-Identifier: MIT
#include "core/accel/sphere_block.h"

#include <cmath>
#include <limits>

#include "core/accel/culling_bounds.h"

SphereBlock EmptyBlock() {
    SphereBlock block;
    for (uint32_t lane = 0; lane < BlockWidth; ++lane) {
        block.centerX[lane] = 0.0;
        block.centerY[lane] = 0.0;
        block.centerZ[lane] = 0.0;
        block.radiusSquared[lane] = -std::numeric_limits<double>::infinity();
        block.radius[lane] = -std::numeric_limits<double>::infinity();
        block.index[lane] = NoSphere;
    }
    return block;
}

void SetLane(SphereBlock& block, uint32_t lane, const Sphere& sphere, uint32_t index) {
    block.centerX[lane] = sphere.center.x;
    block.centerY[lane] = sphere.center.y;
    block.centerZ[lane] = sphere.center.z;
    // The product Sphere::Intersect forms, rounded the same way.
    block.radiusSquared[lane] = sphere.radius * sphere.radius;
    block.radius[lane] = std::fabs(sphere.radius) * CullSlack;
    block.index[lane] = index;
}
