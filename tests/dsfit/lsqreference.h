// An independent weighted least squares for the refinement's tests, and the check of
// written texts against its values. The rows' fit by Givens rotations in 113-bit reals,
// its covariance taken on by Newton steps C + C (I - N C) with N = A^T A and the
// residuals in two 113-bit reals (quadquad.h), and H by one step from its residual
// likewise, so that it holds its digits beyond those of the program's 113-bit solve.
#pragma once

#include <string>
#include <vector>

#include "quadquad.h"

namespace zt::fittest {

struct lsqrows {
    int n = 0;
    std::vector<std::vector<int>> x;  // each row's coefficients on columns 0..n-1
    std::vector<qq> y, sd;
};

struct lsqreference {
    std::vector<qq> theta, hat;
    std::vector<std::vector<qq>> cov;  // unscaled
    qq ss, factor;                     // the sum of squares, and the variance factor
    bool solved = false;
};

// steps: Newton steps on the covariance (0 where the 113-bit Givens solve holds it).
lsqreference referencefit(const lsqrows& rows, int steps);

// Whether a written text is right: the value it reads back lies within half a unit of its
// last digit of the exact value, with a sixteenth of a unit for the rounding of a value
// known a little less than exactly. Counts the numbers looked at.
struct digitcheck {
    long numbers = 0, wrong = 0;
    std::string first;
    void look(const std::string& text, qq exact, const std::string& what);
};

// How far x lies from the exact value, in units of bound (0 within it).
struct boundcheck {
    long numbers = 0, over = 0;
    long double worst = 0;  // the largest error over bound met, and where
    std::string first, worstwhat;
    void look(long double x, qq exact, long double bound, const std::string& what);
};

}  // namespace zt::fittest
