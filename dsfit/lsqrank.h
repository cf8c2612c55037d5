// Whether the refinement's rows determine every enthalpy, decided before any solve.
#pragma once

#include <string>
#include <vector>

namespace zt {

// The end-members whose enthalpies the rows leave free: those in some combination of
// columns that the rows do not see. Empty when the rows determine every enthalpy.
std::vector<int> undeterminedcolumns();
// The names of columns, up to a line's worth, for a message.
std::string columnnames(const std::vector<int>& list);
// Rows that leave enthalpies free: no enthalpy a solver would give can be trusted, so the
// run ends (as routine) before anything is reported or written.
void refuseundetermined(const std::string& routine);

}  // namespace zt
