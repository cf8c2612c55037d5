// The solvers of the refinement's weighted least squares: Householder QR of the weighted
// rows in 80-bit or in 113-bit reals, and Cholesky of the normal equations. Each leaves
// theta, sigfitsq and the factor of its solve (lsqf: its columns' order and lengths and
// R); fromfactor then gives U, the covariance and the leverages. How far any of that may
// be off is for the bounds to say.
#pragma once

#include <utility>
#include <vector>

#include "dsfit/lsqarith.h"

namespace zt {

// The residual of the rows at theta as it stands, each divided by its sd, worked in
// 113-bit reals; g = A^T r is what is left of the normal equations, 0 at the exact fit.
struct fitresidual {
    std::vector<real> r, dr;  // by row: r, and how far it may lie from its exact value
    std::vector<quad> g;      // by column: A^T r
    std::vector<real> dg;     // by column: how far g may lie from A^T r of the r above
    // after a 113-bit solve, g again as gh + gl, summed without error from the rows' r / sd
    // (each one rounding, which moves g along the row as a change of r within dr), within
    // dgfine of that: loose combinations, whose variances the tight rows' g of 1e2 and more
    // would reach through its roundings by column, see none
    std::vector<quad> gh, gl;
    std::vector<real> dgfine;
    real ss = 0, dss = 0;     // the sum of r^2, and how far it may lie from its exact value
};
extern fitresidual lsqres;

// Each row's terms (column, coefficient where b marks it), gathered as a solve begins:
// row i's from at[i - 1] to at[i].
struct fitrowterms {
    std::vector<int> at;
    std::vector<std::pair<int, real>> terms;
};
extern fitrowterms lsqrows;

// Each false when a pivot shows an amplification a (QR) or a^2 (Cholesky) beyond cap,
// before anything is divided by it.
bool qr80(real cap);
bool qr113(real cap);
bool cholesky80(real cap);
// R of the weighted rows in 113-bit reals (in rq), theta and sigfitsq left as they are.
bool qrfactor113(real cap);
// R of the rows as they are, without their sds, in 113-bit reals (in rq): how well the
// rows' coefficients alone determine each enthalpy.
void unweightedqr113();
// theta moved once by U U^T g from its 113-bit residual, which then is taken again
// (lsqres); sigfitsq from it where the fit has degrees of freedom.
void refinesolution();

}  // namespace zt
