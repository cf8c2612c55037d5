/*
 * Runs average-pressure and average-temperature calculations over the script's list of T or P
 * values, and prints per-point iterations and a summary table. For each point avpcalc gives an
 * estimate, sd and sigfit. With solution phases the activities depend on the conditions. averagep
 * therefore repeats the calculation with activities updated at the last P until it settles, and
 * iteratet narrows a bracket of temperatures toward the smallest sigfit. updateactivity recomputes
 * solution-phase activities into the working set and requires them to match its end-member order.
 * Results are stored per point, and an estimate of 0 or less marks a failed point, printed as "?".
 */
#include "reactions/averages.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "ax/activities.h"
#include "ax/phaserecords.h"
#include "reactions/avpcalc.h"
#include "reactions/avptables.h"
#include "reactions/reactionsearch.h"
#include "reactions/rootfinder.h"
#include "reactions/services.h"
#include "reactions/stateoforder.h"
#include "runtime/bytes.h"
#include "runtime/channels.h"
#include "runtime/console.h"
#include "runtime/numberformat.h"
#include "runtime/reporter.h"
#include "runtime/units.h"
#include "script/fluid.h"
#include "script/resultformat.h"
#include "script/settings.h"
#include "script/windows.h"
#include "thermo/workingset.h"

namespace zt {

namespace {

// The results of each list point, for the summary.
struct pointresults {
    // Indexed from 1 by list point; the summaries read only up to the list length.
    std::array<real, maxlist + 1> est{}, sd{}, sigfit{};
};

void startaverage(const std::string& routine) {
    // An incomplete set of independent reactions stops the run before any average is tried.
    if (search.isrincomplete) {
        putstr(1, "an incomplete set of independent reactions has been generated;", 1, 13);
        putstr(0, "vary the run conditions to try and get a complete set...", 1, 13);
        bombout(routine, "incomplete set", 0);
    }
    putstr(0, "", 1, 13);
}

std::string headingstart(const std::string& what) {
    // With no rock name only a trailing space is added.
    return settings.rockname.empty() ? what + " " : what + " for " + settings.rockname;
}

void summaryp(const pointresults& pr) {
    const int n = settings.ntlist;
    std::string line = headingstart("Average pressures");
    if (n == 1) line += " at T = " + wholetostr(settings.tnow - celsiustokelvin) + degreebyte + "C ";
    fluidlabel(line);
    putstr(1, line, 1, 13);
    // A single point prints as one line; a failed point shows "?" and leaves sd and sigfit blank.
    if (n == 1) {
        const bool ok = pr.est[1] > 0;
        line = "For T = " + wholetostr(settings.tlist[1] - celsiustokelvin) + " " + degreebyte + "C, av P = ";
        if (ok)
            fmtP(0, line, pr.est[1]);
        else
            line += "?";
        line += " kbar, sd = ";
        if (ok) line += realtostr(2, true, pr.sd[1]);
        line += ", sigfit = ";
        if (ok) line += realtostr(1, true, pr.sigfit[1]);
        putstr(0, line, 1, 13);
        return;
    }
    // Several points print as a table with rows T, av P, sd and sigfit; tlist is in kelvin and
    // shown in Celsius, and failed columns show "?" over blanks.
    std::string& row = channels.linebuf;
    row.clear();
    addfield(std::string("T") + degreebyte + "C", -7, row);
    for (int i = 1; i <= n; ++i) addwhole(8, row, settings.tlist[i] - celsiustokelvin);
    putstr(1, row, 1, 13);
    row.clear();
    addfield("av P", -7, row);
    for (int i = 1; i <= n; ++i)
        if (pr.est[i] > 0)
            addreal(2, true, 8, pr.est[i], row);
        else
            addfield("?", 8, row);
    putstr(0, row, 1, 13);
    row.clear();
    addfield("sd", -7, row);
    for (int i = 1; i <= n; ++i)
        if (pr.est[i] > 0)
            addreal(3, true, 8, pr.sd[i], row);
        else
            addfield("", 8, row);
    putstr(0, row, 1, 13);
    row.clear();
    addfield("sigfit", -7, row);
    for (int i = 1; i <= n; ++i)
        if (pr.est[i] > 0)
            addreal(3, true, 8, pr.sigfit[i], row);
        else
            addfield("", 8, row);
    putstr(0, row, 1, 13);
}

void summaryt(const pointresults& pr) {
    const int n = settings.nplist;
    std::string line = headingstart("Average temperatures");
    if (n == 1) line += " at P = " + realtostr(1, true, settings.pnow) + " kbar";
    fluidlabel(line);
    putstr(1, line, 1, 13);
    // A single P prints as one line, with av T converted from kelvin to Celsius.
    if (n == 1) {
        const bool ok = pr.est[1] > 0;
        line = "For P = " + realtostr(1, true, settings.plist[1]) + " kbar, av T = ";
        if (ok)
            addreal(1, true, 9, pr.est[1] - celsiustokelvin, line);
        else
            line += "?";
        line += std::string(" ") + degreebyte + "C, sd = ";
        if (ok) addreal(1, true, 9, pr.sd[1], line);
        line += ", sigfit = ";
        if (ok) line += realtostr(2, true, pr.sigfit[1]);
        putstr(0, line, 1, 13);
        return;
    }
    // Same layout as summaryp, with P in kbar heading the columns.
    std::string& row = channels.linebuf;
    row.clear();
    addfield("P", -8, row);
    for (int i = 1; i <= n; ++i) addreal(2, true, 9, settings.plist[i], row);
    putstr(1, row, 1, 13);
    row.clear();
    addfield("av T", -8, row);
    for (int i = 1; i <= n; ++i)
        if (pr.est[i] > 0)
            addreal(1, true, 9, pr.est[i] - celsiustokelvin, row);
        else
            addfield("?", 9, row);
    putstr(0, row, 1, 13);
    row.clear();
    addfield("sd", -8, row);
    for (int i = 1; i <= n; ++i)
        if (pr.est[i] > 0)
            addreal(1, true, 9, pr.sd[i], row);
        else
            addfield("", 9, row);
    putstr(0, row, 1, 13);
    row.clear();
    addfield("sigfit", -8, row);
    for (int i = 1; i <= n; ++i)
        if (pr.est[i] > 0)
            addreal(3, true, 9, pr.sigfit[i], row);
        else
            addfield("", 9, row);
    putstr(0, row, 1, 13);
}

}  // namespace

void printavp(int16_t it, real T, real est, real sd, real sigfit) {
    const int n = reactions.nreac;
    std::string& line = channels.linebuf;
    // When it is 0 a header comes first. Each row has the iteration number, the estimate, each
    // reaction's own P at T in parentheses ("---" when out of range), and sd and sigfit only when
    // the estimate is positive.
    if (it == 0) {
        line.clear();
        addfield("avP", 12, line);
        addfield("", static_cast<int16_t>(6 * n + 8), line);
        addfield("sd(avP)", 8, line);
        addfield("sigfit", 8, line);
        putstr(0, line, 1, 13);
    }
    line.clear();
    addwhole(2, line, it);
    addreal(4, true, 10, est, line);
    line += " (";
    for (int k = 1; k <= n; ++k) {
        real p = 0, p2 = 0, sd1 = 0, sd2 = 0, slope1 = 0, slope2 = 0;
        reactionpsd(static_cast<int16_t>(k), p, p2, T, settings.xco2fluid, settings.xh2ofluid, sd1, sd2, slope1,
                    slope2);
        if (k > 1) line += ", ";
        if (inrange(1, p))
            addreal(2, true, 6, p, line);
        else
            addfield(" ---", 6, line);
    }
    line += ") ";
    if (est > 0) {
        addreal(1, true, 8, sd, line);
        addreal(2, true, 8, sigfit, line);
    }
    putstr(0, line, 1, 13);
}

void printavt(int16_t it, real tcalc, real P, real est, real sd, real sigfit) {
    const int n = reactions.nreac;
    std::string& line = channels.linebuf;
    if (it == 0) {
        line.clear();
        addfield("avT", 18, line);
        addfield("", static_cast<int16_t>(8 * n + 2), line);
        addfield("sd(avT)", 8, line);
        addfield("sigfit", 12, line);
        putstr(0, line, 1, 13);
    }
    line.clear();
    addwhole(2, line, it);
    // tcalc is the temperature the activities were taken at; an estimate of exactly 0 prints as
    // "--".
    addreal(1, true, 8, tcalc - celsiustokelvin, line);
    if (est == 0)
        addfield("--", 8, line);
    else
        addreal(2, true, 8, est - celsiustokelvin, line);
    line += "  (";
    for (int k = 1; k <= n; ++k) {
        real t = 0, t2 = 0, sd1 = 0, sd2 = 0, slope1 = 0, slope2 = 0;
        reactiontsd(static_cast<int16_t>(k), t, t2, P, settings.xco2fluid, settings.xh2ofluid, sd1, sd2, slope1,
                    slope2);
        if (k > 1) line += ", ";
        if (inrange(0, t))
            addreal(1, true, 6, t - celsiustokelvin, line);
        else
            addfield(" ---", 6, line);
    }
    line += ")";
    if (est > 0) {
        addreal(1, true, 8, sd, line);
        addreal(5, true, 12, sigfit, line);
    }
    putstr(0, line, 1, 13);
}

void updateactivity(real P, real T) {
    static axvector x;
    static emreals a, sda;
    int count = 0;
    for (int k = 1; k <= phases.nsolnphases; ++k) {
        const axphase& ph = phases.prec1[k];
        if (ph.hasorder) {
            bool badstart = false;
            if (!findlegalq(static_cast<int16_t>(k), true, badstart, P, T))
                bombout("updateactivity", "couldn't solve for state of order of " + ph.shortname, 0);
        }
        for (int m = 1; m <= ph.nvars; ++m) x[m] = ph.vars[m].value;
        ssactivities(static_cast<int16_t>(k), x, a, P, T, sda);
        for (int j = 1; j <= ph.nem; ++j) {
            // Unlike the first pass in extractem, an activity out of (0, 1] is capped at 0.999
            // here rather than stopping the run.
            if (a[j] <= 0 || a[j] > 1) a[j] = 0.999L;
            // The working set holds only kept solution end-members in phase order. count advances
            // only when the next working-set name equals this end-member's, so excluded ones are
            // passed over by name. The pure-phase slots after them are left as they were.
            if (count < ws.nem && ws.emname[count + 1] == ph.em[j].name) {
                ++count;
                ws.emact[count] = a[j];
                ws.emsda[count] = sda[j];
            }
        }
    }
    // Every kept solution slot must have been matched; a shortfall means the names fell out of
    // step, and the run stops after printing both counts.
    if (ws.nem - phases.npurephases != count) {
        std::string line = "k = ";
        addwhole(3, line, count);
        line += ", ncv = ";
        addwhole(3, line, ws.nem);
        writeconsole(line + "\n");
        bombout("updateactivity", "does not add up", 0);
    }
    calcreaclnk();
}

void averagep() {
    static pointresults pr;
    startaverage("avP");
    // soln is passed as quiet, so with no solution phases the single call may print diagnostics
    // (avpcalc decides by nearness to the middle T) and no iteration follows.
    const bool soln = phases.nsolnphases > 0;
    const real xco2 = settings.xco2fluid, xh2o = settings.xh2ofluid;
    for (int i = 1; i <= settings.ntlist; ++i) {
        const real T = settings.tlist[i];
        real est = 0, sd = 0, sigfit = 0;
        avpcalc(T, xco2, xh2o, soln, est, sd, sigfit);
        if (soln) {
            // The middle point, (ntlist+1)/2, e.g. 3 of 5 or 2 of 4, has its iterations printed.
            const bool middle = i == (settings.ntlist + 1) / 2;
            if (middle) {
                putstr(0, "avP iteration at T = " + wholetostr(T - celsiustokelvin) + degreebyte + "C ", 1, 13);
                printavp(0, T, est, sd, sigfit);
            }
            int it = 0;
            real old = 0;
            // Each pass takes activities at the last estimated P and recomputes. It stops after 10
            // passes or when P moves by less than 0.0001 kbar, e.g. 8.4312 then 8.43125.
            do {
                ++it;
                old = est;
                updateactivity(old, T);
                avpcalc(T, xco2, xh2o, true, est, sd, sigfit);
                if (middle) printavp(static_cast<int16_t>(it), T, est, sd, sigfit);
                if (est == 0) bombout("averagep", "iteration failed", 0);
            } while (it < 10 && std::fabs(old - est) >= 0.0001L);
            // For the middle point a converged result is rerun with quiet false, so avpcalc can
            // print its diagnostics.
            if (it == 10)
                putstr(0, "did NOT converge", 1, 13);
            else if (middle)
                avpcalc(T, xco2, xh2o, false, est, sd, sigfit);
        }
        pr.est[i] = est;
        pr.sd[i] = sd;
        pr.sigfit[i] = sigfit;
    }
    summaryp(pr);
}

namespace {

// One point of average T with the activities following T: a bracket of temperatures
// narrowed towards the best fit.
void iteratet(int i, real P, real& est, real& sd, real& sigfit) {
    const int n = settings.nplist;
    const bool middle = i == (n + 1) / 2;
    const real xco2 = settings.xco2fluid, xh2o = settings.xh2ofluid;
    const std::string head = "avT iteration at P = " + realtostr(1, true, P) + " kbar ";
    if (middle)
        putstr(n > 1 ? 1 : 0, head, 1, 13);
    else
        putstr(i == (n + 1) / 2 + 1 ? 1 : 0, head + "(details not shown)", 1, 13);
    // Activities are recomputed at this P only when it differs from pnow; otherwise the working
    // set's activities are used as they stand.
    if (P != settings.pnow) updateactivity(P, settings.tnow);
    real e0 = 0, s0 = 0, f0 = 0;
    avpcalc(P, xco2, xh2o, true, e0, s0, f0);
    // A zero estimate here means some reaction had no root in range, so the bracket cannot be set.
    if (e0 == 0) {
        printavt(0, settings.tnow, P, e0, s0, f0);
        bombout("averaget", "can't start", 0);
    }
    if (middle) printavt(0, settings.tnow, P, e0, s0, f0);
    // The half-width is three sds, at most 200; e.g. s0 = 25 gives tnow ± 75.
    const real dt = std::min(3 * s0, static_cast<real>(200));
    real tlo = settings.tnow - dt, thi = settings.tnow + dt;
    real elo = 0, slo = 0, flo = 0, ehi = 0, shi = 0, fhi = 0;
    // Each end is evaluated with activities taken at its own temperature.
    updateactivity(P, tlo);
    avpcalc(P, xco2, xh2o, true, elo, slo, flo);
    if (elo == 0) {
        printavt(0, tlo, P, elo, slo, flo);
        bombout("averaget", "can't start (-)", 0);
    }
    updateactivity(P, thi);
    avpcalc(P, xco2, xh2o, true, ehi, shi, fhi);
    if (ehi == 0) {
        printavt(0, thi, P, ehi, shi, fhi);
        bombout("averaget", "can't start (+)", 0);
    }
    if (middle) {
        printavt(1, tlo, P, elo, slo, flo);
        printavt(1, thi, P, ehi, shi, fhi);
    }
    int it = 1;
    bool worse = false;
    do {
        ++it;
        // Each pass tries the midpoint of the bracket, with activities at that temperature; at
        // most 19 midpoints are tried.
        const real tm = (thi + tlo) * 0.5L;
        updateactivity(P, tm);
        avpcalc(P, xco2, xh2o, true, est, sd, sigfit);
        if (middle) printavt(static_cast<int16_t>(it), tm, P, est, sd, sigfit);
        worse = sigfit > flo && sigfit > fhi;
        // A midpoint fitting worse than both ends, but with an estimate within 2 of both end
        // estimates, means the bracket has closed: the loop ends and keeps this result.
        if (worse && std::fabs(est - elo) < 2 && std::fabs(est - ehi) < 2) {
            it = 20;
            worse = false;
        } else if (!worse && it < 20) {
            bool takelow = true;
            if (sigfit < flo && sigfit < fhi)
                takelow = flo > fhi;
            else if (sigfit > flo && sigfit < fhi)
                takelow = false;
            if (takelow) {
                tlo = tm;
                elo = est;
                flo = sigfit;
            } else {
                thi = tm;
                ehi = est;
                fhi = sigfit;
            }
        }
    } while (it < 20 && !worse);
    // A midpoint worse than both ends without closure fails the point with zeros, shown as "?" in
    // the summary.
    if (worse) {
        est = sd = sigfit = 0;
    } else if (middle) {
        avpcalc(P, xco2, xh2o, false, est, sd, sigfit);
    }
}

}  // namespace

void averaget() {
    static pointresults pr;
    startaverage("avT");
    for (int i = 1; i <= settings.nplist; ++i) {
        const real P = settings.plist[i];
        real est = 0, sd = 0, sigfit = 0;
        // With no solution phases updateactivity has nothing to change, so one avpcalc gives the
        // result without iterating.
        if (phases.nsolnphases == 0)
            avpcalc(P, settings.xco2fluid, settings.xh2ofluid, true, est, sd, sigfit);
        else
            iteratet(i, P, est, sd, sigfit);
        pr.est[i] = est;
        pr.sd[i] = sd;
        pr.sigfit[i] = sigfit;
    }
    summaryt(pr);
}

}  // namespace zt
