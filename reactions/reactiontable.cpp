/*
 * Prints the mode-3 table of each reaction's calculated P or T (chosen by settings.calcvariable)
 * against a list of running values, with the uncertainty of one chosen column. ptxtable prints the
 * reaction texts, then the linearised thermodynamics when ws.ilna is 0, then a range line, an
 * uncertainty line and a column header. For each reaction it finds up to two roots per running
 * value inside a temporarily enlarged window and stores them in m3.linelow and m3.linehigh. It
 * then puts the smaller root in the low row where both exist and prints a low row and a high row.
 * Each row ends in uncertainty fields taken at the in-window column nearest the start column.
 */
#include "reactions/reactiontable.h"

#include <algorithm>
#include <cmath>

#include "reactions/enthalpyvariance.h"
#include "reactions/mode3state.h"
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

// Channel set passed to every putstr of the table.
constexpr wordset chset13 = 13;
// Bound for ptxtable's root tests: a high root below -found counts as no second root, and a low
// root above found is never swapped.
constexpr real found = 1e10L;

// Arrays here are indexed from 1, sized one larger than their maximum count.
size_t at(int i) { return static_cast<size_t>(i); }

std::string degc() { return std::string(1, degreebyte) + "C"; }

// 1 means T is calculated and 0 means P; any other value stops the run through bombout.
bool tcalculated() {
    if (settings.calcvariable != 0 && settings.calcvariable != 1) bombout("ptxtable", "unknown calcvariable", 1);
    return settings.calcvariable == 1;
}

// Decimals beyond a column's base width. For example, tdecimals 2 gives 2 - 2 + 1 = 1, tdecimals 0
// gives 0 - 2 + 0 = -2, and pdecimals 3 gives 0.
int16_t extradecimals(int32_t variable) {
    switch (variable) {
        case 0: return static_cast<int16_t>(settings.pdecimals - 3);
        case 1: return static_cast<int16_t>(settings.tdecimals - 2 + (settings.tdecimals != 0 ? 1 : 0));
        case 2: return static_cast<int16_t>(settings.xco2decimals - 2);
        case 3: return settings.lnadecimals;
        default: bombout("ptxtable", "othervariable", 1);
    }
}

// A calculated value in its column: T printed in degrees C.
void addcalculated(real v, int16_t w, std::string& line) {
    // T is held in kelvin and printed in degrees C by subtracting celsiustokelvin.
    if (tcalculated())
        fmtT(w, line, v - celsiustokelvin);
    else
        fmtP(w, line, v);
}

