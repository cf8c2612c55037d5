#include "reactions/enthalpyvariance.h"

#include <array>
#include <cmath>
#include <limits>

#include "runtime/capacities.h"
#include "runtime/records/datasetstate.h"
#include "runtime/records/phasestate.h"
#include "runtime/records/reactionstate.h"
#include "thermo/dataset.h"
#include "thermo/workingset.h"

namespace zt {

const char* const notknowntext = "n/a";
const char* const notknownnote = "n/a: not known, the covariances written in the dataset cannot give it";

namespace {

size_t at(int i) { return static_cast<size_t>(i); }

constexpr real eps = std::numeric_limits<real>::epsilon();

// A working end-member as a combination of dataset entries: a plain one is its own
// entry, a made one the combination its make gives (its covariance row is that
// combination of the rows read). ok is false for one that cannot be traced.
struct expansion {
    bool ok = false;
    int n = 0;
    std::array<int16_t, maxmake + 1> entry{};
    std::array<real, maxmake + 1> f{};
};

template <typename record>
expansion frommake(const record& rec) {
    expansion e;
    e.ok = rec.nmake >= 1 && rec.nmake <= maxmake && rec.makedivisor != 0;
    for (int k = 1; e.ok && k <= rec.nmake; ++k) {
        e.ok = findindataset(rec.makeemname[at(k)], e.entry[at(k)]);
        e.f[at(k)] = static_cast<real>(rec.makecoef[at(k)]) / rec.makedivisor;
    }
    if (e.ok) e.n = rec.nmake;
    return e;
}

// The oldest layout keeps no make reference in the property record: the make is found
// by the end-member's name.
bool madebyname(const str22& name, expansion& e) {
    for (int k = 1; k <= phases.nsolnphases; ++k) {
        const axphase& ph = phases.prec1[at(k)];
        for (int j = 1; j <= ph.nem; ++j) {
            const axem& em = ph.em[at(j)];
            if (!em.excluded && em.nmake > 0 && em.name == name) {
                e = frommake(em);
                return true;
            }
        }
    }
    for (int i = 1; i <= phases.npurephases; ++i) {
        const emphaserec& ph = phases.prec0[at(i)];
        if (ph.nmake > 0 && ph.emname == name) {
            e = frommake(ph);
            return true;
        }
    }
    return false;
}

expansion expand(int i) {
    const tdrecord& t = ws.td[at(i)];
    const int mp = static_cast<int>(t.makephase), me = static_cast<int>(t.makeentry);
    if (me > 0) {
        if (mp > 0 && mp <= phases.nsolnphases && me <= phases.prec1[at(mp)].nem)
            return frommake(phases.prec1[at(mp)].em[at(me)]);
        if (mp == 0 && me <= phases.npurephases) return frommake(phases.prec0[at(me)]);
        return expansion{};
    }
    expansion e;
    if (ds.oldds && madebyname(ws.emname[at(i)], e)) return e;
    if (findindataset(ws.emname[at(i)], e.entry[1])) {
        e.ok = true;
        e.n = 1;
        e.f[1] = 1;
    }
    return e;
}

// The tables call this for every reaction at every column: each end-member is traced
// once per reading of the dataset, and again only when its name or make changes.
struct tracedem {
    uint32_t generation = 0;
    str22 name;
    real makephase = -1, makeentry = -1;
    expansion e;
};
std::array<tracedem, maxems + 1> traced;

const expansion& expanded(int i) {
    tracedem& d = traced[at(i)];
    const tdrecord& t = ws.td[at(i)];
    if (d.generation != ds.covgeneration || d.name != ws.emname[at(i)] || d.makephase != t.makephase ||
        d.makeentry != t.makeentry) {
        d.generation = ds.covgeneration;
        d.name = ws.emname[at(i)];
        d.makephase = t.makephase;
        d.makeentry = t.makeentry;
        d.e = expand(i);
    }
    return d.e;
}

// Reading a number, forming a made end-member's row and the sum each round once per
// term at most.
real arithmeticfactor(int nterms) { return (static_cast<real>(nterms) * nterms + 64) * eps; }

// Covariances that no dataset file gave (the program's own) carry no written rounding,
// only that of the arithmetic, and none at all where they are 0.
real withoutdataset(const std::array<real, maxems + 1>& cabs, bool& exact) {
    real sum = 0;
    int nterms = 0;
    for (int i = 1; i <= ws.nem; ++i) {
        if (cabs[at(i)] == 0) continue;
        if (!std::isfinite(cabs[at(i)])) return std::numeric_limits<real>::infinity();
        ++nterms;
        for (int j = 1; j <= ws.nem; ++j) sum += cabs[at(i)] * cabs[at(j)] * std::fabs(ws.covat(i, j));
    }
    exact = sum == 0;
    return arithmeticfactor(nterms) * sum;
}

// The bound for the combination c of working end-members, whose terms' sizes the
// arithmetic adds as cabs (cabs_i at least |c_i|): c's own coefficients of each dataset
// entry weigh the covariances' rounding, where entries that two end-members share
// cancel as they do in the variance; cabs weighs the arithmetic, which rounds every
// term apart.
real roundingof(const std::array<real, maxems + 1>& c, const std::array<real, maxems + 1>& cabs, real crelative,
                bool& exact) {
    static std::array<real, maxdsentries + 1> mu{}, size{};
    static std::array<bool, maxdsentries + 1> listed{};
    static std::array<int16_t, maxdsentries + 1> list{};
    int nlist = 0, nterms = 0;
    exact = false;
    if (ds.covrounding.empty()) return withoutdataset(cabs, exact);
    bool traceable = true;
    for (int i = 1; i <= ws.nem && traceable; ++i) {
        if (cabs[at(i)] == 0) continue;
        ++nterms;
        traceable = std::isfinite(c[at(i)]) && std::isfinite(cabs[at(i)]);
        if (!traceable) break;
        const expansion& e = expanded(i);
        traceable = e.ok;
        for (int k = 1; k <= e.n && traceable; ++k) {
            const int p = e.entry[at(k)];
            traceable = p >= 1 && p <= ds.ntp && p <= maxdsentries && ds.covread[at(p)];
            if (!traceable) break;
            if (!listed[at(p)]) {
                listed[at(p)] = true;
                list[at(++nlist)] = static_cast<int16_t>(p);
                mu[at(p)] = size[at(p)] = 0;
            }
            mu[at(p)] += c[at(i)] * e.f[at(k)];
            size[at(p)] += cabs[at(i)] * std::fabs(e.f[at(k)]);
        }
    }
    real written = 0, arithmetic = 0;
    bool cancels = true;
    for (int a = 1; a <= nlist; ++a) {
        const int p = list[at(a)];
        // Rational make coefficients leave a trace of the arithmetic where they cancel, and
        // coefficients that carry an error of their own leave that.
        if (std::fabs(mu[at(p)]) > (16 * eps + crelative) * size[at(p)]) cancels = false;
        for (int b = 1; b <= nlist; ++b) {
            const int q = list[at(b)];
            written += std::fabs(mu[at(p)] * mu[at(q)]) * ds.covroundingat(p, q);
            arithmetic += size[at(p)] * size[at(q)] * ds.covsizeat(p, q);
        }
    }
    for (int a = 1; a <= nlist; ++a) listed[at(list[at(a)])] = false;
    if (!traceable) return std::numeric_limits<real>::infinity();
    exact = cancels;
    return written + arithmeticfactor(nterms) * arithmetic;
}

// Sum over i and j of c1_i cov_ij c2_j for two reactions, in the order every table
// has always summed it.
real reactioncovariance(const reaction& n1, const reaction& n2) {
    real v = 0;
    for (int i = 1; i <= ws.nem; ++i) {
        if (n1[at(i)] == 0) continue;
        for (int j = 1; j <= ws.nem; ++j)
            if (n2[at(j)] != 0) v += real(n1[at(i)]) * ws.covat(i, j) * n2[at(j)];
    }
    return v;
}

heldvariance held(real value, const std::array<real, maxems + 1>& c, const std::array<real, maxems + 1>& cabs,
                  real crelative = 0) {
    heldvariance h;
    h.rounding = roundingof(c, cabs, crelative, h.exact);
    h.value = h.exact ? 0 : value;
    return h;
}

}  // namespace

real reactionlnavariance(int16_t k) {
    const reaction& nu = reactions.r[at(k)];
    real v = 0;
    for (int i = 1; i <= ws.nem; ++i)
        if (nu[at(i)] != 0) v += real(nu[at(i)]) * nu[at(i)] * reactions.emvarlna[at(i)];
    return v;
}

heldvariance reactionvariance(int16_t k) { return reactionvariance(k, reactioncovariance(reactions.r[at(k)], reactions.r[at(k)])); }

heldvariance reactionvariance(int16_t k, real sum) {
    const reaction& nu = reactions.r[at(k)];
    static std::array<real, maxems + 1> c, cabs;
    for (int i = 1; i <= ws.nem; ++i) {
        c[at(i)] = nu[at(i)];
        cabs[at(i)] = std::fabs(c[at(i)]);
    }
    return held(sum, c, cabs);
}

heldvariance combinationvariance(int16_t k1, real g1, int16_t k2, real g2, real grelative) {
    const reaction& n1 = reactions.r[at(k1)];
    const reaction& n2 = reactions.r[at(k2)];
    static std::array<real, maxems + 1> c, cabs;
    for (int i = 1; i <= ws.nem; ++i) {
        c[at(i)] = g1 * n1[at(i)] + g2 * n2[at(i)];
        cabs[at(i)] = std::fabs(g1 * n1[at(i)]) + std::fabs(g2 * n2[at(i)]);
    }
    const real c12 = reactioncovariance(n1, n2);
    const real value = g1 * g1 * reactioncovariance(n1, n1) + 2 * g1 * g2 * c12 + g2 * g2 * reactioncovariance(n2, n2);
    return held(value, c, cabs, grelative);
}

}  // namespace zt
