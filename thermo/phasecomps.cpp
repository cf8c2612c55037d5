/*
 * Rebuilds the composition matrix so that its columns are the phase end-members instead of the
 * working end-members, and gives each phase end-member its atom count for the bulk. makeemc first
 * gives every phase end-member a composition taken from the working columns: a plain one copies
 * its namesake's column, and a made one sums its constituents' columns times their coefficients.
 * It then overwrites ws.c with those compositions in phase order, drops components that no phase
 * end-member holds, and rescales rows so that made end-members' divisors become whole amounts.
 * countcomp reads the comp arrays and ws.compdiv as makeemc leaves them.
 */
#include "thermo/phasecomps.h"

#include <cstdint>
#include <string>

#include "numeric/methods/integers.h"
#include "runtime/heap.h"
#include "runtime/numberformat.h"
#include "runtime/records/phasediagramstate.h"
#include "runtime/records/phasestate.h"
#include "runtime/reporter.h"
#include "runtime/words.h"
#include "script/settings.h"
#include "thermo/dataset.h"
#include "thermo/workingset.h"

namespace zt {

namespace {

size_t at(int i) { return static_cast<size_t>(i); }

// Returns the 1-based column of the first working end-member with this name, or 0 when none has
// it.
int16_t workingcolumn(const str22& name) {
    for (int16_t i = 1; i <= ws.nem; ++i) {
        if (ws.emname[at(i)] == name) return i;
    }
    return 0;
}

// Narrows an amount for component row r, ending the run when it would wrap in 16 bits.
int16_t checked16(int64_t v, const std::string& emname, int r) {
    if (v < INT16_MIN || v > INT16_MAX) {
        bombout("make emc", "amount of " + ws.compnames[at(r)] + " in " + emname + " does not fit in 16 bits", 0);
    }
    return static_cast<int16_t>(v);
}

// comp of one phase end-member from the working columns.
void composition(std::array<int16_t, maxcomps + 1>& comp, const str22& name, int16_t nmake,
                 const std::array<str22, maxmake + 1>& makeemname, const std::array<int16_t, maxmake + 1>& makecoef,
                 const char* plainmissing, const char* mademissing) {
    comp.fill(0);
    // A record with no make list is plain and takes its namesake's working column.
    if (nmake <= 0) {
        const int16_t col = workingcolumn(name);
        if (col == 0) bombout("make emc", showrefusedbytes(name) + plainmissing, 0);
        for (int r = 1; r <= ws.ncomps; ++r) comp[at(r)] = ws.c[at(r)][at(col)];
        return;
    }
    std::array<int16_t, maxmake + 1> cols{};
    // Every constituent is looked up before any sum, so a missing one ends the run even when its
    // coefficient is 0.
    for (int k = 1; k <= nmake; ++k) {
        cols[at(k)] = workingcolumn(makeemname[at(k)]);
        if (cols[at(k)] == 0) bombout("make emc", showrefusedbytes(makeemname[at(k)]) + mademissing, 0);
    }
    for (int r = 1; r <= ws.ncomps; ++r) {
        // Summed in 64 bits, so a total such as 300 times a coefficient of 200 (60000) is caught
        // by checked16 and does not wrap.
        int64_t sum = 0;
        for (int k = 1; k <= nmake; ++k) {
            if (makecoef[at(k)] == 0) continue;
            sum += int64_t{ws.c[at(r)][at(cols[at(k)])]} * makecoef[at(k)];
        }
        comp[at(r)] = checked16(sum, name, r);
    }
}

// One phase end-member seen by the rebuild: its composition and divisor.
struct emref {
    // Points into the phase record, so the rescaled amounts can be written back at the end.
    std::array<int16_t, maxcomps + 1>* comp;
    str22 name;
    // makedivisor for a made end-member, 1 for a plain one.
    int16_t divisor;
};

// Calls visit(record, dataset name, owning solution phase or nullptr) for every phase
// end-member in phase order: solution phases first, then the single-end-member phases.
template <typename Visit>
void eachphaseem(Visit visit) {
    for (int k = 1; k <= phases.nsolnphases; ++k) {
        axphase& ph = phases.prec1[at(k)];
        for (int j = 1; j <= ph.nem; ++j) visit(ph.em[at(j)], ph.em[at(j)].name, &ph);
    }
    for (int i = 1; i <= phases.npurephases; ++i) {
        emphaserec& ph = phases.prec0[at(i)];
        visit(ph, ph.emname, static_cast<const axphase*>(nullptr));
    }
}

}  // namespace

void makeemc() {
    eachphaseem([](auto& rec, const str22& name, const axphase* owner) {
        composition(rec.comp, name, rec.nmake, rec.makeemname, rec.makecoef,
                    owner ? " not found 1" : " not found 3", owner ? " not found 2" : " not found 4");
    });
    static std::array<emref, maxems + 1> ems;
    int n = 0;
    eachphaseem([&n](auto& rec, const str22& name, const axphase* owner) {
        // The capacity check comes before the store, so at most maxems entries are filled.
        if (n == maxems) bombout("make emc", std::string(owner ? "too many end-members1" : "too many end-members2") + capacitytext(maxems, "end-members"), 0);
        ems[at(++n)] = emref{&rec.comp, name, rec.nmake > 0 ? rec.makedivisor : int16_t{1}};
    });

    // From here ws.c holds one column per phase end-member, in phase order; every composition had
    // to be computed beforehand because this clears the working columns it was read from.
    for (int r = 1; r <= maxcomps; ++r) ws.c[at(r)].fill(0);
    for (int e = 1; e <= n; ++e) {
        for (int r = 1; r <= ws.ncomps; ++r) ws.c[at(r)][at(e)] = (*ems[at(e)].comp)[at(r)];
    }

    int kept = 0;
    // Keeps, in order, only rows with a non-zero amount in some phase end-member, and moves names,
    // divisors and atom counts along with them; kept never passes r, so no unread row is
    // overwritten.
    for (int r = 1; r <= ws.ncomps; ++r) {
        bool used = false;
        for (int e = 1; e <= n && !used; ++e) used = ws.c[at(r)][at(e)] != 0;
        if (!used) continue;
        ++kept;
        if (kept != r) {
            ws.c[at(kept)] = ws.c[at(r)];
            ws.compnames[at(kept)] = ws.compnames[at(r)];
            ws.compdiv[at(kept)] = ws.compdiv[at(r)];
            ws.compatoms[at(kept)] = ws.compatoms[at(r)];
        }
    }
    for (int r = kept + 1; r <= ws.ncomps; ++r) {
        ws.c[at(r)].fill(0);
        ws.compnames[at(r)].clear();
    }
    const auto ncomps = static_cast<int16_t>(kept);
    // Every component count takes the number of rows kept.
    ws.ncomps = ws.nrcomps = ws.ncompsall = ws.ncompsall2 = ncomps;
    pd.nbulkcomps = ncomps;

    bool fractional = false;
    for (int e = 1; e <= n; ++e) fractional = fractional || ems[at(e)].divisor > 1;
    // Each amount is its integer over compdiv and the end-member's divisor; scale is the least
    // multiple that makes all of them exact over one divisor. E.g. amount 3 with divisor 2 gives
    // factor 2/gcd(3,2) = 2 and scale 2, so the entry stays 3*2/2 = 3 and compdiv doubles. Plain
    // end-members, with divisor 1, are just multiplied by scale. nf is the same for every row and
    // at least 1 here.
    if (fractional) {
        static intlist factors;
        for (int r = 1; r <= ncomps; ++r) {
            int16_t nf = 0;
            for (int e = 1; e <= n; ++e) {
                const int16_t d = ems[at(e)].divisor;
                if (d > 1) factors[at(++nf)] = d / gcd(ws.c[at(r)][at(e)], d);
            }
            const int16_t scale = lcmlist(factors, nf);
            for (int e = 1; e <= n; ++e) {
                // The division is exact because scale is a multiple of each factor d/gcd(c, d).
                const int64_t v = int64_t{ws.c[at(r)][at(e)]} * scale / ems[at(e)].divisor;
                ws.c[at(r)][at(e)] = checked16(v, ems[at(e)].name, r);
            }
            const int64_t div = int64_t{ws.compdiv[at(r)]} * scale;
            if (div > INT32_MAX) bombout("make emc", "divisor of " + ws.compnames[at(r)] + " does not fit in 32 bits", 0);
            ws.compdiv[at(r)] = static_cast<int32_t>(div);
        }
    }

    // Writes the rescaled columns back into each record; components past ncomps become 0.
    for (int e = 1; e <= n; ++e) {
        std::array<int16_t, maxcomps + 1>& comp = *ems[at(e)].comp;
        for (int r = 1; r <= maxcomps; ++r) comp[at(r)] = r <= ncomps ? ws.c[at(r)][at(e)] : int16_t{0};
    }
}

void countcomp() {
    for (int r = 1; r <= ws.ncomps; ++r) {
        // Only an old-style dataset refuses a component named SO2.
        if (ds.oldds && ws.compnames[at(r)] == "SO2") bombout("countcomp", "sulphur verboten", 1);
    }
    std::array<real, maxcomps + 1> weight{};
    for (int r = 1; r <= ws.ncomps; ++r) weight[at(r)] = componentatoms(ws.compnames[at(r)], "countcomp");
    eachphaseem([&weight](auto& rec, const str22&, const axphase* owner) {
        real sumox = 0, sumw = 0;
        for (int r = 1; r <= ws.ncomps; ++r) {
            // Only bulk components count, as true amounts: e.g. 3 over a compdiv of 2 gives 1.5.
            if (!pd.inbulk[at(r)]) continue;
            const real amount = static_cast<real>(rec.comp[at(r)]) / ws.compdiv[at(r)];
            sumox += amount;
            sumw += amount * weight[at(r)];
        }
        // componentatoms returns 1 in oxide mode, so sumw would equal sumox there.
        rec.bulkatoms = settings.oxidemodes ? sumox : sumw;
        // Only oxide mode ends the run on a non-positive total; otherwise the total is stored as
        // it is.
        if (settings.oxidemodes && sumox <= 0) {
            bombout("countcomp", "sumox <= 0 for " + (owner ? rec.name + ", in " + owner->shortname : rec.name), 0);
        }
    });
}

}  // namespace zt
