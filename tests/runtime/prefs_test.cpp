/*
 * Tests how the preferences file is read. switchword is checked on its own for the on/off word
 * after a keyword. The PrefsFile cases write zt-prefs.txt into a temporary folder, feed the
 * console any answers, and run readprefs then checkprefs under exitcodeof, which gives 1 when the
 * run bombs, 0 when it is killed and -1 when it goes on. Each case first resets channels, prefs
 * and run files and clears settings. Without that reset, state left by one case would carry into
 * the next case of the same loop.
 */
#include "runtime/prefs.h"

#include <gtest/gtest.h>

#include "runtime/channels.h"
#include "runtime/runfiles.h"
#include "script/settings.h"
#include "support/testsupport.h"

namespace zt {
namespace {

// Fills a stringlist from index 1, the way switchword reads it: {"dontwrap", "ask"} gives w[1] =
// "dontwrap" and w[2] = "ask".
stringlist wordsof(std::initializer_list<const char*> list)
{
    stringlist w;
    int i = 1;
    for (const char* s : list) w[i++] = s;
    return w;
}

// A bare keyword gives sw 0 with one word used. After dontwrap, "yes" and "on" give 0, "ask" gives
// 2, and "no" and "none" give 1, each using two words. After dsfile, "62", "Yes" and "off" all
// leave sw 0 and count only the keyword.
TEST(SwitchWord, ReadsTheWordAfterTheKeyword)
{
    struct switchcase {
        std::initializer_list<const char*> words;
        int32_t sw;
        int16_t used;
    };
    const switchcase cases[] = {
        {{"dontwrap"}, 0, 1},           {{"dontwrap", "yes"}, 0, 2}, {{"dontwrap", "on"}, 0, 2},
        {{"dontwrap", "ask"}, 2, 2},    {{"dontwrap", "no"}, 1, 2},  {{"dontwrap", "none"}, 1, 2},
        {{"dsfile", "62"}, 0, 1},       {{"dsfile", "Yes"}, 0, 1},   {{"dsfile", "off"}, 0, 1},
    };
    for (const switchcase& c : cases) {
        const stringlist w = wordsof(c.words);
        // Both start at -1, so a case that switchword leaves unset fails instead of passing by
        // chance.
        int32_t sw = -1;
        int16_t used = -1;
        switchword(w, static_cast<int16_t>(c.words.size()), sw, used);
        // The failure message names the last word of the case, which tells the cases apart.
        EXPECT_EQ(sw, c.sw) << *(c.words.begin() + (c.words.size() - 1));
        EXPECT_EQ(used, c.used) << *(c.words.begin() + (c.words.size() - 1));
    }
}

class PrefsFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetchannels();
        resetprefs();
        resetrunfiles();
        // Only the console channel is on, so every message lands in the console capture and no log
        // file is written.
        channels.outchannels = 1 << chconsole;
        settings = runsettings{};
    }
    void TearDown() override { resetchannels(); }
    // Reads the given preferences file; returns the exit code (-1 when the run goes on).
    int read(const std::string& content, const std::string& answers = "")
    {
        folder.writefile("zt-prefs.txt", content);
        testing::consolecapture console(answers);
        const int code = testing::exitcodeof([] {
            readprefs("ZELTRAM 3.51");
            checkprefs();
        });
        output = console.output();
        return code;
    }
    testing::tempfolder folder;
    std::string output;
};

