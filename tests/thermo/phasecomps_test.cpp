/*
 * Tests makeemc, which rebuilds the component matrix from the end-members the phases actually use,
 * and countcomp, which weighs each phase end-member by its bulk atoms or oxides. Each test starts
 * from the fixture's working set and phases, edits them, and calls makeemc before countcomp,
 * because countcomp reads the component rows and divisors that makeemc leaves behind. Fatal cases
 * run the call under exitcodeof with the console captured, then match the "run bombed" line it
 * prints.
 */
#include "thermo/phasecomps.h"

#include <gtest/gtest.h>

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

// One constituent of a made end-member: a working end-member name and its integer coefficient.
struct madeterm {
    const char* name;
    int16_t coef;
};

// Fills a made end-member's recipe, the sum of coefficient times constituent over divisor. The
// arrays are 1-based, so term k goes to slot k + 1.
template <typename rec>
void setmake(rec& em, int16_t divisor, std::vector<madeterm> terms) {
    em.nmake = static_cast<int16_t>(terms.size());
    em.makedivisor = divisor;
    for (size_t k = 0; k < terms.size(); ++k) {
        em.makeemname[k + 1] = terms[k].name;
        em.makecoef[k + 1] = terms[k].coef;
    }
}

// Dataset end-members a, b and x over SiO2, MgO, CaO and FeO; one solution phase of
// a, 2a - b and (a + b)/2, and a single-end-member phase of a again.
class PhaseComps : public ::testing::Test {
protected:
    // The looped tests call this again to restore the state each case edits.
    void SetUp() override {
        resetthermo();
        setworkingnames({"a", "b", "x"});
        const char* names[] = {"", "SiO2", "MgO", "CaO", "FeO"};
        // Rows SiO2, MgO and CaO by columns a, b and x, with row 0 unused. Row 4 (FeO) is set
        // apart so that only x holds it, which leaves a = SiO2 + 2 MgO and b = SiO2 + CaO.
        const int16_t columns[4][3] = {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {0, 1, 0}};
        ws.ncomps = ws.nrcomps = 4;
        for (int r = 1; r <= 4; ++r) {
            ws.compnames[static_cast<size_t>(r)] = names[r];
            ws.compdiv[static_cast<size_t>(r)] = 1;
            // SiO2 counts 3 atoms and each other oxide counts 2.
            ws.compatoms[static_cast<size_t>(r)] = r == 1 ? 3 : 2;
            for (int e = 1; e <= 3; ++e) ws.c[static_cast<size_t>(r)][static_cast<size_t>(e)] = r == 4 ? (e == 3) : columns[r][e - 1];
        }
        // Index 0 is unused in both phase lists, so one phase each needs a size of 2.
        phases.prec1.assign(2, axphase{});
        phases.prec0.assign(2, emphaserec{});
        axphase& ss = phases.prec1[1];
        ss.shortname = "ss";
        ss.nem = 3;
        ss.em[1].name = "a";
        ss.em[2].name = "m1";
        // m1 = 2a - b gives SiO2 1, MgO 4 and CaO -1.
        setmake(ss.em[2], 1, {{"a", 2}, {"b", -1}});
        ss.em[3].name = "m2";
        // m2 = (a + b)/2 gives SiO2 2/2 = 1 and MgO 2/2 = 1, but CaO 1/2, which is not whole.
        setmake(ss.em[3], 2, {{"a", 1}, {"b", 1}});
        phases.prec0[1].name = "pa";
        phases.prec0[1].emname = "a";
        phases.nsolnphases = 1;
        phases.npurephases = 1;
        phases.nphases = 2;
    }
};

