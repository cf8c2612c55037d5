#include "script/valuelists.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "runtime/numberread.h"
#include "runtime/records/phasediagramstate.h"
#include "script/settings.h"
#include "script/setupfixture.h"
#include "script/windows.h"
#include "support/typedranges.h"

namespace zt {
namespace {

using testing::typeddigits;

using ValueLists = SetupTest;

std::vector<double> values(const std::array<real, maxlist + 1>& list, int n)
{
    std::vector<double> v;
    for (int i = 1; i <= n; ++i) v.push_back(static_cast<double>(list[static_cast<size_t>(i)]));
    return v;
}

void expectnear(const std::vector<double>& got, const std::vector<double>& want)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-9) << i;
}

TEST_F(ValueLists, ScriptPressureSteps)
{
    struct row {
        real low, high, step;
        std::vector<double> want;
    } rows[] = {
        {1, 10, 2, {1, 3, 5, 7, 9, 10}},
        {1, 10, 20, {1, 5.5, 10}},     // larger than the range: half the range
        {1, 10, 3, {1, 4, 7, 10}},     // ends on the top: nothing appended
    };
    pd.ptcalcmode = 2;
    for (const row& r : rows) {
        settings.calcprange = {0, r.low, r.high};
        settings.pinterval = r.step;
        run(scriptpinterval);
        expectnear(values(settings.plist, settings.nplist), r.want);
    }
}

// Each value is the range's own in decimals, to the rounding of one step: the steps are not
// added up, and a last value that lands a rounding past the top (9.2 + 10 x 0.1) is the top.
TEST_F(ValueLists, ValuesDoNotDriftFromTheirDecimals)
{
    pd.ptcalcmode = 2;
    struct row {
        real low, high, step;
        int n;
        long long lowc, stepc;  // low and step in hundredths
    } rows[] = {{9.2L, 10.2L, 0.1L, 11, 920, 10}, {0.01L, 2.01L, 0.01L, 201, 1, 1}, {3.3L, 7.9L, 0.23L, 21, 330, 23}};
    for (const row& r : rows) {
        settings.calcprange = {0, r.low, r.high};
        settings.pinterval = r.step;
        run(scriptpinterval);
        ASSERT_EQ(settings.nplist, r.n) << static_cast<double>(r.low);
        EXPECT_EQ(settings.plist[static_cast<size_t>(r.n)], r.high) << static_cast<double>(r.low);
        for (int i = 1; i <= r.n; ++i) {
            const real want = static_cast<real>(r.lowc + (i - 1) * r.stepc) / 100;
            const real got = settings.plist[static_cast<size_t>(i)];
            EXPECT_LE(std::fabs(got - want), 4 * std::numeric_limits<real>::epsilon() * want) << i;
        }
    }
}

TEST_F(ValueLists, ScriptListNeverPassesItsCapacity)
{
    // 200.5 / 1 gives 201 values by truncation and the end value would make 202.
    for (real step : {0.001L, 1.0L}) {
        settings.calcprange = {0, 0, 200.5L};
        settings.pinterval = step;
        pd.ptcalcmode = 1;
        run(scriptpinterval);
        EXPECT_LE(settings.nplist, maxlist);
        EXPECT_NEAR(static_cast<double>(settings.plist[static_cast<size_t>(settings.nplist)]), 200.5, 1e-6);
        const real s = settings.plist[2] - settings.plist[1];
        EXPECT_NEAR(static_cast<double>(s), 200.5 / 200, 1e-9);
    }
    EXPECT_TRUE(said("P interval = "));
}

TEST_F(ValueLists, ScriptStepOfZeroLeavesOneValue)
{
    settings.nplist = 57;  // stale from an earlier list
    settings.calcprange = {0, 2, 8};
    settings.pinterval = 0;
    pd.ptcalcmode = 2;  // no question
    run(scriptpinterval);
    EXPECT_EQ(settings.nplist, 1);
    EXPECT_EQ(settings.plist[1], 2);

    settings.ntlist = 40;
    settings.calctrange = {0, 773.15L, 873.15L};
    pd.ptcalcmode = 3;  // asked; a negative answer gives no step
    EXPECT_EQ(run(scripttinterval, "-5\n"), -1);
    EXPECT_EQ(settings.ntlist, 1);
}

