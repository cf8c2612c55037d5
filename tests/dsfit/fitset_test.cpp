/*
 * Tests how readdsprefs reads ds-prefs.txt into fit.fitsetprefs and how allocatefitset sizes and
 * clears the fit arrays. Each test writes ds-prefs.txt into a temporary folder, resets the global
 * channel, run-file and preference state, and then checks the shared fit record, the captured
 * console output and the exit code from testing::exitcodeof. That code is -1 when the call returns
 * and 1 when the run bombs. Table-driven tests call SetUp again for each case, because the fixture
 * resets the state only once per test.
 */
#include "dsfit/fitset.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "runtime/channels.h"
#include "runtime/heap.h"
#include "runtime/prefs.h"
#include "runtime/runfiles.h"
#include "script/settings.h"
#include "support/testsupport.h"

namespace zt {
namespace {

class DsPrefs : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The runtime state is global, so every test starts with channels, run files and
        // preferences reset; with autoexit set, a bombed run yields exit code 1 for exitcodeof to
        // catch.
        resetchannels();
        resetrunfiles();
        resetprefs();
        settings = runsettings{};
        settings.autoexit = true;
        // Only the console channel is open, so consolecapture receives everything the code under
        // test prints.
        channels.outchannels = 1 << chconsole;
        // readdsprefs sets only the fields its file names, so the record returns to its defaults:
        // empty suffixes, infolevel 1, printomit 0, mark456 1, as the empty-file case shows.
        fit.fitsetprefs = fitsetprefsrecord{};
    }
    void TearDown() override
    {
        resetchannels();
        resetrunfiles();
    }
    testing::tempfolder folder;
};

TEST_F(DsPrefs, KeywordsSetTheFields)
{
    struct prefscase {
        const char* content;
        const char* ztdssuffix;
        const char* emsuffix;
        int16_t infolevel;
        int32_t printomit;
        int32_t mark456;
    };
    // Traced from the expectations: a line beginning with * ends reading, % starts a comment, and
    // unknown words are skipped. "infolevel 7" comes back as 3. After "emsuffix 61", a bare
    // "emsuffix yes" leaves emsuffix empty, while "emsuffix no" keeps 61.
    const prefscase cases[] = {
        {"", "", "", 1, 0, 1},
        {"* stop\nztdssuffix 62\n", "", "", 1, 0, 1},
        {"ztdssuffix 62\nemsuffix yes 61\n", "62", "61", 1, 0, 1},
        {"emsuffix 61\nemsuffix yes\n", "", "", 1, 0, 1},
        {"emsuffix 61\nemsuffix no\nztdssuffix ask\n", "", "61", 1, 0, 1},
        {"emsuffix on\n", "", "on", 1, 0, 1},
        {"infolevel 7\n", "", "", 3, 0, 1},
        {"infolevel 0\n", "", "", 0, 0, 1},
        {"printomit no\nprintomit\nmark456 none\n", "", "", 1, 0, 1},
        {"printomit ask\nmoreinputlines\nmark456\n", "", "", 1, 2, 0},
        {"unknownword 3\n% only a comment\n\nztdssuffix 62 % comment\n", "62", "", 1, 0, 1},
    };
    for (const prefscase& c : cases) {
        // Each case needs fresh state because the fixture ran SetUp only once, before the loop.
        SetUp();
        folder.writefile("ds-prefs.txt", c.content);
        testing::consolecapture console;
        readdsprefs();
        const fitsetprefsrecord& p = fit.fitsetprefs;
        EXPECT_EQ(p.ztdssuffix, c.ztdssuffix) << c.content;
        EXPECT_EQ(p.emsuffix, c.emsuffix) << c.content;
        EXPECT_EQ(p.infolevel, c.infolevel) << c.content;
        EXPECT_EQ(p.printomit, c.printomit) << c.content;
        EXPECT_EQ(p.mark456, c.mark456) << c.content;
        // A successful read prints nothing, closes the data file and leaves curfilename naming the
        // prefs file.
        EXPECT_EQ(console.output(), "") << c.content;
        EXPECT_FALSE(runfiles.datafile.isopen);
        EXPECT_EQ(runfiles.curfilename, "ds-prefs.txt");
    }
}

