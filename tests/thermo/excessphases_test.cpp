/*
 * Checks inexcess, which takes phases in excess from typed names, a script list or the fluid, and
 * projects the working set from them. Each excess phase removes one component, the other
 * end-members lose multiples of the excess compositions, and the excess phases and their
 * components move to positions after nrems and nrcomps. The fixture's make fills ws and records
 * each amount in before. expectprojected solves for the multiples on its own by Gauss-Jordan
 * elimination and compares the results. run feeds the typed answers; −1 marks a normal return, 1 a
 * bombed run and 0 a killed one.
 */
#include "thermo/excessphases.h"

#include <cmath>
#include <map>
#include <vector>

#include "runtime/textfile.h"
#include "script/setupfixture.h"

namespace zt {
namespace {

// Amounts are whole numbers per component, in the order passed to make, before division by that
// component's divisor.
struct emdef {
    const char* name;
    std::vector<int16_t> amounts;  // per component
};

class ExcessPhases : public SetupTest {
protected:
    void SetUp() override
    {
        SetupTest::SetUp();
        // Arrays are sized one past their maximum, because positions start at 1.
        ws.c.assign(maxcomps + 1, comprow{});
        ws.td.assign(maxems + 1, tdrecord{});
        ws.cov.assign(static_cast<size_t>(maxems + 1) * (maxems + 1), 0);
        resetworkingset();
        // By default no fluid is present, fluid would be in excess, the console is asked for
        // names, and the diagram mode is 0.
        settings.fluidpresent = 0;
        settings.fluidexcess = 1;
        settings.inexcesson = 1;
        settings.diagrammode = 0;
    }
    // A working set of the given components (with divisors) and end-members; each
    // end-member gets its own activity, site count, entropy and covariances to follow.
    void make(const std::vector<std::pair<const char*, int32_t>>& comps, const std::vector<emdef>& ems)
    {
        ws.ncomps = static_cast<int16_t>(comps.size());
        for (size_t j = 1; j <= comps.size(); ++j) {
            ws.compnames[j] = comps[j - 1].first;
            ws.compdiv[j] = comps[j - 1].second;
        }
        ws.nem = static_cast<int16_t>(ems.size());
        for (size_t i = 1; i <= ems.size(); ++i) {
            ws.emname[i] = ems[i - 1].name;
            for (size_t j = 1; j <= comps.size(); ++j) ws.c[j][i] = ems[i - 1].amounts[j - 1];
            // Each end-member gets distinct marks: activity 0.1·i, i sites, entropy i and
            // covariance 100·i + k. After reordering, covariance 403, for example, shows that the
            // entries were originally 4 and 3.
            ws.emact[i] = 0.1L * static_cast<real>(i);
            ws.nsite[i] = static_cast<int16_t>(i);
            ws.td[i].S = static_cast<real>(i);
            for (size_t k = 1; k <= ems.size(); ++k) ws.covat(static_cast<int>(i), static_cast<int>(k)) = static_cast<real>(100 * i + k);
        }
        // Before any projection the reduced counts equal the full counts.
        ws.nrems = ws.nem;
        ws.nrcomps = ws.ncomps;
        findspecialems();
        for (size_t j = 1; j <= comps.size(); ++j) {
            // before holds the divided amounts, keyed by name, so positions can change without
            // losing the reference.
            for (size_t i = 1; i <= ems.size(); ++i) before[ws.compnames[j]][ws.emname[i]] = amount(static_cast<int>(j), static_cast<int>(i));
        }
    }
    // The stored integer divided by the component's divisor, for example 2 over a divisor of 2
    // gives 1.
    static real amount(int j, int i) { return static_cast<real>(ws.c[static_cast<size_t>(j)][static_cast<size_t>(i)]) / ws.compdiv[static_cast<size_t>(j)]; }

