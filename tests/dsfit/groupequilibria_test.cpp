#include "dsfit/groupequilibria.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "dsfit/assembly.h"
#include "dsfit/brackets.h"
#include "dsfit/fitinput.h"
#include "dsfit/lsq.h"
#include "dsfit/xpequilibria.h"
#include "fitfixture.h"
#include "univariantfixture.h"
#include "runtime/textfile.h"
#include "runtime/records/equilibriumstate.h"
#include "reactions/services.h"
#include "thermo/gibbs.h"
#include "thermo/workingset.h"

namespace zt {
namespace {

using fittest::emindex;
using fittest::fitworld;
using fittest::emfile6en;
using fittest::enreaction;
using fittest::gasconstant;
using fittest::gasp;
using fittest::gfit;
using fittest::num;
using fittest::placeequilibrium;
using fittest::univariant;

// The header and the two reactions of the univariant equilibrium; the runs follow.
const std::string group = "0\n0\n1 g an ky q en univariant unknowncomps\n 2 1  gasp-en\n"
                          "an gr ky q\n -3 1 2 1\npy q en ky\n -1 -1 3 1\n";


// Runs placed either side of the true univariant of a known dataset, with compositions
// left to the fit, are fitted back: the fitted reactions lie within their brackets and
// anorthite, whose loosely held calorimetry is 8 kJ off, stays near its true enthalpy.
TEST(FitGroupEquilibria, SyntheticUnknownCompositionExperimentsFitBack)
{
    std::string xp, runs;
    std::array<real, 10> truth{};
    int16_t ian = 0;
    {
        fitworld w;
        w.writeinputs("0\n0\n0\n", emfile6en);
        ASSERT_EQ(testing::exitcodeof(readxy), -1) << w.out();
        placeequilibrium(5, 0.3L);
        ian = emindex("an");
        for (int j = 1; j <= fit.ntpfit; ++j) {
            const fitemrecord& f = fit.tda[static_cast<size_t>(j)];
            truth[static_cast<size_t>(j)] = f.H;
            xp += "1 " + f.name + " " + num(j == ian ? f.H + 8 : f.H) + (j == ian ? " 40\n" : " 0.05\n");
        }
        for (real p : {4.5L, 5.0L, 5.5L}) {
            const real tc = univariant(p).T - 273.15L;
            runs += "1 " + num(p) + " " + num(tc - 15) + " 0\n0 " + num(p) + " " + num(tc + 15) + " 0\n";
        }
    }
    fitworld w;
    w.writeinputs(xp + group + runs + "-1\n0\n", emfile6en);
    ASSERT_EQ(testing::exitcodeof(readxy), -1) << w.out();
    ASSERT_TRUE(fit.xp[1].guesscomps);
    fit.tda[static_cast<size_t>(emindex("en"))].H = truth[static_cast<size_t>(emindex("en"))];
    ASSERT_EQ(testing::exitcodeof([] {
                  for (int16_t k = 1; k <= 3; ++k) {
                      assemblelsq(k);
                      qr();
                      for (int j = 1; j <= fit.ntpfit; ++j) fit.tda[static_cast<size_t>(j)].H = fit.theta[static_cast<size_t>(j)];
                  }
              }),
              -1)
        << w.out();
    for (int e = 1; e <= 2; ++e) {
        SCOPED_TRACE(e);
        evaluaterecord(e);
        const fitexprec& r = fit.xp[static_cast<size_t>(e)];
        ASSERT_FALSE(r.onesided);
        real fitted = 0;
        for (int i = 1; i <= r.nrx; ++i)
            fitted += r.rxcoef[static_cast<size_t>(i)] * fit.tda[static_cast<size_t>(r.rxem[static_cast<size_t>(i)])].H;
        EXPECT_GE(fitted, r.hlow);
        EXPECT_LE(fitted, r.hhigh);
    }
    // The calculated compositions at the runs are those of the true univariant.
    EXPECT_NEAR(static_cast<double>(fit.xp[1].brackets[3].xyz[1]), 0.3, 0.01);
    EXPECT_LT(std::fabs(static_cast<double>(fit.tda[static_cast<size_t>(ian)].H - truth[static_cast<size_t>(ian)])), 4);
}

// A reversed pair at one P either side of the true equilibrium: the first run is solved
// for T and the compositions of both records, the second takes the first's. The
// solved point satisfies both reactions and every reaction of the solver is balanced.
TEST(FitGroupEquilibria, UnivariantWithUnknownCompositionsIsSolved)
{
    fitworld w;
    w.writeinputs(group + "0 5 700 0\n1 5 700 0\n-1\n0\n", emfile6en);
    ASSERT_EQ(testing::exitcodeof(readxy), -1) << w.out();
    const real Ttrue = placeequilibrium(5, 0.3L);
    ASSERT_GT(Ttrue, 700);
    ASSERT_LT(Ttrue, 1500);
    for (int e = 1; e <= 2; ++e) {
        fit.xp[static_cast<size_t>(e)].brackets[1].t = Ttrue - 30;
        fit.xp[static_cast<size_t>(e)].brackets[2].t = Ttrue + 30;
    }
    dittobrackets(1);
    ASSERT_TRUE(fit.xp[1].brackets[2].sameP);

    ASSERT_EQ(testing::exitcodeof([] {
                  setupfitcomps(1);
                  calcass(1, 2, false);
              }),
              -1)
        << w.out();
    for (int e = 1; e <= 2; ++e) {
        const bracketrec& b = fit.xp[static_cast<size_t>(e)].brackets[1];
        EXPECT_EQ(b.pcalc, 5) << e;
        EXPECT_NEAR(static_cast<double>(b.tcalc), static_cast<double>(Ttrue), 1e-3) << e;
        EXPECT_NEAR(static_cast<double>(b.xyz[1]), 0.3, 1e-6) << e;
        const bracketrec& second = fit.xp[static_cast<size_t>(e)].brackets[2];
        if (e == 1) {
            EXPECT_EQ(second.tcalc, 273.15L);
            EXPECT_EQ(second.pcalc, 0);
        }
        // One calculation serves the pair: the second run's activities come from the
        // composition just solved, not from what it held before.
        EXPECT_EQ(second.xyz[1], b.xyz[1]) << e;
    }
    const bracketrec& b = fit.xp[1].brackets[1];
    EXPECT_NEAR(static_cast<double>(gasp(b.tcalc, b.pcalc, b.xyz[1])), 0, 1e-5);
    EXPECT_NEAR(static_cast<double>(enreaction(b.tcalc, b.pcalc, b.xyz[1])), 0, 1e-5);

    // Element balance of the solver's reactions, from the end-member file's compositions.
    ASSERT_EQ(reactions.nreac, 2);
    std::map<int, real> balance;
    for (int i = 1; i <= reactions.nreac; ++i) {
        balance.clear();
        for (int j = 1; j <= ws.nem; ++j) {
            const int16_t nu = reactions.r[static_cast<size_t>(i)][static_cast<size_t>(j)];
            const fitemrecord& f = fit.tda[static_cast<size_t>(emindex(ws.emname[static_cast<size_t>(j)]))];
            for (int p = 1; p <= f.npairs; ++p) balance[f.comp[static_cast<size_t>(p)]] += nu * f.amount[static_cast<size_t>(p)];
        }
        for (const auto& [comp, amount] : balance) EXPECT_NEAR(static_cast<double>(amount), 0, 1e-12) << i << " " << comp;
    }

    // The T window reaches 600 K either side of the runs, but not below 373 K.
    const real tmin = std::max(Ttrue - 630, 373.0L);
    EXPECT_NEAR(static_cast<double>(-eq.toffset / eq.tscale), static_cast<double>(tmin), 1e-9);
    EXPECT_NEAR(static_cast<double>(1 / eq.tscale), static_cast<double>(Ttrue + 630 - tmin), 1e-9);
}

// A record flipped by the bracket combination holds the runs of a pair the other way
// round: the solved point goes to the run it was solved at, wherever that run stands.
TEST(FitGroupEquilibria, TheSolvedPointReachesTheSameRunOfAFlippedRecord)
{
    fitworld w;
    w.writeinputs(group + "0 5 700 0\n1 5 700 0\n-1\n0\n", emfile6en);
    ASSERT_EQ(testing::exitcodeof(readxy), -1) << w.out();
    const real Ttrue = placeequilibrium(5, 0.3L);
    for (int e = 1; e <= 2; ++e) {
        fit.xp[static_cast<size_t>(e)].brackets[1].t = Ttrue - 30;
        fit.xp[static_cast<size_t>(e)].brackets[2].t = Ttrue + 30;
    }
    dittobrackets(1);
    fitexprec& flipped = fit.xp[2];
    std::swap(flipped.brackets[1], flipped.brackets[2]);
    ASSERT_EQ(testing::exitcodeof([] {
                  setupfitcomps(1);
                  calcass(1, 2, false);
              }),
              -1)
        << w.out();
    const bracketrec& solved = flipped.brackets[2];
    ASSERT_EQ(solved.run, 1);
    EXPECT_NEAR(static_cast<double>(solved.tcalc), static_cast<double>(Ttrue), 1e-3);
    EXPECT_NEAR(static_cast<double>(solved.xyz[1]), 0.3, 1e-6);
    // Its partner takes the composition, not the solved T.
    EXPECT_EQ(flipped.brackets[1].tcalc, 0);
    EXPECT_EQ(flipped.brackets[1].xyz[1], solved.xyz[1]);
}

// A pair at one T either side of a univariant placed through 8 kbar and x(g) = 0.53:
// run 1 at 7 kbar, run 2 at 9 kbar, with x(g) 0.54 and 0.52 on their lines (given) or
// none. The activities of the ideal garnet are a(py) = (1 - x)^3, a(gr) = x^3.
struct univariantpair {
    fittest::fitworld w;
    real T = 0;
    explicit univariantpair(bool given)
    {
        w.writeinputs(group + (given ? "0 7 800 0 0.54\n1 9 800 0 0.52\n" : "0 7 800 0\n1 9 800 0\n") + "-1\n0\n", emfile6en);
        EXPECT_EQ(testing::exitcodeof(readxy), -1) << w.out();
        EXPECT_EQ(fit.xp[1].guesscomps, !given);
        T = placeequilibrium(8, 0.53L);
        for (int e = 1; e <= 2; ++e)
            for (int k = 1; k <= 2; ++k) fit.xp[static_cast<size_t>(e)].brackets[static_cast<size_t>(k)].t = T;
    }
    static bool iterate(int16_t k)
    {
        return testing::exitcodeof([k] { assemblelsq(k); }) == -1;
    }
    // Both records hold at run id the garnet activities of composition x.
    static void expectactivities(int16_t id, real x, real tolerance)
    {
        for (int e = 1; e <= 2; ++e) {
            SCOPED_TRACE("record " + std::to_string(e) + ", run " + std::to_string(id));
            fitexprec& r = fit.xp[static_cast<size_t>(e)];
            const bracketrec* b = runnumbered(r, id, id);
            ASSERT_NE(b, nullptr);
            EXPECT_NEAR(static_cast<double>(b->act[1]), static_cast<double>((1 - x) * (1 - x) * (1 - x)), tolerance);
            EXPECT_NEAR(static_cast<double>(b->act[2]), static_cast<double>(x * x * x), tolerance);
        }
    }
};

// From the second iteration on the pair is calculated once, on its first run, solving P
// at the pair's T. That run takes the composition solved; the second keeps the one its
// line gave. Where the lines gave none, the second takes its pair's solution, but only
// a converged one: when the solve fails, each run goes on with the composition it was
// read with (the a-x file's starting guess, x(g) 0.5, where its line gave none), not
// with the calculation the solve started from.
TEST(FitGroupEquilibria, UnivariantPairCompositionsOverTwoIterations)
{
    struct paircase {
        bool given, converges;
    };
    for (const paircase& c : {paircase{true, true}, paircase{true, false}, paircase{false, true}, paircase{false, false}}) {
        SCOPED_TRACE(std::string(c.given ? "given" : "calculated") + (c.converges ? ", converging" : ", not converging"));
        univariantpair pair(c.given);
        ASSERT_TRUE(univariantpair::iterate(1)) << pair.w.out();
        // Iteration 1 takes given compositions as read, and calculates each run on its
        // own where the lines gave none: T solved at the run's P on the univariant.
        std::array<real, 3> x{0, 0.54L, 0.52L};
        for (int16_t id = 1; id <= 2; ++id) {
            const bracketrec& b = *runnumbered(fit.xp[1], id, id);
            if (!c.given) {
                ASSERT_GT(b.tcalc, 273.15L) << id;
                x[static_cast<size_t>(id)] = b.xyz[1];
                EXPECT_NEAR(static_cast<double>(gasp(b.tcalc, b.pcalc, b.xyz[1])), 0, 1e-5);
                EXPECT_NEAR(static_cast<double>(enreaction(b.tcalc, b.pcalc, b.xyz[1])), 0, 1e-5);
            }
            univariantpair::expectactivities(id, x[static_cast<size_t>(id)], 1e-15);
        }
        ASSERT_FALSE(fit.xp[1].flipped);
        ASSERT_TRUE(fit.xp[1].brackets[2].sameT && !fit.xp[1].brackets[2].sameP);
        if (!c.converges) fit.tda[static_cast<size_t>(emindex("en"))].H -= 300;

        ASSERT_TRUE(univariantpair::iterate(2)) << pair.w.out();
        const bracketrec& first = fit.xp[1].brackets[1];
        if (c.converges) {
            EXPECT_NEAR(static_cast<double>(first.pcalc), 8, 1e-6);
            univariantpair::expectactivities(1, 0.53L, 1e-7);
            univariantpair::expectactivities(2, c.given ? 0.52L : 0.53L, c.given ? 1e-15 : 1e-7);
        } else {
            EXPECT_EQ(first.pcalc, 0);
            univariantpair::expectactivities(1, c.given ? 0.54L : 0.5L, 1e-15);
            univariantpair::expectactivities(2, c.given ? 0.52L : 0.5L, 1e-15);
        }
    }
}

// The pair calculated the other way round, as a record flipped by the bracket
// combination holds it: the run solved before is now the second and returns to the
// composition its line gave, rather than keep the one an earlier iteration solved.
TEST(FitGroupEquilibria, ASecondRunSolvedBeforeTakesItsLineCompositionAgain)
{
    univariantpair pair(true);
    ASSERT_TRUE(univariantpair::iterate(1) && univariantpair::iterate(2)) << pair.w.out();
    univariantpair::expectactivities(1, 0.53L, 1e-7);
    fitexprec& r = fit.xp[1];
    std::swap(r.brackets[1], r.brackets[2]);
    for (int k = 1; k <= 2; ++k) r.brackets[static_cast<size_t>(k)].dir = !r.brackets[static_cast<size_t>(k)].dir;
    r.flipped = true;
    dittobrackets(1);
    ASSERT_TRUE(r.brackets[2].sameT);
    ASSERT_EQ(r.brackets[2].run, 1);
    ASSERT_TRUE(univariantpair::iterate(3)) << pair.w.out();
    univariantpair::expectactivities(1, 0.54L, 1e-15);
    univariantpair::expectactivities(2, 0.53L, 1e-7);
}

// A pair at one P either side of a univariant placed through 5 kbar and x(g) = 0.3, its
// runs given x(g) 0.6 and 0.55, far from it: the composition calculated for one run
// moves its enthalpy so far that the record flips, and the other run is solved next.
// The enthalpies move a little before every iteration, so that each calculation has a
// result of its own, the univariant that the test finds at 5 kbar by itself.
struct flippingpair {
    fittest::fitworld w;
    std::array<real, 3> given{0, 0.6L, 0.55L};  // by run
    explicit flippingpair(const std::string& answers = "") : w(answers)
    {
        w.writeinputs(group + "0 5 800 0 0.6\n1 5 800 0 0.55\n-1\n0\n", emfile6en);
        EXPECT_EQ(testing::exitcodeof(readxy), -1) << w.out();
        const real T = placeequilibrium(5, 0.3L);
        for (int e = 1; e <= 2; ++e) {
            fit.xp[static_cast<size_t>(e)].brackets[1].t = T - 20;
            fit.xp[static_cast<size_t>(e)].brackets[2].t = T + 10;
        }
    }
    static void shiften(real dh) { fit.tda[static_cast<size_t>(emindex("en"))].H += dh; }
    // Both records hold at run id the garnet activities of x(g) = x.
    static void expectactivities(int16_t id, real x, real tolerance)
    {
        for (int e = 1; e <= 2; ++e) {
            const bracketrec* b = runnumbered(fit.xp[static_cast<size_t>(e)], id, id);
            ASSERT_NE(b, nullptr);
            EXPECT_NEAR(static_cast<double>(b->act[1]), static_cast<double>((1 - x) * (1 - x) * (1 - x)), tolerance) << e << " " << id;
            EXPECT_NEAR(static_cast<double>(b->act[2]), static_cast<double>(x * x * x), tolerance) << e << " " << id;
        }
    }
};

// Over 3 and 5 iterations each calculation starts from the composition calculated last
// for its pair, whichever run that was (the run's own as read before any), and ends on
// the univariant of its iteration's enthalpies; the other run keeps its line's.
TEST(FitGroupEquilibria, AFlippedPairStartsFromItsPairsLastCalculation)
{
    for (int16_t n : {3, 5}) {
        SCOPED_TRACE(std::to_string(n) + " iterations");
        flippingpair pair;
        real lastx = -1;  // the univariant's x(g) of the last calculation, -1 before one
        std::set<int16_t> solved;
        for (int16_t k = 1; k <= n; ++k) {
            SCOPED_TRACE("iteration " + std::to_string(k));
            flippingpair::shiften(0.4L);
            const fittest::univariantpoint u = univariant(5);
            ASSERT_GT(u.x, 0.2L);
            ASSERT_LT(u.x, 0.4L);
            const fitexprec& r = fit.xp[1];
            const int16_t id = r.brackets[1].run;
            if (k > 1) {
                ASSERT_TRUE(r.brackets[2].sameP);
                const real start = compositionstart(r, r.brackets[1])[1];
                if (lastx < 0) EXPECT_NEAR(static_cast<double>(start), static_cast<double>(pair.given[static_cast<size_t>(id)]), 1e-15);
                else EXPECT_NEAR(static_cast<double>(start), static_cast<double>(lastx), 1e-12);
            }
            ASSERT_EQ(testing::exitcodeof([k] { assemblelsq(k); }), -1) << pair.w.out();
            if (k == 1) {
                flippingpair::expectactivities(1, pair.given[1], 1e-15);
                flippingpair::expectactivities(2, pair.given[2], 1e-15);
                continue;
            }
            const bracketrec& b = *runnumbered(fit.xp[1], id, 1);
            EXPECT_EQ(b.pcalc, 5);
            EXPECT_NEAR(static_cast<double>(b.tcalc), static_cast<double>(u.T), 1e-7);
            EXPECT_NEAR(static_cast<double>(b.xyz[1]), static_cast<double>(u.x), 1e-12);
            flippingpair::expectactivities(id, u.x, 1e-12);
            const int16_t other = static_cast<int16_t>(3 - id);
            flippingpair::expectactivities(other, pair.given[static_cast<size_t>(other)], 1e-15);
            lastx = u.x;
            solved.insert(id);
        }
        // A flip put the other run first at least once.
        EXPECT_EQ(solved.size(), 2u);
    }
}

// A fit whose last iteration could not calculate the pair's composition comes from the
// compositions as read: the report asks whether to stop, names the experiment and holds
// the dataset back, though its own calculation converges at the fitted enthalpies. A
// failure in an earlier iteration, followed by a calculation in the last, holds nothing
// back. The failed run goes on with its line's composition, not the one it started from.
TEST(FitGroupEquilibria, ALastIterationThatCannotCalculateACompositionHoldsTheDatasetBack)
{
    for (int16_t failing : {0, 2, 3}) {
        SCOPED_TRACE("failing in iteration " + std::to_string(failing));
        flippingpair pair("no\n");
        int16_t failed = 0;
        for (int16_t k = 1; k <= 3; ++k) {
            // Enstatite far too stable: no garnet composition balances the second reaction.
            if (k == failing) flippingpair::shiften(-300);
            failed = fit.xp[1].brackets[1].run;
            ASSERT_EQ(testing::exitcodeof([k] { assemblelsq(k); }), -1) << pair.w.out();
            if (k == failing) flippingpair::shiften(300);
        }
        if (failing == 3) {
            const bracketrec& b = *runnumbered(fit.xp[1], failed, 1);
            EXPECT_EQ(b.tcalc, 273.15L);
            EXPECT_EQ(b.xyz[1], pair.given[static_cast<size_t>(failed)]);
            flippingpair::expectactivities(1, pair.given[1], 1e-15);
            flippingpair::expectactivities(2, pair.given[2], 1e-15);
        }
        fit.fitreport = true;
        fit.unconvcount = 0;
        fit.fitexpdesc = "g an ky q en  (gasp-en)";
        openforwriting(channels.files[chsummary], "summary.txt");
        channels.outchannels = 1 | 4;
        const int code = testing::exitcodeof([] {
            setupfitcomps(1);
            calcass(1, 2, true);
        });
        flushall();
        EXPECT_TRUE(closetextfile(channels.files[chsummary]));
        channels.outchannels = 1;
        fit.fitreport = false;
        ASSERT_EQ(code, -1) << pair.w.out();
        const std::string summary = pair.w.folder.readfile("summary.txt");
        EXPECT_EQ(summary.find("  not converged  (?not in"), std::string::npos) << summary;
        const bool held = failing == 3;
        EXPECT_EQ(fit.unconvcount, held ? 1 : 0);
        EXPECT_EQ(pair.w.out().find("\ng an ky q en  (gasp-en)\nis a \"not converged\" univariant with unknown comps\n") !=
                      std::string::npos,
                  held)
            << pair.w.out();
        const bracketrec& b = *runnumbered(fit.xp[1], failed, 1);
        const std::string line = "     not converged in the last iteration at {5," +
                                 std::to_string(static_cast<int>(std::lround(b.t - 273.15L))) + "}\n";
        EXPECT_EQ(summary.find(line) != std::string::npos, held) << summary;
    }
}

// The end-to-end cases of a pair at one T whose runs give the garnet composition
// measured in them, read back from their logs: both records of the group list, at each
// run and iteration, the ideal activities (1 - x)^3 and x^3 of one composition, the
// second run that of its own line throughout, the first run its own in iteration 1 and,
// from iteration 2, a calculated one where the solve converged (its own where not).
TEST(FitGroupEquilibria, EndToEndPairListsTheActivitiesOfEachRunsOwnComposition)
{
    for (const std::string casename : {"mode9-univariant-pair-compositions", "mode9-univariant-pair-unconverged"}) {
        SCOPED_TRACE(casename);
        const std::string dir = std::string(ZELTRAM_E2E_DIR) + "/" + casename;
        std::vector<real> given{0};  // x(g) of the run lines, from 1
        for (const std::string& line : testing::linesof(testing::filetext(dir + "/ds-xp62.txt"))) {
            const std::vector<std::string> w = testing::wordsof(line);
            if (w.size() == 5 && (w[0] == "0" || w[0] == "1") && std::isdigit(static_cast<unsigned char>(w[1][0])))
                given.push_back(std::stold(w[4]));
        }
        ASSERT_EQ(given.size(), 3u);
        const std::string log = testing::filetext(dir + "/expected/zt-log.txt");
        const bool converged = log.find("===NOT converged===") == std::string::npos;
        // listed[iteration][record 1 or 2][run]: a(py), a(gr)
        std::map<int, std::map<int, std::map<int, std::pair<real, real>>>> listed;
        const std::vector<std::string> lines = testing::linesof(log);
        int iteration = 0;
        for (size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].rfind("iteration = ", 0) == 0) iteration = std::stoi(lines[i].substr(12));
            const std::string head = ")  activities for g ";
            const size_t at = lines[i].find(head);
            if (at == std::string::npos || i + 3 >= lines.size()) continue;
            const int record = std::stoi(lines[i].substr(0, at));
            for (int run = 1; run <= 2; ++run) {
                const std::vector<std::string> w = testing::wordsof(lines[i + 1 + static_cast<size_t>(run)]);
                ASSERT_GE(w.size(), 4u);
                listed[iteration][record][run] = {std::stold(w[2]), std::stold(w[3])};
            }
        }
        ASSERT_EQ(listed.size(), 2u);
        constexpr real printed = 5.0001e-6L;  // half a unit of the fifth decimal
        auto expectat = [&](const std::pair<real, real>& a, real x) {
            EXPECT_NEAR(static_cast<double>(a.first), static_cast<double>((1 - x) * (1 - x) * (1 - x)), static_cast<double>(printed));
            EXPECT_NEAR(static_cast<double>(a.second), static_cast<double>(x * x * x), static_cast<double>(printed));
        };
        for (int it = 1; it <= 2; ++it) {
            SCOPED_TRACE("iteration " + std::to_string(it));
            ASSERT_EQ(listed[it].size(), 2u);
            EXPECT_EQ(listed[it][1], listed[it][2]);
            expectat(listed[it][1][2], given[2]);
            if (it == 1 || !converged) {
                expectat(listed[it][1][1], given[1]);
                continue;
            }
            // One composition: the cube roots of a(py) and a(gr) add up to 1.
            const auto [py, gr] = listed[it][1][1];
            EXPECT_NEAR(static_cast<double>(std::cbrt(py) + std::cbrt(gr)), 1, 3e-5);
            EXPECT_GT(std::fabs(std::cbrt(gr) - given[1]), 1e-3L);
            EXPECT_GT(std::fabs(std::cbrt(gr) - given[2]), 1e-3L);
        }
    }
}

