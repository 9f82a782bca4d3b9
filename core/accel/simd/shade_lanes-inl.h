// SPDX-License-Identifier: MIT
// The shading of TraceFromHit (trace.cpp) for four rays at a time, over a
// lane type Ops (lanes.h) and compiled per instruction set. It reads line by
// line as TraceFromHit does, each lane performing the same IEEE operations in
// the same order as the scalar code; the only differences are of form and
// exact:
//   - the scalar code computes light.position - point and point - origin
//     twice each (before and after normalising); here once, reused;
//   - the view direction, the same for every light, is normalised once;
//   - a light whose diffuse test fails is skipped per lane by keeping the
//     lane's old colour (a select), as is a failed highlight test;
//   - the highlight's power is exact::PowNine's double-double arithmetic in
//     lanes (proof at LanePowNine), or exact::PowNine itself for unusual s;
//   - the reflection is computed for every hit; the wavefront follows it
//     only where TraceFromHit would recurse.
// Lanes beyond the end of the batch repeat their group's first hit and are
// never stored.
#pragma once

#include <cstdint>

#include "core/accel/simd/lane_vector-inl.h"
#include "core/accel/simd/lanes.h"
#include "core/accel/wavefront.h"
#include "core/model/exact_math.h"
#include "core/model/scene.h"
#include "core/model/shading.h"

