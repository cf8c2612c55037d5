/*
 * Sets up the P and T windows for the nonlinear solve. nlewindows uses the variance to choose
 * which of P and T is fixed and which is calculated, and reads the windows. ptstart then picks the
 * starting P and T, and ptscaling maps each padded window onto the range 0 to 1. The P and T lists
 * begin with the single starting values, and interval scripts are then read for whichever
 * variables are looped.
 */
#include "phasediagram/calcwindows.h"

#include <algorithm>

#include "runtime/records/equilibriumstate.h"
#include "phasediagram/services.h"
#include "reactions/services.h"
#include "runtime/prompts.h"
#include "script/settings.h"
#include "script/valuelists.h"
#include "script/windows.h"

namespace zt {

// Starts from the midpoints of the windows. With ptguess 0, the guessed T replaces the midpoint
// when it lies inside the T window. Only when it does not is the guessed P used, and only if it
// lies inside the P window.
void ptstart() {
    settings.tnow = (settings.calctrange[1] + settings.calctrange[2]) / 2;
    settings.pnow = (settings.calcprange[1] + settings.calcprange[2]) / 2;
    if (settings.ptguess != 0) return;
    const real t = settings.ptguesst, p = settings.ptguessp;
    if (t >= settings.calctrange[1] && t <= settings.calctrange[2]) settings.tnow = t;
    else if (p >= settings.calcprange[1] && p <= settings.calcprange[2]) settings.pnow = p;
}

void ptscaling() {
    const real plow = settings.calcprange[1], phigh = settings.calcprange[2];
    // P is padded by 7.5% of the window midpoint plus 1 and clipped to pmin and 1500; T is padded
    // by 75 and clipped to 283 to 3000. Example: a P window of 4 to 8 gives a margin of 0.075*6+1
    // = 1.45, so the range is 2.55 to 9.45 with width 6.9.
    const real m = 0.075L * (plow + phigh) / 2 + 1;
    const real pl = std::max(plow - m, settings.pmin), ph = std::min(phigh + m, real{1500});
    const real tl = std::max(settings.calctrange[1] - 75, real{283});
    const real th = std::min(settings.calctrange[2] + 75, real{3000});
    const real pw = ph - pl, tw = th - tl;
    // scale*x + offset maps the padded range onto 0 to 1, taking pl to 0 and ph to 1. dxunit is
    // 0.01 of P or 0.1 of T in those scaled units.
    eq.pscale = 1 / pw;
    eq.poffset = -pl / pw;
    eq.pdxunit = 0.01L / pw;
    eq.tscale = 1 / tw;
    eq.toffset = -tl / tw;
    eq.tdxunit = 0.1L / tw;
}

// Picks the mode from the variance, taken as 0 when batch is 0. ptcalcmode 0 solves both P and T
// in a window, 1 fixes P and solves T, 2 fixes T and solves P, and 3 fixes both. calcvariable,
// othervariable and the needed flags say which window must be given.
void nlewindows() {
    const int v = settings.batch == 0 ? 0 : reactions.var;
    int32_t pneeded = 0, tneeded = 0;
    if (v == 0) {
        pd.ptcalcmode = 0;
        ptcalcsetup("PT window within which invariant points expected to lie",
                    "P window within which invariant points expected to lie",
                    "T window within which invariant points expected to lie");
        settings.calcvariable = 1;
        settings.othervariable = 0;
        pneeded = tneeded = 1;
    } else if (v == 1) {
        promptcontrol("calculate T at P (rather than P at T)", settings.calctatp);
        if (settings.calctatp == 0) {
            pd.ptcalcmode = 1;
            ptcalcsetup("", "P at which T of reactions to be calculated", "T window within which reactions expected to lie");
            settings.calcvariable = 1;
            settings.othervariable = 0;
            tneeded = 1;
        } else {
            pd.ptcalcmode = 2;
            ptcalcsetup("", "P window within which reactions expected to lie", "T at which P of reactions to be calculated");
            settings.calcvariable = 0;
            settings.othervariable = 1;
            pneeded = 1;
        }
    } else {
        pd.ptcalcmode = 3;
        ptcalcsetup("", "P at which equilibria to be calculated", "T at which equilibria to be calculated");
    }
    scripttwindow(settings.calctrange[1], settings.calctrange[2], tneeded, &settings.calctrangedigits);
    scriptpwindow(settings.calcprange[1], settings.calcprange[2], pneeded, &settings.calcprangedigits);

    // The windows must be read first, because ptstart and ptscaling both use them.
    ptstart();
    ptscaling();

    settings.nplist = settings.ntlist = 1;
    settings.plist[1] = settings.pnow;
    settings.tlist[1] = settings.tnow;
    for (size_t k = 1; k <= 6; ++k) {
        settings.nlnalist[k] = 0;
        settings.nmulist[k] = 0;
    }

    // Only looped variables get interval scripts: T in mode 2, otherwise P for variance 1, and
    // both for higher variance.
    if (v == 1) {
        if (pd.ptcalcmode == 2) scripttinterval();
        else scriptpinterval();
    } else if (v > 1) {
        scriptpinterval();
        scripttinterval();
    }
    settings.pdecimals = 3;
    settings.tdecimals = 2;
    pd.xyzdecimals = 4;
}

}  // namespace zt
