/*
 * Writes two blocks of script text to the log channel set. The first is a guess block: a heading,
 * then a ptguess line with P and T (or a batch start line), then one xyzguess or batchxyzguess
 * line per compositional variable of each starting phase. The second is a bulk block of rbi rows,
 * one per included phase, built from the phase summaries. Both functions read the shared summary,
 * eq, phases and pd state. They build each line in channels.linebuf before passing it to putstr,
 * so that buffer is overwritten as they go.
 */
#include "phasediagram/scriptblocks.h"

#include <cmath>

#include "ax/phaserecords.h"
#include "runtime/records/equilibriumstate.h"
#include "numeric/summary.h"
#include "phasediagram/calcdetails.h"
#include "runtime/channels.h"
#include "runtime/numberformat.h"
#include "runtime/units.h"
#include "script/settings.h"

namespace zt {

namespace {

// Channel set passed to putstr for every line these blocks write.
constexpr wordset chlogset = 8;

// Turns the 1-based loop counters used throughout into the size_t index the containers take.
size_t at(int i) { return static_cast<size_t>(i); }

// A 60-character separator whose leading '%' marks it as commentary, like the heading lines
// written around it.
const std::string rule60 = "% " + std::string(58, '-');

// after defaults to one line feed; writeguessblock passes 2 for its closing rule.
void logline(const std::string& text, int16_t after = 1) { putstr(0, text, after, chlogset); }

}  // namespace

void addnear(real x, real tol, std::string& line) {
    const real w = std::round(x);
    if (std::fabs(x - w) < tol) {
        addwhole(12, line, w);
    } else {
        addreal(6, true, 12, x, line);
    }
}

void addcomponentheads(std::string& line) {
    // This first pass scans every name before any heading is written, so FeO is labelled FeOt even
    // when O comes after it in the list.
    bool hasO = false;
    for (int i = 1; i <= summary.ncomps; ++i) hasO = hasO || summary.compnames[at(i)] == "O";
    for (int i = 1; i <= summary.ncomps; ++i) {
        const str22& name = summary.compnames[at(i)];
        addfield(hasO && name == "FeO" ? "FeOt" : name, 12, line);
    }
}

void addguessvariable(const axvar& v, int16_t digits, real value, std::string& line) {
    addfield(v.name, -10, line);
    addreal(digits, false, 12, value, line);
    // A range is written only when the bounds differ from the default 0 to 1. A zero lower bound
    // is written as the fixed text 0.000 rather than through addreal.
    if (v.lower != 0 || v.upper != 1) {
        line += "  range";
        if (v.lower == 0) {
            line += "  0.000";
        } else {
            addreal(3, true, 7, v.lower, line);
        }
        addreal(3, true, 6, v.upper, line);
    }
}

// A guess variable that the calculation does not use is written with the value 0 and tagged as
// boiler.
void addboilervariable(const str22& name, std::string& line) {
    addfield(name, -10, line);
    addfield("0", 12, line);
    line += "  % boiler";
}

void writeguessblock(const loopstate& ls) {
    const real P = summary.pequil, T = summary.tequil;
    putstr(0, "", 1, chlogset);
    logline(rule60);
    std::string& line = channels.linebuf;
    line = "% at P = " + realtostr(1, true, P) + ", T = " + wholetostr(std::round(T - celsiustokelvin)) + ", for: ";
    if (eq.nxp > 0) {
        for (int k = 1; k <= eq.nxp; ++k) {
            // By the phase of the mode, as extraction looks the flags up.
            const int phase = k <= eq.nsolnmodes ? eq.modephase[at(k)] : phases.nsolnphases + eq.modephase[at(k)];
            if (!pd.zeromodephase[at(phase)]) line += eq.calcvarnames[at(eq.nvar + k)] + " ";
        }
        bool first = true;
        for (int k = 1; k <= eq.nxp; ++k) {
            const int g = eq.nvar + k;
            // Only variables that are held fixed at zero are listed after "with".
            if (eq.calcvarfree[at(g)] || eq.varvalue[at(g)] != 0) continue;
            line += first ? " with " : ", ";
            line += eq.calcvarnames[at(g)] + " = 0";
            first = false;
        }
        if (pd.bulkpropnow != 0) line += ", and x = " + realtostr(4, true, summary.bulkpos[1]);
    } else {
        bool first = true;
        for (int p = 1; p <= phases.nphases; ++p) {
            if (!ls.assemblage[at(p)]) continue;
            if (!first) line += " ";
            // Pure phases follow the solution phases in the phase numbering, so their prec0 index
            // is offset by nsolnphases.
            line += p <= phases.nsolnphases ? phases.prec1[at(p)].shortname : phases.prec0[at(p - phases.nsolnphases)].name;
            first = false;
        }
    }
    logline(line);
    logline(rule60);
    if (pd.mcactive) {
        logline("batchxyzguess startblock");
    } else {
        logline("ptguess " + realtostr(3, true, P) + " " + realtostr(2, true, T - celsiustokelvin));
    }
    logline(rule60);
    const std::string prefix = pd.mcactive ? "batchxyzguess " : "xyzguess ";
    int i = 2;  // the equilibrium's variables after P and T
    for (int e = 1; e <= ws.nem; ++e) {
        if (!eq.phasestart[at(e)]) continue;
        const axphase& ph = phases.prec1[at(eq.phaseofstart[at(e)])];
        // A phase with its own guess list may name variables that the calculation leaves out.
        // varnonzero marks the ones it uses; m counts them to index ph.vars, and i advances only
        // for them, so eq.varvalue stays in step. Because i is incremented before use, the first
        // value read is varvalue[3].
        const bool reduced = ph.nvarsguess > 0;
        const int n = reduced ? ph.nvarsguess : ph.nvars;
        int m = 0;
        for (int j = 1; j <= n; ++j) {
            line = prefix;
            const bool incalc = !reduced || ph.varnonzero[at(j)];
            if (incalc) {
                ++m;
                ++i;
                addguessvariable(ph.vars[at(m)], 7, eq.varvalue[at(i)], line);
            } else {
                addboilervariable(ph.guessname[at(j)], line);
            }
            logline(line);
        }
        // The short separator goes between phases and is left out once the last variable has been
        // read.
        if (i < eq.nvar) logline("% " + std::string(29, '-'));
    }
    logline(rule60, 2);
}

void printbulkinfo(const loopstate&) {
    if (settings.xco2diagram) {
        putstr(1, "printbulkinfo not yet working for exbuff - sorry!", 1, chlogset);
        return;
    }
    putstr(1, rule60, 1, chlogset);
    std::string& line = channels.linebuf;
    // '%' plus 28 spaces is 29 characters, the width of "bulk  rbi", the 8-wide name and the
    // 12-wide mode, so the headings line up over the oxide columns.
    line = "%" + std::string(28, ' ');
    addcomponentheads(line);
    logline(line);
    for (int p = 1; p <= summary.sumnphases; ++p) {
        const phasesummary& ph = summary.sumphases[at(p)];
        if (!ph.included) continue;
        line = "bulk  rbi";
        addfield(ph.name, 8, line);
        if (settings.pseudosection) {
            // Without a pseudosection the mode column holds a ## placeholder, which the closing
            // note asks the user to replace.
            addreal(6, true, 12, ph.mode[1], line);
        } else {
            addfield("##", 12, line);
        }
        for (int i = 1; i <= summary.ncomps; ++i) addnear(ph.oxcomp[at(i)], 0.0001L, line);
        logline(line);
    }
    logline(rule60);
    if (settings.pseudosection) {
        line = "% bulk";
        line.resize(23, ' ');
        addbulkrow(1, line);
        logline(line);
        logline(rule60);
        logline("% delete this bulk line if you have modified the rbi tableau");
    } else {
        logline("replace the ''##'' by the modes you want to use to make the bulk");
    }
}

}  // namespace zt