TEST_F(ValueLists, PromptedTemperatureStepCountsToTheNearest)
{
    settings.calctrange = {0, 400 + 273.15L, 860 + 273.15L};
    EXPECT_EQ(run(prompttinterval, "1000\n0\n-1\n100\n"), -1);
    EXPECT_TRUE(said("T interval too large : max T(high) - T(low) = 460.00\ntry again: T interval : "));
    EXPECT_TRUE(said("T interval too small : max of 201 temperatures\ntry again: T interval : "));
    EXPECT_TRUE(said("T interval must be positive - try again: T interval : "));
    std::vector<double> want;
    for (int t = 400; t <= 900; t += 100) want.push_back(t + 273.15);
    expectnear(values(settings.tlist, settings.ntlist), want);
    EXPECT_EQ(settings.tdecimals, 2);  // the ends 673.15 and 1133.15 need 2
    EXPECT_EQ(settings.pdecimals, 4);
}

TEST_F(ValueLists, PromptedPressureStepSetsDecimals)
{
    struct row {
        real low, high;
        const char* step;
        int16_t pdec, tdec;
        int16_t n;
    } rows[] = {{1, 10, "0.25", 3, 2, 37}, {1.5L, 2.5L, "0.0125", 4, 3, 81}, {2, 2, "", 3, 2, 1}};
    for (const row& r : rows) {
        settings.calcprange = {0, r.low, r.high};
        run(promptpinterval, std::string(r.step) + "\n");
        EXPECT_EQ(settings.pdecimals, r.pdec) << r.step;
        EXPECT_EQ(settings.tdecimals, r.tdec) << r.step;
        EXPECT_EQ(settings.nplist, r.n) << r.step;
        EXPECT_NEAR(static_cast<double>(settings.plist[static_cast<size_t>(r.n)]), static_cast<double>(r.high), 1e-9);
    }
    settings.calcprange = {0, 1, 10};
    run(promptpinterval, "0.001\n0.05\n");
    EXPECT_TRUE(said("P interval too small : max of 201 pressures\n"));
    EXPECT_EQ(settings.nplist, 181);
}

// A step typed with the range at the console is not the script's: the line that
// reports it says which.
TEST_F(ValueLists, StepReportSaysWhereTheStepCameFrom)
{
    const std::string deg(1, '\xA1');
    struct sourcecase {
        const char* what;
        int32_t ptcalcmode;
        bool typed;
        std::function<void()> build;
        const char* line;
    };
    const sourcecase cases[] = {
        {"P typed, prompted builder", 1, true, promptpinterval, "P interval = 1.0 (from console)\n"},
        {"P from the script, prompted builder", 1, false, promptpinterval, "P interval = 1.0 (from script)\n"},
        {"P typed, script builder", 1, true, scriptpinterval, "P interval = 1.0 kbar (from console)\n"},
        {"P from the script, script builder", 1, false, scriptpinterval, "P interval = 1.0 kbar (from script)\n"},
        {"T typed, prompted builder", 2, true, prompttinterval, "T interval = 50 (from console)\n"},
        {"T from the script, prompted builder", 2, false, prompttinterval, "T interval = 50 (from script)\n"},
        {"T typed, script builder", 2, true, scripttinterval, "T interval = 50.0 \xA1" "C (from console)\n"},
        {"T from the script, script builder", 2, false, scripttinterval, "T interval = 50.0 \xA1" "C (from script)\n"},
    };
    for (const sourcecase& c : cases) {
        SCOPED_TRACE(c.what);
        setscriptdefaults();
        settings.pwindow = {0, 1, 10};
        settings.twindow = {0, 673.15L, 973.15L};
        pd.ptcalcmode = c.ptcalcmode;
        const bool pressure = c.ptcalcmode == 1;
        (pressure ? settings.calcP : settings.calcT) = c.typed ? 1 : 0;
        if (!c.typed) {
            (pressure ? settings.calcprange : settings.calctrange) =
                pressure ? std::array<real, 3>{0, 2, 8} : std::array<real, 3>{0, 773.15L, 973.15L};
            (pressure ? settings.pinterval : settings.tinterval) = pressure ? 1 : 50;
        }
        const std::string answers = pressure ? "2 8 1\n" : "500 700 50\n";
        ASSERT_EQ(run([&] { ptcalcsetup("", "P", "T"); c.build(); }, c.typed ? answers : ""), -1) << output;
        EXPECT_TRUE(said(c.line)) << output;
        EXPECT_EQ(count("(from "), c.typed ? 1 : 2) << output;  // the range's own line says script
    }
}

