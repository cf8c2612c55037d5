#include "dsfit/lsqrank.h"

#include <cmath>
#include <string>
#include <vector>

#include "runtime/numberformat.h"
#include "runtime/records/datasetstate.h"
#include "runtime/records/fitsetstate.h"
#include "runtime/reporter.h"

namespace zt {

namespace {

int16_t X(int i, int j) { return fit.x[fitat(i, j)]; }
int ntpnow() { return ds.ntp; }
// A coefficient counts only where b marks the end-member as taking part.
bool holds(int i, int j) { return fit.b[fitat(i, j)] != 0 && X(i, j) != 0; }

// Work space of the rank test, grown to the largest fit met.
struct rankspace {
    std::vector<int16_t> unknowns;  // per row: how many of its end-members are not yet fixed
    std::vector<char> fixed;        // per column
    std::vector<int> corerows, corecols, touched;
    std::vector<real> a, length, v;
    std::vector<int> pivotrow;
    std::vector<real> c;
};

rankspace rankwork;

rankspace& sizedrankwork()
{
    rankspace& w = rankwork;
    if (w.unknowns.empty()) {
        w.unknowns.assign(static_cast<size_t>(maxfitrows) + 1, 0);
        w.fixed.assign(static_cast<size_t>(maxdsentries) + 1, 0);
        w.corerows.reserve(static_cast<size_t>(maxfitrows));
        w.corecols.reserve(static_cast<size_t>(maxdsentries));
        w.touched.reserve(static_cast<size_t>(maxfitrows));
    }
    return w;
}

// A row that holds a single end-member whose enthalpy is not yet fixed fixes it, exactly
// and whatever its weight; so do, in turn, the rows it leaves with a single unknown
// (direct calorimetry, then the oxide-calorimetry and reaction rows on those end-members).
// This settles most fits without arithmetic. Leaves fixed[] and the rows and columns
// still to be tested.
void fixbysinglerows(rankspace& w)
{
    const int n = ntpnow();
    const int rows = fit.nrows;
    for (int j = 1; j <= n; ++j) w.fixed[static_cast<size_t>(j)] = 0;
    for (int i = 1; i <= rows; ++i) {
        int16_t count = 0;
        for (int j = 1; j <= n; ++j) count = static_cast<int16_t>(count + (holds(i, j) ? 1 : 0));
        w.unknowns[static_cast<size_t>(i)] = count;
    }
    for (bool changed = true; changed;) {
        changed = false;
        for (int i = 1; i <= rows; ++i) {
            if (w.unknowns[static_cast<size_t>(i)] != 1) continue;
            int k = 1;
            while (!holds(i, k) || w.fixed[static_cast<size_t>(k)] != 0) ++k;
            w.fixed[static_cast<size_t>(k)] = 1;
            for (int r = 1; r <= rows; ++r) {
                if (holds(r, k)) --w.unknowns[static_cast<size_t>(r)];
            }
            changed = true;
        }
    }
    w.corerows.clear();
    w.corecols.clear();
    for (int j = 1; j <= n; ++j) {
        if (w.fixed[static_cast<size_t>(j)] == 0) w.corecols.push_back(j);
    }
    // No row is left with exactly one unknown; a row with none says nothing more.
    for (int i = 1; i <= rows; ++i) {
        if (w.unknowns[static_cast<size_t>(i)] > 1) w.corerows.push_back(i);
    }
}

// The columns not fixed by single rows are tested by QR with column skipping on the
// unweighted rows: a column is taken as dependent when it keeps no more than this part of
// its length once the columns before it are taken out. With whole-number coefficients an
// independent column keeps a visible part; rounding leaves a dependent one 1e-18 or less.
constexpr real ranktolerance = 1e-9L;

}  // namespace

// Whether the rows determine the enthalpies is a matter of which end-members the rows hold
// and with what coefficients, not of their weights, which change no rank: so it is decided
// on the unweighted rows, once for both solvers, and a row sd of 1e-5 beside one of 1e3
// does not pass for a missing row.
std::vector<int> undeterminedcolumns()
{
    rankspace& w = sizedrankwork();
    fixbysinglerows(w);
    const int n = static_cast<int>(w.corecols.size());
    if (n == 0) return {};
    const int rows = static_cast<int>(w.corerows.size());
    const auto cols = static_cast<size_t>(n) + 1;
    const size_t need = (static_cast<size_t>(rows) + 1) * cols;
    if (w.a.size() < need) w.a.resize(need);
    if (w.length.size() < cols) {
        w.length.resize(cols);
        w.pivotrow.resize(cols);
        w.c.resize(cols);
    }
    if (w.v.size() < static_cast<size_t>(rows) + 1) w.v.resize(static_cast<size_t>(rows) + 1);
    auto A = [&](int i, int j) -> real& { return w.a[static_cast<size_t>(i) * cols + static_cast<size_t>(j)]; };
    std::vector<real>& length = w.length;
    std::vector<real>& v = w.v;
    std::vector<int>& pivotrow = w.pivotrow;  // 0: the column depends on those before it
    std::vector<int>& touched = w.touched;
    for (int j = 1; j <= n; ++j) length[static_cast<size_t>(j)] = 0;
    for (int i = 1; i <= rows; ++i) {
        const int r = w.corerows[static_cast<size_t>(i - 1)];
        for (int j = 1; j <= n; ++j) {
            const int e = w.corecols[static_cast<size_t>(j - 1)];
            A(i, j) = holds(r, e) ? X(r, e) : 0;
            length[static_cast<size_t>(j)] += A(i, j) * A(i, j);
        }
    }
    bool anyfree = false;
    int p = 0;
    for (int k = 1; k <= n; ++k) {
        real s = 0;
        for (int i = p + 1; i <= rows; ++i) s += A(i, k) * A(i, k);
        if (p == rows || s <= ranktolerance * ranktolerance * length[static_cast<size_t>(k)]) {
            pivotrow[static_cast<size_t>(k)] = 0;
            anyfree = true;
            continue;
        }
        ++p;
        pivotrow[static_cast<size_t>(k)] = p;
        const real g = A(p, k) < 0 ? std::sqrt(s) : -std::sqrt(s);
        // Reactions hold a few end-members each: the reflection touches only the rows in
        // which column k is not 0, and the pivot row.
        touched.clear();
        for (int i = p; i <= rows; ++i) {
            if (i == p || A(i, k) != 0) touched.push_back(i);
            v[static_cast<size_t>(i)] = A(i, k);
        }
        v[static_cast<size_t>(p)] -= g;
        const real h = g * A(p, k) - s;
        for (int j = k; j <= n; ++j) {
            real t = 0;
            for (int i : touched) t += v[static_cast<size_t>(i)] * A(i, j);
            if (t == 0) continue;
            for (int i : touched) A(i, j) += (t / h) * v[static_cast<size_t>(i)];
        }
    }
    if (!anyfree) return {};
    // Each free column k is a combination of the determined columns before it; those
    // that carry a visible part of it are as free as k.
    std::vector<bool> undetermined(cols, false);
    std::vector<real>& c = w.c;
    for (int k = 1; k <= n; ++k) {
        if (pivotrow[static_cast<size_t>(k)] != 0) continue;
        undetermined[static_cast<size_t>(k)] = true;
        for (int j = k - 1; j >= 1; --j) {
            const int r = pivotrow[static_cast<size_t>(j)];
            c[static_cast<size_t>(j)] = 0;
            if (r == 0) continue;
            real t = A(r, k);
            for (int l = j + 1; l < k; ++l) {
                if (pivotrow[static_cast<size_t>(l)] != 0) t -= A(r, l) * c[static_cast<size_t>(l)];
            }
            c[static_cast<size_t>(j)] = t / A(r, j);
            const real part = std::fabs(c[static_cast<size_t>(j)]) * std::sqrt(length[static_cast<size_t>(j)]);
            if (part > ranktolerance * std::sqrt(length[static_cast<size_t>(k)]))
                undetermined[static_cast<size_t>(j)] = true;
        }
    }
    std::vector<int> list;
    for (int j = 1; j <= n; ++j) {
        if (undetermined[static_cast<size_t>(j)]) list.push_back(w.corecols[static_cast<size_t>(j - 1)]);
    }
    return list;
}

std::string columnnames(const std::vector<int>& list)
{
    std::string names;
    size_t shown = 0;
    for (int j : list) {
        const std::string& name = ds.dsnames[static_cast<size_t>(j)];
        if (names.size() + name.size() > 150) break;
        names += (shown == 0 ? "" : " ") + name;
        ++shown;
    }
    if (shown < list.size()) names += " ... (" + wholetostr(static_cast<int>(list.size())) + " in all)";
    return names;
}

void refuseundetermined(const std::string& routine)
{
    const std::vector<int> list = undeterminedcolumns();
    if (list.empty()) return;
    bombout(routine,
            "matrix is singular: the rows do not determine the enthalpies of " + columnnames(list) +
                " (dataset not written)",
            0);
}

}  // namespace zt
