// Apparent Gibbs energy G(P, T) of end-members, kJ (T in K, P in kbar).
#pragma once

#include <cstdint>

#include "runtime/records/tdrecord.h"
#include "runtime/types.h"

namespace zt {

// Computes once what gem needs of a record that P and T do not change; called for every
// record the dataset reader fills (a record not prepared, or changed since, is computed
// in full at each call).
void preparetd(tdrecord& d);

// The same for an end-member record of the refinement, which gem reads as a tdrecord.
struct fitemrecord;
void preparefitrecord(fitemrecord& f);

// G of working end-member i: plain ones through gem, made ones as their DQF plus the
// weighted G of their constituents.
void gemdriver(int16_t i, real& G, real P, real T);
// The same G with the size of the numbers it is summed from: the enthalpy, T S and P V
// terms and G of the end-member, and of each constituent of a made one, weighted. G passes
// through some tens of roundings, none larger than a unit of the last bit of that size.
void gemdriversized(int16_t i, real& G, real P, real T, real& size);

// G of a dataset end-member: working end-member i, or refinement entry i in the
// refinement.
void gem(int16_t i, real& G, real P, real T);

// G of the same end-member less its enthalpy H, which G takes in as a term of its own (G
// is H plus this, but for rounding), the difference of the powers of its Tait forms taken
// so that it keeps its digits; and the size of what it is summed from (each term with the
// parts it is a difference of, counted once for each rounding): it lies within a unit of
// the last bit of its size of its exact value, whatever H is. The refinement builds its
// experiment rows from these, so that they keep no rounding of fitted enthalpies. Both
// end the run for the Einstein layout, which a refinement does not take: its terms
// have no sizes.
void gemlessh(int16_t i, real& G, real P, real T, real& size);
// G at P + dp less G at P (dp > 0), at T, with its size likewise: each term's own step,
// the volume integral's taken from P to P + dp, so that it keeps its digits however small
// dp is beside P.
void gempstep(int16_t i, real& dG, real P, real dp, real T, real& size);

// True when G of working end-member i at (P, T) depends on P through the H2O or CO2
// equation of state alone (no volume, ordering, aqueous, made or mixing term): dG/dP is
// then the fluid's volume, returned in V.
bool fluidvolumeonly(int16_t i, real P, real T, real& V);

}  // namespace zt