TEST_F(ValueLists, XCO2Lists)
{
    settings.calcvariable = 1;
    settings.xco2window = {0, 0.1L, 0.9L};
    EXPECT_EQ(run(listxco2, "yes\n"), -1);
    EXPECT_TRUE(said("x(CO2) window : 0.1 <-> 0.9\n 0.1 0.2 0.4 0.6 0.8 0.9 : use these x(CO2) ? "));
    expectnear(values(settings.xco2calclist, settings.nxco2calclist), {0.1, 0.2, 0.4, 0.6, 0.8, 0.9});
    EXPECT_NEAR(static_cast<double>(settings.xh2ocalclist[2]), 0.8, 1e-12);
    EXPECT_EQ(settings.xco2decimals, 1);

    // Four values are too few to offer: they are asked for; 0.2 is not ascending.
    settings.xco2window = {0, 0.1L, 0.6L};
    EXPECT_EQ(run(listxco2, "0.3 0.2 0.5\n"), -1);
    EXPECT_TRUE(said("x(CO2) in ascending order : "));
    expectnear(values(settings.xco2calclist, settings.nxco2calclist), {0.1, 0.3, 0.5, 0.6});

    settings.xco2window = {0, 0.0001L, 0.5L};  // below the defaults: asked
    EXPECT_EQ(run(listxco2, "\n"), -1);
    expectnear(values(settings.xco2calclist, settings.nxco2calclist), {0.0001, 0.5});
    EXPECT_EQ(settings.xco2decimals, 4);
}

TEST_F(ValueLists, LnaAndMuSteps)
{
    settings.calcvariable = 0;
    settings.setlna = 1;
    EXPECT_EQ(run([] { listlna(1, -3, -1); }, "0\n-0.5\n5\n0.25\n"), -1);
    EXPECT_TRUE(said("log a window : -3.0 <-> -1.0 : \nlog a interval : "));
    EXPECT_EQ(count("interval too small : max of 201 values\ntry again: interval : "), 2);
    EXPECT_TRUE(said("interval too large : \n   max = 2.0\ntry again: interval : "));
    expectnear(values(settings.lnalists[1], settings.nlnalist[1]), {-3, -2.75, -2.5, -2.25, -2, -1.75, -1.5, -1.25, -1});
    EXPECT_EQ(settings.lnadecimals, 2);

    EXPECT_EQ(run([] { listmu(2, -700, -690); }, "3\n"), -1);
    EXPECT_TRUE(said("\xB5 window : -700.0 <-> -690.0 : \n\xB5 interval : "));
    expectnear(values(settings.mulists[2], settings.nmulist[2]), {-700, -697, -694, -691, -690});
    EXPECT_EQ(settings.mudecimals, 1);

    settings.calcvariable = 7;
    EXPECT_EQ(run([] { listlna(1, 2, 2); }), 1);
    EXPECT_TRUE(said("-- run bombed in listlna : unknown calcvariable"));
}

