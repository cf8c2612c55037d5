/*
 * Writes the report of one calculated equilibrium, taken from the summary record, to the icset
 * channels. printic gives a compact form whose decimals follow moreprec, and printicsorrel gives
 * titled sections with fixed widths. Both use the same helpers for compositional variables, site
 * fractions, oxide compositions, the mode and factor tables and the properties. Lines are built in
 * channels.linebuf and linebuf2, which every helper reuses, so each line is written before the
 * next helper runs. Pressure is shown in kbar, and temperature in °C after subtracting
 * celsiustokelvin.
 */
#include "phasediagram/calcdetails.h"

#include <cmath>

#include "numeric/summary.h"
#include "runtime/bytes.h"
#include "runtime/channels.h"
#include "runtime/numberformat.h"
#include "runtime/units.h"
#include "script/settings.h"

namespace zt {

namespace {

constexpr wordset icset = 16;

size_t at(int i) { return static_cast<size_t>(i); }

// Every line of this report goes to the icset channel set; before and after pass to putstr
// unchanged.
void out(int16_t before, const std::string& text, int16_t after) { putstr(before, text, after, icset); }

// The thermodynamic properties of phases, end-members and system are computed only with
// the system properties on; otherwise their fields stay blank at their widths, so that
// no value that was never calculated reads as a result.
void addprop(int16_t decimals, int16_t width, real x, std::string& line) {
    if (settings.systemprops) {
        addfixed(decimals, width, x, line);
    } else {
        line.append(static_cast<size_t>(width), ' ');
    }
}

void addwholeornot(real x, int16_t decimals, int16_t width, std::string& line) {
    const real w = std::round(x);
    if (std::fabs(x - w) < 1e-5L) {
        addwhole(width, line, w);
    } else {
        addreal(decimals, true, width, x, line);
    }
}

// The label of system row r, left-justified in width.
void addrowlabel(int r, int16_t width, std::string& line) {
    // With mass balance every row carries the bulk step. With ovar other than 1, rows are numbered
    // on from sysfirstrow. With ovar 1, rows come in pairs and only the odd row is labelled: rows
    // 1 and 2 share sysfirstrow, shown on row 1, and row 3 shows sysfirstrow + 1.
    std::string label;
    if (pd.massbalance) {
        label = wholetostr(summary.bulkpoint);
    } else if (pd.ovar != 1) {  // rows pair as the modal table pairs them
        label = wholetostr(summary.sysfirstrow + r - 1);
    } else if (r % 2 == 1) {
        label = wholetostr(summary.sysfirstrow + (r - 1) / 2);
    }
    addfield(label, static_cast<int16_t>(-width), line);
}

// The suffix to the variance is " (seen)" with mass balance. For a low-variance pseudosection it
// is "; NOT seen" with no system rows and "; seen" with one bulk; otherwise it is empty.
std::string seentext() {
    if (pd.massbalance) return " (seen)";
    if (pd.lowvarpseudo) {
        if (pd.nsysrows == 0) return "; NOT seen";
        if (summary.nbulks == 1) return "; seen";
    }
    return "";
}

// The variables or site fractions of each solution phase: names, going on to a new line
// where a row would pass the row limit, then values.
void namevaluelines(bool sitefractions, int16_t namewidth, int16_t width) {
    for (int p = 1; p <= summary.sumnphases; ++p) {
        const phasesummary& ph = summary.sumphases[at(p)];
        // Phases with one end-member have no variables and are skipped; a solution with nem
        // end-members has nem - 1 variables.
        if (ph.nem <= 1) continue;
        const int n = sitefractions ? ph.nsf : ph.nem - 1;
        std::string& names = channels.linebuf;
        std::string& values = channels.linebuf2;
        names.clear();
        addfield(ph.name, static_cast<int16_t>(-namewidth), names);
        // The value line starts with blanks as wide as the name column, so values sit under their
        // names; names that overflow continue on new lines indented the same way.
        values.assign(static_cast<size_t>(namewidth), ' ');
        const std::string indent(static_cast<size_t>(namewidth), ' ');
        for (int i = 1; i <= n; ++i) {
            addcontinued(sitefractions ? ph.sfnames[at(i)] : ph.varnames[at(i)], width, names, indent, icset);
            addreal(5, true, width, sitefractions ? ph.sfvalues[at(i)] : ph.varvalues[at(i)], values);
        }
        out(0, names, 1);
        out(0, values, 1);
    }
}

void oxidelines() {
    std::string& line = channels.linebuf;
    line.assign(6, ' ');
    for (int i = 1; i <= summary.ncomps; ++i) addfield(summary.compnames[at(i)], 12, line);
    out(0, line, 1);
    // Bulk rows appear only with mass balance or a low-variance pseudosection.
    if (pd.massbalance || pd.lowvarpseudo) {
        line.clear();
        addfield("bulk", -6, line);
        addbulkrow(1, line);
        // A mass-balance step after the first also reports its position x.
        if (pd.massbalance && summary.bulkpoint > 1) {
            line += "  step " + wholetostr(summary.bulkpoint) + ", x = " + realtostr(4, true, summary.bulkpos[1]);
        }
        out(0, line, 1);
        // A low-variance pseudosection over several bulks also shows the last bulk and the step
        // count.
        if (!pd.massbalance && summary.nbulks > 1) {
            line.clear();
            addfield("  to", -6, line);
            addbulkrow(summary.nbulks, line);
            out(0, line, 1);
            line = "  ";
            addwhole(2, line, summary.nbulks);
            out(0, line + " steps", 1);
        }
    }
    for (int p = 1; p <= summary.sumnphases; ++p) {
        const phasesummary& ph = summary.sumphases[at(p)];
        line.clear();
        addfield(ph.name, -6, line);
        // Phase compositions go through addwholeornot, so whole-number oxide amounts print without
        // decimals.
        for (int i = 1; i <= summary.ncomps; ++i) addwholeornot(ph.oxcomp[at(i)], 6, 12, line);
        out(0, line, 1);
    }
}

// Modes (or conversion factors) per system row; labelwidth is the row label's width.
void rowtable(const char* title, bool factors, int16_t decimals, int16_t width, int16_t labelwidth,
              int16_t headwidth) {
    std::string& line = channels.linebuf;
    // Only included phases get columns. Zero modes are left blank, while factors are always
    // printed.
    line.clear();
    addfield(title, static_cast<int16_t>(-headwidth), line);
    for (int p = 1; p <= summary.sumnphases; ++p) {
        const phasesummary& ph = summary.sumphases[at(p)];
        if (!factors && settings.xco2diagram && ph.fluid) continue;
        if (ph.included) addname(ph.name, width, line);
    }
    out(0, line, 1);
    for (int r = 1; r <= pd.nsysrows; ++r) {
        line.clear();
        addrowlabel(r, labelwidth, line);
        for (int p = 1; p <= summary.sumnphases; ++p) {
            const phasesummary& ph = summary.sumphases[at(p)];
            if (!ph.included) continue;
            const real v = factors ? ph.convfactor[at(r)] : ph.mode[at(r)];
            if (!factors && v == 0) {
                line.append(static_cast<size_t>(width), ' ');
            } else {
                addfixed(decimals, width, v, line);
            }
        }
        out(0, line, 1);
    }
}

// Column widths and decimals of the property block, so that printic and printicsorrel share
// propertylines.
struct propformat {
    int16_t gh, others;             // widths of G and H, and of S, V, rho
    int16_t dg, dh, ds, dv, drho;   // decimals
    int16_t modewidth, dmode;       // mode and f with dogmin
    int16_t sysdecimals;
};

void propertylines(const propformat& f) {
    std::string& line = channels.linebuf;
    line.assign(12, ' ');
    // With dogmin on, each phase shows the mode and factor of the first system row, since the mode
    // and factor tables are then left out.
    if (settings.dogminon) {
        addfield("mode", f.modewidth, line);
        addfield("f", f.modewidth, line);
    }
    addfield("G", f.gh, line);
    addfield("H", f.gh, line);
    addfield("S", f.others, line);
    addfield("V", f.others, line);
    addfield("rho", f.others, line);
    out(0, line, 1);
    for (int p = 1; p <= summary.sumnphases; ++p) {
        const phasesummary& ph = summary.sumphases[at(p)];
        line.clear();
        addfield(ph.name, -12, line);
        if (settings.dogminon) {
            addfixed(f.dmode, f.modewidth, ph.mode[1], line);
            addfixed(f.dmode, f.modewidth, ph.convfactor[1], line);
        }
        addprop(f.dg, f.gh, ph.G, line);
        addprop(f.dh, f.gh, ph.H, line);
        addprop(f.ds, f.others, ph.S, line);
        addprop(f.dv, f.others, ph.V, line);
        addprop(f.drho, f.others, ph.rho, line);
        out(0, line, 1);
    }
    for (int r = 1; r <= pd.nsysrows; ++r) {
        line.clear();
        // The first system row of a single bulk is labelled "sys"; other rows take the row labels
        // of the modal table.
        if (r == 1 && summary.nbulks == 1) {
            addfield("sys", -6, line);
        } else {
            addrowlabel(r, 6, line);
        }
        // The 6-wide label plus 6 blanks fills the 12-wide phase-name column; with dogmin, the 30
        // also spans two mode columns of 12.
        line.append(settings.dogminon ? 30 : 6, ' ');
        const int16_t d = f.sysdecimals;
        addprop(d, f.gh, summary.sysg[at(r)], line);
        addprop(d, f.gh, summary.sysh[at(r)], line);
        addprop(d, f.others, summary.syss[at(r)], line);
        addprop(d, f.others, summary.sysv[at(r)], line);
        addprop(d, f.others, summary.sysrho[at(r)], line);
        out(0, line, 1);
    }
}

}  // namespace

// Bulk rows hold fractions of the bulk components only, packed in order. So k advances only on
// bulk components, each shown as a percentage, and a component outside the bulk gets a blank
// 12-wide column. With components A, B, C and B excluded, C reads bulkrows[b][2].
void addbulkrow(int b, std::string& line) {
    int k = 0;
    for (int i = 1; i <= summary.ncomps; ++i) {
        if (summary.inbulk[at(i)]) {
            addreal(4, true, 12, 100 * summary.bulkrows[at(b)][at(++k)], line);
        } else {
            line.append(12, ' ');
        }
    }
}

void printic() {
    // Decimals are 8 when moreprec is 0 and 5 otherwise, and each column is four wider than its
    // decimals, e.g. 12 for 8 decimals.
    const int16_t d = settings.moreprec == 0 ? 8 : 5;
    const int16_t w = static_cast<int16_t>(d + 4);
    const real P = summary.pequil, T = summary.tequil;
    out(1, std::string(59, '='), 1);
    std::string& line = channels.linebuf;
    line.clear();
    for (int p = 1; p <= summary.sumnphases; ++p) line += summary.sumphases[at(p)].name + " ";
    line += " {" + realtostr(4, true, P) + ", " + realtostr(3, true, T - celsiustokelvin) + "}  kbar/C";
    out(1, line, 1);
    line.clear();
    // ovar is shown only when it differs from var.
    if (summary.ovar != summary.var) line += "ovar = " + wholetostr(summary.ovar) + "; ";
    line += "var = " + wholetostr(summary.var) + seentext();
    out(0, line, 2);
    namevaluelines(false, 5, 10);
    out(1, "site fractions", 1);
    namevaluelines(true, 5, 10);
    out(1, "oxide compositions", 1);
    oxidelines();
    // With dogmin the mode and factor tables are left out, because the property block carries the
    // first row's mode and factor. On an xCO2 diagram the factor table and the property block are
    // left out as well.
    if (pd.nsysrows > 0 && !settings.dogminon) {
        out(0, "", 1);
        rowtable("mode", false, d, w, 6, 6);
        if (!settings.xco2diagram) {
            out(0, "", 1);
            rowtable("factor", true, d, w, 6, 6);
        }
    }
    if (!settings.xco2diagram) {
        out(0, "", 1);
        // G and H get w + 4, the other columns w, and every decimal count is d.
        propertylines({static_cast<int16_t>(w + 4), w, d, d, d, d, d, w, d, d});
    }
    // End-members.
    line.assign(13, ' ');
    addfield("ideal", static_cast<int16_t>(w + 1), line);
    addfield("gamma", w, line);
    addfield("activity", static_cast<int16_t>(w + 2), line);
    addfield("prop", static_cast<int16_t>(w + 2), line);
    if (!settings.xco2diagram) {
        addfield("mu0", static_cast<int16_t>(w + 4), line);
        addfield("RT ln a", static_cast<int16_t>(w + 4), line);
    }
    out(1, line, 1);
    for (int p = 1; p <= summary.sumnphases; ++p) {
        const phasesummary& ph = summary.sumphases[at(p)];
        // A phase with a single end-member shows only its mu0.
        if (ph.nem <= 1) {
            line.clear();
            addfield(ph.name, -6, line);
            if (!settings.xco2diagram) {
                line.append(static_cast<size_t>(5 * w + 3), ' ');
                addprop(d, static_cast<int16_t>(w + 4), ph.emg[1], line);
            }
            out(0, line, 1);
            continue;
        }
        for (int j = 1; j <= ph.nem; ++j) {
            line.clear();
            addfield(j == 1 ? ph.name : std::string(), -6, line);
            addname(ph.emlines[at(j)], -7, line);
            addreal(d, false, static_cast<int16_t>(w + 1), ph.ideal[at(j)], line);
            addreal(d, false, w, ph.gamma[at(j)], line);
            addreal(d, false, static_cast<int16_t>(w + 2), ph.activity[at(j)], line);
            addreal(d, true, static_cast<int16_t>(w + 2), ph.prop[at(j)], line);
            if (!settings.xco2diagram) {
                addprop(d, static_cast<int16_t>(w + 4), ph.emg[at(j)], line);
                addprop(d, static_cast<int16_t>(w + 4), ph.rtlna[at(j)], line);
            }
            // The last end-member of a phase ends with an extra line break, leaving a blank line
            // between phases.
            out(0, line, j == ph.nem ? 2 : 1);
        }
    }
}

// The same report in titled sections with fixed widths, independent of moreprec.
void printicsorrel() {
    const real P = summary.pequil, T = summary.tequil;
    std::string& line = channels.linebuf;
    out(1, std::string(59, '='), 1);
    out(0, "Conditions and assemblage", 1);
    out(0, "pressure     " + realtostr(4, true, P) + "  kbar", 1);
    out(0, "temperature  " + realtostr(4, true, T - celsiustokelvin) + " " + degreebyte + "C", 1);
    line = "phases       ";
    for (int p = 1; p <= summary.sumnphases; ++p) line += summary.sumphases[at(p)].name + " ";
    out(0, line, 1);
    out(0, "variance     " + wholetostr(summary.ovar) + seentext(), 2);
    out(0, "ZELTRAM compositional variables", 1);
    namevaluelines(false, 8, 11);
    out(2, "Site fractions", 1);
    namevaluelines(true, 5, 10);
    out(2, "Oxide compositions", 1);
    oxidelines();
    if (pd.nsysrows > 0 && !settings.dogminon) {
        out(2, "Modal abundance of phases", 1);
        // With mass balance, the row labels of the mode table are 10 wide.
        rowtable("mode", false, 8, 12, pd.massbalance ? 10 : 6, 10);
        if (!settings.xco2diagram) {
            out(2, "Conversion factor per atom/per formula unit", 1);
            rowtable("factor", true, 8, 12, 6, 12);
        }
    }
    if (!settings.xco2diagram) {
        out(2, "Thermodynamic properties of phases and system", 1);
        // G, H and S get 4 decimals, V and rho 5, dogmin modes 8 and system rows 5.
        propertylines({12, 12, 4, 4, 4, 5, 5, 12, 8, 5});
    }
    out(2, "Thermodynamic properties of end-members", 1);
    line.assign(13, ' ');
    for (const char* h : {"ideal", "gamma", "activity", "prop"}) addfield(h, 12, line);
    if (!settings.xco2diagram) {
        addfield("0", 17, line);
        addfield("RT ln a", 16, line);
    }
    out(0, line, 1);
    for (int p = 1; p <= summary.sumnphases; ++p) {
        const phasesummary& ph = summary.sumphases[at(p)];
        if (ph.nem <= 1) {
            line.clear();
            addfield(ph.name, -6, line);
            // 6 + 55 blanks reach column 61, the start of the mu0 column after the 13-wide label
            // and four 12-wide columns.
            line.append(55, ' ');
            addprop(4, 12, ph.emg[1], line);
            out(0, line, 1);
            continue;
        }
        for (int j = 1; j <= ph.nem; ++j) {
            line.clear();
            addfield(j == 1 ? ph.name : std::string(), -6, line);
            addname(ph.emlines[at(j)], -7, line);
            addreal(6, false, 12, ph.ideal[at(j)], line);
            addreal(6, false, 12, ph.gamma[at(j)], line);
            addreal(6, false, 12, ph.activity[at(j)], line);
            addreal(5, true, 12, ph.prop[at(j)], line);
            if (!settings.xco2diagram) {
                addprop(8, 17, ph.emg[at(j)], line);
                addprop(8, 16, ph.rtlna[at(j)], line);
            }
            out(0, line, j == ph.nem ? 2 : 1);
        }
    }
}

}  // namespace zt