// Orthopyroxene with Fe-Mg order beside forsterite, fayalite and quartz: calculating
// the univariant frees T, the composition and the state of order together. At the point
// solved en = fo + q, fs = fa + q and en + fs = 2 fm all hold with the ideal two-site
// activities written here, and the phase is ordered.
TEST(FitGroupEquilibria, UnivariantSolvesTheStateOfOrderWithTheComposition)
{
    fitworld w;
    w.writeinputs("0\n0\n1 opx fo fa q univariant unknowncomps\n 2 1  opx-ol-q\nen fo q\n -1 1 1\nfs fa q\n -1 1 1\n"
                  "0 10 650 0\n1 10 750 0\n-1\n0\n",
                  fittest::emfileopx, fittest::axopx);
    ASSERT_EQ(testing::exitcodeof(readxy), -1) << w.out();
    dittobrackets(1);
    ASSERT_EQ(testing::exitcodeof([] {
                  setupfitcomps(1);
                  calcass(1, 2, false);
              }),
              -1)
        << w.out();
    ASSERT_EQ(reactions.nreac, 3);
    const bracketrec& b = fit.xp[1].brackets[1];
    ASSERT_GT(b.tcalc, 273.15L) << "not converged";
    EXPECT_EQ(b.pcalc, 10);
    const real T = b.tcalc, P = b.pcalc, x = b.xyz[1], Q = b.xyz[2];
    EXPECT_EQ(fit.xp[2].brackets[1].xyz[2], Q);
    const real mgm1 = 1 - x + Q, fem1 = x - Q, mgm2 = 1 - x - Q, fem2 = x + Q;
    ASSERT_GT(std::min({mgm1, fem1, mgm2, fem2}), 0);
    const real aen = mgm1 * mgm2, afs = fem1 * fem2, afm = mgm1 * fem2;
    auto g = [&](const char* name) { return gfit(name, T, P); };
    EXPECT_NEAR(static_cast<double>(g("fo") + g("q") - g("en") - gasconstant * T * std::log(aen)), 0, 1e-5);
    EXPECT_NEAR(static_cast<double>(g("fa") + g("q") - g("fs") - gasconstant * T * std::log(afs)), 0, 1e-5);
    EXPECT_NEAR(static_cast<double>(2 * g("fm") - g("en") - g("fs") + gasconstant * T * std::log(afm * afm / (aen * afs))), 0, 1e-5);
    EXPECT_GT(Q, 0.01L);
}