// Prints, for each reaction, a, b and c of delta G linearised at the current P, T and fluid, with
// sd(a), ln K and sd(ln K). ln K is shifted by nu ln x for each fluid end-member present.
void thermodynamics() {
    putstr(1, "Thermodynamics of reactions (0 = a + bT + cP + RT ln K)", 1, chset13);
    const real x = settings.xco2fluid, y = settings.xh2ofluid;
    std::string line = "linearised at T = " + wholetostr(settings.tnow - celsiustokelvin) + ", P = " +
                       realtostr(1, true, settings.pnow);
    if (ws.ico2 > 0 && x > 0) {
        line += ", x(CO2) = " + realtostr(3, true, x);
        // x(H2O) is shown on its own only when it is not just 1 - x(CO2) to within 0.001; with
        // x(CO2) 0.3 and x(H2O) 0.7 it is left out.
        if (ws.ih2o > 0 && y > 0 && std::fabs(y + x - 1) > 0.001L) line += ", x(H2O) = " + realtostr(3, true, y);
    } else if (ws.ih2o > 0 && y > 0) {
        line += ", x(H2O) = " + realtostr(3, true, y);
    }
    putstr(0, line, 1, chset13);
    putstr(0, "(a, b and c includes fluid fugacities; ln K includes x(CO2), x(H2O))", 2, chset13);
    line = "    ";
    addfield("a", 10, line);
    addfield("sd(a)", 8, line);
    addfield("b", 11, line);
    addfield("c", 11, line);
    addfield("ln_K", 9, line);
    addfield("sd(ln_K)", 9, line);
    putstr(0, line, 1, chset13);
    // Refreshes reactions.reaclnk, which the loop below reads.
    calcreaclnk();
    calcvarlna();
    bool notknown = false;
    for (int16_t i = 1; i <= reactions.nreac; ++i) {
        const reaction& nu = reactions.r[at(i)];
        const real varlnk = reactionlnavariance(i);
        const heldvariance vara = reactionvariance(i);
        real lnk = reactions.reaclnk[at(i)];
        // The fluid term is added only for 0 < x < 1: at x = 1 the log is 0, and at x = 0 it is
        // undefined.
        if (ws.ico2 > 0 && nu[at(ws.ico2)] != 0 && x > 0 && x < 1) lnk += nu[at(ws.ico2)] * std::log(x);
        if (ws.ih2o > 0 && nu[at(ws.ih2o)] != 0 && y > 0 && y < 1) lnk += nu[at(ws.ih2o)] * std::log(y);
        const dglinear plane = dglinearised(i, settings.pnow, settings.tnow, x, y, lnk);
        line.clear();
        addfield(wholetostr(i), -4, line);
        addreal(3, true, 10, plane.a, line);
        if (vara.known()) {
            addreal(2, true, 8, std::sqrt(vara.value), line);
        } else {
            // An unknown variance prints notknowntext and makes the table end with notknownnote.
            addfield(notknowntext, 8, line);
            notknown = true;
        }
        addreal(6, true, 11, plane.b, line);
        addreal(5, true, 11, plane.c, line);
        addreal(3, true, 9, lnk, line);
        // Only a positive variance is square-rooted; zero or a negative value is printed as it
        // stands.
        addreal(3, true, 9, varlnk > 0 ? std::sqrt(varlnk) : varlnk, line);
        putstr(0, line, 1, chset13);
    }
    if (notknown) putstr(0, notknownnote, 1, chset13);
}

// States the window of the calculated variable (degrees C for T, kbar for P) and what the diagram
// mode holds: the fluid in mode 0, T in modes 1 and 3, P in modes 2 and 4.
void rangeline() {
    const bool t = tcalculated();
    std::string line;
    if (!settings.rockname.empty())
        line = std::string(t ? "Temperatures for " : "Pressures for ") + settings.rockname;
    else
        line = t ? "Temperatures" : "Prsessures";
    line += " in the range ";
    if (t)
        line += wholetostr(settings.calctrange[1] - celsiustokelvin) + " <-> " + wholetostr(settings.calctrange[2] - celsiustokelvin) +
                degc() + ";  ";
    else
        line += realtostr(1, true, settings.calcprange[1]) + " <-> " + realtostr(1, true, settings.calcprange[2]) +
                "kbar;  ";
    switch (settings.diagrammode) {
        case 0: fluidlabel(line); break;
        case 1:
        case 3: line += "for T = " + wholetostr(settings.tnow - celsiustokelvin) + degc(); break;
        case 2:
        case 4: line += "for P = " + realtostr(1, true, settings.pnow) + " kbar"; break;
        default: bombout("ptxtable", "unknown diagrammode", 1);
    }
    putstr(1, line, 1, chset13);
}

// Midpoint of a window's entries 1 and 2; for example, 0.2 and 0.4 give 0.3.
real middle(const std::array<real, 3>& w) { return (w[1] + w[2]) / 2; }

// Names where the sd columns are evaluated, by the running variable: the current T (1) or P (0),
// or the window midpoint for x(CO2) (2) or the activity axis (3).
void uncertaintyline() {
    std::string line;
    switch (settings.othervariable) {
        case 1: line = "uncertainties at " + wholetostr(settings.tnow - celsiustokelvin) + degc() + " "; break;
        case 0: line = "uncertainties at " + realtostr(1, true, settings.pnow) + " kbars "; break;
        case 2: {
            const real m = middle(settings.xco2window);
            line = "uncertainties at or near x(CO2) = " + decimalstostr(decimalsneeded(m), m);
            break;
        }
        case 3: {
            const real m = middle(settings.logawindow);
            line = std::string(settings.setloga == 0 ? "uncertainties at or near log a("
                                                     : "uncertainties at or near ln a(") +
                   settings.lnalabels[1] + ") " + decimalstostr(decimalsneeded(m), m);
            break;
        }
        default: bombout("ptxtable", "othervariable", 1);
    }
    putstr(0, line, 1, chset13);
}

