/*
 * Tests the phase choice from the with list through whichphases and the flags for phases in excess
 * through readexcess. standardphases builds two solution phases, g and bi (written bi_x), and four
 * pure phases. withlist fills the with tables, and keptnames reads back the phases left after a
 * run. Each routine is run through pdworld with scripted answers. Per the shown cases, run returns
 * -1 on a normal end, 0 when the run is killed and 1 when it bombs; the printed text is matched
 * with has and out.
 */
#include "phasediagram/phasechoice.h"

#include <vector>

#include "pdfixture.h"
#include "runtime/bytes.h"

namespace zt {
namespace {

using pdtest::at;

// Solution phases g and bi (written "bi_x"), pure phases q, ky, H2O and CO2.
void standardphases() {
    // Added in this order, so the phases are numbered 1 g, 2 bi, 3 q, 4 ky, 5 H2O, 6 CO2, the
    // numbering the ReadExcess cases use.
    pdtest::addbinary("g", "py", {1}, "alm", {2});
    axphase& bi = pdtest::addbinary("bi", "phl", {1}, "ann", {3});
    // With suffix x, the echo shows bi as "bi(x)", and the with list must write it "bi_x".
    bi.longname = "bi_x";
    bi.suffix = "x";
    pdtest::addpure("q", {0, 1});
    pdtest::addpure("ky", {0, 2});
    pdtest::addpure("H2O", {0, 0, 1});
    pdtest::addpure("CO2", {0, 0, 0, 1});
}

// Keeps each word as written in withshortnames and stores the part before any '_' in withnames, so
// "bi_x" gives "bi"; a word with no '_' is kept whole.
void withlist(const std::vector<const char*>& written) {
    settings.nwith = 0;
    for (const char* w : written) {
        ++settings.nwith;
        settings.withshortnames[at(settings.nwith)] = w;
        const std::string s = w;
        settings.withnames[at(settings.nwith)] = s.substr(0, s.find('_'));
    }
}

// Solution short names come first, then pure names, each followed by a space, so expected strings
// end in a space and follow table order rather than with order.
std::string keptnames() {
    std::string names;
    for (int k = 1; k <= phases.nsolnphases; ++k) names += phases.prec1[at(k)].shortname + " ";
    for (int i = 1; i <= phases.npurephases; ++i) names += phases.prec0[at(i)].name + " ";
    return names;
}

TEST(WhichPhases, WithListFaultsEndTheRun) {
    struct faultcase {
        std::vector<const char*> with;  // a list that outlives the table's initialiser
        std::string message;
    };
    const std::vector<faultcase> cases = {
        {{"g", "q", "g"}, "with phase list: duplicate found"},
        {{"g", "gx"}, "with phase \"gx\" not recognised"},
        {{"g", "bi"}, "with phase \"bi\" not recognised"},  // bi is written bi_x
    };
    for (const faultcase& c : cases) {
        pdtest::pdworld w;
        standardphases();
        withlist(c.with);
        EXPECT_EQ(w.run(whichphases), 1);
        EXPECT_TRUE(w.has(" : " + c.message)) << w.out();
    }
}

// An entry of no phase names its word where the script gave one (an entry the lists in
// excess added stands at its excess word).
TEST(WhichPhases, AnEntryOfNoPhaseNamesItsWord) {
    pdtest::pdworld w;
    standardphases();
    withlist({"g", "q", "qz"});
    // The recorded place of entry 3 is printed on the line just before the bomb message.
    settings.withplaces[3] = "the word \"qz\" in zt-s.txt, line 5";
    EXPECT_EQ(w.run(whichphases), 1);
    EXPECT_TRUE(w.has("\nthe word \"qz\" in zt-s.txt, line 5\n-- run bombed in whichphases : with phase \"qz\" not recognised\n"))
        << w.out();
}

TEST(WhichPhases, KeepsTheListedPhasesAndEchoesThem) {
    pdtest::pdworld w;
    standardphases();
    withlist({"q", "bi_x", "ky"});
    // The kept phases follow table order (bi before q), while the echo keeps the with order. A
    // list of no fluid phase prints no fluid line and gives fluidtype 2.
    EXPECT_EQ(w.run(whichphases), -1) << w.out();
    EXPECT_EQ(keptnames(), "bi q ky ");
    EXPECT_TRUE(w.has("\nwith: bi(x), q, ky \n")) << w.out();
    EXPECT_TRUE(w.has("fluid is") == false);
    EXPECT_EQ(pd.fluidtype, 2);
    EXPECT_EQ(settings.nwith, 3);
    EXPECT_EQ(settings.withshortnames[1], "bi_x");
    EXPECT_EQ(settings.withnames[1], "bi");
}

// With someof, an empty answer keeps the whole list, "omit" drops the names that follow, and a
// list of names keeps only those; "bi_x" is accepted for bi. A word of no phase is asked for
// again. In the last case zz's empty reply is passed over, yy is asked for again and q replaces
// it, so q is omitted.
TEST(WhichPhases, SomeofAnswersChooseAmongTheList) {
    struct answercase {
        std::string answer;
        std::string kept;
    };
    const std::vector<answercase> cases = {
        {"\n", "g bi q ky "},
        {"omit g\n", "bi q ky "},
        {"g bi\n", "g bi "},
        {"g bi_x q\n", "g bi q "},
        // a name of no phase is asked for again, named
        {"g zz\nbi\n", "g bi "},
        {"omit zz\n\nyy\nq\n", "g bi ky "},
    };
    for (const answercase& c : cases) {
        pdtest::pdworld w(c.answer);
        standardphases();
        withlist({"g", "bi_x", "q", "ky"});
        settings.someof = true;
        EXPECT_EQ(w.run(whichphases), -1) << c.answer << w.out();
        EXPECT_EQ(keptnames(), c.kept) << c.answer;
        EXPECT_TRUE(w.has("with someof: g, bi(x), q, ky \n"));
        EXPECT_TRUE(w.has("omits these phase(s). (\"-\", \"+\" and \"=\" are no longer implemented)\n"));
    }
    // Answers to a replace question: "kill" ends the run with 0, and end of input bombs in the
    // read with 1.
    const struct {
        const char* answers;
        int exitcode;
        const char* shown;
    } asked[] = {
        {"omit zz\n\nyy\nq\n", -1, "choose phases : zz not recognised : replace with :   : yy not recognised : replace with : "},
        {"g zz\nkill\n", 0, "choose phases : zz not recognised : replace with : \n-- run killed --"},
        {"g zz\n", 1, "choose phases : zz not recognised : replace with : \n-- run bombed in read in prstrings"},
    };
    for (const auto& c : asked) {
        pdtest::pdworld w(c.answers);
        standardphases();
        withlist({"g", "bi_x", "q", "ky"});
        settings.someof = true;
        EXPECT_EQ(w.run(whichphases), c.exitcode) << c.answers;
        EXPECT_TRUE(w.has(c.shown)) << w.out();
    }
}

TEST(WhichPhases, FluidTypes) {
    {
        pdtest::pdworld w;
        standardphases();
        // With pure H2O and CO2 both listed, CO2 is dropped from the kept phases and the fluid is
        // just H2O (fluidtype 3).
        withlist({"q", "H2O", "CO2"});
        EXPECT_EQ(w.run(whichphases), -1);
        EXPECT_EQ(keptnames(), "q H2O ");
        EXPECT_EQ(pd.fluidtype, 3);
        EXPECT_TRUE(w.has("fluid is just H2O\n"));
    }
    // A fluid solution of H2O and CO2 gives fluidtype 5 and keeps the XCO2 diagram. With a third
    // end-member, CH4, it gives fluidtype 7 and turns the diagram off.
    for (const int nem : {2, 3}) {
        pdtest::pdworld w;
        axphase& f = pdtest::addbinary("F", "H2O", {0, 0, 1}, "CO2", {0, 0, 0, 1});
        f.fluid = true;
        f.h2oem = 1;
        f.co2em = 2;
        f.nem = static_cast<int16_t>(nem);
        f.em[3].name = "CH4";
        pdtest::addpure("q", {0, 1});
        withlist({"F", "q"});
        settings.xco2diagram = true;
        EXPECT_EQ(w.run(whichphases), -1) << w.out();
        EXPECT_EQ(pd.fluidtype, nem == 2 ? 5 : 7);
        EXPECT_EQ(settings.xco2diagram, nem == 2);
        EXPECT_TRUE(w.has(nem == 2 ? "fluid is H2O-CO2\n" : "fluid is in CHOS\n"));
    }
    {
        // A fluid solution listed together with pure H2O bombs with no fluid type set.
        pdtest::pdworld w;
        axphase& f = pdtest::addbinary("F", "H2O", {0, 0, 1}, "CO2", {0, 0, 0, 1});
        f.fluid = true;
        pdtest::addpure("H2O", {0, 0, 1});
        withlist({"F", "H2O"});
        EXPECT_EQ(w.run(whichphases), 1);
        EXPECT_TRUE(w.has(" : facility not implemented yet (fluidtype not set)"));
    }
}

TEST(WhichPhases, BufferEntries) {
    struct buffercase {
        real del;
        std::string entry;
    };
    // The buffer entry shows a non-zero step after incrementbyte, written without trailing zeros
    // (2, 0.5); a zero step shows plain "(buffer)".
    const std::vector<buffercase> cases = {
        {0, "q(buffer)"},
        {2, std::string("q(buffer ") + incrementbyte + "=2)"},
        {0.5L, std::string("q(buffer ") + incrementbyte + "=0.5)"},
    };
    for (const buffercase& c : cases) {
        pdtest::pdworld w;
        pdtest::addpure("q", {1});
        pdtest::addpure("ky", {2});
        withlist({"q", "ky"});
        settings.buffername = "q";
        settings.bufferdel = c.del;
        EXPECT_EQ(w.run(whichphases), -1);
        EXPECT_TRUE(w.has("with: " + c.entry + ", ky \n")) << w.out();
    }
}

TEST(ReadExcess, FlagsFromScriptAndZeroModeFluid) {
    struct excesscase {
        std::vector<const char*> excess;
        std::vector<const char*> tozero;
        std::string echo;
        std::vector<int> excessphases, zeromodes;
    };
    // Phases: 1 g, 2 bi, 3 q, 4 ky, 5 H2O, 6 CO2.
    const std::vector<excesscase> cases = {
        {{"H2O"}, {}, "in excess: H2O\n", {5}, {5}},
        {{"q"}, {}, "in excess: q\n", {3}, {}},
        {{"q", "nothere"}, {"g"}, "in excess: g q\n", {1, 3}, {1}},
        {{"bi_x", "CO2", "H2O"}, {}, "in excess: bi H2O CO2\n", {2, 5, 6}, {5}},
    };
    for (const excesscase& c : cases) {
        pdtest::pdworld w;
        standardphases();
        // Flags at index 300 stand for leftovers, and must be cleared since every index is checked
        // below.
        pd.excessphase[300] = pd.zeromodephase[300] = pd.requiredphase[300] = true;  // left from a repetition
        settings.inexcesson = 0;
        settings.nexcesslist = 0;
        for (const char* n : c.excess) settings.excesslist[at(++settings.nexcesslist)] = n;
        // The case's expected echo shows that a tozero name is put in excess too.
        settings.tozero = c.tozero.empty() ? 1 : 0;
        settings.ntozero = 0;
        for (const char* n : c.tozero) settings.tozeronames[at(++settings.ntozero)] = n;
        EXPECT_EQ(w.run(readexcess), -1);
        EXPECT_TRUE(w.has(c.echo)) << w.out();
        std::vector<int> ex, zero;
        for (int k = 1; k <= maxphases; ++k) {
            if (pd.excessphase[at(k)]) ex.push_back(k);
            if (pd.zeromodephase[at(k)]) zero.push_back(k);
            // requiredphase must mirror excessphase at every index, and nrequired must equal the
            // excess count.
            EXPECT_EQ(pd.requiredphase[at(k)], pd.excessphase[at(k)]);
        }
        EXPECT_EQ(ex, c.excessphases);
        EXPECT_EQ(zero, c.zeromodes);
        EXPECT_EQ(pd.nexcessphases, static_cast<int16_t>(ex.size()));
        EXPECT_EQ(pd.nzeromodephases, static_cast<int16_t>(zero.size()));
        EXPECT_EQ(pd.nrequired, pd.nexcessphases);
    }
}

// First, the phase names are listed and the excess names are read from the answer. Then, with
// inexcesson 0 and an empty script list, the run says so and sets none. Last, with a single phase,
// nothing is asked or printed.
TEST(ReadExcess, PromptsScriptWithoutNamesAndTooFewPhases) {
    {
        pdtest::pdworld w("q ky\n");
        standardphases();
        EXPECT_EQ(w.run(readexcess), -1);
        EXPECT_TRUE(w.has("g  bi  q  ky  H2O  CO2  \nin excess: names : ")) << w.out();
        EXPECT_EQ(pd.nexcessphases, 2);
    }
    {
        pdtest::pdworld w;
        standardphases();
        settings.inexcesson = 0;
        EXPECT_EQ(w.run(readexcess), -1);
        EXPECT_TRUE(w.has("no phases in excess (from script)\n"));
        EXPECT_EQ(pd.nexcessphases, 0);
    }
    {
        pdtest::pdworld w;  // no answers: a question would end the run
        pdtest::addpure("q", {1});
        EXPECT_EQ(w.run(readexcess), -1);
        EXPECT_EQ(w.out(), "");
    }
}

// A word of no phase listed is asked for again, named; an empty answer and "none" are no
// phase in excess; "kill" ends the run and end of input is a read failure.
TEST(ReadExcess, AnAnswersWordOfNoPhaseIsAskedForAgain) {
    const struct {
        const char* answers;
        int exitcode;
        const char* shown;
        int16_t nexcess;
    } cases[] = {
        {"qz ky\n\nbi\n", -1, "in excess: names : qz not recognised : replace with :   : in excess: bi ky\n", 2},
        {"q zz\nyy\nH2O\n", -1, "zz not recognised : replace with : yy not recognised : replace with : in excess: q H2O\n", 2},
        {"none\n", -1, "in excess: names : ", 0},
        {"\n", -1, "in excess: names : ", 0},
        {"qz\nkill\n", 0, "qz not recognised : replace with : \n-- run killed --", 0},
        {"qz\n", 1, "qz not recognised : replace with : \n-- run bombed in read in prstrings : problems reading", 0},
    };
    for (const auto& c : cases) {
        pdtest::pdworld w(c.answers);
        standardphases();
        EXPECT_EQ(w.run(readexcess), c.exitcode) << c.answers << w.out();
        EXPECT_TRUE(w.has(c.shown)) << c.answers << w.out();
        // The excess count is checked only for runs that end normally.
        if (c.exitcode == -1) {
            EXPECT_EQ(pd.nexcessphases, c.nexcess) << c.answers;
        }
        // Where no rejection is expected, none may be printed.
        if (std::string(c.shown).find("not recognised") == std::string::npos) {
            EXPECT_FALSE(w.has("not recognised")) << c.answers;
        }
    }
}

// A run of a subset of the with list passes over the script's excess name of a phase it
// did not choose.
TEST(ReadExcess, APhaseChosenOutBySomeofIsPassedOver) {
    pdtest::pdworld w("g ky\n");
    standardphases();
    withlist({"g", "bi_x", "q", "ky"});
    settings.someof = true;
    settings.inexcesson = 0;
    settings.nexcesslist = 1;
    settings.excesslist[1] = "q";
    // whichphases keeps g and ky, so the script's q is skipped silently: no phase is set in excess
    // and no excess line is printed.
    EXPECT_EQ(w.run([] {
                  whichphases();
                  readexcess();
              }),
              -1)
        << w.out();
    EXPECT_EQ(keptnames(), "g ky ");
    EXPECT_EQ(pd.nexcessphases, 0);
    EXPECT_FALSE(w.has("in excess:")) << w.out();
}

}  // namespace
}  // namespace zt
