// The two precisions of the least squares: the 80-bit reals of the first solve and the
// 113-bit reals (__float128) of the solve done again where the first may cost a digit.
#pragma once

#include <cmath>
#include <type_traits>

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

// The columns (or rows) from..to four at a time, then one at a time: each(j, width), with
// width a compile-time constant (4 or 1), takes the sums of columns j .. j + width - 1
// side by side. Each sum still runs over its own terms in its own order, so it rounds
// as it would alone; side by side, the adder does not wait on one chain at a time.
template <class Each>
void infours(int from, int to, Each&& each)
{
    int j = from;
    for (; j + 3 <= to; j += 4) each(j, std::integral_constant<int, 4>{});
    for (; j <= to; ++j) each(j, std::integral_constant<int, 1>{});
}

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

// Error-free transformations in 113-bit reals, barring overflow: a + b = s + e, and
// a b = p + e with each factor split into two halves of 57 bits.
inline void twosum(quad a, quad b, quad& s, quad& e)
{
    s = a + b;
    const quad bb = s - a;
    e = (a - (s - bb)) + (b - bb);
}
inline void twoproduct(quad a, quad b, quad& p, quad& e)
{
    constexpr quad splitter = static_cast<quad>(144115188075855873.0L);  // 2^57 + 1
    p = a * b;
    const quad ca = splitter * a, cb = splitter * b;
    const quad ah = ca - (ca - a), bh = cb - (cb - b);
    const quad al = a - ah, bl = b - bh;
    e = ((ah * bh - p) + ah * bl + al * bh) + al * bl;
}

}  // namespace zt
