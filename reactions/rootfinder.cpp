/*
 * Finds where a stored reaction's dG, from calcdg, is zero along T at fixed P (mode 0) or along P
 * at fixed T (mode 1), inside the calculation window, and derives each root's standard deviation
 * and line slope. A search value holds the fixed conditions, the window, and a tolerance tied to
 * the printed decimals. Its Newton iteration may clamp once to a permitted end, and newtonorhalve
 * falls back to bisection when Newton fails. find reads dG and its slope at both ends to tell one
 * crossing, a bend with up to two roots, or none apart. reactionpsd and reactiontsd run find, then
 * rootsd.
 */
#include "reactions/rootfinder.h"

#include <cmath>

#include "reactions/enthalpyvariance.h"
#include "reactions/services.h"
#include "runtime/numberformat.h"
#include "runtime/reporter.h"
#include "runtime/runstate.h"
#include "script/settings.h"
#include "thermo/reactiondg.h"
#include "thermo/workingset.h"

namespace zt {

namespace {

// Multiplied by T in rootsd to give RT, which brings the ln a variance into the units of the
// enthalpy variance it is added to.
constexpr real gasconstant = 0.0083144L;

// Turns the 1-based int indices used throughout into container indices.
size_t at(int i) { return static_cast<size_t>(i); }

// Which end a Newton step that leaves the window may be clamped to: lowonly allows only lo,
// highonly only hi.
enum class sides { both, lowonly, highonly };

// One search along one variable of one reaction; everything else is fixed.
struct search {
    // k is the reaction; of P and T only the one not searched is used; tol and cap must be set
    // before iterate runs.
    int16_t k;
    int32_t mode;  // 0 T, 1 P
    real P, T, xco2, xh2o;
    real lo, hi;
    real tol = 0;
    int cap = 0;

    // dG at v and, when slope is wanted, its derivative along the search; with size, the
    // size of the numbers dG is summed from (calcdg's).
    void evaluate(real v, real& f, real& fp, bool slope = true, real* size = nullptr) const {
        real dgdp, dgdt;
        if (mode == 0)
            calcdg(k, dgdp, dgdt, P, v, xco2, xh2o, f, slope ? dgslopes::tonly : dgslopes::none, size);
        else
            calcdg(k, dgdp, dgdt, v, T, xco2, xh2o, f, slope ? dgslopes::ponly : dgslopes::none, size);
        fp = mode == 0 ? dgdt : dgdp;
    }
    // dG and its derivative at an end of the range, the derivative 0 where it is no more
    // than the roundings of its difference quotient: a line of constant P searched in T
    // (or of constant T in P) has dG the same all along, with no extremum.
    void evaluateend(real v, real& f, real& fp) const {
        real size;
        evaluate(v, f, fp, true, &size);
        if (dgroundingonly(fp * (mode == 0 ? dgtstep : dgpstep), size)) fp = 0;
    }
    real f(real v) const {
        real g, gp;
        evaluate(v, g, gp, false);
        return g;
    }
    void settol(real v) {
        if (mode == 0) {
            // The tolerance is one digit finer than printed: tdecimals 2 gives 10^-3.
            tol = tenpower(static_cast<int16_t>(-1 - settings.tdecimals));
        } else {
            tol = tenpower(static_cast<int16_t>(-1 - settings.pdecimals));
            // Above 1 the P tolerance is relative: pdecimals 2 at P = 8 gives 0.001 × 8 = 0.008.
            if (v > 1) tol *= std::fabs(v);
        }
    }
    bool inside(real v) const { return lo <= v && v <= hi; }

