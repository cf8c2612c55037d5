/*
 * Sets the bounds, scaling and tolerance of every composition variable of each solution phase from
 * its site fractions, and checks the phase models before a calculation. setphaselimits tightens
 * each variable's bounds where a one-term site fraction depends on that variable alone. It stores
 * each several-variable factor of a one-term site fraction as a row of coefficients in
 * ph.limrownum and ph.limrowden. checkmodels runs after the limits are set: in batch runs it
 * checks the starting guesses against those bounds and takes mode guesses and colours from the
 * script. It then requires every ideal-mixing activity and proportion to be 1 at each end-member's
 * own composition.
 */
#include "ax/varlimits.h"

#include <cmath>

#include "ax/axeval.h"
#include "numeric/methods/random.h"
#include "runtime/bytes.h"
#include "runtime/channels.h"
#include "runtime/numberformat.h"
#include "runtime/reporter.h"
#include "runtime/runstate.h"
#include "runtime/wordplace.h"
#include "runtime/words.h"
#include "script/settings.h"

namespace zt {

namespace {

// A lower limit still equal to this after the site fractions have been applied is taken as 0 by
// setphaselimits.
constexpr real unsetlower = 11;
// An upper limit still equal to this after the site fractions have been applied is taken as 1 by
// setphaselimits.
constexpr real unsetupper = -11;
// How far from 1 an ideal-mixing activity or a proportion may lie at a pure end-member before
// checkmodels lists it.
constexpr real checktolerance = 0.001L;

// Tightens the limits of variable v by the single-term site fractions that are a
// linear function of it alone.
void limitsfromsitefractions(axphase& ph, int v) {
    axvar& var = ph.vars[static_cast<size_t>(v)];
    for (int s = 1; s <= ph.nsf; ++s) {
        const axexpr& e = ph.sf[static_cast<size_t>(s)];
        if (e.nterms != 1) continue;
        const axterm& term = e.term[1];
        for (int f = 1; f <= term.nfactors; ++f) {
            const axfactor& fac = term.factor[static_cast<size_t>(f)];
            if (fac.nitems != 1 || fac.itemvar[1] != v) continue;
            ph.sfbound[static_cast<size_t>(s)] = true;
            // With no constant term, only a negative lower limit changes, and it becomes 0.
            if (fac.c0num == 0) {
                if (var.lower < 0) {
                    var.lower = 0;
                    var.lowerkind = 4;
                }
                continue;
            }
            // The root of the factor num/den x + c0num/c0den. For the factor 1 - x (num -1, den 1,
            // c0 1/1) b is 1, and the negative slope makes it an upper limit.
            const real b = -(static_cast<real>(fac.c0num) * fac.den[1]) / (static_cast<real>(fac.c0den) * fac.num[1]);
            // A rising factor stays non-negative only above its root, and a falling one only below
            // it. A limit is only tightened, never loosened. Kind 4 marks a bound that
            // checkguesses treats as strict.
            if (fac.num[1] > 0) {
                if (b >= var.lower) {
                    var.lower = b;
                    var.lowerkind = 4;
                }
            } else if (b <= var.upper) {
                var.upper = b;
                var.upperkind = 4;
            }
        }
    }
}

// Whether shortname is on the script's with list, the phases that get their guesses checked in
// batch runs.
bool inwithshortnames(const str22& shortname) {
    for (int i = 1; i <= settings.nwith; ++i) {
        if (settings.withnames[static_cast<size_t>(i)] == shortname) return true;
    }
    return false;
}

// Stops on a starting value outside its variable's range; order variables are exempt. A value
// lying exactly on a kind-4 limit (one set from a site fraction) is refused, while other limits
// are inclusive.
void checkguesses(const axphase& ph) {
    for (int v = 1; v <= ph.nvars; ++v) {
        const axvar& var = ph.vars[static_cast<size_t>(v)];
        if (var.isorder) continue;
        const bool toosmall = var.lowerkind == 4 ? var.value <= var.lower : var.value < var.lower;
        if (toosmall) bombout("setupphases", "guess too small for " + var.name, 0);
        const bool toolarge = var.upperkind == 4 ? var.value >= var.upper : var.value > var.upper;
        if (toolarge) bombout("setupphases", "guess too large for " + var.name, 0);
    }
}

// Works for both solution-phase and end-member-phase records. hascolour is cleared first, so a
// phase with no rgb entry shows no colour, and only the first matching entry is copied.
template <typename record>
void takecolour(record& r, const str22& name) {
    r.hascolour = false;
    for (int i = 1; i <= settings.nrgb; ++i) {
        if (settings.rgbnames[static_cast<size_t>(i)] != name) continue;
        r.hascolour = true;
        for (int c = 1; c <= 3; ++c) r.colour[static_cast<size_t>(c)] = settings.rgbcolours[static_cast<size_t>(i)][static_cast<size_t>(c)];
        return;
    }
}

// Whether name is a phase of the a-x file: a solution phase by either of its names, or a
// single-end-member phase. A phase the with list leaves out is still one.
bool axphasenamed(const str22& name) {
    for (int k = 1; k <= phases.nsolnphases; ++k) {
        const axphase& ph = phases.prec1[static_cast<size_t>(k)];
        if (ph.shortname == name || ph.longname == name) return true;
    }
    for (int i = 1; i <= phases.npurephases; ++i) {
        if (phases.prec0[static_cast<size_t>(i)].name == name) return true;
    }
    return false;
}

// The script's names of phases for colours and mode guesses: a name of no phase is refused.
void checkscriptphasenames() {
    for (int i = 1; i <= settings.nmodeguess; ++i) {
        const str22& name = settings.modeguessnames[static_cast<size_t>(i)];
        if (!axphasenamed(name)) {
            refuseplaced("setupphases", "modeguess phase, " + showrefusedbytes(name) + ", not in axfile",
                         settings.modeguessplaces[static_cast<size_t>(i)]);
        }
    }
    // Colour names are only checked in calculation mode 1, the same mode in which checkmodels
    // assigns colours.
    if (run.calcmode != 1) return;
    for (int i = 1; i <= settings.nrgb; ++i) {
        const str22& name = settings.rgbnames[static_cast<size_t>(i)];
        if (!axphasenamed(name)) {
            refuseplaced("setupphases", "rgb phase, " + showrefusedbytes(name) + ", not in axfile", settings.rgbplaces[static_cast<size_t>(i)]);
        }
    }
}

// Joins entries with ", ", so that one message can list every failing end-member.
void addentry(std::string& list, const std::string& entry) {
    if (!list.empty()) list += ", ";
    list += entry;
}

// The model of phase ph at the pure-end-member point of end-member j.
void checkpureendmember(const axphase& ph, int j, std::string& idlist, std::string& plist) {
    const axem& em = ph.em[static_cast<size_t>(j)];
    // The end-member's own composition: each variable is xnum/xdivisor, so checkmodels only calls
    // this when xdivisor is positive.
    axvector x{};
    for (int v = 1; v <= ph.nvars; ++v) {
        x[static_cast<size_t>(v)] = static_cast<real>(em.xnum[static_cast<size_t>(v)]) / em.xdivisor;
    }
    // The ideal activity is tmfconst times the product of site fractions raised to pownum/powden.
    // A plain first power is multiplied directly, so a zero site fraction is allowed there.
    real a = em.tmfconst;
    for (int t = 1; t <= em.ntmf; ++t) {
        const tmfterm& term = em.tmf[static_cast<size_t>(t)];
        const real s = evalaxexpr(ph.sf[static_cast<size_t>(term.sfindex)], x, 1);
        if (term.pownum == 1 && term.powden == 1) {
            a *= s;
            continue;
        }
        // A fractional power needs a positive base.
        if (s <= 0) {
            bombout("setupphases", "ideal mixing term = 0 for " + em.name + " in " + ph.shortname + " (check coding wrong?)", 0);
        }
        a *= rationalpower(term.pownum, term.powden, s);
    }
    // For example, an activity of 0.9995 passes, while 0.998 is listed with 4 decimals.
    if (std::fabs(1 - a) > checktolerance) addentry(idlist, em.name + " in " + ph.shortname + " = " + realtostr(4, true, a));
    const real p = evalaxexpr(ph.p[static_cast<size_t>(j)], x, 1);
    if (std::fabs(1 - p) > checktolerance) addentry(plist, em.name + " = " + realtostr(3, true, p));
}

}  // namespace

// modestart stays -1 when the name has no mode guess. The first matching entry decides, and a
// non-positive value there also leaves -1.
void takemodeguess(real& modestart, const str22& name) {
    modestart = -1;
    for (int i = 1; i <= settings.nmodeguess; ++i) {
        if (settings.modeguessnames[static_cast<size_t>(i)] != name) continue;
        if (settings.modeguessvalues[static_cast<size_t>(i)] > 0) modestart = settings.modeguessvalues[static_cast<size_t>(i)];
        return;
    }
}

// Adds a factor of two or more variables as a row. Columns 1..ncols-1 hold each variable's
// coefficient as num/den, zero (0/1) where the variable is absent, and column ncols holds the
// constant. Single-variable factors are left to limitsfromsitefractions. A row equal in every
// numerator and denominator to one already stored is dropped, so count only grows on new rows, up
// to maxlimrows.
void setvarlim(const axexpr& expr, int16_t term, int16_t factor, int16_t ncols, int16_t& count,
               std::array<limrow, maxlimrows + 1>& numrows, std::array<limrow, maxlimrows + 1>& denrows) {
    const axfactor& fac = expr.term[static_cast<size_t>(term)].factor[static_cast<size_t>(factor)];
    if (fac.nitems <= 1) return;
    limrow num{}, den{};
    for (int c = 1; c < ncols; ++c) {
        num[static_cast<size_t>(c)] = 0;
        den[static_cast<size_t>(c)] = 1;
    }
    for (int i = 1; i <= fac.nitems; ++i) {
        const size_t c = static_cast<size_t>(fac.itemvar[static_cast<size_t>(i)]);
        num[c] = fac.num[static_cast<size_t>(i)];
        den[c] = fac.den[static_cast<size_t>(i)];
    }
    num[static_cast<size_t>(ncols)] = fac.c0num;
    den[static_cast<size_t>(ncols)] = fac.c0den;
    for (int r = 1; r <= count; ++r) {
        bool same = true;
        for (int c = 1; c <= ncols && same; ++c) {
            const size_t cc = static_cast<size_t>(c);
            same = numrows[static_cast<size_t>(r)][cc] == num[cc] && denrows[static_cast<size_t>(r)][cc] == den[cc];
        }
        if (same) return;
    }
    if (count >= maxlimrows) {
        putstr(1, std::string(2, bulletbyte) + " insufficient space to store variable limits...", 1, 8);
        bombout("setvarlim", "increase maxnvarlim" + capacitytext(maxlimrows, "variable-limit rows"), 0);
    }
    count = static_cast<int16_t>(count + 1);
    numrows[static_cast<size_t>(count)] = num;
    denrows[static_cast<size_t>(count)] = den;
}

// Variables are reset to unfixed with kind-1 limits before the site-fraction bounds are applied.
// Any limit still unset then becomes 0 or 1.
void setphaselimits(int16_t k) {
    axphase& ph = phases.prec1[static_cast<size_t>(k)];
    ph.simplesf = ph.nsf == 0;
    for (int s = 1; s <= ph.nsf; ++s) ph.sfbound[static_cast<size_t>(s)] = false;
    for (int v = 1; v <= ph.nvars; ++v) {
        axvar& var = ph.vars[static_cast<size_t>(v)];
        var.fixed = false;
        var.isovalue = 0;
        var.lowerkind = 1;
        var.upperkind = 1;
        limitsfromsitefractions(ph, v);
        if (var.lower == unsetlower) var.lower = 0;
        if (var.upper == unsetupper) var.upper = 1;
        // Without this check, an empty or inverted range would make scale infinite or negative.
        if (var.lower >= var.upper) bombout("read", "lower limit > upper limit in xyz range", 0);
        // scale and offset map [lower, upper] onto [0, 1]. For lower -1 and upper 1, scale is 0.5
        // and offset 0.5, so -1 maps to 0 and 1 maps to 1. The tolerance shrinks with the range in
        // the same way.
        var.scale = 1 / (var.upper - var.lower);
        var.offset = -var.lower * var.scale;
        var.tol = 0.0001L / (var.upper - var.lower);
    }
    ph.modeparam1 = 0.6666667L;
    ph.modeparam2 = 0.1666667L;
    ph.nlimrows = 0;
    // The limit rows use ph.nem columns: nem-1 variables plus the constant.
    for (int s = 1; s <= ph.nsf; ++s) {
        const axexpr& e = ph.sf[static_cast<size_t>(s)];
        if (e.nterms != 1) continue;
        ph.sfbound[static_cast<size_t>(s)] = true;
        for (int f = 1; f <= e.term[1].nfactors; ++f) {
            setvarlim(e, 1, static_cast<int16_t>(f), ph.nem, ph.nlimrows, ph.limrownum, ph.limrowden);
        }
    }
    // simplesf holds when every site fraction has a single term, since only those are flagged. It
    // also holds when the phase has no site fractions.
    if (ph.nsf > 0) {
        bool all = true;
        for (int s = 1; s <= ph.nsf; ++s) all = all && ph.sfbound[static_cast<size_t>(s)];
        ph.simplesf = all;
    }
}

void setvariablelimits() {
    for (int k = 1; k <= phases.nsolnphases; ++k) setphaselimits(static_cast<int16_t>(k));
}

void checkmodels() {
    // Guess checks and mode guesses apply only to phases on the with list, but colours go to every
    // phase.
    if (settings.batch != 0) {
        for (int k = 1; k <= phases.nsolnphases; ++k) {
            axphase& ph = phases.prec1[static_cast<size_t>(k)];
            if (!inwithshortnames(ph.shortname)) continue;
            checkguesses(ph);
            takemodeguess(ph.modestart, ph.shortname);
        }
        if (run.calcmode == 1) {
            for (int k = 1; k <= phases.nsolnphases; ++k) {
                axphase& ph = phases.prec1[static_cast<size_t>(k)];
                takecolour(ph, ph.shortname);
            }
            for (int i = 1; i <= phases.npurephases; ++i) {
                emphaserec& ph = phases.prec0[static_cast<size_t>(i)];
                takecolour(ph, ph.name);
            }
        }
        checkscriptphasenames();
    }

    // Failures are gathered over all phases first, so one message names every end-member. The
    // ideal-mixing list is reported before the proportion list.
    std::string idlist, plist;
    for (int k = 1; k <= phases.nsolnphases; ++k) {
        const axphase& ph = phases.prec1[static_cast<size_t>(k)];
        for (int j = 1; j <= ph.nem; ++j) {
            const axem& em = ph.em[static_cast<size_t>(j)];
            if (em.ntmf > 0 && em.xdivisor > 0) checkpureendmember(ph, j, idlist, plist);
        }
    }
    if (!idlist.empty()) {
        putstr(2, "inconsistent ideal mixing activities: " + idlist, 1, 13);
        bombout("setupphases", " ideal mixing terms not equal to 1 for pure end-members (also look at check coding)", 0);
    }
    if (!plist.empty()) {
        putstr(2, "inconsistent p coding: " + plist, 1, 13);
        bombout("setupphases", "proportions not equal to 1 for pure end-members (also look at check coding)", 0);
    }
}

}  // namespace zt
