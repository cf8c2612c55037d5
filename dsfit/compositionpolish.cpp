#include "dsfit/compositionpolish.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "numeric/nle.h"
#include "runtime/records/equilibriumstate.h"
#include "runtime/records/fitsetstate.h"
#include "runtime/records/reactionstate.h"
#include "script/settings.h"

namespace zt {

namespace {

// Residuals (kJ) to which a solve is taken on: below the last bits of the Gibbs energies
// they are differences of, so the solver goes on while it can reduce them.
constexpr real polishtolerance = 1e-14L;
// The condition number taken for a jacobian the solver found singular.
constexpr real singularcondition = 1e16L;

struct polishspace {
    vec90 converged{};
    vec90 f{};
    mat90 J{};
};
polishspace space;

// The solve again from its result, silently and without a step test; the residuals where
// it ends (at the converged point if its own cannot be evaluated), false when none can.
bool polish(real& norm)
{
    const real esize = settings.esize, fsize = settings.fsize, dxtol = settings.dxtol;
    const int16_t level = settings.debuglevel;
    space.converged = eq.varvalue;
    settings.esize = settings.fsize = polishtolerance;
    settings.dxtol = 0;
    settings.debuglevel = 0;
    int16_t status = 0;
    nle(status);
    bool ok = evalequations(eq.varvalue, space.J, space.f);
    if (!ok) {
        eq.varvalue = space.converged;
        ok = evalequations(eq.varvalue, space.J, space.f);
    }
    settings.esize = esize;
    settings.fsize = fsize;
    settings.dxtol = dxtol;
    settings.debuglevel = level;
    real sum = 0;
    for (int i = 1; i <= nlestate.nfree; ++i) sum += space.f[static_cast<size_t>(i)] * space.f[static_cast<size_t>(i)];
    norm = std::sqrt(sum);
    return ok;
}

}  // namespace

// The residual of equation i is the affinity of a reaction over its weight w_i, and
// vanishes at the exact compositions x* and T* (or P*). A reaction r of a record is a
// combination of them: at the solve's x and T its affinity is off by about
// (df_r/dx) dx + (df_r/dT) dT, and (df_r/dx) dx, which is RT times the error of ln Q_r,
// by f_r less (df_r/dT) dT: both within (1 + cond J) |f| of each equation, times the
// weights and the coefficients of r. At the run's own T ln Q_r enters times R T_run.
void polishcompositions(int first, int k)
{
    real norm = 0;
    const bool evaluated = polish(norm);
    const fitexprec& lead = fit.xp[static_cast<size_t>(first)];
    const real trun = lead.brackets[static_cast<size_t>(k)].t;
    const real tcalc = eq.calcvarfree[2] ? (eq.varvalue[2] - eq.calcvaroffset[2]) / eq.calcvarscale[2] : trun;
    int16_t weight = 1;
    for (int i = 1; i <= reactions.nreac; ++i) weight = std::max(weight, reactions.rxnweight[static_cast<size_t>(i)]);
    const real cond = eq.nlecond > 0 ? eq.nlecond : singularcondition;
    const real ratio = tcalc > 0 ? std::max(real{1}, trun / tcalc) : singularcondition;
    const real affinity = evaluated ? ratio * weight * (1 + cond) * norm : singularcondition;
    for (int h = 0; h < lead.groupsize; ++h) {
        fitexprec& r = fit.xp[static_cast<size_t>(first + h)];
        int coefficients = 0;
        for (int i = 1; i <= r.nrx; ++i) coefficients += std::abs(r.rxcoef[static_cast<size_t>(i)]);
        r.xyzround = std::max(r.xyzround, coefficients * affinity);
    }
}

}  // namespace zt