    // Independent check: each remaining end-member equals its original composition less
    // multiples of the excess phases, the multiples chosen so that the eliminated
    // components vanish.
    void expectprojected(const std::vector<std::string>& excess, const std::vector<std::string>& eliminated)
    {
        const size_t n = excess.size();
        ASSERT_EQ(n, eliminated.size());
        for (int i = 1; i <= ws.nrems; ++i) {
            const std::string& em = ws.emname[static_cast<size_t>(i)];
            // Solve sum_k lambda_k X[p][e_k] = X[p][i] over the eliminated components p.
            std::vector<std::vector<real>> m(n, std::vector<real>(n + 1));
            for (size_t r = 0; r < n; ++r) {
                for (size_t k = 0; k < n; ++k) m[r][k] = before[eliminated[r]][excess[k]];
                m[r][n] = before[eliminated[r]][em];
            }
            // Gauss-Jordan elimination with partial pivoting leaves m diagonal, so the multiple of
            // excess phase k is m[k][n]/m[k][k].
            for (size_t col = 0; col < n; ++col) {
                size_t piv = col;
                for (size_t r = col; r < n; ++r) {
                    if (std::fabs(m[r][col]) > std::fabs(m[piv][col])) piv = r;
                }
                std::swap(m[col], m[piv]);
                for (size_t r = 0; r < n; ++r) {
                    if (r == col) continue;
                    const real f = m[r][col] / m[col][col];
                    for (size_t c = col; c <= n; ++c) m[r][c] -= f * m[col][c];
                }
            }
            for (int j = 1; j <= ws.nrcomps; ++j) {
                const std::string& comp = ws.compnames[static_cast<size_t>(j)];
                real want = before[comp][em];
                // The expected amount is the original less the multiple of each excess phase's
                // amount of this component.
                for (size_t k = 0; k < n; ++k) want -= m[k][n] / m[k][k] * before[comp][excess[k]];
                EXPECT_NEAR(static_cast<double>(amount(j, i)), static_cast<double>(want), 1e-12) << em << " " << comp;
            }
        }
        // Excess phase k sits at component row nrcomps + k + 1 and end-member column nrems + k +
        // 1, under its own name, with amount 1.
        for (size_t k = 0; k < n; ++k) {
            const int row = ws.nrcomps + static_cast<int>(k) + 1, col = ws.nrems + static_cast<int>(k) + 1;
            EXPECT_EQ(ws.emname[static_cast<size_t>(col)], excess[k]);
            EXPECT_EQ(ws.compnames[static_cast<size_t>(row)], excess[k]);
            EXPECT_EQ(amount(row, col), 1);
        }
    }

