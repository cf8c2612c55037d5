/*
 * Tests reading the end-member file with readth. Each test writes its text to em.txt, opens it as
 * runfiles.datafile and runs the reader under exitcodeof, so a fault returns exit code 1 instead
 * of ending the test binary. The tests then check the records in fit.tda, the fields ds.dsmode and
 * ds.dsnames, and the printed output. Layouts 6 and 5 are read, and malformed blocks are refused
 * with a named message. The name lookups are checked against a hand-filled ds.dsnames.
 */
#include "dsfit/emfile.h"

#include <gtest/gtest.h>

#include <string>

#include "fitfixture.h"
#include "runtime/runfiles.h"
#include "runtime/textfile.h"

namespace zt {
namespace {

using fittest::fitworld;

// Reads text as the end-member file; the exit code, or -1 when the reading ended normally.
int reademfile(fitworld& w, const std::string& text)
{
    // The file is rewritten on every call, so each test reads only its own text.
    w.folder.writefile("em.txt", text);
    openforreadingunnoted(runfiles.datafile, "em.txt");
    return testing::exitcodeof(readth);
}

// The records in fit.tda are 1-based, so em(1) is the first end-member read.
const fitemrecord& em(int i) { return fit.tda[static_cast<size_t>(i)]; }

TEST(FitEndMembers, Layout6)
{
    fitworld w;
    const std::string text =
        "6\nskipped line\n"
        "gra    xy zz\n 1 2.0 10 3.0 0   7 site count is not read\n"
        " 0 -1000.5   % {first}\n 0.04  % {S}\n 2.0\n 0.1 0.0001 -500.0 -1.0  % cp\n 0.00002\n 900 4.0 % K\n \n"
        "meltL  liquid\n 1 1.0 0\n 7 -500.0\n 0.05\n 1.5\n 0.1 0 0 0\n 0.00003\n 300 6.0 -0.02\n \n"
        "qz     silica " "\xA5" "note\n 1 1.0 10 2.0 0\n 1 -910.0\n 0.0415\n 2.269\n 0.09 0 -600 0\n 0.0000065\n 730 6.0\n"
        "  847 0.00495 0.1188  % {landau}\n \n"
        "*\n";
    ASSERT_EQ(reademfile(w, text), -1) << w.out();
    EXPECT_EQ(ds.dsmode, 6);
    ASSERT_EQ(fit.ntpfit, 3);
    // A good read prints only the end-member count.
    EXPECT_EQ(w.out(), "\nnumber of end-members =    3\n");
    EXPECT_EQ(em(1).name, "gra");
    // The blank inside the second name "xy zz" comes back as an underscore.
    EXPECT_EQ(em(1).name2, "xy_zz");
    EXPECT_EQ(em(1).npairs, 2);
    // atoms is the sum of the pair amounts, 2.0 + 3.0 = 5, and the 7 after the closing 0 is
    // ignored in layout 6.
    EXPECT_EQ(em(1).atoms, 5);
    EXPECT_EQ(em(1).H, -1000.5L);
    EXPECT_EQ(em(1).comment[cmH], "   % {first}");
    EXPECT_EQ(em(1).comment[cmK], " % K");
    // 10636 / (1000 0.04 / 5 + 6.44), rounded.
    EXPECT_EQ(em(1).theta, 737);
    // k0pp comes out as -k0p / k0, here -4.0 / 900.
    EXPECT_NEAR(static_cast<double>(em(1).k0pp), -4.0 / 900, 1e-15);
    // With no sd column in layout 6, sdS is a thousandth of S here: 0.04 gives 0.00004.
    EXPECT_NEAR(static_cast<double>(em(1).sdS), 0.00004, 1e-15);
    EXPECT_EQ(em(2).code, 7);
    EXPECT_EQ(em(2).theta, 0);
    EXPECT_NEAR(static_cast<double>(em(2).dkdt), -0.02, 1e-15);
    // Text after a non-ASCII byte on the name line is not part of the second name.
    EXPECT_EQ(em(3).name2, "silica");
    EXPECT_EQ(em(3).tlandau, 847);
    EXPECT_NEAR(static_cast<double>(em(3).vmax), 0.1188, 1e-15);
    EXPECT_EQ(ds.dsnames[3], "qz");
}

TEST(FitEndMembers, Layout5KeepsTheCalorimetryAndDropsExtrasCodeZero)
{
    fitworld w;
    const std::string text =
        "5\n\n"
        "gone   old\n 1 1.0 0  1 1.0\n -100 1 0   % dropped\n 0.01 0.001\n 1\n 0 0 0 0\n 0\n 100 4 -0.04\n \n"
        "foL    melt\n 1 2.0 10 4.0 0  1 6.0\n -2200.5 0.5 1   % {calorimetry of foL}\n 0.048 0.001\n 4.45\n"
        " 0.27 0 0 0\n 0.00009\n 980 5.5 -9 -0.007\n \n"
        "spx    spinel\n 1 1.0 0  1 7.0\n -2300 120 4\n 0.082 0\n 3.97\n 0.22 0 0 0\n 0.000019\n 1922 4.04 -0.002\n"
        " 8.0 0.0 1.2 0.0 2 0.25\n \n"
        "*\n";
    ASSERT_EQ(reademfile(w, text), -1) << w.out();
    // The record "gone", whose H line ends in 0, is not kept, so foL becomes end-member 1 and spx
    // becomes end-member 2.
    ASSERT_EQ(fit.ntpfit, 2);
    EXPECT_EQ(em(1).name, "foL");
    EXPECT_EQ(em(1).code, 7);
    // In layout 5 the H line's value and sd are kept as calorimetry.
    EXPECT_EQ(em(1).calH, -2200.5L);
    EXPECT_EQ(em(1).calsd, 0.5L);
    EXPECT_EQ(em(1).atoms, 6);
    EXPECT_EQ(em(1).theta, 10);
    EXPECT_NEAR(static_cast<double>(em(1).k0pp), -5.5 / 980, 1e-15);
    EXPECT_EQ(em(2).code, 2);
    EXPECT_EQ(em(2).bwn, 2);
    EXPECT_EQ(em(2).bwfac, 0.25L);
    // Although spx gives an S sd of 0, its sdS is still a thousandth of S: 0.082 gives 0.000082.
    EXPECT_NEAR(static_cast<double>(em(2).sdS), 0.000082, 1e-15);
}

TEST(FitEndMembers, FileEndingAfterItsHeaderHasNoEndMembers)
{
    fitworld w;
    // A header followed directly by the end mark "*" leaves fit.ntpfit at 0 and is not an error.
    ASSERT_EQ(reademfile(w, "6\n\n*\n"), -1) << w.out();
    EXPECT_EQ(fit.ntpfit, 0);
}

TEST(FitEndMembers, MalformedBlocksEndTheRun)
{
    struct row {
        std::string text;
        const char* message;
    };
    const row rows[] = {
        {"6\n\nmelt  x\n 1 1.0 0\n 7 -1\n 0.1\n 1\n 0 0 0 0\n 0\n 1 1 0\n \n*\n", "readth : melt end-member name does not end in 'L'"},
        {"6\n\nbig  x\n 1 1 2 1 3 1 4 1 5 1 6 1 7 1 8 1 9 1 0\n", "readth : more than 8 composition pairs for big"},
        {"6\n\nlonely\n 1 1 0\n", "readth : no second name on the name line of lonely"},
        {"6\n\nka  x\n 1 1.0 0\n 0 -1\n 0.1\n 1\n 0 0 0 0\n 0\n 1 1\n \nkb  y\n 1 1.0 0\n 0 -2\n 0.1\n 1\n 0 0 0 0\n 0\n 1 1\n \n"
         "ka  z\n 1 1.0 0\n 0 -3\n 0.1\n 1\n 0 0 0 0\n 0\n 1 1\n \n*\n",
         "readth : end-member name ka given twice (end-members 1 and 3)"},
        // names read to 22 characters: two that differ only past them would be one
        {"6\n\nsillimanitexxxxxxxxxxxA  x\n 1 1.0 0\n 0 -1\n 0.1\n 1\n 0 0 0 0\n 0\n 1 1\n \n"
         "sillimanitexxxxxxxxxxxB  y\n 1 1.0 0\n 0 -2\n 0.1\n 1\n 0 0 0 0\n 0\n 1 1\n \n*\n",
         "readth : names sillimanitexxxxxxxxxxxA and sillimanitexxxxxxxxxxxB are the same in their first 22 "
         "characters (end-members 1 and 2)"},
    };
    for (const row& r : rows) {
        fitworld w;
        EXPECT_EQ(reademfile(w, r.text), 1);
        // bombedwith is given the message with its "readth : " prefix removed, and the full
        // prefixed text must also appear in the output.
        EXPECT_TRUE(w.bombedwith(std::string(r.message).substr(std::string(r.message).find(" : ") + 3))) << w.out();
        EXPECT_NE(w.out().find(r.message), std::string::npos) << w.out();
    }
}

TEST(FitEndMembers, NameLookups)
{
    fitworld w;
    ds.ntp = 4;
    const char* names[] = {"", "H2O", "CO2", "crd", "O2"};
    for (int i = 1; i <= 4; ++i) ds.dsnames[static_cast<size_t>(i)] = names[i];
    int16_t i = 0;
    // Blanks around the name are ignored. On a miss i becomes 0, and with the last argument true
    // the miss ends the run.
    EXPECT_TRUE(posinphname("  crd ", i, false));
    EXPECT_EQ(i, 3);
    EXPECT_FALSE(posinphname("fcrd", i, false));
    EXPECT_EQ(i, 0);
    EXPECT_EQ(testing::exitcodeof([&] { posinphname("fcrd", i, true); }), 1);
    EXPECT_NE(w.out().find("posinphname : fcrd is not an end-member name"), std::string::npos);

    fitlist list{};
    list[1] = 4;
    list[2] = 0;
    list[3] = 1;
    list[4] = 3;
    // Each list slot k holds a ds index, and the slot k is stored in the matching special index.
    // O2 (4) is in slot 1, so io2 = 1. H2O (1) is in slot 3, so ih2o = 3. crd (3) is in slot 4, so
    // icrd = 4. CO2 (2) is in no slot, so ico2 = 0.
    specialemindex(list, 4);
    EXPECT_EQ(fit.io2, 1);
    EXPECT_EQ(fit.ih2o, 3);
    EXPECT_EQ(fit.icrd, 4);
    EXPECT_EQ(fit.ico2, 0);
}

}  // namespace
}  // namespace zt
