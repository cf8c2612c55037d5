#include "thermo/gibbs.h"

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string>

#include "runtime/channels.h"
#include "runtime/console.h"
#include "runtime/numberformat.h"
#include "runtime/records/fitsetstate.h"
#include "runtime/records/phasediagramstate.h"
#include "runtime/records/phasestate.h"
#include "runtime/records/tdrecord.h"
#include "runtime/reporter.h"
#include "runtime/runstate.h"
#include "runtime/units.h"
#include "script/settings.h"
#include "thermo/aqueous.h"
#include "thermo/braggwilliams.h"
#include "thermo/dataset.h"
#include "thermo/einstein.h"
#include "thermo/fluids.h"
#include "thermo/workingset.h"

namespace zt {

namespace {

// Nearest whole number, ties to even (lrint in the default rounding mode, without the
// cost of saving the floating-point environment that nearbyint pays).
int32_t rounded(real x) { return static_cast<int32_t>(std::lrint(x)); }

// x^y for x > 0 at a sixth of the cost of the 80-bit pow, to within a few units in the
// last place of the extended type (0 and negative x give what pow gives).
real powpositive(real x, real y) { return std::exp(y * std::log(x)); }

bool preparedfor(const tdprepared& p, const tdrecord& d) {
    return p.valid && p.oldds == ds.oldds && p.V == d.V && p.a0 == d.a0 && p.k0 == d.k0 && p.k0p == d.k0p &&
           p.k0pp == d.k0pp && p.theta == d.theta;
}

// The record-only part of a solid's volume integral in the Tait form.
void fillprepared(tdprepared& p, const tdrecord& d) {
    p.oldds = ds.oldds;
    p.V = d.V;
    p.a0 = d.a0;
    p.k0 = d.k0;
    p.k0p = d.k0p;
    p.k0pp = d.k0pp;
    p.theta = d.theta;
    taitparams(d.k0, d.k0p, d.k0pp, p.taita, p.taitb, p.taitc);
    p.norm = (1 - p.taita) + p.taita * powpositive(1 + p.taitb * refpres, -p.taitc);
    const real xi0 = einsteinfn(d.theta / reftemp);
    p.pthcoef = d.a0 * d.k0 * d.theta / xi0;
    p.pthref = 1 / std::expm1(d.theta / reftemp);
    p.valid = true;
}

// The refinement keeps its own end-member records; gem reads them as a tdrecord.
void loadfitrecord(const fitemrecord& f, tdrecord& rec) {
    rec = tdrecord{};
    rec.code = f.code;
    rec.H = f.H;
    rec.S = f.S;
    rec.V = f.V;
    rec.cpa = f.cpa;
    rec.cpb = f.cpb;
    rec.cpc = f.cpc;
    rec.cpd = f.cpd;
    rec.a0 = f.a0;
    rec.k0 = f.k0;
    rec.k0p = f.k0p;
    rec.k0pp = f.k0pp;
    rec.theta = f.theta;
    rec.dkdt = f.dkdt;
    rec.tlandau = f.tlandau;
    rec.smax = f.smax;
    rec.vmax = f.vmax;
    rec.bwdh = f.bwdh;
    rec.bwdhv = f.bwdhv;
    rec.bww = f.bww;
    rec.bwwv = f.bwwv;
    rec.bwn = f.bwn;
    rec.bwfac = f.bwfac;
    rec.aqfactor = f.aqfactor;
    rec.xco2 = f.xco2;
    rec.xh2o = 1 - f.xco2;
    rec.prep = f.prep;
}

// What one gem call works on.
struct gemcontext {
    const tdrecord& d;
    const str22& name;
    real P, T;
};

// A thermal pressure that makes the Tait form take the log of a negative number.
real pthproblem(const gemcontext& g, real pth, real a, real b, real c) {
    if (fit.fitreport) {
        std::string line = "pth problem with " + g.name + " in outxy at";
        addreal(2, true, 7, g.P, line);
        line += ", " + wholetostr(g.T - celsiustokelvin);
        writeconsole(line + "\n");
        return 0.001L - 0.999L / b;
    }
    std::string line;
    addwhole(4, line, fit.iexp);
    addfield(g.name, 6, line);
    addreal(6, true, 12, g.P, line);
    addwhole(10, line, g.T - celsiustokelvin);
    addreal(6, true, 16, pth, line);
    addreal(6, true, 12, a, line);
    addreal(6, true, 12, b, line);
    addreal(6, true, 12, c, line);
    writeconsole(line + "\n");
    bombout("gem", g.name + ": b Pth > 1, log(-ve)", 0);
}

// step (1 - a) + a (x1^(1-c) - x2^(1-c)) / (b (c - 1)), x2 = x1 + b step: the bracket of the
// Tait forms, from Pr to P (step P - Pr) or over a step of P. The two powers lie near each
// other and their difference is rounded at their own size, some V K / (K' - 1) kJ in G
// where it is a few. held: the difference is taken as
// -x1^(1-c) expm1((1 - c) log1p(b step / x1)), which keeps its digits; size then gets the
// size of the bracket (a rounding of the bracket is within a unit of its last bit), and
// dpth, where given, the bracket's derivative in the thermal pressure, a (x2^-c - x1^-c).
template <bool held>
real taitbracket(real step, real a, real b, real c, real x1, real x2, real* size = nullptr, real* dpth = nullptr) {
    if constexpr (!held) return step * (1 - a) + a * (powpositive(x1, 1 - c) - powpositive(x2, 1 - c)) / (b * (c - 1));
    const real ratio = b * step / x1;
    const real lnratio = std::log1p(ratio);
    const real z = (1 - c) * lnratio;
    const real linear = step * (1 - a);
    const real p1 = powpositive(x1, 1 - c);
    const real powers = a * (-p1 * std::expm1(z)) / (b * (c - 1));
    if (size != nullptr) {
        // x1 comes rounded at the size of 1 + |b (P0 - pth)|, which its power and the ratio
        // pass on; log1p's condition is at most 1 / (1 + ratio), expm1's 1 + |z|
        const real x1rel = (1 + 2 * std::fabs(x1 - 1)) / x1;
        const real condition = (1 + std::fabs(z)) * std::max(real{1}, 1 / (1 + ratio));
        *size = std::fabs(step) * (4 * std::fabs(1 - a) + 2 * std::fabs(a)) + (16 + 4 * x1rel) * condition * std::fabs(powers);
    }
    if (dpth != nullptr) {
        // x1^-c |expm1(-c ln(x2 / x1))|, and |expm1(y)| is at most |y| (1 + 2 |y|) for |y| up to 1
        const real y = std::fabs(c * lnratio);
        *dpth = std::fabs(a * p1 / x1) * (y < 1 ? y * (1 + 2 * y) : std::fabs(std::expm1(-c * lnratio)));
    }
    return linear + powers;
}

// Integral of V dP of a solid in the Tait form with a thermal pressure: from Pr to P, or
// (dp > 0, held) from P to P + dp. held and size as for taitbracket, size of the whole.
template <bool held>
real solidvolume(const gemcontext& g, const tdprepared& p, real* size = nullptr, real dp = 0) {
    const real P = g.P, T = g.T;
    const real a = p.taita, b = p.taitb, c = p.taitc;
    const real expm = 1 / std::expm1(p.theta / T);
    real pth = p.pthcoef * (expm - p.pthref);
    if (b * pth > 1) pth = pthproblem(g, pth, a, b, c);
    if constexpr (!held) return p.V * taitbracket<false>(P - refpres, a, b, c, 1 + b * (refpres - pth), 1 + b * (P - pth)) / p.norm;
    real bracketsize = 0, dpth = 0;
    const real bracket = dp > 0 ? taitbracket<true>(dp, a, b, c, 1 + b * (P - pth), 0, &bracketsize, &dpth)
                                : taitbracket<true>(P - refpres, a, b, c, 1 + b * (refpres - pth), 0, &bracketsize, &dpth);
    const real gv = p.V * bracket / p.norm;
    if (size != nullptr) {
        // the thermal pressure is a difference too, taken times its derivative; N sums 1 - a
        // and a times a power near 1
        const real pthsize = 8 * std::fabs(p.pthcoef) * (std::fabs(expm) + std::fabs(p.pthref)) * (1 + std::fabs(p.theta / T));
        const real normsize = (std::fabs(1 - a) + 3 * std::fabs(a)) / std::fabs(p.norm);
        *size = std::fabs(p.V / p.norm) * (bracketsize + dpth * pthsize) + std::fabs(gv) * (3 + normsize);
    }
    return gv;
}

// Integral of V dP outside the Einstein layout: from Pr to P, or (dp > 0, held) from P to
// P + dp where the form is Tait's or takes no compression (the oldest layout's Murnaghan
// form keeps its difference of powers: its steps are differences of integrals). held and
// size as for solidvolume.
template <bool held>
real volumeterm(const gemcontext& g, bool liquid, real* size = nullptr, real dp = 0) {
    const tdrecord& d = g.d;
    const real P = g.P, T = g.T;
    real K = ds.oldds ? d.k0pp : d.k0;
    if (K == 0) {
        if (size != nullptr) *size = 2 * std::fabs(d.V) * (dp > 0 ? dp : std::fabs(P) + refpres);
        return dp > 0 ? d.V * dp : d.V * (P - refpres);
    }
    if (ds.oldds) {
        // Murnaghan form: field 8 a0, 9 f, 11 K298, 12 K', 13 dK/dT.
        const real a0 = d.a0, f = d.k0, kp = d.theta;
        K = d.k0pp + d.dkdt * (T - reftemp);
        const real vt = d.V * (1 + a0 * ((T - reftemp) - 2 * f * (std::sqrt(T) - std::sqrt(reftemp))));
        const real e = 1 - 1 / kp;
        const real front = K * vt * std::pow(1 + kp * refpres / K, 1 / kp);
        const real p1 = std::pow(1 + kp * P / K, e), p2 = std::pow(1 + kp * refpres / K, e);
        if (size != nullptr) *size = 16 * std::fabs(front / (kp - 1)) * (p1 + p2) * (1 + std::fabs(a0 * (T - reftemp)));
        return front * (p1 - p2) / (kp - 1);
    }
    if (liquid) {
        K = d.k0 + d.dkdt * (T - reftemp);
        real a, b, c;
        taitparams(K, d.k0p, d.k0pp, a, b, c);
        const real norm = (1 - a) + a * powpositive(1 + b * refpres, -c);
        const real grow = std::exp(d.a0 * (T - reftemp));
        if constexpr (!held) return d.V * grow * taitbracket<false>(P - refpres, a, b, c, 1 + b * refpres, 1 + b * P) / norm;
        real bracketsize = 0;
        const real bracket = dp > 0 ? taitbracket<true>(dp, a, b, c, 1 + b * P, 0, &bracketsize)
                                    : taitbracket<true>(P - refpres, a, b, c, 1 + b * refpres, 0, &bracketsize);
        const real gv = d.V * grow * bracket / norm;
        if (size != nullptr)
            *size = std::fabs(d.V * grow / norm) * bracketsize +
                    std::fabs(gv) * (4 + std::fabs(d.a0 * (T - reftemp)) + (std::fabs(1 - a) + 3 * std::fabs(a)) / std::fabs(norm));
        return gv;
    }
    if (preparedfor(d.prep, d)) return solidvolume<held>(g, d.prep, size, dp);
    tdprepared fresh;
    fillprepared(fresh, d);
    return solidvolume<held>(g, fresh, size, dp);
}

// Heat-capacity part of G - (H - T S) for Cp = a + bT + c/T^2 + d/sqrt(T).
// The powers of Tr that the heat-capacity integrals use, computed once.
const real sqrttr = std::sqrt(reftemp);
const real invtr = 1 / reftemp;
const real invtr2 = 1 / (reftemp * reftemp);
const real invsqrttr = 1 / std::sqrt(reftemp);

real cpterm(const tdrecord& d, real T) {
    const real tr = reftemp;
    const real sqrtt = std::sqrt(T), invt = 1 / T;
    const real hcp = d.cpa * (T - tr) + d.cpb / 2 * (T * T - tr * tr) - d.cpc * (invt - invtr) +
                     2 * d.cpd * (sqrtt - sqrttr);
    const real scp = d.cpa * std::log(T * invtr) + d.cpb * (T - tr) - d.cpc / 2 * (invt * invt - invtr2) -
                     2 * d.cpd * (1 / sqrtt - invsqrttr);
    return hcp - T * scp;
}

// RT ln f of the fluid end-members, with the volume of H2O and CO2 for the mixing term.
real fluidterm(const gemcontext& g, real& vfluid) {
    const str22& name = g.name;
    real rtlnf = 0;
    vfluid = 0;
    // Most end-members are none of the fluids: decided on the first letter.
    const char first = name.empty() ? ' ' : name[0];
    if (first != 'H' && first != 'C' && first != 'S') return 0;
    if (name == "H2O")
        calch2o(vfluid, rtlnf, g.P, g.T);
    else if (name == "CO2")
        calcco2(vfluid, rtlnf, g.P, g.T);
    else if (name == "CH4")
        corkcs(vfluid, rtlnf, g.P, g.T, 0.046L, 190.6L);
    else if (name == "H2")
        corkcs(vfluid, rtlnf, g.P, g.T, 0.0211L, 41.2L);
    else if (name == "CO")
        corkcs(vfluid, rtlnf, g.P, g.T, 0.035L, 132.9L);
    else if (name == "H2S")
        corkcs(vfluid, rtlnf, g.P, g.T, 0.0893L, 373.2L);
    else if (name == "S2")
        corkcs(vfluid, rtlnf, g.P, g.T, 0.08L, 259.6L);
    return rtlnf;
}

// Non-ideal H2O-CO2 mixing of one fluid holding both as end-members.
real vanlaarfluid(const gemcontext& g, real vfluid) {
    const bool ish2o = g.name == "H2O";
    if (!ish2o && g.name != "CO2") return 0;
    const real xc = g.d.xco2, xh = g.d.xh2o;
    if (ish2o ? !(xc > 0 && xh < 1) : !(xc < 1 && xh > 0)) return 0;
    real vh = vfluid, vc = vfluid, lnf;
    if (ish2o)
        calcco2(vc, lnf, g.P, g.T);
    else
        calch2o(vh, lnf, g.P, g.T);
    const real w = 10.5L * (vh + vc) / (vh * vc);
    const real dd = (xh * vh + xc * vc) * (xh * vh + xc * vc);
    if (ish2o) return 2 * w * xc * xc * vh * vc * vc / ((vh + vc) * dd);
    return 2 * w * xh * xh * vc * vh * vh / ((vh + vc) * dd);
}

real landauterm(const gemcontext& g) {
    const tdrecord& d = g.d;
    const real P = g.P, T = g.T;
    const real tl = d.tlandau, smax = d.smax, vmax = d.vmax;
    // A critical temperature at or below Tr has no order left at Tr.
    const real q298 = tl > reftemp ? std::sqrt(1 - reftemp / tl) : 0;
    const real tlp = tl + P * vmax / smax;
    real q = 0, hord, sord;
    if (!ds.oldds) {
        if (T <= tlp && tl > 0) q = std::sqrt((tlp - T) / tl);
        sord = smax * (q298 - q);
        hord = (q298 - q) * P * vmax + smax * tl * ((q298 - q) - (q298 * q298 * q298 - q * q * q) / 3);
    } else {
        if (T <= tlp) q = std::sqrt(1 - T / tlp);
        const real a0 = d.a0, f = d.k0, kp = d.theta;
        const real K = d.k0pp + d.dkdt * (T - reftemp);
        sord = smax * (q298 - q);
        hord = smax * (tl * q298 * (1 - q298 * q298 / 3) - tlp * q * (1 - q * q / 3)) +
               (std::pow(1 + kp * P / K, 1 - 1 / kp) - 1) * q298 * vmax * K *
                   (1 + a0 * ((T - reftemp) - 2 * f * (std::sqrt(T) - std::sqrt(reftemp)))) / (kp - 1);
    }
    return hord - T * sord;
}

real braggwilliamsterm(const gemcontext& g, int16_t n) {
    const tdrecord& d = g.d;
    const real P = g.P, T = g.T;
    const real dh = d.bwdh + P * d.bwdhv;
    const real w = d.bww + P * d.bwwv;
    const real fac = d.bwfac;
    const real q = bwq(n, T, dh, w, fac);
    const real rn = n;
    const real hord = dh + q * (w - dh) - w * q * q;
    const real a = (1 + rn * q) * std::log((1 + rn * q) / (rn + 1)) + rn * (1 - q) * std::log(rn * (1 - q) / (rn + 1));
    const real b = rn * (1 - q) * std::log((1 - q) / (rn + 1)) + rn * (rn + q) * std::log((rn + q) / (rn + 1));
    const real sord = fac >= 0 ? -gasconst * fac * (a + b) / (rn + 1) : -gasconst * (a - fac * b) / (rn + 1);
    return hord - T * sord;
}

// Hydration of cordierite by the fluid.
real crdterm(const gemcontext& g) {
    const real P = g.P, T = g.T, rt = gasconst * T;
    real s = 1, v, rtlnf;
    if (g.d.xh2o > 0) {
        const real h = ds.oldds ? 41.79L : 42.84L;
        const real k1 =
            std::exp(-((h - 0.109L * T) - 0.0083L * ((T - reftemp) - T * std::log(T / reftemp))) / rt);
        calch2o(v, rtlnf, P, T);
        s += g.d.xh2o * std::exp(rtlnf / rt) / k1;
    }
    if (g.d.xco2 > 0) {
        const real k2 = std::exp(12.73L - 1930 / T);
        calcco2(v, rtlnf, P, T);
        s += g.d.xco2 * std::exp(rtlnf / rt) / k2;
    }
    return -rt * std::log(s);
}

real aqueousterm(const gemcontext& g) {
    const tdrecord& d = g.d;
    const real P = g.P, T = g.T;
    const real tref = T > 500 ? 500 : T;
    real vh, rtlnf;
    calch2o(vh, rtlnf, P, T);
    real gaq = d.aqfactor * ((-27.091L + 0.09086L * T + 350.42L * (T / tref) * std::log(1.81799456L / vh)) - 15.8L * P);
    if (run.calcmode != 4) {
        gaq += 0.03354L * T;
        if (d.aqterm1 != 0 && d.aqterm3 > 0)
            gaq += 0.019144612724L * T * debyehuckel(P, T, d.xco2, d.xh2o, d.aqterm3, d.aqterm1 * d.aqterm2);
    }
    return gaq;
}

// The sizes of what G less H is summed from (gemlessh), term by term: each product and
// what it is a difference of, times the roundings it passes through (a power by exp and
// log costs a few units of its own, and those of its base as many again).

real cpsize(const tdrecord& d, real T) {
    const real tr = reftemp, st = std::sqrt(T);
    const real a = std::fabs(d.cpa), b = std::fabs(d.cpb), c = std::fabs(d.cpc), dd = std::fabs(d.cpd);
    const real h = a * (T + tr) + b / 2 * (T * T + tr * tr) + c * (1 / T + invtr) + 2 * dd * (st + sqrttr);
    // |ln x| is at most |x - 1| max(1, 1 / x)
    const real lnsize = std::fabs(T * invtr - 1) * std::max(real{1}, tr / T);
    const real s = a * (lnsize + 2) + b * (T + tr) + c / 2 * (1 / (T * T) + invtr2) + 2 * dd * (1 / st + invsqrttr);
    return 4 * (h + T * s);
}

// The equilibrium order parameters make G stationary in them: their own rounding reaches
// it only squared.
real ordersize(const gemcontext& g, int16_t n) {
    const tdrecord& d = g.d;
    const real P = g.P, T = g.T;
    if (n > 0) {
        const real dh = std::fabs(d.bwdh) + std::fabs(P * d.bwdhv);
        const real w = std::fabs(d.bww) + std::fabs(P * d.bwwv);
        // each entropy term is at most (n + 1) ln(n + 1) and a logarithm's few units
        const real rn = n;
        const real entropy = gasconst * (1 + std::fabs(d.bwfac)) * 4 * (rn + 1) * (std::log(rn + 1) + 4);
        return 4 * (2 * dh + 2 * w + T * entropy);
    }
    const real tl = d.tlandau, smax = d.smax, vmax = d.vmax;
    const real q298 = tl > reftemp ? std::sqrt(1 - reftemp / tl) : 0;
    const real tlp = tl + P * vmax / smax;
    const real stl = std::fabs(smax * tl), stlp = std::fabs(smax * tlp);
    if (!ds.oldds) {
        const real q = T <= tlp && tl > 0 ? std::sqrt((tlp - T) / tl) : 0;
        return 4 * ((q298 + q) * (std::fabs(P * vmax) + stl + std::fabs(smax) * T) + stl * (q298 + q) * (q298 + q) * (q298 + q));
    }
    const real q = T <= tlp ? std::sqrt(1 - T / tlp) : 0;
    const real a0 = d.a0, f = d.k0, kp = d.theta;
    const real K = d.k0pp + d.dkdt * (T - reftemp);
    const real grow = 1 + a0 * ((T - reftemp) - 2 * f * (std::sqrt(T) - std::sqrt(reftemp)));
    return 8 * (stl * q298 * (1 + q298 * q298) + stlp * q * (1 + q * q) + std::fabs(smax) * T * (q298 + q) +
                (std::pow(1 + kp * P / K, 1 - 1 / kp) + 1) * q298 * std::fabs(vmax * K * grow / (kp - 1)));
}

// The layout whose solids take their heat capacity and volume from an Einstein model.
bool einsteinlayout(const tdrecord& d) {
    const int32_t code = rounded(d.code);
    return ds.dsmode == 7 && code >= 3 && code <= 5;
}

// The terms G of a record is summed from, in its order after H: T S, the heat-capacity and
// volume integrals, the fluid, mixing, order, cordierite and aqueous terms; none: |S| is
// below 1e-8 and G is H alone. vsize: the size of gv, where asked for.
struct gemparts {
    real ts = 0, gcp = 0, gv = 0, gf = 0, gmix = 0, gord = 0, gcrd = 0, gaq = 0;
    real vsize = 0;
    bool none = false, einsteinlayout = false, liquid = false;
    int16_t n = 0;
};

// The terms at g's P and T; refining: a record of the refinement; held: the Tait forms keep
// the difference of their powers, and vsize is noted. A step in P leaves out the terms of
// T alone (withtemperature false) and may take the volume integral's step itself
// (withvolume false).
template <bool held>
void gemterms(const gemcontext& g, bool refining, gemparts& t, bool withvolume = true, bool withtemperature = true) {
    const tdrecord& d = g.d;
    const str22& name = g.name;
    const real P = g.P, T = g.T;
    t.einsteinlayout = einsteinlayout(d);
    t.liquid = !name.empty() && name.back() == 'L';
    if (t.einsteinlayout) prepareeinstein(d, settings.wqxon);

    t.none = std::fabs(d.S) < 1e-8L;
    if (t.none) return;
    t.ts = T * d.S;

    if (d.V != 0 && withvolume) {
        if (t.einsteinlayout)
            t.gv = einsteingv(P, T);
        else
            t.gv = volumeterm<held>(g, t.liquid, held ? &t.vsize : nullptr);
    }

    if (withtemperature) t.gcp = t.einsteinlayout ? einsteingcp(T, settings.numerical) : cpterm(d, T);

    real vfluid;
    t.gf = fluidterm(g, vfluid);
    t.gmix = pd.fluidtype == 6 ? vanlaarfluid(g, vfluid) : 0;

    if (d.smax > 0) t.gord = landauterm(g);
    t.n = ds.oldds ? 0 : static_cast<int16_t>(rounded(d.bwn));
    if (t.n > 0) t.gord = braggwilliamsterm(g, t.n);

    if (run.calcmode != 1 && (!refining || fit.expcrdflag) && (name == "crd" || name == "fcrd")) t.gcrd = crdterm(g);

    t.gaq = d.aqfactor != 0 ? aqueousterm(g) : 0;
}

// The size of the terms that vary with P, but the volume integral. The fluids' and the
// cordierite's terms come from volumes found by iteration (where G is stationary in them,
// and where not, as in the mixing term, within some units of their last bits): their
// logarithms are taken 32 R T over.
real pressuresize(const gemcontext& g, const gemparts& t) {
    const tdrecord& d = g.d;
    const real P = g.P, T = g.T, rt = gasconst * T;
    real size = 0;
    if (t.gf != 0) size += 4 * std::fabs(t.gf) + rt * (4 * std::fabs(std::log(1000 * P)) + 32);
    if (t.gmix != 0) size += 64 * std::fabs(t.gmix);
    if (d.smax > 0 || t.n > 0) size += ordersize(g, t.n);
    if (t.gcrd != 0) size += 4 * std::fabs(t.gcrd) + 64 * rt;
    if (t.gaq != 0) {
        const real tref = T > 500 ? 500 : T;
        real vh, rtlnf;
        calch2o(vh, rtlnf, P, T);
        size += 4 * std::fabs(d.aqfactor) *
                (27.091L + 0.09086L * T + 350.42L * (T / tref) * (std::fabs(std::log(1.81799456L / vh)) + 16) + 15.8L * std::fabs(P));
        // the solvent's Debye-Hueckel term, outside the refinement
        if (run.calcmode != 4) size += 64 * std::fabs(t.gaq);
    }
    return size;
}

// The size of each partial sum of terms (each is rounded once).
real sumsize(std::initializer_list<real> terms) {
    real partial = 0, sums = 0;
    for (const real x : terms) {
        partial += std::fabs(x);
        if (x != 0) sums += partial;
    }
    return sums;
}

// G of one record and name; refining: a record of the refinement.
real gemof(const tdrecord& d, const str22& name, real P, real T, bool refining) {
    gemparts t;
    gemterms<false>({d, name, P, T}, refining, t);
    if (t.none) return d.H;
    return (d.H - t.ts) + t.gcp + t.gv + t.gf + t.gmix + t.gord + t.gcrd + t.gaq;
}

// The sizes are those of the layouts a refinement takes: it refuses the Einstein layout,
// whose terms have none.
void refuseunsized(const tdrecord& d, const char* caller) {
    if (einsteinlayout(d)) bombout(caller, "no rounding sizes for the Einstein layout (dsmode 7)", 0);
}

// G less H, summed as G sums its terms after H, with its size.
real glessh(const tdrecord& d, const str22& name, real P, real T, bool refining, real& size) {
    refuseunsized(d, "gemlessh");
    const gemcontext g{d, name, P, T};
    gemparts t;
    gemterms<true>(g, refining, t);
    size = 0;
    if (t.none) return 0;
    const real cp = cpsize(d, T);
    size = 2 * std::fabs(t.ts) + cp + t.vsize + pressuresize(g, t) +
           sumsize({t.ts, t.gcp, t.gv, t.gf, t.gmix, t.gord, t.gcrd, t.gaq});
    return (-t.ts) + t.gcp + t.gv + t.gf + t.gmix + t.gord + t.gcrd + t.gaq;
}

// Whether G of the record varies with P through its volume integral alone, in its
// Tait or plain form: none of the fluid, mixing, order, cordierite or aqueous terms, and
// not the Einstein layout or the oldest one.
bool volumeonly(const tdrecord& d, const str22& name) {
    if (ds.oldds || einsteinlayout(d) || name.empty() || d.smax > 0 || d.aqfactor != 0 || rounded(d.bwn) > 0) return false;
    const char first = name[0];
    return first != 'H' && first != 'C' && first != 'S' && name != "crd" && name != "fcrd";
}

// G at P + dp less G at P, at T: T S and the heat-capacity integral cancel, and the Tait
// forms' and the plain volume's step is taken from P to P + dp directly, with the size of
// it all. The other terms are differences of their values, those at P + dp at P + dp
// rounded, which moves them by their slope times its rounding.
real gstep(const tdrecord& d, const str22& name, real P, real dp, real T, bool refining, real& size) {
    refuseunsized(d, "gempstep");
    const gemcontext g1{d, name, P, T}, g2{d, name, P + dp, T};
    if (volumeonly(d, name)) {
        // what follows with every other term 0
        size = 0;
        if (std::fabs(d.S) < 1e-8L || dp == 0 || d.V == 0) return 0;
        real vsize = 0;
        const real dv = volumeterm<true>(g1, name.back() == 'L', &vsize, dp);
        size = vsize + std::fabs(dv);
        return dv;
    }
    gemparts t1, t2;
    gemterms<true>(g1, refining, t1, false, false);
    size = 0;
    if (t1.none || dp == 0) return 0;
    const bool direct = !ds.oldds;
    gemterms<true>(g2, refining, t2, !direct && d.V != 0, false);
    real dv = 0, vsize = 0;
    if (d.V != 0) {
        if (direct) {
            dv = volumeterm<true>(g1, t1.liquid, &vsize, dp);
        } else {
            real v1size = 0;
            const real v1 = volumeterm<true>(g1, t1.liquid, &v1size);
            dv = t2.gv - v1;
            vsize = v1size + t2.vsize + std::fabs(dv);
        }
    }
    const real others[] = {t2.gf - t1.gf, t2.gmix - t1.gmix, t2.gord - t1.gord, t2.gcrd - t1.gcrd, t2.gaq - t1.gaq};
    real rest = 0;
    for (const real x : others) rest += std::fabs(x);
    size = vsize + pressuresize(g1, t1) + pressuresize(g2, t2) + (1 + 2 * (std::fabs(P) + dp) / dp) * rest +
           sumsize({dv, others[0], others[1], others[2], others[3], others[4]});
    return dv + others[0] + others[1] + others[2] + others[3] + others[4];
}

}  // namespace

void preparetd(tdrecord& d) {
    d.prep = tdprepared{};
    if (d.V == 0 || d.k0 == 0 || ds.oldds) return;
    fillprepared(d.prep, d);
}

void preparefitrecord(fitemrecord& f) {
    tdrecord rec;
    loadfitrecord(f, rec);
    preparetd(rec);
    f.prep = rec.prep;
}

void gem(int16_t i, real& G, real P, real T) {
    if (run.gemcount < std::numeric_limits<int32_t>::max()) ++run.gemcount;
    const size_t at = static_cast<size_t>(i);
    if (run.calcmode == 4) {
        tdrecord fitrec;
        loadfitrecord(fit.tda[at], fitrec);
        G = gemof(fitrec, ds.dsnames[at], P, T, true);
    } else {
        G = gemof(ws.td[at], ws.emname[at], P, T, false);
    }
}

void gemlessh(int16_t i, real& G, real P, real T, real& size) {
    if (run.gemcount < std::numeric_limits<int32_t>::max()) ++run.gemcount;
    const size_t at = static_cast<size_t>(i);
    if (run.calcmode == 4) {
        tdrecord fitrec;
        loadfitrecord(fit.tda[at], fitrec);
        G = glessh(fitrec, ds.dsnames[at], P, T, true, size);
    } else {
        G = glessh(ws.td[at], ws.emname[at], P, T, false, size);
    }
}

void gempstep(int16_t i, real& dG, real P, real dp, real T, real& size) {
    if (run.gemcount < std::numeric_limits<int32_t>::max() - 1) run.gemcount += 2;
    const size_t at = static_cast<size_t>(i);
    if (run.calcmode == 4) {
        tdrecord fitrec;
        loadfitrecord(fit.tda[at], fitrec);
        dG = gstep(fitrec, ds.dsnames[at], P, dp, T, true, size);
    } else {
        dG = gstep(ws.td[at], ws.emname[at], P, dp, T, false, size);
    }
}

bool fluidvolumeonly(int16_t i, real P, real T, real& V) {
    if (run.calcmode == 4) return false;
    const size_t at = static_cast<size_t>(i);
    const tdrecord& d = ws.td[at];
    const str22& name = ws.emname[at];
    const bool h2o = name == "H2O";
    if (!h2o && name != "CO2") return false;
    if (rounded(d.makeentry) != 0 || std::fabs(d.S) < 1e-8L || d.V != 0 || d.smax > 0 || d.aqfactor != 0) return false;
    if (!ds.oldds && rounded(d.bwn) > 0) return false;
    const bool mixing = h2o ? d.xco2 > 0 && d.xh2o < 1 : d.xco2 < 1 && d.xh2o > 0;
    if (pd.fluidtype == 6 && mixing) return false;
    real rtlnf;
    if (h2o)
        calch2o(V, rtlnf, P, T);
    else
        calcco2(V, rtlnf, P, T);
    return true;
}

namespace {

// The size of the plain terms of a record's G (H, T S and P V) with G itself.
real termsize(const tdrecord& d, real G, real P, real T) {
    return std::fabs(d.H) + T * std::fabs(d.S) + std::fabs(P * d.V) + std::fabs(G);
}

// One constituent list of a made end-member: the a-x end-member or the single phase; with
// size, each constituent's term size, weighted, is added to it.
template <typename makerecord>
real makesum(const makerecord& m, real P, real T, real* size) {
    real sum = 0;
    for (int j = 1; j <= m.nmake; ++j) {
        const int16_t e = m.makeindex[static_cast<size_t>(j)];
        const real c = m.makecoef[static_cast<size_t>(j)];
        real gj;
        gem(e, gj, P, T);
        sum += c * gj / m.makedivisor;
        if (size) *size += std::fabs(c / m.makedivisor) * termsize(ws.td[static_cast<size_t>(e)], gj, P, T);
    }
    return sum;
}

void gemdriverof(int16_t i, real& G, real P, real T, real* size) {
    const tdrecord& d = ws.td[static_cast<size_t>(i)];
    if (rounded(d.makeentry) == 0) {
        gem(i, G, P, T);
        if (size) *size = termsize(d, G, P, T);
        return;
    }
    if (ds.oldds) bombout("gemdriver", "make end-members need a dataset of layout 5 or later", 0);
    const int32_t ph = rounded(d.makephase);
    const int32_t k = rounded(d.makeentry);
    G = d.H - T * d.S + P * d.V;
    if (size) *size = termsize(d, G, P, T);
    if (ph > 0)
        G += makesum(phases.prec1[static_cast<size_t>(ph)].em[static_cast<size_t>(k)], P, T, size);
    else
        G += makesum(phases.prec0[static_cast<size_t>(k)], P, T, size);
    if (size) *size += std::fabs(G);
}

}  // namespace

void gemdriver(int16_t i, real& G, real P, real T) { gemdriverof(i, G, P, T, nullptr); }

void gemdriversized(int16_t i, real& G, real P, real T, real& size) { gemdriverof(i, G, P, T, &size); }

}  // namespace zt
