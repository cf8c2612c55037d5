// G less H of an end-member in 113-bit reals, worked from the formulas of the Gibbs
// energy (heat capacity, the Tait volume integral with its thermal pressure or of a
// liquid, a volume without compression, Landau order), for tests that need the exact
// value of what the program computes in 80 bits. Link with quadmath.
#pragma once

#include <quadmath.h>

#include "runtime/records/tdrecord.h"

namespace zt::quadgibbs {

using quad = __float128;

inline quad q(long double x) { return static_cast<quad>(x); }
// A decimal constant to 113 bits.
inline quad decimal(const char* text) { return strtoflt128(text, nullptr); }

// Tait parameters a, b, c at K, K', K'' (K'' = 0: a = 1, b = K'/K, c = 1/K').
inline void tait(quad K, quad kp, quad kpp, quad& a, quad& b, quad& c)
{
    if (kpp == 0) {
        a = 1;
        b = kp / K;
        c = 1 / kp;
        return;
    }
    a = (1 + kp) / (1 + kp + K * kpp);
    b = (kp + kp * kp - K * kpp) / (K * (1 + kp));
    c = (1 + kp + K * kpp) / (kp + kp * kp - K * kpp);
}

// G - H of record d at P (kbar) and T (K), the name's last letter L making it a liquid.
// T and P are taken as they are: the program's T + 1 and P + 0.01 come rounded to 80 bits.
inline quad glessh(const tdrecord& d, bool liquid, quad P, quad T)
{
    const quad tr = q(298.15L), pr = q(0.001L);
    if (fabsq(q(d.S)) < q(1e-8L)) return 0;
    const quad a = q(d.cpa), b = q(d.cpb), c = q(d.cpc), dd = q(d.cpd);
    const quad hcp = a * (T - tr) + b / 2 * (T * T - tr * tr) - c * (1 / T - 1 / tr) + 2 * dd * (sqrtq(T) - sqrtq(tr));
    const quad scp = a * logq(T / tr) + b * (T - tr) - c / 2 * (1 / (T * T) - 1 / (tr * tr)) -
                     2 * dd * (1 / sqrtq(T) - 1 / sqrtq(tr));
    quad g = -T * q(d.S) + hcp - T * scp;
    const quad V = q(d.V);
    if (V != 0) {
        if (d.k0 == 0) {
            g += V * (P - pr);
        } else {
            quad ta, tb, tc;
            const quad K = liquid ? q(d.k0) + q(d.dkdt) * (T - tr) : q(d.k0);
            tait(K, q(d.k0p), q(d.k0pp), ta, tb, tc);
            const quad norm = (1 - ta) + ta * powq(1 + tb * pr, -tc);
            quad pth = 0, grow = 1;
            if (liquid) {
                grow = expq(q(d.a0) * (T - tr));
            } else {
                const quad th = q(d.theta), x0 = th / tr;
                const quad xi0 = x0 * x0 * expq(x0) / (expm1q(x0) * expm1q(x0));
                pth = q(d.a0) * K * th / xi0 * (1 / expm1q(th / T) - 1 / expm1q(x0));
            }
            g += V * grow *
                 ((P - pr) * (1 - ta) + ta * (powq(1 + tb * (pr - pth), 1 - tc) - powq(1 + tb * (P - pth), 1 - tc)) / (tb * (tc - 1))) /
                 norm;
        }
    }
    if (d.smax > 0) {
        const quad tl = q(d.tlandau), smax = q(d.smax), vmax = q(d.vmax);
        const quad q298 = tl > tr ? sqrtq(1 - tr / tl) : 0;
        const quad tlp = tl + P * vmax / smax;
        const quad o = T <= tlp && tl > 0 ? sqrtq((tlp - T) / tl) : 0;
        const quad sord = smax * (q298 - o);
        const quad hord = (q298 - o) * P * vmax + smax * tl * ((q298 - o) - (q298 * q298 * q298 - o * o * o) / 3);
        g += hord - T * sord;
    }
    return g;
}

}  // namespace zt::quadgibbs