// Divariant: P and T stay the run's, the composition alone is solved. Grossular as a
// garnet end-member of its own, or made from the dataset's grossular (the same G), gives
// the same composition.
TEST(FitGroupEquilibria, DivariantSolvesTheCompositionAtTheRun)
{
    const std::string madeax =
        "g 2 1\n x(g) 0.5\n p(py) 1 1 1 1 -1 x\n p(kg) 1 1 0 1 1 x\n ideal\n 2\n"
        " xMg 1 1 1 1 -1 x\n xCa 1 1 0 1 1 x\n py 1 1 xMg 3\n kg 1 1 xCa 3 make 1 gr 1\n";
    for (const std::string& ax : {std::string(fittest::axfile), madeax}) {
        SCOPED_TRACE(ax);
        fitworld w;
        w.writeinputs("0\n0\n1 g an ky q divariant\n 1 1  gasp\nan gr ky q\n -3 1 2 1\n0 5 700 0 0.5\n-1\n0\n",
                      fittest::emfile6, ax);
        ASSERT_EQ(testing::exitcodeof(readxy), -1) << w.out();
        ASSERT_EQ(testing::exitcodeof([] {
                      setupfitcomps(1);
                      calcass(1, 3, false);
                  }),
                  -1)
            << w.out();
        const bracketrec& b = fit.xp[1].brackets[1];
        EXPECT_EQ(b.pcalc, 5);
        EXPECT_EQ(b.tcalc, 973.15L);
        const real x = eq.varvalue[3];
        EXPECT_GT(x, 0);
        EXPECT_LT(x, 1);
        EXPECT_NEAR(static_cast<double>(gasp(973.15L, 5, x)), 0, 1e-5);
        EXPECT_EQ(b.xyz[1], 0.5L);  // compositions are kept unless unknown
    }
}