// Only the columns printedcolumn keeps get headers. A P or T running variable gives both sdT and
// sdP, while x(CO2) or an activity gives only the sd of the calculated variable.
void columnheader(const std::array<real, maxlist + 1>& list, int16_t n, int16_t w) {
    std::string line;
    const bool t = tcalculated();
    switch (settings.othervariable) {
        case 1:
            addfield("P(kbar)", -6, line);
            for (int16_t j = 1; j <= n; ++j)
                if (printedcolumn(j, n)) fmtT(w, line, list[at(j)] - celsiustokelvin);
            addfield("sdT", w, line);
            addfield("sdP", w, line);
            break;
        case 0:
            addfield("T" + degc(), -6, line);
            for (int16_t j = 1; j <= n; ++j)
                if (printedcolumn(j, n)) fmtP(w, line, list[at(j)]);
            addfield("sdT", w, line);
            addfield("sdP", w, line);
            break;
        case 2:
            addfield("x(CO2)", 0, line);
            for (int16_t j = 1; j <= n; ++j)
                if (printedcolumn(j, n)) fmtvar(0, w, line, list[at(j)]);
            addfield(t ? "sdT" : "sdP", w, line);
            break;
        case 3:
            addfield(settings.setloga == 0 ? "log a" : "ln a", 0, line);
            for (int16_t j = 1; j <= n; ++j)
                if (printedcolumn(j, n)) addreal(decimalsneeded(list[at(j)]), true, w, list[at(j)], line);
            addfield(t ? "sdT" : "sdP", w, line);
            break;
        default: bombout("ptxtable", "othervariable", 1);
    }
    putstr(1, line, 2, chset13);
}

// Finds the first column whose value reaches the target: the current T or P when that is the
// running variable, else the middle list entry. It falls back to n. With list 400, 450, 500 and
// tnow 430, this returns 2.
int16_t startcolumn(const std::array<real, maxlist + 1>& list, int16_t n) {
    real target;
    if (settings.othervariable == 1)
        target = settings.tnow;
    else if (settings.othervariable == 0)
        target = settings.pnow;
    else
        target = list[at(n == 1 ? 1 : n / 2)];
    for (int16_t j = 1; j <= n; ++j)
        if (list[at(j)] >= target) return j;
    return n;
}

// The column nearest j0 whose value lies in the window, the upper on a tie; 0 when none.
int16_t uncertaintycolumn(const std::array<real, maxlist + 1>& values, int16_t j0, int16_t n) {
    // Example: with j0 = 5 and in-window values at 3 and 6, the distances are 2 and 1, so this
    // returns 6; with values at 4 and 6 (a tie) it also returns 6.
    if (inrange(m3.calcrangetype, values[at(j0)])) return j0;
    int16_t below = 0, above = 0;
    for (int16_t j = static_cast<int16_t>(j0 - 1); j >= 1 && below == 0; --j)
        if (inrange(m3.calcrangetype, values[at(j)])) below = j;
    for (int16_t j = static_cast<int16_t>(j0 + 1); j <= n && above == 0; ++j)
        if (inrange(m3.calcrangetype, values[at(j)])) above = j;
    if (below == 0) return above;
    if (above == 0) return below;
    return j0 - below < above - j0 ? below : above;
}

// The sd of the running variable that the sd of the calculated one gives across the line:
// shift (the sd times delta G's change along the running variable) over delta G's change
// along the calculated one. A line that does not move moves by 0 either way, one of
// constant P or T too.
real acrossline(real shift, real along) { return shift == 0 ? 0 : std::fabs(shift / along); }

