#include "dsfit/xpequilibria.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "dsfit/assembly.h"
#include "dsfit/brackets.h"
#include "dsfit/fitinput.h"
#include "dsfit/groupequilibria.h"
#include "dsfit/lsq.h"
#include "fitfixture.h"
#include "thermo/gibbs.h"

namespace zt {
namespace {

using fittest::emindex;
using fittest::fitworld;

std::string num(real x) { return std::to_string(static_cast<double>(x)); }

// 3 an = gr + 2 ky + q with grossular in garnet: the activities at each run follow the
// run's composition (ideal, three sites: a(gr) = x^3, a(py) = (1 - x)^3) and reach
// every record of the group.
TEST(FitPhaseEquilibria, ActivitiesFollowTheRunCompositions)
{
    fitworld w;
    w.writeinputs(
        "0\n0\n1 g an ky q univariant\n 2 1  gasp\nan gr ky q\n -3 1 2 1\nan py ky q\n -3 1 2 1\n"
        "0 10 700 0 0.7\n1 12 700 0 0.25\n-1\n0\n");
    ASSERT_EQ(testing::exitcodeof(readxy), -1) << w.out();
    setupfitcomps(1);
    for (int k = 1; k <= 2; ++k) calcxpa(1, k);
    const real xs[] = {0, 0.7L, 0.25L};
    for (int e = 1; e <= 2; ++e) {
        const fitexprec& r = fit.xp[static_cast<size_t>(e)];
        for (int k = 1; k <= 2; ++k) {
            const bracketrec& b = r.brackets[static_cast<size_t>(k)];
            for (int i = 1; i <= r.nlist; ++i) {
                const std::string& name = r.listname[static_cast<size_t>(i)];
                const real x = xs[k];
                const real want = name == "gr" ? x * x * x : name == "py" ? (1 - x) * (1 - x) * (1 - x) : 1;
                EXPECT_NEAR(static_cast<double>(b.act[static_cast<size_t>(i)]), static_cast<double>(want), 1e-12)
                    << e << " " << k << " " << name;
            }
        }
    }
}

// A group holding one reaction both ways round: the second record's pair falls, so it is
// flipped (its runs swap places). From the second iteration on it must still take each
// run's own activities, so that it stays the mirror of the first record.
TEST(FitPhaseEquilibria, AFlippedRecordKeepsTheActivitiesOfItsOwnRuns)
{
    fitworld w;
    std::string xp;
    for (const char* name : {"ky", "q", "an", "gr", "py"}) xp += std::string("1 ") + name + " 0 1\n";
    xp += "0\n0\n1 g an ky q divariant\n 2 1  both ways\nan gr ky q\n -3 1 2 1\ngr ky q an\n -1 -2 -1 3\n"
          "0 10 700 0 0.7\n1 12 700 0 0.6\n-1\n0\n";
    w.writeinputs(xp);
    ASSERT_EQ(testing::exitcodeof(readxy), -1) << w.out();
    for (int j = 1; j <= fit.ntpfit; ++j) fit.theta[static_cast<size_t>(j)] = fit.tda[static_cast<size_t>(j)].H;
    for (int16_t k = 1; k <= 2; ++k) {
        assemblelsq(k);
        const fitexprec& a = fit.xp[1];
        const fitexprec& b = fit.xp[2];
        ASSERT_TRUE(fit.xp[2].flipped || k > 1) << k;
        const std::string tag = "iteration " + std::to_string(k);
        EXPECT_NEAR(static_cast<double>(b.hlow), static_cast<double>(-a.hhigh), 1e-9) << tag;
        EXPECT_NEAR(static_cast<double>(b.hhigh), static_cast<double>(-a.hlow), 1e-9) << tag;
        EXPECT_NEAR(static_cast<double>(fit.rowsd[static_cast<size_t>(fit.ncal + 2)]),
                    static_cast<double>(fit.rowsd[static_cast<size_t>(fit.ncal + 1)]), 1e-9)
            << tag;
        for (int j = 1; j <= 2; ++j) {
            const bracketrec& run = b.brackets[static_cast<size_t>(j)];
            const real x = run.p == 10 ? 0.7L : 0.6L;
            EXPECT_NEAR(static_cast<double>(run.act[2]), static_cast<double>(x * x * x), 1e-12) << tag << " P " << num(run.p);
        }
    }
}

// Runs placed 15 K either side of the true equilibrium of anorthite with garnet, kyanite
// and quartz (found here by bisection on G of the reaction with a(gr) = x^3) are fitted
// back: the enthalpy of anorthite, loosely held by calorimetry, lands within the bracket.
TEST(FitPhaseEquilibria, SyntheticGroupExperimentsFitBack)
{
    fitworld w;
    w.writeinputs("0\n0\n0\n");
    ASSERT_EQ(testing::exitcodeof(readxy), -1) << w.out();
    const int16_t ian = emindex("an"), igr = emindex("gr"), iky = emindex("ky"), iq = emindex("q");
    std::array<real, 8> truth{};
    for (int j = 1; j <= fit.ntpfit; ++j) truth[static_cast<size_t>(j)] = fit.tda[static_cast<size_t>(j)].H;
    fitexprec& r = fit.xp[1];
    r.nrx = 4;
    r.rxem = {0, ian, igr, iky, iq};
    r.rxcoef = {0, -3, 1, 2, 1};
    const real x = 0.6L;
    const real lna = 3 * std::log(x);
    auto dg = [&](real t, real p) { return reactiondg(1, 0, t, p) + fitgasconstant * t * lna; };

    std::string xp;
    for (int j = 1; j <= fit.ntpfit; ++j) {
        const bool an = j == ian;
        xp += "1 " + fit.tda[static_cast<size_t>(j)].name + " " + num(truth[static_cast<size_t>(j)] + (an ? 8 : 0)) +
              (an ? " 40\n" : " 0.05\n");
    }
    xp += "0\n0\n1 g an ky q univariant\n 1 1  gasp\nan gr ky q\n -3 1 2 1\n";
    for (real p : {6.0L, 7.0L, 8.0L}) {
        real lo = 500, hi = 1800;
        ASSERT_LT(dg(lo, p) * dg(hi, p), 0) << p;
        for (int i = 0; i < 80; ++i) {
            const real mid = (lo + hi) / 2;
            (dg(mid, p) * dg(lo, p) > 0 ? lo : hi) = mid;
        }
        // The products hold the smaller entropy: they grew below the line.
        const real tc = lo - 273.15L;
        xp += "1 " + num(p) + " " + num(tc - 15) + " 0 " + num(x) + "\n";
        xp += "0 " + num(p) + " " + num(tc + 15) + " 0 " + num(x) + "\n";
    }
    xp += "-1\n0\n";

    fitworld w2;
    w2.writeinputs(xp);
    ASSERT_EQ(testing::exitcodeof(readxy), -1) << w2.out();
    for (int16_t k = 1; k <= 3; ++k) {
        assemblelsq(k);
        qr();
        for (int j = 1; j <= fit.ntpfit; ++j) fit.tda[static_cast<size_t>(j)].H = fit.theta[static_cast<size_t>(j)];
    }
    evaluaterecord(1);
    const fitexprec& e = fit.xp[1];
    ASSERT_FALSE(e.onesided);
    real fitted = 0, truedh = 0;
    for (int i = 1; i <= e.nrx; ++i) {
        const auto em = static_cast<size_t>(e.rxem[static_cast<size_t>(i)]);
        fitted += e.rxcoef[static_cast<size_t>(i)] * fit.tda[em].H;
        truedh += e.rxcoef[static_cast<size_t>(i)] * truth[em];
    }
    EXPECT_GE(fitted, e.hlow);
    EXPECT_LE(fitted, e.hhigh);
    EXPECT_LT(std::fabs(static_cast<double>(fitted - truedh)), static_cast<double>(e.hhigh - e.hlow) / 2);
    // The calorimetric start of anorthite was 8 kJ off; the experiments pull it back.
    EXPECT_LT(std::fabs(static_cast<double>(fit.tda[static_cast<size_t>(ian)].H - truth[static_cast<size_t>(ian)])), 4);
}

// Grossular enters through a made garnet end-member: its activity follows from that of
// the made one, and a made activity of 1 or more stops the run.
TEST(FitPhaseEquilibria, ConstituentOfAMadeEndMember)
{
    const std::string ax =
        "g 2 1\n x(g) 0.5\n p(py) 1 1 1 1 -1 x\n p(kg) 1 1 0 1 1 x\n ideal\n 2\n"
        " xMg 1 1 1 1 -1 x\n xCa 1 1 0 1 1 x\n py 1 1 xMg 3\n kg 1 1 xCa 3 make 1 gr 1\n";
    const std::string group = "0\n0\n1 g an ky q univariant\n 1 1  gasp\nan gr ky q\n -3 1 2 1\n";
    struct constituentcase {
        real x;
        bool stops;
    };
    for (const constituentcase& c : {constituentcase{0.4L, false}, constituentcase{1, true}}) {
        SCOPED_TRACE(static_cast<double>(c.x));
        fitworld w;
        w.writeinputs(group + "0 10 700 0 " + num(c.x) + "\n-1\n0\n", fittest::emfile6, ax);
        ASSERT_EQ(testing::exitcodeof(readxy), -1) << w.out();
        const int code = testing::exitcodeof([] {
            setupfitcomps(1);
            calcxpa(1, 1);
        });
        if (c.stops) {
            EXPECT_NE(code, -1);
            EXPECT_TRUE(w.bombedwith("messed up make a")) << w.out();
            EXPECT_NE(w.out().find("dependent end-member activity not between 0 and 1"), std::string::npos);
            continue;
        }
        ASSERT_EQ(code, -1) << w.out();
        const fitexprec& r = fit.xp[1];
        int gr = 0;
        for (int i = 1; i <= r.nlist; ++i)
            if (r.listname[static_cast<size_t>(i)] == "gr") gr = i;
        ASSERT_GT(gr, 0);
        EXPECT_EQ(r.listact[static_cast<size_t>(gr)], 0.5L);
        EXPECT_NEAR(static_cast<double>(r.brackets[1].act[static_cast<size_t>(gr)]), std::pow(0.4, 3), 1e-12);
    }
}

// The Q at which en + fs = 2 fm holds at x, P and T with the fit's own enthalpies now,
// by bisection on the reaction's G with the ideal two-site activities.
real orderbybisection(real x, real P, real T)
{
    real gen = 0, gfs = 0, gfm = 0;
    gem(emindex("en"), gen, P, T);
    gem(emindex("fs"), gfs, P, T);
    gem(emindex("fm"), gfm, P, T);
    const real dg = 2 * gfm - gen - gfs;
    auto residual = [&](real Q) {
        return dg + fitgasconstant * T * std::log((1 - x + Q) * (x + Q) / ((1 - x - Q) * (x - Q)));
    };
    const real edge = std::min(x, 1 - x);
    real lo = -edge + 1e-12L, hi = edge - 1e-12L;
    for (int i = 0; i < 100; ++i) {
        const real mid = (lo + hi) / 2;
        (residual(mid) < 0 ? lo : hi) = mid;
    }
    return (lo + hi) / 2;
}

// The state of order of a phase of a group experiment is solved with the enthalpies of
// the iteration: the Q calcxpa leaves in the run zeroes the order reaction of the fit's
// end-members, it follows a change in H of the ordered end-member, and the activities
// stored are the ideal two-site ones at that Q.
TEST(FitPhaseEquilibria, StateOfOrderFollowsTheFittedEnthalpies)
{
    fitworld w;
    w.writeinputs("0\n0\n1 opx fo q univariant\n 1 1  enfoq\nen fo q\n -1 1 1\n0 10 700 0 0.4 0.05\n-1\n0\n",
                  fittest::emfileopx, fittest::axopx);
    ASSERT_EQ(testing::exitcodeof(readxy), -1) << w.out();
    const real x = 0.4L, P = 10, T = 973.15L;
    const int16_t ifm = emindex("fm");
    ASSERT_GT(ifm, 0);
    const bracketrec& b = fit.xp[1].brackets[1];
    const fitexprec& r = fit.xp[1];
    real previous = 0;
    for (real shift : {0.0L, -4.0L}) {
        SCOPED_TRACE(static_cast<double>(shift));
        fit.tda[static_cast<size_t>(ifm)].H += shift;
        setupfitcomps(1);
        ASSERT_EQ(testing::exitcodeof([] { calcxpa(1, 1); }), -1) << w.out();
        const real want = orderbybisection(x, P, T);
        EXPECT_EQ(b.xyz[1], x);
        EXPECT_NEAR(static_cast<double>(b.xyz[2]), static_cast<double>(want), 1e-5);
        const real Q = b.xyz[2];
        const real mgm1 = 1 - x + Q, fem1 = x - Q, mgm2 = 1 - x - Q, fem2 = x + Q;
        for (int i = 1; i <= r.nlist; ++i) {
            const std::string& name = r.listname[static_cast<size_t>(i)];
            const real a = name == "en" ? mgm1 * mgm2 : name == "fs" ? fem1 * fem2 : name == "fm" ? mgm1 * fem2 : 1;
            EXPECT_NEAR(static_cast<double>(b.act[static_cast<size_t>(i)]), static_cast<double>(a), 1e-12) << name;
        }
        // A lower H of the ordered end-member orders the phase further.
        if (shift != 0) {
            EXPECT_GT(Q, previous + 0.01L);
        }
        previous = Q;
    }
}

// What a fit's calculations change in a working copy of a phase (its variables' values,
// the isopleth marks, its end-members' compositions, properties and covariances) is the
// phase's own again when the slot is set up for the next experiment, as a fresh copy has
// it; and a slot set up after the phases are read again holds the new reading.
TEST(FitPhaseEquilibria, AWorkingCopySetUpAgainHoldsThePhaseAsRead)
{
    fitworld w;
    const std::string xp = "0\n0\n1 opx fo q univariant\n 1 1  enfoq\nen fo q\n -1 1 1\n0 10 700 0 0.4 0.05\n-1\n0\n";
    w.writeinputs(xp, fittest::emfileopx, fittest::axopx);
    ASSERT_EQ(testing::exitcodeof(readxy), -1) << w.out();
    setupfitcomps(1);
    const auto copy = std::make_unique<axphase>(phases.prec1[1]);
    const axphase& fresh = *copy;
    ASSERT_EQ(testing::exitcodeof([] { calcxpa(1, 1); }), -1) << w.out();
    axphase& slot = phases.prec1[1];
    EXPECT_NE(slot.vars[2].value, fresh.vars[2].value) << "the run's state of order";
    slot.vars[1].value = 0.123L;
    slot.vars[1].fixed = true;
    slot.vars[1].isovalue = 3;
    slot.isomode = true;
    slot.isomodevalue = 2;
    slot.em[1].comp[1] += 5;
    slot.em[2].props.H += 7;
    slot.em[3].cov[2] = 1;
    setupfitcomps(1);
    for (int v = 1; v <= fresh.nvars; ++v) {
        EXPECT_EQ(slot.vars[static_cast<size_t>(v)].value, fresh.vars[static_cast<size_t>(v)].value) << v;
        EXPECT_EQ(slot.vars[static_cast<size_t>(v)].fixed, fresh.vars[static_cast<size_t>(v)].fixed) << v;
        EXPECT_EQ(slot.vars[static_cast<size_t>(v)].isovalue, fresh.vars[static_cast<size_t>(v)].isovalue) << v;
    }
    EXPECT_EQ(slot.isomode, fresh.isomode);
    EXPECT_EQ(slot.isomodevalue, fresh.isomodevalue);
    for (int j = 1; j <= fresh.nem; ++j) {
        const axem& a = slot.em[static_cast<size_t>(j)];
        const axem& b = fresh.em[static_cast<size_t>(j)];
        EXPECT_EQ(a.comp, b.comp) << j;
        EXPECT_EQ(a.props.H, b.props.H) << j;
        EXPECT_EQ(a.cov, b.cov) << j;
    }
    // read again, with another range for Q
    std::string ax = fittest::axopx;
    ax.replace(ax.find("range -1 1"), 10, "range -0.5 0.5");
    w.writeinputs(xp, fittest::emfileopx, ax);
    ASSERT_EQ(testing::exitcodeof(readxy), -1) << w.out();
    setupfitcomps(1);
    EXPECT_EQ(slot.vars[2].upper, 0.5L);
    EXPECT_EQ(slot.vars[2].lower, -0.5L);
}

}  // namespace
}  // namespace zt
