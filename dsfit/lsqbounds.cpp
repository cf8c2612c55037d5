#include "dsfit/lsqbounds.h"

#include <algorithm>
#include <cmath>

#include "dsfit/fitformat.h"
#include "dsfit/lsq.h"
#include "dsfit/lsqarith.h"
#include "dsfit/lsqfactor.h"
#include "dsfit/lsqsolvers.h"
#include "runtime/records/datasetstate.h"
#include "runtime/records/fitsetstate.h"

namespace zt {

fitbounds lsqb;

namespace {

// The first-order estimates of the solver's rounding of the rows and of the factor's
// inversion are taken this many times over.
constexpr real errormargin = 4;

real& XX(int i, int j) { return fit.xx[fitat(i, j)]; }

// The bound of a covariance c of columns of parts (a, b, v, s, d) j and k grows with
// every part, so that the largest parts give a bound above every covariance's.
struct columnparts {
    real a, b, v, s, d;
};

// Its terms that do not hold c.
numberbound covarianceparts(const columnparts& j, const columnparts& k)
{
    const fitbounds& f = lsqb;
    const real n = lsqf.n;
    const real inverse = n * (j.v * k.s + j.s * k.v + j.s * k.s);
    return {f.factor * errormargin * f.u * (j.a * k.b + j.b * k.a + inverse), f.factor * j.d * k.d, 0};
}

columnparts partsof(int j)
{
    const fitbounds& f = lsqb;
    const auto jj = static_cast<size_t>(j);
    return {f.a[jj], f.b[jj], f.v[jj], f.s[jj], f.d[jj]};
}

// The cover's terms that do not hold the covariance, from the largest parts of any column
// (a part that is not a number stays so in the largest).
void coverparts()
{
    columnparts largest{0, 0, 0, 0, 0};
    for (int j = 1; j <= lsqf.n; ++j) {
        const columnparts c = partsof(j);
        for (auto part : {&columnparts::a, &columnparts::b, &columnparts::v, &columnparts::s, &columnparts::d})
            if (std::isnan(c.*part) || c.*part > largest.*part) largest.*part = c.*part;
    }
    lsqb.coverbase = covarianceparts(largest, largest);
}

void sizebounds()
{
    fitbounds& f = lsqb;
    if (!f.a.empty()) return;
    for (std::vector<real>* v :
         {&f.a, &f.b, &f.v, &f.s, &f.d, &f.columnnorm, &f.hsolver, &f.hrows, &f.residualreach, &f.step, &f.stepsize, &f.steprounding,
          &f.stepmagnitude, &f.stepz, &f.normalshift, &f.reach1, &f.reach2, &f.reach3, &f.shift, &f.dgtwice, &f.cshift, &f.cdg, &f.p, &f.q, &f.m})
        v->assign(factorstride, 0);
    const size_t rowslots = static_cast<size_t>(maxfitrows) + 1;
    for (std::vector<real>* v : {&f.hatsolver, &f.hatrows, &f.hatreach, &f.wdw}) v->assign(rowslots, 0);
    f.stepq.assign(factorstride, 0);
}

// Row by row: x^T C and, for Cholesky, |x|^T |C| (the rows of C, by symmetry), and from
// them the rows' own parts of H and C (and Cholesky's sums of N, below); returns the rows'
// own part of the residual sum of squares.
//
// The rows' own rounding dy and ds (of y and of sd, whose relative change moves w by
// twice as much) moves H_j by sum of w |p_j| (dy + 2 |r| ds / sd), C_jk by
// sum of w |p_j| |p_k| 2 ds / sd <= d_j d_k, d_j^2 = sum of w p_j^2 2 ds / sd, and the
// sum of squares by sum of w (2 |r| dy + r^2 2 ds / sd).
real rowparts(bool bycholeski)
{
    const int n = lsqf.n;
    const int rows = fit.nrows;
    fitbounds& f = lsqb;
    real* const pp = f.p.data();
    real* const qq = f.q.data();
    real ownsquares = 0;
    for (int i = 1; i <= rows; ++i) {
        const real sd = fit.rowsd[static_cast<size_t>(i)];
        const real w = 1 / (sd * sd);
        const real rw = lsqres.r[static_cast<size_t>(i)];  // the residual over sd
        std::fill(pp + 1, pp + n + 1, real{0});
        if (bycholeski) std::fill(qq + 1, qq + n + 1, real{0});
        for (int t = lsqrows.at[static_cast<size_t>(i - 1)]; t < lsqrows.at[static_cast<size_t>(i)]; ++t) {
            const auto& [l, x] = lsqrows.terms[static_cast<size_t>(t)];
            const real ax = std::fabs(x);
            const real* const c = &XX(l, 0);
            if (bycholeski) {
                for (int k = 1; k <= n; ++k) qq[k] += ax * std::fabs(c[k]);
            }
            for (int k = 1; k <= n; ++k) pp[k] += x * c[k];
        }
        const real dy = rowrounding(i);
        const real dw = 2 * rowsdrounding(i);  // relative
        f.wdw[static_cast<size_t>(i)] = w * dw;
        ownsquares += 2 * std::fabs(rw) * dy / sd + rw * rw * dw;
        const real wown = w * (dy + std::fabs(rw) * sd * dw);
        real reach = 0;
        const real dr = lsqres.dr[static_cast<size_t>(i)] / sd;
        for (int j = 1; j <= n; ++j) {
            const real pj = std::fabs(pp[j]);
            if (bycholeski) f.a[static_cast<size_t>(j)] += w * qq[j] * qq[j];
            f.hrows[static_cast<size_t>(j)] += pj * wown;
            f.d[static_cast<size_t>(j)] += w * pj * pj * dw;
            f.residualreach[static_cast<size_t>(j)] += pj * dr;
            reach += f.columnnorm[static_cast<size_t>(j)] * pj;
        }
        f.hatreach[static_cast<size_t>(i)] = reach / sd;
    }
    return ownsquares;
}

// QR gives the exact R of rows A + dA, each column of dA within e u of the length of
// the column of A: C moves by C (dA^T A + A^T dA) C, whose entry jk is at most
// |dA C e_j| |A C e_k| + |A C e_j| |dA C e_k| <= t_j s_k + s_j t_k, with |A C e_k| = s_k =
// sqrt(C_kk) and t_j = sum over l of |A_l| |C_lj|. (A bound by rows of A would be
// tighter, but the reflections pass rounding between rows that share no end-member
// through their pivot rows.)
void qrparts()
{
    const int n = lsqf.n;
    for (int j = 1; j <= n; ++j) {
        const real* const c = &XX(j, 0);
        real t = 0;
        for (int l = 1; l <= n; ++l) t += lsqb.columnnorm[static_cast<size_t>(l)] * std::fabs(c[l]);
        lsqb.a[static_cast<size_t>(j)] = t;
    }
}

// The normal equations are not rows changed a little. Each of their sums is rounded
// against its terms, u |X|^T W |X|, and the factor L holds N + dN with |dN| up to
// u |L| |L|^T, the light rows' part of N being lost against the heavy. dC = C dN C; with
// q = |x|^T |C| for each row and M = |C| |L|, dC_jk <= sum of w q_j q_k + sum over t of
// M_jt M_kt <= g_j g_k, g_j^2 = sum of w q_j^2 + sum over t of M_jt^2. These grow as a^2,
// but only among the end-members that the rows couple. M is taken a column t at a time:
// a row of C for each entry of L that is not 0, which the rows of end-members of their
// own leave few.
void factorparts()
{
    const int n = lsqf.n;
    fitbounds& f = lsqb;
    real* const mt = f.m.data();
    for (int t = 1; t <= n; ++t) {
        std::fill(mt + 1, mt + n + 1, real{0});
        const real* const lt = &lsqf.r[factorat(t, 0)];  // row t of R: column t of L
        for (int l = t; l <= n; ++l) {
            const real lv = std::fabs(lt[l]);
            if (lv == 0) continue;
            const real* const c = &XX(l, 0);
            for (int j = 1; j <= n; ++j) mt[j] += std::fabs(c[j]) * lv;
        }
        for (int j = 1; j <= n; ++j) f.a[static_cast<size_t>(j)] += mt[j] * mt[j];
    }
}

// |T| x for an upper triangle T held by position (transposed: |T|^T x), into out.
template <class T>
void triangletimes(const trianglecells<T>& t, bool transposed, const real* x, real* out)
{
    const int n = lsqf.n;
    std::fill(out + 1, out + n + 1, real{0});
    for (int i = 1; i <= n; ++i) {
        const T* const ti = &t[factorat(i, 0)];
        if (transposed) {
            for (int k = i; k <= n; ++k) out[k] += static_cast<real>(magnitude(ti[k])) * x[i];
        } else {
            real sum = 0;
            for (int k = i; k <= n; ++k) sum += static_cast<real>(magnitude(ti[k])) * x[k];
            out[i] = sum;
        }
    }
}

// |C| x and |C| y, by column, in one pass over C.
void covariancetimes(const real* x, const real* y, real* cx, real* cy)
{
    const int n = lsqf.n;
    for (int j = 1; j <= n; ++j) {
        const real* const cj = &XX(j, 0);
        real sx = 0, sy = 0;
        for (int l = 1; l <= n; ++l) {
            const real c = std::fabs(cj[l]);
            sx += c * x[l];
            sy += c * y[l];
        }
        cx[j] = sx;
        cy[j] = sy;
    }
}

// H as it stands lies from the exact fit H* by exactly C g, g = A^T (b - A H) its
// residual's part in the normal equations (lsqres, to 113 bits): a bound that holds
// whatever the solve, its conditioning included. The residual's own rounding dr reaches
// H as C A^T dr, sum over rows of |C a_i| dr_i (residualreach), that of the sums of g as
// |C| dg. C g is taken as e = U U^T g (factorinverse, through z = U^T g; after a 113-bit
// solve from g in two 113-bit reals and z summed without error, since a tight row's large
// g, rounded by column, would reach a loose combination through its variance). The back
// substitution left U = X (I + E), X = R^-1, |E| <= g |R| |U|, so that U U^T g lies from
// X X^T g by X (E + E^T) X^T g, within g (|U| |R| |U| + |U| |U|^T |R|^T) |z|: the small z,
// with its cancellation, goes into the bound, never g against the bound of C. X X^T is
// the exact inverse of N' = R^T R, which the solve's rounding left some dN from
// N = A^T A: C g lies from X X^T g by C dN e. QR gives R of rows A + dA, each column of
// dA within e u of its length: C dN e = C A^T (dA e) + C dA^T (A e), the first within
// sqrt(C_jj) |dA e| (the rows of C A^T are that long), the second within
// e u |A e| sum over l of |C_jl| |A_l|; no |C| multiplies the step of a loose
// combination the rows do not see. Cholesky gives a factor of N within
// e u (|A|^T |A| + |R|^T |R|): C dN e within |C| |dN| |e|. |C| and X are the computed ones
// taken twice over, their own errors being far below them.
//
// Here e = U U^T g is in stepq (its sums' bound in stepsize), dg bounds the sums of g and
// reach the residual's rounding through C A^T. Where corrected, H lies from H* by
// firststep + C g, g being what is left of the normal equations at H + firststep: e
// estimates C g alone, and the terms above take the size of that second step.
void stepparts(bool bycholeski, bool fine, const std::vector<real>& dgof, const std::vector<real>& reachof, bool corrected)
{
    const int n = lsqf.n;
    const int rows = fit.nrows;
    fitbounds& f = lsqb;
    const std::vector<quad>& eq = f.stepq;
    real* const e = f.step.data();  // by position
    real* const rounding = f.steprounding.data();
    real* const az = f.stepz.data();
    for (int k = 1; k <= n; ++k) {
        e[k] = static_cast<real>(eq[static_cast<size_t>(k)]);
        const real sums = fine ? f.stepsize[static_cast<size_t>(k)] : 4 * (n + 2) * factorunit() * f.stepsize[static_cast<size_t>(k)];
        rounding[k] = sums + unitroundoff * std::fabs(e[k]);
        az[k] = factorz(k);
    }
    real* const ae = f.stepmagnitude.data();
    real* const dn = f.normalshift.data();
    for (int k = 1; k <= n; ++k) ae[k] = std::fabs(e[k]);
    std::fill(dn + 1, dn + n + 1, real{0});
    real* const t1 = f.reach1.data();
    real* const t2 = f.reach2.data();
    real* const t3 = f.reach3.data();
    // what the inversion costs, by position
    const real g = 2 * (n + 2) * f.u;
    triangletimes(lsqf.u, false, az, t1);  // |U| |z|
    triangletimes(lsqf.r, false, t1, t2);  // |R| |U| |z|
    triangletimes(lsqf.u, false, t2, t1);  // |U| |R| |U| |z|
    triangletimes(lsqf.r, true, az, t2);   // |R|^T |z|
    triangletimes(lsqf.u, true, t2, t3);   // |U|^T |R|^T |z|
    triangletimes(lsqf.u, false, t3, t2);  // |U| |U|^T |R|^T |z|
    for (int k = 1; k <= n; ++k) t3[k] = g * (t1[k] + t2[k]);
    real* const shift = f.shift.data();
    real* const dg = f.dgtwice.data();
    if (bycholeski) {
        for (int i = 1; i <= rows; ++i) {
            const auto ii = static_cast<size_t>(i);
            const real sd = fit.rowsd[ii];
            real sum = 0;
            for (int t = lsqrows.at[ii - 1]; t < lsqrows.at[ii]; ++t) {
                const auto& [j, x] = lsqrows.terms[static_cast<size_t>(t)];
                sum += std::fabs(x) / sd * ae[lsqf.posof[static_cast<size_t>(j)]];
            }
            if (sum == 0) continue;
            for (int t = lsqrows.at[ii - 1]; t < lsqrows.at[ii]; ++t) {
                const auto& [j, x] = lsqrows.terms[static_cast<size_t>(t)];
                dn[lsqf.posof[static_cast<size_t>(j)]] += std::fabs(x) / sd * sum;
            }
        }
        triangletimes(lsqf.r, false, ae, t1);  // |R| |e|
        triangletimes(lsqf.r, true, t1, t2);   // |R|^T |R| |e|
        for (int k = 1; k <= n; ++k) dn[k] = errormargin * f.u * (dn[k] + t2[k]);
        for (int k = 1; k <= n; ++k) shift[lsqf.colat[static_cast<size_t>(k)]] = 2 * dn[k];
    } else {
        for (int j = 1; j <= n; ++j) shift[j] = 0;
    }
    for (int j = 1; j <= n; ++j) dg[j] = 2 * dgof[static_cast<size_t>(j)];
    covariancetimes(shift, dg, f.cshift.data(), f.cdg.data());
    real qrpart = 0, reach = 0, across = 0;
    if (!bycholeski) {
        // sum of |A_l| |e_l|, and |A e| with the rounding of its sums
        for (int k = 1; k <= n; ++k) reach += f.columnnorm[static_cast<size_t>(lsqf.colat[static_cast<size_t>(k)])] * ae[k];
        for (int i = 1; i <= rows; ++i) {
            const auto ii = static_cast<size_t>(i);
            real sum = 0, size = 0;
            for (int t = lsqrows.at[ii - 1]; t < lsqrows.at[ii]; ++t) {
                const auto& [j, x] = lsqrows.terms[static_cast<size_t>(t)];
                const real v = x * e[lsqf.posof[static_cast<size_t>(j)]];
                sum += v;
                size += std::fabs(v);
            }
            const real a = (std::fabs(sum) + (lsqrows.at[ii] - lsqrows.at[ii - 1] + 2) * unitroundoff * size) / fit.rowsd[ii];
            across += a * a;
        }
        across = std::sqrt(across) * (1 + 8 * unitroundoff);
        qrpart = 2 * errormargin * f.u;
    }
    for (int k = 1; k <= n; ++k) {
        const auto j = static_cast<size_t>(lsqf.colat[static_cast<size_t>(k)]);
        const real qr = qrpart * (f.s[j] * reach + across * f.a[j]);
        real rest = rounding[k] + t3[k] + qr + f.cshift[j] + f.cdg[j] + 2 * reachof[j];
        if (corrected) {
            // the whole step, summed in 113 bits and read in 80
            e[k] = static_cast<real>(f.firststep[static_cast<size_t>(k)] + eq[static_cast<size_t>(k)]);
            rest += 2 * unitroundoff * std::fabs(e[k]);
        }
        f.hsolver[j] = std::fabs(e[k]) + rest;
    }
}

void enthalpyparts(bool bycholeski)
{
    fitbounds& f = lsqb;
    // After the 113-bit solve, g and z = U^T g are taken without the roundings by column
    // that a tight row's large g would pass to the loose combinations' variances.
    const bool fine = lsqf.inquad;
    if (fine) factorinversefine(lsqres.gh, lsqres.gl, f.stepq, f.stepsize);
    else factorinverse(lsqres.g, f.stepq, f.stepsize);
    stepparts(bycholeski, fine, fine ? lsqres.dgfine : lsqres.dg, f.residualreach, false);
}

// sigfit^2 comes from the residual at H as it stands, whose sum of squares exceeds that
// of the exact fit by |A (H - H*)|^2 alone (H* its minimum): the solve's error in H
// reaches it only squared. |A (H - H*)| is at most |A e| and sum |A_j| (the bound of H_j
// less |e_j|).
void sigfitparts(real ownsquares)
{
    const int n = lsqf.n;
    const int rows = fit.nrows;
    fitbounds& f = lsqb;
    real amp = 0;
    for (int i = 1; i <= rows; ++i) {
        const auto ii = static_cast<size_t>(i);
        real sum = 0;
        for (int t = lsqrows.at[ii - 1]; t < lsqrows.at[ii]; ++t) {
            const auto& [j, x] = lsqrows.terms[static_cast<size_t>(t)];
            sum += x * f.step[static_cast<size_t>(lsqf.posof[static_cast<size_t>(j)])];
        }
        sum /= fit.rowsd[ii];
        amp += sum * sum;
    }
    amp = std::sqrt(amp);
    for (int k = 1; k <= n; ++k) {
        const auto j = static_cast<size_t>(lsqf.colat[static_cast<size_t>(k)]);
        amp += f.columnnorm[j] * (f.hsolver[j] - std::fabs(f.step[static_cast<size_t>(k)]));
    }
    amp *= 1 + 8 * unitroundoff;
    const real dsolver = amp * amp + lsqres.dss;
    const real dof = rows > n ? rows - n : 1;
    f.factor = rows > n ? fit.sigfitsq : 1;
    f.dfactorsolver = rows > n ? dsolver / dof : 0;
    f.dfactorrows = rows > n ? ownsquares / dof : 0;
    const real sigfit = std::sqrt(fit.sigfitsq);
    if (rows <= n) {
        // As many rows as enthalpies: the exact fit leaves no residual, and the sum of
        // squares as the solver gives it is off by itself.
        f.sigfit = {sigfit, 0, 0};
        return;
    }
    const real ss = fit.sigfitsq * dof;
    // sqrt(ss + d) - sqrt(ss) is at most sqrt(d) and d / (2 sqrt(ss))
    auto dsigfit = [&](real d) { return std::min(std::sqrt(d / dof), ss > 0 ? d / (2 * std::sqrt(ss * dof)) : d); };
    f.sigfit = {dsigfit(dsolver), dsigfit(ownsquares), 2 * unitroundoff * sigfit};
}

// The first bound's inversion and QR terms grow with the product of the largest variance
// and the heaviest column, times the step: with sds 1e23 apart they pass H's decimals
// where the step itself may lie far below them. The rows' residual beyond the first step,
// s = r - A e (e as summed, in stepq), holds what that step missed, exactly (for any e):
// H* = H + e + C A^T s. s and A^T s are summed in paired 113-bit reals, so that their
// rounding, through C A^T, is within sqrt(C_jj) |ds| (C A^T has rows that long). The
// second step C A^T s is the first one's error, and the terms of its bound shrink with it.
void secondstep()
{
    const int n = lsqf.n;
    const int rows = fit.nrows;
    fitbounds& f = lsqb;
    if (f.firststep.empty()) {
        for (std::vector<quad>* v : {&f.firststep, &f.sh, &f.sl}) v->resize(factorstride);
        for (std::vector<real>* v : {&f.ds, &f.sreach}) v->resize(factorstride);
    }
    for (int k = 1; k <= n; ++k) f.firststep[static_cast<size_t>(k)] = f.stepq[static_cast<size_t>(k)];
    for (int j = 1; j <= n; ++j) {
        f.sh[static_cast<size_t>(j)] = 0;
        f.sl[static_cast<size_t>(j)] = 0;
        f.ds[static_cast<size_t>(j)] = 0;
    }
    real dsquares = 0;
    for (int i = 1; i <= rows; ++i) {
        const auto ii = static_cast<size_t>(i);
        const int from = lsqrows.at[ii - 1], to = lsqrows.at[ii];
        // y - x^T H - x^T e: 2 m + 1 terms, each product and sum of the high parts exact
        quad hi = fit.y[ii], lo = 0;
        real size = std::fabs(fit.y[ii]);
        for (int t = from; t < to; ++t) {
            const auto& [j, x] = lsqrows.terms[static_cast<size_t>(t)];
            const quad h = fit.theta[static_cast<size_t>(j)];
            const quad e = f.firststep[static_cast<size_t>(lsqf.posof[static_cast<size_t>(j)])];
            for (const quad v : {h, e}) {
                quad pr, pe, se;
                twoproduct(-static_cast<quad>(x), v, pr, pe);
                twosum(hi, pr, hi, se);
                lo += pe + se;
                size += static_cast<real>(magnitude(pr));
            }
        }
        const real sd = fit.rowsd[ii];
        const quad sq = (hi + lo) / static_cast<quad>(sd);
        const quad tr = sq / static_cast<quad>(sd);
        // the plain sum of the 4 m + 2 low parts, and three roundings of s (the sum, /sd twice)
        const real terms = 4 * (to - from) + 6;
        const real ds = (terms * terms * quadroundoff * quadroundoff * size / sd + 3 * quadroundoff * static_cast<real>(magnitude(sq))) *
                        (1 + unitroundoff);
        dsquares += ds * ds;
        const real at = static_cast<real>(magnitude(tr));
        for (int t = from; t < to; ++t) {
            const auto& [j, x] = lsqrows.terms[static_cast<size_t>(t)];
            const auto jj = static_cast<size_t>(j);
            quad pr, pe, se;
            twoproduct(static_cast<quad>(x), tr, pr, pe);
            twosum(f.sh[jj], pr, f.sh[jj], se);
            f.sl[jj] += pe + se;
            f.ds[jj] += std::fabs(x) * at;
        }
    }
    const real m = rows + 2;
    const real dsnorm = std::sqrt(dsquares) * (1 + 4 * unitroundoff);
    for (int j = 1; j <= n; ++j) {
        const auto jj = static_cast<size_t>(j);
        f.ds[jj] *= 4 * m * m * quadroundoff * quadroundoff;
        f.sreach[jj] = f.s[jj] * dsnorm;
    }
    factorinversefine(f.sh, f.sl, f.stepq, f.stepsize);
    stepparts(f.bycholeski, true, f.ds, f.sreach, true);
    sigfitparts(f.ownsquares);
    coverparts();
}

// A direction's h = alpha^T C alpha (a leverage, the variance of a combination of
// enthalpies), p = C alpha, moved by the solve. QR gives the exact R of rows A + dA, each
// column of dA within e u of that of A: h moves by 2 (A p)^T (dA p), |A p| = sqrt(h) and
// |dA p| <= e u sum over l of |A_l| |p_l|, the reach r. Cholesky's factor holds N + dN,
// dN within e u (|A|^T |A| + |L| |L|^T): h moves by p^T dN p <= 2 e u r^2 (a row of L is
// as long as the column of A). The cancellation in p, which the covariances' own bounds
// do not see, stays counted.
real directionsolve(real h, real reach, real u, bool bycholeski)
{
    const real r = errormargin * u * reach;
    return bycholeski ? 2 * r * reach : 2 * std::sqrt(h) * r + r * r;
}

// The leverage of row i, alpha = x_i / sd_i. A change dw of the weights moves h_i by
// h_i dw_i + sum over l of H_il^2 dw_l, H the hat matrix, whose row sums to h_i in squares.
void leverageparts(bool bycholeski)
{
    fitbounds& f = lsqb;
    f.dwmax = 0;
    for (int i = 1; i <= fit.nrows; ++i) f.dwmax = std::max(f.dwmax, 2 * rowsdrounding(i));
    for (int i = 1; i <= fit.nrows; ++i) {
        const auto ii = static_cast<size_t>(i);
        const real h = std::fabs(fit.hat[ii]);
        f.hatsolver[ii] = directionsolve(h, f.hatreach[ii], f.u, bycholeski) + lsqf.hatrounding[ii];
        f.hatrows[ii] = h * (2 * rowsdrounding(i) + f.dwmax);
    }
}

// The rows' own part of the covariance of columns j and k, sum of w dw |p_j| |p_k| row
// by row, which d_j d_k bounds from above: worked only where that bound costs a digit.
// (The solver's part is not worked so: the reflections of QR pass rounding between
// rows that share no end-member through the pivot rows, which such a sum would not see.)
real owncovariance(int j, int k)
{
    const fitbounds& f = lsqb;
    real sum = 0;
    for (size_t i = 1; i < lsqrows.at.size(); ++i) {
        real pj = 0, pk = 0;
        for (int t = lsqrows.at[i - 1]; t < lsqrows.at[i]; ++t) {
            const auto& [l, x] = lsqrows.terms[static_cast<size_t>(t)];
            pj += x * XX(j, l);
            pk += x * XX(k, l);
        }
        sum += f.wdw[i] * std::fabs(pj * pk);
    }
    return sum;
}

}  // namespace

real rowrounding(int i)
{
    return std::max(fit.rowround[static_cast<size_t>(i)], unitroundoff * std::fabs(fit.y[static_cast<size_t>(i)]));
}

real rowsdrounding(int i) { return std::max(fit.sdround[static_cast<size_t>(i)], unitroundoff); }

void estimatebounds(bool bycholeski, real u)
{
    const int n = lsqf.n;
    sizebounds();
    fitbounds& f = lsqb;
    for (std::vector<real>* w : {&f.a, &f.b, &f.v, &f.s, &f.d, &f.hsolver, &f.hrows, &f.residualreach})
        std::fill(w->begin(), w->begin() + n + 1, real{0});
    f.u = u;
    f.bycholeski = bycholeski;
    f.tightened = false;
    for (int j = 1; j <= n; ++j) f.columnnorm[static_cast<size_t>(j)] = std::sqrt(lsqf.length[static_cast<size_t>(j)]);
    const real ownsquares = f.ownsquares = rowparts(bycholeski);
    if (bycholeski) factorparts();
    else qrparts();
    for (int j = 1; j <= n; ++j) {
        const auto jj = static_cast<size_t>(j);
        const auto k = static_cast<size_t>(lsqf.posof[jj]);
        f.s[jj] = lsqf.rownorm[k];
        f.v[jj] = lsqf.rowerror[k];
        if (bycholeski) f.a[jj] = std::sqrt(f.a[jj]);
        f.d[jj] = std::sqrt(f.d[jj]);
        // Cholesky's part is g_j g_k: a and b both g / sqrt(2).
        f.b[jj] = bycholeski ? (f.a[jj] /= std::sqrt(2.0L)) : f.s[jj];
    }
    enthalpyparts(bycholeski);
    sigfitparts(ownsquares);
    leverageparts(bycholeski);
    coverparts();
    f.known = true;
}

real amplification(bool bycholeski, real cap)
{
    real worst = 0;
    for (int j = 1; j <= lsqf.n; ++j) {
        const real a2 = lsqf.length[static_cast<size_t>(j)] * XX(j, j);
        worst = std::max(worst, (bycholeski ? a2 : std::sqrt(a2)) / cap);
    }
    return worst;
}

numberbound enthalpybound(int j)
{
    const auto jj = static_cast<size_t>(j);
    const real size = unitroundoff * std::fabs(fit.theta[jj]);
    if (!lsqb.known) return {0, 0, size};
    return {lsqb.hsolver[jj], lsqb.hrows[jj], size};
}

numberbound covariancebound(int j, int k)
{
    const fitbounds& f = lsqb;
    const real c = XX(j, k);
    if (!f.known) return {0, 0, unitroundoff * std::fabs(fitvariancefactor() * c)};
    numberbound b = withcovariance(covarianceparts(partsof(j), partsof(k)), c);
    if (!holdsdecimals(b.total(), 4)) b.rows = std::min(b.rows, f.factor * owncovariance(j, k) + f.dfactorrows * std::fabs(c));
    return b;
}

bool coverkeepsdecimals(real total) { return std::isfinite(total) && holdsdecimals(total, 4); }

numberbound covariancecover(int j, int k)
{
    if (!lsqb.known) return covariancebound(j, k);
    return covariancecover(XX(j, k));
}

// v^T C v lies from what |z|^2 gives, z = v^T U, by the solve (directionsolve, alpha = v)
// and U's arithmetic (combinationrounding), whichever factor lsqf holds: the reach
// sum of |A_l| |p_l| is at most |z| sum of |A_l| |row l of U| (p = U z). A change dw of
// the weights moves it by sum over rows of (a_i^T p)^2 dw_i, at most its own size times
// the largest dw. Neither grows with the variances of end-members that cancel in it.
numberbound combinationbound(const std::vector<std::pair<int, real>>& terms, real variance)
{
    const fitbounds& f = lsqb;
    const real h = std::fabs(variance);
    const real sums = combinationrounding(terms, variance);
    const real factor = fitvariancefactor();
    const real size = 2 * unitroundoff * factor * h;
    if (!f.known) return {factor * sums, 0, size};
    real amplitude = 0;
    for (int l = 1; l <= lsqf.n; ++l)
        amplitude += f.columnnorm[static_cast<size_t>(l)] * lsqf.rownorm[static_cast<size_t>(lsqf.posof[static_cast<size_t>(l)])];
    // a factor in 113-bit reals made after an 80-bit solve is QR's
    const bool quad = lsqf.inquad;
    const real solve = directionsolve(h, std::sqrt(h) * amplitude, quad ? quadroundoff : f.u, !quad && f.bycholeski);
    const real margin = 1 + 8 * unitroundoff;
    return {(factor * (solve + sums) + f.dfactorsolver * h) * margin, (factor * h * f.dwmax + f.dfactorrows * h) * margin, size};
}

numberbound leveragebound(int i)
{
    const auto ii = static_cast<size_t>(i);
    const real size = unitroundoff * std::fabs(fit.hat[ii]);
    if (!lsqb.known) return {0, 0, size};
    return {lsqb.hatsolver[ii], lsqb.hatrows[ii], size};
}

numberbound sigfitbound()
{
    if (!lsqb.known) return {0, 0, 2 * unitroundoff * std::sqrt(fit.sigfitsq)};
    return lsqb.sigfit;
}

bool tightenbounds()
{
    if (!lsqb.known || !lsqf.inquad) return false;
    if (!lsqb.tightened) secondstep();
    lsqb.tightened = true;
    return true;
}

void forgetbounds() { lsqb.known = false; }

}  // namespace zt
