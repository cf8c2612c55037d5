/*
 * Reads a free-format text thermodynamic dataset through one shared cursor, in passes that each
 * rewind the file and skip its header. readthermo(1) runs setuptextread, which picks the file,
 * works out the layout (ds.dsmode, ds.oldds) and entry count from the header, records entry names
 * and reads on to the title. readthermo(2) maps working end-members to entries with makep and
 * reads only their compositions before makeoxides. Any other code maps them again, fills ws.td,
 * then reads covariances from where texthermoread stopped. Code 1 must run first, since the later
 * passes rely on the ntp, layout and names it sets.
 */
#include "thermo/datasetreader.h"

#include <array>
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "runtime/console.h"
#include "runtime/numberformat.h"
#include "runtime/numberread.h"
#include "runtime/prefs.h"
#include "runtime/reporter.h"
#include "runtime/runfiles.h"
#include "runtime/runstate.h"
#include "runtime/wordplace.h"
#include "runtime/words.h"
#include "thermo/dataset.h"
#include "thermo/gibbs.h"
#include "thermo/workingset.h"

namespace zt {

namespace {

constexpr int dstitlecut = 18;     // " (sigfit = x.xxx)" at the end of the title
// Length cut from the end of the title instead when the file is in the old layout.
constexpr int olddstitlecut = 25;

// Free-format reading of the dataset file: numbers separated by blanks or line ends,
// with whole lines skipped by count. A line taken apart by number reads stays current
// until skipline drops the rest of it.
struct dscursor {
    // The current line, the index of its next unread byte, and whether nextword is still inside
    // it.
    std::string line;
    size_t pos = 0;
    bool haveline = false;
    std::string word;  // the word nextword gave last
};
// Shared by every pass; restart is the only place that clears it.
dscursor cur;
// Words of the line readwordline split last, one-based, so words[1] is an entry's name.
stringlist words;
int16_t nwords = 0;

std::string name22(int em) { return ws.emname[static_cast<size_t>(em)]; }

[[noreturn]] void endedearly(const std::string& what) {
    bombout("readthermo", "dataset file ends early, reading " + what, 0);
}

// Forgets any partly read line so the next read starts at the file's first line.
void restart() {
    rewindfile(ds.dsfile);
    cur.line.clear();
    cur.pos = 0;
    cur.haveline = false;
}

// If nextword is inside a line, dropping the rest of that line counts as the skipped line.
// Otherwise one whole line is read. After the last number of a line, haveline is still true, so
// this finishes that line rather than skipping the next.
void skipline(const std::string& what) {
    if (cur.haveline) {
        cur.haveline = false;
        return;
    }
    if (!readfileline(ds.dsfile, cur.line)) endedearly(what);
}

void skiplines(int n, const std::string& what) {
    for (int i = 0; i < n; ++i) skipline(what);
}

// One whole line as words (the rest of a current line is dropped first). With
// endasblank the end of the file reads as an empty line instead of ending the run.
void readwordline(const std::string& what, bool endasblank = false) {
    // Any unread rest of the current line is discarded, never parsed as words.
    cur.haveline = false;
    if (!readfileline(ds.dsfile, cur.line)) {
        if (!endasblank) endedearly(what);
        cur.line.clear();
    }
    string2strings(cur.line, static_cast<int16_t>(cur.line.size()), words, nwords);
}

// The writer's fixed widths run a negative number into the one before it ("4.00-0.0100"):
// a sign that does not follow an exponent mark and leads into digits starts a new number.
bool startsnegativenumber(const std::string& line, size_t at) {
    const char c = line[at];
    if (c != '-' && c != '+') return false;
    const char before = line[at - 1];
    if (before == 'e' || before == 'E') return false;
    if (at + 1 >= line.size()) return false;
    const char after = line[at + 1];
    return (after >= '0' && after <= '9') || after == '.';
}

// Blank bytes and empty lines are passed over, crossing line ends. The reference returned stays
// valid only until the next call.
const std::string& nextword(const std::string& what) {
    while (true) {
        if (!cur.haveline) {
            if (!readfileline(ds.dsfile, cur.line)) endedearly(what);
            cur.pos = 0;
            cur.haveline = true;
        }
        while (cur.pos < cur.line.size() && isblankbyte(cur.line[cur.pos])) ++cur.pos;
        if (cur.pos >= cur.line.size()) {
            cur.haveline = false;
            continue;
        }
        const size_t start = cur.pos;
        while (cur.pos < cur.line.size() && !isblankbyte(cur.line[cur.pos])) {
            // The check starts after the first byte, so a word's own leading sign is kept.
            if (cur.pos > start && startsnegativenumber(cur.line, cur.pos)) break;
            ++cur.pos;
        }
        cur.word.assign(cur.line, start, cur.pos - start);
        return cur.word;
    }
}

// The next number of the file; one that does not read ends the run naming what it is.
real readnumber(const std::string& routine, const std::string& what) {
    const std::string& word = nextword(what);
    real x = 0;
    if (!readfreereal(word, x)) refuseword(routine, "cannot read " + what + ": got " + showrefusedbytes(word), word);
    return x;
}

int16_t readwhole(const std::string& routine, const std::string& what) {
    const std::string& word = nextword(what);
    int16_t n = 0;
    std::string errtext;
    // A single leading plus is removed before readint sees the digits; a lone + is passed as it
    // is.
    const std::string digits = word.size() > 1 && word[0] == '+' ? word.substr(1) : word;
    if (!readint(digits, n, errtext)) refuseword(routine, "cannot read " + what + ": got " + showrefusedbytes(word), word);
    return n;
}

// The mode-5 layout has three header lines, every other layout two.
int headerlines() { return ds.dsmode == 5 ? 3 : 2; }

// Lines per entry: 2 in the old layout, 4 in mode 5, 5 otherwise.
int blocklines() {
    if (ds.oldds) return 2;
    return ds.dsmode == 5 ? 4 : 5;
}

// Index of the nsite word on an entry's name line, which the composition pairs follow.
int16_t firstcompword() { return ds.dsmode >= 6 ? 3 : 2; }

std::string entrytext(int i) { return "entry " + wholetostr(i); }

// A word of the name line in words that must be an integer or a real; the report of
// one that is not names the field and the end-member.
int16_t wordinteger(int16_t w, const std::string& field) {
    return getinteger(wordtype(words[w]), words[w], field + " of " + words[1]);
}

real wordreal(int16_t w, const std::string& field) {
    return getsingle(wordtype(words[w]), words[w], field + " of " + words[1]);
}

// nsite and the composition pairs of the name line in words, for working end-member
// em. Returns the pair count. Indices outside the oxide table, too many pairs and a
// repeated element would corrupt the compositions silently, so they end the run.
int16_t readcomposition(int em, const char* ellcontext) {
    const std::string& name = words[1];
    const int16_t w0 = firstcompword();
    ws.nsite[static_cast<size_t>(em)] = wordinteger(w0, "nsite");
    int16_t k = 0;
    real natoms = 0;
    while (true) {
        const auto ellat = static_cast<int16_t>(w0 + 2 * k + 1);
        const std::string& ellword = words[ellat];
        const int16_t ell = wordinteger(ellat, ellcontext);
        if (ell == 0) break;
        if (ell < 1 || ell > maxcomps) {
            refuseword("readthermo", "element index " + ellword + " outside 1 to 26 in the composition of " + name, ellword);
        }
        // k counts pairs already stored, so this refuses the pair that would go beyond
        // maxcomppairs.
        if (k == maxcomppairs) refuseword("readthermo", "more than 8 composition pairs for " + name, ellword);
        // Only pairs stored for this end-member in this call are compared; a repeated oxygen gets
        // its own message.
        for (int16_t j = 1; j <= k; ++j) {
            if (ds.emoxide[static_cast<size_t>(em)][static_cast<size_t>(j)] == ell) {
                if (ell == oxygenindex) refuseword("readthermo", "two oxygen pairs in the composition of " + name, ellword);
                refuseword("readthermo", "element " + ellword + " given twice in the composition of " + name, ellword);
            }
        }
        ++k;
        const real amount = wordreal(static_cast<int16_t>(w0 + 2 * k), "oxno");
        ds.emoxide[static_cast<size_t>(em)][static_cast<size_t>(k)] = ell;
        ds.emoxamount[static_cast<size_t>(em)][static_cast<size_t>(k)] = amount;
        natoms += amount;
    }
    ds.emnox[static_cast<size_t>(em)] = k;
    ds.emnatoms[static_cast<size_t>(em)] = natoms;
    return k;
}

// The first word decides the layout. Above 50 it is the entry count, 190 marking the old layout
// (dsmode -1) and anything else mode 5, and word 2 must be don't. Otherwise it is dsmode, which
// must be 6 or 7, word 2 is the count and word 3 must be don't.
void checkheader() {
    // An empty file is a malformed first line, not an early end.
    readwordline("line 1", true);
    if (nwords < 10) bombout("setuptextread", "first line of dsfile incorrectly formed 0", 0);
    // whole numbers, however they are written
    const auto whole = [](int16_t w, const char* which) {
        int16_t value = 0;
        std::string errtext;
        if (!readint(words[w], value, errtext))
            refuseword("setuptextread", std::string("first line of dsfile incorrectly formed ") + which, words[w]);
        return value;
    };
    const int16_t n = whole(1, "1");
    ds.oldds = n == 190;
    int16_t ntpword = 1;
    if (n > 50) {
        ds.dsmode = ds.oldds ? -1 : 5;
        ds.ntp = n;
        if (words[2] != "don't") refuseword("setuptextread", "first line of dsfile incorrectly formed 2a", words[2]);
    } else {
        ds.dsmode = n;
        if (n != 6 && n != 7) refuseword("setuptextread", "dsmode <> 6 or 7??", words[1]);
        ds.ntp = whole(2, "4");
        ntpword = 2;
        if (words[3] != "don't") refuseword("setuptextread", "first line of dsfile incorrectly formed 2b", words[3]);
    }
    if (ds.ntp > maxdsentries)
        refuseword("setuptextread", "too many end-members" + capacitytext(maxdsentries, "dataset entries"), words[ntpword]);

    readwordline("line 2");
    if (nwords != 0) refuseword("readthermo", "expecting a blank line", words[1]);
    readwordline("line 3");
    if (nwords == 0) bombout("readthermo", "not expecting blank line", 0);
    if (ds.oldds) {
        readwordline("line 4");
        if (nwords < 10) bombout("readthermo", "insufficient info on 2nd line", 0);
    }
    // calcmode 4 runs only on datasets of mode 5 or later.
    if (run.calcmode == 4 && ds.dsmode < 5) bombout("thermo read", "old fitset not implemented", 0);
}

std::string covwhat(int i, int j) {
    return "covariance of " + ds.dsnames[static_cast<size_t>(i)] + " and " + ds.dsnames[static_cast<size_t>(j)];
}

}  // namespace

// For dssuffix 62 this gives zt-ds62.txt.
std::string datasetfilename(const str22& suffix) { return "zt-" + trunc22("ds" + suffix) + ".txt"; }

// Index 5 of the truncated name is the character after zt-ds, for example 6 in zt-ds62.txt. A name
// of five characters or fewer fails.
bool datasetgenerationok(const std::string& filename) {
    const str22 name = trunc22(filename);
    const char generation = name.size() > 5 ? name[5] : '\0';
    return generation == '5' || generation == '6' || generation == '7';
}

void setuptextread() {
    str22 suffix = trunc22("ds" + prefs.dssuffix);
    std::string filename;
    promptdatafile("zt-", suffix, "thermo dataset", filename, ds.dsfile);
    ds.dsfilename = trunc22(filename);
    if (!datasetgenerationok(ds.dsfilename)) bombout("setuptextread", "bad dsfile name", 0);
    // spswitch is set for every accepted generation but 5.
    ds.spswitch = ds.dsfilename[5] != '5';

    // The header is checked in a pass of its own, then the file is rewound to read the entries.
    restart();
    checkheader();

    restart();
    skiplines(headerlines(), "the header");
    std::array<std::string, maxdsentries + 1>& wholenames = ds.dswholenames;
    for (int i = 1; i <= ds.ntp; ++i) {
        readwordline(entrytext(i));
        ds.dsnames[static_cast<size_t>(i)] = words[1];
        if (nwords == 0) bombout("readthermo", "no name on the first line of " + entrytext(i), 0);
        // A lookup takes the first of two names that read alike: the second would be swapped for it.
        wholenames[static_cast<size_t>(i)] = wholeword(cur.line, 1);
        for (int k = 1; k < i; ++k) {
            const std::string clash = namescutalike(wholenames[static_cast<size_t>(k)], wholenames[static_cast<size_t>(i)]);
            if (!clash.empty())
                refuseword("readthermo", clash + " (entries " + wholetostr(k) + " and " + wholetostr(i) + ")", wholenames[static_cast<size_t>(i)]);
        }
        // The name line has been read, so only the rest of the entry's block is skipped.
        skiplines(blocklines() - 1, entrytext(i));
    }
    // Covariances are read only to move past them to the title: one per pair i ≤ j, so three
    // entries give six numbers.
    readnumber("readthermo", "the check value before the covariances");
    for (int i = 1; i <= ds.ntp; ++i) {
        for (int j = i; j <= ds.ntp; ++j) readnumber("readthermo", covwhat(i, j));
    }
    // The first skip finishes the line of the last covariance read; the second skips one more
    // line.
    skiplines(2, "the title");
    std::string title;
    if (!readfileline(ds.dsfile, title)) endedearly("the title");
    const size_t cut = ds.oldds ? olddstitlecut : dstitlecut;
    // A 40-byte title with a cut of 18 keeps its first 22 bytes. A title shorter than the cut is
    // kept whole.
    ds.dstitle = title.size() < cut ? title : title.substr(0, title.size() - cut);
    if (ds.dstitle.size() > static_cast<size_t>(maxtextlen)) ds.dstitle.resize(maxtextlen);

    writeconsole("\n" + ds.dstitle + "\n\n");
}

// Links both ways: dspos gives an end-member's entry, dsem an entry's end-member, and dsused marks
// the entries in use. The flags are cleared first so entries of an earlier working set do not stay
// used. A working name missing from the dataset ends the run.
void makep() {
    ds.dsused.fill(false);
    ds.dsem.fill(0);
    for (int em = 1; em <= ws.nem; ++em) {
        int16_t i = 0;
        if (!findindataset(name22(em), i)) bombout("makep", "stuff up : unrecognised name : " + showrefusedbytes(name22(em)), 0);
        ds.dspos[static_cast<size_t>(em)] = i;
        ds.dsused[static_cast<size_t>(i)] = true;
        ds.dsem[static_cast<size_t>(i)] = static_cast<int16_t>(em);
    }
}

// Unused entries are skipped block by block. A used entry's composition goes to the end-member
// dsem maps it to.
void readdscomps() {
    restart();
    skiplines(headerlines(), "the header");
    for (int i = 1; i <= ds.ntp; ++i) {
        if (!ds.dsused[static_cast<size_t>(i)]) {
            skiplines(blocklines(), entrytext(i));
            continue;
        }
        readwordline(entrytext(i));
        readcomposition(ds.dsem[static_cast<size_t>(i)], "ell 1");
        skiplines(blocklines() - 1, entrytext(i));
    }
}

// Every td record is cleared first. For each used entry the composition is read again, then the
// layout's numbers, then code-dependent extras, and preparetd runs once td.code is set. An entry
// is liquid when its trimmed name ends in L.
void texthermoread() {
    restart();
    skiplines(headerlines(), "the header");
    for (size_t em = 1; em < ws.td.size(); ++em) {
        for (int f = 1; f <= 31; ++f) ws.td[em].field(f) = 0;
    }
    const std::string routine = "texthermoread";
    for (int i = 1; i <= ds.ntp; ++i) {
        if (!ds.dsused[static_cast<size_t>(i)]) {
            skiplines(blocklines(), entrytext(i));
            continue;
        }
        const int em = ds.dsem[static_cast<size_t>(i)];
        tdrecord& td = ws.td[static_cast<size_t>(em)];
        readwordline(entrytext(i));
        const std::string name = words[1];
        const std::string trimmed = trimblanks(name);
        const bool liquid = !trimmed.empty() && trimmed.back() == 'L';
        const int16_t k = readcomposition(em, "ell 2");
        const std::string of = " of " + name;

        int16_t code = 0;
        if (ds.dsmode >= 6) code = readwhole(routine, "code" + of);
        // The Einstein layout arises only in mode 7 with codes 3 to 5.
        const bool einsteinlayout = ds.dsmode == 7 && code >= 3 && code <= 5;
        // Theta 0 would divide by zero in the Einstein functions.
        if (einsteinlayout && liquid) refuseword(routine, "liquid " + name + " cannot have an Einstein-layout code", cur.word);

        if (ds.oldds) {
            // w is the last composition amount and w + 1 the terminating 0, so H, S and V follow
            // at w + 2 to w + 4. With w0 = 2 and two pairs, H is word 8.
            const auto w = static_cast<int16_t>(firstcompword() + 2 * k);
            td.H = wordreal(static_cast<int16_t>(w + 2), "H");
            td.S = wordreal(static_cast<int16_t>(w + 3), "S");
            td.V = wordreal(static_cast<int16_t>(w + 4), "V");
            for (int f = 4; f <= 12; ++f) td.field(f) = readnumber(routine, "number " + wholetostr(f - 3) + " of the second line" + of);
            // The second line's numbers are moved one field along: what was read into theta goes
            // to dkdt, k0pp into theta and k0p into k0pp, and k0p becomes 0.
            td.dkdt = td.theta;
            td.theta = td.k0pp;
            td.k0pp = td.k0p;
            td.k0p = 0;
        } else if (einsteinlayout) {
            static const char* const labels[] = {"H", "S", "V", "cpa", "cpb", "theta", "a0", "k0", "k0p", "k0pp"};
            static const int fields[] = {1, 2, 3, 4, 5, 6, 8, 9, 10, 11};
            // Field 7 is skipped. The number labelled theta lands in field 6, read back below as
            // cpc and moved to theta.
            for (int n = 0; n < 10; ++n) td.field(fields[n]) = readnumber(routine, std::string(labels[n]) + of);
            // A zero K0 gives a NaN here, which must not pass as regular.
            if (!(std::fabs(td.k0p / td.k0 + td.k0pp) <= 1e-5L)) bombout(routine, "k0pp not regularised?", 0);
        } else {
            static const char* const labels[] = {"H", "S", "V", "cpa", "cpb", "cpc", "cpd", "a0", "k0", "k0p", "k0pp"};
            // Mode 5 reads k0pp as its eleventh number. Other layouts derive it: k0 = 1000 and k0p
            // = 4 give -0.004, and a k0 of 0 or less gives 0.
            const int nread = ds.dsmode == 5 ? 11 : 10;
            for (int n = 0; n < nread; ++n) td.field(n + 1) = readnumber(routine, std::string(labels[n]) + of);
            if (ds.dsmode != 5) td.k0pp = td.k0 > 0 ? -td.k0p / td.k0 : 0;
        }

        if (!ds.oldds) {
            if (liquid) {
                td.theta = 0;
                // A liquid entry has theta 0 and one more number, dkdt.
                td.dkdt = readnumber(routine, "dkdt" + of);
            } else {
                td.dkdt = 0;
                if (einsteinlayout) {
                    td.theta = td.cpc;
                    td.cpc = 0;
                    td.cpd = 0;
                } else {
                    const real natoms = ds.emnatoms[static_cast<size_t>(em)];
                    // With S = 0.1 and natoms = 5, 1000 × 0.02 + 6.44 = 26.44, and 10636 / 26.44 ≈
                    // 402.3 rounds to 402. A zero atom count gives 0, which the floor of 10 then
                    // raises.
                    td.theta = natoms == 0 ? 0 : std::nearbyint(10636.0L / (1000.0L * td.S / natoms + 6.44L));
                }
                if (td.theta < 10) td.theta = 10;
            }
        }

        // Defaults for the fields that only some codes read from the file.
        td.tlandau = 0;
        td.smax = -1;
        td.vmax = -1;
        td.aqfactor = 0;
        td.bwdh = td.bwdhv = td.bww = td.bwwv = td.bwn = 0;
        td.bwfac = 1;

        // Modes 6 and 7 derive the extras from the code: 1 and 4 give the tlandau, smax and vmax
        // triple, 2 and 5 the six bw numbers, 8 the aqfactor, and any other code nothing. Older
        // layouts read the extras count itself.
        int16_t extras = 0;
        if (ds.dsmode >= 6) {
            if (code == 1 || code == 4) extras = 1;
            else if (code == 2 || code == 5) extras = 2;
            else if (code == 8) extras = -1;
        } else {
            extras = readwhole(routine, "extras" + of);
        }
        if (extras == 1) {
            td.tlandau = readnumber(routine, "tlandau" + of);
            td.smax = readnumber(routine, "smax" + of);
            td.vmax = readnumber(routine, "vmax" + of);
        } else if (extras == 2) {
            static const char* const labels[] = {"bwdh", "bwdhv", "bww", "bwwv", "bwn", "bwfac"};
            for (int n = 0; n < 6; ++n) td.field(20 + n) = readnumber(routine, std::string(labels[n]) + of);
        } else if (extras == -1) {
            td.aqfactor = readnumber(routine, "aqfactor" + of);
            // A nonzero aqfactor is shifted by 298.15 × cpb; zero stays zero.
            if (td.aqfactor != 0) td.aqfactor = td.aqfactor - 298.15L * td.cpb;
        }

        // Older layouts derive the code: 7 for a liquid, 8 for aqfactor extras, 6 for zero volume,
        // otherwise the extras count 0, 1 or 2.
        if (ds.dsmode < 6) {
            if (liquid) code = 7;
            else if (extras == -1) code = 8;
            else if (td.V == 0) code = 6;
            else code = extras;
        }
        td.code = code;
        preparetd(td);

        // The first skip finishes the line holding the last number read; modes 6 and 7 then skip
        // one more line.
        skipline(entrytext(i));
        if (ds.dsmode >= 6) skipline(entrytext(i));
    }
}

// Half a unit in the last written decimal, scaled by any exponent. 0.0123 has four decimals, and
// 1.25e3 has two decimals with the exponent read as 1e3. A sign is skipped, an unreadable exponent
// gives infinity, and the decimal count is capped at 4000 for tenpower's int16_t argument.
real covariancerounding(const std::string& word) {
    size_t i = word.empty() || (word[0] != '-' && word[0] != '+') ? 0 : 1;
    bool point = false, nonzero = false;
    int32_t decimals = 0;
    for (; i < word.size() && word[i] != 'e' && word[i] != 'E'; ++i) {
        if (word[i] == '.') {
            point = true;
        } else {
            if (point) ++decimals;
            if (word[i] != '0') nonzero = true;
        }
    }
    const bool exponent = i < word.size();
    // The refinement writes a covariance below half a unit of the fourth decimal as a
    // bare 0.
    if (!point && !exponent && !nonzero) return 0.00005L;
    real powerof10 = 1;
    if (exponent && !readfreereal("1" + word.substr(i), powerof10)) return std::numeric_limits<real>::infinity();
    return 0.5L * powerof10 / tenpower(static_cast<int16_t>(std::min<int32_t>(decimals, 4000)));
}

// Continues from where texthermoread left the cursor, so it must follow makep and texthermoread,
// as readthermo orders them. Every number is read and must parse, but only pairs of used entries
// are stored. Values go by working index into ws.covat and by entry index into ds's tables, both
// kept symmetric.
void readcovariance() {
    readnumber("readcovariance", "the check value before the covariances");
    // Zeroed by the system, so that only the rows of the entries used are ever touched.
    const size_t pairs = static_cast<size_t>(maxdsentries + 1) * (maxdsentries + 1);
    if (ds.covrounding.size() != pairs) {
        ds.covrounding = zeroedreals(pairs);
        ds.covsize = zeroedreals(pairs);
    }
    // covread marks which entries' rows this read filled, and covgeneration counts the reads.
    for (int i = 1; i <= maxdsentries; ++i) ds.covread[static_cast<size_t>(i)] = i <= ds.ntp && ds.dsused[static_cast<size_t>(i)];
    ++ds.covgeneration;
    for (int i = 1; i <= ds.ntp; ++i) {
        for (int j = i; j <= ds.ntp; ++j) {
            const std::string what = covwhat(i, j);
            // The word itself is kept, not just its value, so its written precision can set the
            // rounding.
            const std::string& word = nextword(what);
            real x = 0;
            if (!readfreereal(word, x)) refuseword("readcovariance", "cannot read " + what + ": got " + showrefusedbytes(word), word);
            if (!ds.dsused[static_cast<size_t>(i)] || !ds.dsused[static_cast<size_t>(j)]) continue;
            // Loose enthalpies have covariances of 1e7 kJ^2 and more whose differences, the
            // variances of reactions among them, are a few kJ^2: each is taken with every
            // digit written.
            const int a = ds.dsem[static_cast<size_t>(i)];
            const int b = ds.dsem[static_cast<size_t>(j)];
            ws.covat(a, b) = x;
            ws.covat(b, a) = x;
            ds.covroundingat(i, j) = ds.covroundingat(j, i) = covariancerounding(word);
            ds.covsizeat(i, j) = ds.covsizeat(j, i) = std::fabs(x);
        }
    }
    // The covariances end the file's use, so it is closed here.
    closefile(ds.dsfile, true, ds.dsfilename);
}

void readthermo(int16_t code) {
    const wordsfrom source(ds.dsfile);
    // Code 1 sets up the file, code 2 reads compositions and builds oxides, and any other code
    // reads the thermodynamic data and covariances.
    if (code == 1) {
        setuptextread();
    } else if (code == 2) {
        makep();
        readdscomps();
        makeoxides();
    } else {
        makep();
        texthermoread();
        readcovariance();
    }
}

}  // namespace zt
