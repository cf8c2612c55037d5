/*
 * Tests the number readers against the C library's strtold and against the program's own writers.
 * scannumber applies one grammar of number words, and its numberrule options only allow a leading
 * plus or a digits/digits form. wordtype, beginsasnumber, startsanumber and the readers readreal,
 * readint and readfreereal give their verdicts from that grammar. The digitrecord that scannumber
 * fills (sign, digits, net exponent) is what digitstoreal turns into the nearest 80-bit number.
 * Texts from fixedtostr and exponenttostr are read back to check round trips. The rational,
 * keyword-run and get routines build on those readers, and the get routines end the run with a
 * console message when a word will not do.
 */
#include "runtime/numberread.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

#include "runtime/channels.h"
#include "runtime/numberformat.h"
#include "script/settings.h"
#include "runtime/runtimefixture.h"
#include "support/testsupport.h"

namespace zt {
namespace {

using testing::consolecapture;
using testing::exitcodeof;

// Fixture for the get-routine test alone, whose failing calls end the run and write a message to
// the console.
class NumberRead : public QuietConsoleTest {};

// Builds a list indexed from 1, because last is incremented before each store; {"key", "1", "2",
// "x"} gives l[1] = "key" through l[4] = "x" and last = 4.
stringlist listof(std::initializer_list<const char*> items, int16_t& last) {
    stringlist l;
    last = 0;
    for (const char* s : items) l[++last] = s;
    return l;
}

// Edge spellings: a leading plus, a lone sign or point, or an exponent letter without digits after
// it is a word. Surrounding blanks are trimmed (" 42 " is an integer), but a non-breaking or
// zero-width space inside makes a word. A blank or empty word is empty.
TEST(WordType, ClassifiesWords) {
    const struct {
        const char* word;
        int kind;
    } cases[] = {{"12", wkinteger},  {"-12", wkinteger}, {"7", wkinteger},   {"1.5", wkreal},   {"1e5", wkreal},
                 {"1E-5", wkreal},   {"1e+5", wkreal},   {"-1.5e3", wkreal}, {"3/4", wkrational}, {"-3/4", wkrational},
                 // the spellings the console reads as numbers
                 {".5", wkreal},     {"5.", wkreal},     {"1.e5", wkreal},   {"-.5e-3", wkreal}, {"-1.", wkreal},
                 {"+5", wkword},     {".", wkword},      {"e5", wkword},     {"1e", wkword},    {"1e5-", wkword},
                 {"1e-", wkword},    {"5/", wkword},     {"1/-2", wkword},   {"1.5/2", wkword}, {"a-b", wkword},
                 {"x", wkword},      {"-", wkword},      {"1.2.3", wkword},  {"1e5e", wkword},  {"--5", wkword},
                 {"-1\xE2\x80\x8B", wkword}, {"60\xC2\xA0" "17.5", wkword}, {"1 2", wkword}, {"/2", wkword},
                 {"", wkempty},      {"  \t", wkempty},  {" 42 ", wkinteger}, {"1/2/3", wkword}};
    // The word is printed in quotes so that blanks and odd bytes stand out when a case fails.
    for (const auto& c : cases) EXPECT_EQ(wordtype(c.word), c.kind) << '"' << c.word << '"';
    // isnumeric is true for the integer, real and rational kinds and false for empty and word.
    EXPECT_TRUE(isnumeric(wkinteger) && isnumeric(wkreal) && isnumeric(wkrational));
    EXPECT_FALSE(isnumeric(wkempty) || isnumeric(wkword));
}

// One rule says which words are numbers: a digit in the mantissa, and one after the exponent
// letter (past an optional sign). The typed, the whole-number and the free-format readers give
// one verdict on each word, and wordtype calls exactly those words integers or reals.
TEST(ReadReal, AcceptsAndRefusesWords) {
    // A refused word carries value 0 because readreal sets its output to 0 when it refuses.
    const struct {
        const char* word;
        bool ok;
        real value;
    } cases[] = {{"2.5", true, 2.5L},    {"-2.5", true, -2.5L},     {"5.", true, 5},          {".5", true, 0.5L},
                 {"1.", true, 1},        {"-.5e-3", true, -5e-4L},  {"1E5", true, 1e5L},      {"1.e5", true, 1e5L},
                 {"1e-5", true, 1e-5L},  {"1e+5", true, 1e5L},      {"0.000", true, 0},       {"007.50", true, 7.5L},
                 {".", false, 0},        {"e5", false, 0},          {"-e5", false, 0},        {".e", false, 0},
                 {"1e", false, 0},       {"1e+", false, 0},         {"1e-", false, 0},        {"-.", false, 0},
                 {"+", false, 0},        {"-", false, 0},           {"1e5-", false, 0},       {"1e-5-", false, 0},
                 {"1e+-5", false, 0},    {"1d5", false, 0},         {"1e5.0", false, 0},      {"1.2.3", false, 0},
                 {"abc", false, 0},      {"1/2", false, 0},         {"--1", false, 0},        {"+5", false, 0}};
    for (const auto& c : cases) {
        // x starts at -99 so that the check below proves readreal writes x on both outcomes: the
        // value, or 0 on refusal.
        real x = -99;
        std::string err;
        EXPECT_EQ(readreal(c.word, x, err), c.ok) << c.word;
        EXPECT_NEAR(static_cast<double>(x), static_cast<double>(c.value), 1e-15) << c.word;
        if (c.ok)
            EXPECT_EQ(err, "");
        else
            EXPECT_EQ(err, std::string(c.word) + " not a real: replace with");
        int16_t n = 77;
        // readint must accept just the accepted words whose value is whole and below 32767 in
        // size: "5." and "0.000" pass, "1e5" is refused as too large.
        const bool whole = c.ok && c.value == std::nearbyint(c.value) && std::fabs(c.value) < 32767;
        EXPECT_EQ(readint(c.word, n, err), whole) << c.word;
        if (!c.ok) {
            EXPECT_EQ(err, std::string(c.word) + " not an integer: replace with");
        }
        real free = -99;
        // The free-format reader differs from the typed one on a single word here: it also takes
        // "+5".
        EXPECT_EQ(readfreereal(c.word, free), c.ok || std::string(c.word) == "+5") << c.word;
        const int kind = wordtype(c.word);
        // wordtype calls a word an integer or a real exactly when readreal accepts it, so the
        // classifier and the reader cannot drift apart.
        EXPECT_EQ(kind == wkinteger || kind == wkreal, c.ok) << c.word;
    }
    real x = 5;
    std::string err = "old";
    // A blank word is refused without a message: err, which held "old", is emptied and x becomes
    // 0.
    EXPECT_FALSE(readreal("  ", x, err));
    EXPECT_EQ(x, 0);
    EXPECT_EQ(err, "");
}

TEST(ReadReal, ExponentsBeyondSixtyThreeReadRight) {
    const struct {
        const char* word;
        real value;
    } cases[] = {{"1e70", 1e70L}, {"2.5e-70", 2.5e-70L}, {"1e300", 1e300L}, {"-3e1000", -3e1000L}, {"1e-4000", 1e-4000L}};
    for (const auto& c : cases) {
        real x = 0;
        std::string err;
        ASSERT_TRUE(readreal(c.word, x, err)) << c.word;
        // The ratio is compared in double, because values such as 1e-4000 and -3e1000 lie outside
        // the double range while their ratio does not.
        EXPECT_NEAR(static_cast<double>(x / c.value), 1.0, 1e-15) << c.word;
    }
    // beyond the extended range: refused, never an infinity
    for (const char* word : {"1e5000", "-1e99999"}) {
        // Overflow past the extended range is refused and x becomes 0, so no infinity reaches the
        // caller.
        real x = 1;
        std::string err;
        EXPECT_FALSE(readreal(word, x, err)) << word;
        EXPECT_EQ(x, 0);
        EXPECT_EQ(err, std::string(word) + " not a real: replace with");
    }
    {
        real y = 1;
        std::string shown;
        // The byte order mark bytes are written as <EF><BB><BF> in the message, so they stay
        // visible in front of the number.
        EXPECT_FALSE(readreal("\xEF\xBB\xBF" "0.5", y, shown));
        EXPECT_EQ(shown, "<EF><BB><BF>0.5 not a real: replace with");
    }
    real x = 1;
    std::string err;
    // Underflow is accepted where overflow is refused: "1e-99999" reads as 0 with success.
    EXPECT_TRUE(readreal("1e-99999", x, err));
    EXPECT_EQ(x, 0);
}

// Leading plus signs, either exponent letter case and words far longer than a console word all
// read. Junk, hex and overflowing words are refused.
TEST(ReadFreeReal, EveryOrdinaryFormAndNothingElse) {
    const struct {
        const char* word;
        real value;
    } good[] = {{"-2.0E+03", -2000},  {"-2.0e+3", -2000},     {"+2000.0", 2000},   {"2.5E-02", 0.025L},
                {"-.5e1", -5},        {"7.", 7},               {"+1", 1},           {"0.000", 0},
                {"1e0", 1},           {"-0.0100", -0.01L},     {"2.5e-70", 2.5e-70L},
                // longer than a console word: leading zeros do not count
                {"0.0000000000000000000000001234", 1.234e-25L},
                {"123456789012345678901234567890", 1.2345678901234567890123e29L}};
    for (const auto& c : good) {
        real x = -99;
        ASSERT_TRUE(readfreereal(c.word, x)) << c.word;
        // A zero value is checked exactly, since the ratio test below would divide by it.
        if (c.value == 0)
            EXPECT_EQ(x, 0) << c.word;
        else
            EXPECT_NEAR(static_cast<double>(x / c.value), 1.0, 1e-18) << c.word;
    }
    // Each of these is what the console reader takes for a number of some value.
    for (const char* bad : {"e5", "1e", "1e5-", ".", "+", "-", "--1", "+-1", "1.2.3", "1e+", "1e5.0", "1/2", "12z",
                            "1e99999", "", "1d5", "0x10"}) {
        // x starts at -99, so the check below shows that refusal writes 0 into it.
        real x = -99;
        EXPECT_FALSE(readfreereal(bad, x)) << bad;
        EXPECT_EQ(x, 0) << bad;
    }
}

// The C library's strtold, correctly rounded, is the independent oracle: each decimal reads
// as the very 80-bit number it gives, over the whole range of exponents, overflow to inf
// and underflow through the subnormal numbers to 0 included.
TEST(DigitsToReal, GivesTheNearestExtendedNumber) {
    // A fixed seed keeps the random cases the same on every run.
    std::mt19937_64 random(53);
    // Builds a digit string of the given length whose first digit is 1 to 9, so there is no
    // leading zero.
    auto digitsof = [&](int count) {
        std::string d(1, static_cast<char>('1' + random() % 9));
        while (static_cast<int>(d.size()) < count) d.push_back(static_cast<char>('0' + random() % 10));
        return d;
    };
    for (int i = 0; i < 12000; ++i) {
        // 1 to 22 digits, the span a console word can carry.
        const int count = 1 + static_cast<int>(random() % 22);
        const std::string digits = digitsof(count);
        int32_t exponent = 0;
        // One third of the cases take exponents -30..30, one third take -4970..4950, and the rest
        // sit at the edges: i % 6 == 2 gives 4910..4939 (overflow), i % 6 == 5 gives -4975..-4946
        // (subnormals and underflow).
        switch (i % 3) {
            case 0: exponent = static_cast<int32_t>(random() % 61) - 30; break;
            case 1: exponent = static_cast<int32_t>(random() % 9921) - 4970; break;
            default: exponent = (i % 2 == 0 ? 4910 : -4975) + static_cast<int32_t>(random() % 30); break;
        }
        const std::string text = digits + "e" + std::to_string(exponent);
        digitrecord record;
        record.negative = i % 5 == 0;
        record.digits = digits;
        // Every exponent chosen above lies within ±4975, so the cast to 16 bits keeps it.
        record.exponent = static_cast<int16_t>(exponent);
        const real expected = std::strtold(text.c_str(), nullptr);
        // The text carries no sign, so strtold gives the magnitude and the expectation is negated
        // for the negative records. The two must agree to the last bit, including inf and 0.
        EXPECT_EQ(digitstoreal(record), record.negative ? -expected : expected) << text;
        real x = 0;
        // readfreereal refuses overflow, so only finite values are read back through it.
        if (std::isfinite(expected)) {
            ASSERT_TRUE(readfreereal(text, x)) << text;
            EXPECT_EQ(x, expected) << text;
        }
    }
    // words longer than a console word: every digit counts
    for (int i = 0; i < 3000; ++i) {
        // 23 to 62 digits with exponents -80..40, past the length of a console word.
        const std::string text = digitsof(23 + static_cast<int>(random() % 40)) + "e" +
                                 std::to_string(static_cast<int>(random() % 121) - 80);
        real x = 0;
        ASSERT_TRUE(readfreereal(text, x)) << text;
        EXPECT_EQ(x, std::strtold(text.c_str(), nullptr)) << text;
    }
}

// A word is read whole, whatever its length: the typed and the free-format reader give
// the number strtold gives for every digit, and refuse a word naming all of it.
TEST(ReadReal, WordsOfAnyLengthAreReadWhole) {
    std::mt19937_64 random(55);
    for (int i = 0; i < 3000; ++i) {
        // Half the words are negative. The point goes in after the first third: for a 24-character
        // word it is inserted at 24/3 + 1 = 9.
        std::string text = i % 2 == 0 ? "-" : "";
        const int length = 23 + static_cast<int>(random() % 18);
        while (static_cast<int>(text.size()) < length) text.push_back(static_cast<char>('0' + random() % 10));
        text.insert(text.size() / 3 + 1, ".");
        // Two words in three also get an exponent of -40..40.
        if (i % 3 != 0) text += "e" + std::to_string(static_cast<int>(random() % 81) - 40);
        real x = 0;
        std::string err;
        ASSERT_TRUE(readreal(text, x, err)) << text;
        EXPECT_EQ(x, std::strtold(text.c_str(), nullptr)) << text;
        int16_t n = 0;
        // Twenty-two leading zeros do not stop readint; the word reads as i.
        EXPECT_EQ(readint("0000000000000000000000" + std::to_string(i), n, err), true);
        EXPECT_EQ(n, i);
    }
    real x = 0;
    std::string err;
    // Junk after many digits is still seen, because the whole word is scanned however long it is.
    for (const char* bad : {"5.00000000000000000e-0x", "1.00000000000000000000000x", "1.000000000000000000000e+-5"}) {
        EXPECT_FALSE(readreal(bad, x, err)) << bad;
        EXPECT_EQ(err, std::string(bad) + " not a real: replace with");
    }
    // every digit of a long word counts: a fraction that rounds to a whole number is none
    int16_t n = 0;
    EXPECT_FALSE(readint("32766.99999999999999999999", n, err));
    EXPECT_EQ(err, "32766.99999999999999999999 not an integer: replace with");
}

// Tens of thousands of digits: the exponent of the last one is far past 16 bits, and past
// twelve thousand significant digits the rest still decides the rounding.
TEST(ReadReal, ThousandsOfDigitsReadRight) {
    // Every word in the loop below is exactly 1. For example, "0.000" + zeros + "10" puts the 1 at
    // decimal place 40004, and e40004 scales it back to 1.
    const std::string zeros(40000, '0');
    for (const std::string& one : {"0." + zeros + "1e40001", "1" + zeros + "e-40000", "1." + zeros,
                                   "0.000" + zeros + "10e40004"}) {
        real x = 0;
        std::string err;
        ASSERT_TRUE(readfreereal(one, x)) << one.size();
        EXPECT_EQ(x, 1) << one.size();
        ASSERT_TRUE(readreal(one, x, err)) << one.size();
        EXPECT_EQ(x, 1) << one.size();
    }
    // 2^63 + 0.5 is a tie between 2^63 and 2^63 + 1 and goes to the even 2^63. A final 1 after
    // 40000 zeros tips it up to 2^63 + 1, and twenty thousand nines after ".4" stay below the
    // half.
    const real two63 = 0x1p63L;
    const struct {
        std::string word;
        real value;
    } halves[] = {{"9223372036854775808.5" + zeros, two63},
                  {"9223372036854775808.5" + zeros + "1", two63 + 1},
                  {"9223372036854775809.4" + std::string(20000, '9'), two63 + 1},
                  {"1" + zeros + "e-40000", 1}};
    for (const auto& c : halves) {
        real x = 0;
        ASSERT_TRUE(readfreereal(c.word, x)) << c.word.size();
        EXPECT_EQ(x, c.value) << c.word.size();
    }
    std::mt19937_64 random(56);
    for (int i = 0; i < 40; ++i) {
        std::string text(1, static_cast<char>('1' + random() % 9));
        // 11000 to 13999 digits. The exponent subtracts the length, so the value stays near
        // 10^-4501..10^4498, inside the extended range.
        const size_t length = 11000 + random() % 3000;
        while (text.size() < length) text.push_back(static_cast<char>('0' + random() % 10));
        text += "e" + std::to_string(static_cast<int>(random() % 9000) - 4500 - static_cast<int>(length));
        real x = 0;
        ASSERT_TRUE(readfreereal(text, x));
        EXPECT_EQ(x, std::strtold(text.c_str(), nullptr)) << i;
    }
}

// Between 2^63 and 2^64 the numbers are 1 apart and between 2^64 and 2^65 2 apart: the
// halves between them go to the even significand, and the least digit beyond a half goes up.
TEST(DigitsToReal, HalfwayCasesGoToTheEvenNeighbour) {
    const real two63 = 0x1p63L, two64 = 0x1p64L;
    const struct {
        const char* word;
        real value;
    } cases[] = {{"18446744073709551617", two64},
                 {"18446744073709551619", two64 + 4},
                 {"1.8446744073709551617e19", two64},
                 {"184467440737095516170e-1", two64},
                 {"18446744073709551617.00000000000000000001", two64 + 2},
                 {"18446744073709551616.99999999999999999999", two64},
                 {"9223372036854775808.5", two63},
                 {"9223372036854775809.5", two63 + 2},
                 {"9223372036854775808.50000000000000000001", two63 + 1},
                 {"-9223372036854775810.5", -(two63 + 2)}};
    for (const auto& c : cases) {
        real x = 0;
        ASSERT_TRUE(readfreereal(c.word, x)) << c.word;
        EXPECT_EQ(x, c.value) << c.word;
        std::string err;
        if (std::string(c.word).size() <= 22) {
            ASSERT_TRUE(readreal(c.word, x, err)) << c.word;
            EXPECT_EQ(x, c.value) << c.word;
        }
    }
}

// A number typed is the number the program holds for the same decimal (the x(CO2) list, the
// compiler's own literals), and one written with the decimals it was typed with reads back
// as itself; 21 significant digits tell every 80-bit number apart.
TEST(DigitsToReal, TypedListedAndWrittenNumbersAreOneValue) {
    // Typed decimals must equal the compiler's long double literals bit for bit, not just come
    // close.
    const struct {
        const char* word;
        real literal;
    } listed[] = {{"0.001", 0.001L}, {"0.01", 0.01L}, {"0.05", 0.05L}, {"0.1", 0.1L},   {"0.2", 0.2L},
                  {"0.4", 0.4L},     {"0.6", 0.6L},   {"0.8", 0.8L},   {"0.9", 0.9L},   {"0.95", 0.95L},
                  {"0.99", 0.99L},   {"0.999", 0.999L}, {"5.2", 5.2L}, {"2.65", 2.65L}, {"-273.15", -273.15L}};
    for (const auto& c : listed) {
        real x = 0;
        std::string err;
        ASSERT_TRUE(readreal(c.word, x, err)) << c.word;
        EXPECT_EQ(x, c.literal) << c.word;
    }
    std::mt19937_64 random(54);
    // 0 to 12 decimals and 1 to 6 whole digits with a nonzero lead, so fixedtostr with the same
    // count writes back the very text typed, sign included.
    for (int i = 0; i < 20000; ++i) {
        const int decimals = static_cast<int>(random() % 13);
        const int whole = static_cast<int>(random() % 7);
        std::string text = i % 2 == 0 ? "-" : "";
        text += std::to_string(random() % 9 + 1);
        for (int k = 1; k < whole; ++k) text.push_back(static_cast<char>('0' + random() % 10));
        if (decimals > 0) {
            text.push_back('.');
            for (int k = 0; k < decimals; ++k) text.push_back(static_cast<char>('0' + random() % 10));
        }
        real x = 0, back = 0;
        std::string err;
        ASSERT_TRUE(readreal(text, x, err)) << text;
        const std::string written = fixedtostr(static_cast<int16_t>(decimals), x);
        EXPECT_EQ(written, text);
        ASSERT_TRUE(readreal(written, back, err)) << written;
        EXPECT_EQ(back, x) << written;
    }
    std::uniform_real_distribution<double> power(-300, 300);
    for (int i = 0; i < 5000; ++i) {
        const real x = std::exp(static_cast<real>(power(random)) * std::log(10.0L)) * (i % 2 == 0 ? 1 : -1);
        real back = 0;
        // Twenty decimals in exponent form give 21 significant digits, enough to tell every 80-bit
        // number apart, so reading back must return x exactly.
        const std::string written = exponenttostr(20, x);
        ASSERT_TRUE(readfreereal(written, back)) << written;
        EXPECT_EQ(back, x) << written;
    }
}

// One scanner of the grammar serves every reader; its options change only what is
// allowed around it. The words on which the readers once disagreed ("-", "+", ".", "-x",
// "-e5") have no digit where the grammar wants one: no number, and no start of one as
// written, though "-", "+" and "." could still become one.
TEST(ScanNumber, OneGrammarWithEachReadersOptions) {
    const struct {
        const char* word;
        int plain;      // kind without options: "+" and "/" refused
        int freeform;   // kind with a "+" allowed (the free-format data files)
        int rational;   // kind with digits/digits allowed (wordtype)
        bool begins;    // begins as a number, "+" allowed (a script word in a name's place)
        bool startsone; // a number or the start of one, "+" and "/" allowed (a word cut at 22)
    } cases[] = {
        {"-", wkword, wkword, wkword, false, true},
        {"+", wkword, wkword, wkword, false, true},
        {".", wkword, wkword, wkword, false, true},
        {"-x", wkword, wkword, wkword, false, false},
        {"-e5", wkword, wkword, wkword, false, false},
        {"e5", wkword, wkword, wkword, false, false},
        {"..5", wkword, wkword, wkword, false, false},
        {"+5", wkword, wkinteger, wkword, true, true},
        {"5.", wkreal, wkreal, wkreal, true, true},
        {".5", wkreal, wkreal, wkreal, true, true},
        {"1.e5", wkreal, wkreal, wkreal, true, true},
        {"-.5e-3", wkreal, wkreal, wkreal, true, true},
        {"1e", wkword, wkword, wkword, true, true},
        {"1e-", wkword, wkword, wkword, true, true},
        {"1e5-", wkword, wkword, wkword, true, false},
        {"12x", wkword, wkword, wkword, true, false},
        {"-.5x", wkword, wkword, wkword, true, false},
        {"3/4", wkword, wkword, wkrational, true, true},
        {"-3/4", wkword, wkword, wkrational, true, true},
        {"3/", wkword, wkword, wkword, true, true},
        {"1.5/2", wkword, wkword, wkword, true, false},
        {"", wkempty, wkempty, wkempty, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        // A default rule refuses both "+" and "/". In the braces the first flag allows a leading
        // plus and the second allows digits/digits.
        EXPECT_EQ(scannumber(c.word, numberrule{}).kind, c.plain);
        EXPECT_EQ(scannumber(c.word, numberrule{true, false}).kind, c.freeform);
        EXPECT_EQ(scannumber(c.word, numberrule{false, true}).kind, c.rational);
        EXPECT_EQ(wordtype(c.word), c.rational);
        EXPECT_EQ(beginsasnumber(c.word), c.begins);
        EXPECT_EQ(startsanumber(c.word), c.startsone);
        real x = 0;
        // readfreereal accepts exactly the words the plus-allowing scan calls integer or real.
        EXPECT_EQ(readfreereal(c.word, x), c.freeform == wkinteger || c.freeform == wkreal);
    }
    // the record: every digit, the exponent net of the decimals, trailing zeros folded in
    digitrecord r;
    // Leading zeros are dropped and the trailing zeros are folded into the exponent. 12.3400e+3
    // gives digits 123400 with exponent 3 - 4 = -1, and folding the two zeros gives 1234 with
    // exponent 1.
    EXPECT_EQ(scannumber("-0012.3400e+3", numberrule{}, &r).kind, wkreal);
    EXPECT_TRUE(r.negative);
    EXPECT_EQ(r.digits, "1234");
    EXPECT_EQ(r.exponent, 1);
    // The record is reused from the call above, and a refused word leaves its digits empty.
    EXPECT_EQ(scannumber("1.5x", numberrule{}, &r).kind, wkword);
    EXPECT_EQ(r.digits, "");
}

// A whole number is decided from the digits as written, exactly: no tolerance, no rounded
// double between.
TEST(ReadInt, TakesWordsWhoseExactValueIsWhole) {
    // The limit is below 32767 in size, so "32767" and "-32767.0" are too large. A tiny nonzero
    // fraction such as "1e-400" is not an integer, while "-0.0" reads as 0.
    const struct {
        const char* word;
        int16_t value;  // 0 where refused
        const char* err;
    } cases[] = {
        {"4", 4, ""},
        {"4.0", 4, ""},
        {"4e0", 4, ""},
        {"40e-1", 4, ""},
        {"0.4e1", 4, ""},
        {"-40.000e-1", -4, ""},
        {"3276.6e1", 32766, ""},
        {"-0.0", 0, ""},
        {"4.5", 0, "4.5 not an integer: replace with"},
        {"4.000000001", 0, "4.000000001 not an integer: replace with"},
        {"41e-1", 0, "41e-1 not an integer: replace with"},
        {"1e-400", 0, "1e-400 not an integer: replace with"},
        {"32767", 0, "32767 too large: replace with"},
        {"-32767.0", 0, "-32767.0 too large: replace with"},
        {"1e5", 0, "1e5 too large: replace with"},
        {"1.5e5", 0, "1.5e5 too large: replace with"},
        {"1e400", 0, "1e400 too large: replace with"},
        {"4.", 4, ""},
        {"+4", 0, "+4 not an integer: replace with"},
    };
    for (const auto& c : cases) {
        // n starts at 77 while refusals expect 0, so readint is shown to write 0 when it refuses.
        int16_t n = 77;
        std::string err;
        // Success is expected exactly when the case's message is empty.
        EXPECT_EQ(readint(c.word, n, err), *c.err == '\0') << c.word;
        EXPECT_EQ(n, c.value) << c.word;
        EXPECT_EQ(err, c.err) << c.word;
    }
}

// Fractions over the limit such as "40000.5" are reported as not an integer rather than too large.
TEST(ReadInt, AcceptsWholeValuesBelowTheLimit) {
    const struct {
        const char* word;
        bool ok;
        int16_t value;
        const char* err;
    } cases[] = {{"2.0", true, 2, ""},
                 {"1e2", true, 100, ""},
                 {"-32766", true, -32766, ""},
                 {"32766", true, 32766, ""},
                 {"2.5", false, 0, "2.5 not an integer: replace with"},
                 {"32767", false, 0, "32767 too large: replace with"},
                 {"-40000", false, 0, "-40000 too large: replace with"},
                 {"40000.5", false, 0, "40000.5 not an integer: replace with"},
                 {"x", false, 0, "x not an integer: replace with"},
                 {"1e+2", true, 100, ""},
                 {"1e", false, 0, "1e not an integer: replace with"},
                 {"1e5000", false, 0, "1e5000 too large: replace with"},
                 // a byte order mark pasted in front is shown, not hidden in the question
                 {"\xEF\xBB\xBF" "12", false, 0, "<EF><BB><BF>12 not an integer: replace with"}};
    for (const auto& c : cases) {
        int16_t n = 77;
        std::string err;
        EXPECT_EQ(readint(c.word, n, err), c.ok) << c.word;
        EXPECT_EQ(n, c.value) << c.word;
        EXPECT_EQ(err, c.err) << c.word;
    }
}

// A zero on either side gives "zero in rational", and a word with no slash gives "lstring, not a
// rational". Otherwise a side that is not an integer is reported by that side's own message.
TEST(ReadRational, SplitsAtTheSlash) {
    const struct {
        const char* word;
        bool ok;
        int16_t p, q;
        const char* err;
    } cases[] = {{"3/4", true, 3, 4, ""},
                 {"-1/2", true, -1, 2, ""},
                 {"0/3", false, 0, 1, "zero in rational"},
                 {"3/0", false, 0, 1, "zero in rational"},
                 {"3", false, 0, 1, "lstring, not a rational"},
                 {"3/x", false, 0, 1, "x not an integer: replace with"},
                 {"1.5/2", false, 0, 1, "1.5 not an integer: replace with"},
                 {"40000/2", false, 0, 1, "40000 too large: replace with"}};
    for (const auto& c : cases) {
        // p and q start at 9 and are checked only on success.
        int16_t p = 9, q = 9;
        std::string err;
        EXPECT_EQ(readrational(c.word, p, q, err), c.ok) << c.word;
        if (c.ok) {
            EXPECT_EQ(p, c.p) << c.word;
            EXPECT_EQ(q, c.q) << c.word;
        }
        EXPECT_EQ(err, c.err) << c.word;
    }
}

// With count above 0, exactly that many numbers must follow the keyword. With count 0, the run is
// read up to its first non-number and count becomes how many were read. A negative count fails.
TEST(ReadReals, ReadsRunsAfterAKeyword) {
    int16_t last = 0;
    linereals v{};
    const stringlist l = listof({"key", "1", "2", "x"}, last);
    int16_t count = 3;
    // The third word "x" makes the call fail, and v[1] stays 0, so nothing is stored from a failed
    // run.
    EXPECT_FALSE(readreals(l, last, 1, count, v));
    EXPECT_EQ(v[1], 0);  // nothing read
    count = 0;
    EXPECT_TRUE(readreals(l, last, 1, count, v));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(v[1], 1);
    EXPECT_EQ(v[2], 2);
    count = -3;
    EXPECT_FALSE(readreals(l, last, 1, count, v));
    count = 2;
    EXPECT_TRUE(readreals(l, last, 1, count, v));

    // too few words follow the keyword
    const stringlist two = listof({"key", "1", "2"}, last);
    count = 3;
    EXPECT_FALSE(readreals(two, last, 1, count, v));

    // a rational is read as its value; 1e5000 looks numeric but does not read
    const stringlist mixed = listof({"key", "1/4", "-2e1", "1e5000", "7"}, last);
    // A count of 2 stops before "1e5000". With count 0 the run reaches that word, which looks
    // numeric but does not read, so the whole call fails.
    count = 2;
    EXPECT_TRUE(readreals(mixed, last, 1, count, v));
    EXPECT_EQ(v[1], 0.25L);
    EXPECT_EQ(v[2], -20);
    count = 0;
    EXPECT_FALSE(readreals(mixed, last, 1, count, v));

    // a keyword with no numbers after it
    const stringlist none = listof({"key", "word"}, last);
    count = 0;
    // Count 0 needs at least one number after the keyword.
    EXPECT_FALSE(readreals(none, last, 1, count, v));
}

// The keyword at 1 and numbers at 2..40 give 39, though words go on to 60. A count of 45 reaches
// past 40 and fails.
TEST(ReadReals, NeverLooksPastPositionForty) {
    stringlist l;
    l[1] = "key";
    for (int i = 2; i <= 60; ++i) l[i] = "3";
    linereals v{};
    int16_t count = 0;
    EXPECT_TRUE(readreals(l, 60, 1, count, v));
    EXPECT_EQ(count, 39);
    count = 45;
    EXPECT_FALSE(readreals(l, 60, 1, count, v));
}

// "2.5" ends the integer run at two. A count of 3 needs it to read and fails, as does starting at
// the last word or a value of 40000.
TEST(ReadInts, TakesOnlyIntegerWords) {
    int16_t last = 0;
    lineints v{};
    const stringlist l = listof({"key", "4", "-5", "2.5", "6"}, last);
    int16_t count = 0;
    EXPECT_TRUE(readints(l, last, 1, count, v));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(v[1], 4);
    EXPECT_EQ(v[2], -5);
    count = 3;
    EXPECT_FALSE(readints(l, last, 1, count, v));
    count = 0;
    EXPECT_FALSE(readints(l, last, last, count, v));  // nothing follows
    const stringlist big = listof({"key", "40000"}, last);
    count = 1;
    EXPECT_FALSE(readints(big, last, 1, count, v));
}

// A whole real such as 120e-1 is taken as an integer. Reals become fractions (2.5 gives 5/2), and
// a typed rational keeps its terms unreduced (2/6).
TEST_F(NumberRead, GetRoutinesReturnValuesOrEndTheRun) {
    EXPECT_EQ(getinteger(wkinteger, "12", "ctx"), 12);
    EXPECT_EQ(getinteger(wkreal, "120e-1", "ctx"), 12);
    EXPECT_EQ(getsingle(wkrational, "1/4", "ctx"), 0.25L);
    EXPECT_EQ(getsingle(wkinteger, "3", "ctx"), 3);
    int16_t num = 0, den = 0;
    getrational(wkreal, "2.5", num, "ctx", den);
    EXPECT_EQ(num, 5);
    EXPECT_EQ(den, 2);
    getrational(wkinteger, "-3", num, "ctx", den);
    EXPECT_EQ(num, -3);
    EXPECT_EQ(den, 1);
    getrational(wkrational, "2/6", num, "ctx", den);
    EXPECT_EQ(num, 2);
    EXPECT_EQ(den, 6);

    // The number in each message tells which kind branch failed. 40000.5 becomes 80001/2, whose
    // numerator does not fit 16 bits, so the failure comes from li2i.
    const struct {
        std::function<void()> call;
        const char* line;
    } failures[] = {
        {[] { getinteger(wkrational, "3/2", "line 3"); }, "-- run bombed in getinteger : expecting an integer (1); got: 3/2 - line 3"},
        {[] { getinteger(wkreal, "1.5", "c"); }, "-- run bombed in getinteger : expecting an integer (2); got: 1.5 - c"},
        {[] { getinteger(wkinteger, "99999", "c"); }, "-- run bombed in getinteger : expecting an integer (2); got: 99999 - c"},
        {[] { getsingle(wkword, "abc", "c"); }, "-- run bombed in reading : expecting a single (1); got: abc - c"},
        {[] { getsingle(wkreal, "1e5000", "c"); }, "-- run bombed in reading : expecting a single (2); got: 1e5000 - c"},
        {[] { getsingle(wkrational, "0/2", "c"); }, "-- run bombed in reading : expecting a single (3); got: 0/2 - c"},
        {[] { int16_t a, b; getrational(wkinteger, "1e9", a, "c", b); }, "-- run bombed in reading : expecting a rational (1); got: 1e9 - c"},
        {[] { int16_t a, b; getrational(wkreal, "1e5000", a, "c", b); }, "-- run bombed in reading : expecting a rational (2); got: 1e5000 - c"},
        {[] { int16_t a, b; getrational(wkrational, "1/0", a, "c", b); }, "-- run bombed in reading : expecting a rational (3); got: 1/0 - c"},
        {[] { int16_t a, b; getrational(wkword, "q", a, "c", b); }, "-- run bombed in reading : expecting a rational (4); got: q - c"},
        {[] { int16_t a, b; getrational(wkreal, "40000.5", a, "c", b); }, "-- run bombed in li2i : longint -> int conversion failed"},
        {[] { li2i(32768); }, "-- run bombed in li2i : longint -> int conversion failed"},
    };
    for (const auto& f : failures) {
        // The console is captured, and outchannels is set to 1, before each call. The bomb line is
        // expected with a newline before it and a blank line after.
        consolecapture console;
        channels.outchannels = 1;
        // Each failing call must end its process with exit code 1.
        EXPECT_EQ(exitcodeof(f.call), 1) << f.line;
        EXPECT_NE(console.output().find(std::string("\n") + f.line + "\n\n"), std::string::npos) << console.output();
    }
    // li2i passes ±32767 and bombs on 32768.
    EXPECT_EQ(li2i(-32767), -32767);
    EXPECT_EQ(li2i(32767), 32767);
}

// 3.0004 and -2.9995 come out as whole numbers, so a small remainder ends the expansion instead of
// adding terms.
TEST(RealToFraction, ApproximatesByContinuedFraction) {
    const struct {
        real x;
        int32_t p, q;
    } cases[] = {{2.5L, 5, 2}, {-0.75L, -3, 4}, {3.0004L, 3, 1}, {-2.9995L, -3, 1}, {0.5L, 1, 2}, {1.0L / 3, 1, 3},
                 {0.2L, 1, 5}, {2.0L / 7, 2, 7}};
    for (const auto& c : cases) {
        int32_t p = 0, q = 0;
        realtofraction(p, q, c.x);
        EXPECT_EQ(p, c.p) << static_cast<double>(c.x);
        EXPECT_EQ(q, c.q) << static_cast<double>(c.x);
    }
}

TEST(RealToFraction, StopsAtTwentyTerms) {
    // the golden ratio expands as 1, 1, 1, ... for ever: twenty terms give F21/F20
    int32_t p = 0, q = 0;
    realtofraction(p, q, (1 + std::sqrt(5.0L)) / 2);
    EXPECT_EQ(p, 10946);
    EXPECT_EQ(q, 6765);
    // sqrt 2 = 1, 2, 2, 2, ...: the twentieth convergent is within 1/q^2
    realtofraction(p, q, std::sqrt(2.0L));
    // sqrt 2's convergents have denominators growing by about 2.4 each term, so twenty terms pass
    // a million. A convergent lies within 1/q^2 of the value.
    EXPECT_GT(q, 1000000);
    EXPECT_NEAR(static_cast<double>(static_cast<real>(p) / q), std::sqrt(2.0), 1.0 / (static_cast<double>(q) * q));
}

// At least one decimal is counted, even for 3.0. 10.05 counts 2 despite its binary error.
TEST(DecimalsNeeded, CountsDecimalsOfTheFraction) {
    const struct {
        real x;
        int16_t k;
    } cases[] = {{0.25L, 2}, {3.0L, 1}, {0.1L, 1}, {2.125L, 3}, {-1.5L, 1}, {10.05L, 2}};
    for (const auto& c : cases) EXPECT_EQ(decimalsneeded(c.x), c.k) << static_cast<double>(c.x);
    // a fraction that never ends still ends the loop
    const int16_t k = decimalsneeded(1.0L / 3);
    EXPECT_GE(k, 1);
    EXPECT_LE(k, 32);
    // values that are no numbers end it at once
    EXPECT_EQ(decimalsneeded(std::numeric_limits<real>::infinity()), 1);
    EXPECT_EQ(decimalsneeded(std::numeric_limits<real>::quiet_NaN()), 1);
}

}  // namespace
}  // namespace zt
