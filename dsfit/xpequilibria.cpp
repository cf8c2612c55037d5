/*
 * Evaluates an experiment record's reaction Gibbs energy at its runs and finds the T or P at which
 * that reaction holds. reactiondg sums coefficient times G over the reaction's end-members.
 * reactiondgderiv and reactiondglessh add R T lnq and take T and P slopes by forward differences;
 * the latter works from cached sums made without enthalpies and adds rounding bounds. newtonon
 * moves the run's own T or P in place, because the derivative routines read the bracket record,
 * and puts it back. calcxpa fills a run's list activities by solving states of order, then
 * solution activities and made-end-member constituents, and shares the result within a group.
 */
#include "dsfit/xpequilibria.h"

#include <array>
#include <cmath>
#include <cstdlib>

#include "ax/phaserecords.h"
#include "dsfit/fitset.h"
#include "dsfit/lsqarith.h"
#include "reactions/stateoforder.h"
#include "runtime/channels.h"
#include "runtime/console.h"
#include "runtime/reporter.h"
#include "runtime/runstate.h"
#include "runtime/units.h"
#include "script/settings.h"
#include "thermo/gibbs.h"

namespace zt {

namespace {

// Run k of record e, by reference, so callers can change the run's stored T and P.
bracketrec& brk(int e, int k) { return fit.xp[static_cast<size_t>(e)].brackets[static_cast<size_t>(k)]; }

}  // namespace

real reactiondg(int e, real xco2, real T, real P)
{
    const fitexprec& r = fit.xp[static_cast<size_t>(e)];
    real sum = 0;
    for (int i = 1; i <= r.nrx; ++i) {
        const int16_t em = r.rxem[static_cast<size_t>(i)];
        // Each end-member's x(CO2) is set before gem is called and stays set after the sum
        // returns.
        fit.tda[static_cast<size_t>(em)].xco2 = xco2;
        real G = 0;
        gem(em, G, P, T);
        sum += r.rxcoef[static_cast<size_t>(i)] * G;
    }
    return sum;
}

void reactiondgderiv(int e, int k, real& g, real& gt, bool wantT, real& gp, bool wantP)
{
    const bracketrec& b = brk(e, k);
    g = reactiondg(e, b.xco2, b.t, b.p);
    // Forward differences: dG/dP over 0.01 kbar and dG/dT over 1 K. d(R T lnq)/dT is R lnq, so it
    // is added to gt directly. A slope that is not wanted is 0, and its extra evaluation is
    // skipped.
    gp = wantP ? (reactiondg(e, b.xco2, b.t, b.p + 0.01L) - g) / 0.01L : 0;
    gt = wantT ? (reactiondg(e, b.xco2, b.t + 1, b.p) - g) + fitgasconstant * b.lnq : 0;
    // Added last, because the differences above need g without the activity term.
    g += fitgasconstant * b.t * b.lnq;
}

namespace {

// The reaction's sum of coefficient x (G - H) at x(CO2), T and P (step 0), or of
// coefficient x (G at P + step less G at P), with how far it may lie from its exact
// value: each term within a unit of the last bit of its size, each product and partial
// sum rounded once.
real sumlessh(int e, real xco2, real T, real P, real step, real& round)
{
    const fitexprec& r = fit.xp[static_cast<size_t>(e)];
    real sum = 0, size = 0;
    for (int i = 1; i <= r.nrx; ++i) {
        const int16_t em = r.rxem[static_cast<size_t>(i)];
        fit.tda[static_cast<size_t>(em)].xco2 = xco2;
        real G = 0, gsize = 0;
        if (step > 0)
            gempstep(em, G, P, step, T, gsize);
        else
            gemlessh(em, G, P, T, gsize);
        const real c = r.rxcoef[static_cast<size_t>(i)];
        sum += c * G;
        // The bound collects the term's own size, the product and the running partial sum, one
        // rounding each. Example: c = 2, G = -10, gsize = 1, and a sum of 5 before and -15 after.
        // size grows by 2 + 20 + 15 = 37.
        size += std::fabs(c) * gsize + std::fabs(c * G) + std::fabs(sum);
    }
    round = unitroundoff * size;
    return sum;
}

}  // namespace

reactionterms reactiondglessh(int e, int k)
{
    const fitexprec& r = fit.xp[static_cast<size_t>(e)];
    bracketrec& b = brk(e, k);
    reactionterms t;
    const std::array<real, 3> at{b.p, b.t, b.xco2};
    // The three sums are cached on the run, keyed by its P, T and x(CO2), and are recomputed only
    // when one of these differs. Activities are not in the key: the lnq terms below are added
    // afresh on each call.
    if (!b.lesshknown || b.lesshat != at) {
        real d0 = 0, dP = 0, dT = 0;
        const real g0 = sumlessh(e, b.xco2, b.t, b.p, 0, d0);
        // G at P + 0.01 less G at P, each term's own step: the difference keeps its digits
        const real stepP = sumlessh(e, b.xco2, b.t, b.p, 0.01L, dP);
        const real gT = sumlessh(e, b.xco2, b.t + 1, b.p, 0, dT);
        b.lessh = {g0, d0, stepP, dP, gT, dT};
        b.lesshat = at;
        b.lesshknown = true;
    } else {
        // as the sums leave them
        for (int i = 1; i <= r.nrx; ++i) fit.tda[static_cast<size_t>(r.rxem[static_cast<size_t>(i)])].xco2 = b.xco2;
    }
    const auto [g0, d0, stepP, dP, gT, dT] = b.lessh;
    // Dividing by the 0.01 kbar step turns the difference into kJ/kbar.
    t.gp = stepP / 0.01L;
    t.gt = (gT - g0) + fitgasconstant * b.lnq;
    t.g = g0 + fitgasconstant * b.t * b.lnq;
    // lnq: its logarithms and their sum, and a few units of each activity (more where
    // its model's terms are larger than its logarithm)
    real dlnq = 0;
    for (int i = 1; i <= r.nrx; ++i) {
        const real lna = std::log(b.act[static_cast<size_t>(r.rxpos[static_cast<size_t>(i)])]);
        // Example: coefficient -2 and activity 0.5 give 2 x (16 + 4 x 0.693), about 37.5 units.
        dlnq += std::abs(r.rxcoef[static_cast<size_t>(i)]) * (16 + 4 * std::fabs(lna));
    }
    // Adds one unit of |lnq| per term for the roundings of the sum, then scales everything by the
    // unit roundoff.
    dlnq = unitroundoff * (dlnq + r.nrx * std::fabs(b.lnq));
    const real rlnq = std::fabs(fitgasconstant * b.lnq);
    // The bound on g is the cached sum's bound, plus T times the bound on R lnq, plus one rounding
    // of the final sum. The R lnq bound is R x dlnq plus three roundings of R lnq and its
    // products.
    t.dg = d0 + b.t * (fitgasconstant * dlnq + 3 * unitroundoff * rlnq) + unitroundoff * std::fabs(t.g);
    // T + 1 is rounded too: G there moves by its slope times that
    t.dgt = dT + d0 + unitroundoff * (std::fabs(gT - g0) + std::fabs(t.gt)) + fitgasconstant * dlnq + 2 * unitroundoff * rlnq +
            2 * unitroundoff * (b.t + 1) * (std::fabs(t.gt) + rlnq);
    // The difference's bound is divided by the step, plus two roundings of the quotient.
    t.dgp = dP / 0.01L + 2 * unitroundoff * std::fabs(t.gp);
    return t;
}

namespace {

// Newton iteration on the run's T (wantT) or P; the run's value is restored.
bool newtonon(int e, int k, bool wantT, real& value, real& miss)
{
    bracketrec& b = brk(e, k);
    real& x = wantT ? b.t : b.p;
    const real x0 = x;
    // The stop tolerance is 0.01 K or 0.001 kbar. The iterate must stay within 300 to 3000 K, or
    // within 0.01 to 1500 kbar.
    const real tol = wantT ? 0.01L : 0.001L;
    const real lo = wantT ? 300 : 0.01L;
    const real hi = wantT ? 3000 : 1500;
    // A first |g| below 100000 is accepted. Every later evaluation must lower |g|, or the loop
    // stops without success.
    real best = 100000;
    real deriv = 0;
    bool ok = false;
    // At most 13 evaluations. The run's own T or P is moved, because reactiondgderiv reads it from
    // the run.
    for (int steps = 1; steps <= 13; ++steps) {
        real g = 0, gt = 0, gp = 0;
        reactiondgderiv(e, k, g, gt, wantT, gp, !wantT);
        deriv = wantT ? gt : gp;
        if (std::fabs(g) >= best) break;
        best = std::fabs(g);
        // A zero slope gives a zero step, which passes the tolerance test below.
        const real step = deriv == 0 ? 0 : -g / deriv;
        x += step;
        // The search ends as a failure if a step is larger in size than the starting value or
        // leaves the range.
        if (std::fabs(step) > x0 || x < lo || x > hi) break;
        if (std::fabs(step) < tol) {
            ok = true;
            break;
        }
    }
    const real found = x;
    // Restored before either return, so the run keeps the conditions it was read with.
    x = x0;
    if (!ok) {
        value = 0;
        miss = 0;
        return false;
    }
    value = found;
    const real floor = wantT ? celsiustokelvin : 0.01L;
    const real sddh = fit.xp[static_cast<size_t>(e)].sddh;
    // The record's sddh, a spread in G, becomes a spread in T or P through the last slope.
    // Example: sddh 2 and dG/dT -0.04 per K give 50 K. A root below 0 °C, or below 0.01 kbar, gets
    // no miss.
    miss = (deriv != 0 && found >= floor) ? std::fabs(sddh / deriv) : 0;
    return true;
}

}  // namespace

bool solvet(int e, int k, real& t, real& miss) { return newtonon(e, k, true, t, miss); }

bool solvep(int e, int k, real& p, real& miss) { return newtonon(e, k, false, p, miss); }

void setvarsorder(int16_t phase, const axvector& x, emreals& a, real T, real P)
{
    axphase& ph = phases.prec1[static_cast<size_t>(phase)];
    // Variables 1 to nem - 1 of the phase take x's values. ssactivities then fills a, and its
    // second output is discarded.
    for (int j = 1; j < ph.nem; ++j) ph.vars[static_cast<size_t>(j)].value = x[static_cast<size_t>(j)];
    emreals sda{};
    ssactivities(phase, x, a, P, T, sda);
}

namespace {

// Right-justifies s in width w with leading spaces; longer text is returned whole.
std::string padded(const std::string& s, size_t w) { return s.size() >= w ? s : std::string(w - s.size(), ' ') + s; }

std::string whole(int n, int16_t w)
{
    std::string s;
    addwhole(w, s, n);
    return s;
}

std::string fixedtext(real x, int16_t d, int16_t w)
{
    std::string s;
    addreal(d, true, w, x, s);
    return s;
}

// The phases of record e's list with code -1, in list order, each with its working
// slot: setupfitcomps copies the n-th of them into slot n, where makeems has given its
// end-members the properties of the current enthalpies.
template <typename F>
void eachlistphase(const fitexprec& r, F f)
{
    int16_t slot = 0;
    for (int i = 1; i <= r.nlist; ++i)
        if (r.listact[static_cast<size_t>(i)] == -1) f(i, r.listphase[static_cast<size_t>(i)], ++slot);
}

}  // namespace

bracketrec* runnumbered(fitexprec& r, int16_t id, int k)
{
    // Tries the expected position first, then scans all runs in order; the first run with that
    // number is returned.
    if (k >= 1 && k <= r.nbr && r.brackets[static_cast<size_t>(k)].run == id) return &r.brackets[static_cast<size_t>(k)];
    for (int j = 1; j <= r.nbr; ++j) {
        if (r.brackets[static_cast<size_t>(j)].run == id) return &r.brackets[static_cast<size_t>(j)];
    }
    return nullptr;
}

void calcxpa(int e, int k)
{
    fitexprec& r = fit.xp[static_cast<size_t>(e)];
    bracketrec& b = r.brackets[static_cast<size_t>(k)];
    // calcmode is 1 for the whole evaluation and is put back before each bombout and at the end.
    const int32_t savedmode = zt::run.calcmode;
    zt::run.calcmode = 1;
    // The settings take the run's T and P while the phases are evaluated.
    settings.tnow = b.t;
    settings.pnow = b.p;
    // pos walks through the run's stored variables: each list phase owns nem - 1 consecutive
    // entries of xyz, in list order.
    int pos = 0;
    eachlistphase(r, [&](int, int16_t, int16_t slot) {
        axphase& ph = phases.prec1[static_cast<size_t>(slot)];
        const int n = ph.nem - 1;
        if (!ph.hasorder) {
            // Phases without order still use up their entries, so the phases after them stay
            // aligned.
            pos += n;
            return;
        }
        for (int j = 1; j <= n; ++j) ph.vars[static_cast<size_t>(j)].value = b.xyz[static_cast<size_t>(pos + j)];
        bool badstart = false;
        if (!findlegalq(slot, true, badstart, b.p, b.t)) {
            writeconsole("xp = " + whole(e, 4) + ", br = " + whole(k, 3) + ", " + padded(ph.shortname, 5) + "\n");
            zt::run.calcmode = savedmode;
            bombout("calca", "couldn't solve for state of order for " + ph.shortname, 0);
        }
        // The solved order variables go back into the run, so the next call starts from them.
        for (int j = 1; j <= n; ++j) b.xyz[static_cast<size_t>(pos + j)] = ph.vars[static_cast<size_t>(j)].value;
        pos += n;
    });
    pos = 0;
    int16_t slot = 0;
    for (int i = 1; i <= r.nlist; ++i) {
        const real code = r.listact[static_cast<size_t>(i)];
        // This second pass covers the whole list. Only entries with code 0.5 or -1 are computed
        // here; entries with other codes keep whatever act already holds.
        if (code == 0.5L) {
            // Constituent j of made end-member M: a(j) follows from a(M) through M's recipe.
            const int16_t phase = r.listphase[static_cast<size_t>(i)];
            const int16_t m = r.listphaseem[static_cast<size_t>(i)];
            const axem& made = phases.prec1[static_cast<size_t>(phase)].em[static_cast<size_t>(m)];
            int mpos = 0;
            // mpos is the list position of end-member m: the entry where the phase's end-members
            // start, plus m - 1. It stays 0 if the phase is not among the list phases, and the
            // check below then rejects the entry.
            eachlistphase(r, [&](int at, int16_t p, int16_t) {
                if (p == phase && mpos == 0) mpos = at + m - 1;
            });
            int c = 1;
            while (c < made.nmake && made.makeemname[static_cast<size_t>(c)] != r.listname[static_cast<size_t>(i)]) ++c;
            // c is the recipe entry whose name matches this list entry; with no match it ends at
            // nmake. a(j) = a(M)^(divisor / coef), so divisor 1, coef 2 and a(M) 0.25 give 0.5.
            const real coef = made.makecoef[static_cast<size_t>(c)];
            const real a = mpos > 0 ? b.act[static_cast<size_t>(mpos)] : 0;
            const real value = coef != 0 && a > 0 ? std::pow(a, made.makedivisor / coef) : 0;
            // An activity outside (0, 1) or a zero coefficient is written to the console with its
            // recipe and passed to bombout.
            if (a <= 0 || a >= 1 || coef == 0) {
                std::string line = "dependent end-member activity not between 0 and 1" +
                                   padded(r.listname[static_cast<size_t>(i)], 6) +
                                   padded(phases.prec1[static_cast<size_t>(phase)].shortname, 6) + padded(made.name, 6) +
                                   padded(made.makeemname[static_cast<size_t>(c)], 6) + "; mult = " +
                                   fixedtext(made.makedivisor == 0 ? 0 : coef / made.makedivisor, 2, 8) + "; a(" +
                                   made.name + ") = " + fixedtext(a, 4, 10);
                if (a > 0) line += "; giving a(" + r.listname[static_cast<size_t>(i)] + ") = " + fixedtext(value, 4, 10);
                writeconsole(line + "\n");
                zt::run.calcmode = savedmode;
                bombout("calca", "messed up make a", 0);
            }
            b.act[static_cast<size_t>(i)] = value;
        } else if (code == -1) {
            // Slots are counted in the same order as in eachlistphase, so they match the slots of
            // the first pass.
            const int16_t phase = ++slot;
            const int16_t nem = phases.prec1[static_cast<size_t>(phase)].nem;
            static axvector x;
            for (int v = 1; v < nem; ++v) x[static_cast<size_t>(v)] = b.xyz[static_cast<size_t>(++pos)];
            emreals a{}, sda{};
            ssactivities(phase, x, a, b.p, b.t, sda);
            // The phase's nem activities fill the list from entry i on, cut off at the end of the
            // list.
            for (int j = 1; j <= nem && i + j - 1 <= r.nlist; ++j) b.act[static_cast<size_t>(i + j - 1)] = a[static_cast<size_t>(j)];
        }
    }
    if (r.ingroup) {
        for (int g = 1; g <= r.groupsize; ++g) {
            // Group members are consecutive records, and groupno is e's place among them. For
            // example, e = 7, groupno 2 and groupsize 3 cover records 6, 7 and 8.
            const int other = e - r.groupno + g;
            if (other == e) continue;
            bracketrec* same = runnumbered(fit.xp[static_cast<size_t>(other)], b.run, k);
            // Only the run with the same number is updated; a member that lacks it is left alone.
            if (same != nullptr) same->act = b.act;
        }
    }
    zt::run.calcmode = savedmode;
}

}  // namespace zt