// A step equal to its range gives the two ends, whichever side of the step the binary
// difference of the typed ends falls; a step one typed digit larger is larger (halved by the
// script builders, asked again at the console) and one a digit smaller gives more values.
// Every builder, over many ranges typed with 1 to 3 decimals, against the integers of the
// typed decimals.
TEST_F(ValueLists, StepAgainstItsRangeFollowsTheTypedDecimals)
{
    using testing::typedrange;
    const std::string mu(1, '\xB5');
    struct listkind {
        const char* what;
        std::vector<testing::rangeset> sets;
        real shift;     // temperatures are typed in degrees C and held in kelvin
        long long tol;  // the list's tolerance, in billionths
        bool nearest;   // counted to the nearest whole number
        bool halves;    // a step too large is halved, not asked again
        std::string toolarge;
        std::function<std::vector<real>(real low, real high, real step, const std::string& answers)> build;
    };
    auto listof = [](const std::array<real, maxlist + 1>& list, int n) {
        return std::vector<real>(list.begin() + 1, list.begin() + 1 + n);
    };
    const std::vector<testing::rangeset> pressures{{1, {50, 91, 92, 123}, {1, 2, 5, 25}},
                                                   {2, {20, 107, 921, 1555}, {1, 5, 10, 25, 130}},
                                                   {3, {100, 2005, 7123}, {1, 50, 125, 1000}}};
    const std::vector<testing::rangeset> temperatures{
        {1, {4000, 6215}, {1, 5, 10, 25, 500}}, {2, {40000, 55555}, {1, 5, 10, 25}}, {3, {400000, 650125}, {1, 5, 10, 25}}};
    const std::vector<testing::rangeset> loga{
        {1, {-30, -12}, {1, 3, 5}}, {2, {-116, -300, -205}, {1, 5, 10, 25, 50}}, {3, {-1160, -2001}, {1, 50, 250}}};
    const std::vector<testing::rangeset> potentials{
        {1, {-7005, -1234}, {1, 5, 25}}, {2, {-70050, -12345}, {1, 5, 10, 25}}, {3, {-700123}, {1, 50, 125}}};
    const listkind kinds[] = {
        {"script P", pressures, 0, 1000, false, true, "",
         [&](real low, real high, real step, const std::string&) {
             settings.calcprange = {0, low, high};
             settings.pinterval = step;
             pd.ptcalcmode = 2;
             run(scriptpinterval);
             return listof(settings.plist, settings.nplist);
         }},
        {"script T", temperatures, 273.15L, 10000, false, true, "",
         [&](real low, real high, real step, const std::string&) {
             settings.calctrange = {0, low, high};
             settings.tinterval = step;
             pd.ptcalcmode = 1;
             run(scripttinterval);
             return listof(settings.tlist, settings.ntlist);
         }},
        {"console P", pressures, 0, 100000, false, false, "P interval too large : max P(high) - P(low) = ",
         [&](real low, real high, real, const std::string& answers) {
             settings.calcprange = {0, low, high};
             settings.pinterval = 0;
             run(promptpinterval, answers);
             return listof(settings.plist, settings.nplist);
         }},
        {"console T", temperatures, 273.15L, 10000000, true, false, "T interval too large : max T(high) - T(low) = ",
         [&](real low, real high, real, const std::string& answers) {
             settings.calctrange = {0, low, high};
             settings.tinterval = 0;
             run(prompttinterval, answers);
             return listof(settings.tlist, settings.ntlist);
         }},
        {"log a", loga, 0, 10000, false, false, "interval too large : \n   max = ",
         [&](real low, real high, real, const std::string& answers) {
             settings.setlna = 1;
             settings.calcvariable = 0;
             run([&] { listlna(1, low, high); }, answers);
             return listof(settings.lnalists[1], settings.nlnalist[1]);
         }},
        {"mu", potentials, 0, 100000, false, false, mu + " interval too large : max " + mu + "(high) - " + mu + "(low) =",
         [&](real low, real high, real, const std::string& answers) {
             settings.calcvariable = 0;
             run([&] { listmu(1, low, high); }, answers);
             return listof(settings.mulists[1], settings.nmulist[1]);
         }},
    };
    for (const listkind& kind : kinds) {
        int above = 0, below = 0;  // equal steps whose binary range lies above or below them
        for (const typedrange& r : testing::typedranges(kind.sets)) {
            const std::string what = std::string(kind.what) + " " + r.lowtext + " " + r.hightext + " " + r.steptext;
            const real low = testing::typedvalue(r.lowtext) + kind.shift;
            const real high = testing::typedvalue(r.hightext) + kind.shift;
            const real step = testing::typedvalue(r.steptext);
            if (r.high - r.low == r.step) {
                above += high - low > step;
                below += high - low < step;
            }
            auto exact = [&](real thousandths) { return thousandths / 1000 + kind.shift; };
            std::vector<real> want;
            const bool larger = r.step > r.high - r.low;
            if (larger && kind.halves) {
                want = {exact(r.low), exact((r.low + r.high) / 2.0L), high};
            } else {
                typedrange asked = r;
                asked.step = larger ? r.high - r.low : r.step;  // typed again: the range itself
                const std::vector<long long> wanted = testing::listwanted(asked, kind.tol, kind.nearest);
                if (wanted.empty()) continue;  // the list's tolerance decides, not the step
                for (long long v : wanted) want.push_back(v == r.high ? high : exact(static_cast<real>(v)));
            }
            const std::string answers =
                r.steptext + "\n" + (larger ? testing::decimaltext(r.high - r.low, r.decimals) + "\n" : "");
            const std::vector<real> got = kind.build(low, high, step, answers);
            if (got.size() != want.size()) {
                ADD_FAILURE() << what << ": " << got.size() << " values, not " << want.size() << "\n" << output;
                continue;
            }
            for (size_t i = 0; i < got.size(); ++i) {
                if (want[i] == high)
                    EXPECT_EQ(got[i], high) << what << " value " << i + 1;
                else
                    EXPECT_LE(std::fabs(got[i] - want[i]), 1e-15L * (std::fabs(want[i]) + 1)) << what << " value " << i + 1;
            }
            if (!kind.halves) {
                EXPECT_EQ(count(kind.toolarge), larger ? 1 : 0) << what << "\n" << output;
            }
        }
        // The table holds equal steps on both sides of the rounding.
        EXPECT_GT(above, 0) << kind.what;
        EXPECT_GT(below, 0) << kind.what;
    }
}

