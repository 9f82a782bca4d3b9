// SPDX-License-Identifier: MIT
// Vector (vector.h) in lanes: four points, directions or colours at once,
// each operation the very one of Vector and of the shading's helpers
// (trace.cpp), component by component in the same order, so that lane i
// holds the bits the scalar code computes for ray i. Compiled per
// instruction set (see lanes.h).
#pragma once

#include "core/accel/simd/lanes.h"
#include "core/model/vector.h"

namespace {

template <LaneOperations Ops>
struct LaneVector {
    typename Ops::V x, y, z;
};

// Lane i from x[i], y[i], z[i].
template <LaneOperations Ops>
AlwaysInline LaneVector<Ops> LoadLanes(const double* x, const double* y, const double* z) {
    return {Ops::Load(x), Ops::Load(y), Ops::Load(z)};
}

// The same vector in every lane (its fields read, no Vector code called).
template <LaneOperations Ops>
AlwaysInline LaneVector<Ops> BroadcastLanes(const Vector& v) {
    return {Ops::Broadcast(v.x), Ops::Broadcast(v.y), Ops::Broadcast(v.z)};
}

template <LaneOperations Ops>
AlwaysInline LaneVector<Ops> operator+(const LaneVector<Ops>& a, const LaneVector<Ops>& b) {
    return {Ops::Add(a.x, b.x), Ops::Add(a.y, b.y), Ops::Add(a.z, b.z)};
}

template <LaneOperations Ops>
AlwaysInline LaneVector<Ops> operator-(const LaneVector<Ops>& a, const LaneVector<Ops>& b) {
    return {Ops::Sub(a.x, b.x), Ops::Sub(a.y, b.y), Ops::Sub(a.z, b.z)};
}

template <LaneOperations Ops>
AlwaysInline LaneVector<Ops> operator*(const LaneVector<Ops>& a, typename Ops::V s) {
    return {Ops::Mul(a.x, s), Ops::Mul(a.y, s), Ops::Mul(a.z, s)};
}

template <LaneOperations Ops>
AlwaysInline LaneVector<Ops> MulComponents(const LaneVector<Ops>& a, const LaneVector<Ops>& b) {
    return {Ops::Mul(a.x, b.x), Ops::Mul(a.y, b.y), Ops::Mul(a.z, b.z)};
}

// Vector::Normalized: sqrt((x*x + y*y) + z*z), then three divisions.
template <LaneOperations Ops>
AlwaysInline LaneVector<Ops> Normalized(const LaneVector<Ops>& v) {
    const typename Ops::V length =
        Ops::Sqrt(Ops::Add(Ops::Add(Ops::Mul(v.x, v.x), Ops::Mul(v.y, v.y)), Ops::Mul(v.z, v.z)));
    return {Ops::Div(v.x, length), Ops::Div(v.y, length), Ops::Div(v.z, length)};
}

// The shading's dot product, z first: (a.z*b.z + a.y*b.y) + a.x*b.x.
template <LaneOperations Ops>
AlwaysInline typename Ops::V DotZYX(const LaneVector<Ops>& a, const LaneVector<Ops>& b) {
    return Ops::Add(Ops::Add(Ops::Mul(a.z, b.z), Ops::Mul(a.y, b.y)), Ops::Mul(a.x, b.x));
}

// m ? a : b, lane by lane.
template <LaneOperations Ops>
AlwaysInline LaneVector<Ops> Select(typename Ops::M m, const LaneVector<Ops>& a,
                                    const LaneVector<Ops>& b) {
    return {Ops::Select(m, a.x, b.x), Ops::Select(m, a.y, b.y), Ops::Select(m, a.z, b.z)};
}

}  // namespace
