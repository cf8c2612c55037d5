// Weighted least squares of the refinement's rows for the end-member enthalpies: by
// Householder QR of the weighted design matrix, or by Cholesky of the normal equations.
// Both leave theta, the covariance (unscaled) in the leading ntp x ntp block of xx,
// sigfitsq and the leverage of every row in hat. Both end the run before any result is
// reported when the rows leave an enthalpy undetermined (the same verdict from either).
// Every number the run writes from the solve is held to its own last digit: where the
// solver's rounding may cost a digit, or leave a last digit undecided, the fit is done
// again in 113-bit reals, so that either solver writes what that solve writes; a number
// too large for its fixed decimals is written with the digits it holds, and the run ends
// only where even so a number would be written wrong, naming what in the rows makes it so.
#pragma once

namespace zt {

struct fitexprec;
struct numberbound;

void qr();
void choleski();
// The factor on the unscaled covariance: sigfitsq, or 1 when the fit has no degrees of
// freedom (no more rows than enthalpies), where sigfitsq measures no scatter.
long double fitvariancefactor();
// The unscaled variance of the record's enthalpy of reaction, from the factor the fit
// holds (the last solve's, or the one reactionsin113 made), which keeps its digits however
// loosely its end-members are known one by one.
long double reactionvariance(const fitexprec& r);
// How far that variance, just taken and scaled by fitvariancefactor, may lie from the
// exact fit's.
numberbound reactionvariancebound(const fitexprec& r, long double variance);
// After a solve in 80-bit reals, the variances of reactions taken from then on from the
// rows' factor in 113-bit reals, whose bounds are smaller by the ratio of the roundings;
// the fit's own numbers stay as they are. False where the factor already is such, or the
// rows' amplification is beyond even that.
bool reactionsin113();
// How far the fitted H of end-member j, the covariance of end-members i and j as the
// dataset has it (scaled by fitvariancefactor), the leverage of row i and sigfit may lie
// from those of the exact fit of the rows. Without a solve: the last bits of the number.
long double enthalpyerror(int j);
long double covarianceerror(int i, int j);
// covarianceerror as a covariance written with four decimals needs it: a cheap bound
// above it where that keeps the four, else covarianceerror itself.
long double writtencovarianceerror(int i, int j);
long double leverageerror(int i);
long double sigfiterror();
// The bounds of the last solve no longer apply (its records were reset).
void forgetfitbounds();

}  // namespace zt
