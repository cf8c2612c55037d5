/*
 * Builds the covariance matrices of the independent reactions' enthalpy terms and ln K. It inverts
 * symmetric positive-definite matrices by Cholesky factorisation, and writes the activity and
 * reaction tables that come before an average P or T. isrtable drives the sequence: it fills the
 * end-member ln a variances, prints the activities and adds the fluid terms to each reaction's ln
 * K. It then calls covreactions to fill the shared avpt state, and only after that locates each
 * reaction's line with findpositions, which carries avpt.covh and avpt.covlnk into the positions'
 * covariance. listformout reruns covreactions and writes the same quantities as bracketed lists.
 * Index 0 of every vector and matrix here is unused; reactions and end-members run from 1.
 */
#include "reactions/avptables.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "reactions/enthalpyvariance.h"
#include "reactions/reactionwriting.h"
#include "reactions/reactionsearch.h"
#include "reactions/rootfinder.h"
#include "reactions/services.h"
#include "runtime/bytes.h"
#include "runtime/channels.h"
#include "runtime/numberformat.h"
#include "runtime/units.h"
#include "script/fluid.h"
#include "script/windows.h"
#include "thermo/reactiondg.h"
#include "runtime/reporter.h"
#include "script/settings.h"
#include "thermo/workingset.h"