// The rounding of the typed numbers is told from their digits: a step a digit larger than its
// range at the 7th or the 14th significant digit is larger, one smaller is not, and a quotient
// of a whole number and a half, which a count to the nearest takes to the even number, is that
// number.
TEST_F(ValueLists, StepsInRangeTellsDigitsFromRounding)
{
    const struct {
        const char *low, *high, *step;
        real kelvin;
        real steps;  // exact, or 0: not a whole number or a half
        bool larger;
    } cases[] = {
        {"0.1", "0.2", "0.1", 0, 1, false},
        {"0.1", "0.2", "0.1000001", 0, 0, true},
        {"0.1", "0.2", "0.0999999", 0, 0, false},
        {"1000", "1000.1", "0.1", 0, 1, false},
        {"1000", "1000.1", "0.10000000000001", 0, 0, true},
        {"1000", "1000.1", "0.09999999999999", 0, 0, false},
        {"-1.16", "-0.91", "0.25", 0, 1, false},
        {"0.01", "2.01", "0.01", 0, 200, false},
        {"400", "450", "20", 273.15L, 2.5L, false},
        {"400.05", "400.1", "0.05", 273.15L, 1, false},
    };
    for (const auto& c : cases) {
        const real low = testing::typedvalue(c.low) + c.kelvin, high = testing::typedvalue(c.high) + c.kelvin;
        const real step = testing::typedvalue(c.step);
        const real q = stepsinrange(low, high, step);
        if (c.steps > 0)
            EXPECT_EQ(q, c.steps) << c.low << " " << c.high << " " << c.step;
        else
            EXPECT_NE(q, std::nearbyint(2 * q) / 2) << c.low << " " << c.high << " " << c.step;
        EXPECT_EQ(steplarger(low, high, step), c.larger) << c.low << " " << c.high << " " << c.step;
    }
    // 2.5 steps of 20 over 400 to 450 C: two steps, and the top appended
    settings.calctrange = {0, 400 + 273.15L, 450 + 273.15L};
    EXPECT_EQ(run(prompttinterval, "20\n"), -1);
    expectnear(values(settings.tlist, settings.ntlist), {673.15, 693.15, 713.15, 723.15});
}

// Decimals of up to 25 significant digits as whole numbers of 10^-30, for the test's own
// arithmetic: the exact quotient of a range and its step, apart from the code's.
using wide = __int128;
constexpr int places = 30;

wide units(const std::string& text)
{
    wide v = 0;
    int decimals = -1;
    for (char c : text) {
        if (c == '.') decimals = 0;
        if (c < '0' || c > '9') continue;
        v = v * 10 + (c - '0');
        if (decimals >= 0) ++decimals;
    }
    for (int k = std::max(decimals, 0); k < places; ++k) v *= 10;
    return text[0] == '-' ? -v : v;
}

std::string decimaltext(wide v)
{
    std::string digits;
    for (wide a = v < 0 ? -v : v; a > 0 || digits.size() <= places; a /= 10) digits.insert(digits.begin(), char('0' + int(a % 10)));
    digits.insert(digits.size() - places, ".");
    while (digits.back() == '0') digits.pop_back();
    if (digits.back() == '.') digits.pop_back();
    return (v < 0 ? "-" : "") + digits;
}

// Significant digits as written, trailing zeros included.
int significant(const std::string& text)
{
    const size_t first = text.find_first_of("123456789");
    if (first == std::string::npos) return 0;
    int n = 0;
    for (size_t i = first; i < text.size(); ++i) n += text[i] != '.';
    return n;
}

// The text with zeros appended to n significant digits: the same decimal, written longer.
std::string padded(std::string text, int n)
{
    if (text.find('.') == std::string::npos) text += '.';
    while (significant(text) < n) text += '0';
    return text;
}

// One unit of the nth significant digit of v (> 0).
wide digitunit(wide v, int n)
{
    int length = 0;
    for (wide a = v; a > 0; a /= 10) ++length;
    wide u = 1;
    for (int k = 0; k < length - n; ++k) u *= 10;
    return u;
}

