#include "runtime/exactdecimal.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/numberread.h"
#include "support/typedranges.h"

namespace zt {
namespace {

exactdecimal decimalof(const std::string& text)
{
    exactdecimal d;
    EXPECT_TRUE(recorddecimal(testing::typeddigits(text), d)) << text;
    return d;
}

bool same(const exactdecimal& a, const std::string& text) { return decimalsign(decimaldifference(a, decimalof(text))) == 0; }

// Sums and differences of decimals of any length and exponent, against results written out
// digit by digit: nothing is rounded, a sign is kept, and a difference of equals is 0.
TEST(ExactDecimal, SumsAndDifferencesAreExact)
{
    const std::string zeros39(39, '0'), nines40(40, '9');
    const struct {
        std::string a, b, sum, difference;
    } rows[] = {
        {"0.1", "0.2", "0.3", "-0.1"},
        {"514.05", "-514", "0.05", "1028.05"},
        {"1e-40", "1", "1." + zeros39 + "1", "-0." + nines40},
        {"123456789012345678901234567890", "1e-30", "123456789012345678901234567890." + std::string(29, '0') + "1",
         "123456789012345678901234567889." + std::string(30, '9')},
        {"-2.5e3", "-0.0025e6", "-5000", "0"},
        {"4294967296", "4294967295", "8589934591", "1"},  // a carry and a borrow across 32 bits
    };
    for (const auto& r : rows) {
        const exactdecimal a = decimalof(r.a), b = decimalof(r.b);
        EXPECT_TRUE(same(decimalsum(a, b), r.sum)) << r.a << " + " << r.b;
        EXPECT_TRUE(same(decimaldifference(a, b), r.difference)) << r.a << " - " << r.b;
    }
    EXPECT_EQ(decimalsign(decimalof("-0.000")), 0);
    EXPECT_EQ(decimalsign(decimalof("-1e-300")), -1);
    EXPECT_TRUE(same(decimaldifference(decimalof("273.15"), smalldecimal(27315, -2)), "0"));
}

// The whole part and the rest of a quotient, to the last digit of either number: the rest
// against half the divisor, a whole part past 2^63 said to be huge, and no quotient of a
// negative dividend or a divisor that is not positive.
TEST(ExactDecimal, QuotientsKeepTheirWholePartAndRest)
{
    const std::string zeros60(60, '0');
    const struct {
        std::string a, b;
        bool huge;
        int64_t whole;
        bool rest;
        int half;
        double part;  // rest / b, where a rest is left
    } rows[] = {
        {"0.25", "0.25", false, 1, false, -1, 0},
        {"10", "4", false, 2, true, 0, 0.5},
        {"10", "3", false, 3, true, -1, 1.0 / 3},
        {"11", "4", false, 2, true, 1, 0.75},
        {"1", "3e-18", false, 333333333333333333, true, -1, 1.0 / 3},
        {"1", "3e-20", true, 0, false, -1, 0},
        {"0.05", "0.05" + zeros60 + "1", false, 0, true, 1, 1},
        {"0.05" + zeros60 + "1", "0.05", false, 1, true, -1, 0},
        {"0.05" + zeros60, "5e-2", false, 1, false, -1, 0},
    };
    for (const auto& r : rows) {
        const std::string what = r.a + " / " + r.b;
        decimalquotient q;
        ASSERT_TRUE(dividedecimals(decimalof(r.a), decimalof(r.b), q)) << what;
        EXPECT_EQ(q.huge, r.huge) << what;
        if (r.huge) continue;
        EXPECT_EQ(q.whole, r.whole) << what;
        EXPECT_EQ(q.rest, r.rest) << what;
        EXPECT_EQ(q.half, r.half) << what;
        if (r.rest) {
            EXPECT_NEAR(static_cast<double>(q.part), r.part, 1e-15) << what;
        }
    }
    decimalquotient q;
    EXPECT_FALSE(dividedecimals(decimalof("-1"), decimalof("1"), q));
    EXPECT_FALSE(dividedecimals(decimalof("1"), decimalof("0"), q));
    EXPECT_FALSE(dividedecimals(decimalof("1"), decimalof("-2"), q));
}

}  // namespace
}  // namespace zt
