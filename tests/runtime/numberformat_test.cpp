#include "runtime/numberformat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "runtime/numberread.h"

namespace zt {
namespace {

struct realcase {
    real x;
    int16_t digits;
    bool fixed;
    const char* text;
};

TEST(RealToStr, WritesTheDocumentedFormats) {
    const realcase cases[] = {
        {2.5L, 3, false, "2.50"},     {-2.5L, 3, false, "-2.50"},  {12.5L, 2, false, "12"},
        {123, 2, false, "123"},       {99.9L, 2, false, "100"},    {999, 2, false, "1.0e+3"},
        {0.5L, 2, false, "0.50"},     {0.02L, 2, false, "0.020"},  {2e-5L, 1, false, "2.e-5"},
        {3e9L, 2, false, "3.0e+9"},   {0.05L, 3, true, "0.050"},   {2e7L, 2, true, "20000000.00"},
        {-0.001L, 2, true, "-0.00"},  {1e-13L, 3, false, "0"},     {1e-13L, 2, true, "0"},
        {-1e-13L, 5, false, "0"},     {1.0L, 3, false, "1.00"},    {100, 3, false, "100"},
        // ties go to the even digit
        {0.125L, 2, true, "0.12"},    {0.375L, 2, true, "0.38"},   {2.5L, 1, false, "2"},
        {3.5L, 1, false, "4"},        {-0.125L, 2, true, "-0.12"},
        // the switch to exponent form: first significant digit past the fourth decimal
        {1e-4L, 2, false, "0.00010"}, {1e-5L, 2, false, "1.0e-5"}, {0.000123L, 3, false, "0.000123"},
        // more integer digits than significant digits + 1; decimals are kept however many
        // whole digits there are
        {1234, 3, false, "1234"},     {12345, 3, false, "1.23e+4"}, {123456.0L, 3, true, "123456.000"},
        {12345.6L, 1, true, "12345.6"}, {-45.678L, 4, false, "-45.68"},
    };
    for (const realcase& c : cases) {
        EXPECT_EQ(realtostr(c.digits, c.fixed, c.x), c.text) << "x=" << static_cast<double>(c.x)
                                                            << " digits=" << c.digits << " fixed=" << c.fixed;
    }
}

// Significant digits beyond the 32-bit decomposition (above 1e20, or ten digits and more)
// keep their text, from the exact value as printf gives it, where they were blanks: the
// exponent form, or fixed notation where the number's size asks for it (decimals >= 0).
TEST(RealToStr, SignificantDigitsOfLargeNumbersKeepTheirText) {
    const struct {
        int16_t digits;
        real x;
        int decimals;
    } cases[] = {{4, 1e25L, -1},           {4, -1e25L, -1},          {3, 6.02214076e23L, -1},
                 {1, 2.5e21L, -1},         {1, -7.5e30L, -1},        {8, 1e300L, -1},
                 {12, 1234567.891234567L, 5}, {10, 9876543210.5L, 0}, {11, -0.012345678901234L, 12},
                 {12, 123456789012345.0L, -1}};
    for (const auto& c : cases) {
        char buf[64];
        std::string want;
        if (c.decimals >= 0) {
            std::snprintf(buf, sizeof buf, "%.*Lf", c.decimals, c.x);
            want = buf;
        } else {
            std::snprintf(buf, sizeof buf, "%.*Le", c.digits - 1, c.x);
            // the program's exponent has no leading zeros, and a single digit a point
            want = buf;
            const size_t e = want.find('e');
            const std::string exponent = want.substr(e + 2);
            want = want.substr(0, e + 2) + exponent.substr(exponent.find_first_not_of('0'));
            if (c.digits == 1) want.insert(want.find_first_not_of('-') + 1, ".");
        }
        EXPECT_EQ(realtostr(c.digits, false, c.x), want) << static_cast<double>(c.x) << " " << c.digits;
    }
}

// 1 to 12 significant digits over 1e-12..1e22, both signs, with numbers just below a power
// of ten that round up to it, against the C library's exact conversion: the first digit's
// power of ten after rounding picks fixed notation (from the fourth decimal to digits + 1
// whole digits) or the exponent form; never a blank.
TEST(RealToStr, SignificantDigitsAgreeWithTheExactValue) {
    std::mt19937_64 random(53);
    std::uniform_real_distribution<double> power(-12, 22);
    std::vector<real> values = {2147483645.0L, 2147483647.0L, 5393946953.468922L, 9764041156.959148L,
                                10233039021.034668L, 1e11L, 0.99946L, 0.0099951L, 99.96L, 1e-12L, 9.9999999999e21L,
                                // halfway cases, exact in binary
                                9.5L, 99.5L, 0.125L, 0.375L, 2.5L, 999999.5L};
    for (int i = 0; i < 2500; ++i) values.push_back(std::exp(static_cast<real>(power(random)) * std::log(10.0L)));
    for (int k = -12; k < 22; ++k) {
        const real p = std::pow(10.0L, static_cast<real>(k));
        for (int d = 1; d <= 12; ++d) values.push_back(p * (1 - std::pow(10.0L, static_cast<real>(-d)) * 0.5001L));
    }
    const size_t count = values.size();
    for (size_t i = 0; i < count; ++i) values.push_back(-values[i]);
    char buf[96];
    for (const real x : values) {
        for (int n = 1; n <= 12; ++n) {
            std::snprintf(buf, sizeof buf, "%.*Le", n - 1, x);
            std::string want = buf;
            const size_t e = want.find('e');
            const int p = std::atoi(want.c_str() + e + 1);
            if (p >= -4 && p <= n) {
                std::snprintf(buf, sizeof buf, "%.*Lf", std::max(n - 1 - p, 0), x);
                want = buf;
            } else {
                want = want.substr(0, e) + (p > 0 ? "e+" : "e-") + std::to_string(std::abs(p));
                if (n == 1) want.insert(want.find_first_not_of('-') + 1, ".");
            }
            if (std::fabs(x) < 1e-12L) want = "0";
            EXPECT_EQ(realtostr(static_cast<int16_t>(n), false, x), want) << n << " " << static_cast<double>(x);
        }
    }
}

TEST(WholeToStr, RoundsToNearestWithTiesToEven) {
    const struct {
        real x;
        const char* text;
    } cases[] = {{2.5L, "2"}, {1.5L, "2"},  {0.5L, "0"},    {-7.6L, "-8"}, {-0.3L, "-0"},
                 {0, "0"},    {-1e-13L, "0"}, {12345678, "12345678"}, {-2.5L, "-2"}, {3.5L, "4"},
                 // past the 32-bit digits of the decomposition, that were blanks
                 {2147483645.0L, "2147483645"}, {3e9L, "3000000000"}, {-3e9L, "-3000000000"}};
    for (const auto& c : cases) EXPECT_EQ(wholetostr(c.x), c.text) << static_cast<double>(c.x);
}

// A count of decimals, a number and its text.
struct decimalscase {
    int16_t decimals;
    real x;
    const char* text;
};

TEST(FixedToStr, GivesExactlyTheDecimalsAskedForWithTiesToEven) {
    const real inf = std::numeric_limits<real>::infinity();
    const decimalscase cases[] = {
        {0, 2.5L, "2"},
        {0, 3.5L, "4"},
        {0, -2.5L, "-2"},
        {2, 0.125L, "0.12"},
        {2, 0.375L, "0.38"},
        {3, 1234.5678L, "1234.568"},
        {4, 0.00006L, "0.0001"},
        {3, 0.0001L, "0.000"},
        {2, 7, "7.00"},
        // a negative number that rounds to zero has no sign
        {2, -0.001L, "0.00"},
        {1, -0.04L, "0.0"},
        // 0.05 in 80 bits is 0.0500000000000000000006776..., past the tie: its product by
        // 10 in 80 bits is 0.5 exactly, which went to the even 0
        {1, -0.05L, "-0.1"},
        {1, -0.06L, "-0.1"},
        // past the 64-bit whole numbers
        {0, 18446744073709551616.0L, "1.8446744073709552e+19"},
        {2, 1234567890123456789.0L, "1234567890123456789"},
        {2, -123456789012345678.0L, "-123456789012345678.0"},
        // a negative count is none; a large one is held to the word and the digits
        {-1, 2.7L, "3"},
        {25, 0.5L, "0.5000000000000000000"},
        {25, -1.0L / 1024, "-0.0009765625000000000"},
        {32767, 0.0L, "0.00000000000000000000"},
        {3, -std::numeric_limits<real>::denorm_min(), "0.000"},
        {0, std::numeric_limits<real>::quiet_NaN(), "nan"},
        {3, inf, "inf"},
        {3, -inf, "-inf"},
    };
    for (const auto& c : cases) EXPECT_EQ(fixedtostr(c.decimals, c.x), c.text) << c.decimals << " " << static_cast<double>(c.x);
}

TEST(DecimalsToStr, EveryDecimalAskedFor) {
    const decimalscase cases[] = {
        {10, 0.1L, "0.1000000000"},
        {10, 0.2147483645L, "0.2147483645"},
        {10, 0.2147483646L, "0.2147483646"},  // a blank field from here in the 32-bit digits
        {10, 0.9999999999L, "0.9999999999"},
        {10, -1.5L, "-1.5000000000"},
        {7, -633.239924L, "-633.2399240"},
        {15, 1.0L / 3, "0.333333333333333"},
        {5, -25386.8437964L, "-25386.84380"},  // a whole number in the 32-bit digits
        // the texts the 32-bit digits made wrong: another value, blanks or no number
        {0, 123456.333L, "123456"},
        {1, 1092267.57L, "1092267.6"},
        {12, 123456.333L, "123456.333000000000"},
        {9, 6870983434.37305L, "6870983434.373050000"},
        {5, -1234567.891L, "-1234567.89100"},
        {2, 5e20L, "5.0000000000000000e+20"},
        {4, -1.5e21L, "-1.500000000000000e+21"},
        // zero and a negative number rounding to zero
        {10, 0, "0"},
        {10, 1e-13L, "0"},
        {2, -0.001L, "-0.00"},
        {6, 99999.9999999L, "100000.000000"},
        {3, std::numeric_limits<real>::quiet_NaN(), "nan"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decimalstostr(c.decimals, c.x), c.text) << c.decimals << " " << static_cast<double>(c.x);
}

// The text of a number with d decimals, as the C library's exact conversion of the same
// long double makes it: printf's own digits at the most decimals (d at most) that fit in 22
// characters and 19 significant digits, else its exponent form with the most digits that
// fit, the power written without leading zeros.
std::string independenttext(int d, real x, bool signedzero) {
    char text[128];
    for (int k = std::min(d, 40); k >= 0; --k) {
        std::snprintf(text, sizeof text, "%.*Lf", k, x);
        std::string t = text;
        const size_t first = t.find_first_of("123456789");
        const size_t significant = first == std::string::npos ? 0 : t.size() - first - (k > 0 && first < t.find('.') ? 1 : 0);
        if (first == std::string::npos && t[0] == '-' && !signedzero) t.erase(0, 1);
        if (t.size() <= 22 && significant <= 19) return t;
    }
    for (int k = 18; k >= 0; --k) {
        std::snprintf(text, sizeof text, "%.*Le", k, x);
        std::string t = text;
        const size_t e = t.find('e');
        const int power = std::atoi(t.c_str() + e + 1);
        t = t.substr(0, e) + (power > 0 ? "e+" : "e-") + std::to_string(std::abs(power));
        if (t.size() <= 22) return t;
    }
    return "none";
}

// Half a unit of the last digit of a text.
real halfunit(const std::string& t) {
    const size_t e = t.find('e'), point = t.find('.');
    const int shown = point == std::string::npos ? 0 : static_cast<int>((e == std::string::npos ? t.size() : e) - point - 1);
    const int power = e == std::string::npos ? 0 : std::atoi(t.c_str() + e + 1);
    return 0.5L * std::pow(10.0L, static_cast<real>(power - shown));
}

// Over 1e-12..1e22, both signs and 0 to 12 decimals (and some counts beyond), with ties at
// the decimal asked for among the values: the texts are the exact conversion's, and each
// reads back within half a unit of its last digit; none holds a blank or is no number.
TEST(DecimalsToStr, AgreesWithAnExactConversionAndReadsBack) {
    std::mt19937_64 random(46);
    std::uniform_real_distribution<double> power(-12, 22);
    std::vector<real> values = {21474.83647L, -25386.8437964L, 123456.333L, 1092267.57L, 6870983434.37305L,
                                -266653633666360.44L, 2147483646, 0.2147483646L, 99999.99999995L, 9.99999999999999999L,
                                1e22L, 9.999e21L, 1e19L, 1e-12L, 1.5e-12L, 2.675L, 0.125L, -0.5L};
    for (int i = 0; i < 4000; ++i) {
        const real x = std::exp(static_cast<real>(power(random)) * std::log(10.0L));
        values.push_back(i % 2 == 0 ? x : -x);
    }
    for (int d = 0; d <= 12; ++d) {
        // odd multiples of 2^-(d+1) end in a 5 just past the d-th decimal
        for (int i = 0; i < 40; ++i) {
            const real x = std::ldexp(static_cast<real>(random() >> 24 | 1), -(d + 1));
            values.push_back(i % 2 == 0 ? x : -x);
        }
    }
    const std::vector<int> counts = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 15, 20, 25};
    for (const real x : values) {
        for (const int d : counts) {
            const std::string expected = std::fabs(x) < 1e-12L ? "0" : independenttext(d, x, true);
            const std::string texts[] = {decimalstostr(static_cast<int16_t>(d), x),
                                         realtostr(static_cast<int16_t>(d), true, x)};
            for (const std::string& t : texts) EXPECT_EQ(t, expected) << d << " " << static_cast<double>(x);
            EXPECT_EQ(fixedtostr(static_cast<int16_t>(d), x), independenttext(d, x, false)) << d << " " << static_cast<double>(x);
            if (d == 0) {
                EXPECT_EQ(wholetostr(x), expected) << static_cast<double>(x);
            }
            const std::string& t = texts[0];
            real back = 0;
            ASSERT_TRUE(readfreereal(t, back)) << t;
            EXPECT_EQ(t.find(' '), std::string::npos) << t;
            EXPECT_LE(t.size(), 22u) << t;
            const real slack = 4 * std::numeric_limits<real>::epsilon() * std::fabs(x);
            if (t != "0") {
                EXPECT_LE(std::fabs(back - x), halfunit(t) + slack) << t << " " << static_cast<double>(x);
            }
        }
    }
}

// The digits come from the exact binary value: 2^70 = 1180591620717411303424 and
// 2^-30 = 9.31322574615478515625e-10; the other values are exact in 64 bits.
TEST(ExponentToStr, RoundsTheExactValueWithTiesToEven) {
    const real inf = std::numeric_limits<real>::infinity();
    const real two70 = std::ldexp(1.0L, 70);
    const struct {
        int16_t decimals;
        real x;
        const char* text;
    } cases[] = {
        {4, 1e20L, "1.0000e+20"},
        {4, -two70, "-1.1806e+21"},
        {16, two70, "1.1805916207174113e+21"},
        {3, std::ldexp(1.0L, -30), "9.313e-10"},
        {5, std::ldexp(1.0L, -30), "9.31323e-10"},
        {1, 1.25e20L, "1.2e+20"},
        {1, 1.35e20L, "1.4e+20"},
        {2, 0.375L, "3.75e-1"},
        {1, 0.375L, "3.8e-1"},
        // rounding up past 9 gives the next power of ten
        {0, 9.5e20L, "1e+21"},
        {-3, 2.5e20L, "2e+20"},
        {2, 1, "1.00e-0"},
        {2, 0, "0.00e-0"},
        {2, 1e4000L, "1.00e+4000"},
        {2, std::numeric_limits<real>::quiet_NaN(), "nan"},
        {2, -inf, "-inf"},
    };
    for (const auto& c : cases) EXPECT_EQ(exponenttostr(c.decimals, c.x), c.text) << c.decimals << " " << static_cast<double>(c.x);
}

TEST(RealToDigits, DecomposesIntoDigitsAndExponent) {
    const digitrecord r = realtodigits(false, 3, -0.0123456L);
    EXPECT_TRUE(r.negative);
    EXPECT_EQ(r.digits, "123");
    EXPECT_EQ(r.exponent, -4);
    const digitrecord f = realtodigits(true, 2, 3.14159L);
    EXPECT_EQ(f.digits, "314");
    EXPECT_EQ(f.exponent, -2);
    EXPECT_EQ(digitstotext(false, 3, r), "-1.23e-2");
    digitrecord toolong;
    toolong.digits = std::string(22, '1');
    EXPECT_EQ(digitstotext(true, 0, toolong), "?");
}

TEST(TenPower, CoversTheWholeExponentRange) {
    for (int n : {0, 1, 7, 18, 63, 64, 70, 300, 1000, 4000, 4930}) {
        const real expected = std::pow(10.0L, static_cast<real>(n));
        EXPECT_NEAR(static_cast<double>(tenpower(static_cast<int16_t>(n)) / expected), 1.0, 1e-15) << n;
        EXPECT_NEAR(static_cast<double>(tenpower(static_cast<int16_t>(-n)) * expected), 1.0, 1e-15) << -n;
    }
    EXPECT_EQ(tenpower(3), 1000.0L);
    EXPECT_TRUE(std::isinf(tenpower(5000)));
    EXPECT_EQ(tenpower(-5000), 0.0L);
    EXPECT_EQ(tenpower(-32768), 0.0L);
    EXPECT_TRUE(std::isinf(tenpower(32767)));
}

}  // namespace
}  // namespace zt
