// The files of more mode-1 end-to-end cases (the end-to-end tests hold the program to
// them byte for byte), read back and checked against truths worked out here: modes from
// the bulk by balancing atoms, projected coordinates from the phases' formulae, the
// state of order from its reaction, and quartz solubility from the reaction q = aqSi.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/quadgibbs.h"
#include "support/testsupport.h"
#include "tests/reactions/bracketlist.h"
#include "tests/thermo/thermofixture.h"
#include "thermo/datasetreader.h"
#include "thermo/gibbs.h"

namespace zt {
namespace {

using testing::linesof;
using testing::wordsof;

constexpr double R = 0.0083144;  // kJ/K/mol

std::string casefile(const std::string& casename, const std::string& file) {
    const std::string path = std::string(ZELTRAM_E2E_DIR) + "/" + casename + "/expected/" + file;
    EXPECT_TRUE(std::filesystem::exists(path)) << casename << "/" << file;
    return testing::filetext(path);
}

bool startswith(const std::string& s, const std::string& head) { return s.compare(0, head.size(), head) == 0; }

// The cells of each csv line, surrounding blanks dropped.
std::vector<std::vector<std::string>> csvrows(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    for (const std::string& l : linesof(text)) {
        if (l.empty()) continue;
        std::vector<std::string> cells;
        std::istringstream in(l + "\n");
        for (std::string cell; std::getline(in, cell, ',');) {
            const size_t a = cell.find_first_not_of(" \n");
            const size_t b = cell.find_last_not_of(" \n");
            cells.push_back(a == std::string::npos ? "" : cell.substr(a, b - a + 1));
        }
        rows.push_back(cells);
    }
    return rows;
}

// The value rows of the console result tables: P, T and the variables, per point.
std::vector<std::vector<double>> resultrows(const std::string& out) {
    std::vector<std::vector<double>> rows;
    const auto lines = linesof(out);
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        if (!startswith(lines[i], " P(kbar)     T(")) continue;
        for (size_t j = i + 1; j < lines.size() && !lines[j].empty() && lines[j][0] == ' '; ++j) {
            std::vector<double> v;
            for (const std::string& w : wordsof(lines[j])) v.push_back(std::stod(w));
            rows.push_back(v);
        }
    }
    return rows;
}

// The rows under each "mode" heading of the console: the marker and the words after it.
struct moderow {
    bool flagged = false;  // "# ": a mode outside 0 to 1
    std::vector<std::string> words;
};
std::vector<std::vector<moderow>> modetables(const std::string& out) {
    std::vector<std::vector<moderow>> tables;
    const auto lines = linesof(out);
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!startswith(lines[i], "mode ")) continue;
        tables.emplace_back();
        for (size_t j = i + 1; j < lines.size() && !lines[j].empty() && lines[j][0] != '-' && !startswith(lines[j], "your");
             ++j) {
            tables.back().push_back({startswith(lines[j], "# "), wordsof(lines[j].substr(2))});
        }
    }
    return tables;
}

// Atom modes of an aluminosilicate (8 atoms) and quartz (3) from a bulk of A Al2O3 and
// S SiO2 (moles).
double alusilmode(double A, double S) { return 8 * A / (8 * A + 3 * (S - A)); }

