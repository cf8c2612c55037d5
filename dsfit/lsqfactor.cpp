#include "dsfit/lsqfactor.h"

#include <algorithm>
#include <cmath>

#include "dsfit/lsqsolvers.h"
#include "runtime/records/datasetstate.h"
#include "runtime/records/fitsetstate.h"

namespace zt {

lsqfactor lsqf;

void sizefactor(bool withquad)
{
    const size_t cells = factorstride * factorstride;
    if (lsqf.r.empty()) {
        lsqf.r.allocate(cells);
        lsqf.u.allocate(cells);
        for (std::vector<int>* v : {&lsqf.colat, &lsqf.posof}) v->assign(factorstride, 0);
        for (std::vector<real>* v : {&lsqf.length, &lsqf.rownorm, &lsqf.rowerror, &lsqf.rowreach, &lsqf.sums}) v->assign(factorstride, 0);
        lsqf.hatrounding.assign(static_cast<size_t>(maxfitrows) + 1, 0);
        lsqf.terms.reserve(factorstride);
        lsqf.utgsize.assign(factorstride, 0);
    }
    if (withquad && lsqf.rq.empty()) {
        lsqf.rq.allocate(cells);
        lsqf.uq.allocate(cells);
        lsqf.sumsq.assign(factorstride, 0);
    }
}

void naturalorder(int n)
{
    for (int j = 1; j <= n; ++j) lsqf.colat[static_cast<size_t>(j)] = lsqf.posof[static_cast<size_t>(j)] = j;
}

namespace {

template <class T>
std::vector<T>& sumsof();
template <>
std::vector<real>& sumsof<real>()
{
    return lsqf.sums;
}
template <>
std::vector<quad>& sumsof<quad>()
{
    return lsqf.sumsq;
}

// Each column of U solves R u = e_j by back substitution (the sums in order of k), which
// leaves R U - I within rounding of |R| |U|: a combination v^T U is then as good as R.
// Worked a row of U at a time, bottom up, so that the inner loop runs along rows.
template <class T>
void invertin()
{
    const int n = lsqf.n;
    for (int i = n; i >= 1; --i) {
        T* const ui = &Uof<T>(i, 0);
        for (int j = i + 1; j <= n; ++j) ui[j] = 0;
        for (int k = i + 1; k <= n; ++k) {
            const T r = Rof<T>(i, k);
            if (r == 0) continue;
            const T* const uk = &Uof<T>(k, 0);
            for (int j = k; j <= n; ++j) ui[j] += r * uk[j];
        }
        const T d = Rof<T>(i, i);
        for (int j = i + 1; j <= n; ++j) ui[j] = -ui[j] / d;
        ui[i] = 1 / d;
    }
}

// By position k: the length of row k of U, and the bound on how far it may lie from
// R^-1's after the back substitution, |U| |R| |U| taken along the row as |U| (|R| s).
template <class T>
void inversionbound()
{
    const int n = lsqf.n;
    std::vector<real>& s = lsqf.rownorm;
    std::vector<real>& v = lsqf.rowerror;
    std::vector<real>& rho = lsqf.rowreach;
    for (int k = 1; k <= n; ++k) {
        T t = 0;
        for (int m = k; m <= n; ++m) t += Uof<T>(k, m) * Uof<T>(k, m);
        s[static_cast<size_t>(k)] = static_cast<real>(root(t));
    }
    for (int m = 1; m <= n; ++m) {
        real t = 0;
        for (int l = m; l <= n; ++l) t += static_cast<real>(magnitude(Rof<T>(m, l))) * s[static_cast<size_t>(l)];
        rho[static_cast<size_t>(m)] = t;
    }
    for (int k = 1; k <= n; ++k) {
        real t = 0;
        for (int m = k; m <= n; ++m) t += static_cast<real>(magnitude(Uof<T>(k, m))) * rho[static_cast<size_t>(m)];
        v[static_cast<size_t>(k)] = t;
    }
}

// C = U U^T into the leading ntp x ntp block of xx, full and symmetric. Each sum runs
// along m in order; four of them are taken side by side, which changes none of their
// roundings and keeps the adder busy.
template <class T>
void covariancefromfactor()
{
    const int n = lsqf.n;
    const auto put = [](int i, int j, T s) {
        const auto c = static_cast<real>(s);
        const int ci = lsqf.colat[static_cast<size_t>(i)];
        const int cj = lsqf.colat[static_cast<size_t>(j)];
        fit.xx[fitat(ci, cj)] = c;
        fit.xx[fitat(cj, ci)] = c;
    };
    for (int i = 1; i <= n; ++i) {
        const T* const ui = &Uof<T>(i, 0);
        // C[i][j] = sum over m >= j of U[i][m] U[j][m]
        infours(i, n, [&](int j, auto width) {
            constexpr int w = decltype(width)::value;
            const T* uj[w];
            T s[w] = {};
            for (int q = 0; q < w; ++q) uj[q] = &Uof<T>(j + q, 0);
            for (int m = j; m < j + w - 1; ++m) {
                for (int q = 0; q <= m - j; ++q) s[q] += ui[m] * uj[q][m];
            }
            for (int m = j + w - 1; m <= n; ++m) {
                const T a = ui[m];
                for (int q = 0; q < w; ++q) s[q] += a * uj[q][m];
            }
            for (int q = 0; q < w; ++q) put(i, j + q, s[q]);
        });
    }
}

template <class T>
real combination(const std::vector<std::pair<int, real>>& terms)
{
    const int n = lsqf.n;
    if (terms.empty()) return 0;
    std::vector<T>& z = sumsof<T>();
    int first = n;
    for (const auto& t : terms) first = std::min(first, lsqf.posof[static_cast<size_t>(t.first)]);
    for (int m = first; m <= n; ++m) z[static_cast<size_t>(m)] = 0;
    for (const auto& [j, c] : terms) {
        const int k = lsqf.posof[static_cast<size_t>(j)];
        const T cc = c;
        const T* const uk = &Uof<T>(k, 0);
        for (int m = k; m <= n; ++m) z[static_cast<size_t>(m)] += cc * uk[m];
    }
    T s = 0;
    for (int m = first; m <= n; ++m) s += z[static_cast<size_t>(m)] * z[static_cast<size_t>(m)];
    return static_cast<real>(s);
}

// The squared length h of z = c^T U, as the sums below take it, lies from |c^T R^-1|^2 by
// what this gives. Each sum of z, with c's own rounding, errs by at most
// g sum |c_k| |U_km| (g = 2 n units of the last bit), so z by g sigma with
// sigma = sum |c_k| |row k of U|, and h by g (2 |z| sigma + g sigma^2 + h). The back
// substitution left R U = I + E with |E| <= g |R| |U|, so z lies from that of R^-1 by
// z^T E, at most dz = g |z|^T |R| s by rows (s the lengths of U's rows): the cancellation
// in z stays counted.
real lengthrounding(real g, real h, real sigma, real dz)
{
    const real length = std::sqrt(h);
    return g * (2 * length * sigma + g * sigma * sigma + h) + 2 * length * dz + dz * dz;
}

// Row i's leverage x_i^T C x_i / sd_i^2 as the squared length of z = c^T U, c = x_i / sd_i
// taken in the solve's precision (in 80 bits, c's rounding, amplified by the cancellation
// in z that nearly parallel rows cause, would be beyond the 113-bit solve's bound): the
// row of Q of the weighted rows.
template <class T>
void leverages(real unit)
{
    const int n = lsqf.n;
    std::vector<T>& z = sumsof<T>();
    const real g = 2 * n * unit;
    for (int i = 1; i <= fit.nrows; ++i) {
        const T sd = static_cast<T>(fit.rowsd[static_cast<size_t>(i)]);
        const int from = lsqrows.at[static_cast<size_t>(i - 1)], to = lsqrows.at[static_cast<size_t>(i)];
        int first = n + 1;
        for (int t = from; t < to; ++t) first = std::min(first, lsqf.posof[static_cast<size_t>(lsqrows.terms[static_cast<size_t>(t)].first)]);
        for (int m = first; m <= n; ++m) z[static_cast<size_t>(m)] = 0;
        real sigma = 0;
        for (int t = from; t < to; ++t) {
            const auto& [j, x] = lsqrows.terms[static_cast<size_t>(t)];
            const T c = static_cast<T>(x) / sd;
            const int k = lsqf.posof[static_cast<size_t>(j)];
            sigma += static_cast<real>(magnitude(c)) * lsqf.rownorm[static_cast<size_t>(k)];
            const T* const uk = &Uof<T>(k, 0);
            for (int m = k; m <= n; ++m) z[static_cast<size_t>(m)] += c * uk[m];
        }
        T s = 0;
        real reach = 0;
        for (int m = first; m <= n; ++m) {
            s += z[static_cast<size_t>(m)] * z[static_cast<size_t>(m)];
            reach += static_cast<real>(magnitude(z[static_cast<size_t>(m)])) * lsqf.rowreach[static_cast<size_t>(m)];
        }
        const auto hat = static_cast<real>(s);
        fit.hat[static_cast<size_t>(i)] = hat;
        lsqf.hatrounding[static_cast<size_t>(i)] = lengthrounding(g, hat, sigma, g * reach);
    }
}

// e = U U^T g by position, summed in S (the 113-bit factor's in 113 bits, the 80-bit
// factor's in 80: its step is judged afterwards by the bounds like any other), and the
// magnitudes of the sums.
template <class T, class S>
void inversetimes(const std::vector<quad>& g, std::vector<quad>& e, std::vector<real>& size)
{
    const int n = lsqf.n;
    std::vector<S>& z = sumsof<S>();
    std::vector<real>& za = lsqf.utgsize;
    for (int m = 1; m <= n; ++m) {
        z[static_cast<size_t>(m)] = 0;
        za[static_cast<size_t>(m)] = 0;
    }
    for (int k = 1; k <= n; ++k) {
        const quad gq = g[static_cast<size_t>(lsqf.colat[static_cast<size_t>(k)])];
        if (gq == 0) continue;
        const auto gk = static_cast<S>(gq);
        const T* const uk = &Uof<T>(k, 0);
        const real ag = static_cast<real>(magnitude(gq));
        for (int m = k; m <= n; ++m) {
            z[static_cast<size_t>(m)] += static_cast<S>(uk[m]) * gk;
            za[static_cast<size_t>(m)] += static_cast<real>(magnitude(uk[m])) * ag;
        }
    }
    for (int k = 1; k <= n; ++k) {
        const T* const uk = &Uof<T>(k, 0);
        S d = 0;
        real da = 0;
        for (int m = k; m <= n; ++m) {
            d += static_cast<S>(uk[m]) * z[static_cast<size_t>(m)];
            da += static_cast<real>(magnitude(uk[m])) * za[static_cast<size_t>(m)];
        }
        e[static_cast<size_t>(k)] = static_cast<quad>(d);
        size[static_cast<size_t>(k)] = da;
    }
}

}  // namespace

void factorinverse(const std::vector<quad>& g, std::vector<quad>& e, std::vector<real>& size)
{
    if (lsqf.inquad) inversetimes<quad, quad>(g, e, size);
    else inversetimes<real, real>(g, e, size);
}

// Each z_m is a sum of 2 m exact products of 113-bit reals whose errors, with those of
// the sums of the high parts, are summed plainly: within (4 m + 2)^2 u^2 of the sum of
// |U| |g| before its last rounding, which costs 2 u |z_m| with that of the sums' own
// bound. e = U z in plain sums errs by (n + 2) u |U| |z| and by |U| of z's error.
void factorinversefine(const std::vector<quad>& gh, const std::vector<quad>& gl, std::vector<quad>& e, std::vector<real>& rounding)
{
    const int n = lsqf.n;
    std::vector<quad>& z = lsqf.sumsq;
    std::vector<real>& dz = lsqf.utgsize;
    for (int m = 1; m <= n; ++m) {
        quad hi = 0, lo = 0;
        real size = 0;
        for (int k = 1; k <= m; ++k) {
            const auto j = static_cast<size_t>(lsqf.colat[static_cast<size_t>(k)]);
            const quad ukm = Uof<quad>(k, m);
            if (ukm == 0) continue;
            for (const quad g : {gh[j], gl[j]}) {
                quad p, pe, se;
                twoproduct(ukm, g, p, pe);
                twosum(hi, p, hi, se);
                lo += pe + se;
                size += static_cast<real>(magnitude(ukm) * magnitude(g));
            }
        }
        const quad zm = hi + lo;
        z[static_cast<size_t>(m)] = zm;
        const real terms = 4 * m + 2;
        dz[static_cast<size_t>(m)] =
            2 * quadroundoff * static_cast<real>(magnitude(zm)) + terms * terms * quadroundoff * quadroundoff * size * (1 + unitroundoff);
    }
    const real gn = (n + 2) * quadroundoff;
    for (int k = 1; k <= n; ++k) {
        const quad* const uk = &Uof<quad>(k, 0);
        quad d = 0;
        real size = 0, reach = 0;
        for (int m = k; m <= n; ++m) {
            d += uk[m] * z[static_cast<size_t>(m)];
            const real au = static_cast<real>(magnitude(uk[m]));
            size += au * static_cast<real>(magnitude(z[static_cast<size_t>(m)]));
            reach += au * dz[static_cast<size_t>(m)];
        }
        e[static_cast<size_t>(k)] = d;
        rounding[static_cast<size_t>(k)] = (gn * size + reach) * (1 + 4 * n * unitroundoff);
    }
}

real factorunit() { return lsqf.inquad ? quadroundoff : unitroundoff; }

real factorz(int k)
{
    const auto m = static_cast<size_t>(k);
    return lsqf.inquad ? static_cast<real>(magnitude(lsqf.sumsq[m])) : std::fabs(lsqf.sums[m]);
}

void invertfactor(bool inquad)
{
    lsqf.inquad = inquad;
    if (!inquad) {
        invertin<real>();
        inversionbound<real>();
        return;
    }
    invertin<quad>();
    inversionbound<quad>();
    // The 80-bit copies serve the error estimates.
    for (int i = 1; i <= lsqf.n; ++i) {
        for (int k = i; k <= lsqf.n; ++k) {
            lsqf.r[factorat(i, k)] = static_cast<real>(lsqf.rq[factorat(i, k)]);
            lsqf.u[factorat(i, k)] = static_cast<real>(lsqf.uq[factorat(i, k)]);
        }
    }
}

void fromfactor(bool inquad)
{
    invertfactor(inquad);
    if (!inquad) {
        covariancefromfactor<real>();
        leverages<real>(unitroundoff);
        return;
    }
    covariancefromfactor<quad>();
    leverages<quad>(quadroundoff);
}

real squaredcombination(const std::vector<std::pair<int, real>>& terms)
{
    return lsqf.inquad ? combination<quad>(terms) : combination<real>(terms);
}

real combinationrounding(const std::vector<std::pair<int, real>>& terms, real variance)
{
    const int n = lsqf.n;
    real sigma = 0, reach = 0;
    int first = n + 1;
    for (const auto& [j, c] : terms) {
        const int k = lsqf.posof[static_cast<size_t>(j)];
        first = std::min(first, k);
        sigma += std::fabs(c) * lsqf.rownorm[static_cast<size_t>(k)];
    }
    for (int m = first; m <= n; ++m) reach += factorz(m) * lsqf.rowreach[static_cast<size_t>(m)];
    const real g = 2 * n * factorunit();
    return lengthrounding(g, std::fabs(variance), sigma, g * reach);
}

}  // namespace zt