TEST_F(PhaseComps, MadeEndMembersAndTheirDivisors) {
    phases.prec1[1].em[1].comp[26] = 9;  // stale entries above the components are cleared
    makeemc();
    EXPECT_EQ(ws.ncomps, 3);  // FeO is held by x alone, which no phase uses
    EXPECT_EQ(ws.nrcomps, 3);
    EXPECT_EQ(ws.ncompsall, 3);
    EXPECT_EQ(ws.ncompsall2, 3);
    EXPECT_EQ(pd.nbulkcomps, 3);
    EXPECT_EQ(ws.compnames[3], "CaO");
    EXPECT_EQ(ws.compnames[4], "");
    // CaO of (a + b)/2 is odd over 2: the row doubles, the made column keeps its sum;
    // in the other rows the made column is divided by 2.
    EXPECT_EQ(ws.compdiv[1], 1);
    EXPECT_EQ(ws.compdiv[2], 1);
    EXPECT_EQ(ws.compdiv[3], 2);
    // Rows for a, m1, m2 and pa. m1's CaO of -1 becomes -2 and m2's CaO sum of 1 stays, both now
    // counted in halves through compdiv[3] = 2.
    const int16_t expected[5][4] = {{0}, {0, 1, 2, 0}, {0, 1, 4, -2}, {0, 1, 1, 1}, {0, 1, 2, 0}};
    // The made columns replace the dataset's, so column e of ws.c must equal the comp of the e-th
    // phase end-member, solutions first and then single-end-member phases.
    const std::array<int16_t, maxcomps + 1>* comps[] = {nullptr, &phases.prec1[1].em[1].comp, &phases.prec1[1].em[2].comp,
                                                        &phases.prec1[1].em[3].comp, &phases.prec0[1].comp};
    for (int e = 1; e <= 4; ++e) {
        for (int r = 1; r <= 3; ++r) {
            EXPECT_EQ((*comps[e])[static_cast<size_t>(r)], expected[e][r]) << "end-member " << e << " row " << r;
            EXPECT_EQ(ws.c[static_cast<size_t>(r)][static_cast<size_t>(e)], expected[e][r]) << "column " << e << " row " << r;
        }
        // Rows from 4 up to maxcomps must be zero, including the stale 9 set in row 26.
        for (int r = 4; r <= maxcomps; ++r) EXPECT_EQ((*comps[e])[static_cast<size_t>(r)], 0);
    }
}

TEST_F(PhaseComps, EvenSumsLeaveTheRowAlone) {
    // m2 = (a + 2b)/2 has a CaO sum of 2, which divides by 2 to 1 and leaves the CaO row at
    // divisor 1.
    setmake(phases.prec1[1].em[3], 2, {{"a", 1}, {"b", 2}});  // CaO 2: even
    makeemc();
    EXPECT_EQ(ws.compdiv[3], 1);
    EXPECT_EQ(phases.prec1[1].em[3].comp[3], 1);
    EXPECT_EQ(phases.prec1[1].em[2].comp[3], -1);
}

TEST_F(PhaseComps, MissingNamesAndOverflowEndTheRun) {
    struct {
        const char* label;
        void (*edit)();
        const char* report;
    } cases[] = {
        {"plain solution end-member", [] { phases.prec1[1].em[1].name = "zz"; }, "make emc : zz not found 1"},
        {"solution constituent", [] { phases.prec1[1].em[2].makeemname[2] = "zz"; }, "make emc : zz not found 2"},
        {"plain phase", [] { phases.prec0[1].emname = "zz"; }, "make emc : zz not found 3"},
        {"phase constituent", [] { setmake(phases.prec0[1], 1, {{"zz", 1}}); }, "make emc : zz not found 4"},
        {"16 bits", [] { setmake(phases.prec1[1].em[2], 1, {{"a", 20000}}); },
         "make emc : amount of MgO in m1 does not fit in 16 bits"},
    };
    // SetUp restores the fixture before each edit. In the 16-bit case, 20000 a gives MgO 40000,
    // above the int16 limit of 32767.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        SetUp();
        c.edit();
        consolecapture console;
        // makeemc must end the run with exit code 1 rather than return.
        EXPECT_EQ(exitcodeof([] { makeemc(); }), 1);
        EXPECT_NE(console.output().find("-- run bombed in " + std::string(c.report) + "\n"), std::string::npos)
            << console.output();
    }
}

