// Orientation of a reaction in a mode-3 diagram and the printed form of a reaction.
#pragma once

#include <cstdint>

#include "runtime/types.h"

namespace zt {

// How delta G of reaction k changes at a point of the diagram: sx by the variable that the
// bundle's side columns name (T, or P in the P-x(CO2) and P-log a diagrams), sy by the
// other one (P, x(CO2) or the activity axis value v): -1, 0 or 1, 0 where the change is
// within the roundings of delta G, as it is for a change that is 0 in exact arithmetic.
// dgdp and dgdt are calcdg's at the point, size the size of the numbers dG is summed from.
struct dgsigns {
    int sx = 0, sy = 0;
    real dgdp = 0, dgdt = 0;
    real size = 0;
};
dgsigns dgsignsat(int16_t k, real P, real T, real xco2, real xh2o, real v);

// Turns reaction k so that its products are stable on the high side of the variable the
// side columns name (delta G falls along it); a line along which delta G does not change
// with it (a line of constant P in P-T) is turned so that its products are stable on the
// low side of the other variable, as they are on the high-T side of a line that rises by
// ever less. v is the value of the activity axis, mu is not used. Returns the signs of
// the reaction as turned.
dgsigns turnreaction(int16_t k, real P, real T, real xco2, real xh2o, real v, real mu);
// reactiontext[k] := "k)  reactants = products".
void writereaction(int16_t k);

}  // namespace zt
