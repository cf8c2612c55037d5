#include "script/checkers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <string>

#include "runtime/bytes.h"
#include "scriptfixture.h"

namespace zt {
namespace {

class Checkers : public ScriptTest {
protected:
    // Puts the value words of a line "kw <values>" into the value arrays.
    void values(std::initializer_list<const char*> list)
    {
        // Index 1 holds the keyword and values start at index 2, so n ends as the index of the
        // last value and ninfo as their count; for values({"1", "2"}), w[2] = "1", w[3] = "2", n =
        // 3 and ninfo = 2.
        stringlist w;
        w[1] = "kw";
        int16_t n = 1;
        for (const char* v : list) w[++n] = v;
        scriptinfo.ninfo = static_cast<int16_t>(n - 1);
        setscriptplace("zt-t.txt", 7);
        storeinfo("kw", w, n, 1);
    }
    // Runs a checker with the console captured.
    template <typename F>
    int run(F f)
    {
        // The capture has to be live while f runs, and its text is copied into output before the
        // capture ends so the test can search it afterwards.
        testing::consolecapture console;
        const int code = testing::exitcodeof(f);
        output = console.output();
        return code;
    }
};

TEST_F(Checkers, ValueCheckersReportWhatIsWrongAndCountIt)
{
    // One table drives five checkers; a case fails unless the result, the problem count and the
    // text all agree.
    struct checkcase {
        std::initializer_list<const char*> line;
        int which;  // 0 getonereal 0..10, 1 getoneinteger 0..6, 2 getreals n=3, 3 getintegers n=0, 4 getstrings n=3
        bool ok;
        const char* message;
    };
    const checkcase cases[] = {
        {{}, 0, false, "for kw, no info given: one real expected\na real will be prompted for\n"},
        {{"x"}, 0, false, "for kw, info given is \"x\"\nthe word \"x\" in zt-t.txt, line 7\na real will be prompted for\n"},
        {{"11"}, 0, false, "for kw, info given is \"11\", but limits are 0 to 10.000\nthe word \"11\" in zt-t.txt, line 7\n"},
        {{"-0.5"}, 0, false, "for kw, info given is \"-0.5\", but limits are 0 to 10.000"},
        {{"3/4"}, 0, true, ""},
        {{"10"}, 0, true, ""},
        {{"2.5"}, 1, false, "for kw, info given is \"2.5\"\nthe word \"2.5\" in zt-t.txt, line 7\nan integer will be prompted for\n"},
        {{"7"}, 1, false, "for kw, info given is \"7\", but limits are 0 to 6\n"},
        {{"-1"}, 1, false, "for kw, info given is \"-1\", but limits are 0 to 6\nthe word \"-1\" in zt-t.txt, line 7\nan integer will be prompted for\n"},
        {{}, 1, false, "for kw, no info given: one integer expected"},
        // An integer past 16 bits is held only as a real: it must not pass as 0.
        {{"40000"}, 1, false, "for kw, info given is \"40000\", but limits are 0 to 6\n"},
        {{"1", "2", "x"}, 2, false, "for kw, info includes \"x\", not just reals\nthe word \"x\" in zt-t.txt, line 7\ninfo in the script needs"},
        {{"1", "2"}, 2, false, "for kw, only 2 numbers in a line, but 3 needed"},
        // A no-break space joining two numbers: the word is named, not a number missing.
        {{"60\xC2\xA0" "17.5", "9.5"}, 2, false,
         "for kw, info includes \"60<C2><A0>17.5\", not just reals\nthe word \"60<C2><A0>17.5\" in zt-t.txt, line 7\n"},
        {{}, 2, false, "for kw, no info given: one or more reals expected"},
        {{"1", "2", "3", "x"}, 2, true, ""},
        {{"1", "2.5"}, 3, false, "for kw, info includes \"2.5\" not just integers\nthe word \"2.5\" in zt-t.txt, line 7\n"},
        {{"1", "40000"}, 3, false, "for kw, info includes \"40000\" not just integers\nthe word \"40000\" in zt-t.txt, line 7\n"},
        {{"a", "b"}, 4, false, "for kw, only 2numbers in line but 3 needed"},
        {{"1", "b", "3"}, 4, true, ""},
    };
    // The label is the case's index, taken by pointer difference from the start of the array, so a
    // failure names the row.
    for (const checkcase& c : cases) {
        const std::string label = std::to_string(&c - cases);
        values(c.line);
        // The count is reset for each case, so the expected 0 or 1 is that case's own.
        settings.nscriptproblems = 0;
        bool ok = false;
        run([&] {
            // getreals and getstrings need 3 values, so "1 2" is short and "1 2 3 x" passes on its
            // first three; getintegers is given 0.
            int16_t n = c.which == 2 || c.which == 4 ? 3 : 0;
            switch (c.which) {
                case 0: ok = getonereal("kw", 0, 10); break;
                case 1: ok = getoneinteger("kw", 0, 6); break;
                case 2: ok = getreals("kw", n); break;
                case 3: ok = getintegers("kw", n); break;
                default: ok = getstrings("kw", n); break;
            }
        });
        EXPECT_EQ(ok, c.ok) << label;
        // A refused value counts exactly one problem, whichever message it gets.
        EXPECT_EQ(settings.nscriptproblems, c.ok ? 0 : 1) << label;
        if (c.ok)
            EXPECT_EQ(output, "") << label;
        else
            EXPECT_NE(output.find(std::string("\n") + c.message), std::string::npos) << label << output;
    }
}

TEST_F(Checkers, EqualLimitsAcceptAnyNumberAndStringsAcceptNumbers)
{
    // The console is captured for the whole test here, and no case checks the text.
    testing::consolecapture console;
    values({"-1e6"});
    // With equal limits no range is tested, so -1e6 passes against 5 to 5 while its real form
    // still fails getoneinteger.
    EXPECT_TRUE(getonereal("kw", 5, 5));
    EXPECT_FALSE(getoneinteger("kw", 0, 0));  // a real is never an integer
    values({"-300"});
    EXPECT_TRUE(getoneinteger("kw", 3, 3));
    values({"42"});
    EXPECT_TRUE(getonestring("kw"));
    int16_t n = 0;
    values({"a", "b", "c"});
    // getstrings writes the number of values it found back through n, 3 here, and takes "42" as a
    // string.
    EXPECT_TRUE(getstrings("kw", n));
    EXPECT_EQ(n, 3);
}

// 32766 is the largest integer the reader takes; a larger integer word is held only as a
// real, so even limits that test nothing must not let its integer, 0, through.
TEST_F(Checkers, IntegersTheReaderCannotTakeAreNoIntegers)
{
    for (const char* word : {"32766", "-32766", "32767", "-32767", "-32768", "40000"}) {
        // Only words with magnitude up to 32766 count as taken; 32767, -32767, -32768 and 40000
        // are expected to be refused.
        const bool taken = std::abs(std::stoi(word)) <= 32766;
        values({word});
        settings.nscriptproblems = 0;
        bool ok = false;
        run([&] { ok = getoneinteger("kw", 0, 0); });
        EXPECT_EQ(ok, taken) << word;
        // isvalueint agrees with the checker, so a handler that tests it first never reads the
        // integer of a refused word.
        EXPECT_EQ(isvalueint(1), taken) << word;
        if (taken) {
            // Taken words are read back as the exact integer typed, including the negative one.
            EXPECT_EQ(valueint(1), std::stoi(word));
            continue;
        }
        EXPECT_NE(output.find("\nfor kw, info given is " + inquotes(word) + "\nthe word " + inquotes(word) +
                              " in zt-t.txt, line 7\nan integer will be prompted for\n"),
                  std::string::npos)
            << output;
        EXPECT_EQ(settings.nscriptproblems, 1) << word;
        // A handler that asked for the integer anyway ends the run instead of taking 0.
        EXPECT_EQ(run([] { valueint(1); }), 1) << word;
        EXPECT_NE(output.find("-- run bombed in valueint : value 1, " + inquotes(word) + ", is no integer"),
                  std::string::npos)
            << output;
        channels.outchannels = 1 << chconsole;  // closed by the report
    }
}

TEST_F(Checkers, StrictScriptingEndsTheRunOnTheFirstBadValue)
{
    // With strictscripting set, the first refused real or integer ends the run with code 1.
    settings.strictscripting = true;
    values({"11"});
    EXPECT_EQ(run([] { getonereal("kw", 0, 10); }), 1);
    EXPECT_NE(output.find("-- run bombed in reading script for kw : real inappropriate"), std::string::npos);
    // The fatal report is not followed by the "shouldn't have happened" text.
    EXPECT_EQ(output.find("shouldn't have happened"), std::string::npos);
    channels.outchannels = 1 << chconsole;  // closed by the report
    values({"x"});
    EXPECT_EQ(run([] { int16_t n = 0; getintegers("kw", n); }), 1);
    EXPECT_NE(output.find("reading script for kw : integers expected"), std::string::npos);
    // P and T checks stay counted problems.
    values({"20", "1"});
    real lo = 0, hi = 0;
    // checkprange returns normally (-1) even under strictscripting, so "20 1" is counted and not
    // fatal.
    EXPECT_EQ(run([&] { checkprange("kw", lo, hi, 1, 15, 1); }), -1);
}

TEST_F(Checkers, PressureRangesAreSwappedCutOrRefused)
{
    real lo = -7, hi = -7;
    values({"8", "2"});
    // "8 2" is reversed: the checker swaps it into lo = 2 and hi = 8, returns 1 and counts a
    // problem, and the run goes on.
    EXPECT_EQ(run([&] { EXPECT_EQ(checkprange("kw", lo, hi, 1, 15, 1), 1); }), -1);
    EXPECT_TRUE(output.find("for kw, the 2nd P in the P range must be larger than the 1st P") != std::string::npos);
    EXPECT_EQ(lo, 2);
    EXPECT_EQ(hi, 8);
    // The stored value arrays are swapped too: inforeal[1] now holds 2 and infoword[2] holds "8".
    EXPECT_EQ(scriptinfo.inforeal[1], 2);
    EXPECT_EQ(scriptinfo.infoword[2], "8");

    lo = hi = -7;
    values({"1", "20"});
    run([&] { EXPECT_EQ(checkprange("kw", lo, hi, 1, 15, 1), 1); });
    EXPECT_NE(output.find("for kw, the top of the P range needs to be less than 15.0 kbar; default used"),
              std::string::npos);
    EXPECT_EQ(lo, 1);
    // The top, 20, is over 15, so it is refused and hi keeps its earlier -7, while the good
    // bottom, 1, is still taken.
    EXPECT_EQ(hi, -7);

    values({"0.0001", "20"});
    run([&] { checkprange("kw", lo, hi, 0.0009L, 15, 1); });
    // Both ends are out here, 0.0001 below 0.0009 and 20 above 15, so the message names the whole
    // range.
    EXPECT_NE(output.find("the P range needs to be within 0.0009 kbar to 15.0 kbar; default used"), std::string::npos);

    real p = 0;
    values({"0.5"});
    run([&] { EXPECT_EQ(checkonep("kw", p, 1, 15, 1), 1); });
    EXPECT_NE(output.find("for kw, the one P needs to be greater than 1.0 kbar; default used"), std::string::npos);
    // A refused single P is replaced by settings.pmin.
    EXPECT_EQ(p, settings.pmin);
    values({"5"});
    EXPECT_EQ(checkonep("kw", p, 1, 15, 1), 0);
    EXPECT_EQ(p, 5);
    // Four problems: the swapped range, the refused top, the range outside both ends and the low
    // single P; the accepted 5 adds none.
    EXPECT_EQ(settings.nscriptproblems, 4);
}

TEST_F(Checkers, TemperaturesAreCheckedInCelsiusAndStoredInKelvin)
{
    const std::string deg(1, degreebyte);
    real t = 0, lo = 0, hi = 0;
    values({"100"});
    // Limits of 0 and 0 still test against the default T bounds; 100 °C is accepted and stored as
    // 373.15 K.
    EXPECT_EQ(checkonet("kw", t, 0, 0, 1), 0);
    EXPECT_EQ(t, 100 + 273.15L);
    values({"5"});
    run([&] { EXPECT_EQ(checkonet("kw", t, 0, 0, 1), 1); });
    EXPECT_NE(output.find("for kw, the one T needs to be greater than 10" + deg + "C; default used"), std::string::npos);
    // 5 °C is below the 10 °C bound, so t becomes 283 K, the bound itself.
    EXPECT_EQ(t, 283);

    values({"700", "400"});
    run([&] { EXPECT_EQ(checktrange("kw", lo, hi, 0, 0, 1), 1); });
    EXPECT_NE(output.find("the 2nd T in the T range must be larger than the 1st T"), std::string::npos);
    // The reversed pair 700, 400 is swapped and both ends are stored in kelvin: 673.15 and 973.15.
    EXPECT_EQ(lo, 400 + 273.15L);
    EXPECT_EQ(hi, 700 + 273.15L);

    lo = hi = 0;
    values({"400", "3000"});
    run([&] { checktrange("kw", lo, hi, 0, 0, 1); });
    EXPECT_NE(output.find("the top of the T range needs to be less than 2727 " + deg + "C; default used"),
              std::string::npos);
    EXPECT_EQ(lo, 400 + 273.15L);
    // Only the top, 3000 °C, is refused; lo still gets 673.15 and hi keeps its 0.
    EXPECT_EQ(hi, 0);
    values({"0", "3000"});
    run([&] { checktrange("kw", lo, hi, 0, 0, 1); });
    EXPECT_NE(output.find("the T range needs to be within 10" + deg + "C to 2727" + deg + "C; default used"),
              std::string::npos);
}

TEST_F(Checkers, TheDocumentedTemperatureBoundsThemselvesAreAccepted)
{
    real t = 0, lo = 0, hi = 0;
    values({"9.85"});
    // 9.85 °C is the 283 K bound itself and must return 0 with no report; run() returns -1 because
    // nothing ends the run.
    EXPECT_EQ(run([&] { EXPECT_EQ(checkonet("kw", t, 0, 0, 1), 0); }), -1);
    // The converted value has to fall inside 283 to 3000 K and lie within 1e-9 of the bound, so a
    // rounding in the Celsius-to-kelvin step cannot push a bound outside.
    const auto within = [](real x, real bound) {
        EXPECT_TRUE(x >= 283 && x <= 3000) << static_cast<double>(x);
        EXPECT_NEAR(static_cast<double>(x), static_cast<double>(bound), 1e-9);
    };
    within(t, 283);
    values({"2726.85"});
    run([&] { EXPECT_EQ(checkonet("kw", t, 0, 0, 1), 0); });
    within(t, 3000);
    values({"9.85", "2726.85"});
    run([&] { EXPECT_EQ(checktrange("kw", lo, hi, 0, 0, 1), 0); });
    within(lo, 283);
    within(hi, 3000);
    // All four values at the bounds were accepted without a counted problem.
    EXPECT_EQ(settings.nscriptproblems, 0);
    // A hundredth of a degree outside is still outside.
    values({"9.84"});
    run([&] { EXPECT_EQ(checkonet("kw", t, 0, 0, 1), 1); });
    values({"9.84", "2726.86"});
    run([&] { EXPECT_EQ(checktrange("kw", lo, hi, 0, 0, 1), 1); });
    EXPECT_NE(output.find("the T range needs to be within"), std::string::npos);
}

TEST_F(Checkers, WindowFillsOnlyTheRangesNotGiven)
{
    // Values sit at indexes 1 and 2 of each range array: P window 1 to 12, T window 600 to 1000.
    settings.pwindow = {0, 1, 12};
    settings.twindow = {0, 600, 1000};
    settings.calcP = 0;
    settings.calcprange = {0, 3, 4};
    // The P range already holds 3 to 4 and has to stay; only the T range is taken from twindow,
    // and calcT stays 0.
    setcalcptfromwindow();
    EXPECT_EQ(settings.calcT, 0);
    EXPECT_EQ(settings.calctrange[1], 600);
    EXPECT_EQ(settings.calctrange[2], 1000);
    EXPECT_EQ(settings.calcprange[1], 3);
    EXPECT_EQ(settings.calcprange[2], 4);
}

}  // namespace
}  // namespace zt
