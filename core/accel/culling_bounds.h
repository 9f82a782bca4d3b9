// SPDX-License-Identifier: MIT
// The bounds that let the fast query skip spheres, with their proofs. A
// packet of rays skips a subtree of the cone tree only where no sphere in it
// can give any of its rays an accepted distance below that ray's current
// nearest (packet_traversal-inl.h); every sphere it does not skip goes
// through Sphere::Intersect's own arithmetic (bvh_traversal-inl.h). Each
// constant here is a step of the proofs beside it: change one only with its
// proof redone. eps = 2^-53 (about 1.1e-16), the relative rounding of one
// operation on doubles.
#pragma once

// Where a computed hit can lie, the bound every culling margin rests on.
// Let Q = O + D t be the exact point at the distance t that Sphere::Intersect
// computes for a sphere (center C, radius r). With exact a, b, c, the
// quadratic gives |Q - C|^2 = a (t - beta)^2 + h^2, beta = -b / 2a, where h is
// the distance from C to the line and r^2 - h^2 = disc / 4a. The computed t is
// (beta' +- sigma') (1 + tau): tau, at most 6 eps, gathers the roundings of
// a and of k = 1 / (a + a) (4 eps) and of t's own difference and product;
// beta' = -b' / 2a with the computed b' is within 4 eps |oc| / |D| of beta;
// and a sigma'^2 = (r^2 - h^2) + E, where E is what the roundings of disc
// and of its square root do to disc / 4a. Counted to first order, with
// |b| <= 2 |oc| |D| and |r^2 - h^2| <= r^2 where there is a hit:
//   b^2: oc (1 rounding), b / 2's three products and two sums (3), b * b
//        (1): at most (2 * 4 + 1) eps 4 |oc|^2 |D|^2, 9 eps |oc|^2 over 4a;
//   4ac: c's oc (2 eps |oc|^2), squares and sums (3 eps |oc|^2), r * r
//        (eps r^2) and difference (eps (|oc|^2 + r^2)), then a (3 eps |c|)
//        and c * a (eps |c|), |c| <= |oc|^2 + r^2: 10 eps |oc|^2 + 6 eps r^2;
//   disc's difference and the square root: 3 eps r^2.
// So E <= K eps (|oc|^2 + r^2) with K = 19 to first order, and K < 64
// leaves room for every term of higher order. Hence
// |Q - C| <= r + sqrt(K eps) (|oc| + r) + O(eps (|oc| + r))
//        <= r + 1e-7 (|oc| + r)    (sqrt(64 eps) = 8.4e-8),
// even for near-tangent rays, where t itself may be off by sqrt(eps): the
// error lies along the tangent. tau and beta' - beta move Q along the ray,
// by the O(eps (|oc| + r)).
// |oc| <= sqrt(3) (|O|inf + max |C|inf), so 1e-7 (|oc| + r) is below
// 1e-7 (2 |O|inf + 2 max |C|inf + max |r|), and the culling margin
//   M = 4e-6 (|O|inf + max |C|inf + max |r|) + 1e-100
// is twenty times that: it also covers the rounding of the culling tests
// themselves (below).
//
// Underflow. The counts above take each rounding as relative, which fails
// where a product, quotient or square root is subnormal: it may then be off
// by up to 2^-1075 (2.5e-324) however small its operands (sums and
// differences are exact there). The rays that are culled have |D| within
// 1e-12 of 1, so in Sphere::Intersect and in the cone test below such
// roundings add at most a few dozen times 2^-1075 (1 + |oc|)^2 (|v| for
// |oc| in the cone test) to the squared quantities, and so about
// 1e-161 (1 + |oc|) to any distance, the square root of that. The part in
// |oc| is far inside the relative term of M; the rest need not be (that
// term is 0 where every coordinate is 0, and below 1e-160 where all are
// below 1e-156), and the floor 1e-100 covers it sixty orders of magnitude
// over. Nothing overflows for the values admitted
// below.
inline constexpr double MarginFactor = 4e-6;
inline constexpr double MarginFloor = 1e-100;

// These bounds need finite values well inside the double range: a ray or a
// scene with coordinates beyond ModerateLimit, a non-zero direction
// component below 1 / ModerateLimit, |D|^2 outside [1e-200, 1e200] or a
// negative minDistance is answered by testing every block instead.
inline constexpr double ModerateLimit = 1e100;

