// The printed form of the intersections: headings, each point with its bundle of
// reactions, and its coordinates with their uncertainties.
#include <array>
#include <cctype>
#include <cmath>
#include <limits>

#include "reactions/enthalpyvariance.h"
#include "reactions/intersections.h"
#include "reactions/mode3state.h"
#include "reactions/reactionsearch.h"
#include "reactions/reactiontable.h"
#include "reactions/reactionwriting.h"
#include "reactions/rootfinder.h"
#include "reactions/services.h"
#include "runtime/bytes.h"
#include "runtime/channels.h"
#include "runtime/numberformat.h"
#include "runtime/numberread.h"
#include "runtime/reporter.h"
#include "runtime/units.h"
#include "script/fluid.h"
#include "script/resultformat.h"
#include "script/settings.h"
#include "script/windows.h"
#include "thermo/reactiondg.h"
#include "thermo/workingset.h"

namespace zt {

namespace {

constexpr wordset chset13 = 13;
// R, squared with T below to carry ln a variances into delta G.
constexpr real gasconstant = 0.0083144L;
// Slope given to a line that does not move along the side columns' variable: it sorts after every
// real slope and prints as the degree character.
constexpr real flat = 1e20L;
// Room for the reactions of one intersection's bundle, indexed from 1.
constexpr int maxbundle = 28;

size_t at(int i) { return static_cast<size_t>(i); }

std::string degc() { return std::string(1, degreebyte) + "C"; }

std::string decimals(real v) { return decimalstostr(decimalsneeded(v), v); }

// Heading tails for a fixed T, in °C, and a fixed P, in kbar.
std::string tfixedline() { return " : T = " + wholetostr(settings.tnow - celsiustokelvin) + degc(); }
std::string pfixedline() { return " : P = " + realtostr(1, true, settings.pnow) + " kbar"; }

// Swaps the axis end-member's name for its label while a point is printed.
struct axisname {
    str22 saved;
    axisname() {
        if (ws.ilna > 0) {
            saved = ws.emname[at(ws.ilna)];
            ws.emname[at(ws.ilna)] = settings.lnalabels[1];
        }
    }
    // Runs on every exit from the holder's scope, so the working set gets its name back.
    ~axisname() {
        if (ws.ilna > 0) ws.emname[at(ws.ilna)] = saved;
    }
};

// One stable point's reactions, each with its slope, the bundle end-members it lacks (absent,
// counted in nabs and named in label), and order, the reactions sorted by slope. order[0] and
// order[m+1] repeat the last and first entries, so that neighbours wrap round.
struct bundle {
    int m = 0;
    std::array<int16_t, maxbundle + 1> reacs{};
    std::array<real, maxbundle + 1> slope{};
    std::array<int16_t, maxbundle + 1> nabs{};
    std::array<std::string, maxbundle + 1> label;
    std::array<std::array<bool, maxems + 1>, maxbundle + 1> absent{};
    std::array<int, maxbundle + 2> order{};
};
// Shared by printintersection, which loads the reactions, and printbundle, which fills the rest.
bundle bnd;

// A line along which delta G does not change with the side columns' variable (a line of
// constant P in P-T) is level; turnreaction put its products on its low side, as on the
// high-T side of a line that rises by less than any slope shows, and it is read as one.
const real levelslope = std::numeric_limits<real>::min();

// The slope of one reaction line at the point, along the running variable; s: the signs
// of the reaction's delta G there (turnreaction's).
real slopeat(int16_t r, const dgsigns& s, real P, real T, real x, real y, real loga, real B) {
    const reaction& nu = reactions.r[at(r)];
    const int mode = settings.diagrammode;
    // P-T mode gives the slope -(dG/dT)/(dG/dP): dgdt = -0.02 and dgdp = 1 give 0.02. With no P
    // dependence (sy = 0) the slope is flat, and with no T dependence it is level.
    if (mode == 0) {
        if (s.sy == 0) return flat;
        return s.sx == 0 ? levelslope : -s.dgdt / s.dgdp;
    }
    if (s.sx == 0) return levelslope;
    real step = axisstep;
    real y1 = B, y2 = B, other;
    // In the x(CO2) modes, a reaction without H2O or CO2 does not move with x and is flat.
    // Otherwise its roots at x and at x + step, with the other fraction lowered by step, give the
    // change in x per unit of the other axis.
    if (mode == 1 || mode == 2) {
        const bool fluid = (ws.ih2o > 0 && nu[at(ws.ih2o)] != 0) || (ws.ico2 > 0 && nu[at(ws.ico2)] != 0);
        if (!fluid) return flat;
        step = xco2step(x);
        calcroots(r, true, P, T, x, y, y1, other);
        calcroots(r, true, P, T, x + step, y - step, y2, other);
    } else {
        if (ws.ilna == 0 || nu[at(ws.ilna)] == 0) return flat;
        setaxisvalue(loga);
        calcroots(r, true, P, T, x, y, y1, other);
        setaxisvalue(loga + step);
        calcroots(r, true, P, T, x, y, y2, other);
        setaxisvalue(loga);
    }
    // Equal roots: the step does not move the line, so its slope is taken as flat.
    if (y1 == y2) return flat;
    // A root above flat is taken as no line and given slope 0.
    if (y1 > flat || y2 > flat) return 0;
    return step / (y2 - y1);
}

// Fills the bundle's slopes and absent lists, and prints the column heading for the diagram mode.
// It then sorts the reactions by slope, and for each writes its text, its absent label, the side
// of the point it is stable on, and its slope.
void printbundle(const intersectionpoint& p, const std::array<bool, maxems + 1>& present) {
    real P, T, x, y, loga = 0;
    setiptx(P, T, x, y, loga, p.A, p.B);
    if (settings.diagrammode >= 3) setaxisvalue(loga);
    for (int k = 1; k <= bnd.m; ++k) {
        const int16_t r = bnd.reacs[at(k)];
        const dgsigns s = turnreaction(r, P, T, x, y, loga, 0);
        // Set again after turnreaction, so that slopeat starts from the point's own axis value.
        if (settings.diagrammode >= 3) setaxisvalue(loga);
        bnd.slope[at(k)] = slopeat(r, s, P, T, x, y, loga, p.B);
        bnd.nabs[at(k)] = 0;
        bnd.label[at(k)] = "[";
        for (int e = 1; e <= ws.nrems; ++e) {
            // Absent means used by some reaction of the bundle but not by this one; end-members in
            // excess, above nrems, are never listed.
            bnd.absent[at(k)][at(e)] = present[at(e)] && reactions.r[at(r)][at(e)] == 0;
            if (!bnd.absent[at(k)][at(e)]) continue;
            if (bnd.nabs[at(k)]++ > 0) bnd.label[at(k)] += ",";
            bnd.label[at(k)] += ws.emname[at(e)];
        }
        bnd.label[at(k)] += "]";
    }
    static const char* const heads[5][3] = {{"low T", "high T", "dp/dt"},
                                            {"low P", "high P", "dx/dp"},
                                            {"low T", "high T", "dx/dt"},
                                            {"low P", "high P", "dlna/dp"},
                                            {"low T", "high T", "dlna/dt"}};
    // Guards the index into heads.
    if (settings.diagrammode < 0 || settings.diagrammode > 4) bombout("printheader", "unknown diagrammode", 1);
    std::string line(66, ' ');
    for (const char* h : heads[settings.diagrammode]) addfield(h, 10, line);
    putstr(0, line, 1, chset13);

    std::array<bool, maxbundle + 1> taken{};
    // Selection sort by ascending slope, where a strict < keeps equal slopes in reaction order.
    // Starting at 1e30 lets flat (1e20) be picked; the fallback takes the first unsorted reaction
    // when none is below that, as with a NaN slope.
    for (int i = 1; i <= bnd.m; ++i) {
        real least = 1e30L;
        int pick = 0;
        for (int k = 1; k <= bnd.m; ++k)
            if (!taken[at(k)] && bnd.slope[at(k)] < least) {
                least = bnd.slope[at(k)];
                pick = k;
            }
        if (pick == 0)
            for (int k = 1; k <= bnd.m && pick == 0; ++k)
                if (!taken[at(k)]) pick = k;
        taken[at(pick)] = true;
        bnd.order[at(i)] = pick;
    }
    // Wrap-around, so the first and last reactions also have a neighbour on each side.
    bnd.order[0] = bnd.order[at(bnd.m)];
    bnd.order[at(bnd.m + 1)] = bnd.order[1];
    for (int i = 1; i <= bnd.m; ++i) {
        const int k = bnd.order[at(i)];
        // A reaction with a negative slope is compared with the one before it in slope order, any
        // other with the one after. lowside holds when that neighbour has the same sign and a
        // smaller magnitude.
        const int nb = bnd.slope[at(k)] < 0 ? bnd.order[at(i - 1)] : bnd.order[at(i + 1)];
        const real sk = bnd.slope[at(k)], sn = bnd.slope[at(nb)];
        const bool lowside = (sn > 0 && sn < sk) || (sn < 0 && sn > sk);
        int count = 0;
        const reaction& nbrow = reactions.r[at(bnd.reacs[at(nb)])];
        // Counts this reaction's absent end-members that have a negative coefficient in the
        // neighbour when lowside, and a positive one otherwise.
        for (int e = 1; e <= ws.nrems; ++e)
            if (bnd.absent[at(k)][at(e)] && (lowside ? nbrow[at(e)] < 0 : nbrow[at(e)] > 0)) ++count;
        line.clear();
        addfield(stripdigits(reactions.reactiontext[at(bnd.reacs[at(k)])]), -50, line);
        addfield(bnd.label[at(k)], 16, line);
        // If any matched, the reaction is stable on the low side, and on the high side too unless
        // every absent end-member matched (nabs = 2, count = 2 gives low only). If none matched,
        // it is stable on the high side only.
        if (count > 0) {
            addfield("stable", 10, line);
            addfield(count == bnd.nabs[at(k)] ? "" : "stable", 10, line);
        } else {
            addfield("", 10, line);
            addfield("stable", 10, line);
        }
        // Level slopes (below 1e-10) print 0, and flat ones (above 1e19) print the degree
        // character.
        if (std::fabs(sk) < 1e-10L)
            addfield("0", 10, line);
        else if (std::fabs(sk) > 1e19L)
            addfield(std::string(1, degreebyte), 10, line);
        else
            addreal(3, false, 10, sk, line);
        putstr(0, line, i == bnd.m ? 2 : 1, chset13);
    }
}

// dG/dP (V) and dG/dT (S) of two reactions at a point, with the most their difference
// quotients' roundings may move them (dV, dS); a change that is no more is 0.
struct pointslopes {
    // Entries 1 and 2 belong to the two reactions; 0 is unused.
    real V[3] = {}, S[3] = {}, dV[3] = {}, dS[3] = {};
};

// Takes V[q] and S[q] for reaction r from its T root at P, or from its P root at T when the T root
// falls outside the window. A derivative the sign check finds absent is set to exactly 0, and dV
// and dS get their bounds from the sign check's size.
void slopesat(int16_t r, real P, real T, real x, real y, pointslopes& d, int q) {
    real t = T, t2, d2p, d2t;
    findt(r, true, t, P, x, y, t2, d.V[q], d2p, d.S[q], d2t);
    // A line of constant P has no root in T: take its derivatives at its P root.
    if (!inrange(0, t)) {
        real p = P, p2;
        findp(r, true, p, T, x, y, p2, d.V[q], d2p, d.S[q], d2t);
    }
    const dgsigns s = dgsignsat(r, P, T, x, y, 0);
    if (s.sy == 0) d.V[q] = 0;
    if (s.sx == 0) d.S[q] = 0;
    dgslopenoise(s.size, 0, d.dV[q], d.dS[q]);
}

}  // namespace

// Drops digits except in the first four characters and those right after H or O, so coefficients
// go while H2O and CO2 keep theirs: "12) 3an + CO2" becomes "12) an + CO2".
std::string stripdigits(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool digit = std::isdigit(static_cast<unsigned char>(c)) != 0;
        if (digit && i >= 4 && !(text[i - 1] == 'H' || text[i - 1] == 'O')) continue;
        out += c;
    }
    return out;
}

