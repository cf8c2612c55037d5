/*
 * Builds an extended-precision least-squares reference for weighted rows of integer coefficients,
 * and checks other numbers against it. givens reduces the rows to a triangular R and rotated right
 * side z; referencefit inverts R into the covariance C = R^-1 R^-T, may refine C against the
 * normal matrix, takes theta by back substitution, corrects it twice through C and the residual
 * gradient, then gives the sum of squares, variance factor and each row's leverage. digitcheck and
 * boundcheck each count numbers and misses against qq values and keep the first miss's text.
 */
#include "lsqreference.h"

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <numeric>

#include "runtime/numberread.h"

namespace zt::fittest {

namespace {

using matrix = std::vector<std::vector<qq>>;

quad rootq(quad x)
{
    // A negative x or a NaN fails this test and yields 0.
    if (!(x > 0)) return 0;
    const quad r = std::sqrt(static_cast<long double>(x));
    // One Newton step on the long double root brings it to the precision of quad.
    return (r + x / r) / 2;
}

// R of the weighted rows by Givens rotations, the rows taken heaviest first; false when a
// column gets no pivot.
bool givens(const lsqrows& rows, std::vector<std::vector<quad>>& R, std::vector<quad>& z)
{
    const int n = rows.n;
    const size_t m = rows.x.size();
    std::vector<size_t> order(m);
    std::iota(order.begin(), order.end(), size_t{0});
    // A row's weight is its largest absolute coefficient over its sd; the stable sort keeps rows
    // of equal weight in input order.
    auto heaviest = [&](size_t i) {
        int big = 0;
        for (int c : rows.x[i]) big = std::max(big, std::abs(c));
        return big / static_cast<quad>(rows.sd[i]);
    };
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return heaviest(a) > heaviest(b); });
    R.assign(static_cast<size_t>(n), std::vector<quad>(static_cast<size_t>(n), 0));
    z.assign(static_cast<size_t>(n), 0);
    std::vector<quad> a(static_cast<size_t>(n));
    for (size_t i : order) {
        const quad sd = static_cast<quad>(rows.sd[i]);
        for (int j = 0; j < n; ++j) a[static_cast<size_t>(j)] = rows.x[i][static_cast<size_t>(j)] / sd;
        quad b = static_cast<quad>(rows.y[i]) / sd;
        // Each nonzero entry is rotated into row k of R. For example, R[k][k] = 3 and a[k] = 4
        // give r = 5, c = 0.6 and s = 0.8, so R[k][k] becomes 5 and a[k] becomes 0.6*4 - 0.8*3 =
        // 0; where R[k][k] is still 0, c = 0 and the row moves into R whole.
        for (size_t k = 0; k < static_cast<size_t>(n); ++k) {
            if (a[k] == 0) continue;
            const quad r = rootq(R[k][k] * R[k][k] + a[k] * a[k]);
            const quad c = R[k][k] / r, s = a[k] / r;
            for (size_t j = k; j < static_cast<size_t>(n); ++j) {
                const quad t = c * R[k][j] + s * a[j];
                a[j] = c * a[j] - s * R[k][j];
                R[k][j] = t;
            }
            const quad t = c * z[k] + s * b;
            b = c * b - s * z[k];
            z[k] = t;
        }
    }
    // A zero diagonal means no row ever reached that column after elimination, so there is no
    // solution.
    for (int k = 0; k < n; ++k) {
        if (R[static_cast<size_t>(k)][static_cast<size_t>(k)] == 0) return false;
    }
    return true;
}

