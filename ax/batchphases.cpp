/*
 * Prepares the phases for the batches once the a-x file and the script are read. Mc entries set
 * phase parameters, the with names are checked, and each batch's starting-guess block is scanned
 * for zero values. A solution phase given any zero in a batch gets a contracted copy named
 * source-n, and batches share a copy when the contracted variables match. The batch's with flag,
 * modes and isopleths then point at the copy. setupbatchphases fixes the order: checkwithphases
 * must record the counts in bc before copies are added, and zero guesses are dropped only after
 * boil-down has read them.
 */
#include "ax/batchphases.h"

#include <string>

#include "ax/contract.h"
#include "ax/phaserecords.h"
#include "runtime/channels.h"
#include "runtime/numberformat.h"
#include "runtime/reporter.h"
#include "runtime/wordplace.h"
#include "runtime/words.h"
#include "script/settings.h"

namespace zt {

namespace {

constexpr wordset consoleonly = 1;
constexpr wordset conoutlog = 13;  // console, output file and log
constexpr int maxboils = 30;       // copies of one phase before the search gives up

// What the boil-down steps share: the phases and with entries that came from the
// a-x file and the script, before any copy was added.
struct boilcontext {
    // With names present before boil-down; positions above this count belong to copies.
    int16_t nwith0 = 0;
    // Solution phases present before boil-down; indices nsoln0+1 onward are copies.
    int16_t nsoln0 = 0;
};
// Filled by checkwithphases and read by every later step, so checkwithphases must run before them.
boilcontext bc;

// Phases are 1-based in prec1, so the searches below are free to return 0 for none.
axphase& soln(int k) { return phases.prec1[static_cast<size_t>(k)]; }

// Index of the phase with this short name within from..to inclusive, or 0; an empty range (from >
// to) gives 0.
int16_t findsoln(const str22& shortname, int from, int to) {
    for (int k = from; k <= to; ++k) {
        if (soln(k).shortname == shortname) return static_cast<int16_t>(k);
    }
    return 0;
}

// With position of name among positions 1..upto, or 0; passing bc.nwith0 limits the search to
// names from before boil-down.
int16_t withposition(const str22& name, int upto) {
    for (int i = 1; i <= upto; ++i) {
        if (settings.withnames[static_cast<size_t>(i)] == name) return static_cast<int16_t>(i);
    }
    return 0;
}

// The abc code 1, 2 or 3 picks a, b or c to receive value; any other code goes to bombout, with
// which naming the variable type.
void setabc(int16_t code, real value, real& a, real& b, real& c, const std::string& which) {
    switch (code) {
        case 1: a = value; break;
        case 2: b = value; break;
        case 3: c = value; break;
        default: bombout("read", "finding kp in mc: bad abc code (" + which + ")", 0);
    }
}

// First guess at index from or later with this name, or 0.
int16_t findguess(const guessblock& g, const str22& name, int from) {
    for (int i = from; i <= g.nguesses; ++i) {
        if (g.names[static_cast<size_t>(i)] == name) return static_cast<int16_t>(i);
    }
    return 0;
}

// The copy's variables as the block gives them; the zero ones are contracted away.
void fillcopy(axphase& copy, const guessblock& g, int i0) {
    // Variable v takes block value i0+v-1, so i0 = 5 with three variables takes values 5, 6 and 7.
    // Every end-member starts marked present before contractphase runs.
    copy.nzerovars = 0;
    copy.nvarsguess = copy.nvars;
    for (int v = 1; v <= copy.nvars; ++v) {
        const size_t vv = static_cast<size_t>(v);
        axvar& var = copy.vars[vv];
        var.value = g.values[static_cast<size_t>(i0 + v - 1)];
        copy.guessname[vv] = var.name;
        copy.varnonzero[vv] = var.value != 0;
        if (var.value == 0) {
            copy.nzerovars = static_cast<int16_t>(copy.nzerovars + 1);
            copy.zerovarnames[static_cast<size_t>(copy.nzerovars)] = var.name;
        }
    }
    for (int j = 1; j <= copy.nem; ++j) copy.empresent[static_cast<size_t>(j)] = true;
}

// Same count and same names in the same order; boildown compares copies only after contractphase.
bool samevariables(const axphase& a, const axphase& b) {
    if (a.nvars != b.nvars) return false;
    for (int v = 1; v <= a.nvars; ++v) {
        if (a.vars[static_cast<size_t>(v)].name != b.vars[static_cast<size_t>(v)].name) return false;
    }
    return true;
}

// All three names get the same text, so a copy is known by source-n everywhere.
void renamephase(axphase& ph, const str22& name) {
    ph.shortname = name;
    ph.longname = name;
    ph.fullname = name;
}

// Entries of the batch that named phase k's with position now name the copy's.
void redirect(batchrec& b, int16_t from, int16_t to) {
    // A from of 0 means the source had no with position.
    if (from == 0) bombout("read", "no xref", 0);
    // The copy's position replaces the source's in this batch only; other batches keep their
    // flags.
    b.phaseflags[static_cast<size_t>(from)] = 0;
    b.phaseflags[static_cast<size_t>(to)] = 1;
    // Only the first two mode slots are checked, each only when that many modes are set.
    if (b.nmodesset >= 1 && b.modephase[1] == from) b.modephase[1] = to;
    if (b.nmodesset >= 2 && b.modephase[2] == from) b.modephase[2] = to;
    if (b.hasisopleths) {
        for (int i = 1; i <= b.nisopleths; ++i) {
            if (b.isophase[static_cast<size_t>(i)] == from) b.isophase[static_cast<size_t>(i)] = to;
        }
    }
}

// Each mc entry that lists source among its phase words also gets the copy, so the copy falls
// under the same mc settings; an entry holds at most maxmcphases words.
void addcopytomc(const str22& source, const str22& copyname) {
    for (int e = 1; e <= settings.nmc; ++e) {
        mcrec& entry = settings.mcentries[static_cast<size_t>(e)];
        bool holds = false;
        for (int i = 1; i <= entry.nphasewords && !holds; ++i) holds = entry.phasewords[static_cast<size_t>(i)] == source;
        if (!holds) continue;
        if (entry.nphasewords >= maxmcphases) bombout("read", "number of mcphase", 0);
        entry.nphasewords = static_cast<int16_t>(entry.nphasewords + 1);
        entry.phasewords[static_cast<size_t>(entry.nphasewords)] = copyname;
    }
}

// Phase k boiled down for batch nb from block values i0 onward.
void boildown(int nb, int16_t k, int16_t posk, const guessblock& g, int i0) {
    batchrec& b = settings.batches[static_cast<size_t>(nb)];
    // The copy takes the slot after the last phase; the slot is given back if an equal copy
    // already exists.
    if (phases.nsolnphases >= maxsolnphases) bombout("read", "numbers of phases in boil down", 0);
    phases.nsolnphases = static_cast<int16_t>(phases.nsolnphases + 1);
    notephasestaken();
    const int16_t newk = phases.nsolnphases;
    const str22 source = soln(k).shortname;
    // The copy starts as the whole source phase, including any values applymcentries set, and
    // carries source-1 only until a free number is found.
    soln(newk) = soln(k);
    axphase& copy = soln(newk);
    renamephase(copy, trunc22(source + "-1"));
    copy.sourceshort = source;
    copy.sourcelong = soln(k).longname;
    copy.sourcefull = soln(k).fullname;
    copy.nsame = 0;
    fillcopy(copy, g, i0);
    // The copy is contracted before the search so that samevariables sees it as it will be kept.
    contractphase(newk);

    int16_t found = 0;
    int n = 1;
    // Names source-1, source-2, ... are tried among copies only. If g-1 exists with other
    // variables the loop goes on; if g-2 has the same variables it is reused, and if g-2 is absent
    // the loop stops with n = 2 and the copy becomes g-2. If source-29 is still taken by a
    // different copy, n becomes maxboils and the run ends.
    for (;; ++n) {
        const str22 name = trunc22(source + "-" + wholetostr(n));
        const int16_t c = findsoln(name, bc.nsoln0 + 1, newk - 1);
        if (c != 0 && samevariables(soln(c), copy)) {
            found = c;
            break;
        }
        if (c == 0) break;
        if (n == maxboils - 1) {
            ++n;
            break;
        }
    }
    if (found == 0 && n >= maxboils) bombout("setupphases", "too many boils", 0);

    int16_t posnew = 0;
    // The trial copy is dropped by shrinking the count and clearing its slot, and the existing
    // copy's with position is searched over all names, since copies lie above nwith0.
    if (found != 0) {
        phases.nsolnphases = static_cast<int16_t>(phases.nsolnphases - 1);
        soln(newk) = axphase{};
        posnew = withposition(soln(found).shortname, settings.nwith);
    } else {
        // A new copy gets a new with position that is switched off for every batch, so redirect
        // turns it on for batch nb only.
        const str22 name = trunc22(source + "-" + wholetostr(n));
        renamephase(copy, name);
        if (settings.nwith >= maxwithnames) bombout("read", "number of whichstrings", 0);
        settings.nwith = static_cast<int16_t>(settings.nwith + 1);
        posnew = settings.nwith;
        settings.withnames[static_cast<size_t>(posnew)] = name;
        settings.withshortnames[static_cast<size_t>(posnew)] = name;
        for (int j = 1; j <= settings.nbatches; ++j) settings.batches[static_cast<size_t>(j)].phaseflags[static_cast<size_t>(posnew)] = 0;
        addcopytomc(source, name);
    }
    redirect(b, posk, posnew);
}

void boildownbatch(int nb) {
    batchrec& b = settings.batches[static_cast<size_t>(nb)];
    // A batch whose kxyz names no guess block has nothing to boil down.
    if (b.kxyz < 1 || b.kxyz > settings.nbatchxyzguess) return;
    const guessblock& g = settings.batchxyzguess[static_cast<size_t>(b.kxyz)];
    // Only phases from before boil-down are scanned, so copies made here are never boiled down
    // again.
    for (int k = 1; k <= bc.nsoln0; ++k) {
        const int16_t posk = withposition(soln(k).shortname, bc.nwith0);
        // Phases with no with position, or not flagged for this batch, are skipped.
        if (posk == 0 || b.phaseflags[static_cast<size_t>(posk)] == 0) continue;
        const axphase& ph = soln(k);
        const str22& firstvar = ph.vars[1].name;
        const int16_t i0 = findguess(g, firstvar, 1);
        if (i0 == 0) {
            putstr(2,
                   "problem in starting guess block " + wholetostr(b.kxyz) + " - missing phase " + ph.shortname + " for batch " +
                       wholetostr(settings.batchlabel[static_cast<size_t>(nb)]) + "?",
                   1, conoutlog);
            bombout("read", "can't find first var " + showrefusedbytes(firstvar), 0);
        }
        // The block must give the phase's variables in the a-x file's order.
        const int16_t i1 = findguess(g, ph.vars[static_cast<size_t>(ph.nvars)].name, i0);
        // The last variable must lie exactly nvars-1 after the first: first at 4 with 3 variables
        // needs the last at 6.
        if (i1 == 0 || i1 != i0 + ph.nvars - 1) {
            std::string line = "batch ";
            addwhole(3, line, nb);
            putstr(0, line, 1, consoleonly);
            bombout("read", "no last var for " + ph.shortname, 0);
        }
        bool anyzero = false;
        // One zero value in the phase's span is enough to make a copy.
        for (int i = i0; i <= i1; ++i) anyzero = anyzero || g.values[static_cast<size_t>(i)] == 0;
        if (anyzero) boildown(nb, static_cast<int16_t>(k), posk, g, i0);
    }
}

// The copy's number in a name source-n, 0 when the name is not of that form.
int copynumber(const str22& name, const str22& source) {
    // With source g: g-12 gives 12, and g-, g-1a or h-1 give 0.
    if (name.size() <= source.size() + 1 || name.compare(0, source.size(), source) != 0 || name[source.size()] != '-') return 0;
    int n = 0;
    for (size_t i = source.size() + 1; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') return 0;
        n = n * 10 + (name[i] - '0');
    }
    return n;
}

}  // namespace

// Runs before boil-down, so only phases from the a-x file are searched. Vartype 1 matches a W
// name, 2 matches a(name) and 3 matches DQF(name) for an end-member name; value1 then goes into
// the a, b or c term chosen by abc.
void applymcentries() {
    if (settings.nmc <= 0 || phases.nsolnphases <= 0) return;
    for (int e = 1; e <= settings.nmc; ++e) {
        mcrec& entry = settings.mcentries[static_cast<size_t>(e)];
        const int16_t k = findsoln(entry.phase, 1, phases.nsolnphases);
        if (k == 0) bombout("read", "finding kp in mc (1) - " + showrefusedbytes(entry.phase), 0);
        axphase& ph = soln(k);
        int16_t index = 0;
        switch (entry.vartype) {
            case 1:
                for (int w = 1; w <= ph.nw && index == 0; ++w) {
                    if (ph.wname[static_cast<size_t>(w)] == entry.varname) index = static_cast<int16_t>(w);
                }
                break;
            case 2:
            case 3: {
                const std::string open = entry.vartype == 2 ? "a(" : "DQF(";
                for (int j = 1; j <= ph.nem && index == 0; ++j) {
                    if (open + ph.em[static_cast<size_t>(j)].name + ")" == entry.varname) index = static_cast<int16_t>(j);
                }
                break;
            }
            default: bombout("read", "finding kp in mc (2a)", 0);
        }
        if (index == 0) bombout("read", "finding kp in mc (3)", 0);
        // The index is kept in the entry for printmcsummary.
        entry.varindex = index;
        const size_t i = static_cast<size_t>(index);
        if (entry.vartype == 1) {
            setabc(entry.abc, entry.value1, ph.wa[i], ph.wb[i], ph.wc[i], "1");
        } else if (entry.vartype == 2) {
            setabc(entry.abc, entry.value1, ph.vla[i], ph.vlb[i], ph.vlc[i], "2");
        } else {
            axem& em = ph.em[i];
            setabc(entry.abc, entry.value1, em.dqfa, em.dqfb, em.dqfc, "3");
            // Marks this term varied; optionsloop clears these flags whenever a DQF is read.
            em.dqfvaried[static_cast<size_t>(entry.abc)] = true;
        }
    }
}

// Each with name must be a solution phase or a pure phase name. The counts stored afterwards mark
// where boil-down copies will start.
void checkwithphases() {
    for (int i = 1; i <= settings.nwith; ++i) {
        const str22& name = settings.withnames[static_cast<size_t>(i)];
        bool found = findsoln(name, 1, phases.nsolnphases) != 0;
        for (int j = 1; j <= phases.npurephases && !found; ++j) found = phases.prec0[static_cast<size_t>(j)].name == name;
        if (!found) refuseplaced("read", "name fubar with " + showrefusedbytes(name), settings.withplaces[static_cast<size_t>(i)]);
    }
    bc.nwith0 = settings.nwith;
    bc.nsoln0 = phases.nsolnphases;
}

void boildownbatches() {
    for (int nb = 1; nb <= settings.nbatches; ++nb) boildownbatch(nb);
}

// Compacts each block in place and keeps the order, moving its four arrays together: values 0.3,
// 0, 0.7 leave 0.3, 0.7 and nguesses 2.
void dropzeroguesses() {
    for (int kb = 1; kb <= settings.nbatchxyzguess; ++kb) {
        guessblock& g = settings.batchxyzguess[static_cast<size_t>(kb)];
        int16_t kept = 0;
        for (int i = 1; i <= g.nguesses; ++i) {
            const size_t ii = static_cast<size_t>(i);
            if (g.values[ii] == 0) continue;
            const size_t to = static_cast<size_t>(++kept);
            g.names[to] = g.names[ii];
            g.values[to] = g.values[ii];
            g.rangelow[to] = g.rangelow[ii];
            g.rangehigh[to] = g.rangehigh[ii];
        }
        g.nguesses = kept;
    }
}

// A row per batch over the original with names. A field is "." when neither the phase nor a copy
// is flagged, and 0 when the batch keeps the source itself. It is "0 + n" when copy n is also
// flagged, and the copy numbers joined by + when only copies are flagged.
void printbatchsummary() {
    if (settings.batchdebug != 0) return;
    putstr(0, "", 1, consoleonly);
    putstr(1, "summary of batches", 1, conoutlog);
    // Per boil-down copy: the with position of its source and its number.
    std::array<int16_t, maxsolnphases + 1> sourcepos{};
    std::array<int, maxsolnphases + 1> number{};
    for (int k = bc.nsoln0 + 1; k <= phases.nsolnphases; ++k) {
        const str22& name = soln(k).shortname;
        // Splitting at the last '-' keeps a source whose own name contains '-' whole.
        const size_t dash = name.rfind('-');
        if (dash == std::string::npos) bombout("setup phase", "no \"-\" in name, " + showrefusedbytes(name), 0);
        const str22 source = name.substr(0, dash);
        const int16_t pos = withposition(source, bc.nwith0);
        if (pos == 0) bombout("setup phase", showrefusedbytes(source) + " not in whstrings", 0);
        sourcepos[static_cast<size_t>(k)] = pos;
        number[static_cast<size_t>(k)] = copynumber(name, source);
    }
    std::string line = "    ";
    for (int i = 1; i <= bc.nwith0; ++i) addfield(settings.withnames[static_cast<size_t>(i)], 6, line);
    putstr(0, line, 1, conoutlog);
    for (int nb = 1; nb <= settings.nbatches; ++nb) {
        const batchrec& b = settings.batches[static_cast<size_t>(nb)];
        line.clear();
        addwhole(2, line, settings.batchlabel[static_cast<size_t>(nb)]);
        line += ": ";
        for (int i = 1; i <= bc.nwith0; ++i) {
            std::string copies;
            int last = 0;
            for (int k = bc.nsoln0 + 1; k <= phases.nsolnphases; ++k) {
                if (sourcepos[static_cast<size_t>(k)] != i) continue;
                const int16_t pos = withposition(soln(k).shortname, settings.nwith);
                if (pos == 0 || b.phaseflags[static_cast<size_t>(pos)] == 0) continue;
                last = number[static_cast<size_t>(k)];
                copies += (copies.empty() ? "" : " + ") + wholetostr(last);
            }
            std::string field;
            if (b.phaseflags[static_cast<size_t>(i)] != 0) {
                field = last != 0 ? "0 + " + wholetostr(last) : "0";
            } else {
                field = copies.empty() ? "." : copies;
            }
            addfield(field, 6, line);
        }
        putstr(0, line, 1, conoutlog);
    }
}

// Prints one line per mc entry. value2 is shown when ref is 0, a negative ref names an mcfunc by
// its magnitude and a positive ref names an mcrange. Phase words after the first, including
// boil-down copies, follow "also".
void printmcsummary() {
    if (settings.nmc <= 0) return;
    putstr(0, "", 1, consoleonly);
    putstr(1, "summary of mc info", 1, conoutlog);
    putstr(0, std::string(37, ' ') + "      value     range", 1, conoutlog);
    for (int e = 1; e <= settings.nmc; ++e) {
        const mcrec& entry = settings.mcentries[static_cast<size_t>(e)];
        std::string line;
        addwhole(2, line, e);
        line += " : ";
        addfield(entry.phase, 7, line);
        addfield(entry.varname, 16, line);
        addwhole(3, line, entry.vartype);
        addwhole(4, line, entry.varindex);
        addwhole(3, line, entry.abc);
        addfixed(3, 10, entry.value1, line);
        if (entry.ref == 0) {
            addfixed(3, 10, entry.value2, line);
        } else if (entry.ref < 0) {
            line += std::string(10, ' ') + " through mcfunc";
            addwhole(3, line, -entry.ref);
        } else {
            line += " by " + settings.mcranges[static_cast<size_t>(entry.ref)].name + " in mcrange";
        }
        if (entry.nphasewords > 1) {
            line += ";  also ";
            for (int i = 2; i <= entry.nphasewords; ++i) addfield(entry.phasewords[static_cast<size_t>(i)], 7, line);
        }
        putstr(0, line, 1, conoutlog);
    }
    putstr(0, "", 1, conoutlog);
}

// Mc entries come first, so copies start from the values they set. checkwithphases records the
// counts boil-down needs, and dropzeroguesses follows boil-down, which reads the zeros.
void setupbatchphases() {
    applymcentries();
    checkwithphases();
    boildownbatches();
    dropzeroguesses();
    printbatchsummary();
    printmcsummary();
    // nsolnphases already counts the boil-down copies.
    phases.nphases = static_cast<int16_t>(phases.nsolnphases + phases.npurephases);
}

}  // namespace zt