    // Newton steps from x; x := 1e21 when they do not converge inside the range.
    bool iterate(real& x, sides side) {
        int steps = 0;
        bool clamped = false, hit = false;
        real dx = 0;
        do {
            ++steps;
            real g, gp;
            evaluate(x, g, gp);
            // A zero or non-finite slope leaves no Newton step, so the search stops as failed.
            if (gp == 0 || !std::isfinite(g) || !std::isfinite(gp)) {
                hit = true;
                break;
            }
            dx = -g / gp;
            x += dx;
            settol(x);
            // The first exit is clamped to the end the side allows and the search goes on from
            // there; a second exit, or one toward a forbidden end, fails.
            if (!inside(x)) {
                if (clamped) {
                    hit = true;
                } else if (x < lo && side != sides::highonly) {
                    x = lo;
                    clamped = true;
                } else if (x > hi && side != sides::lowonly) {
                    x = hi;
                    clamped = true;
                } else {
                    hit = true;
                }
            }
        } while (!(std::fabs(dx) < tol || steps > cap || hit));
        const bool ok = !hit && std::fabs(dx) < tol && inside(x);
        if (!ok) x = noroot;
        return ok;
    }

    // Bisection keeping a on f(a)'s sign side, for at most n halvings or until b - a < tol; a and
    // b must bracket a sign change, and a midpoint with dG exactly 0 becomes b.
    void halveinterval(real& a, real& b, int n) {
        if (n < 1) bombout("interval halving", "v2<v1", 1);
        const real fa = f(a);
        const real fb = f(b);
        if ((fa > 0 && fb > 0) || (fa < 0 && fb < 0)) bombout("interval halving", "same sign", 1);
        for (int i = 1; i <= n; ++i) {
            const real mid = (a + b) / 2;
            settol(mid);
            const real fm = f(mid);
            if ((fm > 0) == (fa > 0) && fm != 0)
                a = mid;
            else
                b = mid;
            if (b - a < tol) break;
        }
    }

    // Halvings to bring width below unit, at least 2: width 10, unit 0.1 give floor(log2 100) + 1
    // = 7, and 10/128 < 0.1; a zero or negative width gives 2.
    static int halvings(real width, real unit) {
        const real n = std::floor(std::log2(width / unit)) + 1;
        return n < 2 || !std::isfinite(n) ? 2 : static_cast<int>(n);
    }

