// SPDX-License-Identifier: MIT
// Correctly rounded s^9 and tan(x), computed in double-double arithmetic from
// + - * / alone, so that every platform gets the same bits. The runtime
// libraries' pow and tan are not required to round correctly and do not all
// agree in the last bit; these agree with a correctly rounded libm.
#pragma once

namespace exact {

// s raised to the ninth power, for the specular highlight.
double PowNine(double s);

// The tangent of x (radians), for the camera's field of view.
double Tangent(double x);

}  // namespace exact
