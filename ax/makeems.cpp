/*
 * Builds a thermodynamic record and a covariance row for every phase end-member. makename drops
 * omitted phases and fills the working name list with the plain end-member names, then the make
 * constituent names. makeems gives each phase end-member a running number, solution end-members
 * first and then pure phases. Plain ones copy their working record and covariances; made ones are
 * built from their constituents by one of three routines chosen by calculation mode and dataset
 * kind, then get covariance rows from their fractions. All scratch state lives in mw, filled by
 * findconstituents and read by every later step, and finishcov finally replaces the working
 * covariance matrix with the running-numbered one.
 */
#include "ax/makeems.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "ax/axinfo.h"
#include "ax/phaserecords.h"
#include "runtime/capacities.h"
#include "runtime/channels.h"
#include "runtime/reporter.h"
#include "runtime/runstate.h"
#include "runtime/words.h"
#include "thermo/dataset.h"
#include "thermo/workingset.h"

namespace zt {

namespace {

size_t at(int i) { return static_cast<size_t>(i); }

// Capacity of namelist; names are stored from index 1, so slot 0 is never used.
constexpr int maxscratchnames = 800;

// Scratch list of makename.
struct namelist {
    std::array<str22, maxscratchnames + 1> names;
    int n = 0;
    // Bombs out before storing when all maxscratchnames slots are full, so n never exceeds the
    // capacity; the pre-increment puts the first name in slot 1.
    void add(const str22& name, const char* overflowmessage) {
        if (n == maxscratchnames) bombout("makename", overflowmessage, 0);
        names[at(++n)] = name;
    }
};

// Scales the entropy change in domake's bwn branch.
constexpr real gasconstant = 0.0083144L;

// One phase end-member seen by the make step, by running number.
struct phaseemref {
    tdrecord* props;
    std::array<real, maxems + 1>* cov;
    const str22* name;
    int16_t nmake;
    int16_t makedivisor;
    const std::array<str22, maxmake + 1>* makeemname;
    const std::array<int16_t, maxmake + 1>* makecoef;
    std::array<int32_t, maxmake + 1>* makeaction;
    std::array<int16_t, maxmake + 1>* makeindex;
    real dqfa, dqfb, dqfc;
    bool solution;
};

struct makework {
    int nems = 0;
    std::array<phaseemref, maxems + 1> em{};
    std::array<int16_t, maxems + 1> w{};                       // working index of a plain one
    std::array<std::array<real, maxmake + 1>, maxems + 1> f{};   // fractions
    // Working-set positions of each made end-member's constituents, filled for k up to nmake.
    std::array<std::array<int16_t, maxmake + 1>, maxems + 1> con{};
    std::array<int16_t, maxems + 1> made{};                    // running numbers of the made ones
    int nmade = 0;
    // finddep hands out the slot one below this; it counts down from maxems, so constituent copies
    // fill the top of the working arrays.
    int slotcounter = maxems + 1;
    int lowestfree = 0;                                        // a slot must stay above this
    // The action each slot's copy was prepared for, which finddep compares before reusing a slot.
    std::array<int32_t, maxems + 1> slotaction{};
};
// Shared scratch: findconstituents fills it, and the build, covariance and slot routines read it
// within the same makeems call.
makework mw;

// Calls visit on every end-member of each solution phase, then on every pure phase record, so
// running numbers put all solution end-members first; the third argument tells the visitor which
// kind it got.
template <typename Visit>
void eachphaseem(Visit visit)
{
    for (int k = 1; k <= phases.nsolnphases; ++k) {
        axphase& ph = phases.prec1[at(k)];
        for (int j = 1; j <= ph.nem; ++j) visit(ph.em[at(j)], ph.em[at(j)].name, true);
    }
    for (int i = 1; i <= phases.npurephases; ++i) {
        emphaserec& ph = phases.prec0[at(i)];
        visit(ph, ph.emname, false);
    }
}

// Linear search of the first ws.nem working names, returning 0 when absent, which every caller
// treats as fatal; finddep slots above ws.nem are never found.
int16_t position(const str22& name)
{
    for (int16_t i = 1; i <= ws.nem; ++i) {
        if (ws.emname[at(i)] == name) return i;
    }
    return 0;
}

// Zeros fields 1 to 31 of a record but leaves fields 18 and 19 as they were.
void clearprops(tdrecord& t)
{
    for (int f = 1; f <= 31; ++f) {
        if (f != 18 && f != 19) t.field(f) = 0;
    }
}

// Gives each phase end-member a running number r in visiting order. A plain one gets its working
// position in w; a made one gets w = 0, an entry in made, its fractions and its constituents'
// positions. Any name missing from the working list stops the run.
void findconstituents()
{
    mw.nems = 0;
    mw.nmade = 0;
    eachphaseem([](auto& rec, const str22& name, bool solution) {
        if (mw.nems == maxems) bombout("make emtd", "too many end-members" + capacitytext(maxems, "end-members"), 0);
        const int r = ++mw.nems;
        mw.em[at(r)] = phaseemref{&rec.props,  &rec.cov,      &name,          rec.nmake,    rec.makedivisor,
                                  &rec.makeemname, &rec.makecoef, &rec.makeaction, &rec.makeindex, rec.dqfa,
                                  rec.dqfb,    rec.dqfc,      solution};
        if (rec.nmake == 0) {
            mw.w[at(r)] = position(name);
            if (mw.w[at(r)] == 0) bombout("make emtd", showrefusedbytes(name) + " not found", 0);
            return;
        }
        mw.w[at(r)] = 0;
        mw.made[at(++mw.nmade)] = static_cast<int16_t>(r);
        for (int k = 1; k <= maxmake; ++k) {
            // Fraction k is the integer coefficient over the divisor, so coefficient 1 with
            // divisor 2 gives 0.5; slots past nmake are set to 1.
            mw.f[at(r)][at(k)] = k <= rec.nmake ? static_cast<real>(rec.makecoef[at(k)]) / rec.makedivisor : 1;
        }
        for (int k = 1; k <= rec.nmake; ++k) {
            mw.con[at(r)][at(k)] = position(rec.makeemname[at(k)]);
            if (mw.con[at(r)][at(k)] == 0) bombout("make emtd", showrefusedbytes(rec.makeemname[at(k)]) + " not found", 0);
        }
    });
}

// Copies a plain end-member's working record into its phase record, always skipping fields 18 and
// 19 and, for solution end-members, fields 29 and 30. Its covariance row is filled only against
// other plain end-members; columns of made ones come from finishcov.
void copyplain(int r)
{
    const phaseemref& e = mw.em[at(r)];
    const tdrecord& d = ws.td[at(mw.w[at(r)])];
    for (int f = 1; f <= 31; ++f) {
        if (f == 18 || f == 19) continue;
        if (e.solution && (f == 29 || f == 30)) continue;
        e.props->field(f) = d.field(f);
    }
    for (int k = 1; k <= mw.nems; ++k) {
        if (mw.w[at(k)] != 0) (*e.cov)[at(k)] = ws.covat(mw.w[at(r)], mw.w[at(k)]);
    }
}

// A constituent counts as having order terms when either of these parameters is positive.
bool hasorderterm(const tdrecord& d) { return d.tlandau > 0 || d.bwdh > 0; }

// Names the made end-member and the offending constituent before stopping the run.
[[noreturn]] void makeproblem(const phaseemref& e, int k, const std::string& message)
{
    putstr(1, "in the make for " + *e.name + ", problem with " + (*e.makeemname)[at(k)], 1, 13);
    bombout("domake", message, 0);
}

// A slot holding a copy of constituent k's record for its action; reused when the most
// recent slot of that name was made for the same action.
int16_t finddep(const str22& name, int32_t action)
{
    // Slots are handed out downward, so scanning up from slotcounter meets the newest slot first;
    // only that first slot with the name is tried, and a different action there forces a fresh
    // slot.
    for (int s = mw.slotcounter; s <= maxems; ++s) {
        if (ws.emname[at(s)] != name) continue;
        if (mw.slotaction[at(s)] == action) return static_cast<int16_t>(s);
        break;
    }
    // Stops the run once the next slot would reach lowestfree, keeping copies clear of the
    // running-numbered records.
    const int s = --mw.slotcounter;
    if (s <= mw.lowestfree) bombout("finddep", "too many end-members" + capacitytext(maxems, "end-members"), 0);
    const int16_t src = position(name);
    if (src == 0) bombout("finddep", "can't find \"" + showrefusedbytes(name) + "\"", 0);
    ws.emname[at(s)] = name;
    mw.slotaction[at(s)] = action;
    tdrecord& t = ws.td[at(s)];
    const tdrecord& d = ws.td[at(src)];
    // Copies fields 1 to 28 and the code only; makephase and makeentry are cleared on the copy.
    for (int f = 1; f <= 28; ++f) t.field(f) = d.field(f);
    t.code = d.code;
    t.makephase = t.makeentry = 0;
    // Clears on the copy the same field ranges domake zeros on the made record for these two
    // actions.
    if (action == actdisordered || action == actordered) {
        for (int f = 14; f <= 16; ++f) t.field(f) = 0;
        for (int f = 20; f <= 25; ++f) t.field(f) = 0;
    }
    return static_cast<int16_t>(s);
}

// Builds a made end-member for the current dataset. Its record gets no sum of constituent
// properties: apart from what clearprops left, it holds only the dqf adjustments and order-term
// corrections, and makeindex points at slot copies of the constituents. Every action is checked
// and settled before any slot is assigned.
void domake(int r)
{
    const phaseemref& e = mw.em[at(r)];
    tdrecord& p = *e.props;
    p.code = 0;
    p.H += e.dqfa;
    p.S -= e.dqfb;
    p.V += e.dqfc;
    for (int k = 1; k <= e.nmake; ++k) {
        const tdrecord& d = ws.td[at(mw.con[at(r)][at(k)])];
        int32_t& action = (*e.makeaction)[at(k)];
        if (!hasorderterm(d)) {
            // actnood is what an earlier make of the same records wrote.
            if (action != actnone && action != actnood) makeproblem(e, k, "action specified for a non-od end-member");
            action = actnood;
            continue;
        }
        if (action == actnone) makeproblem(e, k, "action for od end-member not specified");
        // The order terms enter once, whatever the constituent's coefficient.
        if (action == actdisordered) {
            // Example: tlandau 397.53 gives 298.15/397.53 = 0.75 and q = 0.5, so H gains 0.4583
            // tlandau smax, while S and V gain 0.5 smax and 0.5 vmax.
            if (d.smax > 0) {
                const real q = std::sqrt(1 - 298.15L / d.tlandau);
                p.H += d.tlandau * d.smax * q * (1 - q * q / 3);
                p.S += d.smax * q;
                p.V += d.vmax * q;
                for (int f = 14; f <= 16; ++f) p.field(f) = 0;
            } else if (d.bwn > 0) {
                p.H += d.bwdh;
                p.V += d.bwdhv;
                const real n = d.bwn, fac = d.bwfac;
                // With n = 1, a = 2 ln(1/2) ≈ -1.386, so fac = 1 raises S by about 1.386 times
                // gasconstant; a negative fac scales that change by (1/fac - n)/(1 + n).
                const real a = n * std::log(n / (1 + n)) + std::log(1 / (1 + n));
                if (fac >= 0)
                    p.S -= gasconstant * fac * a;
                else
                    p.S -= gasconstant * fac * a * (1 / fac - n) / (1 + n);
                for (int f = 20; f <= 25; ++f) p.field(f) = 0;
            }
        } else if (action == actordered) {
            if (d.smax > 0) {
                const real q = std::sqrt(1 - 298.15L / d.tlandau);
                // The same q as the disordered case, but every term is shifted to vanish at q = 1:
                // with q = 0.5, H changes by (0.4583 - 0.6667) tlandau smax, and S and V fall by
                // half of smax and vmax.
                p.H += d.tlandau * d.smax * (q * (1 - q * q / 3) - 2.0L / 3);
                p.S += d.smax * (q - 1);
                p.V += d.vmax * (q - 1);
                for (int f = 14; f <= 16; ++f) p.field(f) = 0;
            } else if (d.bwn > 0) {
                // For an ordered action the bwn branch adds nothing and only clears fields 20 to
                // 25.
                for (int f = 20; f <= 25; ++f) p.field(f) = 0;
            }
        }
    }
    // Runs after the loop above so every action, including the actnood written for constituents
    // without order terms, is final before finddep keys slots on it.
    for (int k = 1; k <= e.nmake; ++k) {
        (*e.makeindex)[at(k)] = finddep((*e.makeemname)[at(k)], (*e.makeaction)[at(k)]);
    }
}

// Builds a made end-member for an old-format dataset as a fraction-weighted mix. Fields 1 to 7 are
// weighted sums and the dqf terms follow. Each constituent with smax > 0 then adds its disordered
// order terms scaled by its fraction, unlike domake.
void makeemtd(int r)
{
    const phaseemref& e = mw.em[at(r)];
    tdrecord& p = *e.props;
    const int n = e.nmake;
    const auto& f = mw.f[at(r)];
    auto con = [r](int k) -> const tdrecord& { return ws.td[at(mw.con[at(r)][at(k)])]; };
    // Only the last used fraction is tested; a zero there stops the run.
    if (f[at(n)] == 0) bombout("makeemtd", "coeff=0 no longer implemented", 0);
    // The code, theta and dkdt are taken from the first constituent alone.
    p.code = con(1).code;
    for (int fld = 1; fld <= 7; ++fld) {
        real sum = 0;
        for (int k = 1; k <= n; ++k) sum += f[at(k)] * con(k).field(fld);
        p.field(fld) = sum;
    }
    p.H += e.dqfa;
    p.S -= e.dqfb;
    p.V += e.dqfc;
    for (int k = 1; k <= n; ++k) {
        const tdrecord& d = con(k);
        if (!(d.smax > 0)) continue;
        const real q = std::sqrt(1 - 298.15L / d.tlandau);
        p.H += f[at(k)] * d.smax * d.tlandau * q * (1 - q * q / 3);
        p.S += f[at(k)] * d.smax * q;
        p.V += f[at(k)] * d.vmax * q;
    }
    // v includes the dqf and order corrections, while the sums use each constituent's own V.
    // Example: fractions 0.5 and 0.5, V 2 and 4, a0 1 and 2 give sa = 5; with no corrections v =
    // 3, so a0 = 5/3.
    const real v = p.V;
    real sa = 0, sk = 0, saq = 0;
    for (int k = 1; k <= n; ++k) {
        const tdrecord& d = con(k);
        sa += f[at(k)] * d.V * d.a0;
        // Constituents with k0pp of 0 are left out of the harmonic sum; if all are, k0pp is set to
        // 0 instead of dividing by zero.
        if (d.k0pp != 0) sk += f[at(k)] * d.V / d.k0pp;
        saq += f[at(k)] * d.aqfactor;
    }
    p.a0 = v == 0 ? 0 : sa / v;
    // k0 and k0p get fixed values instead of mixed ones.
    p.k0 = 10;
    p.k0p = 0;
    p.k0pp = sk == 0 ? 0 : v / sk;
    p.theta = con(1).theta;
    p.dkdt = con(1).dkdt;
    for (int fld = 14; fld <= 16; ++fld) p.field(fld) = 0;
    p.aqfactor = saq;
    for (int fld = 20; fld <= 25; ++fld) p.field(fld) = 0;
}

// Used when run.calcmode is 4. Accepts only a one-constituent make from an end-member with no
// smax, aqfactor or bwn term, and copies its fields 1 to 13, multiplying the first few by the
// fraction.
void fitsetmake(int r)
{
    const phaseemref& e = mw.em[at(r)];
    if (e.nmake > 1) bombout("fitsetmake", "od make not implemented yet", 0);
    const tdrecord& d = ws.td[at(mw.con[at(r)][1])];
    if (d.smax > 0 || d.aqfactor > 0 || d.bwn > 0) bombout("makeemtd", "wrong type of end-member to make", 0);
    tdrecord& p = *e.props;
    const real f = mw.f[at(r)][1];
    p.code = d.code;
    // A code that rounds to 3 scales fields 1 to 5, any other code fields 1 to 7; so fraction 0.5
    // with code 3 halves fields 1 to 5 and copies 6 to 13 unchanged.
    const int scaled = std::lround(static_cast<double>(d.code)) == 3 ? 5 : 7;
    for (int fld = 1; fld <= 13; ++fld) p.field(fld) = fld <= scaled ? f * d.field(fld) : d.field(fld);
}

// Fills made end-member r's covariance row from the working matrix. The diagonal is the quadratic
// form of its fractions with the constituent block. Each other made end-member gets the weighted
// cross block, and each plain one a single weighted sum. Only working positions are read, so rows
// built earlier do not affect it.
void makecovrow(int r)
{
    const int n = mw.em[at(r)].nmake;
    const auto& fr = mw.f[at(r)];
    const auto& cr = mw.con[at(r)];
    auto& row = *mw.em[at(r)].cov;
    real own = 0;
    for (int i = 1; i <= n; ++i) {
        // Example: fractions 0.5 and 0.5, variances 4 and 2 and covariance 1 give 0.25*4 +
        // 2*0.25*1 + 0.25*2 = 2.
        for (int j = 1; j <= n; ++j) own += fr[at(i)] * fr[at(j)] * ws.covat(cr[at(i)], cr[at(j)]);
    }
    row[at(r)] = own;
    for (int m = 1; m <= mw.nmade; ++m) {
        const int q = mw.made[at(m)];
        if (q == r) continue;
        const int nq = mw.em[at(q)].nmake;
        real sum = 0;
        for (int i = 1; i <= nq; ++i) {
            for (int j = 1; j <= n; ++j)
                sum += mw.f[at(q)][at(i)] * fr[at(j)] * ws.covat(mw.con[at(q)][at(i)], cr[at(j)]);
        }
        row[at(q)] = sum;
    }
    for (int k = 1; k <= mw.nems; ++k) {
        if (mw.w[at(k)] == 0) continue;
        real sum = 0;
        for (int i = 1; i <= n; ++i) sum += fr[at(i)] * ws.covat(mw.w[at(k)], cr[at(i)]);
        row[at(k)] = sum;
    }
}

// Mirrors each made column into the plain rows, which copyplain left unset, then writes the full
// running-numbered matrix into ws.covat. Any pair differing by more than 1e-5 stops the run with
// flag 1.
void finishcov()
{
    const int n = mw.nems;
    for (int m = 1; m <= mw.nmade; ++m) {
        const int q = mw.made[at(m)];
        for (int k = 1; k <= n; ++k) {
            if (mw.w[at(k)] != 0) (*mw.em[at(k)].cov)[at(q)] = (*mw.em[at(q)].cov)[at(k)];
        }
    }
    for (int j = 1; j <= n; ++j) {
        // Runs only after every row is complete, because copyplain and makecovrow read ws.covat by
        // working positions that these writes overwrite.
        for (int k = 1; k <= n; ++k) ws.covat(j, k) = (*mw.em[at(j)].cov)[at(k)];
    }
    for (int i = 1; i <= n; ++i) {
        for (int k = 1; k <= n; ++k) {
            if (std::fabs(ws.covat(i, k) - ws.covat(k, i)) > 1e-5L) bombout("finishcov", "matrix not symmetric", 1);
        }
    }
}

}  // namespace

// Drops the phases flagged in omit, keeping the order of the rest, and rebuilds the working names:
// plain end-member names of kept solution and pure phases first, then every make constituent,
// duplicates removed keeping the first. omit is indexed with the original solution count, so pure
// phase i is entry nsoln + i.
void makename(const phaseflags& omit) {
    // Kept between calls; n is reset so earlier names are ignored.
    static namelist scratch;
    scratch.n = 0;

    notephasestaken();  // the records above the counts kept still hold phases
    const int nsoln = phases.nsolnphases;
    int kept = 0;
    for (int k = 1; k <= nsoln; ++k) {
        if (omit[at(k)]) continue;
        ++kept;
        // Copies a kept phase down over an omitted one; until something is dropped kept equals k
        // and no copy is needed.
        if (kept != k) phases.prec1[at(kept)] = phases.prec1[at(k)];
        const axphase& ph = phases.prec1[at(kept)];
        for (int j = 1; j <= ph.nem; ++j) {
            if (ph.em[at(j)].nmake == 0) scratch.add(ph.em[at(j)].name, "too many end-members 1");
        }
    }
    phases.nsolnphases = static_cast<int16_t>(kept);

    kept = 0;
    for (int i = 1; i <= phases.npurephases; ++i) {
        if (omit[at(nsoln + i)]) continue;
        ++kept;
        if (kept != i) phases.prec0[at(kept)] = phases.prec0[at(i)];
        const emphaserec& ph = phases.prec0[at(kept)];
        if (ph.nmake == 0) scratch.add(ph.emname, "too many end-members 2");
    }
    phases.npurephases = static_cast<int16_t>(kept);
    phases.nphases = static_cast<int16_t>(phases.nsolnphases + phases.npurephases);

    for (int k = 1; k <= phases.nsolnphases; ++k) {
        const axphase& ph = phases.prec1[at(k)];
        for (int j = 1; j <= ph.nem; ++j) {
            const axem& em = ph.em[at(j)];
            for (int m = 1; m <= em.nmake; ++m) scratch.add(em.makeemname[at(m)], "too many end-members 3");
        }
    }
    for (int i = 1; i <= phases.npurephases; ++i) {
        const emphaserec& ph = phases.prec0[at(i)];
        for (int m = 1; m <= ph.nmake; ++m) scratch.add(ph.makeemname[at(m)], "too many end-members 4");
    }

    int n = 0;
    // Deduplicates in place: n never exceeds i, so writing slot n never overwrites a name still to
    // be read.
    for (int i = 1; i <= scratch.n; ++i) {
        bool seen = false;
        for (int j = 1; j <= n && !seen; ++j) seen = scratch.names[at(j)] == scratch.names[at(i)];
        if (seen) continue;
        ++n;
        if (n > maxems) bombout("makename", "too many end-members" + capacitytext(maxems, "end-members"), 0);
        scratch.names[at(n)] = scratch.names[at(i)];
    }
    // Every slot past n is cleared, including the high slots that finddep later fills from the
    // top.
    for (int i = 1; i <= maxems; ++i) {
        if (i <= n) ws.emname[at(i)] = scratch.names[at(i)];
        else ws.emname[at(i)].clear();
    }
    ws.nem = static_cast<int16_t>(n);
}

// Resets the records and slot state, numbers the end-members, then builds each record and
// covariance row, copying a plain one or making a made one. Only after the loop do ws.nem,
// ws.nrems and ws.nsite switch to running numbers, and finishcov installs the new covariance
// matrix.
void makeems()
{
    // The records in use; the others are read by nobody before they are taken again.
    for (int k = 1; k <= phases.nsolnphases; ++k) {
        // Clears every em record of the phase, not only the first nem.
        for (axem& e : phases.prec1[at(k)].em) clearprops(e.props);
    }
    for (int i = 1; i <= phases.npurephases; ++i) clearprops(phases.prec0[at(i)].props);
    mw.slotaction.fill(0);
    // Slot allocation restarts from the top, so finddep never reuses copies from an earlier call.
    mw.slotcounter = maxems + 1;

    findconstituents();
    // Slots must stay above the dataset end-members now and the phase end-members that
    // replace them afterwards.
    mw.lowestfree = std::max<int>(ws.nem, mw.nems);

    // Copied into ws.nsite only after the loop, since ws.nsite is still read by working position
    // for later plain end-members.
    static std::array<int16_t, maxems + 1> nsite;
    for (int r = 1; r <= mw.nems; ++r) {
        const phaseemref& e = mw.em[at(r)];
        if (e.nmake == 0) {
            copyplain(r);
            nsite[at(r)] = ws.nsite[at(mw.w[at(r)])];
            continue;
        }
        nsite[at(r)] = 1;
        // calcmode 4 allows makes only for solution end-members; otherwise old-format datasets use
        // makeemtd and all others domake.
        if (run.calcmode == 4) {
            if (!e.solution) bombout("fitset", "make not allowed", 0);
            fitsetmake(r);
        } else if (ds.oldds) {
            makeemtd(r);
        } else {
            domake(r);
        }
        makecovrow(r);
    }
    ws.nem = ws.nrems = static_cast<int16_t>(mw.nems);
    for (int r = 1; r <= mw.nems; ++r) ws.nsite[at(r)] = nsite[at(r)];
    finishcov();
    // Phase information is printed only on the first run.
    if (run.runcount == 1) {
        for (int16_t k = 1; k <= phases.nsolnphases; ++k) printaxinfo(k);
    }
}

}  // namespace zt
