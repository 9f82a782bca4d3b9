// The shading of TraceFromHit (trace.cpp) for four rays at a time, included
// by each kernel file after its lane type Ops (see bvh_traversal.inl). Every
// lane performs the same IEEE operations in the same order as the scalar
// code; the only differences are of form and exact:
//   - the scalar code computes light.position - point and point - origin
//     twice each (before and after normalising); here once, reused;
//   - the view direction, the same for every light, is normalised once;
//   - a light whose diffuse test fails is skipped per lane by keeping the
//     lane's old colour (a select), as is a failed highlight test;
//   - the highlight's power is exact::PowNine's double-double arithmetic in
//     lanes (proof at LanePowNine), or exact::PowNine itself for unusual s.
// Lanes beyond the batch repeat its first ray and are never stored.

// exact::PowNine's double-double steps (exact_math.cpp), lane by lane, in
// the same order: Dekker's split with 2^27 + 1, no fused multiply-add.
template <class Ops>
struct LaneDoubleDouble {
    typename Ops::V hi;
    typename Ops::V lo;
};

template <class Ops>
LaneDoubleDouble<Ops> LaneQuickTwoSum(typename Ops::V a, typename Ops::V b) {
    const typename Ops::V s = Ops::Add(a, b);
    return {s, Ops::Sub(b, Ops::Sub(s, a))};
}

template <class Ops>
LaneDoubleDouble<Ops> LaneSplit(typename Ops::V a) {
    const typename Ops::V t = Ops::Mul(Ops::Broadcast(134217729.0), a);
    const typename Ops::V hi = Ops::Sub(t, Ops::Sub(t, a));
    return {hi, Ops::Sub(a, hi)};
}

template <class Ops>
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

