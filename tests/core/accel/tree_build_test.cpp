// SPDX-License-Identifier: MIT
// The sphere tree is a function of the scene alone: the same blocks, cone
// nodes and block spheres, byte for byte, whether the build runs on one
// thread or shares its top levels between many. Besides generated scenes of
// every size around the block width and past the size at which threads
// share the build, degenerate ones: all spheres at one point (no plane
// separates them), on a line with repeats (ties in every split) and radii
// of very different sizes (boxes from 1e-200 to 1e90). A build that fails
// leaves an index of no spheres.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/accel/sphere_bvh.h"
#include "core/model/scene.h"

namespace {

void AtOnePoint(Scene& scene) {
    for (uint32_t i = 0; i < scene.sphereCount; ++i) {
        scene.spheres[i].center.Set(1, 2, 60);
        scene.spheres[i].radius = 3;
    }
}

void OnALine(Scene& scene) {
    for (uint32_t i = 0; i < scene.sphereCount; ++i) {
        const double x = (i % 97) * 0.5;
        scene.spheres[i].center.Set(x, 2 * x, 60 + x);
    }
}

void HugeAndTinyRadii(Scene& scene) {
    for (uint32_t i = 0; i < scene.sphereCount; ++i) {
        scene.spheres[i].radius = i % 2 == 0 ? 1e-200 : 1e90;
    }
}

struct SceneCase {
    uint32_t spheres;
    void (*reshape)(Scene&);  // null: as generated
    const char* name;
};

std::unique_ptr<Scene> Make(const SceneCase& c, uint32_t seed) {
    auto scene = std::make_unique<Scene>();
    scene->sphereCount = c.spheres;
    scene->Generate(seed);
    if (c.reshape != nullptr) c.reshape(*scene);
    return scene;
}

template <typename T>
void ExpectSameBytes(const std::vector<T>& expected, const std::vector<T>& actual,
                     const char* what) {
    ASSERT_EQ(expected.size(), actual.size()) << what;
    // memcmp may not be given the null data() of an empty vector.
    if (expected.empty()) return;
    EXPECT_EQ(std::memcmp(expected.data(), actual.data(), expected.size() * sizeof(T)), 0) << what;
}

TEST(TreeBuild, SameTreeOnOneThreadAndOnMany) {
    std::vector<SceneCase> cases;
    for (uint32_t spheres : {0u, 1u, 2u, 3u, 4u, 5u, 17u, 600u, 6000u}) {
        cases.push_back({spheres, nullptr, "generated"});
    }
    for (uint32_t spheres : {17u, 3000u}) {
        cases.push_back({spheres, AtOnePoint, "at one point"});
        cases.push_back({spheres, OnALine, "on a line"});
        cases.push_back({spheres, HugeAndTinyRadii, "huge and tiny radii"});
    }
    for (const SceneCase& c : cases) {
        for (uint32_t seed : {1u, 77u}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(c.spheres) +
                         " spheres, seed " + std::to_string(seed));
            const auto scene = Make(c, seed);
            SphereBvh alone;
            ASSERT_TRUE(alone.Build(*scene, 1));
            // A scene of spheres gets a tree, not the flat blocks that
            // values beyond the culling bounds fall back to.
            EXPECT_EQ(alone.coneNodes.empty(), c.spheres == 0);
            for (unsigned threads : {2u, 3u, 8u, 16u}) {
                SCOPED_TRACE("threads " + std::to_string(threads));
                SphereBvh shared;
                ASSERT_TRUE(shared.Build(*scene, threads));
                ExpectSameBytes(alone.blocks, shared.blocks, "blocks");
                ExpectSameBytes(alone.coneNodes, shared.coneNodes, "cone nodes");
                ExpectSameBytes(alone.blockSpheres, shared.blockSpheres, "block spheres");
            }
        }
    }
}

TEST(TreeBuild, AFailedBuildLeavesAnIndexOfNoSpheres) {
    // Even an index that held a tree before: its old view would point into
    // memory that is gone.
    const auto scene = Make({600, nullptr, "generated"}, 5);
    SphereBvh bvh;
    ASSERT_TRUE(bvh.Build(*scene));
    const Vector ahead(0, 0, 1);
    ASSERT_NE(bvh.Find(scene->eye, ahead, nullptr).sphere, nullptr);
    const std::atomic<bool> stopped{true};
    EXPECT_FALSE(bvh.Build(*scene, 1, nullptr, &stopped));
    EXPECT_TRUE(bvh.blocks.empty());
    EXPECT_TRUE(bvh.coneNodes.empty());
    EXPECT_TRUE(bvh.blockSpheres.empty());
    EXPECT_EQ(bvh.view.blockCount, 0u);
    EXPECT_EQ(bvh.view.coneNodes, nullptr);
    EXPECT_EQ(bvh.view.blockSphereGroups, 0u);
    EXPECT_EQ(bvh.view.slotCount, 0u);
    EXPECT_EQ(bvh.Find(scene->eye, ahead, nullptr).sphere, nullptr);
}

}  // namespace

TEST(TreeBuild, EverySphereHasTheSlotThatHoldsIt) {
    // A wrong slot would skip a block the ray must test.
    const SceneCase cases[] = {{60, nullptr, "few blocks"},
                               {600, nullptr, "tree"},
                               {601, AtOnePoint, "one point"},
                               {300, HugeAndTinyRadii, "beyond the culling bounds"}};
    for (const SceneCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto scene = Make(c, 7);
        SphereBvh bvh;
        ASSERT_TRUE(bvh.Build(*scene));
        ASSERT_EQ(bvh.view.slotCount, c.spheres);
        for (uint32_t i = 0; i < c.spheres; ++i) {
            const uint32_t slot = bvh.view.sphereSlots[i];
            ASSERT_LT(slot / 4, bvh.view.blockCount) << i;
            EXPECT_EQ(bvh.view.blocks[slot / 4].index[slot % 4], i) << i;
        }
    }
}