// The uncertainty fields of one row; notknown is set when they say so.
void uncertaintyfields(int16_t i, real listvalue, real tabulated, bool firstrow, int16_t w, std::string& line,
                       bool& notknown) {
    // Sets the running point, and then reactiontsd or reactionpsd give both roots v1, v2 with
    // their sds at that point.
    real P, T, x, y;
    runningpoint(listvalue, P, T, x, y);
    calcvarlna();
    const bool t = tcalculated();
    real v1, v2, sd1, sd2, s1, s2;
    if (t)
        reactiontsd(i, v1, v2, P, x, y, sd1, sd2, s1, s2);
    else
        reactionpsd(i, v1, v2, T, x, y, sd1, sd2, s1, s2);
    const bool in1 = inrange(m3.calcrangetype, v1), in2 = inrange(m3.calcrangetype, v2);
    // With neither root in the window, no uncertainty fields are added and the row ends after its
    // values.
    if (!in1 && !in2) return;
    // both in the window: the first only when the second is strictly farther
    bool first = in1;
    // Example: tabulated 500, v1 498 and v2 502 are equally far, so the second root is used.
    if (in1 && in2) first = std::fabs(v2 - tabulated) > std::fabs(v1 - tabulated);
    const real v = first ? v1 : v2;
    const real sd = first ? sd1 : sd2;
    // Only the P-T diagram (mode 0) gets a second field, the sd of the other variable, which needs
    // delta G's slopes from calcdg.
    const bool pt = settings.diagrammode == 0;
    if (sd == sdnotknown) {
        addfield(notknowntext, w, line);
        if (pt) addfield(notknowntext, w, line);
        notknown = true;
        return;
    }
    real dgdp = 0, dgdt = 0, dg;
    if (pt) {
        if (t)
            calcdg(i, dgdp, dgdt, P, v, x, y, dg);
        else
            calcdg(i, dgdp, dgdt, v, T, x, y, dg);
    }
    if (t) {
        // An sd of 32767 or more prints as "+". The first row's chosen root gets one decimal, and
        // all other cases get whole degrees.
        if (sd >= 32767)
            addfield("+", w, line);
        else if (firstrow && first)
            addreal(1, true, w, sd, line);
        else
            addwhole(w, line, std::fabs(sd));
        if (pt) {
            // |dgdt*sd| > |100*dgdp| means the derived sd(P) would exceed 100, so "+" is printed
            // instead of the number.
            if (std::fabs(dgdt * sd) > std::fabs(100 * dgdp))
                addfield("+", w, line);
            else if (firstrow && first)
                addreal(2, true, w, acrossline(sd * dgdt, dgdp), line);
            else
                addreal(2, false, w, acrossline(sd * dgdt, dgdp), line);
        }
    } else {
        if (pt) {
            // Likewise, a derived sd(T) above 1000 prints as "+".
            if (std::fabs(sd * dgdp) > std::fabs(1000 * dgdt))
                addfield("+", w, line);
            else
                addwhole(w, line, acrossline(sd * dgdp, dgdt));
        }
        addreal(2, true, w, std::fabs(sd), line);
    }
}

}  // namespace

// For example, calculated T with tdecimals 2 gives 1 and running P with pdecimals 3 gives 0, so
// the width is 7 + 1 = 8.
int16_t columnwidth() {
    return static_cast<int16_t>(7 + std::max(extradecimals(tcalculated() ? 1 : 0), extradecimals(settings.othervariable)));
}

// Up to 20 columns are all printed. Beyond that, every s-th column from the first is printed plus
// the last, with s = ceil(n/20). For n = 45, s = 3, giving columns 1, 4, ..., 43 and 45.
bool printedcolumn(int16_t j, int16_t n) {
    if (n <= 20 || j == n) return true;
    const int s = n / 20 + (n % 20 != 0 ? 1 : 0);
    return (j - 1) % s == 0;
}

// Turns running value a into P, T and the fluid through setiptx, holding tnow or pnow. In modes 3
// and 4 it also moves the activity axis to the returned loga.
void runningpoint(real a, real& P, real& T, real& xco2, real& xh2o) {
    real loga = 0;
    setiptx(P, T, xco2, xh2o, loga, a, tcalculated() ? settings.tnow : settings.pnow);
    if (settings.diagrammode == 3 || settings.diagrammode == 4) setaxisvalue(loga);
}