// A univariant line of a pseudosection: each bulk point of the range has the modes on
// both sides of the line, w with quartz and ky with quartz, in the mode table and the
// mode lists alike.
TEST(Mode1Cases, UnivariantPseudosectionGivesBothSidesOfTheLineAtEveryBulkPoint) {
    const std::string casename = "mode1-pseudosection-univariant";
    const auto rows = csvrows(casefile(casename, "zt-uni.csv"));
    ASSERT_EQ(rows.size(), 1u + 2 * 2 * 4) << "a head, two pressures, four bulk points, two sides";
    EXPECT_EQ(rows[0], (std::vector<std::string>{"P(kbar)", "T(C)", "prop", "w", "ky", "q", ""}));
    for (size_t r = 1; r < rows.size(); ++r) {
        ASSERT_EQ(rows[r].size(), rows[0].size());
        const double t = static_cast<double>((r - 1) / 2 % 4) / 3;  // four bulk points, in pairs
        EXPECT_NEAR(std::stod(rows[r][2]), t, 5e-4);
        const double A = 30 + 10 * t, S = 70 - 10 * t;  // from 70 SiO2 30 Al2O3 to 60 40
        const double m = alusilmode(A, S);
        const bool wside = r % 2 == 1;
        EXPECT_NEAR(std::stod(rows[r][3]), wside ? m : 0, 1e-5) << r;
        EXPECT_NEAR(std::stod(rows[r][4]), wside ? 0 : m, 1e-5) << r;
        EXPECT_NEAR(std::stod(rows[r][5]), 1 - m, 1e-5) << r;
    }
    // The lists carry the same rows.
    int lists = 0;
    for (const std::string& l : linesof(casefile(casename, "zt-uni-ql.txt"))) {
        if (!startswith(l, "{{")) continue;
        const std::string body = l.substr(0, l.find_last_of('}') + 1);
        const auto parsed = testing::bracketparser("row = " + body + ";").parseall();
        const testing::bracketvalue& row = parsed.at("row");
        ++lists;
        const auto& csv = rows[static_cast<size_t>(lists)];
        ASSERT_EQ(row.items.size(), 4u);
        EXPECT_EQ(row.items[0].items[0].text, csv[0]);
        for (size_t p = 1; p <= 3; ++p) EXPECT_NEAR(std::stod(row.items[p].items[1].text), std::stod(csv[p + 2]), 1e-5);
    }
    EXPECT_EQ(lists, 16);
}

// A T-x(CO2) pseudosection at 2 kbar: calcite + quartz = wollastonite + CO2 is a line,
// at the T the plain x(CO2) calculation gives, and the bulk (60 SiO2, 40 CaO; the fluid
// outside it) is q with cc on one side and q with wo on the other.
TEST(Mode1Cases, TxPseudosectionLineAndItsModes) {
    const std::string out = casefile("mode1-pseudosection-tx", "stdout.txt");
    const auto points = resultrows(out);
    const auto plain = resultrows(casefile("mode1-xco2-values", "stdout.txt"));
    ASSERT_EQ(points.size(), 3u) << out;
    for (const auto& pt : points) {
        bool found = false;
        for (const auto& q : plain) found = found || (q[0] == pt[0] && q[2] == pt[2] && q[1] == pt[1]);
        EXPECT_TRUE(found) << pt[0] << " " << pt[2];
    }
    const double qcc = 0.6 * 3 / (0.6 * 3 + 0.4 * 5), wo = 0.4 * 5 / (0.4 * 5 + 0.2 * 3);
    const auto tables = modetables(out);
    ASSERT_EQ(tables.size(), 3u);
    for (const auto& t : tables) {
        ASSERT_EQ(t.size(), 2u);
        ASSERT_EQ(t[0].words.size(), 2u);  // q and cc, wo blank
        EXPECT_NEAR(std::stod(t[0].words[0]), qcc, 1e-4);
        EXPECT_NEAR(std::stod(t[0].words[1]), 1 - qcc, 1e-4);
        ASSERT_EQ(t[1].words.size(), 2u);  // q and wo, cc blank
        EXPECT_NEAR(std::stod(t[1].words[0]), 1 - wo, 1e-4);
        EXPECT_NEAR(std::stod(t[1].words[1]), wo, 1e-4);
    }
}

// With moreprec the console lists every phase's variables after each point, ten decimals
// in twelve characters, and they are the values of the point's row in the result table
// (four decimals) and in the -2.csv file (five significant digits).
TEST(Mode1Cases, VariableListsGiveTheResultRowsWithTenDecimals) {
    const std::string casename = "mode1-moreprec-lists";
    const std::string out = casefile(casename, "stdout.txt");
    const auto points = resultrows(out);
    const auto csv = csvrows(casefile(casename, "zt-more-2.csv"));
    ASSERT_EQ(points.size(), 3u) << out;
    ASSERT_EQ(csv.size(), points.size());
    std::vector<std::vector<std::string>> lists;  // per point, the values of its two lists
    for (const std::string& l : linesof(out)) {
        if (startswith(l, "{x(liq)->")) lists.emplace_back();
        if (!startswith(l, "{x(") || lists.empty()) continue;
        ASSERT_EQ(l.back(), '}') << l;
        const size_t arrow = l.find("->");
        const std::string field = l.substr(arrow + 2, l.size() - arrow - 3);
        EXPECT_GE(field.size(), 12u) << l;
        ASSERT_EQ(wordsof(field).size(), 1u) << l;
        lists.back().push_back(wordsof(field)[0]);
    }
    ASSERT_EQ(lists.size(), points.size());
    for (size_t k = 0; k < points.size(); ++k) {
        ASSERT_EQ(lists[k].size(), 2u);
        for (size_t v = 0; v < 2; ++v) {
            const std::string& text = lists[k][v];
            EXPECT_EQ(text.size() - text.find('.'), 11u) << text;  // ten decimals
            const double x = std::stod(text);
            EXPECT_NEAR(x, points[k][2 + v], 0.5e-4 + 1e-12) << text;
            EXPECT_NEAR(x, std::stod(csv[k][2 + v]), 0.5e-5 + 1e-12) << text;
        }
    }
}