TEST_F(PrefsFile, KeywordsSetTheirSettings)
{
    struct prefscase {
        // Every file starts with "dsfile 62" and "scriptfile AFM", so each case starts from those
        // suffixes.
        const char* lines;  // added to a file that names both suffixes first
        int16_t pagewidth;
        bool dontwrap;
        bool monitorheap;
        const char* dssuffix;
        const char* scriptsuffix;
        int16_t calcmode;
    };
    // The defaults are page width 80, wrapping on and calc mode -1. A width of 60 leaves 80, while
    // 300 and 32766 are cut to 250. "dsfile no" keeps 62, "dataset yes" empties the suffix, and
    // "scriptfile on" takes "on" as the suffix. A line starting with "*" stops the reading, so the
    // lines after it change nothing. Blank lines and lines starting with "%" are passed over.
    const prefscase cases[] = {
        {"", 80, true, false, "62", "AFM", -1},
        {"setpagewidth 60\n", 80, true, false, "62", "AFM", -1},
        {"setpagewidth 300\n", 250, true, false, "62", "AFM", -1},
        {"setpagewidth 120\n", 120, true, false, "62", "AFM", -1},
        {"setpagewidth 249\n", 249, true, false, "62", "AFM", -1},
        {"dontwrap ask\n", 80, false, false, "62", "AFM", -1},
        {"dontwrap no\nmonitorheap\n", 80, false, true, "62", "AFM", -1},
        {"dsfile on 33\n", 80, true, false, "33", "AFM", -1},
        {"dataset yes\n", 80, true, false, "", "AFM", -1},
        {"dsfile no\n", 80, true, false, "62", "AFM", -1},
        {"dsfile 34 % a comment\n", 80, true, false, "34", "AFM", -1},
        {"scriptfile on\n", 80, true, false, "62", "on", -1},
        {"datafile yes KFMASH\n", 80, true, false, "62", "KFMASH", -1},
        {"scriptfile ask\n", 80, true, false, "62", "AFM", -1},
        {"calcmode 2\n", 80, true, false, "62", "AFM", 2},
        // a number word of a whole value is that whole number
        {"calcmode 1.0\n", 80, true, false, "62", "AFM", 1},
        {"calcmode 30e-1\nsetpagewidth 1.5e2\n", 150, true, false, "62", "AFM", 3},
        {"calcmode -0.0\nsetpagewidth 32766.\n", 250, true, false, "62", "AFM", 0},
        {"* the end\nmonitorheap\ncalcmode 3\n", 80, true, false, "62", "AFM", -1},
        {"\n   \n%dontwrap no\nmonitorheap yes\n", 80, true, true, "62", "AFM", -1},
    };
    for (const prefscase& c : cases) {
        // Resets prefs, channels and settings before each case, because the fixture's own SetUp
        // runs only once per test.
        SetUp();
        const std::string content = std::string("dsfile 62\nscriptfile AFM\n") + c.lines;
        // An empty data-set suffix makes checkprefs bomb the run (code 1); every other case runs
        // on (-1).
        const bool needsds = std::string(c.dssuffix).empty();
        EXPECT_EQ(read(content), needsds ? 1 : -1) << c.lines;
        EXPECT_EQ(channels.pagewidth, c.pagewidth) << c.lines;
        EXPECT_EQ(channels.dontwrap, c.dontwrap) << c.lines;
        EXPECT_EQ(prefs.monitorheap, c.monitorheap) << c.lines;
        EXPECT_EQ(prefs.dssuffix, c.dssuffix) << c.lines;
        EXPECT_EQ(prefs.scriptsuffix, c.scriptsuffix) << c.lines;
        EXPECT_EQ(prefs.prefscalcmode, c.calcmode) << c.lines;
        EXPECT_EQ(settings.nscriptproblems, 0) << c.lines;
    }
}

// A word that is no integer where one is wanted ends the run, naming the file, the line and
// the word, its unseen bytes shown: it is never passed over for the default.
TEST_F(PrefsFile, NumberKeywordsRefuseOtherWords)
{
    const struct {
        const char* lines;  // after the two suffix lines
        const char* shown;  // the refusal
    } cases[] = {
        {"setpagewidth wide\n", "setpagewidth takes an integer between -32766 and 32766, not \"wide\", in zt-prefs.txt, line 3"},
        {"setpagewidth 1.255e2\n", "not \"1.255e2\", in zt-prefs.txt, line 3"},
        {"calcmode 2.5\n", "calcmode takes an integer between -32766 and 32766, not \"2.5\", in zt-prefs.txt, line 3"},
        {"calcmode 1/2\n", "not \"1/2\", in zt-prefs.txt, line 3"},
        {"calcmode 3.2767e4\n", "not \"3.2767e4\", in zt-prefs.txt, line 3"},
        {"\n% a comment\ncalcmode 1\xE2\x80\x8B\n", "calcmode takes an integer between -32766 and 32766, not \"1<E2><80><8B>\", in zt-prefs.txt, line 5"},
        {"calcmode 40000\n", "not \"40000\", in zt-prefs.txt, line 3"},
        {"calcmode twentythreecharacterslong\n", "not \"twentythreecharacterslong\", in zt-prefs.txt, line 3"},
    };
    for (const auto& c : cases) {
        SetUp();
        EXPECT_EQ(read(std::string("dsfile 62\nscriptfile AFM\n") + c.lines), 1) << c.lines;
        EXPECT_NE(output.find("-- run bombed in readprefs : "), std::string::npos) << output;
        EXPECT_NE(output.find(c.shown), std::string::npos) << output;
    }
    SetUp();
    // A number keyword with no word after it sets nothing, so the run goes on with the defaults.
    EXPECT_EQ(read("dsfile 62\nscriptfile AFM\ncalcmode\nsetpagewidth\n"), -1);  // no value: the defaults stand
    EXPECT_EQ(prefs.prefscalcmode, -1);
    EXPECT_EQ(channels.pagewidth, 80);
}