TEST_F(DsPrefs, MissingFileEndsTheRun)
{
    testing::consolecapture console;
    // No ds-prefs.txt was written, so the prompt for a data file fails and the run bombs with code
    // 1.
    EXPECT_EQ(testing::exitcodeof(readdsprefs), 1);
    EXPECT_NE(console.output().find("cannot locate file \"ds-prefs.txt\""), std::string::npos);
    EXPECT_NE(console.output().find("-- run bombed in promptdatafile : datafile needed"), std::string::npos);
}

TEST_F(DsPrefs, AnInfolevelThatIsNoIntegerEndsTheRun)
{
    folder.writefile("ds-prefs.txt", "ztdssuffix 62\ninfolevel high\n");
    testing::consolecapture console;
    EXPECT_EQ(testing::exitcodeof(readdsprefs), 1);
    EXPECT_NE(console.output().find("-- run bombed in readdsprefs : infolevel takes an integer between -32766 and "
                                    "32766, not \"high\", in ds-prefs.txt, line 2"),
              std::string::npos)
        << console.output();
}

// The new dataset must read back in the other modes (their dsfile keyword names
// "zt-ds" + suffix + ".txt", and its first character is the generation) and must not
// replace the dataset or the script that zt-prefs.txt names.
TEST_F(DsPrefs, NewDatasetNamesThatCouldNotBeReadOrWouldReplaceAnInputAreRefused)
{
    struct namecase {
        const char* ztdssuffix;
        const char* dsfile;
        const char* scriptfile;
        const char* message;  // nullptr: accepted
    };
    // Names are capped at 27 characters. "zt-ds" plus an 18-character suffix plus ".txt" fits
    // exactly, but a 19-character suffix gives 28 and is shown cut to "…tx". A suffix is also
    // refused when it matches the dataset, or through "ds" the script, that zt-prefs.txt names.
    const namecase cases[] = {
        {"s1", "", "AFM", "ztdssuffix s1 names the new dataset \"zt-dss1.txt\", which no mode can read"},
        {"6abcdefghijklmnopqr", "", "AFM", "ztdssuffix 6abcdefghijklmnopqr is too long: the new dataset would be "
                                           "\"zt-ds6abcdefghijklmnopqr.tx\""},
        {"62", "62", "AFM", "ztdssuffix 62 would write the new dataset over \"zt-ds62.txt\", the dataset that "
                            "zt-prefs.txt names (dsfile 62): use another ztdssuffix"},
        {"62", "61", "ds62", "ztdssuffix 62 would write the new dataset over \"zt-ds62.txt\", the script that "
                             "zt-prefs.txt names (scriptfile ds62): use another ztdssuffix"},
        {"6abcdefghijklmnopq", "62", "AFM", nullptr},
        {"5x", "6x", "ds6x", nullptr},
        {"", "62", "ds", nullptr},
    };
    for (const namecase& c : cases) {
        SetUp();
        // The prefs suffixes are set after SetUp, because resetprefs would otherwise clear them.
        folder.writefile("ds-prefs.txt", std::string("ztdssuffix ") + c.ztdssuffix + "\n");
        prefs.dssuffix = c.dsfile;
        prefs.scriptsuffix = c.scriptfile;
        testing::consolecapture console;
        const int code = testing::exitcodeof(readdsprefs);
        if (c.message == nullptr) {
            // An accepted name returns normally (-1), and the loop moves on without checking
            // output.
            EXPECT_EQ(code, -1) << c.ztdssuffix << console.output();
            continue;
        }
        EXPECT_EQ(code, 1) << c.ztdssuffix;
        EXPECT_NE(console.output().find(std::string("-- run bombed in readdsprefs : ") + c.message), std::string::npos)
            << console.output();
    }
}