// Half a unit of the last decimal of a number's text.
double halfunit(const std::string& text) {
    const size_t point = text.find('.');
    return 0.5 * std::pow(10.0, -static_cast<double>(point == std::string::npos ? 0 : text.size() - point - 1));
}

// A phase of fourteen variables with long names: each list is one bracketed list of every
// variable, its lines within the 250 characters of a table row, and its values are those of
// the result table (four significant digits) and of the -2.csv file (five), and those of
// the model: fo and the fourteen end-members made from it with DQF 0.4 k kJ mix ideally, so
// at equilibrium x_k = x_0 r^k with r = exp(-0.4 / RT) and the fifteen proportions sum to 1.
TEST(Mode1Cases, LongVariableListsHoldEveryValue) {
    const std::string casename = "mode1-moreprec-long-lists";
    const std::string out = casefile(casename, "stdout.txt");
    const auto points = resultrows(out);
    const auto csv = csvrows(casefile(casename, "zt-long-2.csv"));
    ASSERT_EQ(points.size(), 2u) << out;
    ASSERT_EQ(csv.size(), points.size());
    std::vector<std::string> lists;
    const auto lines = linesof(out);
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!startswith(lines[i], "{")) continue;
        std::string list;
        for (size_t j = i; j < lines.size(); ++j) {
            EXPECT_LE(lines[j].size(), 250u) << lines[j];
            list += lines[j] + "\n";
            if (lines[j].back() == '}') break;
        }
        EXPECT_EQ(list.find('\xa4'), std::string::npos) << list;
        lists.push_back(list);
    }
    ASSERT_EQ(lists.size(), points.size());
    for (size_t k = 0; k < points.size(); ++k) {
        const auto parsed = testing::bracketparser("x = " + lists[k] + ";").parseall();
        const auto& items = parsed.at("x").items;
        ASSERT_EQ(items.size(), 14u) << lists[k];
        ASSERT_EQ(points[k].size(), 16u);
        const double T = points[k][1] + 273.15, r = std::exp(-0.4 / (R * T));
        const double x0 = (1 - r) / (1 - std::pow(r, 15));
        for (size_t v = 0; v < items.size(); ++v) {
            char name[64];
            std::snprintf(name, sizeof name, "xForsteriteKind%02d(fx)", static_cast<int>(v + 1));
            ASSERT_TRUE(items[v].isrule);
            EXPECT_EQ(items[v].text, name);
            const std::string& text = items[v].items[0].text;
            EXPECT_EQ(text.size() - text.find('.'), 11u) << text;  // ten decimals
            const double x = std::stod(text);
            const double shown = points[k][2 + v];
            EXPECT_NEAR(x, shown, 0.5e-3 * std::pow(10.0, std::floor(std::log10(shown))) + 1e-12) << text;
            EXPECT_NEAR(x, std::stod(csv[k][2 + v]), halfunit(csv[k][2 + v]) + 1e-12) << text;
            EXPECT_NEAR(x, x0 * std::pow(r, static_cast<double>(v + 1)), 1e-8) << text;
        }
    }
}

