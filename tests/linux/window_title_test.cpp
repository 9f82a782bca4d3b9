// SPDX-License-Identifier: MIT
// The window's title names the scene so that glintor-render can draw it again.
#include "linux/window_title.h"

#include <gtest/gtest.h>

namespace {

TEST(WindowTitle, NamesSeedAndSphereCount) {
    EXPECT_EQ(WindowTitle(1766392800, 60), "Glintor: seed 1766392800, 60 spheres");
    EXPECT_EQ(WindowTitle(0, 0), "Glintor: seed 0, 0 spheres");
    EXPECT_EQ(WindowTitle(4294967295u, 1), "Glintor: seed 4294967295, 1 sphere");
}

}  // namespace