// 400 phase end-members at most; every name is looked up before any is counted.
TEST_F(PhaseComps, AtMost400PhaseEndMembers) {
    struct {
        const char* label;
        int nsoln;       // solution phases of 15 end-members "a"...
        int lastnem;     // ...the last one with this many
        int npure;       // then single-end-member phases of "a"
        bool lastbad;    // the last end-member is not in the working set
        const char* report;
    } cases[] = {
        {"solution end-member 401", 27, 11, 0, false, "make emc : too many end-members1 (at most 400 end-members)"},
        {"single-end-member phase 401", 27, 10, 1, false, "make emc : too many end-members2 (at most 400 end-members)"},
        {"missing name beyond 400", 28, 15, 0, true, "make emc : zz not found 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        SetUp();
        // Sizes the lists to nsoln + 1 and npure + 1 for 1-based indexing, which discards the
        // fixture's ss and pa.
        phases.prec1.assign(static_cast<size_t>(c.nsoln + 1), axphase{});
        phases.prec0.assign(static_cast<size_t>(c.npure + 1), emphaserec{});
        for (int k = 1; k <= c.nsoln; ++k) {
            axphase& ph = phases.prec1[static_cast<size_t>(k)];
            // 26 phases of 15 give 390, so a last phase of 11 reaches 401. A last phase of 10
            // makes 400, and the one single-end-member phase becomes the 401st. 28 full phases
            // give 420.
            ph.nem = static_cast<int16_t>(k == c.nsoln ? c.lastnem : 15);
            for (int j = 1; j <= ph.nem; ++j) ph.em[static_cast<size_t>(j)].name = "a";
        }
        // The bad name sits at 420, beyond the limit, yet the expected report is the missing name,
        // so the lookup of every name must run before the count.
        if (c.lastbad) phases.prec1[static_cast<size_t>(c.nsoln)].em[15].name = "zz";
        for (int i = 1; i <= c.npure; ++i) phases.prec0[static_cast<size_t>(i)].emname = "a";
        phases.nsolnphases = static_cast<int16_t>(c.nsoln);
        phases.npurephases = static_cast<int16_t>(c.npure);
        consolecapture console;
        EXPECT_EQ(exitcodeof([] { makeemc(); }), 1);
        EXPECT_NE(console.output().find("-- run bombed in " + std::string(c.report) + "\n"), std::string::npos)
            << console.output();
    }
}

TEST_F(PhaseComps, CountcompOverTheBulkComponents) {
    makeemc();
    pd.inbulk[3] = false;  // CaO not in the bulk
    countcomp();
    EXPECT_EQ(phases.prec1[1].em[1].bulkatoms, 7);   // 1 SiO2 x 3 + 2 MgO x 2
    EXPECT_EQ(phases.prec1[1].em[2].bulkatoms, 11);  // 1 x 3 + 4 x 2
    EXPECT_EQ(phases.prec0[1].bulkatoms, 7);

    pd.inbulk[3] = true;
    countcomp();
    // m2 holds CaO 1 in a row of divisor 2, so 1/2 times 2 atoms adds 1.
    EXPECT_EQ(phases.prec1[1].em[3].bulkatoms, 3 + 2 + 0.5L * 2);  // SiO2 1, MgO 1, CaO 1/2

    settings.oxidemodes = true;  // oxides per formula unit
    countcomp();
    EXPECT_EQ(phases.prec1[1].em[1].bulkatoms, 3);
    // As oxides, a is 1 + 2 = 3 and m2 is 1 + 1 + 1/2.
    EXPECT_EQ(phases.prec1[1].em[3].bulkatoms, 2.5L);
}

TEST_F(PhaseComps, CountcompWeighsElementComponentsOneAtomEach) {
    makeemc();
    ws.compnames[1] = "Si";
    ws.compnames[2] = "Mg";
    ws.compnames[3] = "Ca";
    // After renaming, each component counts one atom, whatever compatoms holds.
    countcomp();
    EXPECT_EQ(phases.prec1[1].em[1].bulkatoms, 1 + 2);  // 1 Si + 2 Mg
    EXPECT_EQ(phases.prec1[1].em[3].bulkatoms, 1 + 1 + 0.5L);
}

TEST_F(PhaseComps, CountcompRefusals) {
    makeemc();
    struct {
        const char* label;
        void (*edit)();
        const char* report;
    } cases[] = {
        {"no bulk atoms", [] { pd.inbulk[1] = pd.inbulk[2] = pd.inbulk[3] = false; }, "countcomp : sumox <= 0 for a, in ss"},
        {"no bulk atoms, single phase",
         [] {
             pd.inbulk[1] = false;
             // With no solution end-members, pa is the first end-member weighed. Its only
             // component is SiO2, which is out of the bulk, so its sum is 0.
             phases.prec1[1].nem = 0;
             phases.prec0[1].comp.fill(0);
             phases.prec0[1].comp[1] = 1;
         },
         "countcomp : sumox <= 0 for pa"},
        {"sulphur", [] { ws.compnames[2] = "SO2"; }, "countcomp : sulphur verboten"},
        {"unknown component", [] { ws.compnames[2] = "XO"; }, "countcomp : cannot find oxide name"},
        {"sulphur after an unknown component",
         [] {
             // XO comes first, yet the report expected is the sulphur one.
             ws.compnames[1] = "XO";
             ws.compnames[2] = "SO2";
         },
         "countcomp : sulphur verboten"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        channels.outchannels = 1;  // the last report closed it
        // makeemc ran only once for all cases, so this restores the bulk flags, names and
        // end-member count that earlier cases changed.
        pd.inbulk.fill(true);
        ds.oldds = settings.oxidemodes = true;
        ws.compnames[1] = "SiO2";
        ws.compnames[2] = "MgO";
        phases.prec1[1].nem = 3;
        c.edit();
        consolecapture console;
        EXPECT_EQ(exitcodeof([] { countcomp(); }), 1);
        EXPECT_NE(console.output().find("-- run bombed in " + std::string(c.report) + "\n"), std::string::npos)
            << console.output();
    }
}

}  // namespace
}  // namespace zt
