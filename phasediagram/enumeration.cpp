/*
 * Enumerates the phase assemblages of a run and chooses which to solve. calcwhat walks each
 * variance from pd.ovar down (to dogminminvar under dogmin), sizing subsets at rank + 2 - variance
 * phases from the rank setupcandidates finds. nextassemblage screens each subset in a fixed order,
 * recording the stage reached in test.reason: required phases, then calcrankp's integer reduction
 * of the bulk composition matrix with the check that the bulk meets any constraint rows, then
 * unknowns against equations, then mass-balance coverage. calcrankp leaves its matrices in the
 * file-level rw and its constraint rows in pd.reducemat, which the later stage and
 * printconstraints read, so those must follow it.
 */
#include "phasediagram/enumeration.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "ax/phaserecords.h"
#include "numeric/methods/integers.h"
#include "numeric/nullspace.h"
#include "phasediagram/calcloop.h"
#include "phasediagram/dogmin.h"
#include "phasediagram/services.h"
#include "reactions/services.h"
#include "runtime/bytes.h"
#include "runtime/channels.h"
#include "runtime/numberformat.h"
#include "runtime/reporter.h"
#include "script/settings.h"

namespace zt {

namespace {

size_t at(int i) { return static_cast<size_t>(i); }

// Channel set for the diagnostic and summary lines written in this file.
constexpr wordset consolesummarylog = 13;

using i64 = int64_t;
using bigrow = std::array<i64, maxems + 1>;
using smallmatrix = std::array<std::array<i64, maxcomps + 1>, maxcomps + 1>;

// Working storage of the rank reduction, kept between calls so that none allocates.
struct rankwork {
    // a is reduced in place by eliminate; a0 keeps the matrix as built, for the check in calcrankp
    // and the coverage test in nextassemblage.
    std::array<bigrow, maxcomps + 1> a, a0;
    // l records each elimination step: below the diagonal the multiple of the pivot row, above it
    // the positive scale of the eliminated row. t is those steps replayed as one lower-triangular
    // matrix.
    smallmatrix l, t;
    // perm[q] is the original row now at position q.
    std::array<int, maxcomps + 1> perm;
    // Holds the compdiv of each component kept as a row, in row order.
    std::array<i64, maxcomps + 1> d;
    std::array<str22, maxems + 1> colnames;
    int rows = 0, cols = 0;
};
rankwork rw;

// Every checked product and sum in the reduction stops the run here instead of wrapping.
[[noreturn]] void overflow() { bombout("calcrankp", "integer overflow in the reduction of the composition matrix", 1); }

i64 mul(i64 a, i64 b) {
    i64 r = 0;
    if (__builtin_mul_overflow(a, b, &r)) overflow();
    return r;
}

i64 add(i64 a, i64 b) {
    i64 r = 0;
    if (__builtin_add_overflow(a, b, &r)) overflow();
    return r;
}

// Returns a non-negative gcd; gcd64(0, b) is |b| and gcd64(0, 0) is 0.
i64 gcd64(i64 a, i64 b) {
    a = a < 0 ? -a : a;
    b = b < 0 ? -b : b;
    while (b != 0) {
        const i64 t = a % b;
        a = b;
        b = t;
    }
    return a;
}

// One column per end-member of the assemblage (solution phases first), one row per bulk
// component.
void buildmatrix(const phaseflags& assemblage) {
    rw.rows = pd.nbulkcomps;
    int n = 0;
    auto addcolumn = [&](const std::array<int16_t, maxcomps + 1>& comp, const str22& name) {
        // The count is checked before the column is written, so n never passes maxems.
        if (++n > maxems) bombout("calcrankp", "too many end-members" + capacitytext(maxems, "end-members"), 0);
        rw.colnames[at(n)] = name;
        int r = 0;
        for (int c = 1; c <= ws.ncomps; ++c) {
            // Only components flagged inbulk become rows, packed in order: with components 1, 3
            // and 4 in the bulk, they fill rows 1, 2 and 3.
            if (pd.inbulk[at(c)]) rw.a[at(++r)][at(n)] = comp[at(c)];
        }
    };
    for (int k = 1; k <= phases.nsolnphases; ++k) {
        if (!assemblage[at(k)]) continue;
        const axphase& ph = phases.prec1[at(k)];
        for (int j = 1; j <= ph.nem; ++j) addcolumn(ph.em[at(j)].comp, ph.em[at(j)].name);
    }
    for (int i = 1; i <= phases.npurephases; ++i) {
        if (assemblage[at(phases.nsolnphases + i)]) addcolumn(phases.prec0[at(i)].comp, phases.prec0[at(i)].name);
    }
    rw.cols = n;
    int r = 0;
    for (int c = 1; c <= ws.ncomps; ++c) {
        if (pd.inbulk[at(c)]) rw.d[at(++r)] = ws.compdiv[at(c)];
    }
    // The copy is taken after every column is filled and before eliminate changes a.
    for (int i = 1; i <= rw.rows; ++i) rw.a0[at(i)] = rw.a[at(i)];
}

// Fraction-free elimination of rw.a; returns the rank.
int eliminate() {
    const int rows = rw.rows, cols = rw.cols;
    for (int i = 1; i <= rows; ++i) {
        rw.perm[at(i)] = i;
        // l starts with 1 above the diagonal and 0 below, so a row that a step leaves alone is
        // recorded as scaled by 1 with a zero multiple.
        for (int j = 1; j <= rows; ++j) rw.l[at(i)][at(j)] = j > i ? 1 : 0;
    }
    const int limit = std::min(rows, cols);
    int rank = 0, c = 0;
    for (int i = 1; i <= limit; ++i) {
        int pc = 0, pr = 0;
        // The pivot is in the first column after the previous pivot column that has a nonzero in
        // rows i onward, taken at the first such row.
        for (int cc = c + 1; cc <= cols && pc == 0; ++cc) {
            for (int r = i; r <= rows; ++r) {
                if (rw.a[at(r)][at(cc)] != 0) {
                    pc = cc;
                    pr = r;
                    break;
                }
            }
        }
        if (pc == 0) break;
        c = pc;
        if (pr > i) {
            // Columns before c are zero in both rows, so only columns from c on are swapped; the
            // earlier steps' records move with the row.
            for (int col = c; col <= cols; ++col) std::swap(rw.a[at(i)][at(col)], rw.a[at(pr)][at(col)]);
            std::swap(rw.perm[at(i)], rw.perm[at(pr)]);
            for (int u = 1; u < i; ++u) {
                std::swap(rw.l[at(i)][at(u)], rw.l[at(pr)][at(u)]);
                std::swap(rw.l[at(u)][at(i)], rw.l[at(u)][at(pr)]);
            }
        }
        const i64 pivot = rw.a[at(i)][at(c)];
        const i64 sign = pivot < 0 ? -1 : 1;
        for (int r = i + 1; r <= rows; ++r) {
            const i64 e = rw.a[at(r)][at(c)];
            if (e == 0) continue;
            // Row r becomes |m1| times row r minus sign times m2 times row i, which zeroes column
            // c. Pivot 4 and e 6 give g 2, so row r becomes 2 row r - 3 row i, and 2*6 - 3*4 = 0;
            // the scale stays positive whatever the pivot's sign.
            const i64 g = gcd64(pivot, e);
            const i64 m1 = pivot / g, m2 = e / g;
            const i64 am1 = m1 < 0 ? -m1 : m1;
            for (int col = c; col <= cols; ++col) {
                rw.a[at(r)][at(col)] = add(mul(am1, rw.a[at(r)][at(col)]), mul(-sign * m2, rw.a[at(i)][at(col)]));
            }
            rw.l[at(i)][at(r)] = am1;
            rw.l[at(r)][at(i)] = -sign * m2;
        }
        rank = i;
        // The rank is the number of pivots found; a pivot in the last column ends the search.
        if (c == cols) break;
    }
    return rank;
}

// The row operations as one matrix T, with T P A0 = the reduced matrix.
void accumulate() {
    const int rows = rw.rows;
    for (int i = 1; i <= rows; ++i) {
        for (int j = 1; j <= rows; ++j) rw.t[at(i)][at(j)] = i == j ? 1 : 0;
    }
    // Steps are replayed in order. At step k each later row r becomes l[r][k] times row k plus
    // l[k][r] times row r over columns 1..k, and its diagonal is scaled by l[k][r].
    for (int k = 1; k <= rows - 1; ++k) {
        for (int r = k + 1; r <= rows; ++r) {
            rw.t[at(r)][at(r)] = mul(rw.t[at(r)][at(r)], rw.l[at(k)][at(r)]);
            for (int u = 1; u <= k; ++u) {
                rw.t[at(r)][at(u)] = add(mul(rw.l[at(r)][at(k)], rw.t[at(k)][at(u)]), mul(rw.l[at(k)][at(r)], rw.t[at(r)][at(u)]));
            }
        }
    }
}

// Prints every stage of the reduction of a rank-deficient assemblage: the built matrix with each
// row's compdiv, the permutation, l, t, reducemat, the reduced matrix, and T P A0 recomputed.
void debuglisting() {
    auto title = [](int16_t before, const std::string& text, int16_t after) { putstr(before, text, after, consolesummarylog); };
    const std::string bullets(3, bulletbyte);
    title(2, bullets + " debugging information " + bullets, 2);
    title(1, "matrix is rank deficient", 2);
    title(0, "composition matrix", 1);
    std::string line;
    for (int k = 1; k <= rw.cols; ++k) addfield(rw.colnames[at(k)], 5, line);
    title(0, line, 1);
    for (int i = 1; i <= rw.rows; ++i) {
        line.clear();
        for (int k = 1; k <= rw.cols; ++k) addwhole(5, line, static_cast<real>(rw.a0[at(i)][at(k)]));
        addwhole(7, line, static_cast<real>(rw.d[at(i)]));
        title(0, line, 1);
    }
    title(1, "permutation matrix", 1);
    for (int q = 1; q <= rw.rows; ++q) {
        line = "      ";
        for (int j = 1; j <= rw.rows; ++j) line += rw.perm[at(q)] == j ? " 1" : " 0";
        title(0, line, 1);
    }
    auto square = [&](const std::string& name, auto entry) {
        title(1, name, 1);
        for (int i = 1; i <= rw.rows; ++i) {
            std::string row = "      ";
            for (int j = 1; j <= rw.rows; ++j) addwhole(4, row, static_cast<real>(entry(i, j)));
            title(0, row, 1);
        }
    };
    square("L info", [](int i, int j) { return rw.l[at(i)][at(j)]; });
    square("inv L", [](int i, int j) { return rw.t[at(i)][at(j)]; });
    square("projc", [](int i, int j) { return pd.reducemat[at(i)][at(j)]; });
    auto wide = [&](const std::string& name, auto entry) {
        title(1, name, 1);
        for (int i = 1; i <= rw.rows; ++i) {
            std::string row;
            for (int k = 1; k <= rw.cols; ++k) addwhole(4, row, static_cast<real>(entry(i, k)));
            title(0, row, 1);
        }
    };
    wide("row-reduced matrix, U", [](int i, int k) { return rw.a[at(i)][at(k)]; });
    wide("alternatively, projc A", [](int i, int k) {
        i64 s = 0;
        for (int q = 1; q <= rw.rows; ++q) s += rw.t[at(i)][at(q)] * rw.a0[at(rw.perm[at(q)])][at(k)];
        return s;
    });
}

// Rows of reducemat past the rank are the constraint rows. The bulk lies in the reduced system
// only if each row's sum is within 1e-6 of zero for the first bulk and, with two or more bulks,
// for the second; a NaN sum fails, and with no bulks the test passes.
bool bulkinreducedsystem(int rank) {
    if (settings.nbulks <= 0) return true;
    for (int i = rank + 1; i <= rw.rows; ++i) {
        real s1 = 0, s2 = 0;
        for (int j = 1; j <= rw.rows; ++j) {
            s1 += pd.reducemat[at(i)][at(j)] * settings.bulk1[at(j)];
            s2 += pd.reducemat[at(i)][at(j)] * settings.bulk2[at(j)];
        }
        if (!(std::fabs(s1) < 1e-6L)) return false;
        if (settings.nbulks >= 2 && !(std::fabs(s2) < 1e-6L)) return false;
    }
    return true;
}

}  // namespace

// Returns true when the matrix has full row rank or the bulk meets its constraint rows; rank and
// pd.rankdeficit are set in either case.
bool calcrankp(const phaseflags& assemblage, int16_t& rank) {
    buildmatrix(assemblage);
    const int r = eliminate();
    rank = static_cast<int16_t>(r);
    const int rows = rw.rows;
    pd.rankdeficit = static_cast<int16_t>(rows - r);
    // reducemat is reset to the identity over its whole size, and its rows are only replaced when
    // there is a rank deficit.
    for (int i = 1; i <= maxcomps; ++i) {
        for (int j = 1; j <= maxcomps; ++j) pd.reducemat[at(i)][at(j)] = i == j ? 1 : 0;
    }
    accumulate();
    bool ok = true;
    if (pd.rankdeficit > 0) {
        for (int i = 1; i <= rows; ++i) {
            for (int q = 1; q <= rows; ++q) {
                // Column q of T is moved back to the component's original row perm[q] and scaled
                // by its compdiv; each value must fit in 32 bits.
                const int j = rw.perm[at(q)];
                if (j < 1 || j > rows) bombout("calcrankp", "couldn't rearrange columns", 0);
                const i64 v = mul(rw.t[at(i)][at(q)], rw.d[at(j)]);
                if (v > INT32_MAX || v < INT32_MIN) overflow();
                pd.reducemat[at(i)][at(j)] = static_cast<int32_t>(v);
            }
        }
        // The constraint rows are only trusted when they reproduce the reduced matrix.
        for (int i = 1; i <= rows; ++i) {
            for (int k = 1; k <= rw.cols; ++k) {
                i64 s = 0;
                for (int q = 1; q <= rows; ++q) s = add(s, mul(rw.t[at(i)][at(q)], rw.a0[at(rw.perm[at(q)])][at(k)]));
                if (s != rw.a[at(i)][at(k)]) bombout("calcrankp", "reduced system does not reproduce the reduced matrix", 1);
            }
        }
        ok = bulkinreducedsystem(r);
    }
    const bool dogmin = settings.dogminon;
    // Without dogmin a failure is reported with the assemblage, a notice and the constraint
    // equations. With dogmin it is reported only from dogminlevel 2, as a separator and the
    // assemblage line.
    if (!ok && (!dogmin || settings.dogminlevel >= 2)) {
        if (dogmin) putstr(0, "<" + std::string(50, '=') + ">", 1, consolesummarylog);
        std::string line = "reduced system needed for handling equilibrium involving: ";
        for (int k = 1; k <= phases.nphases; ++k) {
            if (assemblage[at(k)]) line += phasename(k) + " ";
        }
        putstr(dogmin ? 0 : 1, line, 1, consolesummarylog);
        if (!dogmin) {
            putstr(0, "bulk NOT in reduced system", 1, consolesummarylog);
            printconstraints();
        }
    }
    // At debuglevel 2 or more outside dogmin, a failing bulk stops the run after the full listing.
    if (!ok && settings.debuglevel >= 2 && !dogmin) {
        debuglisting();
        bombout("calcrankp", "bulk not in reduced system", 0);
    }
    return ok;
}

// Prints the last rankdeficit rows of reducemat as equations over the bulk component names, each
// row divided by the gcd of its entries; an all-zero row keeps g at 1. A row 2, 0, -4 over A, B, C
// prints as "A -  2C = 0": the first term has no sign, and coefficients of 1 have no number.
void printconstraints() {
    const int rows = pd.nbulkcomps;
    const int first = rows - pd.rankdeficit + 1;
    putstr(0, pd.rankdeficit == 1 ? "this equation must apply" : "these equations must apply", 1, consolesummarylog);
    static std::array<str22, maxcomps + 1> names;
    int n = 0;
    for (int c = 1; c <= ws.ncomps; ++c) {
        if (pd.inbulk[at(c)]) names[at(++n)] = ws.compnames[at(c)];
    }
    for (int i = first; i <= rows; ++i) {
        i64 g = 0;
        for (int j = 1; j <= rows; ++j) g = gcd64(g, pd.reducemat[at(i)][at(j)]);
        if (g < 1) g = 1;
        std::string line = "   ";
        bool firstterm = true;
        for (int j = 1; j <= rows; ++j) {
            const i64 a = pd.reducemat[at(i)][at(j)] / g;
            if (a == 0) continue;
            if (a < 0) {
                line += " - ";
                if (a != -1) line += " " + wholetostr(static_cast<real>(-a));
            } else {
                if (!firstterm) line += " + ";
                if (a != 1) line += " " + wholetostr(static_cast<real>(a));
            }
            firstterm = false;
            line += names[at(j)];
        }
        putstr(0, line + " = 0", 1, consolesummarylog);
    }
}

// Every phase starts as a candidate. rank is what introwreduce returns for all components against
// every end-member of every phase, solution phases first, and calcwhat sizes its subsets by it.
void setupcandidates(phaseflags& candidate, int16_t& ncand, int16_t& rank) {
    candidate.fill(false);
    for (int k = 1; k <= phases.nphases; ++k) candidate[at(k)] = true;
    ncand = phases.nphases;
    // The matrix is static and is sized only once, to maxcomps + 1 rows.
    static intmatrix m;
    if (m.size() != at(maxcomps + 1)) m.assign(maxcomps + 1, introw{});
    int n = 0;
    auto addcolumn = [&](const std::array<int16_t, maxcomps + 1>& comp) {
        if (++n > maxems) bombout("setupcandidates", "too many end-members" + capacitytext(maxems, "end-members"), 0);
        for (int r = 1; r <= ws.ncomps; ++r) m[at(r)][at(n)] = comp[at(r)];
    };
    for (int k = 1; k <= phases.nsolnphases; ++k) {
        for (int j = 1; j <= phases.prec1[at(k)].nem; ++j) addcolumn(phases.prec1[at(k)].em[at(j)].comp);
    }
    for (int i = 1; i <= phases.npurephases; ++i) addcolumn(phases.prec0[at(i)].comp);
    rank = introwreduce(m, ws.ncomps, static_cast<int16_t>(n));
}

void nextassemblage(indexvector& subset, const phaseflags& candidate, int16_t ntake, int16_t ncand,
                    phaseflags& assemblage, assemblagetest& test) {
    // When nextsubset reports no more subsets, test.more is false and the assemblage is left as it
    // was.
    nextsubset(subset, ntake, ncand, test.more);
    test.reason = 0;
    test.excluded = false;
    if (!test.more) return;

    assemblage.fill(false);
    // subset holds positions among the candidates, not phase numbers: with candidates 1, 2 and 4,
    // subset 2, 3 picks phases 2 and 4.
    int kc = 0, next = 1;
    for (int k = 1; k <= phases.nphases; ++k) {
        if (!candidate[at(k)]) continue;
        ++kc;
        if (next <= ntake && subset[at(next)] == kc) {
            assemblage[at(k)] = true;
            ++next;
        }
    }

    // reason is set before each check, so an excluded assemblage carries the stage it failed at
    // and a passing one ends at 7.
    test.reason = 2;
    if (pd.nrequired != 0) {
        for (int k = 1; k <= phases.nphases; ++k) {
            if (candidate[at(k)] && pd.requiredphase[at(k)] && !assemblage[at(k)]) {
                test.excluded = true;
                return;
            }
        }
    }

    test.reason = 4;
    // calcrankp fills rw for this assemblage, and the coverage check at stage 6 reads it.
    if (!calcrankp(assemblage, test.rank)) {
        test.excluded = true;
        return;
    }

    test.reason = 5;
    // k counts end-members (a pure phase counts as one) less the components outside the bulk; nir
    // is k less the rank. nv is 2 less the variance, not below 0, plus the free variables of
    // solution phases. Three end-members, rank 2 and variance 1 with no free variables give nir 1
    // and nv 1, a match.
    int k = pd.nbulkcomps - ws.ncomps;
    int nv = std::max(0, 2 - reactions.var);
    int nphasesin = 0, nmodefree = 0;
    for (int p = 1; p <= phases.nphases; ++p) {
        if (!assemblage[at(p)]) continue;
        ++nphasesin;
        if (p <= phases.nsolnphases) {
            const axphase& ph = phases.prec1[at(p)];
            k += ph.nem;
            for (int m = 1; m <= ph.nvars; ++m) nv += ph.vars[at(m)].fixed ? 0 : 1;
            nmodefree += ph.isomode ? 0 : 1;
        } else {
            ++k;
            nmodefree += phases.prec0[at(p - phases.nsolnphases)].isomode ? 0 : 1;
        }
    }
    int nir = k - test.rank;
    // With mass balance, nir also gains the bulk rank, and nv gains the phases whose mode is not
    // isomode, less one for an xco2 diagram and less nlna and nmu when positive.
    if (pd.massbalance) {
        nir += pd.nbulkcomps - pd.rankdeficit;
        nv += nmodefree - (settings.xco2diagram ? 1 : 0) - std::max<int>(settings.nlna, 0) - std::max<int>(settings.nmu, 0);
    }
    test.nir = static_cast<int16_t>(nir);
    test.nv = static_cast<int16_t>(nv);
    if (settings.debuglevel >= 2 && settings.debuglevel <= 4) {
        std::string line = "nuv = " + wholetostr(ws.ncomps) + "; nuvleft = " + wholetostr(pd.nbulkcomps) +
                           "; k = " + wholetostr(k) + "; rank = " + wholetostr(test.rank);
        if (pd.massbalance) line += "  rank deficit = " + wholetostr(pd.rankdeficit);
        putstr(2, line + "; nir = " + wholetostr(nir), 1, consolesummarylog);
    }
    // An assemblage with nothing to solve for (nir 0) is excluded, as is one with a different
    // number of unknowns and equations.
    if (nir == 0 || nir != nv) {
        test.excluded = true;
        return;
    }

    test.reason = 6;
    // With mass balance and fewer phases than candidates, an assemblage is dropped when a bulk
    // component appears in none of its end-members or its matrix is rank deficient.
    if (pd.massbalance && nphasesin < ncand) {
        bool missing = false;
        for (int r = 1; r <= rw.rows && !missing; ++r) {
            bool held = false;
            for (int col = 1; col <= rw.cols && !held; ++col) held = rw.a0[at(r)][at(col)] != 0;
            missing = !held;
        }
        if (missing || pd.rankdeficit > 0) {
            test.excluded = true;
            return;
        }
    }
    test.reason = 7;
}

namespace {

// Tag for the stage an assemblage reached, as recorded in nextassemblage; 7 means it passed.
std::string reasontag(int16_t reason) {
    switch (reason) {
        case 2: return "(not in ex)";
        case 4: return "(no calc)";
        case 5: return "(mismatch)";
        case 6: return "(bulk can't be made, eg in dogmin)";
        case 7: return "";
        default: return "????";
    }
}

// Writes one debug line per assemblage, with its verdict, stage tag and the counts that decided
// it, then the component and phase names and how modes are found.
void calcwhatdiag(const phaseflags& assemblage, const assemblagetest& test, int16_t rank, int16_t ntake, int16_t ncand) {
    putstr(0, "", 1, consolesummarylog);
    std::string line;
    addfield(test.excluded ? "excluded " : "good one ", -10, line);
    addfield(reasontag(test.reason), 10, line);
    line += ": nu = " + wholetostr(ws.nrcomps) + "; rank = " + wholetostr(rank) + "; ntake = " + wholetostr(ntake) +
            "; npmax = " + wholetostr(ncand) + "; nv = " + wholetostr(test.nv) + "; nir = " + wholetostr(test.nir);
    putstr(0, line, 1, consolesummarylog);
    line = "     ";
    for (int c = 1; c <= ws.ncomps; ++c) line += ws.compnames[at(c)] + " ";
    line += " ";
    for (int k = 1; k <= phases.nphases; ++k) {
        if (assemblage[at(k)]) line += phasename(k) + " ";
    }
    line += pd.massbalance ? "  - modes by nle" : pd.lowvarpseudo ? "  - modes after nle" : "  - not pseudosection";
    putstr(0, line, 1, consolesummarylog);
}

// Why a run calculates no assemblage at all, from the furthest test any assemblage reached.
void nothingcalculated(int furthest, int ntake, int ncand) {
    std::string why, more;
    // furthest stays 0 when no subset was tried, since only excluded assemblages raise it; stage 6
    // falls to the default.
    switch (furthest) {
        case 0:
            why = "an assemblage of this variance has " + wholetostr(ntake) + " phases,";
            more = "from the " + wholetostr(ncand) + " phases chosen";
            break;
        case 2: why = "no assemblage holds every required phase"; break;
        case 4: why = "the bulk lies outside every assemblage's reduced system"; break;
        case 5:
            why = "no assemblage has as many unknowns as equations";
            more = "at effective variance " + wholetostr(reactions.var) + " (debuglevel 2 lists them)";
            break;
        default: why = "no assemblage can make the bulk"; break;
    }
    putstr(1, "nothing calculated: " + why, 1, consolesummarylog);
    if (!more.empty()) putstr(0, more, 1, consolesummarylog);
}

}  // namespace

// Solution phases are numbered first, so k above nsolnphases indexes prec0 at k - nsolnphases.
str22 phasename(int k) {
    return k <= phases.nsolnphases ? phases.prec1[at(k)].shortname : phases.prec0[at(k - phases.nsolnphases)].name;
}

void calcwhat() {
    // A run with at most one pure phase, no solution phases and no bulk stops here.
    if (phases.npurephases <= 1 && phases.nsolnphases == 0 && settings.nbulks == 0) {
        putstr(1, "no solid solutions involved: run in mode 3", 1, 1);
        bombout("calcwhat", "not currently implemented", 0);
    }
    const int top = pd.ovar;
    // Under dogmin the loop runs from the top variance down to dogminminvar, capped at the top;
    // otherwise it runs once, at pd.ovar.
    int bottom = settings.dogminon ? settings.dogminminvar : pd.ovar;
    if (bottom > top) bottom = top;
    if (ws.nrcomps < 1) bombout("calcwhat", "nu < 1", 0);

    static phaseflags candidate, assemblage;
    static indexvector subset;
    int nsolved = 0, furthest = 0;  // assemblages calculated; the last test any other one reached
    int lastntake = 0, lastncand = 0;
    for (int v = top; v >= bottom; --v) {
        if (settings.dogminon) {
            reactions.var = static_cast<int16_t>(v);
            // Under dogmin each variance sets its own mode: variance 2 runs as a low-variance
            // pseudosection, every other variance with mass balance.
            pd.massbalance = v != 2;
            pd.lowvarpseudo = v == 2;
        }
        int16_t ncand = 0, rank = 0;
        setupcandidates(candidate, ncand, rank);
        // Subset size is rank + 2 less the variance: rank 3 gives 3 phases at variance 2 and 4 at
        // variance 1. A size below 1 or above the candidate count skips that variance.
        const int ntake = rank + 2 - v;
        lastntake = ntake;
        lastncand = ncand;
        if (!(ncand >= ntake && ntake > 0)) continue;
        firstsubset(subset, static_cast<int16_t>(ntake));
        assemblagetest test;
        do {
            nextassemblage(subset, candidate, static_cast<int16_t>(ntake), ncand, assemblage, test);
            if (test.more && settings.debuglevel > 1) calcwhatdiag(assemblage, test, rank, static_cast<int16_t>(ntake), ncand);
            // With batch 0, excluded assemblages are solved too. Otherwise only passing ones are,
            // and the rest raise furthest for the report below.
            if (test.more && (!test.excluded || settings.batch == 0)) {
                solve(assemblage);
                ++nsolved;
            } else if (test.more) {
                furthest = std::max<int>(furthest, test.reason);
            }
        } while (test.more);
    }
    // nothingcalculated is given the subset size and candidate count of the last variance tried.
    if (settings.dogminon) dogminsummary();
    else if (nsolved == 0) nothingcalculated(furthest, lastntake, lastncand);
}

}  // namespace zt