// The residual of each row over its sd at theta, and A^T of it, in two 113-bit reals.
qq residuals(const lsqrows& rows, const std::vector<qq>& theta, std::vector<qq>& g)
{
    // The rows are scaled by 1/sd as in givens, so g is the gradient that the corrections in
    // referencefit multiply by C.
    const size_t n = static_cast<size_t>(rows.n);
    g.assign(n, qq());
    qq ss;
    for (size_t i = 0; i < rows.x.size(); ++i) {
        qq r = rows.y[i];
        for (size_t j = 0; j < n; ++j) {
            if (rows.x[i][j] != 0) r -= qq(static_cast<quad>(rows.x[i][j])) * theta[j];
        }
        r = r / rows.sd[i];
        ss += r * r;
        for (size_t j = 0; j < n; ++j) {
            if (rows.x[i][j] != 0) g[j] += qq(static_cast<quad>(rows.x[i][j])) / rows.sd[i] * r;
        }
    }
    return ss;
}

}  // namespace

lsqreference referencefit(const lsqrows& rows, int steps)
{
    lsqreference f;
    const size_t n = static_cast<size_t>(rows.n);
    std::vector<std::vector<quad>> R;
    std::vector<quad> z;
    // Without a pivot, f is returned without solved having been set.
    if (!givens(rows, R, z)) return f;
    // R^-1 by columns, then C = R^-1 R^-T
    std::vector<std::vector<quad>> Ri(n, std::vector<quad>(n, 0));
    // R^-1 is upper triangular and is built column by column from the last one, each entry by back
    // substitution over k = i+1..j.
    for (size_t j = n; j-- > 0;) {
        Ri[j][j] = 1 / R[j][j];
        for (size_t i = j; i-- > 0;) {
            quad t = 0;
            for (size_t k = i + 1; k <= j; ++k) t += R[i][k] * Ri[k][j];
            Ri[i][j] = -t / R[i][i];
        }
    }
    matrix C(n, std::vector<qq>(n));
    for (size_t j = 0; j < n; ++j) {
        for (size_t l = j; l < n; ++l) {
            quad t = 0;
            // Ri[l][k] is zero for k < l, so the sum starts at l.
            for (size_t k = l; k < n; ++k) t += Ri[j][k] * Ri[l][k];
            C[j][l] = C[l][j] = qq(t);
        }
    }
    std::vector<std::vector<qq>> weighted(rows.x.size(), std::vector<qq>(n));
    for (size_t i = 0; i < rows.x.size(); ++i) {
        for (size_t j = 0; j < n; ++j) {
            if (rows.x[i][j] != 0) weighted[i][j] = qq(static_cast<quad>(rows.x[i][j])) / rows.sd[i];
        }
    }
    // Each step forms E = I - N C, where N = A^T A, and adds C E, averaged with its transpose so
    // that C stays symmetric.
    if (steps > 0) {
        matrix N(n, std::vector<qq>(n));
        for (size_t i = 0; i < rows.x.size(); ++i) {
            for (size_t j = 0; j < n; ++j) {
                if (rows.x[i][j] == 0) continue;
                for (size_t l = 0; l < n; ++l) {
                    if (rows.x[i][l] != 0) N[j][l] += weighted[i][j] * weighted[i][l];
                }
            }
        }
        for (int s = 0; s < steps; ++s) {
            // E = I - N C in two 113-bit reals; C E in 113-bit reals is enough beside C
            std::vector<std::vector<quad>> E(n, std::vector<quad>(n, 0));
            for (size_t j = 0; j < n; ++j) {
                for (size_t k = 0; k < n; ++k) {
                    qq t(j == k ? 1 : 0);
                    for (size_t l = 0; l < n; ++l) {
                        // Entries whose hi part is zero are skipped.
                        if (N[j][l].hi != 0) t -= N[j][l] * C[l][k];
                    }
                    E[j][k] = static_cast<quad>(t);
                }
            }
            matrix D(n, std::vector<qq>(n));
            for (size_t j = 0; j < n; ++j) {
                for (size_t k = 0; k < n; ++k) {
                    quad t = 0;
                    for (size_t l = 0; l < n; ++l) t += C[j][l].hi * E[l][k];
                    D[j][k] = qq(t);
                }
            }
            for (size_t j = 0; j < n; ++j) {
                for (size_t k = j; k < n; ++k) {
                    const qq d = (D[j][k] + D[k][j]) * qq(0.5);
                    C[j][k] += d;
                    if (k != j) C[k][j] = C[j][k];
                }
            }
        }
    }
    // H from the back substitution, taken on twice from its residual
    f.theta.assign(n, qq());
    // Back substitution solves R theta = z.
    for (size_t i = n; i-- > 0;) {
        quad s = z[i];
        for (size_t j = i + 1; j < n; ++j) s -= R[i][j] * static_cast<quad>(f.theta[j]);
        f.theta[i] = qq(s / R[i][i]);
    }
    std::vector<qq> g;
    // Each pass adds C A^T r, which removes most of the error that the quad back substitution left
    // in theta.
    for (int pass = 0; pass < 2; ++pass) {
        residuals(rows, f.theta, g);
        for (size_t j = 0; j < n; ++j) {
            qq t;
            for (size_t l = 0; l < n; ++l) t += C[j][l] * g[l];
            f.theta[j] += t;
        }
    }
    f.ss = residuals(rows, f.theta, g);
    const size_t m = rows.x.size();
    // The factor is ss / (m - n) when there are more rows than columns; for example, 10 rows, 4
    // columns and ss = 12 give 2. Otherwise it is 1.
    f.factor = m > n ? f.ss / qq(static_cast<quad>(m - n)) : qq(1);
    // Each row's leverage is w^T C w, where w is the row scaled by 1/sd.
    for (size_t i = 0; i < m; ++i) {
        qq h;
        for (size_t j = 0; j < n; ++j) {
            if (rows.x[i][j] == 0) continue;
            for (size_t l = 0; l < n; ++l) {
                if (rows.x[i][l] != 0) h += weighted[i][j] * C[j][l] * weighted[i][l];
            }
        }
        f.hat.push_back(h);
    }
    f.cov = std::move(C);
    f.solved = true;
    return f;
}

