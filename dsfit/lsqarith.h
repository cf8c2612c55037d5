// The two precisions of the least squares: the 80-bit reals of the first solve and the
// 113-bit reals (__float128) of the solve done again where the first may cost a digit.
#pragma once

#include <cmath>

#include "runtime/types.h"

namespace zt {

using quad = __float128;

constexpr real unitroundoff = 5.421010862427522170e-20L;  // 2^-64
constexpr real quadroundoff = 9.629649721936179265e-35L;  // 2^-113

// Beyond an amplification a^p = cap (p = 1 for QR, 2 for Cholesky) the first-order
// estimates of the covariance no longer hold, and the leverages and reaction sds, which
// err by about u a^p, lose their printed decimals: then the 80-bit solve is not trusted
// at all. The same holds for the 113-bit one at a cap as many times higher as its
// rounding is smaller.
constexpr real amplificationcap = 1e13L;
constexpr real quadamplificationcap = amplificationcap * (unitroundoff / quadroundoff);

inline real magnitude(real x) { return std::fabs(x); }
inline quad magnitude(quad x) { return x < 0 ? -x : x; }
inline real root(real x) { return std::sqrt(x); }
// One Newton step from the 64-bit root gives the 113 bits.
inline quad root(quad x)
{
    if (!(x > 0)) return 0;
    const quad r = std::sqrt(static_cast<real>(x));
    return (r + x / r) / 2;
}

}  // namespace zt
