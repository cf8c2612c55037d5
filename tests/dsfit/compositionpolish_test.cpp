// Fits whose univariant garnet-plagioclase-kyanite-quartz-enstatite equilibria are
// calculated by the fit: every number written is scored against an independent least
// squares whose rows take compositions solved to full precision in the test.
#include "dsfit/compositionpolish.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "dsfit/assembly.h"
#include "dsfit/fitformat.h"
#include "dsfit/fitinput.h"
#include "dsfit/groupequilibria.h"
#include "dsfit/lsq.h"
#include "dsfit/lsqbounds.h"
#include "dsfit/xpequilibria.h"
#include "fitfixture.h"
#include "univariantfixture.h"
#include "lsqreference.h"
#include "thermo/gibbs.h"

namespace zt {
namespace {

using fittest::emindex;
using fittest::fitworld;
using fittest::emfile6en;
using fittest::num;
using fittest::placeequilibrium;
using fittest::univariant;
using fittest::qq;


// Calorimetry (some of it loose, so that variances of thousands of kJ^2 carry their
// four decimals), a reaction ky = sill, and the univariant group with runs that pair
// with none (each is calculated, at its own P): three iterations by QR, from the second
// on with calculated compositions. The reference rows are the program's, but for the
// group's, which are built again from the compositions of the test's own solve at the
// enthalpies the last iteration had.
TEST(FitCompositionPolish, CovariancesOfCalculatedCompositionsHoldTheirWrittenDigits)
{
    std::string xp, runs;
    {
        fitworld w;
        w.writeinputs("0\n0\n0\n", emfile6en);
        ASSERT_EQ(testing::exitcodeof(readxy), -1) << w.out();
        // the univariant through 5 kbar at x(g) = 0.3
        placeequilibrium(5, 0.3L);
        const real sds[] = {0.8L, 1.3L, 110, 0.4L, 95, 2.5L, 3.1L, 0.9L};
        for (int j = 1; j <= fit.ntpfit; ++j) {
            const fitemrecord& f = fit.tda[static_cast<size_t>(j)];
            const real sd = sds[(j - 1) % 8];
            xp += "1 " + f.name + " " + num(f.H + 0.7L * sd * ((j % 3) - 1)) + " " + num(sd) + "\n";
        }
        const real ps[] = {4.4L, 4.9L, 5.3L, 5.8L, 6.2L};
        for (int k = 0; k < 5; ++k) {
            const real tc = univariant(ps[k]).T - 273.15L;
            runs += (k % 2 == 0 ? "1 " : "0 ") + num(ps[k]) + " " + num(k % 2 == 0 ? tc - 12 - k : tc + 9 + k) + " 0\n";
        }
    }
    fitworld w;
    const std::string kysill = "1 ky sill\n -1 1  1\n1 1  ky-sill\n0  4.0  500  0\n1  4.0  700  0\n-1\n";
    w.writeinputs(xp + "0\n0\n" + kysill + "1 g an ky q en univariant unknowncomps\n 2 1  gasp-en\nan gr ky q\n -3 1 2 1\n"
                      "py q en ky\n -1 -1 3 1\n" + runs + "-1\n0\n",
                  emfile6en);
    ASSERT_EQ(testing::exitcodeof(readxy), -1) << w.out();
    std::vector<real> before;
    ASSERT_EQ(testing::exitcodeof([&] {
                  for (int16_t k = 1; k <= 3; ++k) {
                      before.assign(static_cast<size_t>(fit.ntpfit) + 1, 0);
                      for (int j = 1; j <= fit.ntpfit; ++j) before[static_cast<size_t>(j)] = fit.tda[static_cast<size_t>(j)].H;
                      assemblelsq(k);
                      qr();
                      if (k < 3)
                          for (int j = 1; j <= fit.ntpfit; ++j) fit.tda[static_cast<size_t>(j)].H = fit.theta[static_cast<size_t>(j)];
                  }
              }),
              -1)
        << w.out();
    const int n = fit.ntpfit;
    // What the program wrote, before the test's own arithmetic moves anything.
    struct written {
        std::vector<std::string> H, sd, cov;
        std::string sigfit;
    } got;
    const real factor = fitvariancefactor();
    for (int j = 1; j <= n; ++j) {
        got.H.push_back(heldtext(fit.theta[static_cast<size_t>(j)], enthalpyerror(j), 3));
        const real v = factor * fit.xx[fitat(j, j)];
        got.sd.push_back(heldroottext(std::sqrt(v), covarianceerror(j, j), 2));
        for (int k = j; k <= n; ++k) got.cov.push_back(covariancetext(factor * fit.xx[fitat(j, k)], covarianceerror(j, k)));
    }
    got.sigfit = fixedstr(std::sqrt(fit.sigfitsq), 3);
    fittest::lsqrows rows;
    rows.n = n;
    for (int i = 1; i <= fit.nrows; ++i) {
        std::vector<int> row(static_cast<size_t>(n), 0);
        for (int j = 1; j <= n; ++j) {
            if (fit.b[fitat(i, j)] != 0) row[static_cast<size_t>(j - 1)] = fit.x[fitat(i, j)];
        }
        rows.x.push_back(row);
        rows.y.push_back(qq(static_cast<fittest::quad>(fit.y[static_cast<size_t>(i)])));
        rows.sd.push_back(qq(static_cast<fittest::quad>(fit.rowsd[static_cast<size_t>(i)])));
    }
    // The group's records are 2 and 3 (after ky = sill); their runs take the test's
    // compositions at the enthalpies the last iteration was built with.
    for (int j = 1; j <= n; ++j) fit.tda[static_cast<size_t>(j)].H = before[static_cast<size_t>(j)];
    ASSERT_EQ(testing::exitcodeof([&] {
                  setupfitcomps(2);
                  for (int b = 1; b <= fit.xp[2].nbr; ++b) {
                      const real x = univariant(fit.xp[2].brackets[static_cast<size_t>(b)].p).x;
                      for (int e = 2; e <= 3; ++e) fit.xp[static_cast<size_t>(e)].brackets[static_cast<size_t>(b)].xyz[1] = x;
                      calcxpa(2, b);
                  }
                  for (int e = 2; e <= 3; ++e) {
                      evaluaterecord(e);
                      const fitexprec& r = fit.xp[static_cast<size_t>(e)];
                      const auto row = static_cast<size_t>(fit.ncal + r.expno - 1);
                      const real sd = r.pairweight > 0 ? r.rfac / r.pairweight : (r.hhigh - r.hlow) * r.rfac / 2;
                      rows.y[row] = qq(static_cast<fittest::quad>((r.hlow + r.hhigh) / 2));
                      rows.sd[row] = qq(static_cast<fittest::quad>(sd));
                  }
              }),
              -1)
        << w.out();
    const fittest::lsqreference exact = fittest::referencefit(rows, 2);
    ASSERT_TRUE(exact.solved);
    fittest::digitcheck d;
    d.look(got.sigfit, sqrtqq(exact.factor), "sigfit");
    size_t at = 0;
    for (int j = 0; j < n; ++j) {
        d.look(got.H[static_cast<size_t>(j)], exact.theta[static_cast<size_t>(j)], "H " + std::to_string(j + 1));
        d.look(got.sd[static_cast<size_t>(j)], sqrtqq(exact.factor * exact.cov[static_cast<size_t>(j)][static_cast<size_t>(j)]),
               "sd(H) " + std::to_string(j + 1));
        for (int k = j; k < n; ++k)
            d.look(got.cov[at++], exact.factor * exact.cov[static_cast<size_t>(j)][static_cast<size_t>(k)],
                   "covariance " + std::to_string(j + 1) + " " + std::to_string(k + 1));
    }
    EXPECT_EQ(d.wrong, 0) << d.first;
    // the variances of the loose end-members (and, an) keep all four decimals
    for (const int j : {3, 5}) {
        const std::string& v = got.cov[static_cast<size_t>((j - 1) * n - (j - 1) * (j - 2) / 2)];
        EXPECT_EQ(v.find('.') + 5, v.size()) << v;
    }
}

// Moving each enthalpy by a sum over its components (l_c times its amount of c) leaves the
// G of every balanced reaction, and so the exact compositions and rows, as they were:
// the rows of the univariant group, whose compositions the fit calculates, move by no
// more than the rounding the assembly notes (what the composition solve leaves, which
// grows with the enthalpies it works with), with enthalpies of up to 1e12 kJ. Where that
// rounding costs a written digit, the refusal names the row and the enthalpies it came from.
TEST(FitCompositionPolish, RowsOfCalculatedCompositionsMoveWithinTheirRoundingWhenEnthalpiesMove)
{
    const std::string kysill = "1 ky sill\n -1 1  1\n1 1  ky-sill\n0  4.0  500  0\n1  4.0  700  0\n-1\n";
    std::string calorimetry;
    std::string runs;
    {
        fitworld w;
        w.writeinputs("0\n0\n0\n", emfile6en);
        ASSERT_EQ(testing::exitcodeof(readxy), -1) << w.out();
        placeequilibrium(5, 0.3L);
        for (int j = 1; j <= fit.ntpfit; ++j) calorimetry += "1 " + fit.tda[static_cast<size_t>(j)].name + " " + num(fit.tda[static_cast<size_t>(j)].H) + " 1\n";
        const real ps[] = {4.4L, 4.9L, 5.3L, 5.8L, 6.2L};
        for (int k = 0; k < 5; ++k) {
            const real tc = univariant(ps[k]).T - 273.15L;
            runs += (k % 2 == 0 ? "1 " : "0 ") + num(ps[k]) + " " + num(k % 2 == 0 ? tc - 12 - k : tc + 9 + k) + " 0\n";
        }
    }
    const std::string xp = calorimetry + "0\n0\n" + kysill + "1 g an ky q en univariant unknowncomps\n 2 1  gasp-en\nan gr ky q\n -3 1 2 1\n" +
                           "py q en ky\n -1 -1 3 1\n" + runs + "-1\n0\n";
    struct rows {
        std::vector<real> y, sd, dy, dsd;
    };
    std::string refusal;
    auto assemble = [&](int power) {
        rows got;
        fitworld w;
        w.writeinputs(xp, emfile6en);
        EXPECT_EQ(testing::exitcodeof(readxy), -1) << w.out();
        // l_c of each component, the same at every power
        std::mt19937_64 draw(5);
        std::array<real, maxcomps + 1> l{};
        for (real& x : l) x = std::uniform_real_distribution<double>(-10, 10)(draw) * std::pow(10.0L, power);
        for (int j = 1; j <= fit.ntpfit; ++j) {
            fitemrecord& f = fit.tda[static_cast<size_t>(j)];
            for (int c = 1; c <= f.npairs && power > 0; ++c) f.H += l[static_cast<size_t>(f.comp[static_cast<size_t>(c)])] * f.amount[static_cast<size_t>(c)];
        }
        EXPECT_EQ(testing::exitcodeof([] { assemblelsq(2); }), -1) << w.out();
        EXPECT_EQ(w.out().find("NOT converged"), std::string::npos) << power;
        for (int i = fit.ncal + 1; i <= fit.nrows; ++i) {
            got.y.push_back(fit.y[static_cast<size_t>(i)]);
            got.sd.push_back(fit.rowsd[static_cast<size_t>(i)]);
            got.dy.push_back(rowrounding(i));
            got.dsd.push_back(rowsdrounding(i));
        }
        if (power == 12) {
            // the rows' rounding now costs H its decimals: the refusal names the cause
            EXPECT_EQ(testing::exitcodeof(qr), 1);
            refusal = w.out();
        }
        return got;
    };
    const rows at = assemble(0);
    ASSERT_EQ(at.y.size(), 3u);
    for (const int power : {2, 4, 6, 8, 10, 12}) {
        const rows moved = assemble(power);
        ASSERT_EQ(moved.y.size(), at.y.size());
        for (size_t i = 0; i < at.y.size(); ++i) {
            const std::string tag = "row " + std::to_string(i) + ", enthalpies moved by 1e" + std::to_string(power);
            EXPECT_LE(std::fabs(moved.y[i] - at.y[i]), moved.dy[i] + at.dy[i]) << tag;
            EXPECT_LE(std::fabs(moved.sd[i] - at.sd[i]), (moved.dsd[i] + at.dsd[i]) * at.sd[i]) << tag;
        }
    }
    EXPECT_NE(refusal.find("on experiment rows whose rounding is this large beside their sds (row 10, whose compositions were "
                           "calculated with enthalpies up to 1.7e+14 kJ)"),
              std::string::npos)
        << refusal;
}

}  // namespace
}  // namespace zt
