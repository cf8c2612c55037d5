/*
 * Tests how isopleth values are generated and how mode, xyz and x(CO2) isopleths are read from the
 * script or from typed answers. Results land in pd.iso, the phase records and pd's required-phase
 * flags. isoplethvalues builds a list from low, high and step. The readers check names, positions
 * and legal values, print what they set, and either ask again or bomb on bad input. Each reader
 * test makes a fresh pdtest::pdworld with typed answers and checks w.run's code: -1 when the
 * reader returns, 1 for a bombed run, 0 for a killed one.
 */
#include "phasediagram/isopleths.h"

#include <cmath>

#include "pdfixture.h"
#include "reactions/services.h"
#include "support/typedranges.h"

namespace zt {
namespace {

using pdtest::at;

// Copies the 1-based list values into a 0-based vector for comparison.
std::vector<double> valuesof(const isoplethlist& list) {
    std::vector<double> v;
    for (int i = 1; i <= list.nvalues; ++i) v.push_back(static_cast<double>(list.values[at(i)]));
    return v;
}

void expectvalues(const isoplethlist& list, const std::vector<double>& want) {
    const std::vector<double> got = valuesof(list);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-12) << i;
}

TEST(IsoplethValues, StepsTruncatedHighAppendedAtMost201) {
    isoplethlist list;
    // Values step up from low; any value past high is dropped, and high is appended if it was not
    // reached. With step 0.15 that gives 0.1, 0.25, 0.4, then 0.5.
    isoplethvalues(0.1L, 0.5L, 0.1L, list);
    expectvalues(list, {0.1, 0.2, 0.3, 0.4, 0.5});
    isoplethvalues(0.1L, 0.5L, 0.15L, list);
    expectvalues(list, {0.1, 0.25, 0.4, 0.5});
    // A step larger than the range leaves just the two ends; equal ends give one value.
    isoplethvalues(0.1L, 0.5L, 1, list);
    expectvalues(list, {0.1, 0.5});
    isoplethvalues(0.3L, 0.3L, 0.1L, list);
    expectvalues(list, {0.3});

    // When more than 201 values would be made, the range is cut into 100 equal steps: 0.9/100 =
    // 0.009, giving 101 values.
    isoplethvalues(0, 0.9L, 0.001L, list);  // 901 asked for
    ASSERT_EQ(list.nvalues, 101);
    EXPECT_NEAR(static_cast<double>(list.values[2]), 0.009, 1e-15);
    EXPECT_NEAR(static_cast<double>(list.values[101]), 0.9, 1e-15);

    isoplethvalues(0, 0.2L, 0.001L, list);  // exactly 201
    EXPECT_EQ(list.nvalues, 201);
    // 0 to 0.2 makes 201 values, and appending 0.2005 would make 202, so the range is cut into 100
    // steps ending at 0.2005.
    isoplethvalues(0, 0.2005L, 0.001L, list);  // 201 and the appended high would make 202
    EXPECT_EQ(list.nvalues, 101);
    EXPECT_NEAR(static_cast<double>(list.values[101]), 0.2005, 1e-15);
}

// An increment equal to the range gives its two ends, whichever side of the increment the
// binary difference of the typed ends falls; one a typed digit smaller gives more values:
// against the integers of the typed decimals.
TEST(IsoplethValues, IncrementAgainstTheRangeFollowsTheTypedDecimals) {
    int above = 0, below = 0;
    for (const testing::typedrange& r : testing::typedranges(
             {{1, {0, 1, 2, 5}, {1, 2, 3}}, {2, {1, 2, 5, 20, 21, 33}, {1, 5, 10, 25}}, {3, {5, 123, 250}, {1, 50, 125}}})) {
        // The typed texts stand for whole thousandths, so a wanted integer w is compared with
        // w/1000, and the high end is compared exactly.
        const std::string what = r.lowtext + " " + r.hightext + " " + r.steptext;
        const real low = testing::typedvalue(r.lowtext), high = testing::typedvalue(r.hightext);
        const real inc = testing::typedvalue(r.steptext);
        // Each range whose step equals its width in typed digits is counted by whether the binary
        // difference came out above or below the binary step.
        if (r.high - r.low == r.step) {
            above += high - low > inc;
            below += high - low < inc;
        }
        isoplethlist list;
        isoplethvalues(low, high, inc, list);
        const std::vector<long long> want =
            r.step > r.high - r.low ? std::vector<long long>{r.low, r.high} : testing::listwanted(r, 10, false);
        ASSERT_EQ(list.nvalues, static_cast<int16_t>(want.size())) << what;
        for (size_t i = 0; i < want.size(); ++i) {
            const real got = list.values[at(static_cast<int>(i) + 1)];
            if (want[i] == r.high)
                EXPECT_EQ(got, high) << what;
            else
                EXPECT_LE(std::fabs(got - want[i] / 1000.0L), 1e-18L) << what << " value " << i + 1;
        }
    }
    // Both counts being positive shows the result does not hinge on which way the binary
    // difference rounds.
    EXPECT_GT(above, 0);
    EXPECT_GT(below, 0);
}

// Phases: g (x(g) in 0..1), bi, pure q.
void isophases() {
    // g and bi are solution phases 1 and 2, each with one variable; q is the only pure phase.
    pdtest::addbinary("g", "py", {1}, "alm", {2});
    pdtest::addbinary("bi", "phl", {1}, "ann", {3});
    pdtest::addpure("q", {0, 1});
    reactions.var = 2;
}

TEST(ReadModeIsopleths, ScriptZeroModesAndTypedValues) {
    {
        pdtest::pdworld w;
        isophases();
        // q's low equals its high, so it gets the single value 0.2 whatever the step.
        settings.modeisoinfo[1] = {"g", 0.1L, 0.3L, 0.1L};
        settings.modeisoinfo[2] = {"q", 0.2L, 0.2L, 0.001L};
        EXPECT_EQ(w.run(readmodeisopleths), -1) << w.out();
        EXPECT_EQ(pd.niso, 2);
        EXPECT_EQ(pd.nmodeisos, 2);
        expectvalues(pd.iso[1], {0.1, 0.2, 0.3});
        expectvalues(pd.iso[2], {0.2});
        EXPECT_TRUE(phases.prec1[1].isomode);
        // q, the first pure phase, is tagged with the index of its isopleth, 2.
        EXPECT_EQ(phases.prec0[1].isomodevalue, 2);
        EXPECT_TRUE(pd.requiredphase[1]);
        EXPECT_FALSE(pd.requiredphase[3]);  // only solution phases become required
        EXPECT_TRUE(w.has("mode of g set to values between 0.1 and 0.3\nmode of q set to 0.2\n")) << w.out();
    }
    {
        pdtest::pdworld w;
        isophases();
        // zeromodeiso 0 reads the script's zero-mode names; bi gets the single value 0.
        settings.zeromodeiso = 0;
        settings.zeromodeisonames[1] = "bi";
        EXPECT_EQ(w.run(readmodeisopleths), -1);
        expectvalues(pd.iso[1], {0});
        EXPECT_TRUE(w.has("mode of bi set to zero\n"));
        EXPECT_FALSE(pd.lowvarpseudo);
    }
    {
        // The answers pick position 2, which is bi, and give it one value of 0.25.
        pdtest::pdworld w("2\n0.25\n");
        isophases();
        settings.zeromodeiso = 1;
        EXPECT_EQ(w.run(readmodeisopleths), -1) << w.out();
        EXPECT_TRUE(w.has("you may set modal proportions, from: g bi q\n"));
        EXPECT_TRUE(w.has("\nspecifying mode isopleths for bi:\n"));
        expectvalues(pd.iso[1], {0.25});
    }
    {
        // An empty answer sets no modes, and the reader switches to lowvarpseudo without mass
        // balance.
        pdtest::pdworld w("\n");
        isophases();
        settings.zeromodeiso = 1;
        EXPECT_EQ(w.run(readmodeisopleths), -1);
        EXPECT_TRUE(w.has("no modes set\n"));
        EXPECT_TRUE(pd.lowvarpseudo);
        EXPECT_FALSE(pd.massbalance);
    }
}

TEST(ReadModeIsopleths, FatalAnswers) {
    struct faultcase {
        std::string answers;
        std::string message;
    };
    // The cases in order: low above high, a zero step, a mode of 1, and two numbers where one or
    // three are wanted.
    const std::vector<faultcase> cases = {
        {"g\n0.5 0.1 0.1\n", "isopleth values inappropriate"},
        {"g\n0.1 0.5 0\n", "isopleth values inappropriate"},
        {"g\n1\n", "isopleth values inappropriate"},  // a mode of 1 is refused
        {"g\n0.1 0.2\n", "1 or 3 numbers expected"},
    };
    for (const faultcase& c : cases) {
        pdtest::pdworld w(c.answers);
        isophases();
        settings.zeromodeiso = 1;
        EXPECT_EQ(w.run(readmodeisopleths), 1);
        EXPECT_TRUE(w.has(" : " + c.message)) << c.answers << w.out();
    }
    pdtest::pdworld w;
    isophases();
    settings.modeisoinfo[1] = {"g", 0.1L, 0.3L, 0.1L};
    settings.zeromodeiso = 0;
    // g appears both as a mode isopleth and as a zero mode, which ends the run.
    settings.zeromodeisonames[1] = "q";
    settings.zeromodeisonames[2] = "g";
    EXPECT_EQ(w.run(readmodeisopleths), 1);
    EXPECT_TRUE(w.has(" : phase overlap2 between modeisopleth and zeromodeiso"));
}

// A script's mode isopleth or zero mode that names no phase is refused at its word.
TEST(ReadModeIsopleths, ScriptNamesOfNoPhaseAreRefusedAtTheirWords) {
    for (const bool zero : {false, true}) {
        pdtest::pdworld w;
        isophases();
        const std::string place = "the word \"gg\" in zt-s.txt, line 6";
        // Only the zero-mode branch sets zeromodeiso 0; the other branch puts the unknown name in
        // the mode isopleth list.
        if (zero) {
            settings.zeromodeiso = 0;
            settings.zeromodeisonames[1] = "gg";
            settings.zeromodeisoplaces[1] = place;
        } else {
            settings.zeromodeiso = 1;
            settings.modeisoinfo[1] = {"gg", 0.1L, 0.3L, 0.1L};
            settings.modeisoinfo[1].place = place;
        }
        EXPECT_EQ(w.run(readmodeisopleths), 1);
        // The script place is printed on the line just before the bomb message.
        EXPECT_TRUE(w.has("\n" + place + "\n-- run bombed in readmodeisopleths : gg not recognised\n")) << zero << w.out();
    }
}

// "which to set" takes a phase or variable by name or by position, a number word of a whole
// value as a position; any other word is asked for again, named, and "kill" still ends the
// run. The script's names are not asked for: a name that places nowhere ends the run.
TEST(Isopleths, WhichToSetAsksAgainForAWordThatPlacesNowhere) {
    const struct {
        bool modes;           // the mode isopleths' question, else the xyz isopleths'
        const char* answers;  // the values of the isopleth last
        int exitcode;
        const char* asked;    // the questions after "which to set : ", or the end of the run
        int chosen;           // the phase or variable set
    } cases[] = {
        {true, "2\n0.25\n", -1, "", 2},
        {true, "2.0\n0.25\n", -1, "", 2},
        {true, "30e-1\n0.25\n", -1, "", 3},
        {true, "4\n0\n3\n0.25\n",
         -1, "4 not a position from 1 to 3: replace with : 0 not a position from 1 to 3: replace with : ", 3},
        {true, "opx\n\n1.5\n99999\nbi\n0.25\n", -1,
         "opx not recognised : replace with :   : 1.5 not an integer: replace with : 99999 too large: replace with : ", 2},
        {true, "1/2\nx(g)\ng\n0.25\n", -1,
         "1/2 not recognised : replace with : x(g) not recognised : replace with : ", 1},
        {false, "x(zz)\nbi\n2\n0.3\n", -1, "x(zz) not recognised : replace with : bi not recognised : replace with : ", 2},
        {false, "3\nx(bi)\n0.3\n", -1, "3 not a position from 1 to 2: replace with : ", 2},
        {false, "1.0\n0.3\n", -1, "", 1},
        {true, "opx\nkill\n", 0, "opx not recognised : replace with : \n-- run killed --", 0},
        {false, "zz\n", 1, "zz not recognised : replace with : \n-- run bombed in read in prstrings : problems reading", 0},
    };
    for (const auto& c : cases) {
        pdtest::pdworld w(c.answers);
        isophases();
        settings.zeromodeiso = 1;
        EXPECT_EQ(w.run(c.modes ? readmodeisopleths : readisopleths), c.exitcode) << c.answers << w.out();
        EXPECT_TRUE(w.has(std::string("which to set : ") + c.asked)) << c.answers << w.out();
        if (c.exitcode != -1) continue;
        ASSERT_EQ(pd.niso, 1) << c.answers;
        if (c.modes) {
            // Positions 1 and 2 are solution phases in prec1; position 3 is q, the first record in
            // prec0.
            const bool set = c.chosen <= 2 ? phases.prec1[at(c.chosen)].isomode : phases.prec0[1].isomode;
            EXPECT_TRUE(set) << c.answers;
        } else {
            EXPECT_TRUE(phases.prec1[at(c.chosen)].vars[1].fixed) << c.answers;
        }
    }
    const struct {
        const char* name;
        const char* message;  // empty: the second variable is set
    } script[] = {
        {"2.0", ""},
        {"x(bi)", ""},
        {"3", "readisopleths : position for isopleth out of range"},
        {"opx", "readisopleths : opx not recognised"},
        {"99999", "getinteger : expecting an integer (2); got: 99999 - isoname"},
    };
    for (const auto& c : script) {
        pdtest::pdworld w;
        isophases();
        settings.isoplethinfo[1] = {c.name, 0.3L, 0.3L, 0.1L};
        settings.isoplethinfo[1].place = "the word \"" + std::string(c.name) + "\" in zt-s.txt, line 4";
        const bool set = std::string(c.message).empty();
        EXPECT_EQ(w.run(readisopleths), set ? -1 : 1) << c.name << w.out();
        if (set) EXPECT_TRUE(phases.prec1[2].vars[1].fixed) << c.name;
        else EXPECT_TRUE(w.has("\n" + settings.isoplethinfo[1].place + "\n-- run bombed in " + c.message)) << c.name << w.out();
        EXPECT_FALSE(w.has("replace with")) << c.name;
    }
}

TEST(ReadXco2Values, FluidRequiredWindowAndMidpoint) {
    pdtest::pdworld w;
    axphase& f = pdtest::addbinary("F", "H2O", {0, 1}, "CO2", {0, 0, 1});
    f.vars[1].name = "x(CO2)";
    pdtest::addpure("q", {1});
    // xco2values 0 takes the list from the script; fixing x(CO2) makes the fluid phase required.
    settings.xco2values = 0;
    settings.nxco2values = 3;
    settings.xco2list[1] = 0.1L;
    settings.xco2list[2] = 0.2L;
    settings.xco2list[3] = 0.3L;
    EXPECT_EQ(w.run(readxco2values), -1) << w.out();
    EXPECT_TRUE(pd.requiredphase[1]);
    EXPECT_EQ(pd.nrequired, 1);
    // The window ends are the list's first and last values, 0.1 and 0.3. The midpoint 0.2 becomes
    // xco2fluid, giving xh2ofluid = 1 - 0.2 = 0.8 and, for the third value, 1 - 0.3 = 0.7.
    EXPECT_EQ(settings.xco2window[1], 0.1L);
    EXPECT_EQ(settings.xco2window[2], 0.3L);
    EXPECT_NEAR(static_cast<double>(settings.xco2fluid), 0.2, 1e-15);
    EXPECT_NEAR(static_cast<double>(settings.xh2ofluid), 0.8, 1e-15);
    EXPECT_NEAR(static_cast<double>(settings.xh2ocalclist[3]), 0.7, 1e-15);
    EXPECT_TRUE(f.vars[1].fixed);
    EXPECT_EQ(pd.nxyzisos, 1);
    EXPECT_TRUE(w.has("x(CO2) set to values between 0.1 and 0.3\n"));

    pdtest::pdworld w2;
    pdtest::addbinary("g", "py", {1}, "alm", {2});
    // Without a variable named x(CO2), the run bombs.
    EXPECT_EQ(w2.run(readxco2values), 1);
    EXPECT_TRUE(w2.has(" : x(CO2) not present"));
}

TEST(ReadIsopleths, LegalValuesKeptAndTheirMessages) {
    {
        pdtest::pdworld w;
        isophases();
        settings.isoplethinfo[1] = {"x(bi)", 0.2L, 0.4L, 0.1L};
        EXPECT_EQ(w.run(readisopleths), -1) << w.out();
        EXPECT_EQ(pd.niso, 1);
        expectvalues(pd.iso[1], {0.2, 0.3, 0.4});
        EXPECT_TRUE(phases.prec1[2].vars[1].fixed);
        EXPECT_TRUE(pd.requiredphase[2]);
        EXPECT_TRUE(w.has("x(bi) set to values between 0.2 and 0.4\n"));
    }
    {
        // x(g) = 1 makes the first site fraction 0, so 1 is dropped; the user goes on.
        pdtest::pdworld w("x(g)\n0.5 1 0.25\ny\n");
        isophases();
        EXPECT_EQ(w.run(readisopleths), -1) << w.out();
        expectvalues(pd.iso[1], {0.5, 0.75});
        EXPECT_TRUE(w.has("one input isopleth value for x(g) leads to"));
        EXPECT_TRUE(w.has("do you want to continue? "));
    }
    {
        // Position 1 is x(g), and its single value of 1 is not legal, so no values remain and the
        // run bombs.
        pdtest::pdworld w("1\n1\n");
        isophases();
        EXPECT_EQ(w.run(readisopleths), 1);
        EXPECT_TRUE(w.has("the input isopleth value for x(g) leads to"));
        EXPECT_TRUE(w.has(" : no legal isopleth values for x(g)"));
    }
    {
        // Typing x(CO2) here is refused in favour of the calcx(CO2) script.
        pdtest::pdworld w("x(CO2)\n");
        axphase& f = pdtest::addbinary("F", "H2O", {0, 1}, "CO2", {0, 0, 1});
        f.vars[1].name = "x(CO2)";
        EXPECT_EQ(w.run(readisopleths), 1);
        EXPECT_TRUE(w.has("implementation change\n"));
        EXPECT_TRUE(w.has(" : use the calcx(CO2) script for setting x(CO2)"));
    }
}

TEST(IsoplethLegal, LimitsAndSiteFractions) {
    pdtest::pdworld w;
    axphase& g = pdtest::addbinary("g", "py", {1}, "alm", {2});
    g.vars[1].lower = 0.1L;
    g.vars[1].upper = 0.9L;
    // The arguments are the phase, the variable and the value; values outside the variable's lower
    // and upper limits are refused.
    EXPECT_TRUE(isoplethlegal(1, 1, 0.5L));
    EXPECT_FALSE(isoplethlegal(1, 1, 0.05L));  // below the lower limit
    EXPECT_FALSE(isoplethlegal(1, 1, 0.95L));
    g.vars[1].upper = 1;
    EXPECT_FALSE(isoplethlegal(1, 1, 1));      // a site fraction of 0
    g.hasorder = true;
    EXPECT_TRUE(isoplethlegal(1, 1, 5));       // ordered phases are not checked
}

}  // namespace
}  // namespace zt
