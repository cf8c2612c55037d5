/*
 * Holds the working set ws, which is a component-by-end-member matrix with its names, divisors and
 * per-end-member data, together with the routines that build and trim it. makeoxides turns the
 * dataset's amounts for each end-member into rows of integer oxide or element amounts, with one
 * divisor per row. clean then drops the components held by fewer than two end-members, and removes
 * a sole holder along with its row. findem and findspecialems locate end-members by name and skip
 * omitted ones. checkname matches a phase name against a list and, when the name is not found and
 * the call is not quiet, asks at the console for a replacement.
 */
#include "thermo/workingset.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "numeric/methods/integers.h"
#include "runtime/channels.h"
#include "runtime/heap.h"
#include "runtime/numberformat.h"
#include "runtime/prompts.h"
#include "runtime/records/phasestate.h"
#include "runtime/records/reactionstate.h"
#include "runtime/reporter.h"
#include "runtime/words.h"
#include "script/settings.h"
#include "thermo/dataset.h"

namespace zt {

workingsetstate ws;

namespace {

size_t at(int i) { return static_cast<size_t>(i); }

// Rounds to the nearest integer and ends the run when that lies outside the int16 range; a NaN
// fails the test and ends it too.
int16_t fit16(real x, const std::string& what) {
    const real r = std::nearbyint(x);
    if (!(r >= std::numeric_limits<int16_t>::min() && r <= std::numeric_limits<int16_t>::max())) {
        bombout("makeoxides", what + " does not fit in 16 bits", 0);
    }
    return static_cast<int16_t>(r);
}

// Removes component row r (1 <= r <= ws.ncomps), shifting later rows, names, divisors and atom
// counts up one and clearing the vacated last row.
void droprow(int r) {
    for (int i = r; i < ws.ncomps; ++i) {
        ws.c[at(i)] = ws.c[at(i + 1)];
        ws.compnames[at(i)] = ws.compnames[at(i + 1)];
        ws.compdiv[at(i)] = ws.compdiv[at(i + 1)];
        ws.compatoms[at(i)] = ws.compatoms[at(i + 1)];
    }
    ws.c[at(ws.ncomps)].fill(0);
    ws.compnames[at(ws.ncomps)].clear();
    --ws.ncomps;
    --ws.nrcomps;
}

// Removes end-member e: its matrix column and per-end-member data shift left, then the covariance
// matrix loses column e and after that row e, over the first nem entries.
void dropem(int e) {
    const int n = ws.nem;
    for (int i = e; i < n; ++i) {
        for (int r = 1; r <= maxcomps; ++r) ws.c[at(r)][at(i)] = ws.c[at(r)][at(i + 1)];
        ws.emname[at(i)] = ws.emname[at(i + 1)];
        ws.emact[at(i)] = ws.emact[at(i + 1)];
        ws.emsda[at(i)] = ws.emsda[at(i + 1)];
        ws.nsite[at(i)] = ws.nsite[at(i + 1)];
        ws.td[at(i)] = ws.td[at(i + 1)];
    }
    for (int i = 1; i <= n; ++i) {
        for (int j = e; j < n; ++j) ws.covat(i, j) = ws.covat(i, j + 1);
    }
    for (int i = e; i < n; ++i) {
        for (int j = 1; j < n; ++j) ws.covat(i, j) = ws.covat(i + 1, j);
    }
    ws.emname[at(n)].clear();
    --ws.nem;
    --ws.nrems;
}

// One answer at the console, taken as promptword takes it (prompt, log echo, backspaces
// and "kill" alike), except that the first word comes back whole: promptword cuts it to
// 22 characters, and a longer name must be seen as such.
std::string askname(const std::string& prompt) {
    static stringlist words;
    int16_t count = 0;
    std::string typed;
    promptline(prompt, typed, words, count);
    // With no word typed the empty string comes back, which checkname takes as no replacement.
    if (count == 0) return std::string();
    // The first word is cut from the raw line: leading blanks are skipped and the word ends at the
    // next blank or at the line's end.
    size_t start = 0;
    while (isblankbyte(typed[start])) ++start;
    size_t end = start;
    while (end < typed.size() && !isblankbyte(typed[end])) ++end;
    return typed.substr(start, end - start);
}

// Searches only the first nsolnphases + npurephases entries, never past maxphases; on a miss index
// is set to 0.
bool findinlist(const std::string& name, const phasenamelist& list, int16_t& index) {
    const int n = phases.nsolnphases + phases.npurephases;
    for (int16_t i = 1; i <= n && i <= maxphases; ++i) {
        if (list[at(i)] == name) {
            index = i;
            return true;
        }
    }
    index = 0;
    return false;
}

}  // namespace

// Atoms per formula unit of a component; e.g. an oxide entry with 2 cations and 3 oxygens gives 5,
// and oxide mode gives 1. A name matching no oxide entry ends the run.
int16_t componentatoms(const str22& name, const std::string& routine) {
    const int16_t k = findoxideentry(name);
    if (k == 0) bombout(routine, "cannot find oxide name", 0);
    // An element-named component (a set with no oxygen) is one atom.
    if (settings.oxidemodes || name == oxides.oxideelement[at(k)]) return 1;
    return static_cast<int16_t>(oxides.oxidecations[at(k)] + oxides.oxideoxygens[at(k)]);
}

// First entry whose formula or element name equals name, or 0; so a formula and its element name
// both map to the same entry.
int16_t findoxideentry(const str22& name) {
    for (int16_t k = 1; k <= maxcomps; ++k) {
        if (oxides.oxideformula[at(k)] == name || oxides.oxideelement[at(k)] == name) return k;
    }
    return 0;
}

// Empties the working set: counts and special indices become 0, names are cleared, divisors and
// site counts become 1, aqSi hydration becomes 4 and thermodynamic records take their defaults.
void resetworkingset() {
    ws.nem = 0;
    for (str22& n : ws.emname) n.clear();
    ws.nrems = 0;
    for (comprow& row : ws.c) row.fill(0);
    for (str22& n : ws.compnames) n.clear();
    ws.compdiv.fill(1);
    ws.compatoms.fill(0);
    ws.ncomps = ws.nrcomps = ws.nexcess = 0;
    ws.ncompsall = ws.ncompsall2 = 0;
    ws.nsite.fill(1);
    ws.emact.fill(0);
    ws.emsda.fill(0);
    ws.ico2 = ws.ih2o = ws.iaqsi = ws.icrd = ws.ifcrd = ws.ilna = ws.imu = 0;
    ws.aqsihydration = 4;
    ws.sdaslope = ws.sdamin = ws.sdarelmin = 0;
    for (tdrecord& t : ws.td) t = tdrecord{};
    for (real& x : ws.cov) x = 0;
}

void makeoxides() {
    ws.compdiv.fill(1);
    const int nem = ws.nem;

    // Oxygen balancing applies only when some end-member lists an oxygen pair; otherwise rows are
    // named by element.
    bool hasO = false;
    for (int e = 1; e <= nem && !hasO; ++e) {
        for (int p = 1; p <= ds.emnox[at(e)]; ++p) hasO = hasO || ds.emoxide[at(e)][at(p)] == oxygenindex;
    }

    bool notbalanced = false;
    if (hasO) {
        // Each non-oxygen amount, given per cation, becomes oxide units by dividing by the oxide's
        // cations, and that oxide's oxygens are taken from the oxygen amount. The remainder is
        // stored as the oxygen pair, which is appended if the end-member had none. E.g. 2 cations
        // of an oxide with 2 cations and 3 oxygens become 1 unit and take 3 oxygens, so an oxygen
        // amount of 3 leaves 0. The dataset's amounts are rewritten in place.
        for (int e = 1; e <= nem; ++e) {
            pairarray16& ox = ds.emoxide[at(e)];
            pairarrayreal& amount = ds.emoxamount[at(e)];
            int kO = 0;
            for (int p = 1; p <= ds.emnox[at(e)]; ++p) {
                // The last oxygen pair found is the one used; any other one ends the run below.
                if (ox[at(p)] == oxygenindex) kO = p;
            }
            float excess = kO == 0 ? 0.0f : static_cast<float>(amount[at(kO)]);
            for (int p = 1; p <= ds.emnox[at(e)]; ++p) {
                if (p == kO) continue;
                // A second O pair would be divided by the zero cations of O.
                if (ox[at(p)] == oxygenindex) bombout("makeoxides", "two oxygen pairs in the composition of " + ws.emname[at(e)], 0);
                const size_t k = at(ox[at(p)]);
                amount[at(p)] /= oxides.oxidecations[k];
                excess = static_cast<float>(excess - oxides.oxideoxygens[k] * amount[at(p)]);
            }
            if (kO == 0) {
                kO = ++ds.emnox[at(e)];
                ox[at(kO)] = oxygenindex;
            }
            amount[at(kO)] = excess;
            // A remainder larger than 0.001 in size marks the set as not balanced, and oxygen then
            // stays a component of its own.
            if (std::fabs(excess) > 0.001L) notbalanced = true;
        }
    }
    // With every end-member balanced, the oxygen row is left out because the oxides already carry
    // it.
    const bool leaveoutO = hasO && !notbalanced;

    std::array<bool, maxcomps + 1> occurs{};
    for (int e = 1; e <= nem; ++e) {
        for (int p = 1; p <= ds.emnox[at(e)]; ++p) occurs[at(ds.emoxide[at(e)][at(p)])] = true;
    }
    if (leaveoutO) occurs[oxygenindex] = false;

    // Rows in display order.
    std::array<int16_t, maxcomps + 1> rowof{};
    std::array<int16_t, maxcomps + 1> entryofrow{};
    int16_t ncomps = 0;
    // Rows are numbered by increasing oxorder place, and entries sharing a place are taken in
    // entry order; rowof maps an entry to its row and entryofrow maps a row back.
    for (int16_t place = 1; place <= maxcomps; ++place) {
        for (int16_t k = 1; k <= maxcomps; ++k) {
            if (occurs[at(k)] && oxides.oxorder[at(k)] == place) {
                rowof[at(k)] = ++ncomps;
                entryofrow[at(ncomps)] = k;
            }
        }
    }
    ws.ncomps = ncomps;

    // Only the end-members' places are cleared: the rows are read no further, and a
    // refinement makes the oxides of every experiment's equilibria.
    static std::array<realintlist, maxcomps + 1> work;
    for (int r = 1; r <= ncomps; ++r) std::fill(work[at(r)].begin(), work[at(r)].begin() + nem + 1, real{0});
    for (int e = 1; e <= nem; ++e) {
        for (int p = 1; p <= ds.emnox[at(e)]; ++p) {
            const int16_t k = ds.emoxide[at(e)][at(p)];
            if (leaveoutO && k == oxygenindex) continue;
            work[at(rowof[at(k)])][at(e)] = ds.emoxamount[at(e)][at(p)];
        }
    }

    for (int r = 1; r <= ncomps; ++r) {
        const size_t k = at(entryofrow[at(r)]);
        // Rows are oxide formulae when oxygen appears at all, and element names otherwise.
        ws.compnames[at(r)] = hasO ? oxides.oxideformula[k] : oxides.oxideelement[k];
        int32_t divisor = 1;
        // realstoints works on the row's first nem amounts and sets divisor, which becomes the
        // row's compdiv; each entry is then rounded into 16 bits.
        realstoints(work[at(r)], static_cast<int16_t>(nem), divisor);
        ws.compdiv[at(r)] = divisor;
        for (int e = 1; e <= nem; ++e) {
            ws.c[at(r)][at(e)] = fit16(work[at(r)][at(e)], "amount of " + ws.compnames[at(r)] + " in " + ws.emname[at(e)]);
        }
        // Columns past nem are zeroed so that no amounts from an earlier set remain.
        for (int e = nem + 1; e <= maxems; ++e) ws.c[at(r)][at(e)] = 0;
    }
    for (int r = ncomps + 1; r <= maxcomps; ++r) {
        ws.c[at(r)].fill(0);
        ws.compnames[at(r)].clear();
    }

    // After a rebuild the reduced counts equal the full counts and there are no excess components.
    ws.nrcomps = ncomps;
    ws.nrems = ws.nem;
    ws.nexcess = 0;

    for (int r = 1; r <= ncomps; ++r) ws.compatoms[at(r)] = componentatoms(ws.compnames[at(r)], "makeoxides");
}

// Repeats whole passes until one changes nothing, because dropping an end-member can leave another
// row with fewer than two holders. Each pass runs from the last row up: droprow shifts only later,
// already visited rows, so the rows still to visit keep their indices.
void clean() {
    bool changed = true;
    bool reported = false;
    while (changed) {
        changed = false;
        for (int r = ws.ncomps; r >= 1; --r) {
            int holders = 0, holder = 0;
            // Counting stops at two holders, which is all the test needs.
            for (int e = 1; e <= ws.nem && holders < 2; ++e) {
                if (ws.c[at(r)][at(e)] != 0) {
                    ++holders;
                    holder = e;
                }
            }
            if (holders >= 2) continue;
            changed = true;
            // A row with one holder takes that end-member with it, and the removal is reported; a
            // row held by none is dropped silently. The first report passes 1 to putstr and later
            // ones pass 0.
            if (holders == 1) {
                putstr(reported ? 0 : 1, ws.emname[at(holder)] + " excluded", 1, 9);
                reported = true;
            }
            droprow(r);
            if (holders == 1) dropem(holder);
        }
    }
    // Ends the run once fewer than two end-members remain.
    if (ws.nem < 2) bombout("clean", "insufficient end-members", 0);
}

// Index of the first end-member with this name, or 0 when there is none or when that index is
// among the reactions' omitted end-members.
int16_t findem(const std::string& name) {
    for (int16_t i = 1; i <= ws.nem; ++i) {
        if (ws.emname[at(i)] != name) continue;
        for (int k = 1; k <= reactions.nomitted; ++k) {
            if (reactions.omittedems[at(k)] == i) return 0;
        }
        return i;
    }
    return 0;
}

// Each special index is 0 when its end-member is absent or omitted; ilna is set only when at least
// one lna name is given, and otherwise it keeps its value.
void findspecialems() {
    ws.ico2 = findem("CO2");
    ws.ih2o = findem("H2O");
    ws.iaqsi = findem("aqSi");
    ws.icrd = findem("crd");
    ws.ifcrd = findem("fcrd");
    if (settings.nlna >= 1) ws.ilna = findem(settings.lnanames[1]);
}

// On a miss, unless quiet, asks once for a replacement. A blank answer keeps the name, one longer
// than maxwordlen is ignored, and any other answer replaces name even if it still matches nothing.
// index is 0 whenever the result is false.
bool checkname(str22& name, const phasenamelist& list, bool quiet, int16_t& index) {
    bool found = findinlist(name, list, index);
    if (!found && !quiet) {
        const std::string answer = askname("unrecognised name : replace \"" + showrefusedbytes(name) + "\" with ");
        if (answer.size() > static_cast<size_t>(maxwordlen)) {
            putstr(0, " name too long: name ignored", 1, 9);
        } else if (!answer.empty()) {
            name = answer;
            found = findinlist(name, list, index);
            if (!found) putstr(0, " still a bad name: name ignored", 1, 9);
        }
    }
    if (!found) index = 0;
    return found;
}

}  // namespace zt