namespace {

// exact::PowNine's double-double steps (exact_math.cpp), lane by lane, in
// the same order: Dekker's split with 2^27 + 1, no fused multiply-add.
template <LaneOperations Ops>
struct LaneDoubleDouble {
    typename Ops::V hi;
    typename Ops::V lo;
};

template <LaneOperations Ops>
LaneDoubleDouble<Ops> LaneQuickTwoSum(typename Ops::V a, typename Ops::V b) {
    const typename Ops::V s = Ops::Add(a, b);
    return {s, Ops::Sub(b, Ops::Sub(s, a))};
}

template <LaneOperations Ops>
LaneDoubleDouble<Ops> LaneSplit(typename Ops::V a) {
    const typename Ops::V t = Ops::Mul(Ops::Broadcast(134217729.0), a);
    const typename Ops::V hi = Ops::Sub(t, Ops::Sub(t, a));
    return {hi, Ops::Sub(a, hi)};
}

template <LaneOperations Ops>
LaneDoubleDouble<Ops> LaneTwoProduct(typename Ops::V a, typename Ops::V b) {
    const typename Ops::V p = Ops::Mul(a, b);
    const LaneDoubleDouble<Ops> sa = LaneSplit<Ops>(a);
    const LaneDoubleDouble<Ops> sb = LaneSplit<Ops>(b);
    // ((sa.hi * sb.hi - p) + sa.hi * sb.lo + sa.lo * sb.hi) + sa.lo * sb.lo
    const typename Ops::V error =
        Ops::Add(Ops::Add(Ops::Add(Ops::Sub(Ops::Mul(sa.hi, sb.hi), p), Ops::Mul(sa.hi, sb.lo)),
                          Ops::Mul(sa.lo, sb.hi)),
                 Ops::Mul(sa.lo, sb.lo));
    return {p, error};
}

// LaneTwoProduct(a, a): the one split serves both factors, and sa.lo * sa.hi
// is sa.hi * sa.lo (a product is the same rounding either way round).
template <LaneOperations Ops>
LaneDoubleDouble<Ops> LaneTwoSquare(typename Ops::V a) {
    const typename Ops::V p = Ops::Mul(a, a);
    const LaneDoubleDouble<Ops> sa = LaneSplit<Ops>(a);
    const typename Ops::V cross = Ops::Mul(sa.hi, sa.lo);
    const typename Ops::V error =
        Ops::Add(Ops::Add(Ops::Add(Ops::Sub(Ops::Mul(sa.hi, sa.hi), p), cross), cross),
                 Ops::Mul(sa.lo, sa.lo));
    return {p, error};
}

// exact::PowNine's Multiply(a, a): p.lo += a.hi * a.lo + a.lo * a.hi, the
// two products being one.
template <LaneOperations Ops>
LaneDoubleDouble<Ops> LaneSquare(LaneDoubleDouble<Ops> a) {
    LaneDoubleDouble<Ops> p = LaneTwoSquare<Ops>(a.hi);
    const typename Ops::V cross = Ops::Mul(a.hi, a.lo);
    p.lo = Ops::Add(p.lo, Ops::Add(cross, cross));
    return LaneQuickTwoSum<Ops>(p.hi, p.lo);
}

// s^9 as exact::PowNine gives it, for lanes with 2^-20 <= s < 2; the others
// are left to exact::PowNine itself. PowNine computes m^9 for the mantissa
// m = s 2^-e in [0.5, 1) and scales m9.hi by 2^9e. Here the same steps run
// on s itself: each is a sum, difference or product of earlier values (and
// of the constant 2^27 + 1), so scaling the input by 2^e scales every
// intermediate by a power of two, and rounding commutes with that as long
// as nothing is subnormal. Every value derived from s is an integer
// multiple of ulp(s)^k for its degree k <= 9, and ulp(s) >= 2^-72 here, so
// any nonzero value is at least 2^-648: far from the subnormals (2^-1022),
// and nothing overflows below 2^9. The result, at least 2^-180, takes
// PowNine's normal branch, whose ldexp is the exact scaling by 2^9e.
//
// PowNine's m has lo = 0, and two of its terms are dropped here: in m * m,
// p.lo += m.hi * 0 + 0 * m.hi, and in m8 * m, the m8.hi * 0 of
// p.lo += m8.hi * 0 + m8.lo * m.hi. Each dropped value is a zero (s and
// m8.hi are finite), so a sum that loses it keeps its value, except that a
// zero sum may change its sign. That cannot reach the result: call two
// values alike when they are equal or both zero. Every hi here is a sum
// whose first operand is a rounded product of nonzero normal numbers, which
// is nonzero (no value underflows, above), and adding alike zeros to it
// gives the same bits; products of alike values by the same nonzero
// numbers, and sums and differences of alike values, are alike. So every
// lo below is alike PowNine's and every hi, m9.hi too, has its very bits.
template <LaneOperations Ops>
typename Ops::V LanePowNine(typename Ops::V s) {
    const LaneDoubleDouble<Ops> p2 = LaneTwoSquare<Ops>(s);
    const LaneDoubleDouble<Ops> m2 = LaneQuickTwoSum<Ops>(p2.hi, p2.lo);
    const LaneDoubleDouble<Ops> m4 = LaneSquare<Ops>(m2);
    const LaneDoubleDouble<Ops> m8 = LaneSquare<Ops>(m4);
    const LaneDoubleDouble<Ops> p9 = LaneTwoProduct<Ops>(m8.hi, s);
    // The hi of QuickTwoSum(p9.hi, p9.lo + m8.lo * s).
    return Ops::Add(p9.hi, Ops::Add(p9.lo, Ops::Mul(m8.lo, s)));
}

// Mirror (trace.cpp): v - normal * DotZYX(normal, v * MirrorFactor), normalised.
template <LaneOperations Ops>
AlwaysInline LaneVector<Ops> Mirror(const LaneVector<Ops>& v, const LaneVector<Ops>& normal) {
    return Normalized(v - normal * DotZYX(normal, v * Ops::Broadcast(MirrorFactor)));
}

// s^9 per lane: LanePowNine where it is exact::PowNine's, exact::PowNine
// itself in the lanes of `wanted` where it may not be.
template <LaneOperations Ops>
AlwaysInline typename Ops::V PowNineLanes(typename Ops::V s, unsigned wanted) {
    const typename Ops::V power = LanePowNine<Ops>(s);
    const typename Ops::M usual =
        Ops::AndNot(Ops::Less(s, Ops::Broadcast(0x1p-20)), Ops::Less(s, Ops::Broadcast(2.0)));
    const unsigned unusual = wanted & ~Ops::Bits(usual);
    if (unusual == 0) return power;
    double sLanes[4];
    double powers[4];
    Ops::Store(sLanes, s);
    Ops::Store(powers, power);
    for (uint32_t i = 0; i < 4; ++i) {
        if ((unusual >> i & 1u) != 0) powers[i] = exact::PowNine(sLanes[i]);
    }
    return Ops::Load(powers);
}

// Hits [first, first + lanes) of the batch, 1 <= lanes <= 4; the lanes
// beyond repeat hit `first` and are never stored.
template <LaneOperations Ops>
AlwaysInline void ShadeGroup(const ShadeBatch& batch, uint32_t first, uint32_t lanes) {
    using V = typename Ops::V;
    using M = typename Ops::M;
    using Lanes = LaneVector<Ops>;
    const V zero = Ops::Broadcast(0.0);
    const V specularWeight = Ops::Broadcast(SpecularWeight);

    uint32_t ray[4];
    const Sphere* hit[4];
    for (uint32_t i = 0; i < 4; ++i) {
        ray[i] = batch.ray[first + (i < lanes ? i : 0)];
        hit[i] = &batch.spheres[batch.sphere[ray[i]]];
    }
    const auto gather = [&](const double* values) {
        return Ops::Map([&](int i) { return values[ray[i]]; });
    };
    const Lanes origin = {gather(batch.originX), gather(batch.originY), gather(batch.originZ)};
    const Lanes direction = {gather(batch.directionX), gather(batch.directionY),
                             gather(batch.directionZ)};
    const V nearest = gather(batch.distance);
    const Lanes hitCenter = {Ops::Map([&](int i) { return hit[i]->center.x; }),
                             Ops::Map([&](int i) { return hit[i]->center.y; }),
                             Ops::Map([&](int i) { return hit[i]->center.z; })};
    const Lanes hitColor = {Ops::Map([&](int i) { return hit[i]->color.x; }),
                            Ops::Map([&](int i) { return hit[i]->color.y; }),
                            Ops::Map([&](int i) { return hit[i]->color.z; })};

    const Lanes point = origin + direction * nearest;
    const Lanes normal = Normalized(point - hitCenter);
    Lanes color = {Ops::Broadcast(batch.ambient[0]), Ops::Broadcast(batch.ambient[1]),
                   Ops::Broadcast(batch.ambient[2])};
    // The same for every light (and the reflection's incoming).
    const Lanes incoming = point - origin;
    const Lanes view = Normalized(incoming);

    for (uint32_t l = 0; l < batch.lightCount; ++l) {
        const Light& light = batch.lights[l];
        const Lanes lightVector = BroadcastLanes<Ops>(light.position) - point;
        const Lanes toLight = Normalized(lightVector);
        const V d = DotZYX(normal, toLight);
        // Also false for NaN, as in the scalar test.
        const M lit = Ops::Greater(d, zero);
        if (Ops::Bits(lit) == 0) continue;

        const Lanes lightColor = BroadcastLanes<Ops>(light.color);
        color = Select(lit, color + MulComponents(hitColor, lightColor * d), color);

        const Lanes mirrored = Mirror(lightVector, normal);
        const V s = DotZYX(view, mirrored);
        const M shiny = Ops::And(lit, Ops::Greater(s, zero));
        const unsigned shinyBits = Ops::Bits(shiny);
        if (shinyBits == 0) continue;
        const V power = PowNineLanes<Ops>(s, shinyBits);
        color = Select(shiny, color + (lightColor * power) * specularWeight, color);
    }

    const Lanes reflected = Mirror(incoming, normal);

    double* const outputs[9] = {batch.colorX,     batch.colorY,     batch.colorZ,
                                batch.pointX,     batch.pointY,     batch.pointZ,
                                batch.reflectedX, batch.reflectedY, batch.reflectedZ};
    const V values[9] = {color.x, color.y,     color.z,     point.x,    point.y,
                         point.z, reflected.x, reflected.y, reflected.z};
    if (lanes == 4) {
        for (uint32_t o = 0; o < 9; ++o) Ops::Store(outputs[o] + first, values[o]);
        return;
    }
    double out[4];
    for (uint32_t o = 0; o < 9; ++o) {
        Ops::Store(out, values[o]);
        for (uint32_t i = 0; i < lanes; ++i) outputs[o][first + i] = out[i];
    }
}

template <LaneOperations Ops>
void ShadeBatchLanes(const ShadeBatch& batch) {
    for (uint32_t first = 0; first < batch.count; first += 4) {
        ShadeGroup<Ops>(batch, first, batch.count - first < 4 ? batch.count - first : 4);
    }
}

}  // namespace
