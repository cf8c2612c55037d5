// Compositions that a group's equilibria calculate feed its rows, and the solver stops
// at its tolerance (residuals of 1e-8 kJ and less), which would decide the rows' last
// digits: a converged solve is taken on to the last bits of its residuals, and the
// group's records note how far their reactions' Gibbs energies may still be off.
#pragma once

namespace zt {

// Run k of the group whose first record is first, just solved and converged (its result
// still in the solver's variables, scaled).
void polishcompositions(int first, int k);

}  // namespace zt