// Two phases of fourteen variables with long names, fx as above and fy the same on quartz
// with steps of 0.5 kJ: every file row longer than a table row is written whole. The -2.csv
// rows hold P, T and all 28 variables as numbers, those of the model (x_k = x_0 r^k with
// r = exp(-step / RT)); the .csv rows hold the modes of the drawing-data lists; the details
// file gives every name, apart from its neighbours, and every value of the model.
TEST(Mode1Cases, TwoLongPhasesWriteEveryVariableInEveryFile) {
    const std::string casename = "mode1-two-long-phases";
    const struct {
        const char* name;
        const char* stem;
        double step;
    } phases[] = {{"fx", "xForsteriteKind", 0.4}, {"fy", "xSilicaLikeKind", 0.5}};
    auto model = [](double step, double T, int k) {
        const double r = std::exp(-step / (R * T));
        return (1 - r) / (1 - std::pow(r, 15)) * std::pow(r, k);
    };
    auto number = [](const std::string& cell) {
        size_t used = 0;
        const double x = std::stod(cell, &used);
        EXPECT_EQ(used, cell.size()) << cell;
        return x;
    };
    const auto vars = csvrows(casefile(casename, "zt-two-2.csv"));
    ASSERT_EQ(vars.size(), 2u);
    std::vector<double> temperatures;
    for (const auto& row : vars) {
        ASSERT_EQ(row.size(), 2u + 28 + 1) << "P, T, 28 variables and the empty cell after the last comma";
        EXPECT_EQ(row.back(), "");
        const double T = number(row[1]) + 273.15;
        temperatures.push_back(T);
        for (int p = 0; p < 2; ++p)
            for (int k = 1; k <= 14; ++k) {
                const std::string& cell = row[static_cast<size_t>(2 + 14 * p + k - 1)];
                EXPECT_NEAR(number(cell), model(phases[p].step, T, k), halfunit(cell) + 1e-12) << cell;
            }
    }

    const auto modes = csvrows(casefile(casename, "zt-two.csv"));
    ASSERT_EQ(modes.size(), 3u);
    EXPECT_EQ(modes[0], (std::vector<std::string>{"P(kbar)", "T(C)", "prop", "fx", "fy", ""}));
    size_t lists = 0;
    for (const std::string& l : linesof(casefile(casename, "zt-two-ql.txt"))) {
        if (!startswith(l, "{{")) continue;
        const auto parsed = testing::bracketparser("row = " + l.substr(0, l.find_last_of('}') + 1) + ";").parseall();
        const testing::bracketvalue& row = parsed.at("row");
        ASSERT_LT(++lists, modes.size());
        const auto& csv = modes[lists];
        ASSERT_EQ(row.items.size(), 3u);
        EXPECT_EQ(number(csv[1]), number(row.items[0].items[1].text));
        for (size_t p = 1; p <= 2; ++p) {
            EXPECT_EQ(row.items[p].items[0].text, phases[p - 1].name);
            EXPECT_EQ(number(csv[p + 2]), number(row.items[p].items[1].text));
        }
    }
    EXPECT_EQ(lists, 2u);

    // The details file: each phase's names, going on to a second line, then its values.
    const auto lines = linesof(casefile(casename, "zt-two-ic.txt"));
    size_t point = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_LE(lines[i].size(), 250u) << lines[i];
        for (int p = 0; p < 2; ++p) {
            const std::string head = std::string(phases[p].name) + "   " + phases[p].stem;
            if (!startswith(lines[i], head)) continue;
            ASSERT_LT(i + 2, lines.size());
            auto names = wordsof(lines[i]);
            for (const std::string& w : wordsof(lines[i + 1])) names.push_back(w);
            ASSERT_EQ(names.size(), 15u) << lines[i] << "\n" << lines[i + 1];
            EXPECT_EQ(names[0], phases[p].name);
            const auto values = wordsof(lines[i + 2]);
            ASSERT_EQ(values.size(), 14u);
            const double T = temperatures.at(point);
            for (int k = 1; k <= 14; ++k) {
                char name[64];
                std::snprintf(name, sizeof name, "%s%02d(%s)", phases[p].stem, k, phases[p].name);
                EXPECT_EQ(names[static_cast<size_t>(k)], name);
                const std::string& v = values[static_cast<size_t>(k - 1)];
                EXPECT_NEAR(number(v), model(phases[p].step, T, k), halfunit(v) + 1e-12) << v;
            }
            if (p == 1) ++point;
        }
    }
    EXPECT_EQ(point, 2u);
}

