/*
 * Checks that readthermo reads dataset text files in three calls that must come in order: step 1
 * reads the header, the entry names, the covariances and the title; step 2 takes the working names
 * and reads their compositions; step 3 reads their property fields. Each test writes a stored
 * fixture, an edited copy of one, or a generated text into a temporary folder. It picks the file
 * through prefs.dssuffix, captures the console, and then checks the global ds and ws. Fatal
 * reports are caught through exitcodeof: 1 goes with a "-- run bombed in" report, and -1 is taken
 * as a normal return.
 */
#include "thermo/datasetreader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "support/testsupport.h"
#include "thermofixture.h"

namespace zt {
namespace {

using testing::consolecapture;
using testing::exitcodeof;
using testing::resetthermo;
using testing::setworkingnames;
using testing::tempfolder;
using testing::thermodatafile;

// Returns the text of a stored dataset, so that a test can edit it before writing it to the
// folder.
std::string fixture(const std::string& name) {
    return testing::filetext(thermodatafile(name));
}

// The tolerance is relative, 1e-12 × (1 + |expected|), so it acts as an absolute 1e-12 near zero;
// for an expected 1271 it allows about 1.27e-9.
void expectclose(real expected, real actual, const char* what) {
    EXPECT_NEAR(static_cast<double>(actual), static_cast<double>(expected), 1e-12 * (1 + std::fabs(static_cast<double>(expected))))
        << what;
}

// Indexes ws.td with findem's position for the name, so only names in the current working set
// should be passed.
const tdrecord& tdof(const std::string& name) { return ws.td[static_cast<size_t>(findem(name))]; }

// x is the number the text says, to the last bits of the extended format (the C
// library's conversion, correctly rounded, is the reference).
void expectaswritten(const char* text, real x) {
    // Allows at most four epsilons of real relative to the reference value, so a reference of zero
    // accepts only an exact zero.
    const real v = std::strtold(text, nullptr);
    EXPECT_LE(std::fabs(x - v), 4 * std::numeric_limits<real>::epsilon() * std::fabs(v)) << text << " read as " << x;
}

// Reads a dataset by its suffix through the three steps, with the given working set.
void readall(const std::string& suffix, std::initializer_list<const char*> names) {
    // Step 2 reads compositions for the working names, so the names must be set after the header
    // step and before step 2.
    prefs.dssuffix = suffix;
    readthermo(1);
    setworkingnames(names);
    readthermo(2);
    readthermo(3);
}

// Each test starts from cleared thermo globals and gets its own temporary folder, which the
// dataset files are written into.
class DatasetReader : public ::testing::Test {
protected:
    // readthermo writes into the shared ds and ws, so whatever an earlier test left there is
    // cleared first.
    void SetUp() override { resetthermo(); }
    tempfolder folder;
};

TEST_F(DatasetReader, Layout6ThreeSteps) {
    folder.writefile("zt-ds62t.txt", fixture("zt-ds62t.txt"));
    consolecapture console;
    prefs.dssuffix = "62t";
    readthermo(1);

    // Step 1 echoes only the title, without its sigfit part, between blank lines.
    EXPECT_EQ(console.output(), "\nzt-ds62t.txt produced at 3/3/2021 at 10:22\n\n");
    EXPECT_EQ(ds.dsfilename, "zt-ds62t.txt");
    EXPECT_TRUE(ds.spswitch);
    EXPECT_EQ(ds.dsmode, 6);
    EXPECT_FALSE(ds.oldds);
    ASSERT_EQ(ds.ntp, 7);
    // Names are indexed from 1; the empty first string only keeps names[i] in line with
    // dsnames[i].
    const char* names[] = {"", "fo", "q", "foL", "sp", "aqSi", "vac", "junk"};
    for (int i = 1; i <= 7; ++i) EXPECT_EQ(ds.dsnames[static_cast<size_t>(i)], names[i]);

    // Working order differs from file order; the unreadable "junk" entry is not used.
    setworkingnames({"q", "sp", "fo", "aqSi", "foL", "vac"});
    readthermo(2);
    // dspos maps a working position to a file position: working 1 is q, which is entry 2 of the
    // file, and working 3 is fo, which is entry 1.
    EXPECT_EQ(ds.dspos[1], 2);
    EXPECT_EQ(ds.dspos[3], 1);
    // Site counts follow the working order: sp is working 2, and aqSi at working 4 has none.
    EXPECT_EQ(ws.nsite[2], 2);
    EXPECT_EQ(ws.nsite[4], 0);
    ASSERT_EQ(ws.ncomps, 3);  // all balance: no O component

    readthermo(3);
    // Code 3 reads the compositions again as element amounts.
    EXPECT_EQ(ds.emnox[3], 3);
    // fo's line gives the pairs (5, 2.0), (1, 1.0) and (10, 4.0) before its closing 0, so there
    // are three pairs, the third is element 10 with amount 4, and the atoms come to 2 + 1 + 4 = 7.
    EXPECT_EQ(ds.emoxide[3][3], 10);
    expectclose(4, ds.emoxamount[3][3], "O of fo");
    expectclose(7, ds.emnatoms[3], "atoms of fo");
    // vac lists no element pairs.
    EXPECT_EQ(ds.emnox[6], 0);

    const tdrecord& fo = tdof("fo");
    // Index 0 is unused. Field 11 is expected as minus field 10 over field 9 (-4.2/1271 ≈
    // -0.003305), the same rule that per's K'' follows below; with a K0 of 0, as for aqSi, it is 0
    // instead.
    const real expectfo[32] = {0,      -2170.123, 0.09512, 4.366, 0.2331, 0.0014, -1123.4, -1.892, 0.0000285, 1271,
                               4.2,    -4.2L / 1271, 531,   0,     0,      -1,     -1,      0,      0,         0,
                               0,      0,         0,       0,     0,      1,      0,       0,      0,         0,
                               0,      0};
    for (int f = 1; f <= 31; ++f) expectclose(expectfo[f], fo.field(f), ("fo field " + std::to_string(f)).c_str());

    const tdrecord& q = tdof("q");
    expectclose(525, q.theta, "q theta");
    expectclose(847, q.tlandau, "q tlandau");
    expectclose(0.00495, q.smax, "q smax");
    expectclose(0.1188, q.vmax, "q vmax");
    expectclose(1, q.code, "q code");

    const tdrecord& liq = tdof("foL");
    // A liquid entry gets no theta.
    expectclose(0, liq.theta, "foL theta");
    expectclose(-0.007, liq.dkdt, "foL dkdt");
    expectclose(0, liq.code, "foL code");

    const tdrecord& sp = tdof("sp");
    const real bw[6] = {8, 0, 1.2, 0, 2, 0.25};
    // The six Bragg-Williams numbers of sp sit in fields 20 to 25.
    for (int f = 0; f < 6; ++f) expectclose(bw[f], sp.field(20 + f), "sp Bragg-Williams");
    expectclose(586, sp.theta, "sp theta");
    expectclose(2, sp.code, "sp code");

    const tdrecord& aq = tdof("aqSi");
    // aqfactor is the first value less 298.15 times the second: 2.5 − 0.29815 = 2.20185.
    expectclose(2.5L - 298.15L * 0.001L, aq.aqfactor, "aqSi aqfactor");
    expectclose(0, aq.k0pp, "aqSi k0pp with K0 = 0");
    expectclose(338, aq.theta, "aqSi theta");
    expectclose(8, aq.code, "aqSi code");

    // An entry with no element pairs still gets a theta, here 10.
    expectclose(10, tdof("vac").theta, "theta with no atoms");

    // Covariances enter as written, both ways round.
    const int ifo = findem("fo"), iq = findem("q");
    // The file gives only the upper triangle, and covat returns the same value in either order.
    expectaswritten("12.3456", ws.covat(ifo, iq));
    expectaswritten("12.3456", ws.covat(iq, ifo));
    expectaswritten("0.5210", ws.covat(ifo, ifo));
    expectaswritten("-0.2500", ws.covat(findem("sp"), ifo));
    // Step 3 leaves the dataset file closed.
    EXPECT_FALSE(ds.dsfile.isopen);
}

// Reads a layout-7 file whose entries carry codes 3, 4 and 5, and checks that the fields those
// codes bring in are taken from the file.
TEST_F(DatasetReader, Layout7EinsteinEntries) {
    folder.writefile("zt-ds7e.txt", fixture("zt-ds7e.txt"));
    consolecapture console;
    readall("7e", {"per", "en", "ky", "alm"});
    EXPECT_EQ(ds.dsmode, 7);
    EXPECT_TRUE(ds.spswitch);

    const tdrecord& alm = tdof("alm");
    // In this layout theta is read from the file instead of being derived, and for code 3 the
    // heat-capacity terms cpc and cpd come out 0.
    expectclose(331, alm.theta, "alm theta as read");
    expectclose(0, alm.cpc, "alm cpc");
    expectclose(0, alm.cpd, "alm cpd");
    // K'' is taken as written here; the malformed-file case that changes this value to -0.00200
    // ends the run, so the reader checks the value it reads.
    expectclose(-0.00157, alm.k0pp, "alm K'' as read");
    expectclose(3, alm.code, "alm code");
    expectclose(-1, alm.smax, "alm smax");

    const tdrecord& ky = tdof("ky");
    expectclose(520, ky.theta, "ky theta");
    expectclose(900, ky.tlandau, "ky tlandau");
    expectclose(4, ky.code, "ky code");

    const tdrecord& en = tdof("en");
    expectclose(612, en.theta, "en theta");
    expectclose(4, en.bwdh, "en bwdh");
    expectclose(1, en.bwn, "en bwn");
    expectclose(5, en.code, "en code");

    // A plain code in layout 7 is read as in layout 6.
    const tdrecord& per = tdof("per");
    expectclose(-0.2992, per.cpd, "per cpd");
    // Here K'' is derived from K'/K0: −3.95/1616 ≈ −0.002444.
    expectclose(-3.95L / 1616, per.k0pp, "per K''");
    expectclose(0, per.code, "per code");
    expectaswritten("0.5", ws.covat(findem("alm"), findem("ky")));
}

// Layout 5 and the oldest layout need more than 50 entries: fillers follow the
// entries under test.
std::string filler5(int i) {
    std::string n = std::to_string(i);
    return "f" + n + "   1   1   1.0000 10   2.0000  0\n       -900.000   0.04000   2.2000\n"
           "    0.1000  0.0000000  0.0  0.0000\n  0.0000100  700.00  4.00  -0.00570    0\n";
}

// Builds a layout-5 file of ntp entries. It has a header line with the count, a blank line, the
// layout number 5, the five entries under test, fillers f6 to f<ntp>, a check value, and the upper
// triangle of covariances. Only (1, 3), that is wo with aqCa, is nonzero in that triangle; the
// title comes last.
std::string layout5(int ntp) {
    std::string s = std::to_string(ntp) + "    don't fiddle with the numbers: you'll BREAK the dataset...\n  \n5\n";
    s += "wo   1   7   1.0000  1   1.0000 10   3.0000  0\n       -1634.100   0.08250   3.9930\n"
         "    0.1593   0.0000000   -967.3   -1.0754\n"
         "  0.0000254   795.00   4.10  -0.00520    1   1200   0.00300   0.0200\n";
    s += "woL  1   7   1.0000  1   1.0000 10   3.0000  0\n       -1600.000   0.09000   4.1000\n"
         "    0.1700   0.0000000      0.0    0.0000\n"
         "  0.0000300   600.00   5.00  -0.00830  -0.00400    0\n";
    s += "aqCa 1  7   1.0000 10   1.0000  0\n        -543.000  -0.05600  -1.8000\n"
         "    0.0000   0.0020000      0.0    0.0000\n"
         "  0.0000000     0.00   0.00   0.00000   -1   1.5000\n";
    s += "vv   1  10   1.0000  0\n         -10.000   0.01000   0.0000\n"
         "    0.0100   0.0000000      0.0    0.0000\n"
         "  0.0000000     0.00   0.00   0.00000    0\n";
    s += "bw   2   5   1.0000  3   2.0000 10   4.0000  0\n       -2300.000   0.08000   3.9700\n"
         "    0.2229   0.0061000  -1686.0   -1.5510\n"
         "  0.0000190  1922.00   4.04  -0.00210    2   3.00  0.0100  1.50  0.0000  1  1.00\n";
    for (int i = 6; i <= ntp; ++i) s += filler5(i);
    s += "\n  0.0000\n";
    for (int i = 1; i <= ntp; ++i) {
        // Row i lists columns i to ntp, so the file holds ntp(ntp+1)/2 covariances: for ntp = 53
        // that is 1431.
        for (int j = i; j <= ntp; ++j) s += (i == 1 && j == 3) ? " 0.3333" : " 0";
        s += "\n";
    }
    s += "\nzt-ds5x.txt produced at 5/5/2015 at 15:55 (sigfit =  0.900)\n";
    return s;
}

// Layout 5 has no code column of its own; each entry's code follows from what trails its last
// line, as the checks show.
TEST_F(DatasetReader, Layout5DerivesCodesFromExtras) {
    folder.writefile("zt-ds5x.txt", layout5(53));
    consolecapture console;
    readall("5x", {"bw", "wo", "woL", "aqCa", "vv", "f53"});
    EXPECT_EQ(ds.dsmode, 5);
    // Layout 5 clears spswitch, unlike layouts 6 and 7.
    EXPECT_FALSE(ds.spswitch);
    EXPECT_EQ(ds.ntp, 53);
    EXPECT_EQ(ds.dsnames[53], "f53");
    // The stored title stops before the "(sigfit" part of its line.
    EXPECT_EQ(ds.dstitle, "zt-ds5x.txt produced at 5/5/2015 at 15:55");

    const tdrecord& wo = tdof("wo");
    expectclose(-0.0052, wo.k0pp, "wo K'' as read");
    // wo's trailing "1 1200 0.00300 0.0200" gives a transition temperature of 1200 and code 1;
    // theta is not in the file but comes out as 464.
    expectclose(464, wo.theta, "wo theta");
    expectclose(1200, wo.tlandau, "wo tlandau");
    expectclose(1, wo.code, "wo code");
    const tdrecord& liq = tdof("woL");
    expectclose(-0.004, liq.dkdt, "woL dkdt");
    expectclose(0, liq.theta, "woL theta");
    // The extra number after K'' on woL's line (-0.00400) is read as dkdt, and the entry gets code
    // 7.
    expectclose(7, liq.code, "woL code");
    const tdrecord& aq = tdof("aqCa");
    expectclose(1.5L - 298.15L * 0.002L, aq.aqfactor, "aqCa aqfactor");
    expectclose(8, aq.code, "aqCa code");
    // vv's volume is written as 0.0000, and it gets code 6.
    expectclose(6, tdof("vv").code, "code with no volume");
    const tdrecord& b = tdof("bw");
    expectclose(1.5, b.bww, "bw w");
    expectclose(2, b.code, "bw code");
    expectclose(-900, tdof("f53").H, "last entry H");
    expectaswritten("0.3333", ws.covat(findem("wo"), findem("aqCa")));
}

// Builds a file in the oldest layout: a count of 190 and no layout-number line. Each entry has two
// lines, and its composition and first values share a line. qz carries a trailing 1 with three
// more numbers, and every entry is given two numbers between its volume terms and K0.
std::string oldest() {
    std::string s = "190    don't fiddle with the numbers: you'll BREAK the dataset...\n\n";
    s += "an   1   7   1.0000  3   2.0000  1   2.0000 10   8.0000  0  -4234.000   0.20000  10.0790\n"
         "  0.3700  0.0000  -4000.0  -1.0000  0.0000100  0.0000200  930.00  4.00  -0.00500  0\n";
    s += "anL  1   7   1.0000  3   2.0000  1   2.0000 10   8.0000  0  -4200.000   0.30000  10.8000\n"
         "  0.4000  0.0000      0.0   0.0000  0.0000300  0.0000000  500.00  6.00  -0.01000  0\n";
    s += "qz   1   1   1.0000 10   2.0000  0   -910.000   0.04150   2.2700\n"
         "  0.1100  0.0000  -1000.0  -0.5000  0.0000050  0.0000000  750.00  4.00  -0.00200  1  848  0.00450  0.1200\n";
    for (int i = 4; i <= 190; ++i) {
        s += "g" + std::to_string(i) + "  1   1   1.0000 10   2.0000  0   -900.000   0.04000   2.2000\n"
             "  0.1000  0.0000  0.0  0.0000  0.0000100  0.0000200  700.00  4.00  -0.00500  0\n";
    }
    s += "\n  0.0000\n";
    for (int i = 1; i <= 190; ++i) {
        for (int j = i; j <= 190; ++j) s += (i == 1 && j == 3) ? " 2.5" : " 0";
        s += "\n";
    }
    s += "\nzt-ds5old.txt produced at 1 Jan 1990 12:00:00 (sigfit =  0.900)\n";
    return s;
}

TEST_F(DatasetReader, OldestLayoutShiftsTheBulkModulusFields) {
    folder.writefile("zt-ds5old.txt", oldest());
    consolecapture console;
    readall("5old", {"qz", "anL", "an", "g190"});
    // The oldest layout is marked by dsmode −1 and by oldds.
    EXPECT_EQ(ds.dsmode, -1);
    EXPECT_TRUE(ds.oldds);
    EXPECT_EQ(ds.dsnames[190], "g190");
    // In this layout the title keeps only its first 38 characters.
    EXPECT_EQ(ds.dstitle, "zt-ds5old.txt produced at 1 Jan 1990 1");

    const tdrecord& an = tdof("an");
    // The two numbers 0.00001 and 0.00002 fill fields 8 and 9, and field 10 is left 0, so 930, 4
    // and −0.005 land in fields 11 to 13, where layout 6 puts K0, K' and K'' in fields 9 to 11.
    const real expectan[14] = {0, -4234, 0.2, 10.079, 0.37, 0, -4000, -1, 0.00001, 0.00002, 0, 930, 4, -0.005};
    for (int f = 1; f <= 13; ++f) expectclose(expectan[f], an.field(f), ("an field " + std::to_string(f)).c_str());
    expectclose(0, an.code, "an code");
    expectclose(7, tdof("anL").code, "anL code");
    const tdrecord& qz = tdof("qz");
    expectclose(848, qz.tlandau, "qz tlandau");
    expectclose(1, qz.code, "qz code");
    expectclose(-900, tdof("g190").H, "last entry H");
    // 2.5 is exact in binary, so the covariance is compared bit for bit.
    EXPECT_EQ(ws.covat(findem("an"), findem("qz")), 2.5L);
    // The compositions as read feed the composition matrix: CaO, Al2O3, SiO2 balance.
    EXPECT_EQ(ds.emnox[findem("an")], 4);
}

// Each malformed file ends the run with its own report.
struct fatalcase {
    const char* label;
    std::string file;     // written under this name...
    std::string content;  // ...with this content ("" writes nothing)
    const char* suffix;
    int steps;            // 1: header; 2: then compositions; 3: then properties
    int calcmode;
    const char* report;   // "routine : message"
    // Names that are not in the file (such as "zz") are allowed here, because step 2 is what
    // rejects them.
    std::vector<str22> names = {"fo", "q"};  // the working set of steps 2 and 3
};

// Replaces only the first occurrence. Text that is not found records a failure and returns the
// input unchanged, so a stale edit shows up as a failure instead of passing silently.
std::string edited(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    if (at == std::string::npos) {
        ADD_FAILURE() << "fixture lacks " << from;
        return text;
    }
    return text.replace(at, from.size(), to);
}

// Lines longer than 255 characters are read whole: the words of line 1 and a number of
// a block past that column are taken as written.
TEST_F(DatasetReader, LongLinesAreReadWhole) {
    // Padding of 250 spaces pushes the later words of the line past column 255.
    const std::string pad(250, ' ');
    std::string text = edited(fixture("zt-ds62t.txt"), "don't fiddle with", "don't" + pad + "fiddle with");
    // H is also changed (to −2170.125), so the check below can only pass if the number beyond the
    // column was read.
    text = edited(text, "    0  -2170.123", "    0" + pad + "-2170.125");
    folder.writefile("zt-ds62t.txt", text);
    consolecapture console;
    // −1 means readall returned without ending the run.
    ASSERT_EQ(exitcodeof([] { readall("62t", {"fo", "q"}); }), -1) << console.output();
    EXPECT_EQ(tdof("fo").H, -2170.125L);
}

TEST_F(DatasetReader, MalformedFilesEndTheRun) {
    const std::string six = fixture("zt-ds62t.txt");
    const std::string seven = fixture("zt-ds7e.txt");
    const std::string old4 = "190  don't fiddle with the numbers: you'll BREAK the dataset...\n\nab 1 1 1.0 0 -1.0 0.1 1.0\n";
    const std::string head = "6  7    don't";
    const std::string foline = "fo     olivine   1   5   2.0000  1   1.0000 10   4.0000  0 tt";
    // Each step count stops the run right after the step that should fail, so a report from a
    // later step cannot satisfy the check.
    const fatalcase cases[] = {
        {"generation 8", "zt-ds8a.txt", six, "8a", 1, 1, "setuptextread : bad dsfile name"},
        {"empty suffix", "zt-ds.txt", six, "", 1, 1, "setuptextread : bad dsfile name"},
        {"nine words", "zt-ds62t.txt", edited(six, "BREAK the dataset...", "BREAK"), "62t", 1, 1,
         "setuptextread : first line of dsfile incorrectly formed 0"},
        {"word 1 not a number", "zt-ds62t.txt", edited(six, head, "six  7    don't"), "62t", 1, 1,
         "setuptextread : first line of dsfile incorrectly formed 1"},
        {"old layout without don't", "zt-ds62t.txt", edited(six, head, "60  7    don't"), "62t", 1, 1,
         "setuptextread : first line of dsfile incorrectly formed 2a"},
        {"layout 4", "zt-ds62t.txt", edited(six, head, "4  7    don't"), "62t", 1, 1, "setuptextread : dsmode <> 6 or 7??"},
        {"count not a number", "zt-ds62t.txt", edited(six, head, "6  x    don't"), "62t", 1, 1,
         "setuptextread : first line of dsfile incorrectly formed 4"},
        {"new layout without don't", "zt-ds62t.txt", edited(six, head, "6  7    dont"), "62t", 1, 1,
         "setuptextread : first line of dsfile incorrectly formed 2b"},
        {"321 entries", "zt-ds62t.txt", edited(six, head, "6  321    don't"), "62t", 1, 1,
         "setuptextread : too many end-members (at most 320 dataset entries)"},
        {"line 2 not blank", "zt-ds62t.txt", edited(six, "...\n  \n", "...\nx\n"), "62t", 1, 1,
         "readthermo : expecting a blank line"},
        {"line 3 blank", "zt-ds62t.txt", edited(six, "  \nfo ", "  \n\nfo "), "62t", 1, 1,
         "readthermo : not expecting blank line"},
        {"oldest, short line 4", "zt-ds5o.txt", old4 + "1 2 3 4 5 6 7 8 9\n", "5o", 1, 1,
         "readthermo : insufficient info on 2nd line"},
        {"oldest in the refinement", "zt-ds5o.txt", old4 + "1 2 3 4 5 6 7 8 9 0\n", "5o", 1, 4,
         "thermo read : old fitset not implemented"},
        {"unreadable covariance", "zt-ds62t.txt", edited(six, "12.3456", "12.34z6"), "62t", 1, 1,
         "readthermo : cannot read covariance of fo and q: got 12.34z6"},
        {"no title", "zt-ds62t.txt", edited(six, "\nzt-ds62t.txt produced at 3/3/2021 at 10:22 (sigfit =  1.234)\n", ""),
         "62t", 1, 1, "readthermo : dataset file ends early, reading the title"},
        {"name not in dataset", "zt-ds62t.txt", six, "62t", 2, 1, "makep : stuff up : unrecognised name : zz", {"fo", "zz"}},
        {"element 27", "zt-ds62t.txt", edited(six, foline, "fo  olivine 1  5 2.0  1 1.0 27 4.0  0"), "62t", 2, 1,
         "readthermo : element index 27 outside 1 to 26 in the composition of fo"},
        {"element -1", "zt-ds62t.txt", edited(six, foline, "fo  olivine 1  5 2.0  -1 1.0  0"), "62t", 2, 1,
         "readthermo : element index -1 outside 1 to 26 in the composition of fo"},
        {"nine pairs", "zt-ds62t.txt",
         edited(six, foline, "fo  olivine 1  1 1 2 1 3 1 4 1 5 1 6 1 7 1 8 1 9 1 0"), "62t", 2, 1,
         "readthermo : more than 8 composition pairs for fo"},
        {"two oxygen pairs", "zt-ds62t.txt", edited(six, foline, "fo  olivine 1  5 2.0  1 1.0 10 2.0 10 2.0  0"),
         "62t", 2, 1, "readthermo : two oxygen pairs in the composition of fo"},
        {"repeated element", "zt-ds62t.txt", edited(six, foline, "fo  olivine 1  5 1.0  5 1.0  1 1.0 10 4.0  0"),
         "62t", 2, 1, "readthermo : element 5 given twice in the composition of fo"},
        {"unreadable nsite", "zt-ds62t.txt", edited(six, foline, "fo  olivine x  5 2.0  1 1.0 10 4.0  0"), "62t", 2, 1,
         "getinteger : expecting an integer (1); got: x - nsite of fo"},
        {"element index beyond 16 bits", "zt-ds62t.txt", edited(six, foline, "fo  olivine 1  5 2.0  99999 1.0  0"), "62t",
         2, 1, "getinteger : expecting an integer (2); got: 99999 - ell 1 of fo"},
        {"no terminating 0", "zt-ds62t.txt", edited(six, foline, "fo  olivine 1  5 2.0  1 1.0 10 4.0"), "62t", 2, 1,
         "getinteger : expecting an integer (1); got:  - ell 1 of fo"},
        {"unreadable amount", "zt-ds62t.txt", edited(six, foline, "fo  olivine 1  5 two  1 1.0 10 4.0  0"), "62t", 2, 1,
         "reading : expecting a single (1); got: two - oxno of fo"},
        {"unreadable S", "zt-ds62t.txt", edited(six, "0.09512", "0.0951x"), "62t", 3, 1,
         "texthermoread : cannot read S of fo: got 0.0951x"},
        {"unreadable code", "zt-ds62t.txt", edited(six, "    0  -2170.123", "    z  -2170.123"), "62t", 3, 1,
         "texthermoread : cannot read code of fo: got z"},
        {"K'' not regular", "zt-ds7e.txt", edited(seven, "2.98  -0.00157", "2.98  -0.00200"), "7e", 3, 1,
         "texthermoread : k0pp not regularised?", {"alm"}},
        {"Einstein K0 of 0", "zt-ds7e.txt", edited(seven, "1900.00     2.98  -0.00157", "0.00     0.00  0.0"), "7e", 3, 1,
         "texthermoread : k0pp not regularised?", {"alm"}},
        {"Einstein liquid", "zt-ds7e.txt", edited(seven, "alm    garnet", "almL   garnet"), "7e", 3, 1,
         "texthermoread : liquid almL cannot have an Einstein-layout code", {"almL"}},
    };
    for (const fatalcase& c : cases) {
        SCOPED_TRACE(c.label);
        // The fixture's SetUp runs once for the whole loop, so each case clears the thermo state
        // itself.
        resetthermo();
        // The mode matters to at least one case: the oldest layout with mode 4 gives the "old
        // fitset not implemented" report.
        run.calcmode = c.calcmode;
        // Each case gets a fresh folder, so a file written by an earlier case cannot be found
        // under another case's suffix.
        tempfolder caseFolder;
        caseFolder.writefile(c.file, c.content);
        consolecapture console;
        prefs.dssuffix = c.suffix;
        const int code = exitcodeof([&] {
            readthermo(1);
            if (c.steps >= 2) {
                // The working set is filled directly into ws.emname from 1, with ws.nem counting
                // the names.
                ws.nem = 0;
                for (const str22& n : c.names) ws.emname[static_cast<size_t>(++ws.nem)] = n;
                readthermo(2);
            }
            if (c.steps >= 3) readthermo(3);
        });
        // Every malformed file must end the run with code 1 and its own report, not just any
        // failure.
        EXPECT_EQ(code, 1);
        EXPECT_NE(console.output().find("-- run bombed in " + std::string(c.report) + "\n"), std::string::npos)
            << console.output();
    }
}

// The refinement writes the covariances of loose enthalpies with all the digits the fit
// holds of them, up to 1e16 kJ^2 and beyond; the variance of a reaction among them is a
// difference of nearly equal entries, and single precision keeps none of it.
TEST_F(DatasetReader, LooseCovariancesKeepEveryWrittenDigit) {
    // Replaces the fixture's fo–fo, fo–q, q–q and fo–foL covariances with values of up to 14
    // significant digits, and checks that each one is kept.
    std::string text = fixture("zt-ds62t.txt");
    text = edited(text, " 0.5210 12.3456", " 1.20909268283e+16 1.20909268282e+16");
    text = edited(text, "3.0000  0.1600", "3.0000 1.2090926828305e+16");
    text = edited(text, "0.0100 -0.2500", "19345482.925 -38690965.851");
    folder.writefile("zt-ds62t.txt", text);
    consolecapture console;
    readall("62t", {"fo", "q", "foL"});
    const int fo = findem("fo"), q = findem("q"), liq = findem("foL");
    expectaswritten("1.20909268283e+16", ws.covat(fo, fo));
    expectaswritten("1.20909268282e+16", ws.covat(fo, q));
    expectaswritten("1.2090926828305e+16", ws.covat(q, q));
    expectaswritten("19345482.925", ws.covat(fo, liq));
    // var(fo - q) from the written digits: 12090926828300000 + 12090926828305000 - 2 x
    // 12090926828200000 kJ^2.
    const real var = ws.covat(fo, fo) + ws.covat(q, q) - 2 * ws.covat(fo, q);
    EXPECT_EQ(var, 205000.0L);
    // What each entry's text leaves open: half a unit of its last digit.
    EXPECT_EQ(ds.covroundingat(1, 1), 5e4L);
    EXPECT_EQ(ds.covroundingat(2, 2), 500.0L);
    EXPECT_EQ(ds.covroundingat(2, 1), 5e4L);
    EXPECT_NEAR(static_cast<double>(ds.covroundingat(1, 3)), 5e-4, 1e-19);
    // sp was not read.
    EXPECT_TRUE(ds.covread[1] && ds.covread[2] && ds.covread[3]);
    EXPECT_FALSE(ds.covread[4]);
}

// Half a unit of the last written digit, taking the exponent into account: "12090926828.3" gives
// 0.05, "1e5" gives 5e4 and "0.00" gives 5e-3, while a bare "0" or "-0" counts as written to four
// decimals.
TEST(CovarianceRounding, HalfAUnitOfTheLastWrittenDigit) {
    const struct {
        const char* text;
        double rounding;
    } cases[] = {
        {"0.3800", 5e-5},          {"-0.2500", 5e-5},          {"19345482.925", 5e-4},  {"12090926828.3", 0.05},
        {"163637", 0.5},           {"1.20909268283e+16", 5e4}, {"-2.4181853657e+16", 5e5}, {"2.5E-3", 5e-5},
        {"1e5", 5e4},              {"0e+5", 5e4},              {"0.0000", 5e-5},        {"0.00", 5e-3},
        // the refinement's text for a covariance below half a unit of the fourth decimal
        {"0", 5e-5},               {"-0", 5e-5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The results are compared to within 1e-15 of the expected rounding.
        EXPECT_NEAR(static_cast<double>(covariancerounding(c.text)), c.rounding, c.rounding * 1e-15);
    }
}

// Reads the fixture once, then rewrites some of its numbers in other forms (long zero padding,
// exponents, leading '+', values run together) and expects exactly the same values.
TEST_F(DatasetReader, NumbersInEveryOrdinaryFormAndRunTogetherReadAsWritten) {
    const std::string six = fixture("zt-ds62t.txt");
    const std::initializer_list<const char*> names = {"fo", "q", "sp"};
    consolecapture console;
    folder.writefile("zt-ds62t.txt", six);
    readall("62t", names);
    // The records are copies, because the resetthermo call before the second read clears ws.
    const tdrecord fo = tdof("fo"), sp = tdof("sp");
    const real cov = ws.covat(findem("fo"), findem("q"));

    // Words of any length: every digit counts.
    std::string text = edited(six, "    0  -2170.123   0.09512   4.3660",
                              "   +0000000000000000000000000  -2.17012300000000000000000E+03   9.512e-2   +4.3660");
    // The fixed widths of a writer run negative values into the value before them.
    text = edited(text, "8.00  0.0000  1.20  0.0000", "8.00-0.0100  1.20-2.5E-3");
    // The covariance in exponent form must give the same bits as "12.3456".
    text = edited(text, "12.3456", "1.23456e+1");
    resetthermo();
    folder.writefile("zt-ds62t.txt", text);
    readall("62t", names);
    // Compared bit for bit: every written form of the same number must read to the same value.
    for (int f = 1; f <= 31; ++f) EXPECT_EQ(tdof("fo").field(f), fo.field(f)) << "fo field " << f;
    // "8.00-0.0100" is read as the two numbers 8.00 and −0.0100, and "1.20-2.5E-3" as 1.20 and
    // −0.0025.
    const real bw[6] = {8, -0.01L, 1.2L, -0.0025L, 2, 0.25L};
    for (int f = 0; f < 6; ++f) expectclose(bw[f], tdof("sp").field(20 + f), "sp Bragg-Williams");
    EXPECT_EQ(tdof("sp").H, sp.H);
    EXPECT_EQ(ws.covat(findem("fo"), findem("q")), cov);
}

// Words that start like numbers but are not wholly numbers must end the run, and the report must
// name the field and the word as written.
TEST_F(DatasetReader, WordsThatAreNotWhollyNumbersEndTheRunNamingTheField) {
    const std::string six = fixture("zt-ds62t.txt");
    const struct {
        const char* from;
        const char* to;
        const char* report;
    } cases[] = {
        {"0.09512", "e5", "texthermoread : cannot read S of fo: got e5"},
        {"-2170.123", "1e", "texthermoread : cannot read H of fo: got 1e"},
        {"4.3660", "4.3660-", "texthermoread : cannot read V of fo: got 4.3660-"},
        {"-1123.4", "1e5-", "texthermoread : cannot read cpc of fo: got 1e5-"},
        {" -0.1562", " .", "readthermo : cannot read the check value before the covariances: got ."},
        {"12.3456", "12.3456e+", "readthermo : cannot read covariance of fo and q: got 12.3456e+"},
        // whole numbers too: no digit, no number (not a code of 0 or 1)
        {"    0  -2170.123", "    .  -2170.123", "texthermoread : cannot read code of fo: got ."},
        {"    0  -2170.123", "    1e  -2170.123", "texthermoread : cannot read code of fo: got 1e"},
        {"    0  -2170.123", "    +e5  -2170.123", "texthermoread : cannot read code of fo: got +e5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to);
        resetthermo();
        folder.writefile("zt-ds62t.txt", edited(six, c.from, c.to));
        consolecapture console;
        // Only fo is in the working set, so every report names fo or a covariance with q.
        EXPECT_EQ(exitcodeof([] { readall("62t", {"fo"}); }), 1);
        EXPECT_NE(console.output().find("-- run bombed in " + std::string(c.report) + "\n"), std::string::npos)
            << console.output();
    }
}

// With no file for the suffix, the locate message and the "datafile needed" report come, and the
// name check never reports "bad dsfile name".
TEST_F(DatasetReader, MissingFileIsReportedBeforeItsName) {
    consolecapture console;
    prefs.dssuffix = "9zz";
    EXPECT_EQ(exitcodeof([] { readthermo(1); }), 1);
    const std::string out = console.output();
    EXPECT_NE(out.find("cannot locate file \"zt-ds9zz.txt\""), std::string::npos) << out;
    EXPECT_NE(out.find("-- run bombed in promptdatafile : datafile needed"), std::string::npos) << out;
    EXPECT_EQ(out.find("bad dsfile name"), std::string::npos) << out;
}

// findindataset trims the name it is given and each dataset name, searches only entries 1 to
// ds.ntp, and takes the first match.
TEST(FindInDataset, TrimsAndTakesTheFirstMatch) {
    resetthermo();
    ds.ntp = 3;
    ds.dsnames[1] = "q";
    // " ab " at position 2 trims to "ab", so it wins over the exact "ab" at position 3.
    ds.dsnames[2] = " ab ";
    ds.dsnames[3] = "ab";
    // Position 4 is beyond ds.ntp, so "beyond" is never searched.
    ds.dsnames[4] = "beyond";
    int16_t i = -1;
    EXPECT_TRUE(findindataset("ab", i));
    EXPECT_EQ(i, 2);
    EXPECT_TRUE(findindataset("  q", i));
    EXPECT_EQ(i, 1);
    EXPECT_FALSE(findindataset("beyond", i));
    // A failed search sets the index to 0.
    EXPECT_EQ(i, 0);
}

}  // namespace
}  // namespace zt