// zt-prefs.txt may name the dataset or the script through another name of the file
// that the new dataset would replace.
TEST_F(DsPrefs, NewDatasetOverAnotherNameOfAnInputIsRefused)
{
    struct linkcase {
        const char* dsfile;
        const char* scriptfile;
        const char* message;
    };
    const linkcase cases[] = {
        {"62b", "AFM", "over \"zt-ds62.txt\", another name of \"zt-ds62b.txt\", the dataset that zt-prefs.txt names "
                       "(dsfile 62b): use another ztdssuffix"},
        {"61", "ds62b", "over \"zt-ds62.txt\", another name of \"zt-ds62b.txt\", the script that zt-prefs.txt names "
                        "(scriptfile ds62b): use another ztdssuffix"},
    };
    for (const linkcase& c : cases) {
        for (bool symbolic : {true, false}) {
            SetUp();
            // A fresh folder on each pass means zt-ds62b.txt does not exist yet; std::filesystem
            // throws when asked to create a link over an existing name.
            testing::tempfolder here;
            here.writefile("ds-prefs.txt", "ztdssuffix 62\n");
            here.writefile("zt-ds62.txt", "the user's dataset\n");
            // Both a symbolic link and a hard link must be recognised as naming the same file as
            // zt-ds62.txt.
            if (symbolic) std::filesystem::create_symlink("zt-ds62.txt", "zt-ds62b.txt");
            else std::filesystem::create_hard_link("zt-ds62.txt", "zt-ds62b.txt");
            prefs.dssuffix = c.dsfile;
            prefs.scriptsuffix = c.scriptfile;
            testing::consolecapture console;
            EXPECT_EQ(testing::exitcodeof(readdsprefs), 1) << c.dsfile << symbolic;
            EXPECT_NE(console.output().find(std::string("-- run bombed in readdsprefs : ztdssuffix 62 would write the "
                                                        "new dataset ") +
                                            c.message),
                      std::string::npos)
                << console.output();
        }
    }
}

TEST_F(DsPrefs, AllocationsAreCountedInOrder)
{
    folder.writefile("ds-prefs.txt", "axsuffix 62\n");
    prefs.monitorheap = true;
    // The running total in the messages starts from zero only if heaptotal is cleared first.
    heap.heaptotal = 0;
    testing::consolecapture console;
    allocatefitset();
    // Each size and each total is rounded to k separately, so 164922k plus 12k is shown as
    // 164933k.
    EXPECT_EQ(console.output(),
              "space allocated for tda is 985k; , heap now 985k\n"
              "space allocated for oxcal is 31k; , heap now 1016k\n"
              "space allocated for xp is 163894k; , heap now 164910k\n"
              "space allocated for y is 12k; , heap now 164922k\n"
              "space allocated for yy is 12k; , heap now 164933k\n"
              "space allocated for theta is 12k; , heap now 164945k\n"
              "space allocated for xx is 3750k; , heap now 168695k\n"
              "space allocated for hat is 12k; , heap now 168707k\n"
              "space allocated for x is 750k; , heap now 169457k\n"
              "space allocated for b is 375k; , heap now 169832k\n");
    EXPECT_EQ(fit.fitsetprefs.axsuffix, "62");
    // fitat(maxfitrows, maxdsentries) is the last element of each array. Writing it in b while x
    // still reads 0 shows that the two arrays neither overlap nor hold stale values.
    fit.b[fitat(maxfitrows, maxdsentries)] = 1;
    EXPECT_EQ(fit.x[fitat(maxfitrows, maxdsentries)], 0);
    // heaptotal is global, so it is cleared again to keep later tests from inheriting this total.
    heap.heaptotal = 0;
}

// A second fit in one process starts from nothing of the first: the rows' own rounding
// of an earlier fit would cost the next its digits, or give it digits it does not hold.
TEST_F(DsPrefs, AnAllocationKeepsNothingOfAnEarlierFit)
{
    // An empty prefs file is enough here, since only the clearing of fit state is under test.
    folder.writefile("ds-prefs.txt", "");
    allocatefitset();
    // Counts, row rounding and elements at the far corners of xx, x and b are all dirtied before
    // the second allocation.
    fit.nrows = 3;
    fit.rowsd[2] = 1.5L;
    fit.rowround[2] = 1e-3L;
    fit.sdround[2] = 1e-3L;
    fit.sigfitsq = 4;
    fit.xx[fitat(7, 9)] = 2;
    fit.x[fitat(maxfitrows, 1)] = 3;
    fit.b[fitat(1, maxdsentries)] = 1;
    // The second allocation must return every one of these to zero, including nrows and sigfitsq.
    allocatefitset();
    EXPECT_EQ(fit.xx[fitat(7, 9)], 0);
    EXPECT_EQ(fit.x[fitat(maxfitrows, 1)], 0);
    EXPECT_EQ(fit.b[fitat(1, maxdsentries)], 0);
    EXPECT_EQ(fit.nrows, 0);
    EXPECT_EQ(fit.rowsd[2], 0);
    EXPECT_EQ(fit.rowround[2], 0);
    EXPECT_EQ(fit.sdround[2], 0);
    EXPECT_EQ(fit.sigfitsq, 0);
}

}  // namespace
}  // namespace zt