// Clears notknownnoted, so that the listing it heads shows the n/a note at most once. It then
// writes the title for the diagram mode, the window line (the computed variable's range, then the
// range of T, x(CO2) or the activity), and any end-members in excess.
void intersectionheadings() {
    m3.notknownnoted = false;
    const bool rock = !settings.rockname.empty();
    const std::string forrock = rock ? " for " + settings.rockname : std::string();
    std::string line;
    const str22& label = settings.lnalabels[1];
    switch (settings.diagrammode) {
        case 0:
            line = "P-T of intersections" + forrock;
            fluidlabel(line);
            break;
        case 1: line = "P-x(CO2)  of intersections" + forrock + tfixedline(); break;
        case 2: line = "T-x(CO2)  of intersections" + forrock + pfixedline(); break;
        // Without a rock name, a single space comes before the fixed-T text.
        case 3: line = "P-x(" + label + ")  of intersections" + (rock ? forrock : std::string(" ")) + tfixedline(); break;
        case 4: line = "T-a(" + label + ")  of intersections" + forrock + pfixedline(); break;
        default: bombout("intersections", "unknown diagrammode", 1);
    }
    putstr(1, line, 1, chset13);
    const auto& pr = settings.calcprange;
    const auto& tr = settings.calctrange;
    const bool pcalc = settings.diagrammode == 0 || settings.diagrammode == 1 || settings.diagrammode == 3;
    if (pcalc)
        line = "window : P " + realtostr(1, true, pr[1]) + " <-> " + realtostr(1, true, pr[2]) + " kbars; ";
    else
        line = "window : T " + wholetostr(tr[1] - celsiustokelvin) + " <-> " + wholetostr(tr[2] - celsiustokelvin) + degc() + "; ";
    if (settings.diagrammode == 0) {
        line += "T " + wholetostr(tr[1] - celsiustokelvin) + " <-> " + wholetostr(tr[2] - celsiustokelvin) + degc();
    } else if (settings.diagrammode <= 2) {
        line += "x(CO2) " + decimals(settings.xco2window[1]) + " <-> " + decimals(settings.xco2window[2]);
    } else {
        // setloga 0 labels the axis as log a, any other value as ln a.
        line += std::string(settings.setloga == 0 ? "log a(" : "ln a(") + label + ") " +
                decimals(settings.logawindow[1]) + " <-> " + decimals(settings.logawindow[2]);
    }
    putstr(0, line, 1, chset13);
    if (ws.nexcess > 0) {
        line = "in excess : ";
        for (int e = ws.nrems + 1; e <= ws.nem; ++e) line += ws.emname[at(e)] + " ";
        putstr(0, line, 1, chset13);
    }
}

