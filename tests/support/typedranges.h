// Two-value ranges as a user types them, with 1 to 3 decimals, and the list each should give,
// worked out in integers of the typed decimals: the truth that binary arithmetic approaches.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/numberread.h"
#include "runtime/types.h"

namespace zt::testing {

// Ends and step in thousandths, whatever the decimals typed, and as typed.
struct typedrange {
    int decimals;
    long long low, high, step;
    std::string lowtext, hightext, steptext;
};

// Lows and steps in units of the last typed decimal.
struct rangeset {
    int decimals;
    std::vector<long long> lows, steps;
};

inline std::string decimaltext(long long thousandths, int decimals)
{
    long long unit = 1;
    for (int k = decimals; k < 3; ++k) unit *= 10;
    const long long v = std::llabs(thousandths) / unit;
    long long scale = 1;
    for (int k = 0; k < decimals; ++k) scale *= 10;
    std::string fraction = std::to_string(v % scale);
    fraction.insert(0, static_cast<size_t>(decimals) - fraction.size(), '0');
    return (thousandths < 0 ? "-" : "") + std::to_string(v / scale) + "." + fraction;
}

// The number the program reads from a typed text.
inline real typedvalue(const std::string& text)
{
    real x = 0;
    std::string err;
    readreal(text, x, err);
    return x;
}

// The digits the program keeps of a typed text; the text must be a number.
inline digitrecord typeddigits(const std::string& text)
{
    digitrecord record;
    bool ok = false;
    texttodigits(text, record, ok);
    EXPECT_TRUE(ok) << text;
    return record;
}

// For each low and step: the top at low + step (a step equal to its range), one unit of the
// last decimal below it (the step a digit larger) and one above it (a digit smaller).
inline std::vector<typedrange> typedranges(const std::vector<rangeset>& sets)
{
    std::vector<typedrange> ranges;
    for (const rangeset& set : sets) {
        long long unit = 1;
        for (int k = set.decimals; k < 3; ++k) unit *= 10;
        for (long long low : set.lows) {
            for (long long step : set.steps) {
                for (long long shift : {0LL, -1LL, 1LL}) {
                    const long long l = low * unit, s = step * unit, h = l + s + shift * unit;
                    if (h <= l) continue;
                    ranges.push_back({set.decimals, l, h, s, decimaltext(l, set.decimals),
                                      decimaltext(h, set.decimals), decimaltext(s, set.decimals)});
                }
            }
        }
    }
    return ranges;
}

// The list low, low + step, ... of trunc(range/step) + 1 values (with nearest, the nearest
// whole number + 1, a half to the even one), its last value the top when within tol of it, and the
// top appended when the last lies more than tol below it; in thousandths, tol in billionths.
// Empty where the distance of the last value from the top equals tol: there the tolerance,
// not the step, decides.
inline std::vector<long long> listwanted(const typedrange& r, long long tol, bool nearest)
{
    const long long range = r.high - r.low;
    long long steps = range / r.step;
    const long long twice = 2 * (range % r.step);  // the rest against the step
    if (nearest && (twice > r.step || (twice == r.step && steps % 2 == 1))) ++steps;
    std::vector<long long> list;
    for (long long k = 0; k <= steps; ++k) list.push_back(r.low + k * r.step);
    const long long gap = (r.high - list.back()) * 1000000;  // billionths
    if (std::llabs(gap) == tol) return {};
    if (std::llabs(gap) < tol)
        list.back() = r.high;
    else if (gap > tol)
        list.push_back(r.high);
    return list;
}

}  // namespace zt::testing
