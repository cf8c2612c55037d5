#include "thermo/reactiondg.h"

#include <cmath>
#include <limits>

#include "runtime/numberformat.h"
#include "runtime/records/reactionstate.h"
#include "runtime/reporter.h"
#include "thermo/einstein.h"
#include "thermo/gibbs.h"
#include "thermo/workingset.h"

namespace zt {

namespace {

// Each of two values of dG lies within some tens of units of the last bit of its size of
// its exact value; a change up to 1024 such units is taken as theirs. That is still far
// below any change of volume or entropy that a dataset's last decimals can make.
constexpr real roundingunits = 1024;

real sumnug(const reaction& nu, real P, real T) {
    real sum = 0;
    for (int16_t i = 1; i <= ws.nem; ++i) {
        if (nu[static_cast<size_t>(i)] == 0) continue;
        real g;
        gemdriver(i, g, P, T);
        sum += nu[static_cast<size_t>(i)] * g;
    }
    return sum;
}

}  // namespace

void calcdg0(int16_t ir, real& dG0dP, real& dG0dT, real P, real T, real& dG0, dgslopes slopes, real* size) {
    if (T <= 0) bombout("calcdg0", "T <= 0 !", 1);
    const reaction& nu = reactions.r[static_cast<size_t>(ir)];
    const bool wantp = takesp(slopes), wantt = takest(slopes);
    // The end-members whose G depends on P through the fluid equation of state alone have
    // dG/dP = V exactly; the others are differenced forward in P.
    real others = 0, othersraised = 0, fluidslope = 0;
    dG0 = 0;
    if (size) *size = 0;
    for (int16_t i = 1; i <= ws.nem; ++i) {
        const int16_t n = nu[static_cast<size_t>(i)];
        if (n == 0) continue;
        real g;
        if (size) {
            real s;
            gemdriversized(i, g, P, T, s);
            *size += std::abs(n) * s;
        } else {
            gemdriver(i, g, P, T);
        }
        dG0 += n * g;
        if (!wantp) continue;
        real v;
        if (fluidvolumeonly(i, P, T, v)) {
            fluidslope += n * v;
        } else {
            real graised;
            gemdriver(i, graised, P + dgpstep, T);
            others += n * g;
            othersraised += n * graised;
        }
    }
    dG0dP = wantp ? (othersraised - others) / dgpstep + fluidslope : 0;
    dG0dT = wantt ? (sumnug(nu, P, T + dgtstep) - dG0) / dgtstep : 0;
}

void calclnk(int16_t ir, real& lnK, real /*P*/, real /*T*/, real xco2, real xh2o) {
    const reaction& nu = reactions.r[static_cast<size_t>(ir)];
    lnK = 0;
    for (int16_t i = 1; i <= ws.nem; ++i) {
        const int16_t n = nu[static_cast<size_t>(i)];
        if (n == 0) continue;
        const real a = ws.emact[static_cast<size_t>(i)];
        if (a <= 0) bombout("calclnk", "ln<=0", 1);
        lnK += n * std::log(a);
    }
    if (ws.ico2 > 0) {
        const int16_t n = nu[static_cast<size_t>(ws.ico2)];
        if (n != 0 && xco2 > 0 && xco2 < 1) lnK += n * std::log(xco2);
    }
    if (ws.ih2o > 0) {
        const int16_t n = nu[static_cast<size_t>(ws.ih2o)];
        if (n != 0 && xh2o > 0 && xh2o < 1) lnK += n * std::log(xh2o);
    }
    if (ws.iaqsi > 0 && ws.ih2o > 0) {
        // Worked in 32 bits: the product of two 16-bit numbers cannot wrap there.
        const int32_t m = static_cast<int32_t>(nu[static_cast<size_t>(ws.iaqsi)]) * ws.aqsihydration;
        if (m != 0 && xh2o > 0 && xh2o < 1) lnK -= m * std::log(xh2o);
    }
}

void calcdg(int16_t ir, real& dGdP, real& dGdT, real P, real T, real xco2, real xh2o, real& dG, dgslopes slopes,
            real* size) {
    const reaction& nu = reactions.r[static_cast<size_t>(ir)];
    for (int16_t i = 1; i <= ws.nem; ++i) {
        if (nu[static_cast<size_t>(i)] == 0) continue;
        ws.td[static_cast<size_t>(i)].xco2 = xco2;
        ws.td[static_cast<size_t>(i)].xh2o = xh2o;
    }
    calcdg0(ir, dGdP, dGdT, P, T, dG, slopes, size);
    real lnk;
    calclnk(ir, lnk, P, T, xco2, xh2o);
    dG += gasconst * T * lnk;
    if (takest(slopes)) dGdT += gasconst * lnk;
}

real dgrounding(real size) { return roundingunits * std::numeric_limits<real>::epsilon() * 2 * size; }

void dgslopenoise(real size, real lnK, real& dPnoise, real& dTnoise) {
    dPnoise = dgrounding(size) / dgpstep;
    dTnoise = dgrounding(size) / dgtstep + 4 * std::numeric_limits<real>::epsilon() * gasconst * std::fabs(lnK);
}

void dgslopenoise(int16_t ir, real P, real T, real lnK, real& dPnoise, real& dTnoise) {
    real dp, dt, g, size;
    calcdg0(ir, dp, dt, P, T, g, dgslopes::none, &size);
    dgslopenoise(size, lnK, dPnoise, dTnoise);
}

dglinear dglinearised(int16_t ir, real P, real T, real xco2, real xh2o, real lnK) {
    real dgdp, dgdt, dg, size, pnoise, tnoise;
    calcdg(ir, dgdp, dgdt, P, T, xco2, xh2o, dg, dgslopes::both, &size);
    dgslopenoise(size, lnK, pnoise, tnoise);
    return {dg - T * dgdt - P * dgdp, zerowithin(dgdt - gasconst * lnK, tnoise), zerowithin(dgdp, pnoise)};
}

bool dgroundingonly(real change, real size) { return std::fabs(change) <= dgrounding(size); }

}  // namespace zt
