// The enthalpy variance of a reaction, or of a combination of reactions, from the
// dataset's covariances, with a bound on how far the written decimals of those
// covariances and the arithmetic may have moved it. Where enthalpies are left loose,
// their covariances are large and nearly equal, and the variance of a reaction among
// them is their small difference: when it is not above the bound, the dataset as
// written does not give it, and every table says so in place of a number.
#pragma once

#include <cstdint>

#include "runtime/types.h"

namespace zt {

struct heldvariance {
    real value = 0;     // the sum of c_i cov_ij c_j over the working end-members
    real rounding = 0;  // bound on its distance to the variance the unrounded covariances give
    bool exact = false; // the enthalpies cancel in the dataset: value 0, whatever the covariances
    bool known() const { return exact || value > rounding; }
};

// Reaction k of the reactions table.
heldvariance reactionvariance(int16_t k);
// The same, for a caller that has already summed reaction k's c_i cov_ij c_j (in
// ascending i, then j, over its end-members) as sum.
heldvariance reactionvariance(int16_t k, real sum);
// g1 times reaction k1 plus g2 times reaction k2; grelative bounds the relative error of
// g1 and g2 (made of difference quotients, they carry their roundings): dataset entries
// that cancel but for it cancel.
heldvariance combinationvariance(int16_t k1, real g1, int16_t k2, real g2, real grelative = 0);
// The variance of ln a of reaction k from its end-members' (reactions.emvarlna, which
// calcvarlna fills), which are taken as independent.
real reactionlnavariance(int16_t k);

// The text of an uncertainty that is not known, and the note that explains it.
extern const char* const notknowntext;
extern const char* const notknownnote;

}  // namespace zt