// A whole number is a word of an exactly whole value: one a little off is refused.
TEST_F(PrefsFile, WholeNumbersAreExactlyWhole)
{
    // Both values are close to whole numbers but not exact, so each ends the run instead of being
    // rounded.
    for (const char* line : {"calcmode 1.000000001\n", "setpagewidth 119.9999999999\n"}) {
        SetUp();
        EXPECT_EQ(read(std::string("dsfile 62\nscriptfile AFM\n") + line), 1) << line;
        EXPECT_NE(output.find(" takes an integer between -32766 and 32766, not \""), std::string::npos) << output;
    }
}

TEST_F(PrefsFile, DsfileNoLeavesTheSuffixMissing)
{
    // With no earlier dsfile line, "dsfile no" leaves the suffix empty. checkprefs counts one
    // missing script, lists it as item 1, and bombs.
    EXPECT_EQ(read("dsfile no\nscriptfile AFM\n"), 1);
    EXPECT_EQ(prefs.dssuffix, "");
    EXPECT_EQ(settings.nmissingscripts, 1);
    EXPECT_NE(output.find("\n1) new in zt350, the \"dsfile\" script is mandatory"), std::string::npos) << output;
    EXPECT_NE(output.find("-- run bombed in reading scripts : add mandatory scripts to the prefsfile"),
              std::string::npos);
}

TEST_F(PrefsFile, RefinementNeedsOnlyTheScriptSuffix)
{
    // With calc mode 9 the scriptfile suffix is enough to go on; without it only scriptfile is
    // reported missing, never dsfile.
    EXPECT_EQ(read("calcmode 9\nscriptfile AFM\n"), -1);
    EXPECT_EQ(read("calcmode 9\n"), 1);
    EXPECT_EQ(settings.nmissingscripts, 1);
    EXPECT_NE(output.find("1) new in zt350, the \"scriptfile\""), std::string::npos) << output;
    EXPECT_EQ(output.find("\"dsfile\""), std::string::npos) << output;
}

TEST_F(PrefsFile, UnrecognisedKeywordAsksTwice)
{
    // Both questions are answered no ("no", then "n"), so the unknown keyword is counted as one
    // script problem and the run goes on.
    EXPECT_EQ(read("dsfile 62\nscriptfile AFM\nwrapit yes\n", "no\nn\n"), -1);
    EXPECT_EQ(settings.nscriptproblems, 1);
    EXPECT_EQ(output,
              "\nwrapit unrecognised\n"
              "there are script problems in the prefs file listed immediately above:\n"
              "exit, and delete unrecognised scripts from the prefs file ? "
              "\nthere are script problems listed immediately above:\n"
              "exit, and correct the scriptfile ? ");

    // An empty answer counts as yes to the first question, so the run is killed with code 0.
    EXPECT_EQ(read("dsfile 62\nscriptfile AFM\nwrapit yes\n", "\n"), 0);  // yes: the run is killed
    EXPECT_NE(output.find("-- run killed --"), std::string::npos);
}

TEST_F(PrefsFile, NoPreferencesFileEndsTheRunUnlessPreparedForTheRefinement)
{
    testing::consolecapture console;
    // Without zt-prefs.txt, readprefs bombs with code 1 before any log file is created.
    EXPECT_EQ(testing::exitcodeof([] { readprefs("ZELTRAM 3.51"); }), 1);
    EXPECT_NE(console.output().find("\n\xA5\xA5 no prefs file \"zt-prefs.txt\"\n\n"), std::string::npos);
    EXPECT_NE(console.output().find("-- run bombed in readprefs : can't open \"zt-prefs.txt\""), std::string::npos);
    EXPECT_FALSE(folder.exists("zt-log.txt"));

    // With ds-prefs.txt present and holding ztdssuffix 5, the missing zt-prefs.txt is not
    // reported: both calls run silently and calc mode keeps its default.
    SetUp();
    folder.writefile("ds-prefs.txt", "ztdssuffix 5\n");
    console.clearoutput();
    EXPECT_EQ(testing::exitcodeof([] {
                  readprefs("ZELTRAM 3.51");
                  checkprefs();
              }),
              -1);
    EXPECT_EQ(console.output(), "");
    EXPECT_EQ(prefs.prefscalcmode, -1);
}

}  // namespace
}  // namespace zt