// Loads the bundle of the point's group p.g and marks every end-member its reactions use. It
// writes the heading: stable or metastable, the end-members present, the excess ones in
// parentheses and the missing ones after " or [". Only stable points get the bundle table.
void printintersection(const intersectionpoint& p) {
    // Held for the whole call, so every name printed, printbundle's included, shows the axis
    // label.
    axisname swap;
    bnd.m = search.ninvreac[at(p.g)];
    std::array<bool, maxems + 1> present{};
    for (int k = 1; k <= bnd.m; ++k) {
        bnd.reacs[at(k)] = search.invreactions[at(p.g)][at(k)];
        for (int e = 1; e <= ws.nem; ++e)
            if (reactions.r[at(bnd.reacs[at(k)])][at(e)] != 0) present[at(e)] = true;
    }
    putstr(0, std::string(58, '-'), 1, chset13);
    std::string line = p.stable ? "# stable intersection " : "metastable intersection ";
    line += wholetostr(p.g) + " involving ";
    bool firstname = true;
    std::string missing;
    for (int e = 1; e <= ws.nrems; ++e) {
        if (present[at(e)]) {
            line += (firstname ? "" : " ") + ws.emname[at(e)];
            firstname = false;
        } else {
            missing += (missing.empty() ? "" : ",") + ws.emname[at(e)];
        }
    }
    if (ws.nexcess > 0) {
        line += " + (";
        for (int e = ws.nrems + 1; e <= ws.nem; ++e) line += (e > ws.nrems + 1 ? " " : "") + ws.emname[at(e)];
        line += ")";
    }
    if (!missing.empty()) {
        addfield(" or [", 6, line);
        line += missing + "]";
    }
    putstr(0, line, 1, chset13);
    // The axis end-member is taken off the present list, so it never shows as absent in a
    // reaction's label.
    if (settings.diagrammode >= 3 && ws.ilna > 0) present[at(ws.ilna)] = false;
    if (p.stable) printbundle(p, present);
}