// A system fifty times as large as the pseudosection example, G some -31,700 kJ (five
// decimals of a number past 21474.83647 passed the 32-bit digits of the number text): the
// csv file, the modal table, the calculation details and the drawing-data lines give the
// same G, H, S, V and rho at every point, each with the decimals of its column. The numbers
// hold as well: G = H - TS, and G = sum of x_i mu_i over the bulk as fractions, with the
// chemical potentials of the summary file and, to their four decimals, of the drawing data.
TEST(Mode1Cases, LargeSystemEnergiesAgreeInEveryFile) {
    const std::string casename = "mode1-large-energies";
    const auto csv = csvrows(casefile(casename, "zt-big.csv"));
    std::vector<std::map<std::string, std::string>> modal;
    std::vector<std::vector<std::string>> mu, sys, points, qlmu;
    const auto summary = linesof(casefile(casename, "zt-big-o.txt"));
    for (size_t i = 0; i + 1 < summary.size(); ++i) {
        if (startswith(summary[i], " mu ")) mu.push_back(wordsof(summary[i + 1]));
        if (!startswith(summary[i], "mode ")) continue;
        const auto head = wordsof(summary[i]), values = wordsof(summary[i + 1]);
        ASSERT_EQ(head.size(), values.size() + 1) << summary[i + 1];
        modal.emplace_back();
        for (size_t c = 0; c < values.size(); ++c) modal.back()[head[c + 1]] = values[c];
    }
    for (const std::string& l : linesof(casefile(casename, "zt-big-ic.txt")))
        if (startswith(l, "sys ")) sys.push_back(wordsof(l));
    for (const std::string& l : linesof(casefile(casename, "zt-big-ql.txt"))) {
        if (!l.empty() && std::isdigit(static_cast<unsigned char>(l[0]))) points.push_back(wordsof(l));
        if (startswith(l, "    ") && !points.empty()) qlmu.push_back(wordsof(l));
    }
    const size_t n = 6;  // 3, 5 and 7 kbar at 685 and 735 degC
    ASSERT_EQ(csv.size(), n + 1);
    ASSERT_EQ(modal.size(), n);
    ASSERT_EQ(mu.size(), n);
    ASSERT_EQ(sys.size(), n);
    ASSERT_EQ(points.size(), n);
    ASSERT_EQ(qlmu.size(), n);
    const double bulk[5] = {4.41, 23.91, 14.71, 23.53, 2.94};  // H2O SiO2 MgO FeO O
    const char* const names[5] = {"G", "H", "S", "V", "rho"};
    for (size_t k = 0; k < n; ++k) {
        const auto& row = csv[k + 1];  // P, T, G, H, S, V, rho
        ASSERT_GE(row.size(), 7u);
        EXPECT_EQ(row[0], points[k][0]);
        EXPECT_EQ(row[1], points[k][1]);
        EXPECT_LT(std::stod(row[2]), -21474.83647);
        for (size_t q = 0; q < 5; ++q) {
            const std::string& text = row[2 + q];
            EXPECT_EQ(text.size() - text.find('.') - 1, q < 2 ? 5u : 4u) << text;
            EXPECT_EQ(modal[k].at(names[q]), text);
            if (q < 2) {
                EXPECT_EQ(sys[k][1 + q], text);
            }
            EXPECT_NEAR(std::stod(sys[k][1 + q]), std::stod(text), halfunit(text) + 1e-9);
            EXPECT_NEAR(std::stod(points[k][2 + q]), std::stod(text), halfunit(text) + 1e-9);
        }
        const double T = std::stod(row[1]) + 273.15, G = std::stod(points[k][2]);
        EXPECT_NEAR(G, std::stod(points[k][3]) - T * std::stod(points[k][4]), T * halfunit(points[k][4]) + 1e-5);
        double total = 0, fromsummary = 0, fromql = 0;
        for (double b : bulk) total += b;
        ASSERT_EQ(mu[k].size(), 5u);
        ASSERT_EQ(qlmu[k].size(), 5u);
        for (size_t i = 0; i < 5; ++i) {
            fromsummary += bulk[i] / total * std::stod(mu[k][i]);
            fromql += bulk[i] / total * std::stod(qlmu[k][i]);
            EXPECT_NEAR(std::stod(qlmu[k][i]), std::stod(mu[k][i]), halfunit(qlmu[k][i]) + halfunit(mu[k][i]));
        }
        EXPECT_NEAR(fromsummary, std::stod(row[2]), 1e-4) << k;
        EXPECT_NEAR(fromql, std::stod(row[2]), 1e-4) << k;
    }
}

// A case's dataset, read by the program's reader with the given working end-members.
void readcasedataset(const std::string& casename, const std::string& suffix,
                     std::initializer_list<const char*> names) {
    testing::resetthermo();
    testing::tempfolder folder;
    const std::string file = "zt-ds" + suffix + ".txt";
    folder.writefile(file, testing::filetext(std::string(ZELTRAM_E2E_DIR) + "/" + casename + "/" + file));
    testing::consolecapture console;
    prefs.dssuffix = suffix;
    readthermo(1);
    testing::setworkingnames(names);
    readthermo(2);
    readthermo(3);
}

