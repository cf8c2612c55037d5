/*
 * Prints the results of one equilibrium to the result channels. printmodes writes a header, then
 * one line of phase modes per system row. Each row can carry the system G (and, in full, H, S, V
 * and density), a(H2O) and mu(O), followed by a renormalised line when the modes were rescaled. It
 * stores a(H2O) and mu(O) in the loopstate. printmu writes the chemical potentials of the
 * working-set components. Both read the shared summary and build lines in channels.linebuf.
 */
#include "phasediagram/systemprops.h"

#include <cmath>

#include "numeric/summary.h"
#include "phasediagram/derived.h"
#include "phasediagram/modesafter.h"
#include "phasediagram/resulttable.h"
#include "runtime/channels.h"
#include "runtime/console.h"
#include "script/settings.h"

namespace zt {

namespace {

// Channel sets for the potentials: the first gets the headed lines, the second the extra 4-digit
// line.
constexpr wordset chset13 = 13;
constexpr wordset chset64 = 64;

size_t at(int i) { return static_cast<size_t>(i); }

bool impossiblerow(int r) {
    // A nonzero c8 turns the check off. Otherwise any included mode below 0 or above 1, such as
    // 1.02, marks the row, and printmodes then prefixes it with "# " and leaves out its system
    // properties.
    if (settings.c8 != 0) return false;
    for (int p = 1; p <= summary.sumnphases; ++p) {
        const phasesummary& ph = summary.sumphases[at(p)];
        if (ph.included && (ph.mode[at(r)] < 0 || ph.mode[at(r)] > 1)) return true;
    }
    return false;
}

// Bulk number (width 4) and its position (width 10) of system row r.
void addrowposition(int r, std::string& line) {
    // A single bulk leaves 4 spaces. The other cases fill 14 characters: 6 + 8 under mass balance,
    // 4 + 10 otherwise.
    if (summary.nbulks <= 1) {
        line.append(4, ' ');
    } else if (pd.massbalance) {
        addwhole(6, line, summary.bulkpoint);
        addreal(4, true, 8, summary.bulkpos[1], line);
    } else {
        int k = 0;
        // At variance 1 the rows come in pairs per bulk: even rows are left blank, and odd row r
        // belongs to bulk sysfirstrow + (r - 1) / 2. With sysfirstrow 3, row 5 gives bulk 5.
        if (pd.ovar == 1) {
            if (r % 2 == 0) {
                line.append(14, ' ');
                return;
            }
            k = summary.sysfirstrow + (r - 1) / 2;
        } else {
            k = summary.sysfirstrow + r - 1;
        }
        addwhole(4, line, k);
        // The bulkpos index is clamped to 1..maxsysrows, while k itself is printed unclamped.
        addreal(4, true, 10, summary.bulkpos[at(std::max(1, std::min(k, maxsysrows)))], line);
    }
}

// The compositional variables of every solution phase, for pasting elsewhere: one list per
// phase, continued on a new line after eight values, or before one that would take the
// line past the row limit.
void printvariablelists() {
    writeconsole("\n");
    for (int p = 1; p <= summary.sumnphases; ++p) {
        const phasesummary& ph = summary.sumphases[at(p)];
        // A phase with nem end-members has nem - 1 variables, so one with a single end-member has
        // none to list.
        if (ph.nem <= 1) continue;
        std::string text;
        std::string line = "{";
        int entries = 0;  // on this line
        for (int i = 1; i < ph.nem; ++i) {
            std::string entry = ph.varnames[at(i)] + "->";
            addfixed(10, 12, ph.varvalues[at(i)], entry);
            entry += i < ph.nem - 1 ? ", " : "}";
            if (entries == 8 || (entries > 0 && line.size() + entry.size() > static_cast<size_t>(maxrowlen))) {
                text += line + "\n";
                line = " ";
                entries = 0;
            }
            line += entry;
            ++entries;
        }
        writeconsole(text + line + "\n");
    }
}

}  // namespace

void printmodes(loopstate& ls) {
    const wordset set = resultchannels();
    std::array<bool, maxphasesummaries + 1> zeroflags{};
    real f = 1;
    // renormfactor supplies the scale factor f and flags the phases to be shown as z on the
    // renormalised line.
    renormfactor(zeroflags, f);
    // H, S, V and rho are shown only outside dogmin and with ntozero not positive.
    const bool full = !settings.dogminon && settings.ntozero <= 0;
    const bool showah2o = settings.calcah2o == 0 && !settings.dogminon;
    const bool showmuo = settings.calcmuo == 0 && !settings.dogminon;
    const real P = summary.pequil, T = summary.tequil;

    std::string& line = channels.linebuf;
    line = "mode  ";
    if (summary.nbulks > 1) addfield("pos   prop", 10, line);
    for (int p = 1; p <= summary.sumnphases; ++p) {
        if (summary.sumphases[at(p)].included) addname(summary.sumphases[at(p)].name, 10, line);
    }
    if (settings.systemprops) {
        addfield("G", 12, line);
        if (full) {
            addfield("H", 12, line);
            addfield("S", 10, line);
            addfield("V", 10, line);
            addfield("rho", 10, line);
        }
    }
    if (showah2o) addfield("a(H2O)", 10, line);
    if (showmuo) addfield("mu(O)", 12, line);
    putstr(1, line, 1, set);

    for (int r = 1; r <= pd.nsysrows; ++r) {
        const bool impossible = impossiblerow(r);
        line = impossible ? "# " : "  ";
        addrowposition(r, line);
        for (int p = 1; p <= summary.sumnphases; ++p) {
            const phasesummary& ph = summary.sumphases[at(p)];
            if (!ph.included) continue;
            // Zero modes are left blank rather than printed as 0.
            if (ph.mode[at(r)] == 0) {
                line.append(10, ' ');
            } else {
                addreal(4, false, 10, ph.mode[at(r)], line);
            }
        }
        if (settings.systemprops && !impossible) {
            addreal(5, true, 12, summary.sysg[at(r)], line);
            if (full) {
                addreal(5, true, 12, summary.sysh[at(r)], line);
                addreal(4, true, 10, summary.syss[at(r)], line);
                addreal(4, true, 10, summary.sysv[at(r)], line);
                addreal(4, true, 10, summary.sysrho[at(r)], line);
            }
        }
        // ah2o and muo are reset on every row and stay 0 when their columns are hidden; each is
        // computed at the same P and T for every row.
        ls.ah2o = 0;
        ls.muo = 0;
        if (showah2o) {
            ls.ah2o = docalcah2o(P, T);
            addreal(4, true, 10, ls.ah2o, line);
        }
        if (showmuo) {
            ls.muo = docalcmuo(P, T);
            addreal(4, true, 12, ls.muo, line);
        }
        putstr(0, line, 1, set);
        // The rescaled line is printed only when f differs from 1 by more than 1e-8. Its indent of
        // 6 or 16 is 2 for the row prefix plus the 4 or 14 of the position columns.
        if (std::fabs(f - 1) > 1e-8L && !impossible) {
            line.assign(summary.nbulks > 1 ? 16 : 6, ' ');
            for (int p = 1; p <= summary.sumnphases; ++p) {
                const phasesummary& ph = summary.sumphases[at(p)];
                if (!ph.included) continue;
                if (zeroflags[at(p)]) {
                    addfield("z", 10, line);
                } else if (ph.mode[at(r)] == 0) {
                    line.append(10, ' ');
                } else {
                    addreal(4, false, 10, f * ph.mode[at(r)], line);
                }
            }
            putstr(0, line, 1, set);
        }
    }
    if (settings.mcdebug == 0 && settings.batch == 0 && pd.batchno >= 1 && pd.batchno <= settings.nbatches &&
        settings.batches[at(pd.batchno)].hasbulk) {
        std::string text = "\nwith bulk";
        for (int i = 1; i <= summary.ncomps; ++i) {
            if (summary.inbulk[at(i)]) addfield(summary.compnames[at(i)], 8, text);
        }
        text += "\n" + std::string(9, ' ');
        int b = 0;
        for (int i = 1; i <= summary.ncomps; ++i) {
            // b counts only components that are in the bulk, so bulkrows[1] is read in compact
            // order while compnames is read by component; values are printed as percentages.
            if (summary.inbulk[at(i)]) addreal(2, true, 8, 100 * summary.bulkrows[1][at(++b)], text);
        }
        writeconsole(text + "\n");
    }
    if (settings.xco2diagram && settings.fifi == 0) fificalc(ls.assemblage, P, T);
    if (settings.moreprec == 0) printvariablelists();
}

void printmu() {
    const real P = summary.pequil, T = summary.tequil;
    // docalcmu fills derived.mucalc at the summary's P and T before both rows read it.
    docalcmu(P, T);
    std::string& line = channels.linebuf;
    line = " mu   ";
    for (int i = 1; i <= ws.ncomps; ++i) addfield(ws.compnames[at(i)], 12, line);
    putstr(1, line, 1, chset13);
    line.assign(6, ' ');
    for (int i = 1; i <= ws.ncomps; ++i) addreal(5, true, 12, derived.mucalc[at(i)], line);
    putstr(0, line, 1, chset13);
    // With quilleton 0, the potentials are written again with 4 digits, indented 10, to the second
    // channel set.
    if (settings.quilleton == 0) {
        line.assign(10, ' ');
        for (int i = 1; i <= ws.ncomps; ++i) addreal(4, true, 12, derived.mucalc[at(i)], line);
        putstr(0, line, 1, chset64);
    }
}

}  // namespace zt
