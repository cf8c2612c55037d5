// Number formatting: every number the program prints goes through these.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/types.h"

namespace zt {

// A request for decimals (fixed) is decimalstostr's text. One for significant digits (at
// least 1) rounds the exact value of x to that many digits, ties to even: in fixed notation
// with the decimals they need where the first digit lies from the fourth decimal to the
// place digits + 1 before the point, else in exponent notation (exponenttostr's, with a
// point after a single digit); "0" below 1e-12.
std::string realtostr(int16_t digits, bool fixed, real x);
// decimalstostr(0, x).
std::string wholetostr(real x);
// x with that many decimals (none for a negative count), from the exact value of x rounded
// half to even: its digits with every decimal asked for where they fit in the 22 characters
// of a word and in the 19 significant digits an 80-bit number holds; else with the decimals
// that fit; else, where not even the whole number fits, in exponent form with as many digits
// as the word holds. A number rounding to zero has no sign; nan, inf and -inf as such.
// Every number written with decimals is this text; the two below differ only in zero.
std::string fixedtostr(int16_t decimals, real x);
// fixedtostr's text, except that a number below 1e-12 is "0" and a negative number rounding
// to zero keeps its sign ("-0.00").
std::string decimalstostr(int16_t decimals, real x);
// Exponent notation from the exact decimal value of x: one digit, then decimals digits
// after the point (ties to even), "e+" for a positive power of ten and "e-" otherwise,
// and the power without leading zeros. No limit on the size of x.
std::string exponenttostr(int16_t decimals, real x);
// The power of ten of a's first digit (the floor of log10 a) from the exact value of a,
// finite and above 0; exact tells whether a is that power of ten.
int leadingpower(real a, bool& exact);
// The power of ten of a's first digit once a (finite, not 0) is rounded to n significant
// digits (ties to even), from its exact value: 999.96 to 4 digits is 1000, power 3.
int roundedleadingpower(int16_t n, real a);
// x, or 0 where x lies within noise of 0: a value that is 0 in exact arithmetic is written
// "0" whatever rounding its calculation left, not as zero decimals or with a sign.
real zerowithin(real x, real noise);
digitrecord realtodigits(bool fixed, int16_t n, real x);
std::string digitstotext(bool fixed, int16_t n, const digitrecord& record);
real tenpower(int16_t n);

}  // namespace zt
