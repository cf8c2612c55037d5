// How far each number that a fit writes may lie from the exact fit of its rows: every H,
// covariance, sd(H), leverage and sigfit, each bound in three parts, what the solve's
// rounding costs (which a better solve takes away), what the rows' own rounding costs
// (the arithmetic that made their y and sd), and the number's own last bits.
#pragma once

#include <cmath>
#include <utility>
#include <vector>

#include "dsfit/lsqarith.h"

namespace zt {

struct numberbound {
    real solver = 0, rows = 0, size = 0;
    real total() const { return solver + rows + size; }
};

// What the bounds are made of. The covariance of columns j and k, unscaled, errs by at
// most  e u (a_j b_k + b_j a_k + n (v_j s_k + s_j v_k + s_j s_k))  by the solve (a, b
// from QR's rounding of the columns or Cholesky's of the normal equations, v, s from the
// inversion of the factor and the product U U^T) and by d_j d_k by the rows' own
// rounding; the variance factor by dfactorsolver and dfactorrows. H, the leverages and
// sigfit have theirs by column and by row.
struct fitbounds {
    bool known = false;
    bool bycholeski = false;
    real u = 0;  // unit roundoff of the solve
    real factor = 1, dfactorsolver = 0, dfactorrows = 0;
    std::vector<real> a, b, v, s, d;  // by column
    std::vector<real> columnnorm;     // by column: the length of the column of A
    std::vector<real> hsolver, hrows;  // by column
    std::vector<real> residualreach;   // by column: sum over rows of |C a_i| dr_i
    std::vector<real> hatsolver, hatrows;  // by row
    // by row: |A| |C alpha| summed over the columns (alpha = x / sd), through which the
    // solver's rounding of the rows reaches the row's leverage
    std::vector<real> hatreach;
    real dwmax = 0;  // the largest change of a row's weight by its sd's own rounding, as a part of it
    numberbound sigfit;
    numberbound coverbase;  // the terms of a covariance's bound that do not hold it, of the largest parts
    std::vector<real> wdw;  // per row: w dw
    // by position: e = U U^T g, the step from H as it stands to the exact fit (and as
    // summed, stepq), the magnitudes it was summed from (after a 113-bit solve, the bound
    // of its sums' rounding itself), its rounding, |e|, |U^T g| and
    // Cholesky's |N' - N| |e|
    std::vector<real> step, stepsize, steprounding, stepmagnitude, stepz, normalshift;
    std::vector<quad> stepq;
    // by position: the chained products |R| |e|, and two more of |R|, |U| and their transposes
    std::vector<real> reach1, reach2, reach3;
    // by column: |N' - N| |e| and dg (each twice over), and |C| times each
    std::vector<real> shift, dgtwice, cshift, cdg;
    // by column: a row's x^T C (p) and |x|^T |C| (q), and a column of Cholesky's M = |C| |L|
    std::vector<real> p, q, m;
    real ownsquares = 0;  // the rows' own part of the residual sum of squares
    bool tightened = false;  // H's and sigfit's bounds are the second step's
    // Where tightened: the first step (by position), A^T s for the rows' residual s beyond
    // it in two 113-bit reals, the bound of its sums and of its reach through C A^T (by column)
    std::vector<quad> firststep, sh, sl;
    std::vector<real> ds, sreach;
};
extern fitbounds lsqb;

// The rows' own rounding, of y in kJ and of sd as a part of it: what the assembly noted
// (experiments carry the rounding of the Gibbs energies they are differences of), and at
// least a unit of the last bit.
real rowrounding(int i);
real rowsdrounding(int i);
// The bounds of the last solve (done with unit roundoff u), which has left its refined
// theta, its residual (lsqres) and its factor (lsqf).
void estimatebounds(bool bycholeski, real u);
// The amplification of the worst column, a^p (p = 1 for QR, 2 for Cholesky), as a part
// of cap: beyond 1 the first-order estimates of the solve no longer hold.
real amplification(bool bycholeski, real cap);
// After a 113-bit solve whose bounds of H cost a written digit: H's bounds (and sigfit's)
// taken again with a second step, from the rows' residual beyond the first summed in two
// 113-bit reals, which takes away the terms that grow with the first step. False where
// there is no such solve to tighten.
bool tightenbounds();
numberbound enthalpybound(int j);
// The covariance of columns j and k as the dataset has it, scaled by the variance factor.
numberbound covariancebound(int j, int k);
// A bound at least covariancebound's, from the largest parts of any column: cheap, and
// where it keeps a covariance's digits, so does the covariance's own. c is the unscaled
// covariance (of columns j and k), after a solve whose bounds are known.
// b, the terms of a covariance's bound that do not hold it, with those that hold c.
inline numberbound withcovariance(numberbound b, real c)
{
    const fitbounds& f = lsqb;
    b.solver += f.dfactorsolver * std::fabs(c);
    b.rows += f.dfactorrows * std::fabs(c);
    // the product with the factor costs a unit of its last bit beside that of C
    b.size = 2 * unitroundoff * std::fabs(f.factor * c);
    return b;
}
inline numberbound covariancecover(real c) { return withcovariance(lsqb.coverbase, c); }
// Whether a cover of this total decides a covariance's four written decimals by itself.
bool coverkeepsdecimals(real total);
numberbound covariancecover(int j, int k);
numberbound leveragebound(int i);
// The variance of a combination of enthalpies (terms: column, coefficient) as the dataset
// scales it, of its unscaled variance just taken by squaredcombination.
numberbound combinationbound(const std::vector<std::pair<int, real>>& terms, real variance);
numberbound sigfitbound();
void forgetbounds();

}  // namespace zt
