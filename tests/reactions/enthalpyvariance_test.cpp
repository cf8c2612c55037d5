// The enthalpy variances of reactions from a dataset whose enthalpies are left loose:
// their covariances are large and nearly equal, and a reaction's variance is a small
// difference of them. Checked against the variances worked out here, exactly, from the
// covariances' text (and from the true covariances the text rounds), and, for the
// refinement's own case under e2e/, against the sds its report gives.
#include "reactions/enthalpyvariance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "ax/axreader.h"
#include "ax/phaserecords.h"
#include "reactions/activityset.h"
#include "reactions/services.h"
#include "runtime/records/equilibriumstate.h"
#include "runtime/runfiles.h"
#include "script/settings.h"
#include "support/testsupport.h"
#include "tests/reactions/bracketlist.h"
#include "thermo/datasetreader.h"
#include "thermo/thermofixture.h"
#include "thermo/workingset.h"

namespace zt {
namespace {

using testing::linesof;
using testing::wordsof;

using int128 = __int128;
using quad = __float128;

// A decimal number as written, exactly: m x 10^-scale. Covariances carry at most
// `scale` decimals.
constexpr int scale = 6;

int128 tenth(int n) {
    int128 p = 1;
    for (int i = 0; i < n; ++i) p *= 10;
    return p;
}

int128 exact(const std::string& text) {
    size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative || (!text.empty() && text[0] == '+')) ++i;
    int128 m = 0;
    int decimals = 0;
    bool point = false;
    for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
        if (text[i] == '.') {
            point = true;
            continue;
        }
        m = m * 10 + (text[i] - '0');
        if (point) ++decimals;
    }
    const int e = i < text.size() ? std::stoi(text.substr(i + 1)) : 0;
    const int shift = scale - decimals + e;
    EXPECT_GE(shift, 0) << text;
    m *= tenth(shift);
    return negative ? -m : m;
}

// Half a unit of the last digit written, at the same scale; a bare 0 is the writer's
// text for a value below half a unit of the fourth decimal.
int128 halfunit(const std::string& text) {
    if (text == "0") return 5 * tenth(scale - 5);
    const size_t epos = text.find_first_of("eE");
    int decimals = 0;
    const size_t dot = text.find('.');
    if (dot != std::string::npos) decimals = static_cast<int>((epos == std::string::npos ? text.size() : epos) - dot - 1);
    const int e = epos != std::string::npos ? std::stoi(text.substr(epos + 1)) : 0;
    return 5 * tenth(scale - decimals + e - 1);
}

double todouble(int128 m) { return static_cast<double>(static_cast<long double>(m) / 1e6L); }

// The covariances of a dataset file as text, by pairs of names.
struct writtencovariances {
    std::vector<std::string> names;
    std::map<std::pair<std::string, std::string>, std::string> text;

    explicit writtencovariances(const std::string& file) {
        const std::vector<std::string> lines = linesof(file);
        // Blocks of 5 lines after the header's 2; then a blank line, the check value and
        // the upper triangle up to the next blank line.
        const int ntp = std::stoi(wordsof(lines[0])[1]);
        for (int i = 0; i < ntp; ++i) names.push_back(wordsof(lines[static_cast<size_t>(2 + 5 * i)])[0]);
        std::vector<std::string> words;
        for (size_t l = static_cast<size_t>(2 + 5 * ntp + 1); l < lines.size() && !wordsof(lines[l]).empty(); ++l)
            for (const std::string& w : wordsof(lines[l])) words.push_back(w);
        size_t at = 1;  // past the check value
        for (int i = 0; i < ntp; ++i)
            for (int j = i; j < ntp; ++j) {
                text[{names[static_cast<size_t>(i)], names[static_cast<size_t>(j)]}] = words.at(at);
                text[{names[static_cast<size_t>(j)], names[static_cast<size_t>(i)]}] = words.at(at);
                ++at;
            }
        EXPECT_EQ(at, words.size());
    }

