/*
 * Reads one solution phase's model from the a-x token stream into the next prec1 record and checks
 * it. readsolutionphase first takes the end-member count, the coding and the optional header
 * parts. It then reads, in file order, the variables, the proportion expressions, the mixing model
 * with its W and size terms, the site fractions and the end-members. This order is needed because
 * expressions find variables by label and tmf terms find site fractions by name. Afterwards it
 * scales the default W uncertainties, runs the optional name checks and builds the interaction
 * pairs.
 */
#include "ax/axmodels.h"

#include <cmath>
#include <vector>

#include "ax/axexpressions.h"
#include "ax/axreader.h"
#include "ax/axtokens.h"
#include "ax/emoptions.h"
#include "ax/phaserecords.h"
#include "runtime/numberformat.h"
#include "runtime/numberread.h"
#include "runtime/reporter.h"
#include "runtime/words.h"
#include "script/settings.h"
#include "thermo/dataset.h"

namespace zt {

namespace {

// At most this many name pairs are read per samecoding list; after them the next token must be
// verbatim.
constexpr int maxdeclaredpairs = 10;

// Names read only for the name checks, and where they and the W's names stand.
struct entrynames {
    std::array<str22, maxphaseems + 1> propname;
    std::array<str22, maxphaseems + 1> sizename;
    std::array<wordplace, maxphaseems + 1> propat, sizeat;
    // wat is filled only for a non-ideal model, which is also the only case in which namechecks
    // reads it.
    std::array<wordplace, maxws + 1> wat;
};

int16_t takeinteger(const std::string& context) {
    nextaxtoken(context);
    return getinteger(axtok.kind, axtok.token, context);
}

real takereal(const std::string& context) {
    nextaxtoken(context);
    return getsingle(axtok.kind, axtok.token, context);
}

str22 takename(const std::string& context) {
    nextaxtoken(context);
    return readname(axtok.kind, axtok.token, context);
}

void readcoding(axphase& ph, const str22& name) {
    // a whole number, however it is written
    int16_t coding = 0;
    std::string errtext;
    // Looks ahead without taking the token: whole is true only when the next token reads as an
    // integer.
    const bool whole = isnumeric(axtok.nextkind) && readint(axtok.nexttoken, coding, errtext);
    // An old-style dataset has no coding: a word next means none was written, an explicit 0 is
    // taken and skipped, and anything else is refused.
    if (ds.oldds) {
        ph.coding = 0;
        if (axtok.nextkind == wkword) return;
        if (whole && coding == 0) {
            nextaxtoken("coding for " + name);
            return;
        }
        refuselookahead("setupphases", "incorrect info after no of end-members for " + ph.shortname);
    }
    if (!whole) refuselookahead("setup phases", "bad encoding for " + name);
    // Otherwise the coding must be 1 or 2, and coding 1 is refused for a name with a suffix.
    ph.coding = takeinteger("coding for " + name);
    if (ph.coding != 1 && ph.coding != 2) refusetoken("setup phases", "bad encoding for " + name);
    if (ph.coding == 1 && !ph.suffix.empty()) bombout("setup phases", "longpnames not implemented for coding = 1", 0);
}

// A group of the program-wide samecoding table whose source is phase k.
void readsamecoding(axphase& ph, int16_t k, const str22& name) {
    nextaxtoken("phases with same coding as " + name);
    // Groups are appended to the settings table shared by all phases, while this phase keeps its
    // own copy of the short and full names.
    if (settings.nsamecoding < 0) settings.nsamecoding = 0;
    if (settings.nsamecoding >= maxsamecodinggroups) {
        bombout("setup phases", "too many samecoding groups" + maxtext(maxsamecodinggroups), 0);
    }
    const int16_t g = static_cast<int16_t>(settings.nsamecoding + 1);
    settings.nsamecoding = g;
    const size_t gg = static_cast<size_t>(g);
    settings.nsameitems[gg] = 0;
    axreader.samesource[gg] = k;
    int npairs = 0;
    while (axtok.nexttoken != "verbatim" && npairs < maxdeclaredpairs) {
        const std::string context = "phases with same coding as " + name;
        const str22 full = takename(context);
        // Each pair is a full name followed by a written one; the short name is made from the
        // written one with this phase's suffix.
        str22 written = takename(context);
        ++npairs;
        // Fills are bounded by both the phase's own list and the group's.
        if (ph.nsame >= maxsame || settings.nsameitems[gg] >= maxsamecodingitems) {
            bombout("setup phases", "too many phases with same coding as " + name + maxtext(maxsame), 0);
        }
        str22 shortname;
        long2shortpname(written, shortname, ph.suffix);
        const int16_t item = static_cast<int16_t>(settings.nsameitems[gg] + 1);
        settings.nsameitems[gg] = item;
        settings.samefullname[gg][static_cast<size_t>(item)] = full;
        settings.samewrittenname[gg][static_cast<size_t>(item)] = written;
        settings.sameshortname[gg][static_cast<size_t>(item)] = shortname;
        ph.nsame = static_cast<int16_t>(ph.nsame + 1);
        ph.sameshort[static_cast<size_t>(ph.nsame)] = shortname;
        ph.samefull[static_cast<size_t>(ph.nsame)] = full;
    }
    if (axtok.nexttoken != "verbatim") refuselookahead("setup phases", "verbatim missing for " + ph.shortname);
}

// at: the place of the variable's name in the file.
void checkvarname(const axphase& ph, axvar& var, const str22& name, const wordplace& at) {
    const str22& n = var.writtenname;
    const size_t open = n.find('(');
    // Needs a ( after at least one character, at least one character inside and a closing ): x(a)
    // passes, but (a) and x() do not.
    const bool formok = open != std::string::npos && open + 1 >= 2 && open + 1 <= n.size() - 2 && n.back() == ')';
    if (!formok) {
        refuseword("setup phases", "varname, \"" + showrefusedbytes(n) + "\", should be in form \"xyzname(phasename)\"", n,
                   at);
    }
    const str22 inner = n.substr(open + 1, n.size() - open - 2);
    if (inner != name)
        refuseword("setup phases", "name in " + showrefusedbytes(inner) + " must be the same as phasename, " + name, n, at);
    // The phase name inside is replaced by the short name, so x(name) becomes x(shortname), passed
    // through trunc22.
    var.name = trunc22(n.substr(0, open + 1) + ph.shortname + ")");
}

void readvariable(axphase& ph, int v, const str22& name) {
    axvar& var = ph.vars[static_cast<size_t>(v)];
    resetaxvar(var);
    var.writtenname = takename(ordinalword(v) + " variable name");
    const wordplace nameat = tokenplace();
    var.name = var.writtenname;
    var.value = 0;
    var.sd = 0;
    var.isorder = false;
    // Coding 2 gives formulas instead of guesses: a dash means none, otherwise a numerator then a
    // denominator, each keeping its own working names.
    if (ph.coding == 2) {
        if (axtok.nextkind == wkreal)
            refuselookahead("setup phases", "with coding = 2, omit starting guesses for " + ph.shortname);
        if (axtok.nexttoken == "-") {
            nextaxtoken("formula of " + var.writtenname);
            var.nnumnames = 0;
            var.ndennames = 0;
        } else {
            readxterms(var.numexpr, var, " of numerator in " + var.writtenname);
            var.nnumnames = var.nworknames;
            var.numnames = var.worknames;
            readxterms(var.denexpr, var, " of denominator in " + var.writtenname);
            var.ndennames = var.nworknames;
            var.dennames = var.worknames;
        }
    } else {
        const std::string context = "guess for " + var.writtenname;
        var.value = takereal(context);
        // A starting guess of 0 is refused, and an sd outside 0..1 is kept as 0.
        if (var.value == 0) refusetoken("setup phases", context + " is zero");
        if (axtok.nexttoken == "sd") {
            nextaxtoken("sd of " + var.writtenname);
            var.sd = takereal("sd of " + var.writtenname);
            if (var.sd < 0 || var.sd > 1) var.sd = 0;
        }
    }
    bool marked = false;
    if (axtok.nexttoken == "isQ" || axtok.nexttoken == "ODvar") {
        nextaxtoken("order mark of " + var.writtenname);
        marked = true;
    }
    // The defaults put filelower above fileupper, an order a read range cannot have, since lo > hi
    // is refused.
    var.filelower = 11;
    var.fileupper = -11;
    if (axtok.nexttoken == "range") {
        nextaxtoken("range of " + var.writtenname);
        const real lo = takereal("lower limit of " + var.writtenname);
        const real hi = takereal("upper limit of " + var.writtenname);
        if (lo > hi) refusetoken("read", "lower limit > upper limit (1)");
        var.filelower = lo;
        var.fileupper = hi;
    }
    var.lower = var.filelower;
    var.upper = var.fileupper;
    checkvarname(ph, var, name, nameat);
    const char first = var.writtenname.empty() ? ' ' : var.writtenname[0];
    // A variable counts as an order variable when it is marked isQ or ODvar, or when its written
    // name starts with Q or N.
    var.isorder = marked || first == 'Q' || first == 'N';
    if (var.isorder) ph.hasorder = true;
}

std::string pairname(int i, int j) { return "W(" + wholetostr(i) + "," + wholetostr(j) + ")"; }

void readmixing(axphase& ph, int n, entrynames& names) {
    int16_t w = 0;
    // n end-members give n(n-1)/2 W's in the order (1,2), (1,3) .. (2,3) ..; for n = 4 that is 6.
    // Each starts with zero a, b and c and the default sd, marked as not read.
    for (int i = 1; i < n; ++i) {
        for (int j = i + 1; j <= n; ++j) {
            ++w;
            const size_t ww = static_cast<size_t>(w);
            ph.wname[ww] = pairname(i, j);
            ph.wa[ww] = ph.wb[ww] = ph.wc[ww] = 0;
            ph.sdw[ww] = axreader.defaultsdw;
            ph.wnosd[ww] = true;
        }
    }
    for (int j = 1; j <= n; ++j) {
        const size_t jj = static_cast<size_t>(j);
        ph.vla[jj] = 1;
        ph.vlb[jj] = ph.vlc[jj] = 0;
        // Sizes default to 1 with no T or P part and are named a(1) .. a(n); these names serve as
        // message context until the file's names are read.
        names.sizename[jj] = "a(" + wholetostr(j) + ")";
    }
    ph.nw = w;
    if (ph.nw > maxws) bombout("setup phases", "phase too big for auto gammas", 0);

    const str22& word = axtok.nexttoken;
    // ideal takes no W's; sf or regular gives model 1, and asf or vanlaar gives model 2, which
    // also reads one size term per end-member.
    if (word == "ideal") {
        ph.model = 0;
        nextaxtoken("start of entering w's");
        return;
    }
    if (word == "sf" || word == "regular") {
        ph.model = 1;
    } else if (word == "asf" || word == "vanlaar") {
        ph.model = 2;
    } else {
        refuselookahead("setupphases", "not recognised (should be ideal, sf or asf)");
    }
    nextaxtoken("start of entering w's");
    for (int k = 1; k <= ph.nw; ++k) {
        const size_t kk = static_cast<size_t>(k);
        const std::string def = ph.wname[kk];
        // The name written in the file replaces the default, which stays as the context in
        // messages.
        ph.wname[kk] = takename(def);
        names.wat[kk] = tokenplace();
        ph.wa[kk] = takereal("a in w=a+bT+cP in " + def);
        ph.wb[kk] = takereal("b in w=a+bT+cP in " + def);
        ph.wc[kk] = takereal("c in w=a+bT+cP in " + def);
        if (axtok.nexttoken == "sd") {
            nextaxtoken("expecting to enter sd(w)");
            ph.sdw[kk] = takereal("sd for " + def);
            // A read sd clears wnosd, so scaledefaultsds leaves it as read.
            ph.wnosd[kk] = false;
        }
    }
    if (ph.model != 2) return;
    for (int j = 1; j <= n; ++j) {
        const size_t jj = static_cast<size_t>(j);
        const std::string def = names.sizename[jj];
        names.sizename[jj] = takename(def);
        names.sizeat[jj] = tokenplace();
        ph.vla[jj] = takereal("value of " + def + "a, in a + bT + cP");
        ph.vlb[jj] = takereal("value of " + def + "b, in a + bT + cP");
        ph.vlc[jj] = takereal("value of " + def + "c, in a + bT + cP");
    }
}

void readsitefractions(axphase& ph, const str22& name) {
    const int16_t nsf = takeinteger("no of sf vars for " + name);
    if (nsf < 2) refusetoken("setup phases", "less than 2 sf vars for " + name);
    if (nsf > maxsf) refusetoken("setup phases", "too many  sf vars for " + name + maxtext(maxsf));
    ph.nsf = nsf;
    for (int s = 1; s <= nsf; ++s) {
        const size_t ss = static_cast<size_t>(s);
        ph.sfname[ss] = takename("name of " + ordinalword(s) + " sf var");
        readsfterms(ph.sf[ss], ph, " in " + ph.sfname[ss]);
    }
}

// Nearest whole number, ties to the even one.
int16_t roundpower(int16_t num, int16_t den) {
    const real x = static_cast<real>(num) / static_cast<real>(den);
    // With ties to even, 3/2 gives 2 and 5/2 also gives 2.
    return static_cast<int16_t>(std::nearbyint(x));
}

// wholenames: the phase's end-member names so far as written.
void readendmember(axphase& ph, int j, const str22& name, std::vector<std::string>& wholenames) {
    axem& em = ph.em[static_cast<size_t>(j)];
    resetaxem(em);
    em.excluded = false;
    em.name = takename("end-member name in " + name);
    const wordplace nameat = tokenplace();
    // The whole token is compared with each earlier name of the phase; a non-empty result from
    // namescutalike is a clash and ends the run.
    wholenames.push_back(axtok.wholetoken);
    for (size_t k = 0; k + 1 < wholenames.size(); ++k) {
        const std::string clash = namescutalike(wholenames[k], wholenames.back());
        if (!clash.empty()) refusetoken("setup phases", clash + " (end-members of " + name + ")");
    }
    const std::string constcontext = "normalisation constant in tmf for " + em.name;
    nextaxtoken(constcontext);
    em.tmfconst = getsingle(axtok.kind, axtok.token, constcontext);
    // tmfrational records whether the constant was written as a rational.
    em.tmfrational = axtok.kind == wkrational;
    const int16_t nt = takeinteger("no of sf terms in tmf for " + em.name);
    if (nt < 1) refusetoken("setup phases", "too few terms in tmf for " + em.name);
    if (nt > maxtmf) refusetoken("setup phases", "too many terms in tmf for " + em.name + maxtext(maxtmf));
    em.ntmf = nt;
    int16_t maxpower = 1;
    for (int t = 1; t <= nt; ++t) {
        tmfterm& term = em.tmf[static_cast<size_t>(t)];
        const std::string context = "name for " + ordinalword(t) + " sf term in tmf for " + em.name;
        nextaxtoken(context);
        if (axtok.kind != wkword) refusetoken("setup phases", showrefusedbytes(axtok.token) + " not a " + context);
        term.sfindex = 0;
        for (int s = 1; s <= ph.nsf; ++s) {
            // The tmf term names a site fraction read earlier; the first of any equal names wins.
            if (ph.sfname[static_cast<size_t>(s)] == axtok.token) {
                term.sfindex = static_cast<int16_t>(s);
                break;
            }
        }
        if (term.sfindex == 0) refusetoken("setup phases", showrefusedbytes(axtok.token) + " not a sf name: " + context);
        const std::string powcontext = " power for " + ordinalword(t) + " sf term in tmf for " + em.name;
        nextaxtoken(powcontext);
        getrational(axtok.kind, axtok.token, term.pownum, powcontext, term.powden);
        // maxpower is the largest rounded power and never below 1: powers 1/2 and 3 give 3.
        const int16_t p = roundpower(term.pownum, term.powden);
        if (p > maxpower) maxpower = p;
    }
    em.maxpower = maxpower;
    em.dqfkind = -1;
    em.dqfa = em.dqfb = em.dqfc = 0;
    em.nmake = 0;
    em.xdivisor = 0;
    // The options start from these defaults, which reademoptions may then overwrite.
    reademoptions(em, ph);
    checkcharges(em, ph, nameat);
}

// Scales each W sd that was not read by the mean maxpower over the end-members and the mean size
// of its pair. With maxpowers 1, 1 and 2 the mean is 4/3, and with sizes of 1 an sd of 0.5 becomes
// 2/3. This needs maxpower from readendmember and the sizes from readmixing.
void scaledefaultsds(axphase& ph) {
    real m = 0;
    for (int j = 1; j <= ph.nem; ++j) m += ph.em[static_cast<size_t>(j)].maxpower;
    m /= ph.nem;
    int16_t w = 0;
    // Pairs are walked in the same order in which readmixing numbered them.
    for (int i = 1; i < ph.nem; ++i) {
        for (int j = i + 1; j <= ph.nem; ++j) {
            ++w;
            const size_t ww = static_cast<size_t>(w);
            if (ph.wnosd[ww]) ph.sdw[ww] = m * ph.sdw[ww] * (ph.vla[static_cast<size_t>(i)] + ph.vla[static_cast<size_t>(j)]) * 0.5L;
        }
    }
}

// name(inner) with the given opening: true when it has that form, inner set.
bool enclosed(const str22& name, const std::string& opening, size_t minlen, std::string& inner) {
    // p(di) with opening p( gives inner di; a name too short, of another opening or not ending in
    // ) gives false.
    if (name.size() < minlen || name.compare(0, opening.size(), opening) != 0 || name.back() != ')') return false;
    inner = name.size() > opening.size() ? name.substr(opening.size(), name.size() - opening.size() - 1) : std::string();
    return true;
}

// A name written opening + .. + ")" must enclose the end-member's name; a name of
// another form must be the end-member's name.
bool namesendmember(const str22& name, const std::string& opening, const str22& emname) {
    std::string inner;
    // So p(di) and di both name end-member di.
    return (enclosed(name, opening, 3, inner) ? inner : std::string(name)) == emname;
}

void namechecks(const axphase& ph, const entrynames& names) {
    for (int v = 1; v <= ph.nvars; ++v) {
        const str22& n = ph.vars[static_cast<size_t>(v)].writtenname;
        if (n.find('(') == std::string::npos || n.back() != ')') {
            bombout("setupphases", "name in varname not of form xyz(min)", 0);
        }
    }
    for (int j = 1; j <= ph.nem; ++j) {
        const size_t jj = static_cast<size_t>(j);
        const str22& pn = names.propname[jj];
        const str22& emname = ph.em[jj].name;
        // Proportion names are always checked, size names only for model 2, and W names only for a
        // non-ideal model.
        if (!namesendmember(pn, "p(", emname)) {
            refuseword("setup phases",
                       "name in propname, \"" + showrefusedbytes(pn) + "\" does not match " + emname + " in " + ph.shortname,
                       pn, names.propat[jj]);
        }
    }
    for (int j = 1; j <= ph.nem && ph.model == 2; ++j) {
        const size_t jj = static_cast<size_t>(j);
        const str22& an = names.sizename[jj];
        const str22& emname = ph.em[jj].name;
        if (!namesendmember(an, "a(", emname)) {
            refuseword("setup phases",
                       "name in alphaname, \"" + showrefusedbytes(an) + "\" does not match \"" + emname + "\" in " +
                           ph.shortname,
                       an, names.sizeat[jj]);
        }
    }
    if (ph.model == 0) return;
    int16_t w = 0;
    for (int i = 1; i < ph.nem; ++i) {
        for (int j = i + 1; j <= ph.nem; ++j) {
            ++w;
            const str22& wn = ph.wname[static_cast<size_t>(w)];
            std::string inner;
            // A W name not written as W(..) is not checked.
            if (!enclosed(wn, "W(", 2, inner)) continue;
            const size_t comma = inner.find(',');
            const wordplace& at = names.wat[static_cast<size_t>(w)];
            if (comma == std::string::npos) refuseword("setup phases", "W not strictsyntax", wn, at);
            const std::string left = trimblanks(inner.substr(0, comma));
            const std::string right = trimblanks(inner.substr(comma + 1));
            const str22& ni = ph.em[static_cast<size_t>(i)].name;
            const str22& nj = ph.em[static_cast<size_t>(j)].name;
            const std::string ti = trimblanks(ni), tj = trimblanks(nj);
            // The pair may be named in either order, with blanks around the names ignored: W(di,
            // hd) matches end-members di and hd, or hd and di.
            if (!((left == ti && right == tj) || (left == tj && right == ti))) {
                refuseword("setup phases",
                           "names in  W name, \"" + showrefusedbytes(wn) + "\" do not match \"" + ni + "\" and \"" + nj +
                               "\" in " + ph.shortname,
                           wn, at);
            }
        }
    }
}

void setinteractionpairs(axphase& ph) {
    if (ph.model == 0) {
        ph.ngterm = 0;
        return;
    }
    int16_t k = 0;
    for (int i = 1; i < ph.nem; ++i) {
        for (int j = i + 1; j <= ph.nem; ++j) {
            ++k;
            if (k > maxws) bombout("read", "too many gterms" + capacitytext(maxws, "gterms"), 0);
            // Pairs follow the W numbering, so pair k holds W k with its end-members i and j.
            ph.gterm[static_cast<size_t>(k)] = gterm{k, static_cast<int16_t>(i), static_cast<int16_t>(j)};
        }
    }
    ph.ngterm = k;
    // A phase with no pairs is made ideal.
    if (k == 0) ph.model = 0;
}

}  // namespace

void readsolutionphase(const str22& name) {
    if (phases.nsolnphases >= maxsolnphases) bombout("setup phases", "too many ss phases" + maxtext(maxsolnphases), 0);
    // The count is raised before the record is used, so the phase takes slot nsolnphases, from 1
    // up.
    phases.nsolnphases = static_cast<int16_t>(phases.nsolnphases + 1);
    notephasestaken();
    const int16_t k = phases.nsolnphases;
    axphase& ph = phases.prec1[static_cast<size_t>(k)];
    ph.nverbatim = 0;
    ph.nsame = 0;
    ph.longname = name;
    ph.suffix.clear();
    long2shortpname(ph.longname, ph.shortname, ph.suffix);
    ph.fullname = ph.shortname;
    ph.sourceshort.clear();
    ph.sourcelong.clear();
    ph.contracted = false;
    ph.guessesfromscript = false;
    ph.hasorder = false;

    const int16_t n = takeinteger("no of end-members in " + name);
    if (n < 2) refusetoken("setup phases", "less than 2 end-members in " + name);
    if (n > maxphaseems) refusetoken("setup phases", "too many end-members in " + name + maxtext(maxphaseems));
    // A phase of n end-members has n - 1 variables.
    ph.nvars = static_cast<int16_t>(n - 1);

    readcoding(ph, name);
    if (ph.coding == 2) {
        ph.fullname = takename("fullname for " + name);
        ph.oxygens = takereal("no of oxygens in (ref) formula for " + name);
        const str22& look = axtok.nexttoken;
        if (look != "verbatim" && look != "also" && look != "samecoding") refuselookahead("setup phases", "no verbatim");
        // Coding 2 also reads the full name and oxygen count, then needs verbatim, also or
        // samecoding next; anything but verbatim starts a samecoding list.
        if (look != "verbatim") readsamecoding(ph, k, name);
    }
    ph.noverbatim = false;
    // Without a coding, or without verbatim next, noverbatim is set.
    if (ph.coding != 0 && axtok.nexttoken == "verbatim") {
        readverbatimblock(ph);
    } else {
        ph.noverbatim = true;
    }

    for (int v = 1; v <= ph.nvars; ++v) readvariable(ph, v, name);

    // names is static and reset to empty on each call.
    static entrynames names;
    names = entrynames{};
    for (int j = 1; j <= n; ++j) {
        const size_t jj = static_cast<size_t>(j);
        names.propname[jj] = takename("name of " + ordinalword(j) + " p var");
        names.propat[jj] = tokenplace();
        readsfterms(ph.p[jj], ph, " in " + names.propname[jj]);
    }
    readmixing(ph, n, names);
    readsitefractions(ph, name);

    // nem is set only at this point, before the end-member reading and the later steps that use
    // it.
    ph.nem = n;
    ph.isomode = false;
    std::vector<std::string> wholenames;
    for (int j = 1; j <= n; ++j) readendmember(ph, j, name, wholenames);

    scaledefaultsds(ph);
    if (settings.axnamechecks) namechecks(ph, names);
    // setinteractionpairs comes last because it may turn the model to ideal.
    setinteractionpairs(ph);
}

}  // namespace zt