// Why a subtree may be skipped. Every ray of the packet starts within rho of
// the apex O0 (the first ray's origin), and its direction, passed as unit
// where its computed |D|^2 is within UnitTolerance of 1 (so |D| within
// 5e-13 of 1, as is the axis A, the first ray's direction), makes an angle
// of at most theta with A: cos theta is the smallest computed D.A less
// CosineSlack, more than the lengths (at most 1e-12 off the cosine) and
// the dot product's rounding (3 eps) can take. So every ray lies, widened
// by rho, in the solid cone K of apex O0, axis A and half-angle theta (at
// most 60 degrees, WidestCosine). A subtree's spheres lie in its bounding
// sphere (center B, radius R); a point Q that Sphere::Intersect computes
// for one of them lies within R + 1e-7 (|O - C| + r) of B (above), and
// 1e-7 (|O - C| + r) is below M. Hence Q is within R' = R + rho + M of the
// cone's ray O0 + D t' for that ray's direction D, and when no point of K
// lies within R' of B, no ray of the packet meets any sphere of the
// subtree.
// Each bounding sphere is centred on the box that holds its spheres'
// C +- |r| (sphere_bvh.cpp; for a block's own sphere |r| rounded up by
// CullSlack), so |B|inf <= max |C|inf + max |r| (to within 1e-9 of it) and
// |v| <= sqrt(3) (|O0|inf + max |C|inf + max |r|) for v = B - O0:
// M >= 4e-6 / sqrt(3) |v| > 2.3e-6 |v|, which the rest needs.
// With along = v.A and across = |v - along A|, the distance from B to K is
// at least across cos theta - along sin theta (it equals it where B lies
// beside the cone, is 0 inside it and |v| behind its apex, each at least
// that), and at least -along, since every point of K lies ahead of the
// apex's plane. The first is tested squared: across cos > w = R' + along
// sin holds where w < 0 or across^2 cos^2 > w^2. The computed across^2 may
// be off by about 11 eps |v|^2 where B lies near the axis (3 eps from
// |v|^2, 7 from along^2, 1 from the difference, which cancels), which moves
// across by at most sqrt(11 eps) |v| < 4e-8 |v|; the rest is off by a few
// eps |v|: all far below the 2.2e-6 |v| of M that the hit bound leaves. So
// a skipped subtree is a hopeless one.
inline constexpr double UnitTolerance = 1e-12;
inline constexpr double CosineSlack = 1e-11;
// Wider cones are walked ray by ray: the bound loses its grip there.
inline constexpr double WidestCosine = 0.5;

// Ordering. A hit of the subtree is at least |v| - R' from every origin of
// the packet, so at t >= (|v| - R') / |D|. Since |A| and |D| are 1 only to
// within 5e-13, along <= (1 + 5e-13) |v| rather than along <= |v|, and
// dividing by |D| takes another 5e-13 of it: where along > R', every hit
// lies at t >= along - R' - 1e-12 along. `entry` = along - R' - EntrySlack
// |along| is below that, and a subtree whose entry exceeds a ray's nearest
// (times CullSlack) holds nothing that ray can accept, not even a tie.
// Only a positive entry can exceed a positive nearest (where the nearest
// is not positive, nothing is acceptable anyway), and then along > R' >= M >
// 2.3e-6 |v|, so EntrySlack |along| > 2.3e-15 |v|. The entry's own
// rounding is that of along (v, three products, two sums: 4 eps |v|) and
// of its three steps (at most 3 eps |v|): 4.4e-16 to 7.8e-16 |v|. The
// slack, less the 1e-12 along the lengths take, exceeds it only 3 to 5
// times, but does exceed it. A negative entry prunes nothing: every
// accepted distance is positive.
inline constexpr double EntrySlack = 1e-9;

// The relative widening of every bound a cull compares, itself far above
// the few eps of its own rounding: the bounding radii are rounded outwards
// by it (sphere_bvh.cpp), as are the packet's rho and sin theta, and a ray's
// nearest is widened by it before entries are compared with it.
inline constexpr double CullSlack = 1 + EntrySlack;
