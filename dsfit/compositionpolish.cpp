#include "dsfit/compositionpolish.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "numeric/methods/svd.h"
#include "numeric/nle.h"
#include "runtime/records/equilibriumstate.h"
#include "runtime/records/fitsetstate.h"
#include "runtime/records/reactionstate.h"
#include "script/settings.h"

namespace zt {

namespace {

// The condition number taken for a jacobian with a singular value below this part of the
// largest (the solver's own cut), which the step passes over.
constexpr real rankcut = 1e-12L;
constexpr real singularcondition = 1e16L;

struct polishspace {
    vec90 f{}, trial{}, ftrial{};
    mat90 J{}, Jtrial{};
};
polishspace space;

real norm(const vec90& f, int n)
{
    real sum = 0;
    for (int i = 1; i <= n; ++i) sum += f[static_cast<size_t>(i)] * f[static_cast<size_t>(i)];
    return std::sqrt(sum);
}

// One Newton step from the solver's result, by the singular values of the jacobian
// there, kept where it leaves smaller residuals: the solver stops at its tolerance,
// from which a step takes quadratically convergent compositions to the last bits of
// the residuals. Gives the residuals' length where it ends and the jacobian's condition
// number; false when the point cannot be evaluated.
bool newtonstep(real& residual, real& cond)
{
    const int n = nlestate.nfree;
    // The solver's own evaluation at the point is read in place: the whole table is 130 KB,
    // of which the step reads the n x n block.
    const mat90* J = &nlestate.J;
    const vec90* f = &nlestate.f;
    if (nlestate.nonfinite || !nlestate.startevaluated) {
        if (!evalequations(eq.varvalue, space.J, space.f)) return false;
        J = &space.J;
        f = &space.f;
    }
    residual = norm(*f, n);
    cond = singularcondition;
    if (n == 0 || residual == 0) return true;
    svdmatrix& a = svdarrays.svda;
    for (int i = 1; i <= n; ++i) {
        for (int j = 1; j <= n; ++j) a[static_cast<size_t>(i)][static_cast<size_t>(j)] = (*J)[static_cast<size_t>(i)][static_cast<size_t>(j)];
    }
    svd(static_cast<int16_t>(n), static_cast<int16_t>(n));
    const auto& w = svdarrays.svdw();
    const real wmax = w[static_cast<size_t>(n)];
    if (w[1] > rankcut * wmax) cond = wmax / w[1];
    vec90 step{};
    for (int l = 1; l <= n; ++l) {
        if (!(w[static_cast<size_t>(l)] > rankcut * wmax)) continue;
        real t = 0;
        for (int m = 1; m <= n; ++m) t += a[static_cast<size_t>(m)][static_cast<size_t>(l)] * (*f)[static_cast<size_t>(m)];
        for (int i = 1; i <= n; ++i) step[static_cast<size_t>(i)] += svdarrays.svdv[static_cast<size_t>(i)][static_cast<size_t>(l)] * t / w[static_cast<size_t>(l)];
    }
    space.trial = eq.varvalue;
    int k = 0;
    for (int g = 1; g <= eq.nvar + eq.nxp; ++g) {
        if (eq.calcvarfree[static_cast<size_t>(g)]) space.trial[static_cast<size_t>(g)] -= step[static_cast<size_t>(++k)];
    }
    const int16_t level = settings.debuglevel;
    settings.debuglevel = 0;
    const bool evaluated = evalequations(space.trial, space.Jtrial, space.ftrial);
    settings.debuglevel = level;
    nlestate.nonfinite = false;
    if (!evaluated) return true;
    const real after = norm(space.ftrial, n);
    if (after < residual) {
        eq.varvalue = space.trial;
        residual = after;
    }
    return true;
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
    // The report's equilibria make no rows: their compositions are printed to four
    // decimals, which the solver's tolerance holds.
    if (fit.fitreport) return;
    real residual = 0, cond = singularcondition;
    const bool evaluated = newtonstep(residual, cond);
    const fitexprec& lead = fit.xp[static_cast<size_t>(first)];
    const real trun = lead.brackets[static_cast<size_t>(k)].t;
    const real tcalc = eq.calcvarfree[2] ? (eq.varvalue[2] - eq.calcvaroffset[2]) / eq.calcvarscale[2] : trun;
    int16_t weight = 1;
    for (int i = 1; i <= reactions.nreac; ++i) weight = std::max(weight, reactions.rxnweight[static_cast<size_t>(i)]);
    const real ratio = tcalc > 0 ? std::max(real{1}, trun / tcalc) : singularcondition;
    const real affinity = evaluated ? ratio * weight * (1 + cond) * residual : singularcondition;
    for (int h = 0; h < lead.groupsize; ++h) {
        fitexprec& r = fit.xp[static_cast<size_t>(first + h)];
        int coefficients = 0;
        for (int i = 1; i <= r.nrx; ++i) coefficients += std::abs(r.rxcoef[static_cast<size_t>(i)]);
        r.xyzround = std::max(r.xyzround, coefficients * affinity);
    }
}

}  // namespace zt