    // Maps component name to end-member name to amount before projection.
    std::map<std::string, std::map<std::string, real>> before;
};

TEST_F(ExcessPhases, SingleComponentPhaseRemovesItsRowOnly)
{
    make({{"H2O", 2}, {"SiO2", 1}, {"MgO", 1}},
         {{"fo", {0, 1, 2}}, {"tc", {2, 4, 3}}, {"q", {0, 1, 0}}, {"br", {2, 0, 1}}, {"en", {0, 2, 2}}});
    // q has SiO2 only, so SiO2 is removed while H2O, with its divisor of 2, stays.
    EXPECT_EQ(run(inexcess, "q\n"), -1);
    EXPECT_TRUE(said("\n  fo  tc  q  br  en\n"));
    EXPECT_TRUE(said("in excess: names : "));
    EXPECT_EQ(ws.nexcess, 1);
    EXPECT_EQ(ws.nrems, 4);
    EXPECT_EQ(ws.nrcomps, 2);
    EXPECT_EQ(ws.compnames[1], "H2O");
    EXPECT_EQ(ws.compnames[2], "MgO");
    expectprojected({"q"}, {"SiO2"});
    // Activities, site counts, properties and covariances move with their end-members.
    EXPECT_EQ(ws.emname[3], "br");
    // q leaves position 3, so br moves from 4 to 3 and keeps activity 0.4 and 4 sites. q goes to 5
    // with entropy 3, covat(3, 5) is 100·4 + 3 and covat(5, 1) is 100·3 + 1.
    EXPECT_EQ(ws.emact[3], 0.4L);
    EXPECT_EQ(ws.nsite[3], 4);
    EXPECT_EQ(ws.td[5].S, 3);
    EXPECT_EQ(ws.covat(3, 5), 403);
    EXPECT_EQ(ws.covat(5, 1), 301);
}

TEST_F(ExcessPhases, TwoComponentPhaseIsEliminated)
{
    make({{"H2O", 1}, {"SiO2", 1}, {"MgO", 1}},
         {{"fo", {0, 1, 2}}, {"tc", {1, 4, 3}}, {"q", {0, 1, 0}}, {"br", {1, 0, 1}}, {"en", {0, 2, 2}}});
    // br twice and a closing "*": br is one phase in excess.
    EXPECT_EQ(run(inexcess, "br q br *\n"), -1);
    EXPECT_EQ(ws.nexcess, 2);
    EXPECT_EQ(ws.nrcomps, 1);
    EXPECT_EQ(ws.compnames[1], "MgO");
    expectprojected({"br", "q"}, {"H2O", "SiO2"});
    // tc {1, 4, 3} less one br {1, 0, 1} gives {0, 4, 2}; with 4 q removing SiO2, MgO 2 is left as
    // component 1 of end-member 2.
    EXPECT_EQ(ws.c[1][2], 2);  // tc less one br: MgO 2
}

TEST_F(ExcessPhases, ValuesBeyondSixteenBits)
{
    // The MgO divisor grows to 60000 and a product to 36000.
    make({{"H2O", 1}, {"SiO2", 1}, {"MgO", 300}},
         {{"a", {2000, 1, 180}}, {"b", {50, 3, 100}}, {"c", {0, 2, 7}}, {"w", {200, 0, 3}}});
    // w is projected with the 16-bit limit of the amounts and divisors exceeded along the way.
    EXPECT_EQ(run(inexcess, "w\n"), -1);
    EXPECT_EQ(ws.compdiv[2], 60000);
    expectprojected({"w"}, {"H2O"});

    make({{"H2O", 1}, {"SiO2", 1}, {"MgO", 300}},
         {{"a", {100, 1, 200}}, {"b", {50, 3, 100}}, {"c", {0, 2, 7}}, {"w", {200, 0, 3}}});
    // With a's amounts changed, the projection from w is refused and the run ends.
    EXPECT_EQ(run(inexcess, "w\n"), 1);
    EXPECT_TRUE(said("-- run bombed in in excess : projection from w gives an amount beyond 16 bits"));
}

TEST_F(ExcessPhases, NamesAndRefusals)
{
    make({{"H2O", 1}, {"SiO2", 1}, {"MgO", 1}},
         {{"fo", {0, 1, 2}}, {"q", {0, 1, 0}}, {"coe", {0, 1, 0}}, {"per", {0, 0, 1}}, {"tc", {1, 4, 3}}});
    // An unknown name is asked for again, and the replacement q ends up in the excess position 5.
    EXPECT_EQ(run(inexcess, "qz\nq\n"), -1);
    EXPECT_TRUE(said("qz not recognised : replace with : "));
    EXPECT_EQ(ws.emname[5], "q");

    make({{"H2O", 1}, {"SiO2", 1}, {"MgO", 1}},
         {{"fo", {0, 1, 2}}, {"q", {0, 1, 0}}, {"coe", {0, 1, 0}}, {"per", {0, 0, 1}}, {"tc", {1, 4, 3}}});
    // A second unknown name gives up, and the set is left unprojected.
    EXPECT_EQ(run(inexcess, "zz\nyy\n"), -1);
    EXPECT_TRUE(said("forget it!  (name still unrecognised)"));
    EXPECT_EQ(ws.nexcess, 0);
    EXPECT_EQ(ws.nrems, 5);

    // q and coe have the same composition, so the two cannot remove two components.
    EXPECT_EQ(run(inexcess, "q coe\n"), 1);
    EXPECT_TRUE(said("-- run bombed in in excess : projection does not work"));

    // As many names as components: no projection.
    make({{"SiO2", 1}, {"MgO", 1}}, {{"fo", {1, 2}}, {"q", {1, 0}}, {"per", {0, 1}}});
    EXPECT_EQ(run(inexcess, "q per\n"), -1);
    EXPECT_EQ(ws.nexcess, 0);
    EXPECT_EQ(ws.nrcomps, 2);
}

// With a script list and no console question, q comes from the script and the fluid phases CO2 and
// H2O follow it, three in all.
TEST_F(ExcessPhases, FluidAndScriptNames)
{
    make({{"H2O", 1}, {"CO2", 1}, {"CaO", 1}, {"SiO2", 1}},
         {{"cc", {0, 1, 1, 0}}, {"wo", {0, 0, 1, 1}}, {"q", {0, 0, 0, 1}}, {"H2O", {1, 0, 0, 0}},
          {"CO2", {0, 1, 0, 0}}, {"an", {0, 0, 1, 2}}});
    settings.diagrammode = 2;
    settings.inexcesson = 0;
    settings.nexcesslist = 1;
    settings.excesslist[1] = "q";
    EXPECT_EQ(run(inexcess), -1);
    EXPECT_TRUE(said("fluid in excess\nadditionally phases in excess:  q (from script)\n"));
    EXPECT_EQ(ws.nexcess, 3);
    expectprojected({"q", "CO2", "H2O"}, {"SiO2", "CO2", "H2O"});
    EXPECT_EQ(pd.fluidtype, 4);
}

// The summary file is the record of the run: it carries the statement of what is in excess
// whole, as console and log show it, and nothing else.
TEST_F(ExcessPhases, SummaryCarriesTheWholeStatement)
{
    struct statement {
        int32_t diagrammode, fluidexcess, inexcesson;
        const char* listed;  // phase in excess named by the script, or none
        const char* typed;   // console answers
        const char* summary;
        const char* console;
    };
    const statement cases[] = {
        {2, 1, 0, "", "", "fluid in excess\nadditionally no phases in excess (from script)\n",
         "fluid in excess\nadditionally no phases in excess (from script)\n"},
        {1, 1, 0, "q", "", "fluid in excess\nadditionally phases in excess:  q (from script)\n",
         "fluid in excess\nadditionally phases in excess:  q (from script)\n"},
        {2, 1, 1, "", "q\n", "fluid in excess\n", "fluid in excess\nadditionally in excess: names"},
        {0, 0, 0, "", "", "additionally no phases in excess (from script)\n", "\nadditionally no phases in excess (from script)\n"},
        {0, 1, 0, "", "", "no phases in excess (from script)\n", "\nno phases in excess (from script)\n"},
    };
    for (const statement& c : cases) {
        make({{"H2O", 1}, {"CO2", 1}, {"CaO", 1}, {"SiO2", 1}},
             {{"cc", {0, 1, 1, 0}}, {"wo", {0, 0, 1, 1}}, {"q", {0, 0, 0, 1}}, {"H2O", {1, 0, 0, 0}},
              {"CO2", {0, 1, 0, 0}}, {"an", {0, 0, 1, 2}}});
        settings.diagrammode = c.diagrammode;
        settings.fluidexcess = c.fluidexcess;
        settings.inexcesson = c.inexcesson;
        // A nonempty listed name means a script list of one.
        settings.nexcesslist = *c.listed != 0 ? 1 : 0;
        settings.excesslist[1] = c.listed;
        testing::tempfolder folder;
        // Opens the summary and log files and turns on their output bits, so that inexcess writes
        // to them; they are closed and turned off after each case.
        for (const int bit : {chsummary, chlog}) {
            openforwriting(channels.files[static_cast<size_t>(bit)], bit == chsummary ? "o.txt" : "log.txt");
            channels.outchannels |= 1 << bit;
        }
        EXPECT_EQ(run(inexcess, c.typed), -1) << output;
        for (const int bit : {chsummary, chlog}) {
            EXPECT_TRUE(closetextfile(channels.files[static_cast<size_t>(bit)]));
            channels.outchannels &= ~(1 << bit);
        }
        EXPECT_EQ(folder.readfile("o.txt"), c.summary) << c.diagrammode << " " << c.inexcesson;
        EXPECT_TRUE(said(c.console)) << output;
        // The log must hold the same statement that the console shows.
        EXPECT_NE(folder.readfile("log.txt").find(c.console), std::string::npos) << folder.readfile("log.txt");
    }
}

TEST_F(ExcessPhases, LogaEndMemberIsProjectedAndFollowed)
{
    make({{"H2O", 1}, {"SiO2", 1}, {"MgO", 1}},
         {{"fo", {0, 1, 2}}, {"q", {0, 1, 0}}, {"en", {0, 2, 2}}, {"tc", {1, 4, 3}}, {"H2O", {1, 0, 0}}});
    settings.diagrammode = 4;
    // "qq" is refused and replaced by q; the blank line answers the question that follows.
    EXPECT_EQ(run(inexcess, "qq\nq\n\n"), -1);
    EXPECT_TRUE(said("name of end-member to be used in log a : "));
    EXPECT_TRUE(said("bad name : replace qq with : "));
    // The log a name is kept, and it follows q to its new position 5.
    EXPECT_EQ(settings.lnanames[1], "q");
    EXPECT_EQ(ws.ilna, 5);
    EXPECT_EQ(ws.emname[5], "q");
    // lnah0 is 2 here, and q's entropy is also 2, being the mark of its original position 2.
    EXPECT_EQ(settings.lnah0, 2);  // its entropy, from position 2
    expectprojected({"q"}, {"SiO2"});

    // asked again until the name is one a log a axis can take, each time naming the last
    const struct {
        const char* typed;
        int exitcode;
        const char* shown;
    } cases[] = {
        {"H2O\nzz\n\nCO2\nq\n\n", -1,
         "name of end-member to be used in log a : Cannot handle H2O or CO2 in lna in system with H2O and CO2\n"
         "replace H2O with : bad name : replace zz with :   : Cannot handle H2O or CO2 in lna in system with H2O and "
         "CO2\nreplace CO2 with : "},
        {"zz\nkill\n", 0, "bad name : replace zz with : \n-- run killed --"},
        {"H2O\n", 1, "replace H2O with : \n-- run bombed in read in prstrings : problems reading"},
    };
    // SetUp runs again, because make alone does not clear the settings the last case changed.
    for (const auto& c : cases) {
        SetUp();
        make({{"H2O", 1}, {"CO2", 1}, {"SiO2", 1}}, {{"H2O", {1, 0, 0}}, {"CO2", {0, 1, 0}}, {"q", {0, 0, 1}}});
        settings.diagrammode = 3;
        // −1 is a normal return, 0 a killed run and 1 a bombed run.
        EXPECT_EQ(run(inexcess, c.typed), c.exitcode) << c.typed << output;
        EXPECT_TRUE(said(c.shown)) << output;
        if (c.exitcode == -1) {
            EXPECT_EQ(settings.lnanames[1], "q");
        }
    }
}

}  // namespace
}  // namespace zt
