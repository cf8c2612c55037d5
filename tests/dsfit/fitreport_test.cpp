#include "dsfit/fitreport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "dsfit/assembly.h"
#include "dsfit/fitinput.h"
#include "dsfit/lsq.h"
#include "dsfit/lsqbounds.h"
#include "dsfit/lsqfactor.h"
#include "dsfit/xpequilibria.h"
#include "dsfit/fitformat.h"
#include "fitfixture.h"
#include "lsqreference.h"
#include "runtime/numberformat.h"
#include "runtime/textfile.h"

namespace zt {
namespace {

using fittest::fitworld;

const std::string calorimetry =
    "1 ky -2593.1 1.0\n1 sill -2585.7 1.5\n1 and -2588.8 2.0\n1 q -910.7 0.4\n"
    "1 an -4232.7 1.5\n1 gr -6643.0 3000\n1 py -6281.9 3000\n0\n0\n";

// One iteration of the fit on the experiments xp (by QR, or by Cholesky), then the
// report, as the summary file has it.
std::string reportof(fitworld& w, const std::string& xp, const std::string& calorimetryrows = calorimetry, bool bycholeski = false,
                     int* reportcode = nullptr)
{
    w.writeinputs(calorimetryrows + xp + "0\n");
    EXPECT_EQ(testing::exitcodeof(readxy), -1) << w.out();
    EXPECT_EQ(testing::exitcodeof([bycholeski] {
                  assemblelsq(1);
                  if (bycholeski) choleski();
                  else qr();
                  for (int j = 1; j <= fit.ntpfit; ++j) fit.tda[static_cast<size_t>(j)].H = fit.theta[static_cast<size_t>(j)];
              }),
              -1)
        << w.out();
    openforwriting(channels.files[chsummary], "summary.txt");
    channels.outchannels = 1 | 4;
    const int code = testing::exitcodeof(reportfitset);
    if (reportcode != nullptr) *reportcode = code;
    else {
        EXPECT_EQ(code, -1) << w.out();
    }
    flushall();
    EXPECT_TRUE(closetextfile(channels.files[chsummary]));
    channels.outchannels = 1;
    return w.folder.readfile("summary.txt");
}

const std::string bracketed = "1 ky sill\n -1 1 1\n1 1  bracketed\n0 6.0 700 0\n1 6.0 800 0\n-1\n";

// An experiment without runs, or whose runs all went one way, makes no row: it is not
// titled with a row number, judged against its bracket, or given a bracket note.
TEST(FitReport, ExperimentsThatMakeNoRowAreReportedAsSuch)
{
    fitworld w;
    const std::string text = reportof(w, bracketed + "1 ky and\n -1 1 1\n1 1  one way\n0 2 400 0\n0 3 450 0\n-1\n"
                                                     "1 sill and\n -1 1 1\n1 1  no runs\n-1\n");
    EXPECT_NE(text.find("\n1) 1  ky = sill   (bracketed)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n*  2  ky = and   (one way)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n*  3  sill = and   (no runs)\n"), std::string::npos) << text;
    const size_t oneway = text.find("** ALL RUNS ONE WAY (no row) **");
    const size_t noruns = text.find("** NO RUNS (no row) **");
    ASSERT_NE(oneway, std::string::npos) << text;
    ASSERT_NE(noruns, std::string::npos) << text;
    // Only the experiment with a row has a bracket note.
    EXPECT_EQ(text.find("<->"), text.rfind("<->")) << text;
    EXPECT_LT(text.find("<->"), text.find("\n*  2")) << text;
    EXPECT_EQ(text.find("10000000000"), std::string::npos) << text;
}

// printomit no leaves the experiments that are not used out of the results; yes shows
// them as not used.
TEST(FitReport, PrintomitDecidesWhetherUnusedExperimentsAreShown)
{
    for (int32_t printomit : {0, 1}) {
        fitworld w;
        fit.fitsetprefs.printomit = printomit;
        const std::string text = reportof(w, bracketed + "2 ky and\n -1 1 1\n1 1  set aside\n0 2 400 0\n1 2 500 0\n-1\n");
        const bool shown = text.find("\n*  2  ky = and   (set aside)\n") != std::string::npos;
        EXPECT_EQ(shown, printomit == 0) << text;
        EXPECT_EQ(text.find("** NOT USED **") != std::string::npos, printomit == 0) << text;
        EXPECT_NE(text.find("\n1) 1  ky = sill   (bracketed)\n"), std::string::npos) << text;
    }
}

// A run repeated at one P and T that went the other way: its row gives the ln K at the
// fitted enthalpy of reaction cH, ln Q + (hreq - cH)/RT, whether the two runs have the
// same ln Q or not (at one P and T the enthalpy a run needs falls by RT per unit of ln Q);
// miss is that less the run's ln Q, 2sd is 2 sd(cH)/RT.
TEST(FitReport, DuplicatedRunGivesTheLnKAtTheFittedEnthalpy)
{
    fitworld w;
    const std::string text = reportof(w, "1 ky sill\n -1 1 1\n1 1  same\n0 8.0 640 0\n1 8.0 640 0\n-1\n"
                                         "1 sill and\n -1 1 1\n1 0.9  same again\n0 3.0 650 0\n1 3.0 650 0\n-1\n"
                                         "1 ky and\n -1 1 1\n0 0  different\n0 4.0 600 0 1 0.9\n1 4.0 600 0 1 0.8\n-1\n");
    const auto twodecimals = [](real x) {
        char t[32];
        std::snprintf(t, sizeof t, "%.2Lf", x);
        return std::string(t);
    };
    for (int e = 1; e <= 3; ++e) {
        const fitexprec& r = fit.xp[static_cast<size_t>(e)];
        ASSERT_EQ(r.nbr, 2);
        const bracketrec &b = r.brackets[1], &c = r.brackets[2];
        ASSERT_EQ(c.hidden, true) << e;
        EXPECT_EQ(b.lnq == c.lnq, e < 3);
        const real rt = 0.0083144L * b.t;
        const real lnk = b.lnq + (b.hreq - r.dh) / rt;
        EXPECT_NEAR(static_cast<double>(lnk), static_cast<double>(c.lnq + (c.hreq - r.dh) / rt), 1e-12);
        // The row: the three words before its bracket note.
        const size_t title = text.find("\n" + std::to_string(e) + ") " + std::to_string(e) + "  ");
        ASSERT_NE(title, std::string::npos) << text;
        const std::string row = testing::linesof(text.substr(title))[4];
        const std::vector<std::string> words = testing::wordsof(row.substr(0, row.find('(')));
        ASSERT_GE(words.size(), 3u) << row;
        const size_t n = words.size();
        EXPECT_EQ(words[n - 3], twodecimals(lnk - b.lnq)) << row;
        EXPECT_EQ(words[n - 2], twodecimals(lnk)) << row;
        EXPECT_EQ(words[n - 1], twodecimals(2 * r.sddh / rt)) << row;
    }
}

// The 2sd of a T pair is 2 sd(cH) over the slope of the reaction's G in T, which holds
// the fitted enthalpies. With realistic enthalpies it is that of G less H, which holds
// none (taken at the calculated T: within a unit of the whole number written). With
// enthalpies of 1e14 kJ the slope keeps few digits, and the fit is refused, naming the
// experiment, rather than write a 2sd it does not hold.
TEST(FitReport, A2sdIsWrittenOnlyWhereTheSlopeItIsWorkedFromHoldsItsDigits)
{
    const std::string pair = "1 ky sill\n -1 1 1\n1 1  pair\n0 6.0 700 0\n1 6.0 800 0\n-1\n";
    {
        fitworld w;
        const std::string text = reportof(w, pair);
        fitexprec& r = fit.xp[1];
        bracketrec& b = r.brackets[1];
        ASSERT_GT(b.tmiss, 0) << text;
        const real t = b.t;
        b.t = b.tcalc;
        const reactionterms slope = reactiondglessh(1, 1);
        b.t = t;
        const real want = 2 * r.sddh / std::fabs(slope.gt);
        const size_t title = text.find("\n1) 1  ky = sill   (pair)\n");
        ASSERT_NE(title, std::string::npos) << text;
        const std::vector<std::string> words = testing::wordsof(testing::linesof(text.substr(title))[4]);
        // 2sd stands before the bracket note
        const auto at = std::find_if(words.begin(), words.end(), [](const std::string& x) { return x[0] == '('; });
        ASSERT_TRUE(at != words.end() && at - words.begin() >= 1) << text;
        const real written = std::stold(*(at - 1));
        EXPECT_LE(std::fabs(written - want), 1) << text;
    }
    {
        fitworld w;
        w.writeinputs("1 ky -2.5931e14 1e13\n1 sill -2.5857e14 1e13\n1 and -2588.8 2.0\n1 q -910.7 0.4\n"
                      "1 an -4232.7 1.5\n1 gr -6643.0 3000\n1 py -6281.9 3000\n0\n0\n" + pair + "0\n");
        ASSERT_EQ(testing::exitcodeof(readxy), -1) << w.out();
        ASSERT_EQ(testing::exitcodeof([] {
                      assemblelsq(1);
                      qr();
                      for (int j = 1; j <= fit.ntpfit; ++j) fit.tda[static_cast<size_t>(j)].H = fit.theta[static_cast<size_t>(j)];
                  }),
                  -1)
            << w.out();
        EXPECT_EQ(testing::exitcodeof(reportfitset), 1) << w.out();
        EXPECT_NE(w.out().find("-- run bombed in printexpresults : the 2sd of experiment 1 is not held to its last digit beside "
                               "enthalpies up to 2.6e+14 kJ (dataset not written)"),
                  std::string::npos)
            << w.out();
    }
}

// The rows of the fit in hand, for the exact fit of them.
fittest::lsqrows rowsofthefit()
{
    fittest::lsqrows rows;
    rows.n = ds.ntp;
    for (int i = 1; i <= fit.nrows; ++i) {
        std::vector<int> row(static_cast<size_t>(ds.ntp), 0);
        for (int j = 1; j <= ds.ntp; ++j) {
            if (fit.b[fitat(i, j)] != 0) row[static_cast<size_t>(j - 1)] = fit.x[fitat(i, j)];
        }
        rows.x.push_back(row);
        rows.y.push_back(fittest::qq(static_cast<fittest::quad>(fit.y[static_cast<size_t>(i)])));
        rows.sd.push_back(fittest::qq(static_cast<fittest::quad>(fit.rowsd[static_cast<size_t>(i)])));
    }
    return rows;
}

// ky's and q's calorimetry left loose, sds F and 3F, so that the reversals decide their
// enthalpies: their covariances grow as F^2 and cancel in every reaction. Each 2sd, of T
// (no decimals) and of P (two), is written as the exact fit gives it: 2 sd(cH) from the
// exact inverse of the rows, over the slope of the reaction's G at the calculated T or P;
// by both solvers, at every F.
TEST(FitReport, A2sdBesideLooseEnthalpiesIsWrittenAsTheExactFitGivesIt)
{
    const std::string xp = "1 sill ky\n 1 -1  -4.60  0.60  973.0   drop-solution\n0\n"
                           "1 ky sill\n -1 1  1\n1 1  reversals\n0 6.0 700 0\n1 6.0 800 0\n0 8.0 800 0\n1 8.0 900 0\n-1\n"
                           "1 ky and\n -1 1  1\n1 1  ky-and\n0 2.0 400 0\n1 2.0 500 0\n-1\n"
                           "1 an gr ky q\n -3 1 2 1  1\n1 g 1 1  garnet\n0 10.0 700 0 0.7\n1 12.0 700 0 0.7\n-1\n";
    int checked = 0;
    const std::pair<const char*, const char*> loose[] = {{"4000", "12000"}, {"20000", "60000"}, {"1e6", "3e6"}, {"1e9", "3e9"}, {"1e12", "3e12"}};
    for (const auto& [F, G] : loose) {
        const std::string rows = std::string("1 ky -2593.10 ") + F + "\n1 q -910.70 " + G + "\n" +
                                 "1 an -4232.70 1.50\n1 py -6281.90 3.00\n2 and -2588.80 2.00\n0\n";
        for (const bool bycholeski : {false, true}) {
            const std::string tag = std::string(bycholeski ? "Cholesky" : "QR") + " at F = " + F;
            fitworld w;
            const std::string text = reportof(w, xp, rows, bycholeski);
            const fittest::lsqreference exact = fittest::referencefit(rowsofthefit(), 0);
            ASSERT_TRUE(exact.solved) << tag;
            for (int e = 1; e <= fit.nexp; ++e) {
                fitexprec& r = fit.xp[static_cast<size_t>(e)];
                fittest::qq variance;
                for (int i = 1; i <= r.nrx; ++i) {
                    for (int l = 1; l <= r.nrx; ++l)
                        variance += fittest::qq(static_cast<fittest::quad>(r.rxcoef[static_cast<size_t>(i)] * r.rxcoef[static_cast<size_t>(l)])) *
                                    exact.cov[static_cast<size_t>(r.rxem[static_cast<size_t>(i)] - 1)][static_cast<size_t>(r.rxem[static_cast<size_t>(l)] - 1)];
                }
                const auto sddh = static_cast<real>(sqrtqq(variance * exact.factor));
                const size_t title = text.find("\n" + std::to_string(e) + ") " + std::to_string(e) + "  ");
                ASSERT_NE(title, std::string::npos) << text;
                const std::vector<std::string> lines = testing::linesof(text.substr(title));
                size_t line = 1;
                while (line < lines.size() && lines[line].find("ln_K") == std::string::npos) ++line;
                for (int k = 1; k <= r.nbr; ++k) {
                    bracketrec& b = r.brackets[static_cast<size_t>(k)];
                    if (b.sameP || b.sameT || b.hidden) continue;
                    const bool inP = k < r.nbr && r.brackets[static_cast<size_t>(k + 1)].sameT && !r.brackets[static_cast<size_t>(k + 1)].sameP;
                    real& at = inP ? b.p : b.t;
                    const real kept = at;
                    at = inP ? b.pcalc : b.tcalc;
                    const reactionterms slope = reactiondglessh(e, k);
                    at = kept;
                    const real want = 2 * sddh / std::fabs(inP ? slope.gp : slope.gt);
                    std::string row = lines[++line];
                    row = row.substr(0, row.find('('));
                    const std::vector<std::string> words = testing::wordsof(row);
                    ASSERT_FALSE(words.empty()) << text;
                    // a value on a rounding tie tests nothing
                    const real unit = inP ? 0.01L : 1;
                    if (std::fabs(want / unit - std::floor(want / unit) - 0.5L) < 1e-6L) continue;
                    EXPECT_EQ(words.back(), fixedstr(want, inP ? 2 : 0)) << tag << ", experiment " << e << ", run " << k << ": " << lines[line];
                    ++checked;
                }
            }
        }
    }
    EXPECT_EQ(checked, 40);
}

// The 2sd of ky = and brought ever nearer a half of its last digit, by halving the step
// of and's calorimetry between two values where it is written otherwise, beside gr and py
// of sds 30 tied by a row of sd 0.001 (amplification 2e4, whose square Cholesky's bounds
// grow with): every 2sd written is the exact fit's (sd(cH) from the exact inverse of the
// rows, over the slope that the report takes), some decided only by the rows' factor in
// 113-bit reals after the 80-bit fit, until the run ends naming the 2sd as too near a half.
TEST(FitReport, A2sdNearAHalfOfItsLastDigitIsDecidedByThe113BitFactorOrRefused)
{
    const std::string xp = "1 gr py\n 1 -1  361.1  0.001  298.15\n0\n1 ky and\n -1 1  1\n1 1  ky-and\n0 2.0 400 0\n1 2.0 500 0\n-1\n";
    // the 2sd written at and's H, empty where the run ended (its report in ended)
    const auto run = [&](real H, std::string& ended, bool& by113) {
        fitworld w;
        int code = 0;
        const std::string text = reportof(w, xp,
                                          "1 ky -2593.10 1.0\n1 sill -2585.70 1.0\n1 and " + fixedtostr(15, H) +
                                              " 2.0\n1 q -910.7 0.4\n1 an -4232.7 1.5\n1 gr -6643.0 30\n1 py -6281.9 30\n0\n",
                                          true, &code);
        ended = w.out();
        if (code != -1) {
            EXPECT_EQ(code, 1);
            return std::string();
        }
        const size_t title = text.find("\n1) 1  ky = and");
        if (title == std::string::npos) return std::string();
        by113 = lsqb.u == unitroundoff && lsqf.inquad;
        const std::vector<std::string> lines = testing::linesof(text.substr(title));
        const std::string row = lines.at(4);
        const std::string written = testing::wordsof(row.substr(0, row.find('('))).back();
        // sd(cH) of the exact fit, over the slope the report took, as its 2sd has it
        const fittest::lsqreference exact = fittest::referencefit(rowsofthefit(), 0);
        const fitexprec& r = fit.xp[1];
        const fittest::qq variance = exact.cov[2][2] + exact.cov[0][0] - exact.cov[0][2] - exact.cov[2][0];
        real t = 0, miss = 0;
        EXPECT_TRUE(solvet(1, 1, t, miss));
        const real want = 2 * static_cast<real>(sqrtqq(variance * exact.factor)) * miss / r.sddh;
        EXPECT_EQ(written, fixedstr(want, 0)) << "and's H " << fixedtostr(15, H) << ", exactly " << fixedtostr(12, want);
        return written;
    };
    real low = -2590, high = -2580;
    std::string ended;
    bool by113 = false, any113 = false;
    const std::string first = run(low, ended, by113);
    ASSERT_NE(first, run(high, ended, by113));
    ASSERT_FALSE(by113);
    for (int k = 0; k < 64 && ended.find("bombed") == std::string::npos; ++k) {
        const real mid = (low + high) / 2;
        const std::string got = run(mid, ended, by113);
        any113 = any113 || (by113 && !got.empty());
        (got == first ? low : high) = mid;
    }
    EXPECT_TRUE(any113);
    EXPECT_NE(ended.find("-- run bombed in printexpresults : the 2sd of experiment 1 lies too near a half of its last digit to be "
                         "held (dataset not written)"),
              std::string::npos)
        << ended;
}

// The sums of G less H are kept with the run between iterations: moved in P, T or x(CO2),
// a run gets those of where it stands, as a run never summed before would.
TEST(FitReport, ARunsGLessHFollowsItsConditions)
{
    fitworld w;
    reportof(w, "1 ky sill\n -1 1 1\n1 1  pair\n0 6.0 700 0\n1 6.0 800 0\n-1\n");
    bracketrec& b = fit.xp[1].brackets[1];
    const reactionterms before = reactiondglessh(1, 1);
    for (real bracketrec::*moved : {&bracketrec::p, &bracketrec::t, &bracketrec::xco2}) {
        const real kept = b.*moved;
        ASSERT_EQ(reactiondglessh(1, 1).g, before.g);
        b.*moved += 0.5L;
        const reactionterms got = reactiondglessh(1, 1);
        b.lesshknown = false;
        const reactionterms fresh = reactiondglessh(1, 1);
        EXPECT_EQ(got.g, fresh.g);
        EXPECT_EQ(got.gt, fresh.gt);
        EXPECT_EQ(got.gp, fresh.gp);
        EXPECT_EQ(got.dg, fresh.dg);
        b.*moved = kept;
        // ky = sill has a volume, an entropy and a heat capacity of reaction, but no fluid
        if (moved != &bracketrec::xco2) {
            EXPECT_NE(got.g, before.g);
        }
    }
}

// As many rows as enthalpies: the report says that the uncertainties are not scaled.
TEST(FitReport, AFitWithoutDegreesOfFreedomSaysSo)
{
    fitworld w;
    const std::string text = reportof(w, "");
    EXPECT_EQ(fit.nrows, fit.ntpfit);
    EXPECT_NE(text.find("\n\nno degrees of freedom (7 rows for 7 enthalpies):\n"
                        "the uncertainties are those of the rows, not scaled by sigfit\n"),
              std::string::npos)
        << text;
}

}  // namespace
}  // namespace zt