// An equilibrium the solver cannot reach is no result; while printing, an experiment
// with unknown compositions asks whether to stop.
TEST(FitGroupEquilibria, UnconvergedUnivariant)
{
    struct answercase {
        const char* answer;
        bool stops;
    };
    for (const answercase& c : {answercase{"no\n", false}, answercase{"yes\n", true}}) {
        SCOPED_TRACE(c.answer);
        fitworld w(c.answer);
        w.writeinputs(group + "0 5 700 0\n-1\n0\n", emfile6en);
        ASSERT_EQ(testing::exitcodeof(readxy), -1) << w.out();
        fit.xp[1].brackets[1].t = fit.xp[2].brackets[1].t = placeequilibrium(5, 0.3L);
        // Enstatite far too stable: no garnet composition balances the second reaction.
        fit.tda[static_cast<size_t>(emindex("en"))].H -= 300;
        fit.unconvcount = 0;
        fit.fitexpdesc = "g an ky q en  (gasp-en)";
        const int code = testing::exitcodeof([] {
            setupfitcomps(1);
            calcass(1, 2, true);
        });
        EXPECT_NE(w.out().find("is a \"not converged\" univariant with unknown comps"), std::string::npos) << w.out();
        EXPECT_EQ(fit.unconvcount, 1);
        if (c.stops) {
            EXPECT_TRUE(w.bombedwith("this univariant not converged")) << w.out();
            continue;
        }
        ASSERT_EQ(code, -1) << w.out();
        EXPECT_EQ(fit.xp[1].brackets[1].tcalc, 273.15L);
        EXPECT_EQ(fit.xp[1].brackets[1].pcalc, 0);
    }
}

