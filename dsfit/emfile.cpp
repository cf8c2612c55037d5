/*
 * Reads the end-member file into fit.tda and the dataset's name tables, then reads the a-x
 * relationships, with free phase slots placed ahead of the read phases. readth reads the mode,
 * then for each end-member a name line, a composition closed by 0, and a block laid out by mode
 * (5, or 6 and 7). It refuses other modes, too many end-members and clashing names. posinphname
 * and specialemindex look names up in the tables readth fills.
 */
#include "dsfit/emfile.h"

#include <array>
#include <cmath>

#include "ax/axinfo.h"
#include "ax/axreader.h"
#include "ax/phaserecords.h"
#include "dsfit/fitread.h"
#include "reactions/stateoforder.h"
#include "runtime/bytes.h"
#include "runtime/channels.h"
#include "runtime/numberread.h"
#include "runtime/console.h"
#include "runtime/numberformat.h"
#include "runtime/reporter.h"
#include "runtime/runfiles.h"
#include "runtime/textfile.h"
#include "runtime/wordplace.h"
#include "runtime/words.h"
#include "script/settings.h"
#include "thermo/dataset.h"

namespace zt {

namespace {

// Einstein temperature estimated from the entropy per atom.
real thetaofentropy(real S, real atoms)
{
    // Under 0.1 atoms gives 0, which callers raise to their floor of 10; otherwise S 0.1 over 5
    // atoms gives 10636 / (20 + 6.44) = 402.27, rounded to 402.
    if (std::fabs(atoms) < 0.1L) return 0;
    return std::nearbyint(10636.0L / (1000.0L * S / atoms + 6.44L));
}

// With two words, or a third starting with bulletbyte, name2 is the second word; otherwise it is
// the second and third joined by '_' and cut by trunc22, so 'fo forsterite Mg2SiO4' gives
// 'forsterite_Mg2SiO4'. Words past the third are unused.
void readnameline(fitemrecord& r, const stringlist& words, int16_t count)
{
    r.name = trunc22(words[1]);
    if (count < 2) refuseword("readth", "no second name on the name line of " + r.name, words[1]);
    if (count == 2 || (!words[3].empty() && words[3][0] == bulletbyte)) {
        r.name2 = words[2];
    } else {
        r.name2 = trunc22(words[2] + "_" + words[3]);
    }
}

// Pairs run until a component number of 0, and each amount is added to atoms, which readblock5
// then overwrites with the value it reads. A pair past maxfitpairs or a component outside 1 to
// maxcomps is refused.
void readcomposition(fitemrecord& r)
{
    const std::string of = " of " + r.name;
    while (true) {
        const int16_t ell = fitreadint("component number" + of);
        if (ell == 0) break;
        if (r.npairs == maxfitpairs) refuseword("readth", "more than 8 composition pairs for " + r.name, fitlastword());
        if (ell < 1 || ell > maxcomps) refuseword("readth", "component number outside 1 to 26 for " + r.name, fitlastword());
        ++r.npairs;
        r.comp[static_cast<size_t>(r.npairs)] = ell;
        const real amount = fitreadreal("component amount" + of);
        r.amount[static_cast<size_t>(r.npairs)] = amount;
        r.atoms += amount;
    }
}

// The rest of the extras line becomes the extras comment; a kind outside 1 to 3 reads nothing and
// leaves the comment as it was.
void readextras(fitemrecord& r, int kind, const std::string& of)
{
    if (kind == 1) {
        r.tlandau = fitreadreal("Tc" + of);
        r.smax = fitreadreal("Smax" + of);
        r.vmax = fitreadreal("Vmax" + of);
    } else if (kind == 2) {
        r.bwdh = fitreadreal("dh" + of);
        r.bwdhv = fitreadreal("dhv" + of);
        r.bww = fitreadreal("w" + of);
        r.bwwv = fitreadreal("wv" + of);
        r.bwn = fitreadint("n" + of);
        r.bwfac = fitreadreal("fac" + of);
    } else if (kind == 3) {
        r.aqfactor = fitreadreal("aqueous factor" + of);
    } else {
        return;
    }
    r.comment[cmExtras] = fitresttext();
}

// dsmode 5: the calorimetry and the old extras code live in the file.
void readblock5(fitemrecord& r, bool liquid)
{
    const std::string of = " of " + r.name;
    r.nsite = fitreadint("site count" + of);
    r.atoms = fitreadreal("atoms" + of);
    fitendline();
    r.H = fitreadreal("H" + of);
    r.sdH = fitreadreal("sd(H)" + of);
    r.extrascode = fitreadreal("extras code" + of);
    r.comment[cmH] = fitresttext();
    fitendline();
    r.S = fitreadreal("S" + of);
    r.sdS = fitreadreal("sd(S)" + of);
    r.comment[cmS] = fitresttext();
    fitendline();
    r.V = fitreadreal("V" + of);
    r.comment[cmV] = fitresttext();
    fitendline();
    r.cpa = fitreadreal("a" + of);
    r.cpb = fitreadreal("b" + of);
    r.cpc = fitreadreal("c" + of);
    r.cpd = fitreadreal("d" + of);
    r.comment[cmCp] = fitresttext();
    fitendline();
    r.a0 = fitreadreal("a0" + of);
    r.comment[cmA0] = fitresttext();
    r.k0 = fitreadreal("K0" + of);
    r.k0p = fitreadreal("K'" + of);
    r.k0pp = fitreadreal("K''" + of);
    if (liquid) r.dkdt = fitreadreal("dK/dT" + of);
    r.comment[cmK] = fitresttext();
    // The read extras code picks both the fields and the record's code: 2 gives code 1, 4 gives
    // code 2, 3 gives code 8, and a liquid name then overrides with 7. readth drops extras code 0,
    // so the V = 0 and plain 0 cases come only from other codes.
    const real code = r.extrascode;
    readextras(r, code == 2 ? 1 : code == 4 ? 2 : code == 3 ? 3 : 0, of);

    // Kept for the calorimetry lines writeemifile appends for dsmode 5.
    r.calH = r.H;
    r.calsd = r.sdH;
    if (liquid) r.code = 7;
    else if (code == 2) r.code = 1;
    else if (code == 4) r.code = 2;
    else if (code == 3) r.code = 8;
    else if (r.V == 0) r.code = 6;
    else r.code = 0;
    if (!liquid) r.theta = thetaofentropy(r.S, r.atoms);
    // K'' as read is replaced by -K'/K0 for any nonzero K0 (K0 1250 and K' 4 give -0.0032), and
    // the floor of 10 on theta holds for liquids too.
    if (r.k0 != 0) r.k0pp = -r.k0p / r.k0;
    if (r.theta < 10) r.theta = 10;
}

// Here the code comes from the file, and no calorimetry, sd(S) or K'' is read.
void readblock67(fitemrecord& r, bool liquid)
{
    const std::string of = " of " + r.name;
    // A whole number after the composition's 0 is the site count, as the converted
    // end-member file writes it.
    stringlist rest;
    int16_t nrest = 0;
    const std::string after = fitresttext();
    string2strings(after, static_cast<int16_t>(after.size()), rest, nrest);
    // A site count written after the composition's 0, e.g. 4, sets nsite; anything else after the
    // 0 leaves nsite as reset.
    if (nrest > 0 && wordtype(rest[1]) == wkinteger) r.nsite = getinteger(wkinteger, rest[1], "site count" + of);
    fitendline();
    r.code = fitreadint("code" + of);
    r.H = fitreadreal("H" + of);
    r.comment[cmH] = fitresttext();
    fitendline();
    r.S = fitreadreal("S" + of);
    r.comment[cmS] = fitresttext();
    fitendline();
    r.V = fitreadreal("V" + of);
    r.comment[cmV] = fitresttext();
    fitendline();
    // Only these records take theta as read; other records that are not liquid estimate it from S
    // below.
    const bool einsteinlayout = ds.dsmode == 7 && r.code >= 3 && r.code <= 5;
    if (einsteinlayout) {
        r.eina = fitreadreal("a" + of);
        r.einb = fitreadreal("b" + of);
        r.theta = fitreadreal("theta" + of);
    } else {
        r.cpa = fitreadreal("a" + of);
        r.cpb = fitreadreal("b" + of);
        r.cpc = fitreadreal("c" + of);
        r.cpd = fitreadreal("d" + of);
    }
    r.comment[cmCp] = fitresttext();
    fitendline();
    r.a0 = fitreadreal("a0" + of);
    r.comment[cmA0] = fitresttext();
    r.k0 = fitreadreal("K0" + of);
    r.k0p = fitreadreal("K'" + of);
    if (r.code == 7) r.dkdt = fitreadreal("dK/dT" + of);
    r.comment[cmK] = fitresttext();
    const int16_t c = r.code;
    readextras(r, (c == 1 || c == 4) ? 1 : (c == 2 || c == 5) ? 2 : c == 8 ? 3 : 0, of);

    if (r.code == 7 && !liquid) bombout("readth", "melt end-member name does not end in 'L'", 0);
    if (!liquid && !einsteinlayout) {
        r.theta = thetaofentropy(r.S, r.atoms);
        if (r.theta < 10) r.theta = 10;
    }
    // Unlike dsmode 5, K'' is derived only for a positive K0.
    if (r.k0 > 0) r.k0pp = -r.k0p / r.k0;
}

}  // namespace

// For example, 'foL' counts as liquid; an all-blank name does not.
bool liquidname(const std::string& name)
{
    const std::string t = trimblanks(name);
    return !t.empty() && t.back() == 'L';
}

void readth()
{
    putstr(1, "reading thermodynamic data", 1, 8);
    const wordsfrom source(runfiles.datafile);
    fitrestartcursor();
    // The two fitendline calls pass the mode line and the line after it, as writeemifile writes
    // them, before the first name.
    ds.dsmode = fitreadint("dsmode");
    const std::string dsmodeword = fitlastword();
    // Kept so that a bad mode, found only at the first block, is reported where it was read.
    const wordplace dsmodeat{&runfiles.datafile, runfiles.datafile.linestart, false};
    fitendline();
    fitendline();
    int16_t count = 0;
    stringlist words;
    int16_t nwords = 0;
    // Holds each name line's whole first word, taken before trunc22, for the clash check.
    std::array<std::string, maxdsentries + 1>& wholenames = ds.dswholenames;
    while (fitwordline(words, nwords)) {
        if (nwords == 0) bombout("readth", "expecting an end-member name or \"*\" after end-member " + wholetostr(count), 0);
        if (trimblanks(words[1]) == "*") break;
        if (count >= maxdsentries) bombout("readth", "too many end-members (increase maxntp)" + capacitytext(maxdsentries, "end-members"), 0);
        ++count;
        fitemrecord& r = fit.tda[static_cast<size_t>(count)];
        // The record is reset before reading, since counts such as npairs and atoms build on it.
        r = fitemrecord{};
        readnameline(r, words, nwords);
        const wordplace nameat{&runfiles.datafile, runfiles.datafile.linestart, false};
        ds.dsnames[static_cast<size_t>(count)] = r.name;
        wholenames[static_cast<size_t>(count)] = wholeword(lastlineread(runfiles.datafile), 1);
        putstr(0, "  " + wholetostr(count) + ")  " + r.name, 1, 8);
        readcomposition(r);
        const bool liquid = liquidname(r.name);
        if (ds.dsmode == 5) {
            readblock5(r, liquid);
        } else if (ds.dsmode == 6 || ds.dsmode == 7) {
            readblock67(r, liquid);
        } else {
            refuseword("readth", "dsmode of the end-member file is not 5, 6 or 7", dsmodeword, dsmodeat);
        }
        // An sd(S) at or below zero becomes a thousandth of S, e.g. 0.0002 for S 0.2.
        if (r.sdS <= 0) r.sdS = 0.001L * r.S;
        // These calls end the block's last line and pass the blank line that follows it.
        fitendline();
        fitendline();
        // A dsmode 5 end-member with extras code 0 is read in full and then dropped: the next one
        // reuses its slot, and its name is never checked.
        if (ds.dsmode == 5 && r.extrascode == 0) {
            --count;
            continue;
        }
        // Lookups take the first of a name: a second would stand in the fit unseen.
        for (int k = 1; k < count; ++k) {
            const std::string clash = namescutalike(wholenames[static_cast<size_t>(k)], wholenames[static_cast<size_t>(count)]);
            const std::string& whole = wholenames[static_cast<size_t>(count)];
            if (!clash.empty())
                refuseword("readth", clash + " (end-members " + wholetostr(k) + " and " + wholetostr(count) + ")", whole,
                           nameat);
            if (ds.dsnames[static_cast<size_t>(k)] == r.name)
                refuseword("readth",
                           "end-member name " + r.name + " given twice (end-members " + wholetostr(k) + " and " +
                               wholetostr(count) + ")",
                           whole, nameat);
        }
    }
    fit.ntpfit = count;
    // The a-x reader looks its end-members up in the dataset's names.
    ds.ntp = count;
    std::string line = "\nnumber of end-members = ";
    addwhole(4, line, count);
    writeconsole(line + "\n");
}

void readax()
{
    putstr(1, "reading a-x relationships", 1, 8);
    setupphases();
    for (int k = 1; k <= phases.nsolnphases; ++k) {
        if (!phases.prec1[static_cast<size_t>(k)].hasorder) continue;
        // Only a legal guess here: the end-members have no properties and no components
        // yet, so the order equilibrium is solved per run, in the experiment's working set.
        bool badstart = false;
        if (!findlegalq(static_cast<int16_t>(k), false, badstart, settings.pnow, settings.tnow))
            bombout("readax", "cannot find legal Q guess", 0);
    }
    // The slots sit ahead of the read phases, so both together must fit maxsolnphases.
    if (phases.nphases + maxfitphaseslots > maxsolnphases) bombout("readxy", "too many ss -> make maxnp bigger" + capacitytext(maxsolnphases - maxfitphaseslots, "phases"), 0);
    for (int k = 1; k <= phases.nsolnphases; ++k) printaxinfo(static_cast<int16_t>(k));
    const int n = phases.nphases;
    takesolnrecords(n + maxfitphaseslots);
    // Records move from the top down because source and target overlap: with five phases and three
    // slots, going upward would overwrite record 4 before moving it to 7.
    for (int i = n; i >= 1; --i) phases.prec1[static_cast<size_t>(i + maxfitphaseslots)] = phases.prec1[static_cast<size_t>(i)];
    // The freed first slots become reset phases under a placeholder name; from here every slot and
    // every read phase counts as a solution phase.
    for (int i = 1; i <= maxfitphaseslots; ++i) {
        resetaxphase(phases.prec1[static_cast<size_t>(i)]);
        phases.prec1[static_cast<size_t>(i)].shortname = "blah";
        phases.prec1[static_cast<size_t>(i)].longname = "blah";
    }
    fit.slotsource.fill(0);
    phases.nphases = static_cast<int16_t>(n + maxfitphaseslots);
    phases.nsolnphases = phases.nphases;
    for (int i = 1; i <= phases.nphases; ++i)
        fit.fitphasenames[static_cast<size_t>(i)] = phases.prec1[static_cast<size_t>(i)].shortname;
    fit.nfitphases = phases.nphases;
}

// Takes the first exact match of the trimmed name; readth refuses duplicates. A miss sets i to 0
// and returns false, with a refusal first when complain is set.
bool posinphname(const std::string& name, int16_t& i, bool complain)
{
    const std::string t = trimblanks(name);
    for (int k = 1; k <= ds.ntp; ++k) {
        if (ds.dsnames[static_cast<size_t>(k)] == t) {
            i = static_cast<int16_t>(k);
            return true;
        }
    }
    if (complain) refuseword("posinphname", showrefusedbytes(t) + " is not an end-member name", t);
    i = 0;
    return false;
}

// Stores each name's position in list (1 to n), not its dataset index. 0 means absent,
// non-positive entries are skipped, and a name listed twice keeps its later position.
void specialemindex(const fitlist& list, int16_t n)
{
    fit.ih2o = fit.ico2 = fit.icrd = fit.ifcrd = fit.io2 = fit.is2 = 0;
    for (int i = 1; i <= n; ++i) {
        const int16_t e = list[static_cast<size_t>(i)];
        if (e <= 0) continue;
        const std::string name = trimblanks(ds.dsnames[static_cast<size_t>(e)]);
        const auto pos = static_cast<int16_t>(i);
        if (name == "H2O") fit.ih2o = pos;
        else if (name == "crd") fit.icrd = pos;
        else if (name == "CO2") fit.ico2 = pos;
        else if (name == "fcrd") fit.ifcrd = pos;
        else if (name == "O2") fit.io2 = pos;
        else if (name == "S2") fit.is2 = pos;
    }
}

}  // namespace zt