    // nu1 W nu2 exactly, and the bound of what the written digits leave open in nu W nu.
    int128 covariance(const std::map<std::string, int>& n1, const std::map<std::string, int>& n2) const {
        int128 s = 0;
        for (const auto& [a, na] : n1)
            for (const auto& [b, nb] : n2) s += static_cast<int128>(na) * nb * exact(text.at({a, b}));
        return s;
    }
    int128 rounding(const std::map<std::string, int>& nu) const {
        int128 s = 0;
        for (const auto& [a, na] : nu)
            for (const auto& [b, nb] : nu) s += static_cast<int128>(std::abs(na * nb)) * halfunit(text.at({a, b}));
        return s;
    }
};

// "2ky + q + gr = 3an" (after any "1)  " or "1) 1  "): coefficients by name, the left
// side negative.
std::map<std::string, int> parsereaction(std::string text) {
    const size_t paren = text.find(')');
    if (paren != std::string::npos && paren < 6) text = text.substr(paren + 1);
    // the report's "1) 1  ky = sill": the number again
    const size_t first = text.find_first_not_of(' ');
    const size_t blank = text.find(' ', first);
    if (text.find_first_not_of("0123456789", first) == blank) text = text.substr(blank);
    const size_t note = text.find("   (");
    if (note != std::string::npos) text = text.substr(0, note);
    std::map<std::string, int> nu;
    const size_t eq = text.find(" = ");
    const std::string sides[2] = {text.substr(0, eq), text.substr(eq + 3)};
    for (int s = 0; s < 2; ++s)
        for (const std::string& w : wordsof(sides[s])) {
            if (w == "+") continue;
            size_t k = 0;
            while (k < w.size() && std::isdigit(static_cast<unsigned char>(w[k]))) ++k;
            const int n = k == 0 ? 1 : std::stoi(w.substr(0, k));
            nu[w.substr(k)] += s == 0 ? -n : n;
        }
    return nu;
}

// The same reaction, written either way round.
bool samereaction(std::map<std::string, int> a, const std::map<std::string, int>& b) {
    if (a == b) return true;
    for (auto& [name, n] : a) n = -n;
    return a == b;
}

std::string casefile(const std::string& path) { return testing::filetext(std::string(ZELTRAM_E2E_DIR) + "/" + path); }

std::string fixed(long double x, int d) {
    char t[48];
    std::snprintf(t, sizeof t, "%.*Lf", d, x);
    return t;
}

// The sd the written covariances give, to d decimals as the tables print it; the
// variance must lie above what their written digits leave open.
std::string writtensd(int128 var, int128 rounding, int d) {
    EXPECT_GT(var, rounding);
    return fixed(std::sqrt(static_cast<long double>(var) / 1e6L), d);
}

const char* const loosecase = "mode9-loose-enthalpies/";