void digitcheck::look(const std::string& text, qq exact, const std::string& what)
{
    ++numbers;
    long double back = 0;
    const bool read = readfreereal(text, back);
    // Decimals are counted between the point and any exponent. For example, "1.234e5" has 3
    // decimals and a unit of 10^(5-3) = 100, and "12.5" has a unit of 0.1.
    const size_t e = std::min(text.find('e'), text.size()), point = text.find('.');
    const int decimals = point < e ? static_cast<int>(e - point - 1) : 0;
    const long double unit = std::pow(10.0L, (e < text.size() ? std::stoi(text.substr(e + 1)) : 0) - decimals);
    const auto miss = static_cast<long double>(magnitude(qq(static_cast<quad>(back)) - exact));
    // A number passes when it is read and lies within half a unit of its last digit, plus a
    // sixteenth of a unit.
    if (read && miss <= unit * (0.5L + 1.0L / 16)) return;
    ++wrong;
    if (first.empty()) first = what + ": " + text + " for " + std::to_string(static_cast<double>(static_cast<long double>(exact)));
}

void boundcheck::look(long double x, qq exact, long double bound, const std::string& what)
{
    ++numbers;
    const auto error = static_cast<long double>(magnitude(qq(static_cast<quad>(x)) - exact));
    // worst keeps the largest ratio of error to bound, and the number that gave it, even when that
    // number passes.
    if (bound > 0 && error / bound > worst) {
        worst = error / bound;
        worstwhat = what;
    }
    // the bound's own sums may round down by a few units of its last bit
    if (error <= bound * (1 + 1e-15L)) return;
    ++over;
    if (first.empty()) {
        char text[120];
        std::snprintf(text, sizeof text, ": %.21Lg off by %.3Lg over its bound %.3Lg", x, error, bound);
        first = what + text;
    }
}

}  // namespace zt::fittest
