/*
 * Writes diagnostic tables for the equilibrium solver: residuals, variables, ln K, activities, the
 * jacobian in column blocks, the bulk projection matrix, failure and non-square reports, and mode
 * traces. Most tables go through pairedrows, which builds a label row and a value row and writes
 * both every 20 entries; the callers write any remainder. Variable 1 is printed as P and variable
 * 2 is converted from kelvin to Celsius; the others use significant digits. Values are read from
 * the shared eq, pd, ws and reactions records, which these routines do not change.
 */
#include "numeric/eqtables.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "runtime/channels.h"
#include "runtime/console.h"
#include "runtime/numberformat.h"
#include "runtime/records/phasediagramstate.h"
#include "runtime/records/reactionstate.h"
#include "runtime/units.h"
#include "thermo/workingset.h"

namespace zt {

namespace {

constexpr wordset ch13 = 13;
// Entries per row pair in each paired table.
constexpr int perline = 20;
// At most this many column blocks of the jacobian are printed.
constexpr int maxblocks = 10;

// Label and value rows written in pairs of perline entries.
struct pairedrows {
    std::string label, value, lead;
    int count = 0;
    // addvalue appends the value's field to the value row.
    template <typename F>
    void add(const std::string& l, int16_t lw, F addvalue) {
        addfield(l, lw, label);
        addvalue(value);
        // Every 20th entry writes the pair.
        if (++count % perline == 0) flush();
    }
    void flush() {
        putstr(0, label, 1, ch13);
        putstr(0, value, 1, ch13);
        // Rows are reset to lead, so only the rows after the first carry it.
        label = value = lead;
    }
};

std::string wholefield(int16_t width, real x) {
    std::string s;
    addwhole(width, s, x);
    return s;
}

void addplainvalue(int g, real x, int16_t pdec, int16_t tdec, int16_t sig, int16_t width, std::string& line) {
    if (g == 1) addreal(pdec, true, width, x, line);
    else if (g == 2) addreal(tdec, true, width, x - celsiustokelvin, line);
    else addreal(sig, false, width, x, line);
}

void addmatrixvalue(real v, int16_t digits, bool fixed, int16_t w, std::string& line) {
    // Entries below 1e-10 in size are shown as a dash.
    if (std::fabs(v) < 1e-10L) addfield("-", w, line);
    else addreal(digits, fixed, w, v, line);
}

}  // namespace

void printmatrixtable(const std::string& title, const mat90& J, int16_t part, int16_t digits, bool fixed,
                      wordset channelset) {
    // Each column is digits + 9 wide, and a block holds at most 246 characters of columns: 4
    // digits give width 13 and 18 columns per block.
    const int16_t w = static_cast<int16_t>(digits + 9);
    const int ncols = 246 / w;
    putstr(1, title.substr(0, maxwordlen), 1, channelset);

    // Free variables among 1..nvar, each with its jacobian column.
    std::vector<int> vars;
    // Jacobian columns follow the free variables in order: the i-th free variable, counted from 0,
    // is column i + 1, whatever its variable number.
    for (int g = 1; g <= eq.nvar; ++g) {
        if (eq.calcvarfree[static_cast<size_t>(g)]) vars.push_back(g);
    }
    const int nblocks = std::min<int>(maxblocks, (static_cast<int>(vars.size()) + ncols - 1) / ncols);
    const auto header = [&](int from, int to) {
        std::string line(6, ' ');
        for (int i = from; i < to; ++i) addfield(eq.calcvarnames[static_cast<size_t>(vars[static_cast<size_t>(i)])], w, line);
        putstr(0, line, 1, channelset);
    };
    const auto rows = [&](int r0, int r1, bool reactionrows, int from, int to, int colbase) {
        for (int r = r0; r <= r1; ++r) {
            std::string line;
            if (reactionrows)
                addwhole(-6, line, r);
            else
                addfield(ws.compnames[static_cast<size_t>(r - reactions.nreac)], -6, line);
            for (int i = from; i < to; ++i) addmatrixvalue(J[static_cast<size_t>(r)][static_cast<size_t>(colbase + i + 1)], digits, fixed, w, line);
            putstr(0, line, 1, channelset);
        }
    };
    const auto blocks = [&](int r0, int r1, bool reactionrows) {
        for (int b = 0; b < nblocks; ++b) {
            const int from = b * ncols, to = std::min<int>(from + ncols, static_cast<int>(vars.size()));
            header(from, to);
            rows(r0, r1, reactionrows, from, to, 0);
        }
    };
    // A part below 1 prints the reaction rows, below 2 the component rows, and below 3 the mode
    // columns; a larger part prints less.
    if (part < 1) blocks(1, reactions.nreac, true);
    if (part < 2) {
        putstr(0, "", 1, channelset);
        blocks(reactions.nreac + 1, eq.neq, false);
    }
    if (part < 3) {
        putstr(0, "", 1, channelset);
        std::string line(6, ' ');
        int nfree = 0;
        for (int m = 1; m <= eq.nxp; ++m) {
            const size_t g = static_cast<size_t>(eq.nvar + m);
            if (!eq.calcvarfree[g]) continue;
            ++nfree;
            addfield(eq.calcvarnames[g], w, line);
        }
        putstr(0, line, 1, channelset);
        // Free mode columns come after all the free variable columns, so the k-th is column base +
        // k; only component rows are shown for them.
        const int base = static_cast<int>(vars.size());
        for (int r = reactions.nreac + 1; r <= eq.neq; ++r) {
            std::string row;
            addfield(ws.compnames[static_cast<size_t>(r - reactions.nreac)], -6, row);
            for (int k = 1; k <= nfree; ++k) addmatrixvalue(J[static_cast<size_t>(r)][static_cast<size_t>(base + k)], digits, fixed, w, row);
            putstr(0, row, 1, channelset);
        }
    }
}

void projc() {
    std::string line = "projc: (rankdeficit = " + wholetostr(pd.rankdeficit) + ")";
    // With no rank deficit, only the header line is written.
    if (pd.rankdeficit == 0) {
        putstr(0, line + " diagonal", 1, ch13);
        return;
    }
    putstr(1, line, 1, ch13);
    std::string names;
    for (int i = 1; i <= ws.ncomps; ++i) {
        if (pd.inbulk[static_cast<size_t>(i)]) addfield(ws.compnames[static_cast<size_t>(i)], 7, names);
    }
    putstr(0, names, 1, ch13);
    for (int i = 1; i <= pd.nbulkcomps; ++i) {
        std::string row;
        for (int b = 1; b <= pd.nbulkcomps; ++b) addwhole(7, row, pd.reducemat[static_cast<size_t>(i)][static_cast<size_t>(b)]);
        putstr(0, row, 1, ch13);
    }
}

void residualtable(const vec90& f) {
    real sum = 0;
    // f is half the unweighted sum of squares; reaction residuals are shown multiplied by their
    // weights.
    for (int k = 1; k <= eq.neq; ++k) sum += f[static_cast<size_t>(k)] * f[static_cast<size_t>(k)];
    putstr(1, "residuals (f = " + realtostr(4, false, sum / 2) + ")", 1, ch13);
    pairedrows rows;
    for (int k = 1; k <= eq.neq; ++k) {
        const size_t kk = static_cast<size_t>(k);
        std::string label;
        real v = f[kk];
        if (k <= reactions.nreac) {
            label = wholetostr(k);
            v *= reactions.rxnweight[kk];
        } else {
            const size_t c = static_cast<size_t>(k - reactions.nreac);
            // Components outside the bulk get an empty, zero-width label but still have their
            // value written.
            if (pd.inbulk[c]) label = ws.compnames[c];
        }
        rows.add(label, label.empty() ? 0 : 11, [&](std::string& row) { addreal(4, false, 11, v, row); });
    }
    rows.flush();
}

void variablestable(const vec90& x) {
    putstr(1, "xyz", 1, ch13);
    pairedrows rows;
    rows.lead = std::string(22, ' ');
    const int n = eq.nvar + eq.nxp;
    for (int g = 1; g <= n; ++g) {
        rows.add(eq.calcvarnames[static_cast<size_t>(g)], 11,
                 [&](std::string& row) { addplainvalue(g, x[static_cast<size_t>(g)], 3, 4, 6, 11, row); });
    }
    // The remainder is written only if the last add did not already write it.
    if (n % perline != 0) rows.flush();
}

void lnktable() {
    putstr(1, "ln K", 1, ch13);
    pairedrows rows;
    for (int i = 1; i <= reactions.nreac; ++i) {
        rows.add(wholetostr(i), 11, [&](std::string& row) { addreal(6, false, 11, reactions.reaclnk[static_cast<size_t>(i)], row); });
    }
    if (reactions.nreac % perline != 0) rows.flush();
}

void activitytable() {
    putstr(1, "activity", 1, ch13);
    pairedrows rows;
    for (int e = 1; e <= ws.nem; ++e) {
        rows.add(ws.emname[static_cast<size_t>(e)], 11, [&](std::string& row) { addreal(5, false, 11, ws.emact[static_cast<size_t>(e)], row); });
    }
    if (ws.nem % perline != 0) rows.flush();
}

void failureblock(const vec90& x) {
    putstr(2, "FAILED in nlefunc, at which stage x was:", 1, ch13);
    const int n = eq.nvar + eq.nxp;
    std::string line;
    for (int g = 1; g <= n; ++g) {
        addfield(eq.calcvarnames[static_cast<size_t>(g)], 10, line);
        // Names and values wrap every 15 entries and at the end, each field 10 wide.
        if (g % 15 == 0 || g == n) {
            putstr(0, line, 1, ch13);
            line.clear();
        }
    }
    for (int g = 1; g <= n; ++g) {
        // P with 2 decimals, T in Celsius with 1, and the others with 4 significant digits.
        addplainvalue(g, x[static_cast<size_t>(g)], 2, 1, 4, 10, line);
        if (g % 15 == 0 || g == n) {
            putstr(0, line, 1, ch13);
            line.clear();
        }
    }
}

void nonsquarereport(const vec90& x, const vec90& f, const mat90& J, int nv, int freemodes) {
    std::string text = "\n";
    if (pd.batchno > 0) text += "mczt: batch = " + wholefield(3, pd.batchno) + "\n";
    // The row count neq is split into reactions, bulk components and rank deficit; the column
    // count neqcheck into variables and free modes.
    text += "\nrow " + wholetostr(eq.neq) + " (" + wholefield(3, reactions.nreac) + wholefield(3, pd.nbulkcomps) +
            wholefield(3, pd.rankdeficit) + ")\n";
    text += "col " + wholetostr(eq.neqcheck) + " (" + wholefield(3, nv) + wholefield(3, freemodes) + ")\n\n";
    writeconsole(text);
    projc();
    variablestable(x);
    residualtable(f);
    printmatrixtable("non-square jacobian", J, 0, 4, false, ch13);
}

void modetracepre(const vec90& x) {
    // Any pending text in linebuf is written and cleared first.
    putstr(0, channels.linebuf, 1, ch13);
    channels.linebuf.clear();
    std::string names(12, ' '), values;
    addfield("nlefunc", 12, values);
    for (int m = 1; m <= eq.nxp; ++m) {
        const size_t g = static_cast<size_t>(eq.nvar + m);
        if (!eq.calcvarfree[g]) continue;
        addfield(eq.calcvarnames[g], 10, names);
        addreal(5, false, 10, x[g], values);
    }
    const size_t first = static_cast<size_t>(eq.nvar + 1);
    // The scale and offset shown are those of the first mode slot, nvar + 1.
    values += "  pre un";
    addreal(5, true, 10, eq.calcvarscale[first], values);
    addreal(5, true, 10, eq.calcvaroffset[first], values);
    putstr(0, names, 1, ch13);
    putstr(0, values, 1, ch13);
}

void modetraceun(const vec90& x) {
    std::string plain(12, ' '), normed(12, ' ');
    real sum = 0;
    for (int m = 1; m <= eq.nxp; ++m) {
        const size_t g = static_cast<size_t>(eq.nvar + m);
        // The sum includes fixed modes; only the free ones are printed, raw and divided by
        // modenorm.
        sum += x[g];
        if (!eq.calcvarfree[g]) continue;
        addreal(5, false, 10, x[g], plain);
        addreal(5, false, 10, x[g] / pd.modenorm, normed);
    }
    plain += "  un    ";
    addreal(5, true, 10, sum, plain);
    putstr(0, plain, 1, ch13);
    putstr(0, normed + "  un/phi = mode", 1, ch13);
}

}  // namespace zt
