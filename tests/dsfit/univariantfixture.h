// A univariant equilibrium of the refinement tests: enstatite joins the fit fixture's
// end-members, so that garnet (a(gr) = x^3, a(py) = (1 - x)^3), plagioclase, kyanite,
// quartz and enstatite meet in CaO-MgO-Al2O3-SiO2, through the reactions
// an = gr + 2 ky + q (gasp) and py + q = 3 en + ky.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "fitfixture.h"
#include "thermo/gibbs.h"

namespace zt::fittest {

constexpr real gasconstant = 0.0083144L;

inline const std::string emfile6en =
    std::string(emfile6).substr(0, std::string(emfile6).size() - 2) +
    "en     enstatite\n   4 1.0  1 1.0  10 3.0  0\n   0   -1545.000\n   0.06630\n   3.1330\n"
    "   0.3562  -0.0000030  -596.9  -3.1853\n   0.0000227\n   1059.0   8.65\n \n*\n";

// G of a fit end-member as the refinement evaluates it.
inline real gfit(const std::string& name, real T, real P)
{
    real G = 0;
    gem(emindex(name), G, P, T);
    return G;
}

// sum nu G0 + RT ln Q of the two reactions at x(g) = x.
inline real gasp(real T, real P, real x)
{
    return gfit("gr", T, P) + 2 * gfit("ky", T, P) + gfit("q", T, P) - 3 * gfit("an", T, P) +
           gasconstant * T * 3 * std::log(x);
}
inline real enreaction(real T, real P, real x)
{
    return 3 * gfit("en", T, P) + gfit("ky", T, P) - gfit("py", T, P) - gfit("q", T, P) -
           gasconstant * T * 3 * std::log(1 - x);
}

// T of the gasp reaction at P and x, by bisection.
inline real gaspT(real P, real x)
{
    real lo = 500, hi = 2000;
    for (int i = 0; i < 100; ++i) {
        const real mid = (lo + hi) / 2;
        (gasp(mid, P, x) * gasp(lo, P, x) > 0 ? lo : hi) = mid;
    }
    return (lo + hi) / 2;
}

// Places the equilibrium at x(g) = x and P: T from the gasp reaction, then the enthalpy
// of enstatite that puts the second reaction there too. Its T.
inline real placeequilibrium(real P, real x)
{
    const real T = gaspT(P, x);
    fit.tda[static_cast<size_t>(emindex("en"))].H -= enreaction(T, P, x) / 3;
    return T;
}

// The univariant at P with the enthalpies as they stand: x(g) from the gasp reaction at T
// in closed form, T where the second reaction holds too (scanned, then bisected to the
// last bit).
struct univariantpoint {
    real T = 0, x = 0;
};
inline univariantpoint univariant(real P)
{
    auto xat = [P](real T) { return std::exp(-gasp(T, P, 1) / (3 * gasconstant * T)); };
    auto f = [&](real T) { return enreaction(T, P, xat(T)); };
    real lo = 0, hi = 0;
    for (real T = 700; T < 1500 && hi == 0; T += 5) {
        const real x1 = xat(T), x2 = xat(T + 5);
        if (x1 > 0 && x1 < 1 && x2 > 0 && x2 < 1 && f(T) * f(T + 5) <= 0) {
            lo = T;
            hi = T + 5;
        }
    }
    EXPECT_GT(hi, 0) << P;
    for (int i = 0; i < 200 && lo < hi; ++i) {
        const real mid = (lo + hi) / 2;
        if (mid == lo || mid == hi) break;
        (f(mid) * f(lo) > 0 ? lo : hi) = mid;
    }
    return {lo, xat(lo)};
}

// A number of a fit input line.
inline std::string num(real x) { return std::to_string(static_cast<double>(x)); }

}  // namespace zt::fittest