namespace zt {

// Filled by covreactions from isrtable and listformout; resetavpt returns every matrix and flag to
// zero.
avptstate avpt;

void resetavpt() { avpt = avptstate{}; }

// Factors a as L·Lᵀ with L lower triangular in l, inverts L by forward substitution into M, then
// forms ainv = Mᵀ·M, which is (L·Lᵀ)⁻¹. Only the lower triangles of l and m up to n are written,
// each before it is read, so the static buffers carry nothing from one call into the next.
// Example: n = 1 and a = 4 give l = 2, m = 0.5 and ainv = 0.25.
void posdefinvert(const avmatrix& a, avmatrix& ainv, int16_t n) {
    static avmatrix l, m;
    for (int i = 1; i <= n; ++i) {
        for (int j = 1; j < i; ++j) {
            real s = a[i][j];
            for (int k = 1; k < j; ++k) s -= l[i][k] * l[j][k];
            // l[j][j] is already positive here: row j was finished earlier, and its diagonal
            // passed the check below.
            l[i][j] = s / l[j][j];
        }
        real d = a[i][i];
        for (int k = 1; k < i; ++k) d -= l[i][k] * l[i][k];
        // A zero or negative pivot means a is not positive definite, and the run ends rather than
        // take its square root.
        if (d <= 0) bombout("posdefinvert", "sqrt negative", 0);
        l[i][i] = std::sqrt(d);
    }
    for (int j = 1; j <= n; ++j)
        for (int i = j; i <= n; ++i) {
            // Column j of the identity; M is lower triangular, so each column starts at its
            // diagonal and uses only rows of M already solved above row i.
            real s = i == j ? 1 : 0;
            for (int k = j; k < i; ++k) s -= l[i][k] * m[k][j];
            m[i][j] = s / l[i][i];
        }
    for (int i = 1; i <= n; ++i)
        for (int j = i; j <= n; ++j) {
            real s = 0;
            // m[k][i] is zero for k < i, and j ≥ i, so the sum can start at k = j; both triangles
            // of ainv get the value, which keeps it symmetric.
            for (int k = j; k <= n; ++k) s += m[k][i] * m[k][j];
            ainv[i][j] = ainv[j][i] = s;
        }
}

void covreactions(const emvalues& varlna, avmatrix& covh, avmatrix& covlnk, avflags& covhknown) {
    const int n = reactions.nreac;
    // The bound keeps the fixed-size matrices in range; any larger set ends the run.
    if (n > maxavreactions) bombout("covreactions", "more than 24 reactions", 0);
    // The end-members each reaction involves, so that the sums skip the zeros.
    static std::array<std::array<int16_t, maxems + 1>, maxavreactions + 1> involved;
    static std::array<int16_t, maxavreactions + 1> ninvolved;
    // Each list is built in ascending end-member order, which the variance check below depends on.
    for (int k = 1; k <= n; ++k) {
        ninvolved[k] = 0;
        for (int j = 1; j <= ws.nem; ++j)
            if (reactions.r[k][j] != 0) involved[k][++ninvolved[k]] = static_cast<int16_t>(j);
    }
    // True when the setting is 0: then every covh entry, on and off the diagonal, is the fixed
    // 0.001, and each reaction's enthalpy variance counts as known.
    const bool justrelu = settings.justrelu == 0;
    for (int k = 1; k <= n; ++k) {
        const auto& rk = reactions.r[k];
        for (int l = k; l <= n; ++l) {
            const auto& rl = reactions.r[l];
            real h = 0.001L, lnk = 0;
            if (!justrelu) {
                h = 0;
                for (int p = 1; p <= ninvolved[k]; ++p) {
                    const int i = involved[k][p];
                    for (int q = 1; q <= ninvolved[l]; ++q) {
                        const int j = involved[l][q];
                        // Sum of r_k,i·cov_ij·r_l,j over the two reactions' end-members; a zero
                        // coefficient would add nothing, so only involved ones are visited.
                        h += rk[i] * ws.covat(i, j) * rl[j];
                    }
                }
            }
            for (int p = 1; p <= ninvolved[k]; ++p) {
                const int i = involved[k][p];
                // ln a of distinct end-members are taken as independent, so only i = j
                // contributes: the sum of r_k,i·r_l,i·var(ln a_i).
                lnk += rk[i] * varlna[i] * rl[i];
            }
            // Written to both triangles, so the loop over l ≥ k fills the whole symmetric matrix.
            covh[k][l] = covh[l][k] = h;
            covlnk[k][l] = covlnk[l][k] = lnk;
        }
        covhknown[k] = justrelu;
        if (!justrelu) {
            // covh(k,k) is the variance's sum, in its order.
            const heldvariance v = reactionvariance(static_cast<int16_t>(k), covh[k][k]);
            covhknown[k] = v.known();
            // Enthalpies that cancel in the dataset give a variance of exactly zero, whatever
            // rounding the sum carries.
            if (v.exact) covh[k][k] = 0;
        }
    }
}

namespace {

// R, for the R·T·ln K term of each reaction's line.
constexpr real gasr = 0.0083144L;

// Fluid end-members take their activity from the fluid fractions, so the tables show no ln a
// uncertainty for them.
bool isfluidem(int j) { return (ws.ico2 > 0 && j == ws.ico2) || (ws.ih2o > 0 && j == ws.ih2o); }

// Where each reaction's line lies at the current point, linearised there.
struct linepositions {
    // Per reaction: x is the found P or T; a, b and c are the line's coefficients; w and u are how
    // far x moves per unit shift of the enthalpy term and of ln K; the sds are those of x, of the
    // enthalpy term and of ln K.
    avvector x{}, a{}, b{}, c{}, w{}, u{}, sdx{}, sdh{}, sdlnk{};
    std::array<bool, maxavreactions + 1> inwindow{};
    // Covariance of the positions x, built from covh and covlnk through w and u.
    avmatrix v{};
};

// For each reaction, solves delta G = 0 for P at the current T (rock calc type 0) or for T at the
// current P, and linearises there. The coefficients satisfy a + b·T + c·P + R·T·ln K = 0 at the
// found point, before b and c are zeroed within their noise. Must follow covreactions, since v
// reads avpt.covh and avpt.covlnk.
void findpositions(int n, linepositions& lp) {
    const bool avp = search.rockcalctype == 0;
    const real P = settings.pnow, T = settings.tnow;
    for (int k = 1; k <= n; ++k) {
        real x = 0, x2 = 0, dgdp1 = 0, dgdp2 = 0, dgdt1 = 0, dgdt2 = 0;
        if (avp)
            findp(static_cast<int16_t>(k), false, x, T, settings.xco2fluid, settings.xh2ofluid, x2, dgdp1, dgdp2,
                  dgdt1, dgdt2);
        else
            findt(static_cast<int16_t>(k), false, x, P, settings.xco2fluid, settings.xh2ofluid, x2, dgdp1, dgdp2,
                  dgdt1, dgdt2);
        lp.x[k] = x;
        lp.inwindow[k] = inrange(avp ? 1 : 0, x);
        real pnoise = 0, tnoise = 0;
        // Slope noise is worked out only inside the window; outside it both noises stay 0 and
        // zerowithin leaves c and b as computed.
        if (lp.inwindow[k]) dgslopenoise(static_cast<int16_t>(k), avp ? x : P, avp ? T : x, reactions.reaclnk[k], pnoise, tnoise);
        lp.c[k] = zerowithin(dgdp1, pnoise);
        // Outside the window the derivatives are 0: such a reaction has no position
        // to weigh, and its uncertainty columns stay blank.
        const real d = avp ? dgdp1 : dgdt1;
        if (!lp.inwindow[k] || d == 0) {
            lp.inwindow[k] = false;
            lp.w[k] = lp.u[k] = 0;
        } else {
            // Moving delta G by δ moves its root by -δ divided by delta G's slope along x. For
            // example, a slope of 0.5 per kbar gives w = -2: each unit up moves the root 2 kbar
            // down.
            lp.w[k] = -1 / d;
            // ln K enters delta G as R·T·ln K, so u scales w by R times the temperature, which is
            // the found one when solving for T.
            lp.u[k] = gasr * (avp ? T : x) * lp.w[k];
        }
        lp.a[k] = avp ? -T * dgdt1 - x * dgdp1 : -x * dgdt1 - P * dgdp1;
        lp.b[k] = zerowithin(dgdt1 - gasr * reactions.reaclnk[k], tnoise);
    }
    const bool justrelu = settings.justrelu == 0;
    // Var(x_k, x_l) = w_k·covh·w_l + u_k·covlnk·u_l; the enthalpy part is left out when justrelu
    // holds, so the fixed 0.001 entries add nothing.
    for (int k = 1; k <= n; ++k)
        for (int l = 1; l <= n; ++l)
            lp.v[k][l] = (justrelu ? 0 : lp.w[k] * avpt.covh[k][l] * lp.w[l]) + lp.u[k] * avpt.covlnk[k][l] * lp.u[l];
    // A reaction outside the window gets sd 0, and its columns print blank.
    for (int k = 1; k <= n; ++k) lp.sdx[k] = lp.inwindow[k] ? std::sqrt(lp.v[k][k]) : 0;
}

// A non-positive variance has no root: it is printed with its label, such as "covh(3)  ", and a
// tiny sd is returned so that the correlations, which divide by it, stay finite.
real sdordefault(const char* label, int k, real var) {
    if (var > 0) return std::sqrt(var);
    std::string line = label + wholetostr(k) + ")  ";
    addreal(6, false, 14, var, line);
    putstr(0, line, 1, 1);
    return 1e-8L;
}

// Writes the activities in blocks of at most 14 end-members (nem = 30 gives 1–14, 15–28 and
// 29–30). Each block has a row of names, one of activities and one of sd(a)/a, which is the sd of
// ln a to first order. End-members findem returns 0 for are left out of all three rows alike, so
// the columns stay aligned.
void activityblocks() {
    std::string& line = channels.linebuf;
    const int nem = ws.nem;
    for (int first = 1; first <= nem; first += 14) {
        const int last = std::min(nem, first + 13);
        line.clear();
        addfield("", 10, line);
        for (int j = first; j <= last; ++j)
            if (findem(ws.emname[j]) != 0) addname(ws.emname[j], 10, line);
        putstr(0, line, 1, 13);
        line.clear();
        addfield("a", -10, line);
        for (int j = first; j <= last; ++j) {
            if (findem(ws.emname[j]) == 0) continue;
            // Fluid end-members show their fluid fraction, not their working-set activity.
            const real a = j == ws.ico2 ? settings.xco2fluid : j == ws.ih2o ? settings.xh2ofluid : ws.emact[j];
            addreal(4, false, 10, a, line);
        }
        putstr(0, line, 1, 13);
        line.clear();
        addfield("sd(a)/a", -10, line);
        for (int j = first; j <= last; ++j) {
            if (findem(ws.emname[j]) == 0) continue;
            if (isfluidem(j))
                addfield("", 10, line);
            else
                addreal(5, true, 10, std::sqrt(reactions.emvarlna[j]), line);
        }
        putstr(0, line, 1, 13);
    }
}

// Reactions without a defined sd get blank fields, those whose sd is not known n/a.
void correlations(const std::string& heading, int n, const avmatrix& m, const avvector& sd,
                  const avflags* defined, const avflags* known) {
    std::string& line = channels.linebuf;
    putstr(1, heading, 2, 13);
    // The sds that reach the division are positive: sdordefault floors the covariance sds, an
    // unknown sdh is caught by known, and a position whose sdx is 0 is marked undefined.
    for (int k = 1; k <= n; ++k) {
        line.clear();
        for (int l = 1; l <= n; ++l) {
            // defined is tested before known, so an undefined pair prints blank even when it is
            // also not known.
            if (defined != nullptr && (!(*defined)[k] || !(*defined)[l]))
                addfield("", 9, line);
            else if (known != nullptr && (!(*known)[k] || !(*known)[l]))
                addfield(notknowntext, 9, line);
            else
                addreal(4, true, 9, m[k][l] / (sd[k] * sd[l]), line);
        }
        putstr(0, line, 1, 13);
    }
}

}  // namespace

void isrtable() {
    static linepositions lp;
    const bool avp = search.rockcalctype == 0;
    const int n = reactions.nreac;
    std::string& line = channels.linebuf;
    line.clear();
    if (settings.rockname.empty())
        line = "Activities and uncertainties at ";
    else
        line = "Activities and uncertainties for " + settings.rockname + " at ";
    // Fills reactions.emvarlna, which both the activity rows and covreactions read.
    calcvarlna();
    addreal(2, true, 0, settings.pnow, line);
    line += " kbar and T = " + wholetostr(settings.tnow - celsiustokelvin) + " " + degreebyte + "C";
    putstr(1, line, 1, 13);
    activityblocks();

    calcreaclnk();
    for (int k = 1; k <= n; ++k) {
        // Only fractions strictly between 0 and 1 add a term: a fraction of 0 has no logarithm,
        // and 1 would add ln 1 = 0.
        if (ws.ico2 > 0 && settings.xco2fluid > 0 && settings.xco2fluid < 1 && reactions.r[k][ws.ico2] != 0)
            reactions.reaclnk[k] += reactions.r[k][ws.ico2] * std::log(settings.xco2fluid);
        if (ws.ih2o > 0 && settings.xh2ofluid > 0 && settings.xh2ofluid < 1 && reactions.r[k][ws.ih2o] != 0)
            reactions.reaclnk[k] += reactions.r[k][ws.ih2o] * std::log(settings.xh2ofluid);
    }
    // Runs after the fluid terms are in reaclnk, and before findpositions, which reads the avpt
    // matrices it fills.
    covreactions(reactions.emvarlna, avpt.covh, avpt.covlnk, avpt.covhknown);
    for (int k = 1; k <= n; ++k) {
        // sdh is 0 for a reaction whose enthalpy variance is not known; its sd(a) column then
        // prints n/a.
        lp.sdh[k] = avpt.covhknown[k] ? sdordefault("covh(", k, avpt.covh[k][k]) : 0;
        lp.sdlnk[k] = sdordefault("covlnk(", k, avpt.covlnk[k][k]);
    }
    // b and the slope noise read reaclnk, so the fluid terms must already be added.
    findpositions(n, lp);

    const std::string bullets(2, bulletbyte);
    putstr(1, search.isrincomplete ? bullets + "INCOMPLETE" + bullets + " independent set of reactions"
                                      : std::string("Independent set of reactions"),
           1, 13);
    for (int k = 1; k <= n; ++k) {
        writereaction(static_cast<int16_t>(k));
        putstr(0, reactions.reactiontext[k], 1, 13);
    }
    line = "Calculations for the set of reactions";
    if (avp)
        line += " at T = " + wholetostr(settings.tnow - celsiustokelvin) + degreebyte + "C ";
    else
        line += " at P = " + realtostr(1, true, settings.pnow) + " kbar";
    fluidlabel(line);
    putstr(1, line, 1, 13);

    line.clear();
    addfield("", 4, line);
    addfield(avp ? "P" : "T", 9, line);
    addfield(avp ? "sd(P)" : "sd(T)", 9, line);
    addfield("a", 11, line);
    addfield("sd(a)", 9, line);
    addfield("b", 11, line);
    addfield("c", 10, line);
    addfield("ln_K", 10, line);
    addfield("sd(ln_K)", 10, line);
    putstr(0, line, 1, 13);
    bool notknown = false;
    for (int k = 1; k <= n; ++k) {
        const bool known = avpt.covhknown[k];
        notknown = notknown || !known;
        line.clear();
        addfield(wholetostr(k), -4, line);
        if (!lp.inwindow[k]) {
            addfield("", 18, line);
        } else if (avp) {
            addreal(2, true, 9, lp.x[k], line);
            known ? addreal(2, true, 9, lp.sdx[k], line) : addfield(notknowntext, 9, line);
        } else {
            // Positions found in T are printed in °C; their sd is a difference and needs no shift.
            addreal(1, true, 9, lp.x[k] - celsiustokelvin, line);
            known ? addreal(1, true, 9, lp.sdx[k], line) : addfield(notknowntext, 9, line);
        }
        addreal(3, true, 11, lp.a[k], line);
        // The sd(a) column is the sd of the enthalpy term a.
        known ? addreal(3, true, 9, lp.sdh[k], line) : addfield(notknowntext, 9, line);
        addreal(6, true, 11, lp.b[k], line);
        addreal(4, true, 10, lp.c[k], line);
        addreal(4, true, 10, reactions.reaclnk[k], line);
        addreal(4, true, 10, lp.sdlnk[k], line);
        putstr(0, line, 1, 13);
    }
    if (notknown) putstr(0, notknownnote, 1, 13);
    // Correlations print when printcor is 0 or the debug level is above 1; the enthalpy one prints
    // only when covh holds the dataset's covariances, not the fixed 0.001.
    if (settings.printcor == 0 || settings.debuglevel > 1) {
        if (settings.justrelu != 0)
            correlations("Correlation matrix: enthalpy of reaction", n, avpt.covh, lp.sdh, nullptr, &avpt.covhknown);
        correlations("Correlation matrix: ln K", n, avpt.covlnk, lp.sdlnk, nullptr, nullptr);
        // A position without uncertainty (justrelu and no uncertain activity) has no
        // correlation either.
        avflags defined{};
        // Reactions whose sd is not known stay defined, so their pairs print n/a rather than
        // blank.
        for (int k = 1; k <= n; ++k) defined[k] = lp.inwindow[k] && (!avpt.covhknown[k] || lp.sdx[k] > 0);
        correlations(avp ? "Correlation matrix:  calculated pressures" : "Correlation matrix:  calculated temperatures",
                     n, lp.v, lp.sdx, &defined, &avpt.covhknown);
    }
}

// Returns false at once when settings.justrelu is 0, where every variance counts as known.
// Otherwise it reports each reaction whose variance reactionvariance cannot give, then what that
// means for the average.
bool enthalpyvariancesnotknown() {
    if (settings.justrelu == 0) return false;
    bool any = false;
    for (int k = 1; k <= reactions.nreac; ++k) {
        if (reactionvariance(static_cast<int16_t>(k)).known()) continue;
        putstr(1, "** reaction " + wholetostr(k) + ": sd(a), the sd of its enthalpy, is not known: the covariances", 1, 13);
        putstr(0, "   written in the dataset cannot give it", 1, 13);
        any = true;
    }
    if (any) {
        putstr(1, "** a reaction whose uncertainty is not known cannot be weighted, so no", 1, 13);
        putstr(0, std::string("   average ") + (search.rockcalctype == 0 ? "P" : "T") +
                      " can be formed (justrelu would weigh the activities alone)",
               1, 13);
    }
    return any;
}

// Refreshes the ln a variances and avpt, then writes four lists: per end-member its name, ln a and
// sd(ln a); the coefficient matrix r; per reaction a, b, c, ln K and sd(ln K); and covh, with
// entries that are not known written as Indeterminate. Each row but the last ends in a comma, and
// the last closes the list.
void listformout() {
    const int n = reactions.nreac;
    const int nem = ws.nem;
    std::string& line = channels.linebuf;
    calcvarlna();
    covreactions(reactions.emvarlna, avpt.covh, avpt.covlnk, avpt.covhknown);
    putstr(2, "{name, lna, sdlna} = Transpose[{", 1, 64);
    for (int i = 1; i <= nem; ++i) {
        real lna = std::log(ws.emact[i]);
        // A fluid fraction of 0 has no logarithm: the end-member's activity stands.
        if (i == ws.ico2 && settings.xco2fluid > 0) lna = std::log(settings.xco2fluid);
        if (i == ws.ih2o && settings.xh2ofluid > 0) lna = std::log(settings.xh2ofluid);
        line = "  {";
        addfield(ws.emname[i], 6, line);
        line += ", ";
        addreal(6, true, 10, lna, line);
        line += ", ";
        // Fluid end-members are written with sd 0.
        addreal(6, true, 10, isfluidem(i) ? 0 : std::sqrt(reactions.emvarlna[i]), line);
        if (i < nem)
            putstr(0, line + "},", 1, 64);
        else
            putstr(0, line + "}}];", 2, 64);
    }
    putstr(0, "r = {", 1, 64);
    for (int k = 1; k <= n; ++k) {
        line = "  {";
        for (int j = 1; j <= nem; ++j) {
            if (j > 1) line += ", ";
            addwhole(3, line, reactions.r[k][j]);
        }
        putstr(0, line + (k < n ? "}," : "}};"), 1, 64);
    }
    putstr(1, "{a, b, c, lnK, sdlnK} = Transpose[{", 1, 64);
    for (int k = 1; k <= n; ++k) {
        // a, b and c come from linearising at the current P, T and fluid, with reaclnk as it
        // stands.
        const dglinear plane = dglinearised(static_cast<int16_t>(k), settings.pnow, settings.tnow,
                                            settings.xco2fluid, settings.xh2ofluid, reactions.reaclnk[k]);
        line = "  {";
        addreal(2, true, 7, plane.a, line);
        line += ", ";
        addreal(5, true, 9, plane.b, line);
        line += ", ";
        addreal(3, true, 8, plane.c, line);
        line += ", ";
        addreal(4, true, 9, reactions.reaclnk[k], line);
        line += ", ";
        addreal(4, true, 9, std::sqrt(avpt.covlnk[k][k]), line);
        if (k < n)
            putstr(0, line + "},", 1, 64);
        else
            putstr(0, line + "}}];", 2, 64);
    }
    putstr(0, "covh = {", 1, 64);
    // An entry is written only when both reactions' enthalpy variances are known.
    for (int k = 1; k <= n; ++k) {
        line = "  {";
        for (int l = 1; l <= n; ++l) {
            if (l > 1) line += ", ";
            // The symbolic tools' own word for a value that is not known.
            if (avpt.covhknown[k] && avpt.covhknown[l])
                addreal(4, true, 10, avpt.covh[k][l], line);
            else
                addfield("Indeterminate", 10, line);
        }
        putstr(0, line + (k < n ? "}," : "}};"), 1, 64);
    }
}

}  // namespace zt
