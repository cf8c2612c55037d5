// The triangular factor of the last least-squares solve and its inverse, and what the
// fit takes from them: the covariance of the enthalpies, the leverages of the rows and
// the variance of any combination of enthalpies.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "dsfit/lsqarith.h"
#include "runtime/capacities.h"

namespace zt {

// The cells of a triangle held by position, allocated once at the capacity and left
// unset: a solve writes every cell it reads (k >= i in its n rows), so that only the rows
// of the fit in hand are ever touched, not the whole capacity's.
template <class T>
struct trianglecells {
    std::unique_ptr<T[]> cells;
    bool empty() const { return !cells; }
    void allocate(size_t count) { cells.reset(new T[count]); }
    T& operator[](size_t at) { return cells[at]; }
    const T& operator[](size_t at) const { return cells[at]; }
};

// R is the factor of the weighted rows A (each row divided by its sd): R^T R = A^T A,
// with column colat[k] of A at position k (column j at position posof[j]); U = R^-1.
// Both are upper triangular and held by position, in 80-bit reals and, after a
// 113-bit solve, in 113-bit reals too. |v^T U|^2 keeps its digits where v^T C v, of
// terms the size of the loosest enthalpy's variance, would lose them to cancellation.
struct lsqfactor {
    int n = 0;
    bool inquad = false;  // R and U are the 113-bit solve's (rq and uq hold them)
    std::vector<int> colat, posof;
    std::vector<real> length;  // by column: the squared length of the column of A
    trianglecells<real> r, u;
    trianglecells<quad> rq, uq;
    // by position: |row k of U| (the sd of that enthalpy), a bound on how far row k of U
    // may lie from that of R^-1 after the back substitution, and |R| |row norms of U|
    std::vector<real> rownorm, rowerror, rowreach;
    // per row: how far its leverage may be off by U's arithmetic (its back substitution
    // and the sums that took the leverage from it)
    std::vector<real> hatrounding;
    std::vector<std::pair<int, real>> terms;  // a combination's terms
    std::vector<real> sums;                   // by position: v^T U of a combination
    std::vector<quad> sumsq;
    std::vector<real> utgsize;                // by position: |U|^T |g| of factorinverse
};
extern lsqfactor lsqf;

// Entries [i][k] of the triangles, by position.
constexpr size_t factorstride = static_cast<size_t>(maxdsentries) + 1;
inline size_t factorat(int i, int k) { return static_cast<size_t>(i) * factorstride + static_cast<size_t>(k); }
// R and U at [i][k] in the precision of a solve.
template <class T>
T& Rof(int i, int k);
template <>
inline real& Rof<real>(int i, int k) { return lsqf.r[factorat(i, k)]; }
template <>
inline quad& Rof<quad>(int i, int k) { return lsqf.rq[factorat(i, k)]; }
template <class T>
T& Uof(int i, int k);
template <>
inline real& Uof<real>(int i, int k) { return lsqf.u[factorat(i, k)]; }
template <>
inline quad& Uof<quad>(int i, int k) { return lsqf.uq[factorat(i, k)]; }

// Sized once to the capacities (the 113-bit triangles when first asked for), so that no
// solve allocates.
void sizefactor(bool withquad);
// The columns in the order they come.
void naturalorder(int n);
// U from R (quad: from rq into uq, with R and U in 80-bit reals too), with the length of
// each row of U and its bound.
void invertfactor(bool inquad);
// U from R, the covariance C = U U^T into the leading ntp x ntp block of xx, and the
// leverage of every row, in the precision of the solve (quad: from rq and uq, with U
// also in u).
void fromfactor(bool inquad);
// e = U U^T g (g by column, e by position) in the solve's own precision, and
// |U| |U|^T |g| (by position) for the rounding of e, which is within 2 (n + 2) of
// factorunit() of it.
void factorinverse(const std::vector<quad>& g, std::vector<quad>& e, std::vector<real>& size);
// After a 113-bit solve, e = U U^T g for g = gh + gl: z = U^T g summed without error but
// for its last rounding, which the cancellation in z of a tight row's large g leaves far
// below |U|^T |g|; and by position how far e may lie from U U^T g in exact arithmetic.
void factorinversefine(const std::vector<quad>& gh, const std::vector<quad>& gl, std::vector<quad>& e, std::vector<real>& rounding);
// |z_k| of the last factorinverse, z = U^T g (by position).
real factorz(int k);
real factorunit();
// |sum of c U[k][.]|^2 over the terms (column, coefficient c) of a combination: z = v^T U
// is left by position in sums (sumsq after a 113-bit solve).
real squaredcombination(const std::vector<std::pair<int, real>>& terms);
// How far that variance, just taken, may lie from |v^T R^-1|^2 by U's arithmetic.
real combinationrounding(const std::vector<std::pair<int, real>>& terms, real variance);

}  // namespace zt