// The refinement with the enthalpies of ky and q left loose reports the sds of its
// reactions from its own covariance; the dataset it writes must give the same in
// modes 2 and 3, which read it.
TEST(LooseEnthalpies, ReactionSdsOfModes2And3AreThoseOfTheRefinement) {
    const writtencovariances ds(casefile(std::string(loosecase) + "expected/zt-ds62.txt"));
    // The covariances are those of loose enthalpies: 1e7 kJ^2 and more.
    EXPECT_GT(todouble(exact(ds.text.at({"ky", "ky"}))), 1e7);
    EXPECT_GT(todouble(exact(ds.text.at({"q", "q"}))), 1e7);

    // The report: "1) 1  ky = sill   (...)", a blank line, then a line with
    // "cH =  6.83 (sd  0.22)".
    std::vector<std::pair<std::map<std::string, int>, std::string>> reported;
    const std::vector<std::string> report = linesof(casefile(std::string(loosecase) + "expected/ds-o62.txt"));
    for (size_t l = 0; l + 2 < report.size(); ++l) {
        const size_t ch = report[l + 2].find("cH = ");
        if (report[l].find(" = ") == std::string::npos || ch == std::string::npos) continue;
        const std::string rest = report[l + 2].substr(report[l + 2].find("(sd", ch) + 3);
        reported.emplace_back(parsereaction(report[l]), wordsof(rest.substr(0, rest.find(')')))[0]);
    }
    ASSERT_EQ(reported.size(), 3u);
    for (const auto& [nu, sd] : reported) EXPECT_EQ(writtensd(ds.covariance(nu, nu), ds.rounding(nu), 2), sd) << sd;

    // Mode 3: sd(a) of the thermodynamics table, 2 decimals.
    const std::vector<std::string> m3 = linesof(casefile(std::string(loosecase) + "then/expected/zt-alsi-o.txt"));
    std::vector<std::map<std::string, int>> m3reactions;
    bool table = false;
    int matched = 0;
    for (const std::string& l : m3) {
        if (l.size() > 4 && std::isdigit(static_cast<unsigned char>(l[0])) && l.find(")  ") != std::string::npos &&
            l.find(" = ") != std::string::npos)
            m3reactions.push_back(parsereaction(l));
        if (l.find("sd(ln_K)") != std::string::npos) table = true;
        const auto w = wordsof(l);
        if (!table || w.size() != 7) continue;
        const auto& nu = m3reactions.at(static_cast<size_t>(std::stoi(w[0]) - 1));
        EXPECT_EQ(w[2], writtensd(ds.covariance(nu, nu), ds.rounding(nu), 2)) << l;
        for (const auto& [rnu, sd] : reported)
            if (samereaction(rnu, nu)) {
                EXPECT_EQ(w[2], sd) << l;
                ++matched;
            }
        if (std::stoi(w[0]) == static_cast<int>(m3reactions.size())) break;
    }
    EXPECT_EQ(m3reactions.size(), 6u);
    EXPECT_EQ(matched, 3);

    // Mode 2: sd(a) with 3 decimals; sd(P) of each line from its sd(a), its ln K
    // uncertainty from the activity table, and its c = dG/dP at the root:
    // sqrt(var(H) + (RT)^2 var(ln K)) / |c|; and the "-ql" file's covh.
    const std::vector<std::string> m2 = linesof(casefile(std::string(loosecase) + "then/then/expected/zt-rock-o.txt"));
    std::map<std::string, double> sdlna;
    std::vector<std::string> actnames;
    std::vector<std::map<std::string, int>> m2reactions;
    double T = 0;
    table = false;
    int rows = 0;
    for (const std::string& l : m2) {
        const auto w = wordsof(l);
        if (l.find("Activities and uncertainties") != std::string::npos) {
            actnames.clear();
        } else if (actnames.empty() && !w.empty() && w[0] == "gr") {
            actnames = w;
        } else if (!w.empty() && w[0] == "sd(a)/a") {
            for (size_t i = 1; i < w.size(); ++i) sdlna[actnames.at(i - 1)] = std::stod(w[i]);
        } else if (l.find(")  ") != std::string::npos && l.find(" = ") != std::string::npos) {
            m2reactions.push_back(parsereaction(l));
        } else if (l.find("Calculations for the set of reactions at T = ") != std::string::npos) {
            T = std::stod(l.substr(l.find("T = ") + 4)) + 273.15;
        } else if (l.find("sd(ln_K)") != std::string::npos) {
            table = true;
        } else if (table && w.size() == 9) {
            const auto& nu = m2reactions.at(static_cast<size_t>(std::stoi(w[0]) - 1));
            const int128 var = ds.covariance(nu, nu);
            EXPECT_EQ(w[4], writtensd(var, ds.rounding(nu), 3)) << l;
            double varlnk = 0;
            for (const auto& [e, n] : nu) varlnk += n * n * (sdlna.count(e) ? sdlna[e] * sdlna[e] : 0);
            const double rt = 0.0083144 * T;
            const double sdp = std::sqrt(todouble(var) + rt * rt * varlnk) / std::fabs(std::stod(w[6]));
            EXPECT_NEAR(std::stod(w[2]), sdp, 0.005 + 1e-3 * sdp) << l;
            for (const auto& [rnu, sd] : reported) {
                if (samereaction(rnu, nu)) {
                    EXPECT_EQ(fixed(std::stold(w[4]), 2), sd) << l;
                }
            }
            ++rows;
        } else if (table) {
            table = false;
        }
    }
    ASSERT_EQ(rows, 2);
    ASSERT_GT(T, 273.15);
    const std::string file = casefile(std::string(loosecase) + "then/then/expected/zt-rock-ql.txt");
    const std::string ql = file.substr(file.find("covh = "));
    const auto lists = testing::bracketparser(ql).parseall();
    const testing::bracketvalue& covh = lists.at("covh");
    ASSERT_EQ(covh.items.size(), 2u);
    for (size_t k = 0; k < 2; ++k)
        for (size_t l = 0; l < 2; ++l) {
            const double want = todouble(ds.covariance(m2reactions[k], m2reactions[l]));
            EXPECT_NEAR(std::stod(covh.items[k].items[l].text), want, 5e-5 + 1e-9 * std::fabs(want)) << k << l;
        }
}

