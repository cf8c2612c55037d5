/*
 * Tests setupmu, setuplna and printacts. Each runs inside a fresh pdtest::pdworld, which keeps the
 * console text and gives the run's exit code. The tests expect -1 from a run that goes through and
 * 1 from one that bombs. Each test fills in components, pure phases and the mu or ln a settings,
 * then runs the setup. It then checks that names this run cannot use are dropped, that the kept
 * lists close up from index 1, and which phases end up required or in excess.
 */
#include "phasediagram/potentials.h"

#include "pdfixture.h"

namespace zt {
namespace {

using pdtest::at;

TEST(SetupMu, AddsARequiredPhaseWhoseGIsTheValue) {
    pdtest::pdworld w;
    pdtest::setcomponents({{"SiO2", 3}, {"CaO", 2}});
    // CaO's divisor of 2 is why the added mu phase is expected to hold 2 in its CaO slot for one
    // unit.
    ws.compdiv[2] = 2;
    pdtest::addpure("q", {1, 0});
    ws.nem = 1;
    settings.nmu = 2;
    settings.munames[1] = "FeO";  // a component this run's phases do not hold: dropped
    settings.munames[2] = "CaO";
    settings.muvalues[2] = -700;
    EXPECT_EQ(w.run(setupmu), -1) << w.out();
    EXPECT_EQ(settings.nmu, 1);
    EXPECT_EQ(settings.munames[1], "CaO");
    EXPECT_EQ(settings.nmulist[1], 1);
    EXPECT_EQ(settings.mulists[1][1], -700);
    // The mu phase is appended after q as pure phase 2, with H set to the mu value and S and V to
    // 0, so its G is that value at any P and T.
    ASSERT_EQ(phases.npurephases, 2);
    const emphaserec& mu = phases.prec0[2];
    EXPECT_EQ(mu.name, "CaO");
    EXPECT_EQ(mu.comp[1], 0);
    EXPECT_EQ(mu.comp[2], 2);  // one unit, held in the component's divisor
    EXPECT_EQ(mu.props.H, -700);
    EXPECT_EQ(mu.props.S, 0);
    EXPECT_EQ(mu.props.V, 0);
    EXPECT_EQ(ws.nem, 2);
    EXPECT_TRUE(pd.excessphase[2] && pd.requiredphase[2]);
    EXPECT_EQ(pd.nrequired, 1);

    // q is made of SiO2 alone, so a mu on SiO2 would duplicate it, and the run is expected to bomb
    // naming both.
    pdtest::pdworld w2;
    pdtest::setcomponents({{"SiO2", 3}, {"CaO", 2}});
    pdtest::addpure("q", {1, 0});
    settings.nmu = 1;
    settings.munames[1] = "SiO2";
    settings.muvalues[1] = -900;
    EXPECT_EQ(w2.run(setupmu), 1);
    EXPECT_TRUE(w2.has(" : SiO2 is same as q"));
}

TEST(SetupLna, RequiredPhasesListsAndFluid) {
    pdtest::pdworld w;
    pdtest::addpure("q", {1});
    pdtest::addpure("H2O", {0, 1});
    // Once H2O's ln a is fixed, setuplna is expected to turn fluid type 3 into 2.
    pd.fluidtype = 3;
    settings.nlna = 2;
    settings.lnanames[1] = "ru";  // a phase of the with list that this run left out: dropped
    settings.nwith = 1;
    settings.withnames[1] = settings.withshortnames[1] = "ru";
    settings.lnanames[2] = "H2O";
    settings.lnavalues[2] = -2;
    // This S is expected back in pd.lnasavedS[1], H2O's slot after the dropped ru entry closes up
    // the list.
    phases.prec0[2].props.S = 0.19L;
    EXPECT_EQ(w.run(setuplna), -1);
    EXPECT_EQ(settings.nlna, 1);
    EXPECT_EQ(settings.lnanames[1], "H2O");
    EXPECT_EQ(settings.nlnalist[1], 1);
    EXPECT_EQ(settings.lnalists[1][1], -2);
    EXPECT_EQ(pd.lnasavedS[1], 0.19L);
    EXPECT_EQ(pd.fluidtype, 2);
    EXPECT_TRUE(pd.requiredphase[2]);
    EXPECT_FALSE(pd.requiredphase[1]);

    pdtest::pdworld w2;
    pdtest::addpure("H2O", {0, 1});
    settings.nlna = 1;
    settings.lnanames[1] = "H2O";
    settings.lnavalues[1] = 10;  // no value and no list
    settings.nlnalist[1] = 0;
    EXPECT_EQ(w2.run(setuplna), 1);
    EXPECT_TRUE(w2.has(" : no ln a values for H2O"));
}

// A name of nothing the run knows ends the run naming its word, its file and its line.
TEST(SetupLnaAndMu, ANameOfNothingIsRefusedAtItsWord) {
    const struct {
        void (*setup)();
        const char* name;
        std::string shown;
    } cases[] = {
        {setuplna, "qz", " : ln a phase, qz, not in \"with\"\n"},
        {setuplna, "g", " : ln a phase, g, not in \"with\"\n"},  // the with list's phases are q and ky
        {setupmu, "FeOO", " : mu component, FeOO, not a component\n"},
    };
    for (const auto& c : cases) {
        pdtest::pdworld w;
        pdtest::setcomponents({{"SiO2", 3}});
        pdtest::addpure("q", {1});
        settings.nwith = 2;
        settings.withnames[1] = settings.withshortnames[1] = "q";
        settings.withnames[2] = settings.withshortnames[2] = "ky";
        // The word's place is expected on its own line just before the bomb message, as the check
        // below builds it.
        const std::string place = "the word \"" + std::string(c.name) + "\" in zt-s.txt, line 4";
        settings.nlna = settings.nmu = 1;
        settings.lnanames[1] = settings.munames[1] = c.name;
        settings.lnaplaces[1] = settings.muplaces[1] = place;
        settings.lnavalues[1] = -1;
        settings.muvalues[1] = -600;
        EXPECT_EQ(w.run(c.setup), 1) << c.name;
        EXPECT_TRUE(w.has("\n" + place + "\n-- run bombed in " + (c.setup == setuplna ? "setuplna" : "setupmu") + c.shown))
            << w.out();
    }
}

TEST(PrintActs, ListsActivitiesBelowOne) {
    pdtest::pdworld w("y\n");
    // alm's maxpower of 3 is expected as nsite[2]. g's two end-members take ws.emact 1 and 2, q
    // takes 3 and ru takes 4.
    pdtest::addbinary("g", "py", {1}, "alm", {2}).em[2].maxpower = 3;
    // q's activity is so close to 1 that it is expected to count as unit, so ru is the only
    // non-unit entry listed.
    pdtest::addpure("q", {1}).activity = 0.999995L;
    emphaserec& ru = pdtest::addpure("ru", {2});
    ru.activity = 0.9L;
    ru.sd = 0.05L;
    // With this setting, printacts asks the uncertainty question, which the world answers with the
    // "y" it was given.
    settings.defsdaparams = 2;
    printacts();
    EXPECT_EQ(ws.emact[1], 1);
    EXPECT_EQ(ws.nsite[1], 1);
    EXPECT_EQ(ws.nsite[2], 3);
    EXPECT_EQ(ws.emact[4], 0.9L);
    EXPECT_EQ(ws.emsda[4], 0.05L);
    EXPECT_TRUE(w.has("standard default uncertainties on activities ? "));
    EXPECT_TRUE(w.has("non-unit activities :\n     name        a\n       ru    0.900\n")) << w.out();

    // With only a near-unit activity and no uncertainty setting, printacts is expected to write
    // nothing at all.
    pdtest::pdworld w2;
    pdtest::addpure("q", {1}).activity = 0.999995L;
    printacts();
    EXPECT_EQ(w2.out(), "");
}

}  // namespace
}  // namespace zt
