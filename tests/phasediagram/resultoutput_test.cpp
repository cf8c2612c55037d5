// The reports of a solved point, on an equilibrium filled in by hand: plagioclase with
// quartz and kyanite over SiO2, Al2O3 and CaO.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "support/testsupport.h"
#include "numeric/summary.h"
#include "phasediagram/calcdetails.h"
#include "phasediagram/drawingdata.h"
#include "phasediagram/pdfixture.h"
#include "phasediagram/resultseams.h"
#include "phasediagram/resulttable.h"
#include "phasediagram/scriptblocks.h"
#include "phasediagram/systemprops.h"
#include "runtime/bytes.h"
#include "runtime/runstate.h"
#include "tests/reactions/bracketlist.h"
#include "tests/script/scriptfixture.h"

namespace zt {
namespace {

using testing::linesof;
using testing::wordsof;

using pdtest::at;
namespace tt = zt::testing;

// T is in kelvin and shows as 650 °C in the reports; P is in kbar.
constexpr real P = 6.5L, T = 923.15L;
// The modes of pl, q and ky sum to 1.
const real modes[4] = {0, 0.5L, 0.3L, 0.2L};
// Per phase, fractions of SiO2, Al2O3, CaO.
const real comps[4][4] = {{}, {0, 0.55L, 0.3L, 0.15L}, {0, 1, 0, 0}, {0, 0.5L, 0.5L, 0}};

// A small csv reader: fields split at commas, surrounding blanks dropped.
std::vector<std::vector<std::string>> readcsv(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    for (const std::string& l : linesof(text)) {
        std::vector<std::string> row;
        std::string field;
        auto push = [&] {
            const size_t a = field.find_first_not_of(' ');
            const size_t b = field.find_last_not_of(' ');
            row.push_back(a == std::string::npos ? "" : field.substr(a, b - a + 1));
            field.clear();
        };
        for (char c : l) {
            if (c == ',') {
                push();
            } else {
                field += c;
            }
        }
        push();
        rows.push_back(row);
    }
    return rows;
}

class ResultOutput : public ::testing::Test {
protected:
    pdtest::pdworld world;
    loopstate ls{};
    // What f writes to the file of one channel (the log unless said).
    static std::string logof(const std::function<void()>& f, int bit = chlog) {
        tt::tempfolder folder;
        openforwriting(channels.files[at(bit)], "out.txt");
        channels.outchannels |= 1 << bit;
        f();
        EXPECT_TRUE(closetextfile(channels.files[at(bit)]));
        channels.outchannels &= ~(1 << bit);
        return folder.readfile("out.txt");
    }
    // pl is a binary of an and ab over SiO2, Al2O3 and CaO. q and ky are pure, so there are 4
    // end-members in all. pl's one variable, x(pl), is equilibrium variable 3, after P and T.
    void SetUp() override {
        pdtest::resetpdworld();
        resetsummary();
        eq = equilibriumstate{};
        // The component rows are sized maxcomps + 1 so they can be indexed from 1.
        ws.c.assign(maxcomps + 1, comprow{});
        run.runcount = 1;
        channels.pagewidth = 250;
        pdtest::setcomponents({{"SiO2", 3}, {"Al2O3", 5}, {"CaO", 2}});
        axphase& pl = pdtest::addbinary("pl", "an", {2, 1, 1}, "ab", {3, 1, 0});
        // A lower bound of -1 is what the guess block writes back as the variable's range.
        pl.vars[1].lower = -1;
        pdtest::addpure("q", {1, 0, 0});
        pdtest::addpure("ky", {1, 1, 0});
        ws.nem = 4;
        eq.phasestart[1] = true;
        eq.phaseofstart[1] = 1;
        eq.phasefirstvar[1] = 3;
        eq.nvar = 3;
        eq.varvalue[1] = P;
        eq.varvalue[2] = T;
        eq.varvalue[3] = 0.3141593L;
        eq.calcvarfree[3] = true;
        eq.calcvarnames[1] = "P(kbar)";
        eq.calcvarnames[3] = "x(pl)";
        eq.nleconvtag = "ef";
        eq.nleiter = 4;
        ls.assemblage[1] = ls.assemblage[2] = ls.assemblage[3] = true;
        ls.nsuccesses = 1;

        summary.pequil = P;
        summary.tequil = T;
        summary.var = summary.ovar = 2;
        summary.nbulks = 1;
        summary.ncomps = 3;
        summary.sumnphases = 3;
        const char* names[4] = {"", "pl", "q", "ky"};
        for (int i = 1; i <= 3; ++i) {
            summary.compnames[at(i)] = ws.compnames[at(i)];
            summary.inbulk[at(i)] = true;
        }
        for (int p = 1; p <= 3; ++p) {
            phasesummary& ph = summary.sumphases[at(p)];
            ph.name = names[p];
            ph.included = true;
            ph.nem = p == 1 ? 2 : 1;
            ph.mode[1] = modes[p];
            ph.convfactor[1] = 1;
            for (int i = 1; i <= 3; ++i) {
                ph.oxcomp[at(i)] = comps[p][i];
                // The bulk row is the mode-weighted sum of the phases' fractions. For SiO2 that is
                // 0.5*0.55 + 0.3*1 + 0.2*0.5 = 0.675.
                summary.bulkrows[1][at(i)] += modes[p] * comps[p][i];
            }
        }
        summary.sumphases[1].varnames[1] = "x(pl)";
        summary.sumphases[1].varvalues[1] = eq.varvalue[3];
        pd.nsysrows = 1;
        summary.sysfirstrow = 1;
        summary.sysg[1] = -2512.34567L;
        summary.syss[1] = 0.43125L;
        // H = G + T S is the relation the modal-table test checks on the printed row.
        summary.sysh[1] = summary.sysg[1] + T * summary.syss[1];
        summary.sysv[1] = 4.1234L;
        summary.sysrho[1] = 2.7654L;
        settings.nwith = 4;
        settings.withnames[1] = "pl";
        settings.withnames[2] = "ksp";  // not in this assemblage
        settings.withnames[3] = "q";
        settings.withnames[4] = "ky";
    }
};

TEST_F(ResultOutput, WideTablesDealTheVariablesIntoBlocks) {
    // At width 80 the 16 variables split into blocks. The first block holds P, T and six
    // variables; further lines of six and then two are each indented 18 blanks.
    channels.pagewidth = 80;
    eq.nvar = 16;
    for (int i = 3; i <= 16; ++i) {
        eq.calcvarnames[at(i)] = "x" + std::to_string(i);
        // Variables 4 and 5 are held, not free, and show their values in full (0.25, 0.333333),
        // while free ones show four decimals (0.1235).
        eq.calcvarfree[at(i)] = i != 4 && i != 5;
        eq.varvalue[at(i)] = 0.123456L;
    }
    eq.varvalue[4] = 0.25L;
    eq.varvalue[5] = 1 / 3.0L;
    // Three failure marks leave a line open, so the table is expected to start by ending it and
    // zeroing the count.
    pd.nfailmarks = 3;
    ls.nsuccesses = 2;
    printresulttable(ls);
    const std::vector<std::string> l = linesof(world.out());
    ASSERT_EQ(l.size(), 8u) << world.out();
    EXPECT_EQ(l[0], "");  // closes the line of failure marks
    EXPECT_EQ(pd.nfailmarks, 0);
    EXPECT_EQ(l[1].substr(0, 60), std::string(60, '-'));
    // The dashed rule is followed by the convergence tag and the iteration count.
    EXPECT_EQ(l[1].substr(60, 5), "ef 4");
    EXPECT_EQ(wordsof(l[2]).size(), 2u + 6u);
    EXPECT_EQ(wordsof(l[3]), (std::vector<std::string>{"6.500", "650.000", "0.1235", "0.25", "0.333333", "0.1235",
                                                        "0.1235", "0.1235"}));
    EXPECT_EQ(l[5].substr(0, 18), std::string(18, ' '));
    EXPECT_EQ(wordsof(l[5]).size(), 6u);
    EXPECT_EQ(l[7].substr(0, 18), std::string(18, ' '));
    EXPECT_EQ(wordsof(l[7]).size(), 2u);
}

TEST_F(ResultOutput, ModalTableRowIsThermodynamicallyConsistent) {
    // With this setting the modal row is expected to hold three modes and then G, H, S, V and rho,
    // eight values in all.
    settings.calcah2o = 1;
    printmodes(ls);
    const std::vector<std::string> l = linesof(world.out());
    ASSERT_EQ(l.size(), 3u) << world.out();
    EXPECT_EQ(wordsof(l[1]), (std::vector<std::string>{"mode", "pl", "q", "ky", "G", "H", "S", "V", "rho"}));
    const std::vector<std::string> w = wordsof(l[2]);
    ASSERT_EQ(w.size(), 8u);
    real msum = 0;
    for (int p = 0; p < 3; ++p) msum += std::stold(w[at(p)]);
    EXPECT_NEAR(static_cast<double>(msum), 1.0, 1e-12);
    const real G = std::stold(w[3]), H = std::stold(w[4]), S = std::stold(w[5]);
    // S is printed to four decimals, so T times half a unit in its last place (923.15 * 0.00005,
    // about 0.046) bounds the check.
    EXPECT_NEAR(static_cast<double>(H - G - T * S), 0.0, 0.05);  // S printed with 4 decimals
}

// G and H of a large system or formula (a vesuvianite is some -45,000 kJ) keep their five
// decimals in the modal table where the number text's digits run out.
TEST_F(ResultOutput, ModalTableKeepsTheDecimalsOfLargeEnergies) {
    // Each G is compared with its own text at five decimals, so digits lost at large magnitudes
    // would show.
    for (const real g : {-2512.34567L, -21474.83646L, -45000.123456L, -99999.5L}) {
        world.console.clearoutput();
        summary.sysg[1] = g;
        summary.sysh[1] = g + T * summary.syss[1];
        printmodes(ls);
        const std::vector<std::string> l = linesof(world.out());
        ASSERT_EQ(l.size(), 3u) << world.out();
        const std::vector<std::string> w = wordsof(l[2]);
        ASSERT_EQ(w.size(), 8u) << world.out();
        char text[2][32];
        std::snprintf(text[0], sizeof text[0], "%.5Lf", summary.sysg[1]);
        std::snprintf(text[1], sizeof text[1], "%.5Lf", summary.sysh[1]);
        EXPECT_EQ(w[3], text[0]);
        EXPECT_EQ(w[4], text[1]);
    }
}

TEST_F(ResultOutput, ImpossibleAndRenormalisedRows) {
    // With c8 at 0, a negative mode makes the row start with "# " and leaves out its properties.
    settings.c8 = 0;
    summary.sumphases[3].mode[1] = -0.0001L;
    printmodes(ls);
    std::vector<std::string> l = linesof(world.out());
    ASSERT_EQ(l.size(), 3u);
    EXPECT_EQ(l[2].substr(0, 2), "# ");
    EXPECT_EQ(l[2].find("2512"), std::string::npos) << world.out();  // no properties in it

    world.console.clearoutput();
    // With c8 on and ky set to zero, the other modes are divided by 0.5 + 0.45 = 0.95 and ky shows
    // as "z".
    settings.c8 = 1;
    summary.sumphases[3].mode[1] = 0.05L;
    summary.sumphases[2].mode[1] = 0.45L;
    settings.ntozero = 1;
    settings.tozeronames[1] = "ky";
    printmodes(ls);
    l = linesof(world.out());
    ASSERT_EQ(l.size(), 4u) << world.out();
    EXPECT_EQ(wordsof(l[1]).size(), 5u);  // mode, three phases, G
    const std::vector<std::string> w = wordsof(l[3]);
    ASSERT_EQ(w.size(), 3u);
    EXPECT_NEAR(std::stod(w[0]), 0.5 / 0.95, 1e-4);
    EXPECT_NEAR(std::stod(w[1]), 0.45 / 0.95, 1e-4);
    EXPECT_EQ(w[2], "z");
}

TEST_F(ResultOutput, RbiBlockRebuildsTheBulk) {
    settings.pseudosection = true;
    const std::string log = logof([&] { printbulkinfo(ls); });
    real rebuilt[4] = {};
    std::vector<double> bulk;
    for (const std::string& line : linesof(log)) {
        const std::vector<std::string> w = wordsof(line);
        // A "bulk rbi" line holds the mode in word 3 and then the three compositions; 100 times
        // mode times composition, summed over phases, must give back the "% bulk" line.
        if (line.rfind("bulk  rbi", 0) == 0) {
            ASSERT_EQ(w.size(), 7u) << line;
            const real mode = std::stold(w[3]);
            for (int i = 1; i <= 3; ++i) rebuilt[i] += 100 * mode * std::stold(w[at(3 + i)]);
        } else if (line.rfind("% bulk", 0) == 0) {
            for (size_t k = 2; k < w.size(); ++k) bulk.push_back(std::stod(w[k]));
        }
    }
    ASSERT_EQ(bulk.size(), 3u) << log;
    for (int i = 1; i <= 3; ++i) EXPECT_NEAR(static_cast<double>(rebuilt[i]), bulk[at(i - 1)], 1e-4);
}

TEST_F(ResultOutput, GuessBlockGivesBackTheSolution) {
    const std::string log = logof([&] { writeguessblock(ls); });
    const std::vector<std::string> l = linesof(log);
    std::vector<std::string> ptguess, xyz;
    for (const std::string& line : l) {
        if (line.rfind("ptguess ", 0) == 0) ptguess = wordsof(line);
        if (line.rfind("xyzguess ", 0) == 0) xyz.push_back(line);
    }
    ASSERT_EQ(ptguess.size(), 3u) << log;
    EXPECT_NEAR(std::stod(ptguess[1]), 6.5, 5e-4);
    EXPECT_NEAR(std::stod(ptguess[2]), 650.0, 5e-3);
    ASSERT_EQ(xyz.size(), 1u);
    const std::vector<std::string> w = wordsof(xyz[0]);
    EXPECT_EQ(w[1], "x(pl)");
    EXPECT_NEAR(std::stod(w[2]), 0.3141593, 1e-7);
    // The range comes from pl's bounds, the -1 set in SetUp and an upper bound of 1.
    EXPECT_EQ(xyz[0].substr(xyz[0].find("  range")), "  range -1.000 1.000");
    EXPECT_EQ(l[2], "% at P = 6.5, T = 650, for: pl q ky");
}

TEST_F(ResultOutput, CsvFilesReadBackWithTheirHeaders) {
    tt::tempfolder folder;
    openforwriting(channels.files[chcsv], "r.csv");
    openforwriting(channels.files[chcsv2], "r-2.csv");
    channels.outchannels |= (1 << chcsv) | (1 << chcsv2) | (1 << chql);
    openforwriting(channels.files[chql], "r-ql.txt");
    settings.modebox = 0;
    // Three points with P raised by 1 each time, so the last is 9.5 kbar; each writes one mode row
    // and one variable row.
    for (int k = 1; k <= 3; ++k) {
        ls.nsuccesses = static_cast<int16_t>(k);
        summary.pequil = P + k;
        writemodelist(ls);
        writecsvrows(ls);
    }
    EXPECT_TRUE(closetextfile(channels.files[chcsv]));
    EXPECT_TRUE(closetextfile(channels.files[chcsv2]));
    EXPECT_TRUE(closetextfile(channels.files[chql]));

    const auto modes = readcsv(folder.readfile("r.csv"));
    ASSERT_EQ(modes.size(), 4u);
    // ksp is on the with list but not in the assemblage, so it has a column and its mode is 0. The
    // trailing comma gives the final empty field.
    EXPECT_EQ(modes[0], (std::vector<std::string>{"P(kbar)", "T(C)", "prop", "pl", "ksp", "q", "ky", ""}));
    for (size_t r = 1; r < 4; ++r) {
        ASSERT_EQ(modes[r].size(), 8u);
        EXPECT_EQ(modes[r][4], "0");
        EXPECT_NEAR(std::stod(modes[r][3]) + std::stod(modes[r][5]) + std::stod(modes[r][6]), 1.0, 1e-5);
    }
    const auto vars = readcsv(folder.readfile("r-2.csv"));
    ASSERT_EQ(vars.size(), 3u);
    EXPECT_NEAR(std::stod(vars[2][0]), 9.5, 1e-3);
    EXPECT_NEAR(std::stod(vars[2][2]), 0.31416, 1e-5);

    // The mode lists, gathered into one list, parse as a bracketed list.
    std::string ql = folder.readfile("r-ql.txt");
    // Each mode list in the drawing file ends with ", ", so cutting at the last one and adding
    // braces makes one list of all three.
    const size_t last = ql.rfind(", ");
    ASSERT_NE(last, std::string::npos);
    ql = "modes = {" + ql.substr(0, last) + "};";
    const auto parsed = tt::bracketparser(ql).parseall();
    const tt::bracketvalue& list = parsed.at("modes");
    ASSERT_EQ(list.items.size(), 3u);
    EXPECT_EQ(list.items[2].items.size(), 4u);
    EXPECT_EQ(list.items[2].items[1].items[0].text, "pl");

    // The extra check with Python's csv reader runs only where python3 and its csv module are
    // there.
    if (std::system("python3 -c 'import csv' >/dev/null 2>&1") == 0) {
        const std::string check =
            "python3 -c \"import csv,sys; r=list(csv.reader(open('r.csv'))); "
            "sys.exit(0 if len(r)==4 and [f.strip() for f in r[0]][:7]==['P(kbar)','T(C)','prop','pl','ksp','q','ky'] else 1)\"";
        EXPECT_EQ(std::system(check.c_str()), 0);
    }
}

TEST_F(ResultOutput, CalculationDetailsVarianceAndCompositions) {
    // With lowvarpseudo on and no system rows, the variance line is expected to read "NOT seen".
    pd.lowvarpseudo = true;
    pd.nsysrows = 0;
    // The expected forms of these two SiO2 fractions, "2" and "1.999500", are what the ic file
    // must show.
    summary.sumphases[2].oxcomp[1] = 2.000003L;
    summary.sumphases[3].oxcomp[1] = 1.9995L;
    const std::string ic = logof([] { printic(); }, chic);
    const std::vector<std::string> l = linesof(ic);
    ASSERT_GE(l.size(), 4u);
    EXPECT_EQ(l[4], "var = 2; NOT seen");
    bool q = false, ky = false;
    for (const std::string& line : l) {
        const std::vector<std::string> w = wordsof(line);
        if (w.size() == 4 && w[0] == "q") q = w[1] == "2";
        if (w.size() == 4 && w[0] == "ky") ky = w[1] == "1.999500";
    }
    EXPECT_TRUE(q && ky) << ic;
}

// A phase name that fills or passes its column stays apart from its first end-member's name
// in both activity tables, read by words as a reader of the file splits them.
TEST_F(ResultOutput, ActivityTablesKeepAPhaseNameApartFromItsEndMember) {
    summary.sumphases[1].emlines[1] = "an";
    summary.sumphases[1].emlines[2] = "ab";
    // Names of 5, 6 and 11 characters, so the name fills or passes its column in each table.
    for (const char* name : {"plagi", "plagio", "plagioclase"}) {
        summary.sumphases[1].name = name;
        for (const bool sorrel : {false, true}) {
            const std::string ic = logof([&] { sorrel ? printicsorrel() : printic(); }, chic);
            int first = 0, second = 0;
            for (const std::string& line : linesof(ic)) {
                const std::vector<std::string> w = wordsof(line);
                // Each table must have one line that starts with the phase name and then "an", and
                // one that starts with "ab".
                if (w.size() > 2 && w[0] == name && w[1] == "an") ++first;
                if (w.size() > 2 && w[0] == "ab") ++second;
            }
            EXPECT_TRUE(first == 1 && second == 1) << name << "\n" << ic;
        }
    }
}

// Without the system properties nothing computes G, H, S, V, rho, mu0 or RT ln a: their
// fields are blank at the widths they have when computed, in both forms of the block.
TEST_F(ResultOutput, CalculationDetailsLeaveUncomputedPropertiesBlank) {
    summary.sumphases[2].G = -910.5L;
    summary.sumphases[2].emg[1] = -910.5L;
    summary.sumphases[1].emg[1] = -4000.25L;
    summary.sumphases[1].rtlna[1] = -1.5L;
    summary.sumphases[1].prop[1] = 0.7L;
    summary.sumphases[1].prop[2] = 0.3L;
    for (const bool sorrel : {false, true}) {
        settings.systemprops = true;
        const std::string on = logof([&] { sorrel ? printicsorrel() : printic(); }, chic);
        settings.systemprops = false;
        const std::string off = logof([&] { sorrel ? printicsorrel() : printic(); }, chic);
        const std::vector<std::string> lon = linesof(on), loff = linesof(off);
        ASSERT_EQ(lon.size(), loff.size()) << off;
        // Lines keep their length when the properties are off, and every character that differs
        // must be a blank in the off form.
        for (size_t i = 0; i < lon.size(); ++i) {
            ASSERT_EQ(lon[i].size(), loff[i].size()) << lon[i] << "\n" << loff[i];
            for (size_t k = 0; k < lon[i].size(); ++k) {
                if (lon[i][k] != loff[i][k]) {
                    EXPECT_EQ(loff[i][k], ' ') << loff[i];
                }
            }
        }
        for (const char* value : {"-910.5", "-4000.25", "-1.5", "-2512.3"}) {
            EXPECT_NE(on.find(value), std::string::npos) << value << "\n" << on;
            EXPECT_EQ(off.find(value), std::string::npos) << value << "\n" << off;
        }
        // The activities and proportions of the end-members are results either way.
        EXPECT_NE(off.find("0.70000"), std::string::npos) << off;
    }
}

// Modes found after the solve along a bulk range: one system row per bulk point that
// could be made (here the second to the fourth), each in the mode list and the mode
// table with its own bulk position and modes.
TEST_F(ResultOutput, ModeListAndTableHoldEverySystemRow) {
    tt::tempfolder folder;
    openforwriting(channels.files[chcsv], "r.csv");
    openforwriting(channels.files[chql], "r-ql.txt");
    channels.outchannels |= (1 << chcsv) | (1 << chql);
    settings.modebox = 0;
    pd.lowvarpseudo = true;
    pd.ovar = 2;
    summary.nbulks = 5;
    pd.nsysrows = 3;
    summary.sysfirstrow = 2;
    for (int r = 1; r <= 3; ++r) {
        // System rows 1 to 3 are bulk points 2 to 4, at positions 0.25, 0.5 and 0.75. Row r moves
        // 0.1 r of mode from q to pl.
        summary.bulkpos[at(r + 1)] = 0.25L * r;
        for (int p = 1; p <= 3; ++p) summary.sumphases[at(p)].mode[at(r)] = modes[p] + (p == 1 ? 0.1L : p == 2 ? -0.1L : 0) * r;
    }
    writemodelist(ls);
    EXPECT_TRUE(closetextfile(channels.files[chcsv]));
    EXPECT_TRUE(closetextfile(channels.files[chql]));
    const auto table = readcsv(folder.readfile("r.csv"));
    ASSERT_EQ(table.size(), 4u);  // the head and three rows
    std::vector<std::string> lists;
    for (const std::string& l : linesof(folder.readfile("r-ql.txt"))) {
        if (!l.empty()) lists.push_back(l);
    }
    ASSERT_EQ(lists.size(), 3u);
    for (int r = 1; r <= 3; ++r) {
        const auto& row = table[at(r)];
        ASSERT_EQ(row.size(), table[0].size());
        EXPECT_NEAR(std::stod(row[2]), 0.25 * r, 1e-9);
        EXPECT_NEAR(std::stod(row[3]), static_cast<double>(modes[1] + 0.1L * r), 1e-5);  // pl
        EXPECT_EQ(row[4], "0");                                                            // ksp
        EXPECT_NEAR(std::stod(row[5]), static_cast<double>(modes[2] - 0.1L * r), 1e-5);   // q
        const auto parsed = tt::bracketparser("row = " + lists[at(r - 1)].substr(0, lists[at(r - 1)].rfind('}') + 1) + ";").parseall();
        const tt::bracketvalue& list = parsed.at("row");
        EXPECT_NEAR(std::stod(list.items[0].items[2].text), 0.25 * r, 1e-9);
        EXPECT_NEAR(std::stod(list.items[1].items[1].text), static_cast<double>(modes[1] + 0.1L * r), 1e-5);
    }
}

TEST_F(ResultOutput, PhaseLineNamesTheAbsentPhases) {
    // sill and ru are added after ky, and ky leaves the assemblage, so all three are listed as
    // absent in the bracket.
    pdtest::addpure("sill", {1, 1, 0});
    pdtest::addpure("ru", {0, 0, 0});
    ls.assemblage[3] = false;
    settings.debuglevel = 0;
    printstep(ls);
    const std::vector<std::string> l = linesof(world.out());
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[1], "phases: pl q  or [ky,sill,ru] ");
}

// The bracket of in-excess phases holds what stands for them; H2O whose activity is
// fixed in a run without fluid stands for nothing, and then no bracket is written.
TEST_F(ResultOutput, PhaseLineInExcessEntries) {
    struct excesscase {
        int32_t fluidtype;
        bool qinexcess;
        const char* line;
    };
    const std::vector<excesscase> cases = {
        {2, false, "phases: pl q ky  "},
        {3, false, "phases: pl q ky (fluid) "},
        {2, true, "phases: pl ky (q) "},
    };
    // H2O is phase 4, held in excess for every case; q joins it when the case says so.
    pdtest::addpure("H2O", {0, 0, 0});
    ls.assemblage[4] = true;
    settings.debuglevel = 0;
    settings.nlna = 1;
    settings.lnanames[1] = "H2O";
    settings.lnalabels[1] = "H2O";
    for (const excesscase& c : cases) {
        world.console.clearoutput();
        // The excess flags are cleared each time, so one case's q does not carry into the next.
        pd.excessphase = {};
        pd.excessphase[4] = true;
        pd.excessphase[2] = c.qinexcess;
        pd.nexcessphases = c.qinexcess ? 2 : 1;
        pd.fluidtype = c.fluidtype;
        printstep(ls);
        const std::vector<std::string> l = linesof(world.out());
        ASSERT_EQ(l.size(), 2u) << world.out();
        EXPECT_EQ(l[1], c.line);
    }
}


TEST_F(ResultOutput, DrawingDataHeadingsAndPointLines) {
    struct labelcase {
        int16_t var, ovar;
        bool coloured;
        std::vector<std::string> lines;  // the non-empty lines of the heading
    };
    // With the mass balance: kyanite's mode is held at 0 and its colour marks the line.
    const std::vector<labelcase> cases = {
        {1, 1, true, {"% ------------------------------", "u<k>   pl q  - ky  univariant", "begin  end  rgb  255   0   0"}},
        {1, 1, false, {"% ------------------------------", "u<k>   pl q  - ky  univariant", "begin  end  "}},
        {2, 2, true, {"% ------------------------------", "d<k>   pl q  - ky  divariant"}},
        {0, 0, true, {"% ------------------------------", "i<k>   pl q  - ky  invariant"}},
    };
    // With the mass balance on, variables 4 to 6 are the modes of pl, q and ky; ky's is held,
    // which puts "- ky" in the heading.
    pd.massbalance = true;
    eq.nxp = 3;
    eq.nsolnmodes = 1;
    const char* names[4] = {"", "pl", "q", "ky"};
    for (int k = 1; k <= 3; ++k) {
        eq.calcvarnames[at(3 + k)] = names[k];
        eq.calcvarfree[at(3 + k)] = k != 3;
        eq.modephase[at(k)] = static_cast<int16_t>(k == 1 ? 1 : k - 1);
    }
    // ky is pure phase 2; its colour is written as an rgb line only on a univariant heading and
    // when hascolour is set.
    emphaserec& ky = phases.prec0[2];
    ky.colour = {0, 255, 0, 0};
    for (const labelcase& c : cases) {
        summary.var = c.var;
        summary.ovar = c.ovar;
        ky.hascolour = c.coloured;
        const std::string ql = logof([&] { writeqllabels(ls); }, chql);
        std::vector<std::string> got;
        for (const std::string& l : linesof(ql)) {
            if (!l.empty()) got.push_back(l);
        }
        EXPECT_EQ(got, c.lines) << c.var << " " << c.ovar;
    }
    // A point line: P, T, and the held variables after " % ".
    eq.varvalue[6] = 0;
    eq.calcvarfree[3] = false;
    eq.varvalue[3] = 0.25L;
    const std::string line = logof([&] { printfluidx(ls); }, chql);
    EXPECT_EQ(line, "6.500 650.00  % x(pl) = 0.25, ky = 0\n");
}

// Numbers for pasting or drawing keep every decimal they are written with, however many
// digits that makes: the system's G with 7 and 6 decimals in the drawing-data lines, and
// the phases' variables with 10 in the console lists (here in and beyond 0 to 1).
TEST_F(ResultOutput, MachineReadNumbersCarryEveryDecimal) {
    const auto printed = [](const char* format, real x) {
        char text[64];
        std::snprintf(text, sizeof text, format, x);
        return std::string(text);
    };
    // quilletoption 1 with the system properties on puts G in the point line (7 decimals) and in
    // the list row (6 decimals).
    settings.systemprops = true;
    settings.quilletoption = 1;
    const std::string point = logof([&] { printfluidx(ls); }, chql);
    EXPECT_NE(point.find(" " + printed("%.7Lf", summary.sysg[1]) + " "), std::string::npos) << point;
    const std::string row = logof([&] { writelistrow(); }, chql);
    EXPECT_NE(row.find(", " + printed("%.6Lf", summary.sysg[1]) + ", "), std::string::npos) << row;

    settings.moreprec = 0;
    for (const real x : {-0.25L, 0.0L, 0.2147483645L, 0.2147483646L, 0.5L, 0.9999999999L, 1.0L, 1.75L, 12.5L}) {
        world.console.clearoutput();
        summary.sumphases[1].varvalues[1] = x;
        printmodes(ls);
        const std::string out = world.out();
        const size_t from = out.find("\n{x(pl)->"), to = out.find("}\n", from);
        ASSERT_NE(to, std::string::npos) << out;
        // 9 is the length of "\n{x(pl)->"; the field after it must be the value at ten decimals,
        // at least 12 characters wide.
        const std::string field = out.substr(from + 9, to - from - 9);  // 12 wide, a blank apart
        EXPECT_EQ(wordsof(field), std::vector<std::string>{printed("%.10Lf", x)}) << static_cast<double>(x) << out;
        EXPECT_GE(field.size(), 12u);
    }
}

// A list goes on to a new line, after a blank, once a line holds eight values, or before a
// value that would take the line past the 250 characters of a table row; read back, it is
// one list of every value.
TEST_F(ResultOutput, VariableListsContinueAfterEightValuesOrAtTheRowLimit) {
    settings.moreprec = 0;
    const struct {
        std::string stem;  // of the variable names
        int count;
        std::vector<size_t> perline;
    } cases[] = {{"x", 8, {8}}, {"x", 10, {8, 2}}, {"xMgM1wideNamed", 14, {6, 6, 2}}};
    for (const auto& c : cases) {
        world.console.clearoutput();
        phasesummary& ph = summary.sumphases[1];
        ph.nem = c.count + 1;
        for (int i = 1; i <= c.count; ++i) {
            ph.varnames[at(i)] = c.stem + std::to_string(i) + "(pl)";
            // The values run -0.25 to 0.4. Each ends in 0 at ten decimals, so the last line ends
            // "0}".
            ph.varvalues[at(i)] = 0.05L * i - 0.3L;
        }
        printmodes(ls);
        const std::string out = world.out();
        const size_t from = out.find("\n{") + 1, end = out.find("}\n", from);
        ASSERT_NE(end, std::string::npos) << out;
        const size_t to = end + 1;
        const std::vector<std::string> l = linesof(out.substr(from, to - from));
        ASSERT_EQ(l.size(), c.perline.size()) << out;
        const auto parsed = tt::bracketparser("x = " + out.substr(from, to - from) + ";").parseall();
        const auto& items = parsed.at("x").items;
        ASSERT_EQ(items.size(), static_cast<size_t>(c.count));
        size_t first = 0;  // the first value of each line
        for (size_t k = 0; k < l.size(); ++k) {
            EXPECT_LE(l[k].size(), 250u);
            EXPECT_EQ(l[k][0], k == 0 ? '{' : ' ');
            EXPECT_EQ(l[k].substr(l[k].size() - 2), k + 1 < l.size() ? ", " : "0}") << l[k];
            // Each line's first entry starts right after its "{" or blank, and perline gives which
            // value that is.
            EXPECT_EQ(l[k].find(items[first].text + "->"), 1u) << l[k];
            first += c.perline[k];
        }
        for (int i = 1; i <= c.count; ++i) {
            EXPECT_EQ(items[at(i - 1)].text, ph.varnames[at(i)]);
            EXPECT_NEAR(std::stod(items[at(i - 1)].items[0].text), static_cast<double>(ph.varvalues[at(i)]), 0.5e-10);
        }
    }
}

// The script reader, driven from here.
struct scriptreading : ScriptTest {
    // ScriptTest is a gtest fixture, so TestBody must be defined; the using lines make its members
    // callable from a ResultOutput test.
    void TestBody() override {}
    using ScriptTest::output;
    using ScriptTest::read;
    using ScriptTest::SetUp;
    using ScriptTest::TearDown;
};

TEST_F(ResultOutput, GuessBlockPastedIntoAScriptReadsBack) {
    const std::string block = logof([&] { writeguessblock(ls); });
    scriptreading script;
    script.SetUp();
    // mandatorylines makes the script complete, and the guess block comes after it; -1 means the
    // script was read.
    EXPECT_EQ(script.read(std::string(mandatorylines) + block), -1) << script.output;
    EXPECT_NEAR(static_cast<double>(settings.ptguessp), 6.5, 1e-9);
    // The block writes T in °C, 650; reading it back gives 923.15 K.
    EXPECT_NEAR(static_cast<double>(settings.ptguesst), 923.15, 1e-9);
    ASSERT_EQ(settings.nxyzguess, 1);
    EXPECT_EQ(settings.xyzguessnames[1], "x(pl)");
    EXPECT_NEAR(static_cast<double>(settings.xyzguessvalues[1]), 0.3141593, 1e-12);
    EXPECT_NEAR(static_cast<double>(settings.xyzguesslow[1]), -1.0, 1e-12);
    EXPECT_NEAR(static_cast<double>(settings.xyzguesshigh[1]), 1.0, 1e-12);
    script.TearDown();
}


TEST_F(ResultOutput, ActivityTableForFittingDealsEndMembersIntoBlocks) {
    channels.pagewidth = 80;
    // With wrapping left on, the 79-character row must still be kept whole.
    channels.dontwrap = false;  // a 79-character row is kept whole
    ws.nem = 7;
    for (int k = 1; k <= 7; ++k) {
        ws.emname[at(k)] = "e" + std::to_string(k);
        ws.emact[at(k)] = 0.1L * k;
    }
    printptonly();
    const std::vector<std::string> l = linesof(world.out());
    ASSERT_EQ(l.size(), 4u) << world.out();
    EXPECT_EQ(wordsof(l[0]), (std::vector<std::string>{"P(kbar)", std::string("T(") + degreebyte + "C)", "e1", "e2",
                                                        "e3", "e4", "e5"}));
    const std::vector<std::string> first = wordsof(l[1]);
    ASSERT_EQ(first.size(), 7u);
    EXPECT_EQ(first[1], "650.00");
    for (int k = 1; k <= 5; ++k) EXPECT_NEAR(std::stod(first[at(k + 1)]), 0.1 * k, 1e-12);
    // e6 and e7 go to a second block, indented 19 blanks, under the P and T columns.
    EXPECT_EQ(l[2].substr(0, 19), std::string(19, ' '));
    EXPECT_EQ(wordsof(l[2]), (std::vector<std::string>{"e6", "e7"}));
    EXPECT_EQ(wordsof(l[3]).size(), 2u);
}


TEST_F(ResultOutput, LongModeListStaysOneParseableList) {
    // Fifteen phases with long names make a line well past the 255 characters of a channel line.
    summary.sumnphases = maxphasesummaries;
    for (int p = 1; p <= maxphasesummaries; ++p) {
        phasesummary& ph = summary.sumphases[at(p)];
        ph.name = "phase_with_long_name" + std::to_string(p);
        ph.included = true;
        ph.mode[1] = 1.0L / maxphasesummaries;
    }
    settings.nwith = 0;
    const std::string ql = logof([&] { writemodelist(ls); }, chql);
    ASSERT_GT(ql.size(), 300u);
    const auto parsed = tt::bracketparser("modes = " + ql.substr(0, ql.rfind(", ")) + ";").parseall();
    // The list holds one item more than there are phases, and its last is the last phase's entry.
    EXPECT_EQ(parsed.at("modes").items.size(), static_cast<size_t>(maxphasesummaries + 1));
    EXPECT_EQ(parsed.at("modes").items.back().items[0].text, "phase_with_long_name15");
}

}  // namespace
}  // namespace zt