// Where the written digits do not hold a reaction's variance the tables say n/a, and
// only there: the not-known case of e2e/, checked against the written covariances.
TEST(LooseEnthalpies, NotKnownWhereTheWrittenDigitsDoNotHoldTheVariance) {
    const std::string folder = "mode3-mode2-covariance-not-known/";
    const writtencovariances ds(casefile(folder + "zt-ds62.txt"));
    const std::vector<std::string> m3 = linesof(casefile(folder + "expected/zt-alsi-o.txt"));
    std::vector<std::map<std::string, int>> reactions3;
    bool table = false;
    int rows = 0;
    for (const std::string& l : m3) {
        if (l.size() > 4 && std::isdigit(static_cast<unsigned char>(l[0])) && l.find(")  ") != std::string::npos)
            reactions3.push_back(parsereaction(l));
        if (l.find("sd(ln_K)") != std::string::npos) table = true;
        const auto w = wordsof(l);
        if (!table || w.size() != 7) continue;
        const auto& nu = reactions3.at(static_cast<size_t>(std::stoi(w[0]) - 1));
        const int128 var = ds.covariance(nu, nu), rounding = ds.rounding(nu);
        EXPECT_EQ(w[2] == "n/a", var <= rounding) << l;
        if (++rows == static_cast<int>(reactions3.size())) break;
    }
    EXPECT_EQ(rows, 3);
    EXPECT_NE(testing::filetext(std::string(ZELTRAM_E2E_DIR) + "/" + folder + "expected/zt-alsi-o.txt")
                  .find("(sd = n/a), T = "),
              std::string::npos);

    // Mode 2's reactions, neither held: the "-ql" file gives their covh as the symbolic
    // tools' Indeterminate, and still reads as a list.
    const std::string file = casefile(folder + "then/expected/zt-rock-ql.txt");
    const auto lists = testing::bracketparser(file.substr(file.find("covh = "))).parseall();
    const testing::bracketvalue& covh = lists.at("covh");
    ASSERT_EQ(covh.items.size(), 2u);
    const std::map<std::string, int> r1 = {{"gr", -1}, {"an", 3}, {"ky", -2}, {"q", -1}}, r2 = {{"ky", -1}, {"sill", 1}};
    for (const auto* nu : {&r1, &r2}) EXPECT_LE(ds.covariance(*nu, *nu), ds.rounding(*nu));
    for (const auto& row : covh.items)
        for (const auto& v : row.items) EXPECT_EQ(v.text, "Indeterminate");
}

// A dataset of four end-members (ky, sill, and, q) whose covariances are written by the
// test from true ones: E = s2 u u' + D with u = (1, 1, 1, 0), so that the aluminosilicate
// enthalpies are loose together and their differences are as precise as D makes them.
// The true covariances are the extended values of E, which the text rounds; their
// variances are summed in 113 bits.
struct truecovariances {
    long double e[4][4];
    quad variance(const int nu[4]) const {
        quad v = 0;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) v += static_cast<quad>(nu[i]) * nu[j] * static_cast<quad>(e[i][j]);
        return v;
    }
};