// With compositions given on the run lines, an unconverged univariant is reported in
// its row, but it asks nothing and does not stop the dataset from being written.
TEST(FitGroupEquilibria, UnconvergedUnivariantWithGivenCompositions)
{
    fitworld w;  // no console answers: a question would end the run
    std::string known = group;
    known.replace(known.find(" univariant unknowncomps"), std::string(" univariant unknowncomps").size(), " univariant");
    w.writeinputs(known + "0 5 700 0 0.3\n-1\n0\n", emfile6en);
    ASSERT_EQ(testing::exitcodeof(readxy), -1) << w.out();
    ASSERT_FALSE(fit.xp[1].unknowncomps);
    fit.xp[1].brackets[1].t = fit.xp[2].brackets[1].t = placeequilibrium(5, 0.3L);
    fit.tda[static_cast<size_t>(emindex("en"))].H -= 300;
    fit.unconvcount = 0;
    openforwriting(channels.files[chsummary], "summary.txt");
    channels.outchannels = 1 | 4;
    const int code = testing::exitcodeof([] {
        setupfitcomps(1);
        calcass(1, 2, true);
    });
    flushall();
    EXPECT_TRUE(closetextfile(channels.files[chsummary]));
    channels.outchannels = 1;
    ASSERT_EQ(code, -1) << w.out();
    EXPECT_EQ(fit.unconvcount, 0);
    EXPECT_EQ(w.out().find("not converged\" univariant"), std::string::npos) << w.out();
    EXPECT_NE(w.folder.readfile("summary.txt").find("  not converged  (?not in T window: "), std::string::npos)
        << w.folder.readfile("summary.txt");
    EXPECT_EQ(fit.xp[1].brackets[1].tcalc, 273.15L);
    EXPECT_EQ(fit.xp[1].brackets[1].pcalc, 0);
    // The given composition stands.
    EXPECT_EQ(fit.xp[1].brackets[1].xyz[1], 0.3L);
}