// G, H, S and V of working end-member i at P and T (K) in 113 bits, as a phase's properties
// take them: S and V the differences over 2e-4 K and 2e-5 kbar, H = G + T S.
struct exactghsv {
    quadgibbs::quad G, H, S, V;
};
exactghsv exactof(int16_t i, real P, real T) {
    using quadgibbs::q;
    const tdrecord& d = ws.td[static_cast<size_t>(i)];
    auto g = [&d](real p, real t) { return q(d.H) + quadgibbs::glessh(d, false, q(p), q(t)); };
    const quadgibbs::quad G = g(P, T), S = -(g(P, T + 2e-4L) - G) / q(2e-4L);
    return {G, G + q(T) * S, S, (g(P + 2e-5L, T) - G) / q(2e-5L)};
}

// Each row of the G, H, S, V and rho tables of a details file, with its point's P and T (K).
void ghsvrows(const std::string& text, const std::function<void(real, real, const std::vector<std::string>&)>& row) {
    real P = 0, T = 0;
    bool table = false;
    for (const std::string& l : linesof(text)) {
        const size_t brace = l.find('{');
        if (brace != std::string::npos && l.find("kbar/C") != std::string::npos) {
            P = std::stold(l.substr(brace + 1));
            T = std::stold(l.substr(l.find(',', brace) + 1)) + 273.15L;
        }
        if (l.find(" rho") != std::string::npos) table = true;
        else if (l.empty()) table = false;
        else if (table) row(P, T, wordsof(l));
    }
}

// Quartz and magnetite of that system at every point: the G, H, S and V written are those
// worked out here in 113 bits from the case's own dataset, rounded; and each lies farther
// from a midpoint of its last decimal than the 80-bit arithmetic can move it.
TEST(Mode1Cases, LargeSystemPurePhasesAreTheirExactValuesRounded) {
    const std::string casename = "mode1-large-energies";
    readcasedataset(casename, "62big", {"q", "mt"});
    const real u = std::numeric_limits<real>::epsilon() / 2;
    int checked = 0;
    ghsvrows(casefile(casename, "zt-big-ic.txt"), [&](real P, real T, const std::vector<std::string>& w) {
        if (w[0] != "q" && w[0] != "mt") return;
        SCOPED_TRACE(w[0] + " at " + std::to_string(static_cast<double>(T)) + " K");
        const int16_t i = findem(w[0]);
        const exactghsv e = exactof(i, P, T);
        // G's rounding: that of its sum with H and of G less H's terms
        real glessh = 0, size = 0;
        gemlessh(i, glessh, P, T, size);
        const real G = static_cast<real>(e.G);
        const real gnoise = 4 * u * (std::fabs(ws.td[static_cast<size_t>(i)].H) + std::fabs(G)) + 2 * u * size;
        const real snoise = 2 * gnoise / 2e-4L;
        const real exact[4] = {G, static_cast<real>(e.H), static_cast<real>(e.S), static_cast<real>(e.V)};
        const real noise[4] = {gnoise, gnoise + T * snoise, snoise, 2 * gnoise / 2e-5L};
        for (size_t c = 0; c < 4; ++c)
            EXPECT_LT(std::fabs(std::stold(w[c + 1]) - exact[c]) + noise[c], halfunit(w[c + 1])) << "column " << c + 1;
        ++checked;
    });
    EXPECT_EQ(checked, 12);
}

