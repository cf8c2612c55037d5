// Decimals held exactly, whatever their length: numbers compared as they were typed, not as
// the nearest binary numbers to them.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/types.h"

namespace zt {

// A whole number of any size: 32-bit limbs, least significant first, no zero limb on top
// (zero has no limb).
struct bigwhole {
    std::vector<uint32_t> limb;
};

// (-1)^negative m 10^exponent.
struct exactdecimal {
    bool negative = false;
    bigwhole m;
    int32_t exponent = 0;
};

// The decimal a digit record holds; false where it holds no digit (the record of no word).
bool recorddecimal(const digitrecord& record, exactdecimal& d);
// m 10^exponent, exactly.
exactdecimal smalldecimal(int64_t m, int32_t exponent);
// a + b and a - b, exactly.
exactdecimal decimalsum(const exactdecimal& a, const exactdecimal& b);
exactdecimal decimaldifference(const exactdecimal& a, const exactdecimal& b);
int decimalsign(const exactdecimal& d);

// a / b for a >= 0 and b > 0: the whole part, and the rest against b.
struct decimalquotient {
    bool huge = false;   // the whole part is 2^63 or more (then whole and part are not set)
    int64_t whole = 0;
    int half = 0;        // the rest against half of b: -1 below (or no rest), 0 a half, 1 above
    bool rest = false;   // a rest is left
    real part = 0;       // rest / b, near enough to tell it from 0, a half and 1 by the flags
};
// False where a < 0 or b <= 0.
bool dividedecimals(const exactdecimal& a, const exactdecimal& b, decimalquotient& q);

}  // namespace zt