std::string datasettext(const truecovariances& e, int digits) {
    std::string s = "6  4    don't fiddle with the numbers: you'll BREAK the dataset...\n  \n";
    const char* const blocks[] = {
        "ky     kyanite   0  6   2.0000  1   1.0000 10   5.0000  0 ff\n"
        "    0  -2593.100   0.08320   4.4140\n         0.2794   -0.000007100   -1389.4   -2.2765\n"
        "         0.0000192  1601.00     4.05\n\n",
        "sill   sillimanite   0  6   2.0000  1   1.0000 10   5.0000  0\n"
        "    0  -2586.471   0.09570   4.9860\n         0.2802   -0.000007100   -1375.7   -2.3994\n"
        "         0.0000112  1640.00     5.06\n\n",
        "and    andalusite   0  6   2.0000  1   1.0000 10   5.0000  0\n"
        "    0  -2587.120   0.09270   5.1530\n         0.2773   -0.000006000   -1309.3   -2.1990\n"
        "         0.0000181  1442.00     6.89\n\n",
        "q      quartz   0  1   1.0000 10   2.0000  0\n"
        "    1   -910.700   0.04150   2.2690\n         0.0921   -0.000006000    -624.0   -0.0710\n"
        "         0.0000065   730.00     6.00    847   0.00495    0.1188\n\n",
    };
    for (const char* b : blocks) s += b;
    s += "\n  0.3800";
    for (int i = 0; i < 4; ++i)
        for (int j = i; j < 4; ++j) {
            char w[64];
            std::snprintf(w, sizeof w, " %.*Le", digits - 1, e.e[i][j]);
            s += w;
        }
    s += "\n\nzt-ds62v.txt written by the test (sigfit =  1.000)\n";
    return s;
}

// The pure phases, kyd a kyanite made of ky with a DQF term, and mk one made of a
// third of ky and two thirds of and.
const char* const axtext =
    "ky\nsill\nand\nq\n"
    "kyd 1 kyx make 1 ky 1 DQF 0.35 0 0\n"
    "mk 1 aky make 2 ky 1/3 and 2/3\n";

class ReactionVariance : public ::testing::Test {
protected:
    void SetUp() override {
        testing::resetthermo();
        if (phases.prec1.size() != static_cast<size_t>(maxsolnphases + 1)) phases.prec1.assign(maxsolnphases + 1, axphase{});
        if (phases.prec0.size() != static_cast<size_t>(maxems + 1)) phases.prec0.assign(maxems + 1, emphaserec{});
        resetrunfiles();
        if (eq.compdx.empty()) eq.compdx.assign(static_cast<size_t>(maxems + 1) * (maxcomps + 1) * 16, 0);
        resetreactions();
        reactions.r.assign(maxreactions + 1, reaction{});
        settings = runsettings{};
        setinitialsettings();
        setscriptdefaults();
        settings.autoexit = true;
        run.calcmode = 3;
        folder.writefile("zt-ax.txt", axtext);
        prefs.dssuffix = "62v";
        settings.axfile = "ax";
    }

    // Reads the dataset written with `digits` significant digits and builds the working
    // set of every phase, as mode 3 does.
    void readwith(const truecovariances& e, int digits) {
        folder.writefile("zt-ds62v.txt", datasettext(e, digits));
        testing::consolecapture console("\n");
        ASSERT_EQ(testing::exitcodeof([] {
                      readthermo(1);
                      setupphases();
                      extractem();
                  }),
                  -1)
            << console.output();
        ASSERT_EQ(ws.nem, 6);
    }

    // Reaction 1 of the table from coefficients by name.
    int16_t setreaction(const std::map<std::string, int>& nu) {
        reactions.nreac = 1;
        reactions.r[1].fill(0);
        for (const auto& [name, n] : nu) {
            const int16_t i = findem(name);
            EXPECT_GT(i, 0) << name;
            reactions.r[1][static_cast<size_t>(i)] = static_cast<int16_t>(n);
        }
        return 1;
    }

    testing::tempfolder folder;
};

