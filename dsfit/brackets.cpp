#include "dsfit/brackets.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "dsfit/fitset.h"
#include "dsfit/lsqarith.h"
#include "dsfit/xpequilibria.h"
#include "numeric/methods/random.h"
#include "runtime/numberformat.h"
#include "runtime/reporter.h"

namespace zt {

namespace {

fitexprec& rec(int e) { return fit.xp[static_cast<size_t>(e)]; }
bracketrec& run(int e, int k) { return rec(e).brackets[static_cast<size_t>(k)]; }
bool paired(const bracketrec& b) { return b.sameP || b.sameT; }

real median(int e, bool dir)
{
    static sortlist list;
    int16_t n = 0;
    const fitexprec& r = rec(e);
    for (int k = 1; k <= r.nbr; ++k) {
        const bracketrec& b = r.brackets[static_cast<size_t>(k)];
        if (b.dir == dir) list[static_cast<size_t>(++n)] = b.hreq;
    }
    return findmedian(list, n);
}

// A record flipped in an earlier iteration gets its runs back in the order and with the
// directions they were read with, so that each iteration decides the flip afresh from the
// runs as read: a group with runs outside its pairs pairs them otherwise when flipped,
// and deciding on the flipped records could flip it back at the next iteration.
void runsasread(int e)
{
    fitexprec& r = rec(e);
    if (!r.flipped) return;
    std::sort(r.brackets.begin() + 1, r.brackets.begin() + 1 + r.nbr,
              [](const bracketrec& a, const bracketrec& b) { return a.run < b.run; });
    for (int k = 1; k <= r.nbr; ++k) run(e, k).dir = !run(e, k).dir;
    r.flipped = false;
}

}  // namespace

real bracketfactor(real e) { return 0.887L + 0.194L * e + 0.0973L * e * e; }

void dittobrackets(int e)
{
    fitexprec& r = rec(e);
    if (r.nbr < 1) return;
    bracketrec& first = run(e, 1);
    first.sameP = first.sameT = first.hidden = false;
    for (int k = 2; k <= r.nbr; ++k) {
        bracketrec& b = run(e, k);
        const bracketrec& a = run(e, k - 1);
        b.hidden = false;
        if (paired(a) || a.dir == b.dir) {
            b.sameP = b.sameT = false;
            continue;
        }
        b.sameP = b.p == a.p && b.xco2 == a.xco2;
        b.sameT = b.t == a.t && b.xco2 == a.xco2;
    }
}

void bracketsd(int e)
{
    runsasread(e);
    dittobrackets(e);
    fitexprec& r = rec(e);
    for (int k = 1; k <= r.nbr; ++k) {
        // hreq = dh - g, the fitted enthalpies in g cancelling against dh: both are taken
        // without them, so that a run keeps none of their rounding however large they are
        const reactionterms t = reactiondglessh(e, k);
        bracketrec& b = run(e, k);
        b.hreq = -t.g;
        const real sdp = b.p < 10 ? 0.01L * b.p : 0.1L + 0.01L * (b.p - 10);
        const real A = 2.5L * t.gt, B = sdp * t.gp;
        real var = A * A + B * B;
        for (int i = 1; i <= r.nrx; ++i) {
            const int16_t pos = r.rxpos[static_cast<size_t>(i)];
            if (pos == fit.io2 || pos == fit.is2) continue;
            const real a = b.act[static_cast<size_t>(pos)];
            if (!(a < 1)) continue;
            const real term = 0.01L * a * r.rxcoef[static_cast<size_t>(i)] * fitgasconstant * b.t / a;
            var += term * term;
        }
        b.sd2 = 2 * std::sqrt(var);
        // A run without a number would drop out of every comparison below unseen.
        if (!std::isfinite(b.hreq) || !std::isfinite(b.sd2))
            bombout("bracketsd", "run " + wholetostr(k) + " of experiment " + wholetostr(e) +
                                     " gives an enthalpy of reaction that is not a finite number",
                    0);
        // What the compositions a group calculated may leave in its Gibbs energy reaches
        // hreq as it is and gt over T. The length n of (A, B, ...) moves by at most
        // |(dA, dB)|, and by (2 (|A| dA + |B| dB) + dA^2 + dB^2) / (n + n'), n' the exact
        // one: little of what A or B errs by where it is small beside n.
        b.hreqround = t.dg + r.xyzround;
        const real dA = 2.5L * (t.dgt + r.xyzround / b.t), dB = sdp * t.dgp;
        const real n = b.sd2 / 2, reach = std::hypot(dA, dB);
        const real near = n + std::max(n - reach, real{0});
        const real dn = near > 0 ? std::min(reach, (2 * (std::fabs(A) * dA + std::fabs(B) * dB) + dA * dA + dB * dB) / near) : reach;
        b.sd2round = 2 * (dn + (r.nrx + 4) * unitroundoff * n);
    }
}

namespace {

// How far F(e) x, e = D / x, may lie from its exact value, as a part of it, where x errs by
// dx (a part of it) and D by de x: F(e) x moves by (1 - e F'(e) / F(e)) dx + F'(e) / F(e) de,
// and by the rounding of F and of e (F has no root, its terms at most a few times its
// value). With dx 0 and de the error of e, that of F(e) alone.
real factorerror(real e, real dx, real de)
{
    const real f = bracketfactor(e);
    const real slope = (0.194L + 2 * 0.0973L * e) / f;
    const real own = 4 * unitroundoff * (0.887L + 0.194L * std::fabs(e) + 0.0973L * e * e) / f;
    return std::fabs(1 - e * slope) * dx + std::fabs(slope) * (de + 2 * unitroundoff * std::fabs(e)) + own;
}

// A group record whose pairs mostly fall from the first run to the second holds them the
// other way round: each pair's runs exchanged and every direction inverted.
void flipifreversed(int e)
{
    fitexprec& r = rec(e);
    r.flipped = false;
    if (!r.ingroup) return;
    int pairs = 0, falling = 0;
    for (int k = 2; k <= r.nbr; ++k) {
        if (!paired(run(e, k))) continue;
        ++pairs;
        if (run(e, k).hreq < run(e, k - 1).hreq) ++falling;
    }
    if (2 * falling <= pairs) return;
    r.flipped = true;
    for (int k = 2; k <= r.nbr; ++k) {
        if (paired(run(e, k))) std::swap(run(e, k), run(e, k - 1));
    }
    for (int k = 1; k <= r.nbr; ++k) run(e, k).dir = !run(e, k).dir;
    dittobrackets(e);
}

struct pairstats {
    bool anypair = false;
    real m = 1.5L;
    real dm = 0;       // how far m may be off
    real dweight = 0;  // how far the pair weight may be off, as a part of it
};

// The pair weight (to r.pairweight) and m, the least pair's e clamped to 1..1.5. Each
// pair's f = F(e) s / 2, s = sd2 + sd2 of its runs and e their hreq apart over s: the
// pair weight errs as the worst f does, and m by at most the worst e.
pairstats weighpairs(int e)
{
    fitexprec& r = rec(e);
    const real u = unitroundoff;
    pairstats s;
    r.pairweight = 0;
    real least = 0;
    for (int k = 2; k <= r.nbr; ++k) {
        const bracketrec& b = run(e, k);
        if (!paired(b)) continue;
        const bracketrec& a = run(e, k - 1);
        const real sum = b.sd2 + a.sd2;
        const real ek = (b.hreq - a.hreq) / sum;
        const real fk = bracketfactor(ek) * sum / 2;
        r.pairweight += 1 / (fk * fk);
        least = s.anypair ? std::min(least, ek) : ek;
        s.anypair = true;
        const real ds = (b.sd2round + a.sd2round) / sum + u;
        const real dd = (b.hreqround + a.hreqround) / sum;
        s.dm = std::max(s.dm, dd + std::fabs(ek) * (ds + 2 * u));
        s.dweight = std::max(s.dweight, factorerror(ek, ds, dd) + 2 * u);
    }
    if (s.anypair) {
        r.pairweight = std::sqrt(r.pairweight);
        s.m = least < 1 ? 1 : least > 1.5L ? 1.5L : least;
        s.dweight += (r.nbr + 3) * u;
    }
    return s;
}

// The greatest hreq of the runs that did not go (max0) and the least of those that did
// (min1), each with its run (0: none) and the count of each side.
struct limits {
    real max0 = -1e10L, min1 = 1e10L;
    int run0 = 0, run1 = 0, nfalse = 0, ntrue = 0;
};

limits limitingruns(int e)
{
    limits l;
    for (int k = 1; k <= rec(e).nbr; ++k) {
        const bracketrec& b = run(e, k);
        if (b.dir) {
            ++l.ntrue;
            if (b.hreq < l.min1) {
                l.min1 = b.hreq;
                l.run1 = k;
            }
        } else {
            ++l.nfalse;
            if (b.hreq > l.max0) {
                l.max0 = b.hreq;
                l.run0 = k;
            }
        }
    }
    return l;
}

// The centre c and the factor's argument ee of the combined bracket, with how far each
// may be off: dc in kJ, dwidth as a part of the half-width F(ee) sdpair.
struct centre {
    real c = 0, dc = 0, ee = 0, dwidth = 0;
};

// With runs on both sides, m and its error from the pairs, dh the error of any hreq and
// dsdpair that of sdpair (a part of it). May replace r.hlow, r.hhigh by the medians.
centre centreofruns(int e, const limits& l, const pairstats& s, real dh, real dsdpair)
{
    fitexprec& r = rec(e);
    const real u = unitroundoff, m = s.m;
    // The greatest hreq of one side and the least of the other err by no more than any
    // hreq does, whichever run they come from.
    centre x{(l.max0 + l.min1) / 2, dh, m, dsdpair + factorerror(m, 0, s.dm)};
    if (r.gap >= m) {
        x.ee = r.gap;
        x.dwidth = factorerror(r.gap, dsdpair, dh / r.sdpair);
        return x;
    }
    if (l.nfalse <= 2 && l.ntrue <= 2) return x;
    // a median is a run's hreq or the mean of two
    if (l.nfalse > 2) r.hlow = median(e, false);
    if (l.ntrue > 2) r.hhigh = median(e, true);
    const real g = (r.hhigh - r.hlow) / (2 * r.sdpair);
    x.c = (r.hlow + r.hhigh) / 2;
    if (r.gap > 0 || (l.min1 >= r.hlow && r.hhigh >= l.max0)) {
        const real d1 = l.max0 - r.hlow;
        const real d2 = r.hhigh - l.min1;
        if (d1 + d2 == 0) return x;
        // c moves from the mean of the extremes by q (d2 - d1) / (2 (d1 + d2)), d1 and d2
        // at least 0, each within 2 dh: by at most q / 2 either way
        const real q = 2 * r.sdpair * m + l.max0 - l.min1;
        const real dq = 2 * r.sdpair * m * (dsdpair + s.dm / m) + 2 * dh;
        const real sq = q / (d1 + d2);
        x.c = (sq * (d2 - d1) + l.min1 + l.max0) / 2;
        const real linear = (std::fabs((d2 - d1) / (d1 + d2)) * dq + std::fabs(q) * 4 * dh / (d1 + d2)) / 2;
        x.dc = dh + std::min(linear, std::fabs(q) + dq / 2) +
               2 * u * (std::fabs(sq * (d2 - d1)) + std::fabs(l.min1) + std::fabs(l.max0));
    } else if (l.min1 < r.hlow && r.hhigh < l.max0) {
        x.ee = 2;
        x.dwidth = dsdpair + factorerror(2, 0, 0);
    } else if (g > m) {
        x.ee = g;
        x.dwidth = factorerror(g, dsdpair, dh / r.sdpair);
    }
    return x;
}

}  // namespace

void combinebrackets(int e)
{
    fitexprec& r = rec(e);
    flipifreversed(e);
    const real u = unitroundoff;
    real dh = 0;  // of any hreq
    for (int k = 1; k <= r.nbr; ++k) dh = std::max(dh, run(e, k).hreqround);
    const pairstats s = weighpairs(e);
    const limits l = limitingruns(e);
    r.hlow = l.max0;
    r.hhigh = l.min1;
    r.onesided = l.run0 == 0 || l.run1 == 0;
    r.centreround = r.rowsdround = 0;
    if (r.onesided) {
        // Nothing bounds the other side: the experiment is reported, not fitted.
        r.sdpair = l.run0 != 0 ? run(e, l.run0).sd2 : l.run1 != 0 ? run(e, l.run1).sd2 : 0;
        r.gap = 0;
        return;
    }
    const bracketrec &limit0 = run(e, l.run0), &limit1 = run(e, l.run1);
    r.sdpair = (limit0.sd2 + limit1.sd2) / 2;
    r.gap = (l.min1 - l.max0) / (2 * r.sdpair);
    const real dsdpair = (limit0.sd2round + limit1.sd2round) / (limit0.sd2 + limit1.sd2) + u;
    const centre x = centreofruns(e, l, s, dh, dsdpair);
    const real w = bracketfactor(x.ee) * r.sdpair;
    r.hlow = x.c - w;
    r.hhigh = x.c + w;

    // The row takes (hlow + hhigh) / 2 and, without pairs, (hhigh - hlow) / 2 = w, whose
    // two ends are rounded at the size of c.
    r.centreround = x.dc + u * (std::fabs(x.c) * 4 + 2 * w);
    r.rowsdround = s.anypair ? s.dweight : x.dwidth + u * (std::fabs(x.c) + 3 * w) / w + 2 * u;
}

}  // namespace zt