// Ranges typed with 1 to 25 significant digits, P in kbar and T in degrees C held in kelvin,
// each value passed with the record of its word: a step equal to the range (also written
// with trailing zeros to 25 digits), 3 and 2.5 steps, the step one unit larger or smaller at
// its 14th to 25th significant digit (at the 14th to 17th also with a digit further on, as a
// spreadsheet's 20 digits write a number), and the top one unit higher or lower at its 15th,
// 17th, 20th and 25th: the quotient as the integers of the typed decimals have it, to the last
// digit. Without the records, a word of more than 17 digits is found again only to 17.
TEST_F(ValueLists, StepsInRangeFollowsEveryTypedDigit)
{
    const struct {
        const char *low, *step;
        bool kelvin;
    } rows[] = {
        {"10", "0.0001", false},
        {"9.2", "0.1", false},
        {"0.001", "1.5", false},
        {"1", "2", false},
        {"12.5", "0.123456789", false},
        {"10", "1.234567890123456", false},
        {"1.0000000000000001", "1", false},
        {"-1.16", "0.25", false},
        {"-700.05", "0.05", false},
        {"514", "0.05", true},
        {"621", "0.05", true},
        {"615", "4", true},
        {"400.05", "0.05", true},
        {"10", "1.2345678901234", true},
        {"2700", "0.125", true},
        {"9.85", "0.01", true},
        {"600.00000000000001", "0.1", true},
    };
    int tried = 0, longer = 0;
    for (const auto& row : rows) {
        const wide low = units(row.low), step = units(row.step);
        struct variant {
            wide high, step;
            int pad;  // significant digits to write each word with, 0 as it comes
        };
        std::vector<variant> variants{{low + step, step, 0}, {low + step, step, 25}, {low + 3 * step, step, 0},
                                      {low + 5 * step / 2, step, 0}};
        for (int n = 14; n <= 25; ++n) {
            const wide u = digitunit(step, n);
            variants.push_back({low + step, step + u, 0});
            variants.push_back({low + step, step - u, 0});
            if (n <= 17) {
                const wide further = digitunit(step, n + 6);
                variants.push_back({low + step, step + u + further, 0});
                variants.push_back({low + step, step - u + further, 0});
            }
        }
        for (int n : {15, 17, 20, 25}) {
            const wide top = low + step, u = digitunit(top < 0 ? -top : top, n);
            variants.push_back({top + u, step, 0});
            variants.push_back({top - u, step, 0});
        }
        for (const variant& v : variants) {
            const std::string lowtext = v.pad > 0 ? padded(row.low, v.pad) : row.low;
            const std::string hightext = v.pad > 0 ? padded(decimaltext(v.high), v.pad) : decimaltext(v.high);
            const std::string steptext = v.pad > 0 ? padded(decimaltext(v.step), v.pad) : decimaltext(v.step);
            ++tried;
            longer += significant(hightext) > 17 || significant(steptext) > 17;
            const std::string what = lowtext + " " + hightext + " " + steptext + (row.kelvin ? " C" : "");
            const real shift = row.kelvin ? 273.15L : 0;
            const real lowvalue = testing::typedvalue(lowtext) + shift, highvalue = testing::typedvalue(hightext) + shift;
            const real stepvalue = testing::typedvalue(steptext);
            const digitrecord l = typeddigits(lowtext), h = typeddigits(hightext), st = typeddigits(steptext);
            const rangewords words{&l, &h, &st};
            const wide range = v.high - low, whole = range / v.step, rest = range % v.step;
            const real q = stepsinrange(lowvalue, highvalue, stepvalue, row.kelvin, words);
            if (rest == 0) {
                EXPECT_EQ(q, static_cast<real>(whole)) << what;
            } else if (2 * rest == v.step) {
                EXPECT_EQ(q, static_cast<real>(whole) + 0.5L) << what;
            } else {
                EXPECT_EQ(std::trunc(q), static_cast<real>(whole)) << what;
                EXPECT_NE(q, std::nearbyint(2 * q) / 2) << what;
                EXPECT_EQ(q - std::trunc(q) < 0.5L, 2 * rest < v.step) << what;
            }
            EXPECT_EQ(steplarger(lowvalue, highvalue, stepvalue, row.kelvin, words), range < v.step) << what;
        }
    }
    EXPECT_GT(longer, tried / 2);  // the table reaches past the 17th digit
}

// Words of any length and spelling: digits past what 128 bits hold, exponents, a half; and a
// record that is not the value's (a value changed since its word was read) is passed over
// for the value's own decimal.
TEST_F(ValueLists, StepsInRangeOfWordsOfAnyLength)
{
    const std::string zeros60(60, '0'), zeros90(90, '0');
    const struct {
        std::string low, high, step;
        bool kelvin;
        real steps;  // exact, or 0: not a whole number or a half
        bool larger;
    } rows[] = {
        {"514", "514.05", "0.05" + zeros60 + "1", true, 0, true},       // larger at the 62nd digit
        {"514", "514.05" + zeros60, "0.05" + zeros90, true, 1, false},  // equal, written long
        {"10", "10.0001", "0.0000" + std::string(60, '9'), false, 0, false},
        {"10", "10.0001" + zeros60 + "1", "0.0001", false, 0, false},   // the top one unit higher
        {"615", "625." + zeros60, "4." + zeros90, true, 2.5L, false},
        {"5.14e2", "51405e-2", "5" + zeros60 + "1e-63", true, 0, true},
        {"-1.16", "-0.91", "0.25" + zeros60 + "1", false, 0, true},
        {"-1.16", "-0.91", "25" + zeros60 + "e-62", false, 1, false},
    };
    for (const auto& r : rows) {
        const std::string what = r.low + " " + r.high + " " + r.step;
        const real shift = r.kelvin ? 273.15L : 0;
        const real low = testing::typedvalue(r.low) + shift, high = testing::typedvalue(r.high) + shift;
        const real step = testing::typedvalue(r.step);
        const digitrecord l = typeddigits(r.low), h = typeddigits(r.high), st = typeddigits(r.step);
        const real q = stepsinrange(low, high, step, r.kelvin, {&l, &h, &st});
        if (r.steps > 0)
            EXPECT_EQ(q, r.steps) << what;
        else
            EXPECT_NE(q, std::nearbyint(2 * q) / 2) << what;
        EXPECT_EQ(steplarger(low, high, step, r.kelvin, {&l, &h, &st}), r.larger) << what;
    }
    // the record of 0.05 with a step now 0.1: the step's own decimal, equal to 0.1 to 0.2
    const digitrecord old = typeddigits("0.05"), low = typeddigits("0.1"), high = typeddigits("0.2");
    EXPECT_EQ(stepsinrange(0.1L, 0.2L, 0.1L, false, {&low, &high, &old}), 1);
}

