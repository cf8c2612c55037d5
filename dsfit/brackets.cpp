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

}  // namespace

void combinebrackets(int e)
{
    fitexprec& r = rec(e);
    r.flipped = false;
    if (r.ingroup) {
        int pairs = 0, falling = 0;
        for (int k = 2; k <= r.nbr; ++k) {
            if (!paired(run(e, k))) continue;
            ++pairs;
            if (run(e, k).hreq < run(e, k - 1).hreq) ++falling;
        }
        if (2 * falling > pairs) {
            r.flipped = true;
            for (int k = 2; k <= r.nbr; ++k) {
                if (paired(run(e, k))) std::swap(run(e, k), run(e, k - 1));
            }
            for (int k = 1; k <= r.nbr; ++k) run(e, k).dir = !run(e, k).dir;
            dittobrackets(e);
        }
    }
    const real u = unitroundoff;
    real dh = 0;  // of any hreq
    for (int k = 1; k <= r.nbr; ++k) dh = std::max(dh, run(e, k).hreqround);

    // Each pair's f = F(e) s / 2, s = sd2 + sd2 of its runs and e their hreq apart over s:
    // the pair weight errs as the worst f does, and m by at most the worst e.
    r.pairweight = 0;
    real m = 1.5L;
    bool anypair = false;
    real least = 0, dweight = 0, dm = 0;
    for (int k = 2; k <= r.nbr; ++k) {
        const bracketrec& b = run(e, k);
        if (!paired(b)) continue;
        const bracketrec& a = run(e, k - 1);
        const real sum = b.sd2 + a.sd2;
        const real ek = (b.hreq - a.hreq) / sum;
        const real fk = bracketfactor(ek) * sum / 2;
        r.pairweight += 1 / (fk * fk);
        least = anypair ? std::min(least, ek) : ek;
        anypair = true;
        const real ds = (b.sd2round + a.sd2round) / sum + u;
        const real dd = (b.hreqround + a.hreqround) / sum;
        dm = std::max(dm, dd + std::fabs(ek) * (ds + 2 * u));
        dweight = std::max(dweight, factorerror(ek, ds, dd) + 2 * u);
    }
    if (anypair) {
        r.pairweight = std::sqrt(r.pairweight);
        m = least < 1 ? 1 : least > 1.5L ? 1.5L : least;
        dweight += (r.nbr + 3) * u;
    }

    real max0 = -1e10L, min1 = 1e10L;
    int run0 = 0, run1 = 0, nfalse = 0, ntrue = 0;
    for (int k = 1; k <= r.nbr; ++k) {
        const bracketrec& b = run(e, k);
        if (b.dir) {
            ++ntrue;
            if (b.hreq < min1) {
                min1 = b.hreq;
                run1 = k;
            }
        } else {
            ++nfalse;
            if (b.hreq > max0) {
                max0 = b.hreq;
                run0 = k;
            }
        }
    }
    r.hlow = max0;
    r.hhigh = min1;
    r.onesided = run0 == 0 || run1 == 0;
    r.centreround = r.rowsdround = 0;
    if (r.onesided) {
        // Nothing bounds the other side: the experiment is reported, not fitted.
        r.sdpair = run0 != 0 ? run(e, run0).sd2 : run1 != 0 ? run(e, run1).sd2 : 0;
        r.gap = 0;
        return;
    }
    const bracketrec &limit0 = run(e, run0), &limit1 = run(e, run1);
    r.sdpair = (limit0.sd2 + limit1.sd2) / 2;
    r.gap = (min1 - max0) / (2 * r.sdpair);
    const real dsdpair = (limit0.sd2round + limit1.sd2round) / (limit0.sd2 + limit1.sd2) + u;

    // The centre c and the half-width F(ee) sdpair, with how far each may be off: dc in
    // kJ, dwidth as a part of it.
    real ee = m;
    // The greatest hreq of one side and the least of the other err by no more than any
    // hreq does, whichever run they come from.
    real c = (max0 + min1) / 2, dc = dh;
    real dwidth = dsdpair + factorerror(m, 0, dm);
    if (r.gap >= m) {
        ee = r.gap;
        dwidth = factorerror(r.gap, dsdpair, dh / r.sdpair);
    } else if (nfalse <= 2 && ntrue <= 2) {
        ee = m;
    } else {
        // a median is a run's hreq or the mean of two
        if (nfalse > 2) r.hlow = median(e, false);
        if (ntrue > 2) r.hhigh = median(e, true);
        const real g = (r.hhigh - r.hlow) / (2 * r.sdpair);
        c = (r.hlow + r.hhigh) / 2;
        if (r.gap > 0 || (min1 >= r.hlow && r.hhigh >= max0)) {
            ee = m;
            const real d1 = max0 - r.hlow;
            const real d2 = r.hhigh - min1;
            if (d1 + d2 != 0) {
                // c moves from the mean of the extremes by q (d2 - d1) / (2 (d1 + d2)), d1 and
                // d2 at least 0, each within 2 dh: by at most q / 2 either way
                const real q = 2 * r.sdpair * m + max0 - min1;
                const real dq = 2 * r.sdpair * m * (dsdpair + dm / m) + 2 * dh;
                const real s = q / (d1 + d2);
                c = (s * (d2 - d1) + min1 + max0) / 2;
                const real linear = (std::fabs((d2 - d1) / (d1 + d2)) * dq + std::fabs(q) * 4 * dh / (d1 + d2)) / 2;
                dc = dh + std::min(linear, std::fabs(q) + dq / 2) + 2 * u * (std::fabs(s * (d2 - d1)) + std::fabs(min1) + std::fabs(max0));
            }
        } else if (min1 < r.hlow && r.hhigh < max0) {
            ee = 2;
            dwidth = dsdpair + factorerror(2, 0, 0);
        } else if (g > m) {
            ee = g;
            dwidth = factorerror(g, dsdpair, dh / r.sdpair);
        }
    }
    const real w = bracketfactor(ee) * r.sdpair;
    r.hlow = c - w;
    r.hhigh = c + w;

    // The row takes (hlow + hhigh) / 2 and, without pairs, (hhigh - hlow) / 2 = w, whose
    // two ends are rounded at the size of c.
    r.centreround = dc + u * (std::fabs(c) * 4 + 2 * w);
    r.rowsdround = anypair ? dweight : dwidth + u * (std::fabs(c) + 3 * w) / w + 2 * u;
}

}  // namespace zt