// Writes the point's coordinates for the diagram mode. Only P-T mode carries uncertainties, from
// intersectionptx, and any that are not known print n/a.
void printcoordinates(const intersectionpoint& p) {
    real P, T, x, y, loga = 0;
    setiptx(P, T, x, y, loga, p.A, p.B);
    std::string line = "P = ";
    bool notknown = false;
    switch (settings.diagrammode) {
        case 0: {
            real sdp, sdt, cor;
            bool pknown, tknown;
            intersectionptx(p.r1, p.r2, p.A, p.B, sdp, sdt, cor, pknown, tknown);
            fmtP(0, line, P);
            // sd(P) has one decimal and sd(T) is whole degrees; the correlation needs both to be
            // known.
            line += " kbar (sd = " + (pknown ? realtostr(1, true, sdp) : notknowntext) + "), T = ";
            fmtT(0, line, T - celsiustokelvin);
            line += " " + degc() + " (sd = " + (tknown ? wholetostr(sdt) : notknowntext) + "), (cor = " +
                    (pknown && tknown ? realtostr(3, true, cor) : notknowntext) + ")";
            notknown = !pknown || !tknown;
            break;
        }
        case 1:
            fmtP(0, line, P);
            line += " kbar, x(CO2) = " + realtostr(3, false, x);
            break;
        case 2:
            line = "T = ";
            fmtT(0, line, T - celsiustokelvin);
            line += " " + degc() + " , x(CO2) = " + realtostr(3, false, x);
            break;
        case 3:
            fmtP(0, line, P);
            line += std::string(settings.setloga == 0 ? "kbar ,log a(" : "kbar ,ln a(") + settings.lnalabels[1] +
                    ") = " + realtostr(2, true, loga);
            break;
        case 4:
            line = "T = ";
            fmtT(0, line, T - celsiustokelvin);
            line += " " + degc() + std::string(settings.setloga == 0 ? ",log a(" : ",ln a(") + settings.lnalabels[1] +
                    ") = " + realtostr(2, true, loga);
            break;
        default: bombout("intersectionptx", "unknown diagrammode", 1);
    }
    putstr(0, line, 1, chset13);
    // Once per listing: the points of one listing share their reactions' covariances.
    if (notknown && !m3.notknownnoted) {
        putstr(0, notknownnote, 1, chset13);
        m3.notknownnoted = true;
    }
}