// Phases that do not make the equilibrium the experiment is labelled, and more solution
// phases than the working slots, end the run with a report.
TEST(FitGroupEquilibria, GroupsTheSolverCannotTakeEndTheRun)
{
    std::string ax5;
    for (int k = 1; k <= 5; ++k) {
        const std::string n = std::to_string(k);
        ax5 += "g" + n + " 2 1\n x(g" + n + ") 0.5\n p(py) 1 1 1 1 -1 x\n p(gr) 1 1 0 1 1 x\n ideal\n 2\n"
               " xMg 1 1 1 1 -1 x\n xCa 1 1 0 1 1 x\n py 1 1 xMg 3\n gr 1 1 xCa 3\n";
    }
    struct badcase {
        std::string header, ax, message;
    };
    const badcase cases[] = {
        {"1 g an ky q univariant unknowncomps\n 1 1  gasp\nan gr ky q\n -3 1 2 1\n", fittest::axfile,
         "experiment 1 is not univariant: 1 independent reactions for 2 unknowns"},
        {"1 g1 g2 g3 g4 g5 an ky q divariant\n 1 1  five\nan gr ky q\n -3 1 2 1\n", ax5,
         "too many solution phases in experiment 1 (max = 4) "},
    };
    for (const badcase& c : cases) {
        SCOPED_TRACE(c.message);
        fitworld w;
        w.writeinputs("0\n0\n" + c.header + "0 10 700 0 0.5 0.5 0.5 0.5 0.5\n-1\n0\n", emfile6en, c.ax);
        ASSERT_EQ(testing::exitcodeof(readxy), -1) << w.out();
        const int code = testing::exitcodeof([] {
            setupfitcomps(1);
            calcass(1, fit.xp[1].variance == 1 ? 2 : 3, false);
        });
        EXPECT_NE(code, -1);
        EXPECT_TRUE(w.bombedwith(c.message)) << w.out();
    }
}

}  // namespace
}  // namespace zt