// The two long phases at each point: each is one end-member (fo, quartz) with fourteen made
// from it by a DQF of k times a step, mixing ideally, so with x_k = x_0 r^k (r = exp(-step /
// RT)) its G is the sum of x_k (G + k step + RT ln x_k), its H that of x_k (H + k step), its S
// that of x_k (S - R ln x_k) and its V the end-member's, with the end-member's G, H, S and
// V worked out here in 113 bits.
TEST(Mode1Cases, TwoLongPhasesHoldTheirModelsValues) {
    using quadgibbs::q;
    using quadgibbs::quad;
    const std::string casename = "mode1-two-long-phases";
    readcasedataset(casename, "62ox", {"fo", "q"});
    int checked = 0;
    ghsvrows(casefile(casename, "zt-two-ic.txt"), [&](real P, real T, const std::vector<std::string>& w) {
        if (w[0] != "fx" && w[0] != "fy") return;
        SCOPED_TRACE(w[0] + " at " + std::to_string(static_cast<double>(T)) + " K");
        const bool fx = w[0] == "fx";
        const quad step = fx ? q(0.4L) : q(0.5L), rt = q(0.0083144L) * q(T), r = expq(-step / rt);
        const exactghsv e = exactof(findem(fx ? "fo" : "q"), P, T);
        quad G = 0, H = 0, S = 0;
        for (int k = 0; k <= 14; ++k) {
            const quad x = (1 - r) / (1 - powq(r, 15)) * powq(r, k);
            G += x * (e.G + k * step + rt * logq(x));
            H += x * (e.H + k * step);
            S += x * (e.S - q(0.0083144L) * logq(x));
        }
        const quad exact[4] = {G, H, S, e.V};
        for (size_t c = 0; c < 4; ++c) {
            const real off = std::fabs(std::stold(w[c + 1]) - static_cast<real>(exact[c]));
            EXPECT_LT(off, halfunit(w[c + 1])) << "column " << c + 1;
        }
        ++checked;
    });
    EXPECT_EQ(checked, 4);
}

// Quartz held at zero mode in excess, modes outside 0 to 1 allowed: a row with a negative
// quartz mode is flagged and has no system properties; every other row is followed by the
// modes renormalised without quartz.
TEST(Mode1Cases, ZeroModeRowsAndFlaggedRows) {
    const auto tables = modetables(casefile("mode1-tozero-c8", "stdout.txt"));
    ASSERT_EQ(tables.size(), 6u);
    int flagged = 0;
    for (const auto& t : tables) {
        ASSERT_FALSE(t.empty());
        const auto& w = t[0].words;
        ASSERT_GE(w.size(), 4u);
        const double q = std::stod(w[2]);
        EXPECT_EQ(t[0].flagged, q < 0);
        if (t[0].flagged) {
            ++flagged;
            EXPECT_EQ(w.size(), 4u);  // the modes only
            EXPECT_EQ(t.size(), 1u);
            continue;
        }
        ASSERT_EQ(t.size(), 2u);
        ASSERT_EQ(t[1].words.size(), 4u);
        EXPECT_EQ(t[1].words[2], "z");
        for (size_t p : {0u, 1u, 3u}) EXPECT_NEAR(std::stod(t[1].words[p]), std::stod(w[p]) / (1 - q), 2e-4) << p;
    }
    EXPECT_EQ(flagged, 3);
}

// Garnet, plagioclase and kyanite projected from quartz onto Al2O3, CaO, MgO and Na2O:
// each list holds the four plane coordinates and the quartz coordinate, scaled so that
// the plane's own coordinates sum to 1, as the phases' formulae give them.
TEST(Mode1Cases, ProjectedCoordinatesFollowThePhasesFormulae) {
    const std::string casename = "mode1-projection-lists";
    std::string ql = casefile(casename, "zt-proj-ql.txt");
    ql = ql.substr(0, ql.rfind("},")) + "}";
    const auto parsed = testing::bracketparser("eqs = {" + ql + "};").parseall();
    const testing::bracketvalue& eqs = parsed.at("eqs");
    const auto vars = csvrows(casefile(casename, "zt-proj-2.csv"));
    ASSERT_EQ(eqs.items.size(), vars.size());
    const auto csv = csvrows(casefile(casename, "zt-proj.csv"));
    ASSERT_EQ(csv.size(), 3 * vars.size());
    for (size_t k = 0; k < eqs.items.size(); ++k) {
        const double xg = std::stod(vars[k][2]), xpl = std::stod(vars[k][3]);
        // g: (1 - x) gr + x py, Al2O3 (3CaO|3MgO) 3SiO2; pl: (1 - x) ab + x an.
        const double ab = 1 - xpl;
        const double plal = 0.5 * ab + xpl, plca = xpl, plna = 0.5 * ab, plsi = 3 * ab + 2 * xpl;
        const double plsum = plal + plca + plna;
        const std::map<std::string, std::vector<double>> want = {
            {"g", {0.25, 0.75 * (1 - xg), 0.75 * xg, 0, 0.75}},
            {"pl", {plal / plsum, plca / plsum, 0, plna / plsum, plsi / plsum}},
            {"ky", {1, 0, 0, 0, 1}}};
        const testing::bracketvalue& phases = eqs.items[k].items[1];
        ASSERT_EQ(phases.items.size(), 3u);
        for (size_t p = 0; p < 3; ++p) {
            const testing::bracketvalue& row = phases.items[p];
            const auto& w = want.at(row.items[0].text);
            ASSERT_EQ(row.items.size(), 6u) << row.items[0].text;
            const auto& cells = csv[3 * k + p];
            ASSERT_GE(cells.size(), 6u);
            EXPECT_EQ(cells[0], row.items[0].text);
            for (size_t i = 0; i < 5; ++i) {
                // x(g) and x(pl) are read with 5 significant digits.
                EXPECT_NEAR(std::stod(row.items[i + 1].text), w[i], 2e-5) << row.items[0].text << " " << i;
                EXPECT_EQ(cells[i + 1], row.items[i + 1].text);
            }
        }
    }
}

