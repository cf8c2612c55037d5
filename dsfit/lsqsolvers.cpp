#include "dsfit/lsqsolvers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "dsfit/lsqfactor.h"
#include "runtime/records/datasetstate.h"
#include "runtime/records/fitsetstate.h"

namespace zt {

fitresidual lsqres;
fitrowterms lsqrows;

namespace {

// Work space of a Householder QR in precision T.
template <class T>
struct qrspace {
    std::vector<T> matrix;        // 113-bit only: the rows, laid out as xx (80-bit: xx itself)
    std::vector<T> observations;  // 113-bit only: the weighted y, reflected with the rows (80-bit: yy)
    std::vector<T> reflection;    // the Householder vector, by row
    std::vector<T> left, fresh;   // by position: what is left of a column, and as last summed in full
    std::vector<T> solution;      // H by position
};

struct solverspace {
    qrspace<real> in80;
    qrspace<quad> in113;
    std::vector<int> rowat, touched;  // the rows heaviest first; the rows a reflection changes
    std::vector<real> weight;         // by row: its largest coefficient over its sd
    std::vector<quad> step;           // by position: the step of the refinement
    std::vector<real> stepsize;       // and the magnitudes it was summed from
};
solverspace space;

constexpr size_t rowslots = static_cast<size_t>(maxfitrows) + 1;

template <class T>
void sizespace(qrspace<T>& w)
{
    if (!w.reflection.empty()) return;
    w.reflection.assign(rowslots, 0);
    for (std::vector<T>* v : {&w.left, &w.fresh, &w.solution}) v->assign(factorstride, 0);
}

void gatherrows()
{
    lsqrows.at.assign(1, 0);
    lsqrows.terms.clear();
    const int n = ds.ntp;
    for (int i = 1; i <= fit.nrows; ++i) {
        const uint8_t* const bi = &fit.b[fitat(i, 0)];
        for (int j = 1; j <= n;) {
            // a row has few end-members among many: eight flags at a time pass the rest
            uint64_t eight = 0;
            if (j + 8 <= n + 1) std::memcpy(&eight, bi + j, sizeof eight);
            if (j + 8 <= n + 1 && eight == 0) {
                j += 8;
                continue;
            }
            if (bi[j] != 0 && fit.x[fitat(i, j)] != 0) lsqrows.terms.emplace_back(j, fit.x[fitat(i, j)]);
            ++j;
        }
        lsqrows.at.push_back(static_cast<int>(lsqrows.terms.size()));
    }
}

void sizeall(bool withquad)
{
    sizefactor(withquad);
    sizespace(space.in80);
    if (lsqrows.at.empty()) {
        lsqrows.at.reserve(rowslots);
        lsqrows.terms.reserve(rowslots * static_cast<size_t>(maxfitlist + 1));
    }
    if (space.rowat.empty()) {
        space.rowat.assign(static_cast<size_t>(maxfitrows), 0);
        space.touched.reserve(rowslots);
        space.weight.assign(rowslots, 0);
        space.step.assign(factorstride, 0);
        space.stepsize.assign(factorstride, 0);
        lsqres.r.assign(rowslots, 0);
        lsqres.dr.assign(rowslots, 0);
        lsqres.g.assign(factorstride, 0);
        lsqres.dg.assign(factorstride, 0);
    }
    if (withquad && lsqres.gh.empty()) {
        lsqres.gh.assign(factorstride, 0);
        lsqres.gl.assign(factorstride, 0);
        lsqres.dgfine.assign(factorstride, 0);
    }
    gatherrows();
    if (!withquad) return;
    sizespace(space.in113);
    if (space.in113.matrix.empty()) {
        space.in113.matrix.assign(rowslots * factorstride, 0);
        space.in113.observations.assign(rowslots, 0);
    }
}


template <class T>
qrspace<T>& spacefor();
template <>
qrspace<real>& spacefor<real>()
{
    return space.in80;
}
template <>
qrspace<quad>& spacefor<quad>()
{
    return space.in113;
}
template <class T>
T& A(int i, int j);
template <>
real& A<real>(int i, int j)
{
    return fit.xx[fitat(i, j)];
}
template <>
quad& A<quad>(int i, int j)
{
    return space.in113.matrix[fitat(i, j)];
}
template <class T>
std::vector<T>& observations();
template <>
std::vector<real>& observations<real>()
{
    return fit.yy;
}
template <>
std::vector<quad>& observations<quad>()
{
    return space.in113.observations;
}
// The squared length of what is left of column position j below row k.
template <class T>
T remainder(int k, int j)
{
    T t = 0;
    for (int i = k; i <= fit.nrows; ++i) t += A<T>(i, j) * A<T>(i, j);
    return t;
}

// The rows, each divided by its sd when weighted, into the solver's matrix from the
// heaviest (largest coefficient over sd) down, with the observations; lsqf.length[j] is
// the squared length of column j, and fresh holds it for the reflections.
template <class T>
void loadrows(bool weighted)
{
    const int n = lsqf.n;
    const int rows = fit.nrows;
    qrspace<T>& w = spacefor<T>();
    std::vector<T>& fresh = w.fresh;
    std::vector<T>& yy = observations<T>();
    std::vector<int>& rowat = space.rowat;
    std::vector<real>& weight = space.weight;
    for (int i = 1; i <= rows; ++i) {
        rowat[static_cast<size_t>(i - 1)] = i;
        real big = 0;
        for (int j = 1; j <= n; ++j) {
            if (fit.b[fitat(i, j)] != 0) big = std::max(big, static_cast<real>(std::abs(fit.x[fitat(i, j)])));
        }
        weight[static_cast<size_t>(i)] = weighted ? big / fit.rowsd[static_cast<size_t>(i)] : big;
    }
    std::stable_sort(rowat.begin(), rowat.begin() + rows,
                     [&](int a, int b) { return weight[static_cast<size_t>(a)] > weight[static_cast<size_t>(b)]; });
    for (int j = 1; j <= n; ++j) fresh[static_cast<size_t>(j)] = 0;
    for (int k = 1; k <= rows; ++k) {
        const int i = rowat[static_cast<size_t>(k - 1)];
        const T sd = weighted ? static_cast<T>(fit.rowsd[static_cast<size_t>(i)]) : 1;
        for (int j = 1; j <= n; ++j) {
            A<T>(k, j) = fit.b[fitat(i, j)] != 0 ? static_cast<T>(fit.x[fitat(i, j)]) / sd : 0;
            fresh[static_cast<size_t>(j)] += A<T>(k, j) * A<T>(k, j);
        }
        yy[static_cast<size_t>(k)] = static_cast<T>(fit.y[static_cast<size_t>(i)]) / sd;
    }
    naturalorder(n);
    for (int j = 1; j <= n; ++j) {
        w.left[static_cast<size_t>(j)] = fresh[static_cast<size_t>(j)];
        lsqf.length[static_cast<size_t>(j)] = static_cast<real>(fresh[static_cast<size_t>(j)]);
    }
}

// Column k to position k: the column at k or after with the most left.
template <class T>
void pivot(int k)
{
    qrspace<T>& w = spacefor<T>();
    int p = k;
    for (int j = k + 1; j <= lsqf.n; ++j) {
        if (w.left[static_cast<size_t>(j)] > w.left[static_cast<size_t>(p)]) p = j;
    }
    if (p == k) return;
    for (int i = 1; i <= fit.nrows; ++i) std::swap(A<T>(i, k), A<T>(i, p));
    std::swap(w.left[static_cast<size_t>(k)], w.left[static_cast<size_t>(p)]);
    std::swap(w.fresh[static_cast<size_t>(k)], w.fresh[static_cast<size_t>(p)]);
    std::swap(lsqf.colat[static_cast<size_t>(k)], lsqf.colat[static_cast<size_t>(p)]);
}

// The reflection v of column k from row k down, over the rows it touches, with h its
// scale (v v^T / h the reflection less I) and R[k][k] in place; false where nothing is
// left of the column.
template <class T>
bool makereflection(int k, T& h)
{
    std::vector<T>& v = spacefor<T>().reflection;
    std::vector<int>& touched = space.touched;
    touched.clear();
    T scale = 0;
    for (int i = k; i <= fit.nrows; ++i) {
        if (i != k && A<T>(i, k) == 0) continue;
        touched.push_back(i);
        scale += magnitude(A<T>(i, k));
    }
    if (scale == 0) return false;
    T s = 0;
    for (int i : touched) {
        v[static_cast<size_t>(i)] = A<T>(i, k) / scale;
        s += v[static_cast<size_t>(i)] * v[static_cast<size_t>(i)];
    }
    const T f = v[static_cast<size_t>(k)];
    const T g = f < 0 ? root(s) : -root(s);
    h = g * f - s;
    v[static_cast<size_t>(k)] = f - g;
    A<T>(k, k) = g * scale;
    return true;
}

// The reflection of step k applied to the columns after k, and what is left of each taken
// down by its new row k: taken again in full once most of it is gone.
template <class T>
void reflectcolumns(int k, T h)
{
    qrspace<T>& w = spacefor<T>();
    const T* const v = w.reflection.data();
    const int* const first = space.touched.data();
    const int* const last = first + space.touched.size();
    infours(k + 1, lsqf.n, [&](int j, auto width) {
        constexpr int c = decltype(width)::value;
        T t[c] = {};
        for (const int* i = first; i != last; ++i) {
            const T vi = v[*i];
            const T* const a = &A<T>(*i, j);
            for (int q = 0; q < c; ++q) t[q] += vi * a[q];
        }
        for (int q = 0; q < c; ++q) t[q] /= h;
        for (const int* i = first; i != last; ++i) {
            const T vi = v[*i];
            T* const a = &A<T>(*i, j);
            for (int q = 0; q < c; ++q) a[q] += t[q] * vi;
        }
        for (int q = 0; q < c; ++q) {
            const auto jq = static_cast<size_t>(j + q);
            w.left[jq] -= A<T>(k, j + q) * A<T>(k, j + q);
            if (!(w.left[jq] > static_cast<T>(1e-6L) * w.fresh[jq])) w.left[jq] = w.fresh[jq] = remainder<T>(k + 1, j + q);
        }
    });
}

// Householder QR of the rows, each divided by its sd when weighted: R in the upper triangle
// of the solver's matrix, its columns in the order of lsqf, and the observations
// reflected alike. A column with nothing left for its pivot gets R[k][k] = 0. The rows go
// in from the heaviest down, and each step takes the column with the most left: then
// every row keeps its digits relative to itself, whatever the others' weights, and a
// light row's part is never the difference of heavy numbers. R is the same in any row
// order, up to the order of its columns. A reflection changes only the rows in which its
// column is not 0 and the pivot row: the others are passed over, which changes no digit.
template <class T>
void householder(bool weighted)
{
    const int n = lsqf.n;
    const std::vector<T>& v = spacefor<T>().reflection;
    std::vector<T>& yy = observations<T>();
    loadrows<T>(weighted);
    for (int k = 1; k <= n; ++k) {
        pivot<T>(k);
        T h = 0;
        if (!makereflection<T>(k, h)) continue;
        reflectcolumns<T>(k, h);
        T t = 0;
        for (int i : space.touched) t += v[static_cast<size_t>(i)] * yy[static_cast<size_t>(i)];
        for (int i : space.touched) yy[static_cast<size_t>(i)] += (t / h) * v[static_cast<size_t>(i)];
    }
    for (int k = 1; k <= n; ++k) lsqf.posof[static_cast<size_t>(lsqf.colat[static_cast<size_t>(k)])] = k;
    for (int i = 1; i <= n; ++i) {
        for (int k = i; k <= n; ++k) Rof<T>(i, k) = A<T>(i, k);
    }
}

// Whether every pivot keeps more than 1/cap of its column's length (a within the cap):
// checked before anything is divided by a pivot.
template <class T>
bool pivotswithincap(real cap)
{
    for (int k = 1; k <= lsqf.n; ++k) {
        const real s = std::sqrt(lsqf.length[static_cast<size_t>(lsqf.colat[static_cast<size_t>(k)])]);
        if (!(static_cast<real>(magnitude(Rof<T>(k, k))) * cap > s)) return false;
    }
    return true;
}

template <class T>
bool qrsolve(real cap)
{
    const int n = lsqf.n;
    const int rows = fit.nrows;
    householder<T>(true);
    if (!pivotswithincap<T>(cap)) return false;
    const std::vector<T>& yy = observations<T>();
    std::vector<T>& z = spacefor<T>().solution;
    for (int i = n; i >= 1; --i) {
        T s = yy[static_cast<size_t>(i)];
        for (int j = i + 1; j <= n; ++j) s -= z[static_cast<size_t>(j)] * Rof<T>(i, j);
        z[static_cast<size_t>(i)] = s / Rof<T>(i, i);
    }
    for (int k = 1; k <= n; ++k)
        fit.theta[static_cast<size_t>(lsqf.colat[static_cast<size_t>(k)])] = static_cast<real>(z[static_cast<size_t>(k)]);
    T ss = 0;
    for (int i = n + 1; i <= rows; ++i) ss += yy[static_cast<size_t>(i)] * yy[static_cast<size_t>(i)];
    fit.sigfitsq = static_cast<real>(rows > n ? ss / (rows - n) : ss);
    return true;
}

}  // namespace

bool qr80(real cap)
{
    lsqf.n = ds.ntp;
    sizeall(false);
    return qrsolve<real>(cap);
}

bool qr113(real cap)
{
    lsqf.n = ds.ntp;
    sizeall(true);
    return qrsolve<quad>(cap);
}

bool qrfactor113(real cap)
{
    lsqf.n = ds.ntp;
    sizeall(true);
    householder<quad>(true);
    return pivotswithincap<quad>(cap);
}

void unweightedqr113()
{
    lsqf.n = ds.ntp;
    sizeall(true);
    householder<quad>(false);
}

namespace {

real& XX(int i, int j) { return fit.xx[fitat(i, j)]; }

// The normal equations N = A^T A and A^T b in xx and yy, from each row's own terms, each
// sum taken over the rows in order: a row adds only where it has both end-members.
void normalequations()
{
    const int n = lsqf.n;
    for (int j = 1; j <= n; ++j) {
        std::fill(&XX(j, j), &XX(j, n) + 1, real{0});
        fit.yy[static_cast<size_t>(j)] = 0;
    }
    for (int i = 1; i <= fit.nrows; ++i) {
        const real sd = fit.rowsd[static_cast<size_t>(i)];
        const real w = sd * sd;
        const real y = fit.y[static_cast<size_t>(i)];
        const int from = lsqrows.at[static_cast<size_t>(i - 1)], to = lsqrows.at[static_cast<size_t>(i)];
        for (int t = from; t < to; ++t) {
            const auto [j, xj] = lsqrows.terms[static_cast<size_t>(t)];
            fit.yy[static_cast<size_t>(j)] += xj * y / w;
            for (int t2 = t; t2 < to; ++t2) {
                const auto [l, xl] = lsqrows.terms[static_cast<size_t>(t2)];
                XX(std::min(j, l), std::max(j, l)) += xj * xl / w;
            }
        }
    }
    for (int j = 1; j <= n; ++j) {
        for (int l = j + 1; l <= n; ++l) XX(l, j) = XX(j, l);
    }
}

// Row i of L over row i of N, left of the diagonal: L[i][j] = (N[i][j] - sum over k < j
// of L[i][k] L[j][k]) / L[j][j], each sum along k in order.
void factorrow(int i)
{
    real* const li = &XX(i, 0);
    infours(1, i - 1, [&](int j, auto width) {
        constexpr int c = decltype(width)::value;
        const real* lj[c];
        real s[c];
        for (int q = 0; q < c; ++q) {
            lj[q] = &XX(j + q, 0);
            s[q] = li[j + q];
        }
        for (int k = 1; k < j; ++k) {
            const real a = li[k];
            for (int q = 0; q < c; ++q) s[q] -= a * lj[q][k];
        }
        for (int q = 0; q < c; ++q) {
            for (int k = j; k < j + q; ++k) s[q] -= li[k] * lj[q][k];
            li[j + q] = s[q] / lj[q][j + q];
        }
    });
}

// theta from L L^T theta = yy, and sigfitsq from its residual.
void choleskysolve()
{
    const int n = lsqf.n;
    const int rows = fit.nrows;
    std::vector<real>& z = space.in80.solution;
    for (int i = 1; i <= n; ++i) {
        real s = fit.yy[static_cast<size_t>(i)];
        for (int k = 1; k < i; ++k) s -= XX(i, k) * z[static_cast<size_t>(k)];
        z[static_cast<size_t>(i)] = s / XX(i, i);
    }
    for (int i = n; i >= 1; --i) {
        real s = z[static_cast<size_t>(i)];
        for (int k = i + 1; k <= n; ++k) s -= fit.theta[static_cast<size_t>(k)] * XX(k, i);
        fit.theta[static_cast<size_t>(i)] = s / XX(i, i);
    }
    real ss = 0;
    for (int i = 1; i <= rows; ++i) {
        real r = fit.y[static_cast<size_t>(i)];
        for (int j = 1; j <= n; ++j) {
            if (fit.b[fitat(i, j)] != 0) r -= fit.x[fitat(i, j)] * fit.theta[static_cast<size_t>(j)];
        }
        r /= fit.rowsd[static_cast<size_t>(i)];
        ss += r * r;
    }
    fit.sigfitsq = rows > n ? ss / (rows - n) : ss;
}

}  // namespace

// The normal equations N and their Cholesky factor L (R = L^T) in xx. A pivot is the
// diagonal less what the earlier columns explain, their ratio at most a^2: one below
// 1/cap of it shows a^2 > cap before its square root is taken.
bool cholesky80(real cap)
{
    const int n = ds.ntp;
    lsqf.n = n;
    sizeall(false);
    normalequations();
    naturalorder(n);
    for (int i = 1; i <= n; ++i) lsqf.length[static_cast<size_t>(i)] = XX(i, i);
    for (int i = 1; i <= n; ++i) {
        factorrow(i);
        real d = XX(i, i);
        for (int k = 1; k < i; ++k) d -= XX(i, k) * XX(i, k);
        if (!(d * cap > lsqf.length[static_cast<size_t>(i)])) return false;
        XX(i, i) = std::sqrt(d);
    }
    choleskysolve();
    for (int i = 1; i <= n; ++i) {
        for (int k = i; k <= n; ++k) lsqf.r[factorat(i, k)] = XX(k, i);
    }
    return true;
}

namespace {

// g = A^T r as gh + gl in two 113-bit reals, from each row's t = r / sd: the products
// x t and the sums of their high parts are taken without error, the errors summed in gl
// by plain sums, 2 m of them (m the rows) each at most (m + 1) u of the sum of |x t|,
// which gl's sums miss by at most (2 m + 1) u of theirs: within 4 (m + 2)^2 u^2 of the
// sum of |x t|. t's own two roundings move r along its row by two units of its last
// bit, which dr's twenty hold.
void finegradient()
{
    const int n = lsqf.n;
    const int rows = fit.nrows;
    std::vector<quad>& gh = lsqres.gh;
    std::vector<quad>& gl = lsqres.gl;
    std::vector<real>& dg = lsqres.dgfine;
    for (int j = 1; j <= n; ++j) {
        gh[static_cast<size_t>(j)] = 0;
        gl[static_cast<size_t>(j)] = 0;
        dg[static_cast<size_t>(j)] = 0;
    }
    for (int i = 1; i <= rows; ++i) {
        const auto ii = static_cast<size_t>(i);
        const real sd = fit.rowsd[ii];
        // r again in 113 bits, as residualat took it
        quad s = fit.y[ii];
        for (int t = lsqrows.at[ii - 1]; t < lsqrows.at[ii]; ++t) {
            const auto& [j, x] = lsqrows.terms[static_cast<size_t>(t)];
            s -= static_cast<quad>(x) * static_cast<quad>(fit.theta[static_cast<size_t>(j)]);
        }
        const quad tr = (s / static_cast<quad>(sd)) / static_cast<quad>(sd);
        const real at = static_cast<real>(magnitude(tr));
        for (int t = lsqrows.at[ii - 1]; t < lsqrows.at[ii]; ++t) {
            const auto& [j, x] = lsqrows.terms[static_cast<size_t>(t)];
            const auto jj = static_cast<size_t>(j);
            quad p, pe, se;
            twoproduct(static_cast<quad>(x), tr, p, pe);
            twosum(gh[jj], p, gh[jj], se);
            gl[jj] += pe + se;
            dg[jj] += std::fabs(x) * at;
        }
    }
    const real m = rows + 2;
    for (int j = 1; j <= n; ++j) dg[static_cast<size_t>(j)] *= 4 * m * m * quadroundoff * quadroundoff;
}

// The residual at theta in 113-bit reals. A row's sum of a few exact products errs by a
// few units of the last bit of its largest terms, its division by sd by one of its own
// (dr); A^T r adds a unit of each of its terms for every row it sums (dg).
void residualat()
{
    const int n = lsqf.n;
    const int rows = fit.nrows;
    std::vector<quad>& g = lsqres.g;
    for (int j = 1; j <= n; ++j) {
        g[static_cast<size_t>(j)] = 0;
        lsqres.dg[static_cast<size_t>(j)] = 0;
    }
    quad ss = 0;
    real dss = 0;
    const real perterm = (rows + 4) * quadroundoff;
    for (int i = 1; i <= rows; ++i) {
        const auto ii = static_cast<size_t>(i);
        const real sd = fit.rowsd[ii];
        const real y = fit.y[ii];
        quad s = y;
        real size = std::fabs(y);
        for (int t = lsqrows.at[ii - 1]; t < lsqrows.at[ii]; ++t) {
            const auto& [j, x] = lsqrows.terms[static_cast<size_t>(t)];
            s -= static_cast<quad>(x) * static_cast<quad>(fit.theta[static_cast<size_t>(j)]);
            size += std::fabs(x) * std::fabs(fit.theta[static_cast<size_t>(j)]);
        }
        const quad r = s / static_cast<quad>(sd);
        const real ar = static_cast<real>(magnitude(r));
        const real dr = 20 * quadroundoff * (size / sd + ar);
        lsqres.r[ii] = static_cast<real>(r);
        lsqres.dr[ii] = dr;
        ss += r * r;
        dss += 2 * ar * dr + dr * dr;
        for (int t = lsqrows.at[ii - 1]; t < lsqrows.at[ii]; ++t) {
            const auto& [j, x] = lsqrows.terms[static_cast<size_t>(t)];
            const quad a = static_cast<quad>(x) / static_cast<quad>(sd);
            g[static_cast<size_t>(j)] += a * r;
            lsqres.dg[static_cast<size_t>(j)] += static_cast<real>(magnitude(a)) * perterm * ar;
        }
    }
    lsqres.ss = static_cast<real>(ss);
    lsqres.dss = dss + (rows + 4) * quadroundoff * lsqres.ss + unitroundoff * lsqres.ss;
    if (lsqf.inquad) finegradient();
}

}  // namespace

void refinesolution()
{
    const int n = lsqf.n;
    const int rows = fit.nrows;
    residualat();
    factorinverse(lsqres.g, space.step, space.stepsize);
    for (int k = 1; k <= n; ++k) {
        real& h = fit.theta[static_cast<size_t>(lsqf.colat[static_cast<size_t>(k)])];
        h = static_cast<real>(static_cast<quad>(h) + space.step[static_cast<size_t>(k)]);
    }
    residualat();
    if (rows > n) fit.sigfitsq = lsqres.ss / (rows - n);
}

}  // namespace zt