// A step written longer than 17 digits reaches every question that compares it with its range,
// from the console and from the script's step: one larger at its 14th digit (with noise to the
// 20th) or at its 25th is larger, halved by the script builders and asked again at the console;
// one equal, written with trailing zeros to 25 digits, gives the two ends.
TEST_F(ValueLists, LongStepsAtEveryQuestion)
{
    // the step of a range, one unit larger at its nth significant digit
    const auto larger = [](const std::string& step, int n) { return step + std::string(n - 1 - significant(step), '0') + "1"; };
    struct path {
        const char* what;
        const char *low, *high, *step;  // the range typed, and a step equal to it
        bool halves;                    // a step too large is halved, not asked again
        std::string toolarge;
        // builds the list over low..high with the step's word, answering answers; its count
        std::function<int(const std::string& step, const std::string& answers)> build;
    };
    const auto record = [](const char* text) { return typeddigits(text); };
    const path paths[] = {
        {"script T, step asked", "514", "514.05", "0.05", true, "",
         [&](const std::string& w, const std::string&) {
             settings.calctrange = {0, testing::typedvalue("514") + 273.15L, testing::typedvalue("514.05") + 273.15L};
             settings.calctrangedigits = {digitrecord{}, record("514"), record("514.05")};
             pd.ptcalcmode = 2;
             run(scripttinterval, w + "\n");
             return static_cast<int>(settings.ntlist);
         }},
        {"console T calcs, script list", "514", "514.05", "0.05", true, "",
         [&](const std::string& w, const std::string&) {
             settings.calcT = 1;
             pd.ptcalcmode = 2;
             run([] { ptcalcsetup("", "P", "T"); scripttinterval(); }, "514 514.05 " + w + "\n");
             return static_cast<int>(settings.ntlist);
         }},
        {"console T calcs, prompted list", "514", "514.05", "0.05", false, "T interval too large",
         [&](const std::string& w, const std::string& answers) {
             settings.calcT = 1;
             pd.ptcalcmode = 2;
             run([] { ptcalcsetup("", "P", "T"); prompttinterval(); }, "514 514.05 " + w + "\n" + answers);
             return static_cast<int>(settings.ntlist);
         }},
        {"prompted T typed", "621", "621.05", "0.05", false, "T interval too large",
         [&](const std::string& w, const std::string& answers) {
             settings.calctrange = {0, testing::typedvalue("621") + 273.15L, testing::typedvalue("621.05") + 273.15L};
             settings.calctrangedigits = {digitrecord{}, record("621"), record("621.05")};
             run(prompttinterval, w + "\n" + answers);
             return static_cast<int>(settings.ntlist);
         }},
        {"prompted P typed", "10", "10.0001", "0.0001", false, "P interval too large",
         [&](const std::string& w, const std::string& answers) {
             settings.calcprange = {0, 10, testing::typedvalue("10.0001")};
             settings.calcprangedigits = {digitrecord{}, record("10"), record("10.0001")};
             run(promptpinterval, w + "\n" + answers);
             return static_cast<int>(settings.nplist);
         }},
        {"log a", "-1.16", "-0.91", "0.25", false, "interval too large",
         [&](const std::string& w, const std::string& answers) {
             const windowdigits typed{digitrecord{}, record("-1.16"), record("-0.91")};
             run([&] { listlna(1, testing::typedvalue("-1.16"), testing::typedvalue("-0.91"), &typed); }, w + "\n" + answers);
             return static_cast<int>(settings.nlnalist[1]);
         }},
        {"mu", "-700.05", "-700", "0.05", false, "interval too large",
         [&](const std::string& w, const std::string& answers) {
             const windowdigits typed{digitrecord{}, record("-700.05"), record("-700")};
             run([&] { listmu(1, testing::typedvalue("-700.05"), -700, &typed); }, w + "\n" + answers);
             return static_cast<int>(settings.nmulist[1]);
         }},
    };
    for (const path& p : paths) {
        const struct {
            std::string word;
            bool larger;
        } words[] = {{larger(p.step, 14) + "000589", true}, {larger(p.step, 25), true}, {padded(p.step, 25), false}};
        for (const auto& w : words) {
            SCOPED_TRACE(std::string(p.what) + ", step " + w.word);
            SetUp();
            settings.calcvariable = 0;
            const int n = p.build(w.word, w.larger ? std::string(p.step) + "\n" : "");
            EXPECT_EQ(n, w.larger && p.halves ? 3 : 2) << output;
            if (!p.halves) {
                EXPECT_EQ(count(p.toolarge), w.larger ? 1 : 0) << output;
            }
        }
    }
}

