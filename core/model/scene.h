// SPDX-License-Identifier: MIT
// The records of one frame: spheres, lights and the Scene that owns them,
// with its shading and camera constants, image size, scanline buffer and ray
// counter. The core's operations read and write these fields directly.
//
// A Scene lives for one frame: construct, set sphereCount, Generate, Render,
// destroy. It is never copied and never shared between frames.
#pragma once

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>

#include "core/model/vector.h"
#include "core/render/render_options.h"
#include "core/render/render_report.h"

class DisplaySurface;

struct Sphere {
    Vector center;
    double radius;
    Vector color;
    double reflectivity;

    // Whether the ray origin + direction * t meets the sphere; on a hit the
    // distance t (which may be zero or negative) is written to `distance`,
    // which is left untouched on a miss.
    bool Intersect(const Vector& origin, const Vector& direction, double& distance) const;
};

struct Light {
    Vector position;
    Vector color;
};

// Number of Scene::Trace calls currently active on this thread. Each thread
// that traces has its own, so rows can be traced on several threads at once.
extern thread_local uint32_t TraceDepth;

class Scene {
  public:
    uint32_t sphereCount = 0;
    std::unique_ptr<Sphere[]> spheres;
    uint32_t lightCount = 0;
    std::unique_ptr<Light[]> lights;
    Vector ambient;
    Vector eye;
    double fieldOfView = 0.0;
    double minDistance = 0.0;
    double maxDistance = 0.0;
    uint32_t width = 0;
    uint32_t height = 0;
    std::unique_ptr<uint32_t[]> rowPixels;
    uint32_t raysFired = 0;

    Scene() = default;
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // Fills the scene from the generator seeded with the calendar time in
    // whole seconds, so all scenes made within one second are identical.
    void Generate();
    // The same, from a given seed: the scene is a pure function of the seed
    // and sphereCount. Once `stop` (when given) is true the spheres are
    // abandoned: the scene is then this seed's scene without spheres (no
    // array), as when their memory cannot be had.
    void Generate(uint32_t seed, const std::atomic<bool>* stop = nullptr);

    // The colour seen along a ray of unit direction; `exclude` (a sphere of
    // this scene, or null) can never be hit. Counts one ray in raysFired.
    Vector Trace(const Vector& origin, const Vector& direction, const Sphere* exclude);

    // Draws one whole frame into `window`, row by row from the top, and
    // tells how it went.
    RenderReport Render(DisplaySurface& window, const RenderOptions& options = {});
};

// The field values that Generate sets, single-precision constants widened to
// double exactly as the scene's shading relies on.
inline constexpr double SphereReflectivity = static_cast<double>(0.6f);
inline constexpr double SceneMinDistance = static_cast<double>(0.1f);
inline constexpr double SceneMaxDistance = static_cast<double>(std::numeric_limits<float>::max());