truecovariances loose(long double s2) {
    truecovariances e{};
    const long double d[4][4] = {
        {0.04L, 0.01L, 0.02L, 0}, {0.01L, 0.09L, 0.015L, 0}, {0.02L, 0.015L, 0.25L, 0.03L}, {0, 0, 0.03L, 0.16L}};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) e.e[i][j] = (i < 3 && j < 3 ? s2 : 0) + d[i][j];
    return e;
}

TEST_F(ReactionVariance, HeldWhereTheWrittenDigitsGiveItAndNotKnownWhereTheyDoNot) {
    // ky = sill: var = 0.04 + 0.09 - 2 x 0.01 = 0.11 kJ^2 beneath covariances of 1.6e7.
    const int kysill[4] = {-1, 1, 0, 0};
    const truecovariances e = loose(1.6e7L);
    ASSERT_NEAR(static_cast<double>(e.variance(kysill)), 0.11, 1e-11);
    const struct {
        int digits;
        bool known;
    } cases[] = {{20, true}, {14, true}, {12, true}, {10, true}, {9, false}, {8, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.digits);
        readwith(e, c.digits);
        setreaction({{"ky", -1}, {"sill", 1}});
        const heldvariance v = reactionvariance(1);
        EXPECT_EQ(v.known(), c.known) << static_cast<double>(v.value) << " +- " << static_cast<double>(v.rounding);
        EXPECT_LE(std::fabs(static_cast<double>(static_cast<quad>(v.value) - e.variance(kysill))),
                  static_cast<double>(v.rounding));
        // kyx is ky with a DQF term: the same reaction.
        setreaction({{"kyx", -1}, {"sill", 1}});
        const heldvariance made = reactionvariance(1);
        EXPECT_EQ(made.known(), c.known);
        EXPECT_EQ(made.value, v.value);
    }
}

TEST_F(ReactionVariance, ABoundOfWhatTheDigitsAndTheArithmeticLeaveOpen) {
    // Random reactions' coefficients over the four end-members (balance is not needed
    // for a variance), loose sds from 1 to 1e9 kJ, 6 to 20 digits written.
    std::mt19937 rng(20261212);
    std::uniform_int_distribution<int> coef(-3, 3), digits(6, 20);
    std::uniform_real_distribution<double> power(0, 18);
    int known = 0, notknown = 0;
    for (int trial = 0; trial < 60; ++trial) {
        const truecovariances e = loose(std::pow(10.0L, static_cast<long double>(power(rng))));
        readwith(e, digits(rng));
        for (int r = 0; r < 8; ++r) {
            int nu[4];
            for (int& n : nu) n = coef(rng);
            setreaction({{"ky", nu[0]}, {"sill", nu[1]}, {"and", nu[2]}, {"q", nu[3]}});
            const heldvariance v = reactionvariance(1);
            const quad truth = e.variance(nu);
            const double err = static_cast<double>(static_cast<quad>(v.value) - truth);
            EXPECT_LE(std::fabs(err), static_cast<double>(v.rounding)) << trial << " " << r;
            if (v.known()) {
                EXPECT_GT(static_cast<double>(truth), 0);
                ++known;
            } else {
                ++notknown;
            }
        }
    }
    EXPECT_GT(known, 100);
    EXPECT_GT(notknown, 10);
}

TEST_F(ReactionVariance, EnthalpiesThatCancelHaveNoVariance) {
    readwith(loose(1.20909268283e16L), 12);
    // kyx = ky (a DQF apart) and 3 aky = ky + 2 and: whatever the covariances, none.
    for (const std::map<std::string, int>& nu :
         {std::map<std::string, int>{{"kyx", 1}, {"ky", -1}}, std::map<std::string, int>{{"aky", 3}, {"ky", -1}, {"and", -2}}}) {
        setreaction(nu);
        const heldvariance v = reactionvariance(1);
        EXPECT_TRUE(v.exact);
        EXPECT_TRUE(v.known());
        EXPECT_EQ(v.value, 0);
    }
    // aky = ky is two thirds of and = ky: not known at these digits.
    setreaction({{"aky", 1}, {"ky", -1}});
    EXPECT_FALSE(reactionvariance(1).known());
}

}  // namespace
}  // namespace zt