// In P-T mode, carries the two reactions' enthalpy covariance (Ma) and ln a variances (Ml,
// end-members independent) through the point's linear response to shifts of their constant terms.
// This gives sd(P), sd(T) and their correlation. Other modes return at once with both flags true
// and the outputs unset.
void intersectionptx(int16_t r1, int16_t r2, real A, real B, real& sdP, real& sdT, real& cor, bool& pknown,
                     bool& tknown) {
    pknown = tknown = true;
    if (settings.diagrammode != 0) return;
    real P, T, x, y, loga = 0;
    setiptx(P, T, x, y, loga, A, B);
    const int16_t rs[3] = {0, r1, r2};
    pointslopes d;
    for (int q = 1; q <= 2; ++q) slopesat(rs[q], P, T, x, y, d, q);
    // Fills emvarlna before Ml reads it.
    calcvarlna();
    real Ma[3][3] = {}, Ml[3][3] = {};
    for (int p = 1; p <= 2; ++p)
        for (int q = 1; q <= 2; ++q)
            for (int e = 1; e <= ws.nem; ++e) {
                const int16_t a = reactions.r[at(rs[p])][at(e)];
                if (a == 0) continue;
                Ml[p][q] += real(a) * reactions.r[at(rs[q])][at(e)] * reactions.emvarlna[at(e)];
                // Ma[p][q] sums r_p,e·cov_ef·r_q,f; Ml takes only e = f, since ln a of distinct
                // end-members are independent.
                for (int f = 1; f <= ws.nem; ++f) {
                    const int16_t b = reactions.r[at(rs[q])][at(f)];
                    if (b != 0) Ma[p][q] += real(a) * ws.covat(e, f) * b;
                }
            }
    // Shifts dP, dT of the point for shifts c1, c2 of the two reactions' constant terms:
    // V1 dP + S1 dT = -c1, V2 dP + S2 dT = -c2, solved directly, so that a line of
    // constant P (S = 0) or constant T (V = 0) needs no division by it.
    const real* V = d.V;
    const real* S = d.S;
    const real det = V[1] * S[2] - V[2] * S[1];
    // Rows of the inverse of [[V1, S1], [V2, S2]], negated for -c. For example, V1 = 1, S1 = 0, V2
    // = 0 and S2 = 1 give det = 1, gP = (-1, 0) and gT = (0, -1), so P moves only with reaction 1.
    const real gP[3] = {0, -S[2] / det, S[1] / det};
    const real gT[3] = {0, V[2] / det, -V[1] / det};
    // Their relative error, from that of the difference quotients they are made of.
    const real ddet = std::fabs(S[2]) * d.dV[1] + std::fabs(V[1]) * d.dS[2] + std::fabs(S[1]) * d.dV[2] +
                      std::fabs(V[2]) * d.dS[1];
    // Relative error of a g built from u over det: that of det plus each nonzero u's own; gP is
    // made from S, gT from V.
    auto relative = [&](const real* u, const real* du) {
        real r = std::fabs(ddet / det);
        for (int q = 1; q <= 2; ++q)
            if (u[q] != 0) r += du[q] / std::fabs(u[q]);
        return r;
    };
    const heldvariance hp = combinationvariance(r1, gP[1], r2, gP[2], relative(S, d.dS));
    const heldvariance ht = combinationvariance(r1, gT[1], r2, gT[2], relative(V, d.dV));
    pknown = hp.known();
    tknown = ht.known();
    // Enthalpies that cancel in a combination give it no variance, and no covariance.
    const real rt2 = (gasconstant * T) * (gasconstant * T);
    // A shift δ in ln a moves a reaction's constant by R·T·δ, so Ml enters with (RT)². The form
    // sums u·(Ma + (RT)²·Ml)·v, leaving out Ma when the enthalpies cancel.
    auto form = [&](const real* u, const real* v, bool cancels) {
        real s = 0;
        for (int p = 1; p <= 2; ++p)
            for (int q = 1; q <= 2; ++q) s += u[p] * ((cancels ? 0 : Ma[p][q]) + rt2 * Ml[p][q]) * v[q];
        return s;
    };
    const real varp = form(gP, gP, hp.exact), vart = form(gT, gT, ht.exact);
    // The covariance drops the enthalpy part if either combination cancels.
    const real covpt = form(gP, gT, hp.exact || ht.exact);
    sdP = pknown ? std::sqrt(varp) : 0;
    sdT = tknown ? std::sqrt(vart) : 0;
    // The correlation is 0 when either sd is 0 or not known.
    cor = sdP > 0 && sdT > 0 ? covpt / (sdP * sdT) : 0;
}

}  // namespace zt