template <class Ops>
LaneDoubleDouble<Ops> LaneMultiply(LaneDoubleDouble<Ops> a, LaneDoubleDouble<Ops> b) {
    LaneDoubleDouble<Ops> p = LaneTwoProduct<Ops>(a.hi, b.hi);
    // p.lo += a.hi * b.lo + a.lo * b.hi
    p.lo = Ops::Add(p.lo, Ops::Add(Ops::Mul(a.hi, b.lo), Ops::Mul(a.lo, b.hi)));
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
template <class Ops>
typename Ops::V LanePowNine(typename Ops::V s) {
    const LaneDoubleDouble<Ops> m = {s, Ops::Broadcast(0.0)};
    const LaneDoubleDouble<Ops> m2 = LaneMultiply<Ops>(m, m);
    const LaneDoubleDouble<Ops> m4 = LaneMultiply<Ops>(m2, m2);
    const LaneDoubleDouble<Ops> m9 = LaneMultiply<Ops>(LaneMultiply<Ops>(m4, m4), m);
    return m9.hi;
}

template <class Ops>
void ShadeBatchLanes(const ShadeBatch& batch) {
    using V = typename Ops::V;
    using M = typename Ops::M;
    const V zero = Ops::Broadcast(0.0);
    const V mirrorFactor = Ops::Broadcast(2.0);
    const V specularWeight = Ops::Broadcast(0.8);

    for (uint32_t first = 0; first < batch.count; first += 4) {
        const uint32_t lanes = batch.count - first < 4 ? batch.count - first : 4;
        double ox[4], oy[4], oz[4], dx[4], dy[4], dz[4], dist[4];
        double cx[4], cy[4], cz[4], hr[4], hg[4], hb[4];
        for (uint32_t i = 0; i < 4; ++i) {
            const uint32_t k = batch.ray[first + (i < lanes ? i : 0)];
            ox[i] = batch.originX[k];
            oy[i] = batch.originY[k];
            oz[i] = batch.originZ[k];
            dx[i] = batch.directionX[k];
            dy[i] = batch.directionY[k];
            dz[i] = batch.directionZ[k];
            dist[i] = batch.distance[k];
            const Sphere& hit = batch.spheres[batch.sphere[k]];
            cx[i] = hit.center.x;
            cy[i] = hit.center.y;
            cz[i] = hit.center.z;
            hr[i] = hit.color.x;
            hg[i] = hit.color.y;
            hb[i] = hit.color.z;
        }
        const V originX = Ops::Load(ox);
        const V originY = Ops::Load(oy);
        const V originZ = Ops::Load(oz);
        const V nearest = Ops::Load(dist);

        // point = origin + direction * nearest
        const V pointX = Ops::Add(originX, Ops::Mul(Ops::Load(dx), nearest));
        const V pointY = Ops::Add(originY, Ops::Mul(Ops::Load(dy), nearest));
        const V pointZ = Ops::Add(originZ, Ops::Mul(Ops::Load(dz), nearest));

        // normal = (point - center).Normalized(): sqrt((x*x + y*y) + z*z),
        // then three divisions.
        V normalX = Ops::Sub(pointX, Ops::Load(cx));
        V normalY = Ops::Sub(pointY, Ops::Load(cy));
        V normalZ = Ops::Sub(pointZ, Ops::Load(cz));
        {
            const V length =
                Ops::Sqrt(Ops::Add(Ops::Add(Ops::Mul(normalX, normalX), Ops::Mul(normalY, normalY)),
                                   Ops::Mul(normalZ, normalZ)));
            normalX = Ops::Div(normalX, length);
            normalY = Ops::Div(normalY, length);
            normalZ = Ops::Div(normalZ, length);
        }

        // incoming = point - origin; view = incoming.Normalized()
        const V incomingX = Ops::Sub(pointX, originX);
        const V incomingY = Ops::Sub(pointY, originY);
        const V incomingZ = Ops::Sub(pointZ, originZ);
        const V incomingLength = Ops::Sqrt(
            Ops::Add(Ops::Add(Ops::Mul(incomingX, incomingX), Ops::Mul(incomingY, incomingY)),
                     Ops::Mul(incomingZ, incomingZ)));
        const V viewX = Ops::Div(incomingX, incomingLength);
        const V viewY = Ops::Div(incomingY, incomingLength);
        const V viewZ = Ops::Div(incomingZ, incomingLength);

        const V hitRed = Ops::Load(hr);
        const V hitGreen = Ops::Load(hg);
        const V hitBlue = Ops::Load(hb);
        V colorX = Ops::Broadcast(batch.ambient[0]);
        V colorY = Ops::Broadcast(batch.ambient[1]);
        V colorZ = Ops::Broadcast(batch.ambient[2]);

        for (uint32_t l = 0; l < batch.lightCount; ++l) {
            const Light& light = batch.lights[l];
            // lightVector = light.position - point; toLight its normalised form.
            const V lightX = Ops::Sub(Ops::Broadcast(light.position.x), pointX);
            const V lightY = Ops::Sub(Ops::Broadcast(light.position.y), pointY);
            const V lightZ = Ops::Sub(Ops::Broadcast(light.position.z), pointZ);
            const V lightLength =
                Ops::Sqrt(Ops::Add(Ops::Add(Ops::Mul(lightX, lightX), Ops::Mul(lightY, lightY)),
                                   Ops::Mul(lightZ, lightZ)));
            const V toLightX = Ops::Div(lightX, lightLength);
            const V toLightY = Ops::Div(lightY, lightLength);
            const V toLightZ = Ops::Div(lightZ, lightLength);
            // d = DotZYX(normal, toLight); false for NaN as in the scalar test.
            const V d = Ops::Add(Ops::Add(Ops::Mul(normalZ, toLightZ), Ops::Mul(normalY, toLightY)),
                                 Ops::Mul(normalX, toLightX));
            const M lit = Ops::Greater(d, zero);
            if (Ops::Bits(lit) == 0) continue;

            // color += MulComponents(hit->color, light.color * d)
            const V lightRed = Ops::Broadcast(light.color.x);
            const V lightGreen = Ops::Broadcast(light.color.y);
            const V lightBlue = Ops::Broadcast(light.color.z);
            colorX =
                Ops::Select(lit, Ops::Add(colorX, Ops::Mul(hitRed, Ops::Mul(lightRed, d))), colorX);
            colorY = Ops::Select(lit, Ops::Add(colorY, Ops::Mul(hitGreen, Ops::Mul(lightGreen, d))),
                                 colorY);
            colorZ = Ops::Select(lit, Ops::Add(colorZ, Ops::Mul(hitBlue, Ops::Mul(lightBlue, d))),
                                 colorZ);

            // mirrored = (lightVector - normal * DotZYX(normal, lightVector * 2))
            //            .Normalized()
            const V twiceX = Ops::Mul(lightX, mirrorFactor);
            const V twiceY = Ops::Mul(lightY, mirrorFactor);
            const V twiceZ = Ops::Mul(lightZ, mirrorFactor);
            const V along = Ops::Add(Ops::Add(Ops::Mul(normalZ, twiceZ), Ops::Mul(normalY, twiceY)),
                                     Ops::Mul(normalX, twiceX));
            V mirroredX = Ops::Sub(lightX, Ops::Mul(normalX, along));
            V mirroredY = Ops::Sub(lightY, Ops::Mul(normalY, along));
            V mirroredZ = Ops::Sub(lightZ, Ops::Mul(normalZ, along));
            const V mirroredLength = Ops::Sqrt(
                Ops::Add(Ops::Add(Ops::Mul(mirroredX, mirroredX), Ops::Mul(mirroredY, mirroredY)),
                         Ops::Mul(mirroredZ, mirroredZ)));
            mirroredX = Ops::Div(mirroredX, mirroredLength);
            mirroredY = Ops::Div(mirroredY, mirroredLength);
            mirroredZ = Ops::Div(mirroredZ, mirroredLength);

            // s = DotZYX(view, mirrored); the highlight where s > 0.
            const V s = Ops::Add(Ops::Add(Ops::Mul(viewZ, mirroredZ), Ops::Mul(viewY, mirroredY)),
                                 Ops::Mul(viewX, mirroredX));
            const M shiny = Ops::And(lit, Ops::Greater(s, zero));
            const unsigned shinyBits = Ops::Bits(shiny);
            if (shinyBits == 0) continue;
            V p = LanePowNine<Ops>(s);
            const M usual = Ops::AndNot(Ops::Less(s, Ops::Broadcast(0x1p-20)),
                                        Ops::Less(s, Ops::Broadcast(2.0)));
            const unsigned unusualBits = shinyBits & ~Ops::Bits(usual);
            if (unusualBits != 0) {
                double sLanes[4];
                double power[4];
                Ops::Store(sLanes, s);
                Ops::Store(power, p);
                for (uint32_t i = 0; i < 4; ++i) {
                    if ((unusualBits >> i & 1u) != 0) power[i] = exact::PowNine(sLanes[i]);
                }
                p = Ops::Load(power);
            }
            // color += (light.color * PowNine(s)) * 0.8
            colorX = Ops::Select(
                shiny, Ops::Add(colorX, Ops::Mul(Ops::Mul(lightRed, p), specularWeight)), colorX);
            colorY = Ops::Select(
                shiny, Ops::Add(colorY, Ops::Mul(Ops::Mul(lightGreen, p), specularWeight)), colorY);
            colorZ = Ops::Select(
                shiny, Ops::Add(colorZ, Ops::Mul(Ops::Mul(lightBlue, p), specularWeight)), colorZ);
        }

        // reflected = (incoming - normal * DotZYX(normal, incoming * 2)).Normalized()
        const V twiceX = Ops::Mul(incomingX, mirrorFactor);
        const V twiceY = Ops::Mul(incomingY, mirrorFactor);
        const V twiceZ = Ops::Mul(incomingZ, mirrorFactor);
        const V along = Ops::Add(Ops::Add(Ops::Mul(normalZ, twiceZ), Ops::Mul(normalY, twiceY)),
                                 Ops::Mul(normalX, twiceX));
        V reflectedX = Ops::Sub(incomingX, Ops::Mul(normalX, along));
        V reflectedY = Ops::Sub(incomingY, Ops::Mul(normalY, along));
        V reflectedZ = Ops::Sub(incomingZ, Ops::Mul(normalZ, along));
        const V reflectedLength = Ops::Sqrt(
            Ops::Add(Ops::Add(Ops::Mul(reflectedX, reflectedX), Ops::Mul(reflectedY, reflectedY)),
                     Ops::Mul(reflectedZ, reflectedZ)));
        reflectedX = Ops::Div(reflectedX, reflectedLength);
        reflectedY = Ops::Div(reflectedY, reflectedLength);
        reflectedZ = Ops::Div(reflectedZ, reflectedLength);

        double out[9][4];
        Ops::Store(out[0], colorX);
        Ops::Store(out[1], colorY);
        Ops::Store(out[2], colorZ);
        Ops::Store(out[3], pointX);
        Ops::Store(out[4], pointY);
        Ops::Store(out[5], pointZ);
        Ops::Store(out[6], reflectedX);
        Ops::Store(out[7], reflectedY);
        Ops::Store(out[8], reflectedZ);
        for (uint32_t i = 0; i < lanes; ++i) {
            const uint32_t k = first + i;
            batch.colorX[k] = out[0][i];
            batch.colorY[k] = out[1][i];
            batch.colorZ[k] = out[2][i];
            batch.pointX[k] = out[3][i];
            batch.pointY[k] = out[4][i];
            batch.pointZ[k] = out[5][i];
            batch.reflectedX[k] = out[6][i];
            batch.reflectedY[k] = out[7][i];
            batch.reflectedZ[k] = out[8][i];
        }
    }
}
