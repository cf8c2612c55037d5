// Realistic refinements, run from end to end: eight end-members of the rocks and up to
// 305 synthetic ones, direct calorimetry with sds spread over 0.003 to 300 kJ, reversed
// brackets of reactions between polymorphs, garnet-plagioclase equilibria of given and
// of calculated compositions, and in one fit an experiment row of a small sd far off the
// fit. QR and Cholesky must write the same dataset, byte for byte, with every H and
// covariance in its fixed decimals, as an independent 113-bit least squares of the same
// rows writes them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/mainloop.h"
#include "dsfit/fitset.h"
#include "fitfixture.h"
#include "lsqreference.h"
#include "runtime/heap.h"
#include "runtime/numberformat.h"
#include "support/testsupport.h"

namespace zt {
namespace {

using fittest::qq;

std::string casefile(const std::string& name)
{
    const auto path = std::filesystem::path(__FILE__).parent_path().parent_path() / "e2e" / "mode9-unknown-comps" / name;
    return testing::filetext(path.string());
}

struct generator {
    uint64_t state;
    explicit generator(uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ULL + 7) {}
    double uniform()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<double>(state >> 11) / 9007199254740992.0;
    }
    double between(double lo, double hi) { return lo + (hi - lo) * uniform(); }
};

std::string fixed(double x, int decimals) { return fixedtostr(static_cast<int16_t>(decimals), x); }

// The compositions of the synthetic families (component, amount pairs).
const char* const families[] = {"5 4.0  10 8.0", "1 3.0  4 3.0  5 2.0  10 16.0", "3 2.0  1 1.0  10 4.0",
                                "4 2.0  1 2.0  10 6.0", "6 2.0  1 2.0  10 7.0", "5 1.0  6 2.0  1 2.0  10 8.0"};
constexpr int nfamilies = 6;

// The end-member and experiments files of a fit with this many synthetic end-members.
// The members of a family share composition, volume, compressibility and heat capacity,
// so that a reaction between two of them has delta G = delta H - T delta S: its line in
// P-T lies at T = delta H / delta S, and its brackets, 10 to 60 K either side, hold the
// true enthalpies. Half the end-members have direct calorimetry, which misses the true
// values by up to four sds, some pairs drop-solution calorimetry of sds of 1 to 8 kJ; the
// families of one root in three rest on that root's calorimetry alone, of 100 to 300 kJ.
// With loosest above 0 the loose roots' calorimetry is looser still: its sd up to
// 10^loosest times larger, its value as near. S: each synthetic end-member's entropy as
// written.
struct fitfiles {
    std::string em, xp;
    std::vector<std::string> S;
};

fitfiles makefit(int synthetic, uint64_t seed, bool faroff = false, int loosest = 0)
{
    generator g(seed);
    fitfiles f;
    const std::string real = casefile("ds-em62.txt");
    f.em = real.substr(0, real.rfind('*'));
    std::string calorimetry =
        "% direct calorimetry\n1  ky    -2593.10  1.00\n1  sill  -2585.70  1.00\n1  and   -2588.80  1.00\n1  q      -910.70  0.40\n"
        "1  an    -4232.70  1.50\n1  gr    -6643.00  3.00\n1  py    -6281.90  3.00\n1  en    -1500.50  2.00\n";
    std::string experiments = "% experiments\n", oxide = "% oxide calorimetry\n";
    int drops = 0;
    std::vector<double> S(static_cast<size_t>(synthetic)), H(static_cast<size_t>(synthetic));
    for (int k = 0; k < synthetic; ++k) {
        const int family = k % nfamilies;
        const std::string name = "s" + std::to_string(100 + k);
        S[static_cast<size_t>(k)] = g.between(0.05, 0.40);
        if (k < nfamilies) {
            H[static_cast<size_t>(k)] = -g.between(600, 9000);
        } else {
            // a reaction with a member before it, its line at 450 to 1300 K
            const int partner = k - nfamilies * (1 + static_cast<int>(g.uniform() * std::min(3, k / nfamilies)));
            double dS = S[static_cast<size_t>(k)] - S[static_cast<size_t>(partner)];
            if (std::fabs(dS) < 0.01) S[static_cast<size_t>(k)] += dS < 0 ? -0.02 : 0.02;
            dS = S[static_cast<size_t>(k)] - S[static_cast<size_t>(partner)];
            const double T = g.between(450, 1300);
            H[static_cast<size_t>(k)] = H[static_cast<size_t>(partner)] + T * dS;
            if (g.uniform() < 0.3 && drops < 150) {
                const double sd = g.between(1, 8);
                ++drops;
                oxide += "1 " + name + " s" + std::to_string(100 + partner) + "\n 1 -1\n" +
                         fixed(H[static_cast<size_t>(partner)] - H[static_cast<size_t>(k)] + sd * g.between(-2, 2), 2) + " " +
                         fixed(sd, 2) + " 298.15   drop-solution\n";
            }
            const std::string label = "syn-" + name;
            experiments += "1 s" + std::to_string(100 + partner) + " " + name + "\n -1 1  1\n1 1  " + label + "\n";
            for (int p = 0, pairs = 1 + static_cast<int>(g.uniform() * 2); p < pairs; ++p) {
                const std::string P = fixed(3 + 5 * p + g.between(0, 4), 1);
                const bool lowside = dS > 0;  // the reactant stands below the line
                const std::string below = fixed(T - g.between(10, 60) - 273.15, 0), above = fixed(T + g.between(10, 60) - 273.15, 0);
                experiments += std::string(lowside ? "0" : "1") + "  " + P + "  " + below + "  0\n";
                experiments += std::string(lowside ? "1" : "0") + "  " + P + "  " + above + "  0\n";
            }
            experiments += "-1\n";
        }
        // half the end-members of reactions only through them and drop-solution
        // calorimetry, and the families of loose roots (one in three) all of them
        const bool loose = family % 3 == 2;
        if (k < nfamilies || (!loose && g.uniform() < 0.5)) {
            const double sd = loose ? g.between(100, 300) : 0.003 * std::pow(10.0, 5 * g.uniform());
            const double stated = loose && loosest > 0 ? sd * std::pow(10.0, loosest * g.uniform()) : sd;
            calorimetry += "1  " + name + "  " + fixed(H[static_cast<size_t>(k)] + sd * g.between(-4, 4), 3) + "  " + fixed(stated, 3) + "\n";
        }
        const double V = 3 + family * 1.5;
        f.S.push_back(fixed(S[static_cast<size_t>(k)], 5));
        f.em += name + "     syn_" + std::to_string(k) + "\n   " + families[family] + "  0\n   0   " +
                fixed(H[static_cast<size_t>(k)], 3) + "\n   " + fixed(S[static_cast<size_t>(k)], 5) + "\n   " + fixed(V, 4) +
                "\n   " + fixed(0.2 + 0.05 * family, 4) + "  0.0  0.0  0.0\n   0.0\n   " + fixed(1200 + 100 * family, 1) +
                "   4.00\n \n";
    }
    if (faroff) {
        // Two end-members of precise calorimetry (4 and 6 J) whose reaction, of a small
        // entropy, is bracketed tightly 600 K away from where that calorimetry puts it: an
        // experiment row of an sd below 0.1 kJ, some 100 sds off the fit.
        const double S1 = 0.2, S2 = 0.215, H1 = -5000, H2 = H1 + 700 * (S2 - S1);
        calorimetry += "1  t1  " + fixed(H1 + 0.003, 3) + "  0.004\n1  t2  " + fixed(H2 - 0.004, 3) + "  0.006\n";
        experiments += "1 t1 t2\n -1 1  1\n1 1  syn-far-off\n";
        for (const char* P : {"5.0", "9.0"})
            experiments += std::string("0  ") + P + "  " + fixed(1300 - 10 - 273.15, 0) + "  0\n1  " + P + "  " + fixed(1300 + 10 - 273.15, 0) + "  0\n";
        experiments += "-1\n";
        for (int k = 0; k < 2; ++k)
            f.em += std::string(k == 0 ? "t1" : "t2") + "     far_" + std::to_string(k) + "\n   " + families[0] + "  0\n   0   " +
                    fixed(k == 0 ? H1 : H2, 3) + "\n   " + fixed(k == 0 ? S1 : S2, 5) + "\n   3.0000\n   0.2000  0.0  0.0  0.0\n   0.0\n   1200.0   4.00\n \n";
    }
    f.em += "*\n";
    // Garnet-plagioclase equilibria of given compositions, and two of calculated ones.
    for (int i = 0; i < 6; ++i) {
        const std::string x = fixed(0.6 + 0.03 * i, 2), T = std::to_string(700 + 5 * i);
        experiments += "1 g an ky q divariant\n 1 1  garnet-plagioclase " + std::to_string(i) + "\nan gr ky q\n -3 1 2 1\n0  " +
                       fixed(7.0 - 0.1 * i, 1) + "  " + T + "  0  " + x + "\n1  " + fixed(8.0 + 0.1 * i, 1) + "  " + T + "  0  " +
                       x + "\n-1\n";
    }
    for (int i = 0; i < 2; ++i) {
        const std::string p = fixed(4.8 + 0.4 * i, 2);
        experiments += "1 g an ky q en univariant unknowncomps\n 2 1  gasp-en " + std::to_string(i) +
                       "\nan gr ky q\n -3 1 2 1\npy q en ky\n -1 -1 3 1\n0  " + p + "  " + std::to_string(730 + 10 * i) +
                       "  0\n1  " + p + "  " + std::to_string(685 + 10 * i) + "  0\n-1\n";
    }
    f.xp = calorimetry + "0\n" + oxide + "0\n" + experiments + "0\n";
    return f;
}

struct fitrun {
    std::string dataset, report;
    fittest::lsqrows rows;
    std::vector<std::string> names;  // by column, from 0
};

// The refinement in two iterations by the solver asked for: the new dataset with its date
// masked, and the rows of its last iteration.
fitrun runfit(const fitfiles& files, bool byqr)
{
    fitrun run;
    // as a program starts: nothing of an earlier test's fit, nor its heap count, which a
    // run of its own never frees and sixteen runs in one process would take past 2^31
    if (!fit.tda.empty()) resetfitdata();
    heap.heaptotal = 0;
    testing::tempfolder folder;
    for (const char* name : {"ds-ax62.txt", "ds-scr62.txt", "zt-AFM.txt", "zt-prefs.txt"})
        folder.writefile(name, casefile(name));
    folder.writefile("ds-prefs.txt", casefile("ds-prefs.txt") + "useqr ask\n");
    folder.writefile("ds-em62.txt", files.em);
    folder.writefile("ds-xp62.txt", files.xp);
    {
        testing::consolecapture console(std::string(byqr ? "y" : "n") + "\n2\n");
        const int code = testing::exitcodeof([] { runprogram(); });
        EXPECT_EQ(code, -1) << console.output().substr(console.output().size() > 3000 ? console.output().size() - 3000 : 0);
    }
    run.dataset = folder.readfile("zt-ds62.txt");
    run.report = folder.readfile("ds-o62.txt");
    for (int j = 1; j <= ds.ntp; ++j) run.names.push_back(ds.dsnames[static_cast<size_t>(j)]);
    const size_t stamp = run.dataset.find(" produced at ");
    if (stamp != std::string::npos) run.dataset.replace(stamp, run.dataset.find(" (sigfit", stamp) - stamp, " produced at <date>");
    run.rows.n = ds.ntp;
    for (int i = 1; i <= fit.nrows; ++i) {
        std::vector<int> row(static_cast<size_t>(ds.ntp), 0);
        for (int j = 1; j <= ds.ntp; ++j) {
            if (fit.b[fitat(i, j)] != 0) row[static_cast<size_t>(j - 1)] = fit.x[fitat(i, j)];
        }
        run.rows.x.push_back(row);
        run.rows.y.push_back(qq(static_cast<fittest::quad>(fit.y[static_cast<size_t>(i)])));
        run.rows.sd.push_back(qq(static_cast<fittest::quad>(fit.rowsd[static_cast<size_t>(i)])));
    }
    return run;
}

// H (3 decimals) and the covariances (4 decimals, " 0" below half the last) as written in
// full from the reference, against the words of the dataset; or (held) each right to the
// last digit it is written with, where a fit's numbers may hold fewer.
void expectwrittenasreference(const std::string& dataset, const fittest::lsqreference& exact, int n, const std::string& tag,
                              bool held = false)
{
    const std::vector<std::string> lines = testing::linesof(dataset);
    ASSERT_GT(lines.size(), static_cast<size_t>(2 + 5 * n)) << tag;
    int wrong = 0;
    std::string first;
    fittest::digitcheck digits;
    auto compare = [&](const std::string& got, const std::string& want, qq value, const std::string& what) {
        if (got == want) return;
        if (held) {
            const long before = digits.wrong;
            digits.look(got, value, what);
            if (digits.wrong == before) return;
        }
        if (++wrong == 1) first = what + ": " + got + " where the 113-bit fit writes " + want;
    };
    for (int j = 0; j < n; ++j) {
        const std::vector<std::string> words = testing::wordsof(lines[static_cast<size_t>(2 + 5 * j + 1)]);
        ASSERT_GE(words.size(), 2u) << tag;
        const qq H = exact.theta[static_cast<size_t>(j)];
        compare(words[1], fixedtostr(3, static_cast<long double>(H)), H, "H " + std::to_string(j + 1));
    }
    std::vector<std::string> covariances;
    for (size_t l = static_cast<size_t>(2 + 5 * n); l < lines.size() && lines[l].find(" produced at ") == std::string::npos; ++l) {
        for (const std::string& w : testing::wordsof(lines[l])) covariances.push_back(w);
    }
    ASSERT_EQ(covariances.size(), 1 + static_cast<size_t>(n * (n + 1) / 2)) << tag;
    size_t at = 1;
    for (int j = 0; j < n; ++j) {
        for (int k = j; k < n; ++k) {
            const qq c = exact.factor * exact.cov[static_cast<size_t>(j)][static_cast<size_t>(k)];
            const auto v = static_cast<long double>(c);
            compare(covariances[at++], std::fabs(v) < 5e-5L ? "0" : fixedtostr(4, v), c,
                    "covariance " + std::to_string(j + 1) + " " + std::to_string(k + 1));
        }
    }
    EXPECT_EQ(wrong, 0) << tag << ": " << first;
}

TEST(FitRealistic, QrAndCholeskyWriteTheDatasetOfThe113BitFitInFull)
{
    struct size {
        int synthetic;
        uint64_t seed;
        bool faroff;
    };
    // the last with an experiment row of a small sd far off the fit, whose sd's own
    // rounding reaches sigfit and every covariance, some of 1e7 kJ^2
    for (const size& s : {size{12, 3, false}, size{140, 5, false}, size{305, 7, false}, size{249, 11, true}}) {
        const std::string tag = std::to_string(8 + s.synthetic + (s.faroff ? 2 : 0)) + " end-members";
        const fitfiles files = makefit(s.synthetic, s.seed, s.faroff);
        const fitrun byqr = runfit(files, true);
        const fitrun bycholesky = runfit(files, false);
        EXPECT_EQ(byqr.dataset, bycholesky.dataset) << tag;
        const fittest::lsqreference exact = fittest::referencefit(byqr.rows, 0);
        ASSERT_TRUE(exact.solved) << tag;
        expectwrittenasreference(byqr.dataset, exact, byqr.rows.n, tag);
    }
}

// The 2sd of every row of the synthetic reactions, against the exact fit: a reaction
// between members of a family has delta G = delta H - T delta S, so that the slope its 2sd
// is worked from is delta S, and its 2sd in T is 2 sd(cH) / |delta S|, sd(cH) from the
// exact inverse of the rows. Returns the number of rows checked.
int expect2sdasreference(const fitrun& run, const fitfiles& files, const fittest::lsqreference& exact, const std::string& tag)
{
    const std::vector<std::string> lines = testing::linesof(run.report);
    const auto column = [&](const std::string& name) {
        return static_cast<size_t>(std::find(run.names.begin(), run.names.end(), name) - run.names.begin());
    };
    const auto entropy = [&](const std::string& name) { return std::stold(files.S[static_cast<size_t>(std::stoi(name.substr(1)) - 100)]); };
    int checked = 0, wrong = 0;
    std::string first;
    for (size_t l = 0; l < lines.size(); ++l) {
        // "n) n  sa = sb   (syn-sb)"
        const std::vector<std::string> title = testing::wordsof(lines[l]);
        if (title.size() != 6 || title[3] != "=" || title[5].compare(0, 6, "(syn-s") != 0) continue;
        const size_t a = column(title[2]), b = column(title[4]);
        if (std::max(a, b) >= run.names.size()) {
            ADD_FAILURE() << tag << ": " << lines[l];
            continue;
        }
        const qq variance = exact.cov[a][a] + exact.cov[b][b] - exact.cov[a][b] - exact.cov[b][a];
        const long double want = 2 * static_cast<long double>(sqrtqq(variance * exact.factor)) / std::fabs(entropy(title[4]) - entropy(title[2]));
        // a value on a rounding tie tests nothing
        if (std::fabs(want - std::floor(want) - 0.5L) < 1e-6L) continue;
        size_t row = l + 1;
        while (row < lines.size() && lines[row].find("ln_K") == std::string::npos) ++row;
        for (++row; row < lines.size() && !testing::wordsof(lines[row]).empty(); ++row) {
            const std::vector<std::string> words = testing::wordsof(lines[row].substr(0, lines[row].find('(')));
            ++checked;
            if (!words.empty() && words.back() == fixedtostr(0, want)) continue;
            if (++wrong == 1) first = lines[l] + ": " + lines[row] + " where the exact fit gives " + fixedtostr(2, want);
        }
    }
    EXPECT_EQ(wrong, 0) << tag << ": " << first;
    return checked;
}

// The loose families' calorimetry spread to 1e12 kJ, beside the rest of 0.003 to 300 kJ:
// their covariances grow to 1e24 kJ^2 and cancel in their reactions. Every fit is
// written, the same by QR and by Cholesky, every H, covariance and 2sd as the exact fit
// gives it.
TEST(FitRealistic, SdsSpreadToTwelveOrdersRefuseNo2sdAndWriteEachAsTheExactFitGivesIt)
{
    int checked = 0;
    for (const int loosest : {4, 8, 10, 12}) {
        for (const uint64_t seed : {13, 17}) {
            const std::string tag = "sds to 1e" + std::to_string(2 + loosest) + ", seed " + std::to_string(seed);
            const fitfiles files = makefit(40, seed, false, loosest);
            const fitrun byqr = runfit(files, true);
            const fitrun bycholesky = runfit(files, false);
            EXPECT_EQ(byqr.dataset, bycholesky.dataset) << tag;
            const fittest::lsqreference exact = fittest::referencefit(byqr.rows, 0);
            ASSERT_TRUE(exact.solved) << tag;
            expectwrittenasreference(byqr.dataset, exact, byqr.rows.n, tag, true);
            for (const fitrun* run : {&byqr, &bycholesky}) checked += expect2sdasreference(*run, files, exact, tag);
        }
    }
    EXPECT_GT(checked, 100);
}

}  // namespace
}  // namespace zt