// The words of a window typed at the console reach the comparison too, where it was asked
// again and where the overall window stands for the range: over 514 to a top 2e-21 above
// 514.05, a step 1e-21 above 0.05 is smaller than the range (two values, not asked again) and
// one 3e-21 above it is larger. To 17 digits both steps would be larger than 0.05.
TEST_F(ValueLists, WindowWordsReachTheComparison)
{
    const std::string zeros(18, '0'), top = "514.05" + zeros + "2";
    const std::function<void()> paths[] = {
        [] {
            settings.calctrange = {0, 700 + 273.15L, 600 + 273.15L};  // reversed: asked again
            prompttwindow(settings.calctrange[1], settings.calctrange[2], 1, &settings.calctrangedigits);
            prompttinterval();
        },
        [] {
            settings.diagramPT = 1;
            settings.calcT = 1;
            pd.ptcalcmode = 2;
            dofigPT();
            ptcalcsetup("", "P", "T");  // no T calcs typed: the overall window
            prompttinterval();
        },
    };
    const std::string windows[] = {"514 " + top + "\n", "no\n2 8 514 " + top + "\n\n"};
    for (size_t k = 0; k < 2; ++k) {
        for (const auto& [step, larger] : {std::pair<std::string, bool>{"0.05" + zeros + "1", false}, {"0.05" + zeros + "3", true}}) {
            SCOPED_TRACE(windows[k] + step);
            SetUp();
            EXPECT_EQ(run(paths[k], windows[k] + step + "\n" + (larger ? "0.05\n" : "")), -1) << output;
            EXPECT_EQ(count("T interval too large"), larger ? 1 : 0) << output;
            EXPECT_EQ(settings.ntlist, 2);
        }
    }
}

// A prompted T list counts its steps to the nearest whole number, a half to the even one, and
// appends the top where the last value lies below it; a count to the odd number above a half
// leaves the last value above the top.
TEST_F(ValueLists, PromptedTemperatureHalfStepGoesToTheEvenCount)
{
    const struct {
        const char *low, *high, *step;
        std::vector<double> want;  // degrees C
    } rows[] = {
        {"615", "625", "4", {615, 619, 623, 625}},            // 2.5 steps: 2, then the top
        {"600", "650", "20", {600, 620, 640, 650}},           // 2.5
        {"590", "650", "40", {590, 630, 670}},                // 1.5: 2
        {"612", "626", "4", {612, 616, 620, 624, 628}},       // 3.5: 4
        {"600", "618", "4", {600, 604, 608, 612, 616, 618}},  // 4.5: 4, then the top
        {"600", "611", "4", {600, 604, 608, 612}},            // 2.75: 3
        {"600", "609", "4", {600, 604, 608, 609}},            // 2.25: 2, then the top
        {"621", "621.05", "0.05", {621, 621.05}},             // 1
    };
    for (const auto& r : rows) {
        settings.calctrange = {0, testing::typedvalue(r.low) + 273.15L, testing::typedvalue(r.high) + 273.15L};
        settings.tinterval = 0;
        ASSERT_EQ(run(prompttinterval, std::string(r.step) + "\n"), -1) << r.low << " " << r.high << " " << r.step;
        std::vector<double> want;
        for (double t : r.want) want.push_back(t + 273.15);
        expectnear(values(settings.tlist, settings.ntlist), want);
    }
    // one unit larger at the 15th digit: too large, asked again
    settings.calctrange = {0, 621 + 273.15L, testing::typedvalue("621.05") + 273.15L};
    EXPECT_EQ(run(prompttinterval, "0.050000000000001\n0.025\n"), -1);
    EXPECT_TRUE(said("T interval too large : max T(high) - T(low) = 0.05\n"));
    EXPECT_EQ(settings.ntlist, 3);
}

TEST_F(ValueLists, AppendMaxText)
{
    std::string text = "old";
    appendmax(201, text);
    EXPECT_EQ(text, " (max = 201) ");
}

}  // namespace
}  // namespace zt
