/*
 * Works out quantities beside the solved equilibrium: water activity, mu(O), the mu of every
 * component, a bulk rebuilt from the phase modes, and a liquid's composition as mol% and wt% of
 * user-given rows. The chemical potentials all come from pseudoreaction. It briefly adds an
 * end-member made of one component, rebuilds the independent reaction set, and sums nu(G + RT ln
 * a) over the first reaction that uses it, before putting the reaction set and end-member counts
 * back. Results go into derived or to the output channels.
 */
#include "phasediagram/derived.h"

#include <cmath>

#include "ax/phaserecords.h"
#include "runtime/records/equilibriumstate.h"
#include "numeric/summary.h"
#include "phasediagram/phasereaction.h"
#include "reactions/isr.h"
#include "reactions/services.h"
#include "runtime/channels.h"
#include "runtime/console.h"
#include "runtime/heap.h"
#include "runtime/reporter.h"
#include "script/settings.h"
#include "thermo/fluids.h"
#include "thermo/gibbs.h"

namespace zt {

// Results shared with the output code; resetderived returns all of them to their defaults.
derivedstate derived;

void resetderived() { derived = derivedstate{}; }

namespace {

// Gas constant in kJ/(K mol).
constexpr real rgas = 0.0083144L;
constexpr wordset chset13 = 13;

size_t at(int i) { return static_cast<size_t>(i); }

int16_t findcomponent(const char* name) {
    for (int i = 1; i <= ws.ncomps; ++i) {
        if (ws.compnames[at(i)] == name) return static_cast<int16_t>(i);
    }
    return 0;
}

// The first reaction of the independent set that takes one unit of component k as an
// extra end-member: S = sum of nu mu over the real end-members and nu of the extra one.
// The whole reaction record is restored afterwards, weights included, because the
// solver reads those weights for the next point. False when no reaction involves it.
bool pseudoreaction(const std::string& routine, int16_t k, const str22& name, real P, real T, real& S, real& nu) {
    static reactionstate saved;  // kept between calls so that a call allocates nothing
    saved = reactions;
    const int16_t nemsaved = ws.nem, nremssaved = ws.nrems;
    // The extra end-member takes the slot just past the working ones. That slot's old name is kept
    // and put back afterwards.
    const int n = ws.nem + 1;
    if (n > maxems) bombout(routine, "too many end-members" + capacitytext(maxems, "end-members"), 0);
    const str22 namesaved = ws.emname[at(n)];
    ws.nem = ws.nrems = static_cast<int16_t>(n);
    ws.emname[at(n)] = name;
    // Its composition column is compdiv[k] for component k and 0 for the others, so it stands for
    // component k alone.
    for (int i = 1; i <= ws.ncomps; ++i) ws.c[at(i)][at(n)] = static_cast<int16_t>(i == k ? ws.compdiv[at(k)] : 0);
    bool found = false;
    calcisr(found, true);
    int16_t which = 0;
    // Only the first reaction with a non-zero coefficient for the extra end-member is used.
    for (int q = 1; q <= reactions.nreac && which == 0; ++q) {
        if (reactions.r[at(q)][at(n)] != 0) which = static_cast<int16_t>(q);
    }
    S = 0;
    nu = 0;
    if (which != 0) {
        const reaction& row = reactions.r[at(which)];
        nu = row[at(n)];
        for (int j = 1; j < n; ++j) {
            if (row[at(j)] == 0) continue;
            // Each end-member's fluid fractions are set to xco2 0 and xh2o 1 before gemdriver
            // gives its G at P and T. These settings stay after the call.
            ws.td[at(j)].xco2 = 0;
            ws.td[at(j)].xh2o = 1;
            real G = 0;
            gemdriver(static_cast<int16_t>(j), G, P, T);
            // S sums nu_j(G_j + RT ln a_j), so at equilibrium S + nu*mu = 0 for the extra
            // end-member's mu.
            S += row[at(j)] * (G + rgas * T * std::log(ws.emact[at(j)]));
        }
    }
    // The column, the slot's name, the counts and the reaction set go back to their saved values.
    for (int i = 1; i <= ws.ncomps; ++i) ws.c[at(i)][at(n)] = 0;
    ws.emname[at(n)] = namesaved;
    ws.nem = nemsaved;
    ws.nrems = nremssaved;
    reactions = saved;
    return which != 0;
}

// Components that a pure phase brings to the bulk.
bool touchesbulk(const emphaserec& ph) {
    for (int i = 1; i <= ws.ncomps; ++i) {
        if (summary.inbulk[at(i)] && ph.comp[at(i)] != 0) return true;
    }
    return false;
}

}  // namespace

// Water activity from the reaction that uses H2O. Adding nu times the fluid's G, which is g0 (a
// function of T alone) plus RT ln f from calch2o, to S leaves nu*RT ln a = -S, so a =
// exp(-S/(nu*R*T)); S = 0 gives a = 1. The run stops when H2O is not a component, and the result
// is 0 when no reaction uses it.
real docalcah2o(real P, real T) {
    const int16_t k = findcomponent("H2O");
    if (k == 0) bombout("docalcah2o", "H2O is not a component", 0);
    real S = 0, nu = 0;
    if (!pseudoreaction("docalcah2o", k, "H2O", P, T, S, nu)) return 0;
    real V = 0, rtlnf = 0;
    calch2o(V, rtlnf, P, T);
    const real g0 = -243.84051L - 243.75L / T - 1.0048L * std::sqrt(T) + 0.1087083L * T - 4.328e-6L * T * T -
                    0.0401L * T * std::log(T);
    S += nu * (g0 + rtlnf);
    return std::exp(-S / (nu * rgas * T));
}

// mu(O) is -S/nu, since S + nu*mu = 0. Example: S = 10 with nu = 2 gives -5.
real docalcmuo(real P, real T) {
    // A system without oxygen has no mu(O): reported as 0, like a potential that no
    // reaction fixes.
    const int16_t k = findcomponent("O");
    if (k == 0) return 0;
    real S = 0, nu = 0;
    if (!pseudoreaction("docalcmuo", k, "O", P, T, S, nu)) return 0;
    return -S / nu;
}

// Fills derived.mucalc for each component in turn, with 0 for one that no reaction uses. Each call
// rebuilds and then restores the reaction set.
void docalcmu(real P, real T) {
    for (int k = 1; k <= ws.ncomps; ++k) {
        real S = 0, nu = 0;
        const bool found = pseudoreaction("docalcmu", static_cast<int16_t>(k), ws.compnames[at(k)], P, T, S, nu);
        derived.mucalc[at(k)] = found ? -S / nu : 0;
    }
}

// Mode-weighted bulk of the assemblage's non-fluid solution phases and of the pure phases that
// hold some bulk component. Each phase's composition is first scaled to sum 1, and the total is
// then normalised over the bulk components and printed as percentages. P and T are not used.
void fificalc(const phaseflags& assemblage, real P, real T) {
    (void)P;
    (void)T;
    std::array<real, maxcomps + 1> t{};
    compvector comp{};
    // Each phase takes its own mode from its summary record: counting mode unknowns
    // goes wrong when the fluid has a mode of its own and comes first.
    int s = 0;
    // Adds the mode times the composition scaled to sum 1. Example: a composition of (2, 2) with
    // mode 0.5 adds (0.25, 0.25). A composition that sums to 0 stops the run.
    auto add = [&](real mode) {
        real sum = 0;
        for (int i = 1; i <= ws.ncomps; ++i) sum += comp[at(i)];
        if (sum == 0) bombout("fificalc", "t=0", 0);
        for (int i = 1; i <= ws.ncomps; ++i) t[at(i)] += mode * comp[at(i)] / sum;
    };
    for (int e = 1; e <= ws.nem; ++e) {
        if (!eq.phasestart[at(e)]) continue;
        const int k = eq.phaseofstart[at(e)];
        // s counts every started phase, skipped or not, and indexes summary.sumphases.
        ++s;
        if (!assemblage[at(k)] || phases.prec1[at(k)].fluid) continue;
        phasecomp(static_cast<int16_t>(e), comp);
        // Negative modes count as 0.
        add(std::max<real>(summary.sumphases[at(s)].mode[1], 0));
    }
    for (int p = 1; p <= phases.npurephases; ++p) {
        if (!assemblage[at(phases.nsolnphases + p)]) continue;
        ++s;
        const emphaserec& ph = phases.prec0[at(p)];
        if (!touchesbulk(ph)) continue;
        for (int i = 1; i <= ws.ncomps; ++i) comp[at(i)] = static_cast<real>(ph.comp[at(i)]) / ws.compdiv[at(i)];
        // A pure phase past the summary's last entry adds no mode.
        add(s <= summary.sumnphases ? std::max<real>(summary.sumphases[at(s)].mode[1], 0) : 0);
    }
    real bulksum = 0;
    for (int i = 1; i <= ws.ncomps; ++i) bulksum += summary.inbulk[at(i)] ? t[at(i)] : 0;
    if (bulksum == 0) bombout("fificalc", "t=0", 0);
    // Everything is divided by the sum over bulk components, so H2O or CO2 outside the bulk are
    // scaled by the same sum.
    for (int i = 1; i <= ws.ncomps; ++i) t[at(i)] /= bulksum;

    std::string& line = channels.linebuf;
    line.clear();
    addfield("H2O", 10, line);
    addfield("CO2", 10, line);
    for (int i = 1; i <= ws.ncomps; ++i) {
        if (summary.inbulk[at(i)]) addfield(ws.compnames[at(i)], 8, line);
    }
    putstr(2, line, 1, chset13);
    line.clear();
    for (int i = 1; i <= ws.ncomps; ++i) {
        if (summary.inbulk[at(i)]) {
            // Bulk components print with 2 decimals in width 8; H2O and CO2 outside the bulk print
            // with 6 decimals in width 10.
            addreal(2, true, 8, 100 * t[at(i)], line);
        } else if (ws.compnames[at(i)] == "H2O" || ws.compnames[at(i)] == "CO2") {
            addreal(6, true, 10, 100 * t[at(i)], line);
        }
    }
    putstr(0, line, 1, chset13);
}

// Writes the assemblage's first liquid, a phase whose short name starts with "liq", as mol% and
// wt% of the rows of settings.convliqmatrix. It does nothing when there is no such liquid, when
// the matrix lacks one column per component, or when no end-member starts that liquid.
void conv2wt(const phaseflags& assemblage) {
    int liq = 0;
    for (int k = 1; k <= phases.nsolnphases && liq == 0; ++k) {
        if (assemblage[at(k)] && phases.prec1[at(k)].shortname.compare(0, 3, "liq") == 0) liq = k;
    }
    if (liq == 0 || settings.nconvliqcols != ws.ncomps) return;
    int16_t first = 0;
    for (int e = 1; e <= ws.nem && first == 0; ++e) {
        if (eq.phasestart[at(e)] && eq.phaseofstart[at(e)] == liq) first = static_cast<int16_t>(e);
    }
    if (first == 0) return;
    compvector x{};
    phasecomp(first, x);

    const int nrows = settings.nconvliqrows;
    const auto& M = settings.convliqmatrix;
    std::array<real, maxcomps + 1> resid{};
    std::array<real, maxconvliqrows + 1> a{};
    std::array<bool, maxconvliqrows + 1> taken{};
    for (int i = 1; i <= ws.ncomps; ++i) resid[at(i)] = x[at(i)];
    auto largest = [&] {
        real m = 0;
        for (int i = 1; i <= ws.ncomps; ++i) m = std::max(m, std::fabs(resid[at(i)]));
        return m;
    };
    // Peels rows off the liquid's composition. Each pass takes the first component still above
    // 1e-6 that exactly one untaken row contains, gives that row the amount that zeroes it, and
    // subtracts the row at that amount from every component. Example: a residual of 0.3 with a
    // matrix entry of 2 gives a = 0.15. Passes stop once every residual is within 1e-6, no
    // component is held by a single untaken row, or nrows passes are done.
    for (int pass = 1; pass <= nrows && largest() > 1e-6L; ++pass) {
        int ci = 0, rr = 0;
        for (int i = 1; i <= ws.ncomps && ci == 0; ++i) {
            if (std::fabs(resid[at(i)]) <= 1e-6L) continue;
            int count = 0, row = 0;
            for (int r = 1; r <= nrows; ++r) {
                if (!taken[at(r)] && M[at(r)][at(i)] != 0) {
                    ++count;
                    row = r;
                }
            }
            if (count == 1) {
                ci = i;
                rr = row;
            }
        }
        if (ci == 0) break;
        const real ri = resid[at(ci)], mi = M[at(rr)][at(ci)];
        a[at(rr)] = ri / mi;
        for (int i = 1; i <= ws.ncomps; ++i) resid[at(i)] -= ri * M[at(rr)][at(i)] / mi;
        taken[at(rr)] = true;
    }
    // Any residual left over means the liquid cannot be written in these units.
    if (largest() > 1e-6L) {
        std::string& line = channels.linebuf;
        line = "residual mol = ";
        for (int i = 1; i <= ws.ncomps; ++i) {
            if (resid[at(i)] == 0) continue;
            addfield("{", 0, line);
            addfield(ws.compnames[at(i)], 6, line);
            addreal(2, true, 8, resid[at(i)], line);
            addfield("} ", 0, line);
        }
        writeconsole(line + "\n");
        bombout("conv2wt", "couldn't make mol%", 0);
    }
    real X = 0;
    for (int i = 1; i <= ws.ncomps; ++i) X += x[at(i)];
    // A liquid whose composition sums to zero writes nothing.
    if (X == 0) return;
    real A = 0;
    for (int r = 1; r <= nrows; ++r) A += a[at(r)];
    if (A == 0) bombout("conv2wt", "sum of mol% = 0 2", 0);
    std::array<real, maxconvliqrows + 1> rowmol{}, w{}, wt{};
    real B = 0;
    // rowmol is each row's share in mol%. w is the row's mass, summed from the oxide masses of the
    // components whose names match an oxide formula. wt is the row's mass share. Example: two rows
    // at 50 mol% with masses 60 and 40 give B = 5000, so wt is 60 and 40.
    for (int r = 1; r <= nrows; ++r) {
        rowmol[at(r)] = 100 * a[at(r)] / A;
        for (int i = 1; i <= ws.ncomps; ++i) {
            for (int k = 1; k <= maxcomps; ++k) {
                if (oxides.oxideformula[at(k)] == ws.compnames[at(i)]) {
                    w[at(r)] += oxides.oxidemass[at(k)] * M[at(r)][at(i)];
                    break;
                }
            }
        }
        B += rowmol[at(r)] * w[at(r)];
    }
    if (B == 0) bombout("conv2wt", "sum of mol% = 0 3", 0);
    for (int r = 1; r <= nrows; ++r) wt[at(r)] = 100 * w[at(r)] * rowmol[at(r)] / B;

    // Three lines follow the component heads: the liquid's mol% by component, then row mol%, then
    // row wt%.
    std::string& line = channels.linebuf;
    line.assign(13, ' ');
    for (int i = 1; i <= ws.ncomps; ++i) addfield(ws.compnames[at(i)], 7, line);
    putstr(1, line, 1, chset13);
    line.assign(13, ' ');
    for (int i = 1; i <= ws.ncomps; ++i) addreal(3, true, 7, 100 * x[at(i)] / X, line);
    addfield(" ==>", 0, line);
    putstr(0, line, 1, chset13);
    line.assign(13, ' ');
    for (int r = 1; r <= nrows; ++r) addreal(2, true, 7, rowmol[at(r)], line);
    addfield(" ==>", 0, line);
    putstr(0, line, 1, chset13);
    line.assign(13, ' ');
    for (int r = 1; r <= nrows; ++r) addreal(2, true, 7, wt[at(r)], line);
    putstr(0, line, 1, chset13);
}

}  // namespace zt