    // Newton from x, kept only inside [a, b]; then bisection to about 100 tol and Newton from its
    // middle; last, bisection to about 2 tol with the midpoint taken as found. a and b are copies.
    void newtonorhalve(real& x, real a, real b, sides side) {
        if (iterate(x, side) && a <= x && x <= b) return;
        settol(a);
        halveinterval(a, b, halvings(b - a, 100 * tol));
        x = (a + b) / 2;
        if (iterate(x, side)) return;
        settol(a);
        halveinterval(a, b, halvings(b - a, 2 * tol));
        x = (a + b) / 2;
    }
};

}  // namespace

// Zero counts as either sign, so a root exactly on an end is not a crossing.
bool samesign(real a, real b) { return (a <= 0 && b <= 0) || (a >= 0 && b >= 0); }

void find(int16_t k, int32_t mode, bool useguess, real P, real T, real xco2, real xh2o, real& x, real& x2,
          real& dGdP1, real& dGdP2, real& dGdT1, real& dGdT2) {
    if (mode != 0 && mode != 1) bombout("find", "unimplemented", 1);
    search s{k, mode, P, T, xco2, xh2o, 0, 0};
    const std::array<real, 3>& range = mode == 0 ? settings.calctrange : settings.calcprange;
    // Entries 1 and 2 of the range arrays are the window's ends.
    s.lo = range[1];
    s.hi = range[2];
    s.cap = mode == 0 ? 3 * settings.tdecimals + 3 : 3 * settings.pdecimals;
    // A guess outside the window gives no root without searching.
    if (useguess && !s.inside(x)) {
        x = noroot;
        x2 = nosecondroot;
        return;
    }
    if (useguess) {
        s.settol(x);
        s.iterate(x, sides::both);
        x2 = nosecondroot;
    } else {
        real flo, fplo, fhi, fphi;
        s.evaluateend(s.lo, flo, fplo);
        s.evaluateend(s.hi, fhi, fphi);
        // True only when one end is strictly positive and the other strictly negative.
        const bool crosses = !samesign(flo, fhi);
        bool above = false, extremum = false;
        // Equal slope signs at both ends put the root past one end: flo = -3, fhi = -1 with both
        // slopes positive means dG reaches zero past hi, so above is true. Unequal or zero slopes
        // mean dG turns inside.
        if (!crosses) {
            if (fplo > 0 && fphi > 0)
                above = flo < 0;
            else if (fplo < 0 && fphi < 0)
                above = flo > 0;
            else
                extremum = true;
        }
        s.settol(s.lo);
        if (crosses && samesign(fplo, fphi)) {
            x = (s.lo + s.hi) / 2;
            s.newtonorhalve(x, s.lo, s.hi, sides::both);
            x2 = nosecondroot;
        } else if (crosses && samesign(flo, fplo)) {
            x = s.hi;
            s.newtonorhalve(x, s.lo, s.hi, sides::lowonly);
            x2 = s.lo - 1;
        } else if (crosses) {
            x = s.lo;
            s.newtonorhalve(x, s.lo, s.hi, sides::highonly);
            x2 = s.hi + 1;
        } else if (extremum && samesign(flo, fplo)) {
            x = s.lo - 1;
            x2 = s.hi + 1;
        } else if (extremum) {
            x = s.lo;
            const bool ok1 = s.iterate(x, sides::highonly);
            x2 = s.hi;
            const bool ok2 = s.iterate(x2, sides::lowonly);
            bool again = false;
            if (ok1 && ok2) {
                s.settol(x2);
                // Results within 4 tol are one root, and a second is sought.
                again = std::fabs(x2 - x) < 4 * s.tol;
            } else if (ok1) {
                again = true;
                x2 = x;
            } else if (ok2) {
                again = true;
            } else {
                x = noroot;
                x2 = nosecondroot;
            }
            // A point 4 tol above x2 whose dG differs in sign from hi brackets a second root
            // above; else the same test 4 tol below, clamped to lo; failing both, the one root is
            // reported twice.
            if (again) {
                s.settol(x2);
                real x4 = x2 + 4 * s.tol;
                if (x4 < s.hi && !samesign(s.f(x4), fhi)) {
                    x = (x4 + s.hi) / 2;
                    s.newtonorhalve(x, x4, s.hi, sides::both);
                } else {
                    x4 = x2 - 4 * s.tol;
                    if (x4 < s.lo) x4 = s.lo;
                    if (x4 > s.lo && !samesign(s.f(x4), flo)) {
                        x = (s.lo + x4) / 2;
                        s.newtonorhalve(x, s.lo, x4, sides::both);
                    } else {
                        x = x2;
                    }
                }
            }
            // Orders the pair so that x holds the higher.
            if (x2 > x) std::swap(x, x2);
        } else {
            // One unit past the end toward which dG heads for zero.
            x = above ? s.hi + 1 : s.lo - 1;
            x2 = nosecondroot;
        }
    }
    // Derivatives stay 0 for a root outside; the second pair is filled only when both roots are
    // inside.
    dGdP1 = dGdP2 = dGdT1 = dGdT2 = 0;
    if (s.inside(x)) {
        real g;
        if (mode == 0)
            calcdg(k, dGdP1, dGdT1, P, x, xco2, xh2o, g);
        else
            calcdg(k, dGdP1, dGdT1, x, T, xco2, xh2o, g);
        if (s.inside(x2)) {
            if (mode == 0)
                calcdg(k, dGdP2, dGdT2, P, x2, xco2, xh2o, g);
            else
                calcdg(k, dGdP2, dGdT2, x2, T, xco2, xh2o, g);
        }
    }
}

void findp(int16_t k, bool useguess, real& P, real T, real xco2, real xh2o, real& P2, real& dGdP1, real& dGdP2,
           real& dGdT1, real& dGdT2) {
    // x and P are the same variable here, so the guess going in is the root coming out.
    find(k, 1, useguess, P, T, xco2, xh2o, P, P2, dGdP1, dGdP2, dGdT1, dGdT2);
}

void findt(int16_t k, bool useguess, real& T, real P, real xco2, real xh2o, real& T2, real& dGdP1, real& dGdP2,
           real& dGdT1, real& dGdT2) {
    find(k, 0, useguess, P, T, xco2, xh2o, T, T2, dGdP1, dGdP2, dGdT1, dGdT2);
}

namespace {

void rootsd(int16_t k, bool inrange1, bool inrange2, real t1, real t2, real d1, real d2, real o1, real o2,
            real& sd1, real& sd2, real& slope1, real& slope2) {
    sd1 = sd2 = sdnoroot;
    slope1 = slope2 = 0;
    if (!inrange1 && !inrange2) return;
    // Refreshes emvarlna from the current activities first.
    calcvarlna();
    const heldvariance varh = reactionvariance(k);
    const real varlna = reactionlnavariance(k);
    auto sd = [&](real t, real d) {
        const real rt = gasconstant * t;
        return varh.known() ? std::sqrt((varh.value + rt * rt * varlna) / (d * d)) : sdnotknown;
    };
    if (inrange1) {
        sd1 = sd(t1, d1);
        slope1 = -o1 / d1;
    }
    if (inrange2) {
        sd2 = sd(t2, d2);
        slope2 = -o2 / d2;
    }
}

bool inwindow(const std::array<real, 3>& w, real v) { return w[1] <= v && v <= w[2]; }

}  // namespace

void reactionpsd(int16_t k, real& P, real& P2, real T, real xco2, real xh2o, real& sd1, real& sd2, real& slope1,
                 real& slope2) {
    real dgdp1, dgdp2, dgdt1, dgdt2;
    findp(k, false, P, T, xco2, xh2o, P2, dgdp1, dgdp2, dgdt1, dgdt2);
    const bool in1 = inwindow(settings.calcprange, P);
    // The second root counts only when the first is in the window too.
    const bool in2 = in1 && inwindow(settings.calcprange, P2);
    // T is fixed along a P search, so both roots use it; d is dG/dP, o is dG/dT, and slope is
    // dP/dT.
    rootsd(k, in1, in2, T, T, dgdp1, dgdp2, dgdt1, dgdt2, sd1, sd2, slope1, slope2);
}

void reactiontsd(int16_t k, real& T, real& T2, real P, real xco2, real xh2o, real& sd1, real& sd2, real& slope1,
                 real& slope2) {
    real dgdp1, dgdp2, dgdt1, dgdt2;
    findt(k, false, T, P, xco2, xh2o, T2, dgdp1, dgdp2, dgdt1, dgdt2);
    const bool in1 = inwindow(settings.calctrange, T);
    const bool in2 = in1 && inwindow(settings.calctrange, T2);
    // Here d is dG/dT and o is dG/dP, so slope is dT/dP.
    rootsd(k, in1, in2, T, T2, dgdt1, dgdt2, dgdp1, dgdp2, sd1, sd2, slope1, slope2);
}

void calcreaclnk() {
    for (int k = 1; k <= reactions.nreac; ++k) {
        real s = 0;
        for (int j = 1; j <= ws.nem; ++j) {
            const int16_t nu = reactions.r[at(k)][at(j)];
            // Only nonzero coefficients are summed: an absent end-member may have activity 0, and
            // 0 · log 0 would make the sum NaN.
            if (nu != 0) s += nu * std::log(ws.emact[at(j)]);
        }
        reactions.reaclnk[at(k)] = s;
    }
}

void calcvarlna() {
    for (int j = 1; j <= ws.nem; ++j) {
        reactions.emvarlna[at(j)] = 0;
        // In calcmode 1 every variance stays 0.
        if (run.calcmode == 1) continue;
        const real a = ws.emact[at(j)];
        // var ln a is taken as (sd/a)²: a = 0.5 with sd 0.05 gives 0.01; activities outside (0, 1)
        // give 0.
        if (a > 0 && a < 1) {
            const real q = ws.emsda[at(j)] / a;
            reactions.emvarlna[at(j)] = q * q;
        }
    }
}

}  // namespace zt
