/*
 * Orients reactions for mode-3 diagrams and builds their printed text. dgsignsat evaluates delta G
 * and its slopes at a point and reduces each change along the two diagram axes to a sign, treating
 * changes within rounding as 0. turnreaction negates a reaction's coefficients and ln K when those
 * signs call for it. writereaction prints negative coefficients as reactants and positive ones as
 * products, shows activity labels in place of listed end-member names, and widens
 * reactions.reactiontextwidth to fit.
 */
#include "reactions/reactionwriting.h"

#include "reactions/mode3state.h"
#include "reactions/services.h"
#include "runtime/channels.h"
#include "runtime/numberformat.h"
#include "runtime/reporter.h"
#include "runtime/runstate.h"
#include "script/settings.h"
#include "thermo/reactiondg.h"
#include "thermo/workingset.h"

namespace zt {

namespace {

size_t at(int i) { return static_cast<size_t>(i); }

// Returns the activity label when the end-member is listed in settings.lnanames, else its own
// name.
const str22& shownname(int j) {
    const str22& name = ws.emname[at(j)];
    for (int l = 1; l <= settings.nlna; ++l)
        if (settings.lnanames[at(l)] == name) return settings.lnalabels[at(l)];
    return name;
}

void addside(const reaction& nu, int sign, std::string& line) {
    bool first = true;
    for (int j = 1; j <= ws.nem; ++j) {
        const int c = nu[at(j)];
        // sign -1 selects the reactants (negative coefficients) and +1 the products. A coefficient
        // of magnitude 1 prints without a number, so -2 prints as "2" plus the name.
        if (c == 0 || (c > 0) != (sign > 0)) continue;
        if (!first) addfield(" + ", 0, line);
        first = false;
        const int m = c < 0 ? -c : c;
        std::string term = m == 1 ? std::string() : wholetostr(m);
        addfield(term + shownname(j), 0, line);
    }
}

}  // namespace

dgsigns dgsignsat(int16_t k, real P, real T, real xco2, real xh2o, real v) {
    const int mode = settings.diagrammode;
    if (mode >= 3) setaxisvalue(v);
    dgsigns s;
    real dg;
    calcdg(k, s.dgdp, s.dgdt, P, T, xco2, xh2o, dg, dgslopes::both, &s.size);
    auto sign = [&s](real change) { return dgroundingonly(change, s.size) ? 0 : change > 0 ? 1 : -1; };
    // In modes 0, 2 and 4 sx follows a T step; in modes 1 and 3 it follows a P step.
    const bool tside = mode == 0 || mode == 2 || mode == 4;
    s.sx = sign(tside ? s.dgdt * dgtstep : s.dgdp * dgpstep);
    if (mode == 0) {
        s.sy = sign(s.dgdp * dgpstep);
        return s;
    }
    real dgdp, dgdt, moved;
    if (mode <= 2) {
        const real h = xco2step(xco2);
        calcdg(k, dgdp, dgdt, P, T, xco2 + h, xh2o - h, moved, dgslopes::none);
        // xco2step may return a negative h, so the difference is flipped to give the change along
        // increasing x(CO2).
        s.sy = sign(h > 0 ? moved - dg : dg - moved);
    } else {
        setaxisvalue(v + axisstep);
        calcdg(k, dgdp, dgdt, P, T, xco2, xh2o, moved, dgslopes::none);
        // The axis is set back to v so that later calls see the point unchanged.
        setaxisvalue(v);
        s.sy = sign(moved - dg);
    }
    return s;
}

dgsigns turnreaction(int16_t k, real P, real T, real xco2, real xh2o, real v, real /*mu*/) {
    if (run.calcmode != 3) {
        putstr(1, "call of turnreaction unexpected", 1, 9);
        return dgsigns{};
    }
    if (settings.diagrammode < 0 || settings.diagrammode > 4) bombout("turnreaction", "unknown diagrammode", 1);
    dgsigns s = dgsignsat(k, P, T, xco2, xh2o, v);
    // The reaction is turned when delta G rises along the side variable, or when it is flat there
    // and falls along the other. Negating coefficients and ln K negates every sign and slope,
    // while size stays.
    if (s.sx > 0 || (s.sx == 0 && s.sy < 0)) {
        reaction& row = reactions.r[at(k)];
        for (int j = 1; j <= ws.nem; ++j) row[at(j)] = static_cast<int16_t>(-row[at(j)]);
        reactions.reaclnk[at(k)] = -reactions.reaclnk[at(k)];
        s = dgsigns{-s.sx, -s.sy, -s.dgdp, -s.dgdt, s.size};
    }
    return s;
}

void writereaction(int16_t k) {
    const reaction& nu = reactions.r[at(k)];
    std::string line = wholetostr(k) + ")  ";
    addside(nu, -1, line);
    addfield(" = ", 0, line);
    addside(nu, 1, line);
    // Widened to the text length plus one.
    if (static_cast<int>(line.size()) > reactions.reactiontextwidth)
        reactions.reactiontextwidth = static_cast<int16_t>(line.size() + 1);
    reactions.reactiontext[at(k)] = line;
}

}  // namespace zt