// findt or findp return the two roots in x and x2; their further outputs a..d are not used here.
void calcroots(int16_t i, bool useguess, real P, real T, real xco2, real xh2o, real& x, real& x2) {
    real a, b, c, d;
    if (tcalculated())
        findt(i, useguess, x, P, xco2, xh2o, x2, a, b, c, d);
    else
        findp(i, useguess, x, T, xco2, xh2o, x2, a, b, c, d);
}

void ptxtable() {
    // Sized so that m3 keeps every reaction's roots for the whole list after the table is printed.
    m3.linelow.resize(maxreactions + 1);
    m3.linehigh.resize(maxreactions + 1);
    int16_t n = 0;
    const std::array<real, maxlist + 1>& list = runninglist(n, "ptxtable");
    const int16_t w = columnwidth();
    const bool t = tcalculated();
    const std::array<real, 3>& win = t ? settings.calctrange : settings.calcprange;

    for (int16_t i = 1; i <= reactions.nreac; ++i) putstr(i == 1 ? 1 : 0, reactions.reactiontext[at(i)], 1, chset13);
    if (ws.ilna == 0) thermodynamics();
    rangeline();
    uncertaintyline();
    columnheader(list, n, w);
    const int16_t j0 = startcolumn(list, n);
    calcreaclnk();
    bool notknown = false;
    for (int16_t i = 1; i <= reactions.nreac; ++i) {
        auto& low = m3.linelow[at(i)];
        auto& high = m3.linehigh[at(i)];
        // The enlarged window brackets only the root search. The blank-cell tests below read win
        // after restorewindow.
        enlargewindow(settings.calcvariable);
        for (int16_t j = 1; j <= n; ++j) {
            real P, T, x, y;
            runningpoint(list[at(j)], P, T, x, y);
            calcroots(i, false, P, T, x, y, low[at(j)], high[at(j)]);
        }
        restorewindow(settings.calcvariable);
        bool anysecond = false;
        // The swap is done only when some column has a second root, and then per column where both
        // roots exist. For example, low 700 and high 650 become 650 and 700.
        for (int16_t j = 1; j <= n; ++j)
            if (high[at(j)] >= -found) anysecond = true;
        if (anysecond)
            for (int16_t j = 1; j <= n; ++j)
                if (low[at(j)] <= found && high[at(j)] > -found && high[at(j)] < low[at(j)]) std::swap(low[at(j)], high[at(j)]);

        std::string line;
        addfield(wholetostr(i), -6, line);
        for (int16_t j = 1; j <= n; ++j) {
            if (!printedcolumn(j, n)) continue;
            // A cell is left blank when both roots are positive and below the window's lower
            // bound.
            const bool bothbelow = low[at(j)] > 0 && low[at(j)] < win[1] && high[at(j)] > 0 && high[at(j)] < win[1];
            if (bothbelow)
                addfield("", w, line);
            else
                addcalculated(low[at(j)], w, line);
        }
        int16_t ju = uncertaintycolumn(low, j0, n);
        // Only the low row passes firstrow true, which gives its T sd a decimal.
        if (ju > 0) uncertaintyfields(i, list[at(ju)], low[at(ju)], true, w, line, notknown);
        putstr(0, line, 1, chset13);

        // Six spaces line the high row up under the six-wide reaction-number field of the low row.
        line = "      ";
        for (int16_t j = 1; j <= n; ++j) {
            if (!printedcolumn(j, n)) continue;
            // A cell is left blank when both roots lie above the window's upper bound and below
            // found.
            const bool bothabove = low[at(j)] > win[2] && low[at(j)] < found && high[at(j)] > win[2] && high[at(j)] < found;
            if (bothabove)
                addfield("", w, line);
            else
                addcalculated(high[at(j)], w, line);
        }
        ju = uncertaintycolumn(high, j0, n);
        if (ju > 0) uncertaintyfields(i, list[at(ju)], high[at(ju)], false, w, line, notknown);
        putstr(0, line, 1, chset13);
    }
    if (notknown) putstr(0, notknownnote, 1, chset13);
}

}  // namespace zt
