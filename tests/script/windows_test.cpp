/*
 * Tests the P, T, x(CO2) and log a windows: the range check inrange, the console prompts that ask
 * again until a window passes, the script checks that correct a window against the overall one,
 * dofigPT's overall PT window, ptcalcsetup's calculation ranges and the checked fixed P and T.
 * Each test sets the shared settings and runs the code under run, with the typed answers as one
 * string. It then checks the values, the exit code (-1 for a normal return) and the console text.
 * T is typed and reported in degrees C but kept in kelvin.
 */
#include "script/windows.h"

#include <cmath>
#include <limits>

#include "script/setupfixture.h"
#include "support/typedranges.h"

namespace zt {
namespace {

using Windows = SetupTest;

TEST_F(Windows, InrangeTakesBothEndsAndRefusesNaN)
{
    // Each window is {unused, low, high}; kinds 0 to 3 of inrange test against these four in this
    // order, with both ends inside.
    settings.calctrange = {0, 673.15L, 973.15L};
    settings.calcprange = {0, 2, 8};
    settings.xco2window = {0, 0.1L, 0.5L};
    settings.logawindow = {0, -3, -1};
    struct row {
        int32_t kind;
        real x;
        bool in;
    } rows[] = {{0, 673.15L, true}, {0, 973.15L, true}, {0, 973.16L, false}, {1, 2, true},   {1, 8, true},
                {1, 1.999L, false}, {2, 0.1L, true},    {2, 0.51L, false},   {3, -3, true},  {3, -0.5L, false},
                {1, std::numeric_limits<real>::quiet_NaN(), false}};
    // The streamed kind and value name a failing row.
    for (const row& r : rows) EXPECT_EQ(inrange(r.kind, r.x), r.in) << r.kind << " " << static_cast<double>(r.x);
    // A kind outside 0 to 3 ends the run with code 1 instead of returning false.
    EXPECT_EQ(run([] { inrange(4, 1); }), 1);
    EXPECT_TRUE(said("-- run bombed in inrange : unknown type"));
}

TEST_F(Windows, FifthFailedCheckStillAsksThenEndsTheRun)
{
    // The values passed in are checked before anything is asked, so this reversed pair makes the
    // first failure.
    real lo = 500 + 273.15L, hi = 400 + 273.15L;  // order wrong
    // Four more bad answers: the fifth check fails, its question is asked, the run ends.
    const int code = run([&] { prompttwindow(lo, hi, 1); }, "5 3000\n-300 500\n600 600\n500 400\n400 600\n");
    EXPECT_EQ(code, 1);
    // Failures come from the starting pair, 5 3000 (high over 2727), -300 500 (low under 10), 600
    // 600 and 500 400 (low not below high), so the good 400 600 is never taken.
    EXPECT_EQ(count(" T low,high : "), 5);
    EXPECT_TRUE(said("T(low) must be less than T(high) : try again\n"));
    EXPECT_TRUE(said("T(high) must be less than 2727 : try again\n"));
    EXPECT_TRUE(said("T(low) must be greater than 10 : try again\n"));
    EXPECT_TRUE(said("-- run bombed in *OK : too many tries"));
}

TEST_F(Windows, GoodFourthAnswerIsTakenInKelvin)
{
    real lo = 900 + 273.15L, hi = 400 + 273.15L;
    // Four failures (the starting pair and three answers) are allowed; 450 650 passes and is
    // stored in kelvin, 450 + 273.15 = 723.15.
    EXPECT_EQ(run([&] { prompttwindow(lo, hi, 1); }, "5 3000\n-300 500\n600 600\n450 650\n"), -1);
    EXPECT_EQ(count(" T low,high : "), 4);
    EXPECT_NEAR(static_cast<double>(lo), 723.15, 1e-9);
    EXPECT_NEAR(static_cast<double>(hi), 923.15, 1e-9);
}

TEST_F(Windows, SingleValueDependsOnMode)
{
    real lo = 2, hi = 2;
    // Mode 0 accepts lo equal to hi as a single value, so no input is read.
    EXPECT_EQ(run([&] { promptpwindow(lo, hi, 0); }), -1);  // nothing asked
    // Mode 1 needs a real window, so the equal pair is refused and 1 9 is kept as typed.
    EXPECT_EQ(run([&] { promptpwindow(lo, hi, 1); }, "1 9\n"), -1);
    EXPECT_TRUE(said("P(low) must be less than P(high) : try again\nP low,high : "));
    EXPECT_EQ(lo, 1);
    EXPECT_EQ(hi, 9);

    real x1 = 0, x2 = 1;
    // A high end of 1 is refused both for the starting values and for 0.1 1, hence two refusals
    // before 0.1 0.9.
    EXPECT_EQ(run([&] { promptxco2window(x1, x2, 0); }, "0.1 1\n0.1 0.9\n"), -1);
    EXPECT_EQ(count("x(CO2) high must be less than 1 : try again\nx(CO2) low,high : "), 2);
    EXPECT_EQ(x1, 0.1L);
}

TEST_F(Windows, ScriptWindowCorrectsOneEndPerCall)
{
    settings.pwindow = {0, 2, 10};
    real lo = 1, hi = 12;
    // Against pwindow 2 to 10, only the high end is capped and reported; lo = 1 is left below 2.
    run([&] { scriptpwindow(lo, hi, 0); });
    EXPECT_EQ(lo, 1);
    EXPECT_EQ(hi, 10);
    EXPECT_EQ(output, "P(high) must be less than 10.0: this used\n");

    lo = 5;
    hi = 5;
    // In mode 1, equal ends are both replaced by the overall window.
    run([&] { scriptpwindow(lo, hi, 1); });
    EXPECT_EQ(lo, 2);
    EXPECT_EQ(hi, 10);
    EXPECT_TRUE(said("P window needed but P(low) = P(high): overall P window used (script"));

    // T alike, against its own window and with the words typed for it
    settings.twindow = {0, 673.15L, 973.0L};
    // Each end carries the digits it was typed with; corrections move these records along with the
    // values.
    settings.twindowdigits = {digitrecord{}, testing::typeddigits("400"), testing::typeddigits("700.1")};
    windowdigits typed = {digitrecord{}, testing::typeddigits("800"), testing::typeddigits("500")};
    lo = 1073.15L;
    hi = 773.15L;
    run([&] { scripttwindow(lo, hi, 0, &typed); });
    EXPECT_EQ(lo, 773.15L);
    EXPECT_EQ(hi, 973.0L);
    EXPECT_EQ(output, "T(low) must be less than T(high): values swapped\nT(high) must be less than 973.0: this used\n");
    // The swap moves the record of 500 to the low end, and the cap gives the high end the window's
    // 700.1.
    EXPECT_EQ(typed[1].digits, "5");
    EXPECT_EQ(typed[2].digits, "7001");
    lo = hi = 773.15L;
    run([&] { scripttwindow(lo, hi, 1, &typed); });
    // Equal ends in mode 1 take the overall low end 673.15 and its record 400.
    EXPECT_EQ(lo, 673.15L);
    EXPECT_EQ(typed[1].digits, "4");
    EXPECT_TRUE(said("T window needed but T(low) = T(high): overall T window used (script"));
}

TEST_F(Windows, OverallWindowFromScriptOrConsole)
{
    settings.diagramPT = 0;
    settings.pwindow = {0, 1, 10};
    settings.twindow = {0, 673.15L, 973.15L};
    EXPECT_EQ(run(dofigPT), -1);
    EXPECT_TRUE(said("overall PT window is P: 1.0 to 10.0 kbar, and T: 400 to 700\xA1" "C (from script)\n"));

    settings.diagramPT = 1;
    // diagramPT 1 asks whether to stop and then reads P low, P high, T low, T high; 450 degrees C
    // is kept as 723.15.
    EXPECT_EQ(run(dofigPT, "no\n2 12 450 750\n"), -1);
    EXPECT_TRUE(said("stop, and put info in the scriptfile ? "));
    EXPECT_TRUE(said("overall PT window is P: 2.0 to 12.0 kbar, and T: 450 to 750\xA1" "C\n"));
    EXPECT_NEAR(static_cast<double>(settings.twindow[1]), 723.15, 1e-9);

    // A reversed T pair is not asked again but ends the run with code 1.
    EXPECT_EQ(run(dofigPT, "no\n2 12 750 450\n"), 1);
    EXPECT_TRUE(said("-- run bombed in dofigPT : inappropriate PT window input"));
}

TEST_F(Windows, CalculationRanges)
{
    settings.pwindow = {0, 1, 10};
    settings.twindow = {0, 673.15L, 973.15L};
    settings.calcP = 0;
    settings.calcprange = {0, 3, 4};
    pd.ptcalcmode = 0;  // the script's calcP is not used
    // ptcalcmode 0 ignores the script's calcprange 3 to 4 and copies the overall P and T windows.
    run([] { ptcalcsetup("reactions", "P", "T"); });
    EXPECT_EQ(settings.calcprange[1], 1);
    EXPECT_EQ(settings.calctrange[2], settings.twindow[2]);
    EXPECT_TRUE(said("using overall PT window for the reactions\n"));

    // Typed P out of bounds is asked for again; a third value is the step.
    settings.calcP = 1;
    pd.ptcalcmode = 1;
    // -3 5 is refused by the 0.001 to 1500 kbar bound; in 2 6 0.5, the third value becomes
    // pinterval.
    EXPECT_EQ(run([] { ptcalcsetup("", "P at which", "T window"); }, "-3 5\n2 6 0.5\n"), -1);
    EXPECT_TRUE(said("P must lie between 0.001 and 1500 kbar : try again\n"));
    EXPECT_EQ(settings.calcprange[1], 2);
    EXPECT_EQ(settings.calcprange[2], 6);
    EXPECT_EQ(settings.pinterval, 0.5L);
    EXPECT_TRUE(said("using overall T window for the T window\n"));

    // T given in the script is reported through writetrange.
    settings.calcT = 0;
    settings.calctrange = {0, 773.15L, 873.15L};
    pd.ptcalcmode = 2;
    // The script's T range is reported in degrees C with two decimals, so 773.15 K shows as
    // 500.00.
    run([] { ptcalcsetup("", "P window", "T at which"); });
    EXPECT_TRUE(said("T at which: 500.00 to 600.00\xA1" "C (from script)\n"));
}

TEST_F(Windows, FixedConditionsAreChecked)
{
    real p = 0, t = 0;
    // 0 and 2000 are each refused with a bound message before 7.5 is taken.
    EXPECT_EQ(run([&] { p = promptcheckedp("fixed P (in kbar)"); }, "0\n2000\n7.5\n"), -1);
    EXPECT_EQ(count("P must lie between"), 2);
    EXPECT_EQ(p, 7.5L);
    // -273.15 lies below the bound of 10; 550 is returned in kelvin as 823.15.
    EXPECT_EQ(run([&] { t = promptcheckedt("fixed T (in \xA1" "C)"); }, "-273.15\n550\n"), -1);
    EXPECT_EQ(count("T must lie between 10 and 2727"), 1);
    EXPECT_NEAR(static_cast<double>(t), 823.15, 1e-9);
}

}  // namespace
}  // namespace zt
