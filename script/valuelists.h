// Lists of values along a line (P, T, x(CO2), ln a or log a, chemical potential), at
// most 201 each, and the decimals their results are printed with.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/types.h"

namespace zt {

// From calcprange / calctrange with the script's step (or a prompted one).
void scriptpinterval();
void scripttinterval();
// With a typed (or script) step, tested; set pdecimals and tdecimals.
void promptpinterval();
void prompttinterval();
// x(CO2) list over xco2window.
void listxco2();
// Row k of lnalists or mulists over low..high, read from the words of typed where given.
void listlna(int16_t k, real low, real high, const windowdigits* typed = nullptr);
void listmu(int16_t k, real low, real high, const windowdigits* typed = nullptr);
// The words the ends of a range and its step were read from, where known: none, or a record
// without digits, where a value was not typed (a bound of the program's, a step worked out).
struct rangewords {
    const digitrecord* low = nullptr;
    const digitrecord* high = nullptr;
    const digitrecord* step = nullptr;
};
// (high - low)/s for a step s > 0 as the decimals typed for the three have it (those of
// degrees C for temperatures held in kelvin: kelvin true): a whole number or a half exactly
// where their quotient is one, and otherwise a value with the same whole part and the same
// side of the half. A step equal to its range fits it once; one larger in any typed digit does
// not. The decimal of a value is the word it was read from, of any length, while the value is
// the one that word reads as (plus 273.15 in kelvin); else the decimal of at most 17
// significant digits that reads as the value; values that no such decimal gives (a step worked
// out from the range, a window's centre) are compared in binary, within their rounding. Every
// comparison of a step with its range, and every count of the values along one, is made on it.
real stepsinrange(real low, real high, real s, bool kelvin = false, const rangewords& words = {});
// The step is larger than high - low, decided as above.
bool steplarger(real low, real high, real s, bool kelvin = false, const rangewords& words = {});
// Value i of the n values low, low + s, ...: worked out from low, so that no row drifts
// from its own value as steps add up; the last, within tol of high, is high itself.
real stepvalue(real low, real s, int i, int n, real high, real tol);
// text := " (max = " + n + ") ".
void appendmax(int16_t n, std::string& text);

}  // namespace zt
