// Gibbs-energy change of a reaction among working end-members (a row of the reaction
// array) with its P and T derivatives, and its ln K.
#pragma once

#include <cstdint>

#include "runtime/types.h"

namespace zt {

// The derivatives a caller takes: a root search along one variable needs only that one,
// and each derivative costs a further Gibbs energy of every end-member. One not taken is 0.
enum class dgslopes { none = 0, ponly = 1, tonly = 2, both = 3 };
constexpr bool takesp(dgslopes s) { return (static_cast<int>(s) & 1) != 0; }
constexpr bool takest(dgslopes s) { return (static_cast<int>(s) & 2) != 0; }
constexpr dgslopes slopesfor(bool p, bool t) { return static_cast<dgslopes>((p ? 1 : 0) | (t ? 2 : 0)); }

// The steps of the forward differences that give dG/dP and dG/dT.
constexpr real dgpstep = 1e-05L;
constexpr real dgtstep = 0.001L;

// dG = dG0 + R T ln K for the fluid composition xco2, xh2o. With size, *size := the size
// of the numbers dG is summed from: its end-members' G with their terms (gemdriversized),
// times their coefficients.
void calcdg(int16_t ir, real& dGdP, real& dGdT, real P, real T, real xco2, real xh2o, real& dG,
            dgslopes slopes = dgslopes::both, real* size = nullptr);
// dG0 = sum of nu G with forward-difference derivatives; size as for calcdg.
void calcdg0(int16_t ir, real& dG0dP, real& dG0dT, real P, real T, real& dG0, dgslopes slopes = dgslopes::both,
             real* size = nullptr);
// The most that the roundings of two values of dG of that size move their difference
// (between two points, or a difference quotient times its step), and whether a change
// is no more than that: a change that is 0 in exact arithmetic comes out as such noise,
// of either sign.
real dgrounding(real size);
bool dgroundingonly(real change, real size);
// The rounding that calcdg's slopes at P and T carry, the T slope less R ln K (lnK as the
// caller has it): a slope within it is 0 as far as the calculation can tell. The second
// form takes the size that calcdg gave.
void dgslopenoise(int16_t ir, real P, real T, real lnK, real& dPnoise, real& dTnoise);
void dgslopenoise(real size, real lnK, real& dPnoise, real& dTnoise);
// delta G of reaction ir linearised at P and T (calcdg's, for the fluid xco2, xh2o) as
// a + b T + c P + R T ln K, lnK as the caller has it: b and c 0 within their rounding.
struct dglinear {
    real a = 0, b = 0, c = 0;
};
dglinear dglinearised(int16_t ir, real P, real T, real xco2, real xh2o, real lnK);
// Sum of nu ln a plus the fluid terms; P and T are not used.
void calclnk(int16_t ir, real& lnK, real P, real T, real xco2, real xh2o);

}  // namespace zt