// fm = (en + fs)/2 with ideal two-site activities: RT ln(xMgM1 xFeM2 / (xMgM2 xFeM1))/2
// is minus its delta G, which the dataset makes -4.58 kJ (its S, V and Cp cancel), both
// for the order solved at the start (x = 0.3) and along the line at x = 0.05, whose
// order the start could not give legally.
TEST(Mode1Cases, StateOfOrderSatisfiesTheOrderReaction) {
    const std::string out = casefile("mode1-order-isopleth", "stdout.txt");
    EXPECT_NE(out.find("illegal Q starting guess in isopleth-ing involving opx: random value used"), std::string::npos);
    const double dH = -2745.800 - (-3092.479 + -2389.970) / 2;
    auto orderdg = [&](double x, double Q, double TK) {
        const double mg1 = 1 - x + Q, fe1 = x - Q, mg2 = 1 - x - Q, fe2 = x + Q;
        EXPECT_GT(std::min(std::min(mg1, fe1), std::min(mg2, fe2)), 0) << x << " " << Q;
        return -0.5 * R * TK * std::log(mg1 * fe2 / (mg2 * fe1));
    };
    const auto lines = linesof(out);
    bool start = false;
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        if (!startswith(lines[i], " P(kbar)    T(C)    x(opx)    Q(opx)")) continue;
        const auto w = wordsof(lines[i + 1]);
        ASSERT_EQ(w.size(), 4u);
        EXPECT_NEAR(orderdg(std::stod(w[2]), std::stod(w[3]), std::stod(w[1]) + 273.15), dH, 0.03);
        start = true;
    }
    EXPECT_TRUE(start) << out;
    const auto points = resultrows(out);
    ASSERT_EQ(points.size(), 2u);
    for (const auto& pt : points) {
        EXPECT_EQ(pt[2], 0.05);
        EXPECT_NEAR(orderdg(pt[2], pt[3], pt[1] + 273.15), dH, 0.02);
    }

    // Without solving at the start, an illegal starting order is replaced by a legal one,
    // said on a line of its own, and the divariant points solve to the order reaction.
    const std::string unsolved = casefile("mode1-order-start", "stdout.txt");
    EXPECT_NE(unsolved.find("\nillegal Q starting guess for opx: random value used\n<="), std::string::npos) << unsolved;
    const auto field = resultrows(unsolved);
    ASSERT_EQ(field.size(), 2u) << unsolved;
    for (const auto& pt : field) EXPECT_NEAR(orderdg(pt[2], pt[3], pt[1] + 273.15), dH, 0.02);
}

// Quartz and dissolved silica of equal S and Cp, ideal in water: RT ln x(aqSi) is minus
// delta H (25.02 kJ) less the volume work, so it is the same at every T of one P and
// rises with P by the volume difference of the two, about 1.61 - 2.29 kJ/kbar.
TEST(Mode1Cases, AqueousSilicaFollowsItsReactionWithQuartz) {
    const auto points = resultrows(casefile("mode1-aqueous", "stdout.txt"));
    ASSERT_EQ(points.size(), 9u);
    std::map<double, std::vector<double>> bypressure;
    for (const auto& pt : points) bypressure[pt[0]].push_back(R * (pt[1] + 273.15) * std::log(pt[2]));
    ASSERT_EQ(bypressure.size(), 3u);
    for (const auto& [P, values] : bypressure) {
        for (double v : values) {
            EXPECT_NEAR(v, values[0], 0.03) << P;
            const double dv = -(v + 25.02) / P;  // kJ/kbar
            EXPECT_GT(dv, 1.61 - 2.33) << P;
            EXPECT_LT(dv, 1.61 - 2.25) << P;
        }
    }
}

}  // namespace
}  // namespace zt
