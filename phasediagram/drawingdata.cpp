/*
 * Formats the drawing output for each calculated point of a phase diagram. Labelled lines go to
 * the qlset channel through putstr, and two csv tables are written straight to channel files.
 * Every writer reads the current point from the shared summary, eq, pd, phases and settings
 * globals. writeqllabels opens an assemblage's block with a label line, an optional component
 * header and a begin/end line. printfluidx, writelistrow, writemodelist and writecsvrows then add
 * rows for each point, and loopstate's success count decides when table headers are written.
 */
#include "phasediagram/drawingdata.h"

#include <algorithm>
#include <cmath>

#include "ax/phaserecords.h"
#include "runtime/records/equilibriumstate.h"
#include "numeric/summary.h"
#include "phasediagram/modesafter.h"
#include "runtime/bytes.h"
#include "runtime/channels.h"
#include "runtime/numberformat.h"
#include "runtime/numberread.h"
#include "runtime/runstate.h"
#include "runtime/units.h"
#include "script/settings.h"

namespace zt {

namespace {

// Channel set passed to putstr for every drawing line written in this file.
constexpr wordset qlset = 64;

// Indices here are 1-based ints; arrays are read through this conversion, and slot 0 goes unused
// (rgb is read at 1..3).
size_t at(int i) { return static_cast<size_t>(i); }

std::string fixed(int16_t decimals, real x) { return decimalstostr(decimals, x); }

}  // namespace

// The csv tables are written as they are built, not as channel lines.
void writecsv(int bit, const std::string& text) {
    textfile& f = channels.files[at(bit)];
    // The channel is marked used whether or not its file is open; text is only written when it is.
    channels.fileused[at(bit)] = true;
    if (f.isopen) writefiletext(f, text);
}

void flushcsv(int bit) {
    textfile& f = channels.files[at(bit)];
    // Flushing after each row puts what has been written into the file before the next point is
    // calculated.
    if (f.isopen) flushfile(f);
}

void qlline(int16_t before, const std::string& text, int16_t after) { putstr(before, text, after, qlset); }

namespace {

// Phases are numbered with solution phases first, then pure phases: with 5 solution phases, p = 7
// names the second pure phase.
std::string phasename(int p) {
    return p <= phases.nsolnphases ? phases.prec1[at(p)].shortname : phases.prec0[at(p - phases.nsolnphases)].name;
}

// The colour of a phase, when it has one.
bool phasecolour(int p, std::array<int16_t, 4>& rgb) {
    // Returns whether the record has a colour; rgb is filled from the record in either case.
    if (p <= phases.nsolnphases) {
        rgb = phases.prec1[at(p)].colour;
        return phases.prec1[at(p)].hascolour;
    }
    rgb = phases.prec0[at(p - phases.nsolnphases)].colour;
    return phases.prec0[at(p - phases.nsolnphases)].hascolour;
}

// Picks the prefix of an assemblage line from the variance in the summary and the xco2 settings.
// For example, an ordinary diagram at var 1 gives "u<k>   ", and var 2 with ovar 3 gives "t<k>
// "; unmatched cases fall back to "<name>   ".
std::string label() {
    const int var = summary.var, ovar = summary.ovar;
    if (settings.xco2diagram) {
        if (eq.xco2fixed) return "u<k>   ";
        if (var == 1) return "i<k>   ";
        if (var == 2) return "u<k>   ";
        return "<name>   ";
    }
    if (eq.xco2var > 0) {
        if (eq.xco2fixed) return "u<k>   ";
        return var == 1 ? "i<k>   " : "u<k>   ";
    }
    if (var == 0) return "i<k>   ";
    if (var == 1) return "u<k>   ";
    if (ovar == 2 && var == 2) return "d<k>   ";
    if (ovar == 3 && var == 2) return "t<k>   ";
    return "<name>   ";
}

// ovar 0 yields "  invariant" whatever var is; combinations not listed add nothing to the label
// line.
std::string varianceword() {
    const int var = summary.var, ovar = summary.ovar;
    if (ovar == 0) return "  invariant";
    if (ovar == 1 && var == 1) return "  univariant";
    if (ovar == 2 && var == 2) return "  divariant";
    if (ovar == 3 && var == 2) return "  trivariant";
    return "";
}

}  // namespace

void writeqllabels(const loopstate& ls) {
    // The nonzero quilleton branch writes only a bracketed line: the free calculation variables,
    // then "- " and the fixed ones. It writes nothing unless compatibility, modebox and
    // systemprops are all set.
    if (settings.quilleton != 0) {
        if (settings.compatibility == 0 || settings.modebox == 0 || !settings.systemprops) return;
        putstr(1, "(* ------------------------------ *)", 1, qlset);
        std::string line = "(* ";
        std::string fixedpart;
        // Only the variables after the first nvar are listed; each one's free flag puts it on one
        // side of the dash or the other.
        for (int k = 1; k <= eq.nxp; ++k) {
            const str22& name = eq.calcvarnames[at(eq.nvar + k)];
            if (eq.calcvarfree[at(eq.nvar + k)]) {
                line += name + " ";
            } else {
                fixedpart += name + " ";
            }
        }
        if (!fixedpart.empty()) line += "- " + fixedpart;
        line += "*)";
        putstr(0, line, 2, qlset);
        return;
    }
    putstr(1, "% " + std::string(30, '-'), 1, qlset);
    std::string line = label();
    bool coloured = false;
    std::array<int16_t, 4> rgb{};
    // With mass balance the label shows the free variables, a dash, then the fixed ones, and each
    // fixed variable's phase is looked up for a colour.
    if (pd.massbalance) {
        for (int k = 1; k <= eq.nxp; ++k) {
            if (eq.calcvarfree[at(eq.nvar + k)]) line += eq.calcvarnames[at(eq.nvar + k)] + " ";
        }
        line += " - ";
        bool first = true;
        for (int k = 1; k <= eq.nxp; ++k) {
            if (eq.calcvarfree[at(eq.nvar + k)]) continue;
            if (!first) line += " ";
            line += eq.calcvarnames[at(eq.nvar + k)];
            first = false;
            // Modes up to nsolnmodes belong to solution phases; later ones give a pure phase,
            // offset by nsolnphases to match phasename's numbering.
            const int number = k <= eq.nsolnmodes ? eq.modephase[at(k)] : phases.nsolnphases + eq.modephase[at(k)];
            std::array<int16_t, 4> c{};
            // coloured ends up reflecting only the last fixed variable's phase, while rgb keeps
            // the colour of the last phase that had one.
            coloured = phasecolour(number, c);
            if (coloured) rgb = c;
        }
    } else {
        // Without mass balance the label lists the names of the assemblage's phases in phase
        // order.
        for (int p = 1; p <= phases.nphases; ++p) {
            if (ls.assemblage[at(p)]) line += phasename(p) + " ";
        }
    }
    line += varianceword();
    putstr(0, line, 2, qlset);
    // A component header row, 10 wide and then 12 per name, is written only when calcmu is 0.
    if (settings.calcmu == 0) {
        line.clear();
        addfield(" % ", 10, line);
        for (int i = 1; i <= ws.ncomps; ++i) {
            line += " ";
            addfield(ws.compnames[at(i)], 12, line);
        }
        putstr(0, line, 1, qlset);
    }
    // Whether a begin/end line appears follows the same settings as label(); only the plain
    // univariant case can add an rgb triple.
    const int var = summary.var, ovar = summary.ovar;
    std::string be;
    if (settings.xco2diagram) {
        if (eq.xco2fixed || var == 2) be = "begin  end";
    } else if (eq.xco2var > 0) {
        if (eq.xco2fixed || var != 1) be = "begin  end";
    } else if (var == 1) {
        be = "begin  end  ";
        if (coloured) {
            be += "rgb ";
            for (int c = 1; c <= 3; ++c) addwhole(4, be, rgb[at(c)]);
        }
    } else if (ovar == 3 && var == 2) {
        be = "begin  end";
    }
    if (!be.empty()) putstr(0, be, 2, qlset);
}

void printfluidx(const loopstate& ls) {
    // Builds into the shared channel line buffer, so its previous contents are discarded first.
    std::string& line = channels.linebuf;
    line.clear();
    // A bulk position column appears when the first bulk position is nonzero or there are two or
    // more bulks; a zero position is written as "0" padded to 7.
    if (summary.bulkpos[1] != 0 || summary.nbulks >= 2) {
        if (summary.bulkpos[1] == 0) {
            addfield("0", 7, line);
        } else {
            line += fixed(5, summary.bulkpos[1]);
        }
        line += " ";
    }
    // Pressure gets at least 3 decimals and temperature at least 2, whatever the settings ask, and
    // temperature is shifted by celsiustokelvin.
    line += fixed(static_cast<int16_t>(std::max<int>(settings.pdecimals, 3)), summary.pequil) + " ";
    line += fixed(static_cast<int16_t>(std::max<int>(settings.tdecimals, 2)), summary.tequil - celsiustokelvin) + " ";
    // Any calculation variable from index 3 on that is named x(fluid) is written here, and it is
    // kept out of the fixed-variable list below.
    for (int i = 3; i <= eq.nvar; ++i) {
        if (eq.calcvarnames[at(i)] == "x(fluid)") line += realtostr(4, false, eq.varvalue[at(i)]);
    }
    if (settings.systemprops && settings.quilletoption == 1) {
        line += " " + fixed(7, summary.sysg[1]) + " " + fixed(5, summary.sysh[1]) + " " + fixed(6, summary.syss[1]) +
                " " + fixed(6, summary.sysv[1]) + " " + fixed(6, summary.sysrho[1]);
    }
    // Fixed variables follow as a comment, " % name = value, name = value", each value with the
    // decimals that decimalsneeded gives.
    if (!pd.lowvarpseudo) {
        bool first = true;
        for (int i = 3; i <= eq.nvar + eq.nxp; ++i) {
            if (eq.calcvarfree[at(i)] || eq.calcvarnames[at(i)] == "x(fluid)") continue;
            line += first ? " % " : ", ";
            first = false;
            const real x = eq.varvalue[at(i)];
            line += eq.calcvarnames[at(i)] + " = " + fixed(decimalsneeded(x), x);
        }
    }
    qlline(0, line, 1);
    // A low-variance pseudosection at a univariant point also gets its reaction text on a line of
    // its own.
    if (pd.lowvarpseudo && summary.ovar == 1 && summary.var == 1) {
        putstr(0, "             % " + ls.reactiontext, 1, qlset);
    }
}

void writelistrow() {
    // A point whose first system Gibbs energy is exactly zero produces no row.
    if (summary.sysg[1] == 0) return;
    std::string line = "{" + fixed(3, summary.pequil) + ", " + fixed(4, summary.tequil - celsiustokelvin) + ", " +
                       fixed(6, summary.sysg[1]) + ", " + fixed(5, summary.sysh[1]) + ", " + fixed(6, summary.syss[1]) +
                       ", " + fixed(6, summary.sysv[1]) + ", " + fixed(6, summary.sysrho[1]);
    // With moreprec 0, each summary phase adds mode times conversion factor times G, then the bulk
    // position, where -1 is written as 0.
    if (settings.moreprec == 0) {
        line += ", ";
        for (int p = 1; p <= summary.sumnphases; ++p) {
            const phasesummary& ph = summary.sumphases[at(p)];
            addfixed(8, 12, ph.mode[1] * ph.convfactor[1] * ph.G, line);
            line += ", ";
        }
        line += summary.bulkpos[1] == -1 ? "0" : fixed(4, summary.bulkpos[1]);
    }
    line += "},";
    qlline(0, line, 1);
}

namespace {

// The bulk position of system row r, as the modal table numbers the rows: one row with the
// mass balance; otherwise a row per bulk point from the first that could be made, in
// pairs (the two sides of the reaction) on a univariant line.
real rowbulkpos(int r) {
    if (pd.massbalance) return summary.bulkpos[1];
    // On a univariant line rows 1 and 2 share sysfirstrow and rows 3 and 4 the next one; with
    // sysfirstrow 2, r = 3 gives k = 3. k is clamped into 1..maxsysrows.
    const int k = pd.ovar == 1 ? summary.sysfirstrow + (r - 1) / 2 : summary.sysfirstrow + r - 1;
    return summary.bulkpos[at(std::max(1, std::min(k, maxsysrows)))];
}

}  // namespace

void writemodelist(const loopstate& ls) {
    std::array<bool, maxphasesummaries + 1> zero{};
    real f = 1;
    // renormfactor sets zero, whose flagged phases are skipped below, and f, which scales every
    // mode written.
    renormfactor(zero, f);
    // Every system row: a low-variance bulk range has one per bulk point.
    for (int r = 1; r <= pd.nsysrows; ++r) {
        std::string line = "{{" + fixed(3, summary.pequil) + ", " + fixed(2, summary.tequil - celsiustokelvin) + ", " +
                           (summary.nbulks > 1 ? fixed(3, rowbulkpos(r)) : std::string("0")) + "}";
        for (int p = 1; p <= summary.sumnphases; ++p) {
            if (zero[at(p)]) continue;
            const phasesummary& ph = summary.sumphases[at(p)];
            line += ", {\"" + ph.name + "\", " + fixed(5, f * ph.mode[at(r)]) + "}";
        }
        line += "}, ";
        qlline(1, line, 0);
    }

    // The with list in script order, matched against the summary phases in order.
    auto table = [&](int row, bool header) {
        std::string text;
        if (header) {
            addfield("P(kbar),", 11, text);
            addfield("T(C),", 11, text);
            addfield("prop,", 11, text);
        } else {
            addreal(3, true, 10, summary.pequil, text);
            text += ",";
            addreal(2, true, 10, summary.tequil - celsiustokelvin, text);
            text += ",";
            if (summary.nbulks > 1) {
                addreal(3, true, 10, rowbulkpos(row), text);
            } else {
                addfield("0", 10, text);
            }
            text += ",";
        }
        // cursor walks the summary phases once, and a with name consumes the next phase only when
        // they match. With = a, b, c against summary a, c writes a's mode, then "0," for b, then
        // c's mode; a with list in another order writes 0 for the phases it passes.
        int cursor = 1;
        for (int w = 1; w <= settings.nwith; ++w) {
            const bool match = cursor <= summary.sumnphases && settings.withnames[at(w)] == summary.sumphases[at(cursor)].name;
            if (match) {
                // Matched phases flagged zero get neither a header nor a value, which keeps the
                // header and data columns in step.
                if (!zero[at(cursor)]) {
                    if (header) {
                        addfield(settings.withnames[at(w)] + ",", 11, text);
                    } else {
                        addreal(5, true, 10, f * summary.sumphases[at(cursor)].mode[at(row)], text);
                        text += ",";
                    }
                }
                ++cursor;
            } else if (!header) {
                addfield("0,", 11, text);
            } else {
                addfield(settings.withnames[at(w)] + ",", 11, text);
            }
        }
        writecsv(chcsv, text + "\n");
    };
    // The header row is written only for the first successful point of the first run; data rows
    // follow for every system row.
    if (ls.nsuccesses == 1 && run.runcount <= 1) table(1, true);
    for (int r = 1; r <= pd.nsysrows; ++r) table(r, false);
}

void writecsvrows(const loopstate& ls) {
    std::string line;
    addreal(3, true, 9, summary.pequil, line);
    line += ", ";
    addreal(2, true, 9, summary.tequil - celsiustokelvin, line);
    line += ", ";
    for (int p = 1; p <= summary.sumnphases; ++p) {
        const phasesummary& ph = summary.sumphases[at(p)];
        // Each phase contributes its variable values 1 to nem-1 to the second csv table, which
        // gets a row on every call.
        for (int i = 1; i < ph.nem; ++i) {
            addreal(5, false, 9, ph.varvalues[at(i)], line);
            line += ", ";
        }
    }
    writecsv(chcsv2, line + "\n");
    flushcsv(chcsv2);

    // The main csv table is written only when compatibility and modebox are set and there is a
    // single bulk.
    if (settings.compatibility == 0 || settings.modebox == 0 || summary.nbulks != 1) return;
    const bool props = settings.systemprops && settings.quilletoption == 1;
    // The first success of a run starts a table: a header in the first run, and a blank separator
    // line in later runs.
    if (ls.nsuccesses == 1) {
        if (run.runcount <= 1) {
            std::string head;
            addfield("P(kbar), ", 12, head);
            addfield(std::string("T(") + degreebyte + "C), ", 12, head);
            if (props) {
                for (const char* h : {"G, ", "H, ", "S, ", "V, ", "rho, "}) addfield(h, 12, head);
            }
            writecsv(chcsv, head + "\n");
        } else {
            writecsv(chcsv, "\n");
        }
    }
    line.clear();
    addreal(3, true, 10, summary.pequil, line);
    line += ", ";
    addreal(2, true, 10, summary.tequil - celsiustokelvin, line);
    line += ", ";
    if (props) {
        const real vals[5] = {summary.sysg[1], summary.sysh[1], summary.syss[1], summary.sysv[1], summary.sysrho[1]};
        for (int k = 0; k < 5; ++k) {
            // G and H are written with 5 decimals, S, V and rho with 4.
            addreal(k < 2 ? 5 : 4, true, 10, vals[k], line);
            line += ", ";
        }
    }
    // Only the first success's row names the assemblage: phases with a positive mode, then a dash
    // and those with zero mode. If every mode is zero, all the names are listed with no dash.
    if (ls.nsuccesses == 1) {
        line += "  ";
        bool anyzero = false, allzero = true;
        for (int p = 1; p <= summary.sumnphases; ++p) {
            const real m = summary.sumphases[at(p)].mode[1];
            anyzero = anyzero || m == 0;
            allzero = allzero && m == 0;
        }
        for (int p = 1; p <= summary.sumnphases; ++p) {
            if (allzero || summary.sumphases[at(p)].mode[1] > 0) line += summary.sumphases[at(p)].name + " ";
        }
        if (anyzero && !allzero) {
            line += "- ";
            for (int p = 1; p <= summary.sumnphases; ++p) {
                if (summary.sumphases[at(p)].mode[1] == 0) line += summary.sumphases[at(p)].name + " ";
            }
        }
    }
    writecsv(chcsv, line + "\n");
    flushcsv(chcsv);
}

}  // namespace zt
