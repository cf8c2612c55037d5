#include "script/scriptreader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "runtime/bytes.h"
#include "runtime/reporter.h"
#include "script/keywords.h"
#include "scriptfixture.h"

namespace zt {
namespace {

using ScriptReader = ScriptTest;

std::string repeated(const std::string& line, int n)
{
    std::string text;
    for (int i = 0; i < n; ++i) text += line;
    return text;
}

TEST_F(ScriptReader, LineSyntaxContinuationCommentsEndMarkAndWordLength)
{
    const std::string script = std::string(mandatorylines) +
                               "calcT 400 \\\n"
                               "   600 % a comment 50\n"
                               "with g bi \\\n"
                               "\\\n"
                               "mu\n"  // a lone "\" ends the line, so mu is a keyword of its own
                               "rockname abcdefghijklmnopqrstuvwxyz\n"
                               "*end\n"
                               "unknownkeyword\n";
    ASSERT_EQ(read(script, "no\n"), -1) << output;
    EXPECT_EQ(settings.calcT, 0);
    EXPECT_EQ(settings.calctrange[1], 400 + 273.15L);
    EXPECT_EQ(settings.calctrange[2], 600 + 273.15L);
    EXPECT_EQ(settings.tinterval, 0);
    EXPECT_EQ(settings.nwith, 2);
    EXPECT_EQ(settings.nmu, 0);  // "mu" alone names no component
    EXPECT_EQ(settings.rockname, "abcdefghijklmnopqrstuv");
    EXPECT_EQ(settings.nscriptproblems, 0);
    EXPECT_FALSE(said("unknownkeyword"));
    EXPECT_FALSE(runfiles.datafile.isopen);
}

TEST_F(ScriptReader, UnknownKeywordsAreCountedAndLeadToTheQuestion)
{
    const std::string script = std::string(mandatorylines) + "NEGP\nfoo 1 2\n";
    ASSERT_EQ(read(script, "no\n"), -1);
    EXPECT_TRUE(said("\nthe script, \"NEGP\", is unrecognised (or discontinued)\n"));
    EXPECT_TRUE(said("the script, \"foo\", is unrecognised (or discontinued)"));
    EXPECT_EQ(settings.nscriptproblems, 2);
    EXPECT_TRUE(said("there are script problems listed immediately above:\nexit, and correct the scriptfile ? "));
    // An empty answer is yes: the run is killed.
    EXPECT_EQ(read(script, "\n"), 0);
    EXPECT_TRUE(said("-- run killed --"));
}

TEST_F(ScriptReader, LongLogicalLinesAndTooManyValuesEndTheRun)
{
    // The keyword and 40 values over 41 physical lines.
    const std::string head = std::string(mandatorylines) + "with g \\\n";
    EXPECT_EQ(read(head + repeated("bi \\\n", 38) + "q\n"), -1) << output;
    EXPECT_EQ(settings.nwith, 40);
    EXPECT_EQ(read(head + repeated("bi \\\n", 39) + "q\n"), 1);
    EXPECT_TRUE(said("-- run bombed in reading script for with : too much info (at most 40 values on a line)\n"));
    // A 50th physical line ends the run even when it does not continue.
    EXPECT_EQ(read(head + repeated("bi \\\n", 48) + "q\n"), 1);
    EXPECT_TRUE(said("-- run bombed in readcontrol : multiline gone berko"));
    EXPECT_EQ(read(std::string(mandatorylines) + "with" + repeated(repeated(" g", 100) + " \\\n", 4) + " q\n"), 1);
    EXPECT_TRUE(said("readcontrol : too many strings in a multiline"));
}

TEST_F(ScriptReader, NumbersTheReaderRefusesAreValueProblems)
{
    ASSERT_EQ(read(std::string(mandatorylines) + "setfluid 1e5000\n", "no\n"), -1) << output;
    EXPECT_TRUE(said("for setfluid, info given is \"1e5000\", not a readable number"));
    EXPECT_EQ(settings.setfluid, 1);
    EXPECT_EQ(settings.xco2fluid, 0);
    EXPECT_GE(settings.nscriptproblems, 1);
    EXPECT_FALSE(said("shouldn't have happened"));

    EXPECT_EQ(read("strictscripting\n" + std::string(mandatorylines) + "calcP 0/3 5\n"), 1);
    EXPECT_TRUE(said("-- run bombed in reading script for calcP : number is not a number"));
    EXPECT_FALSE(said("shouldn't have happened"));
}

// A refusal names the file and the physical line that holds the word, however many blank,
// comment or continued lines came before, in every reading of the file.
TEST_F(ScriptReader, ARefusedWordNamesTheFileAndItsLine)
{
    const std::string script = std::string(mandatorylines) +  // lines 1-4
                               "\n"
                               "% a comment\n"
                               "calcT 400 \\\n"  // lines 7-8
                               "   600\n"
                               "setfluid \\\n"  // lines 9-10: the word is on line 10
                               "  0.2x\n"
                               "calcP 1 e5\n";  // line 11
    for (int reading = 1; reading <= 2; ++reading) {
        ASSERT_EQ(read(script, "no\n"), -1) << output;
        EXPECT_TRUE(said("for setfluid, info given is \"0.2x\"\nthe word \"0.2x\" in zt-t.txt, line 10\n")) << output;
        EXPECT_TRUE(said("for calcP, info includes \"e5\", not just reals\nthe word \"e5\" in zt-t.txt, line 11\n"))
            << output;
        EXPECT_EQ(settings.nscriptproblems, 2);
    }
}

// A word after those that the form of its line takes is refused, naming it, the file and the
// physical line that holds it: counted as a script problem, or, for the batch keywords, whose
// format problems all end the run, the end of the run. The line is the last of each script.
TEST_F(ScriptReader, AWordThatNoFormOfItsKeywordTakesIsRefusedByName)
{
    const std::string bulk = "pseudosection\nbulk SiO2 MgO\nbulk 1 1\n";
    const std::string batch = "with g bi\nbatchxyzguess startblock\nbatchxyzguess x(g) 0.2\nbatch g 2 1 1 8 600 1 1 0 0\n";
    struct refusal {
        int32_t calcmode;
        std::string script;
        const char* word;
        bool fatal;
    };
    const refusal cases[] = {
        // switches, levels and single values
        {1, "autoexit please", "please", false},
        {1, "pseudosection no 1", "1", false},
        {1, "debuglevel 3 4", "4", false},
        {2, "calctype 1 2", "2", false},
        {1, bulk + "dogmin\nmaxvar 2 3 4", "4", false},
        // windows, lists and fixed activities
        {1, "diagramPT 1 6 300 1000 7", "7", false},
        {1, "diagramPT 1 1 50 400 700", "700", false},  // 150 split by a blank, a window all the same
        {1, "calcP 2 4 1 5", "5", false},
        {1, "lna CO2 -1 lbl 5", "5", false},
        {1, "isopleth x(g) y(g) 0.3", "0.3", false},
        {1, "isopleth 0.3", "0.3", false},  // every form begins with a name
        // blocks and their rows
        {1, "xyzguess x(w) 0.4207 rnage 0.4 0.5", "rnage", false},
        {1, "xyzguess x(w) 0.4207 sdd 0.05", "sdd", false},
        {1, "xyzguess x(w) 0.4207 range 0.4", "range", false},  // a number short
        {1, "xyzguess x(w) 0.4207 0.4 0.5", "0.4", false},      // "range" left out
        {1, "xyzguess x(w) 0.4 sd 0.05 range 0.3 0.5 0.6", "0.6", false},
        {1, bulk + "bulk 1 3 20 7", "7", false},
        {1, "pseudosection\nrbi SiO2 MgO\nrbi g 0.5 1 2 3", "3", false},
        {2, "isr q ky\nisr 1 -1 0", "0", false},
        {1, "convliq 1 2\nconvliq 3 4 5", "5", false},
        // keywords that also read lists of any length, in their other forms
        {1, "inexcess yes none q", "q", false},
        {1, "calcP 2 10\ncalcT 450 750\nmuval\nmuval PT 3 500 7", "7", false},
        {1, batch + "batchswitch all 1", "1", true},
        // batches, filters and Monte Carlo entries
        {1, "batchxyzguess startblock\nbatchxyzguess x(g) 0 range 0", "range", true},
        {1, "with g bi\nbatchxyzguess startblock\nbatchxyzguess x(g) 0.2\nbatch g 2 1 1 8 600 1 1 0 0 9", "9", true},
        {1, batch + "filter 1 T 500 700 P 1 2", "P", true},
        {1, "mcit 10 3 4", "4", true},
    };
    for (const refusal& c : cases) {
        SetUp();
        mode(c.calcmode);
        const std::string script = std::string(mandatorylines) + c.script + "\n";
        const int line = static_cast<int>(std::count(script.begin(), script.end(), '\n'));
        const std::string word = inquotes(c.word), place = "the word " + word + " in zt-t.txt, line " + std::to_string(line) + "\n";
        const std::string keyword = c.script.substr(c.script.rfind('\n') + 1, c.script.find(' ', c.script.rfind('\n') + 1) - c.script.rfind('\n') - 1);
        const int code = read(script, "no\n");
        if (c.fatal) {
            EXPECT_EQ(code, 1) << c.script << output;
            EXPECT_TRUE(said("\n" + place + "-- run bombed in reading scripts : in " + keyword + ", info that no form takes\n"))
                << c.script << output;
            continue;
        }
        EXPECT_EQ(code, -1) << c.script << output;
        EXPECT_TRUE(said("\nfor " + keyword + ", info includes " + word + ", which none of its forms takes\n" + place +
                         "info in the script needs to be corrected\n"))
            << c.script << output;
        EXPECT_EQ(settings.nscriptproblems, 1) << c.script << output;
    }
    // Under strictscripting the first such word ends the run.
    EXPECT_EQ(read("strictscripting\n" + std::string(mandatorylines) + "calcP 2 4 1 5\n"), 1);
    EXPECT_TRUE(said("the word \"5\" in zt-t.txt, line 6\n\n-- run bombed in reading script for calcP : info that no form takes\n"))
        << output;
}

// Words a line leaves unread are not judged: a line switched off by its switch word, a list
// of any length, the values of a utility keyword. The keywords whose forms read lists of any
// length say so in their rows, where a test finds them.
TEST_F(ScriptReader, WordsOfListsAndOfLinesSwitchedOffAreTaken)
{
    struct taken {
        int32_t calcmode;
        const char* script;
        const char* keyword;
    };
    const taken cases[] = {
        {1, "calcP no 2 4 1 5", "calcP"},
        {1, "xyzguess no x(g) 0.3 rnage", "xyzguess"},
        {1, "with g bi mu q", "with"},
        {1, "inexcess q mu", "inexcess"},
        {2, "seta H2O 0.5 CO2", "seta"},
        {1, "xco2values 0.1 0.2 0.3 0.4", "xco2values"},
        {1, "convert 1 2 3", "convert"},
    };
    for (const taken& c : cases) {
        SetUp();
        mode(c.calcmode);
        ASSERT_EQ(read(std::string(mandatorylines) + c.script + "\n", "no\n"), -1) << c.script << output;
        EXPECT_EQ(settings.nscriptproblems, 0) << c.script << output;
    }
    for (const char* keyword : {"with", "which", "inexcess", "seta", "setmu", "muval", "xco2values", "bulk", "isr",
                                "convliq", "samecoding", "batchreq", "batchswitch", "batchbulk", "convert"}) {
        ASSERT_NE(keywordrow(keyword), nullptr) << keyword;
        EXPECT_EQ(keywordrow(keyword)->list, valuelist::anylength) << keyword;
    }
    for (const char* keyword : {"autoexit", "calcP", "diagramPT", "lna", "xyzguess", "modeguess", "batch", "filter", "mc"}) {
        ASSERT_NE(keywordrow(keyword), nullptr) << keyword;
        EXPECT_EQ(keywordrow(keyword)->list, valuelist::fixed) << keyword;
    }
    EXPECT_EQ(keywordrow("NEGP"), nullptr);
}

// A word on a continued line is named at the physical line that holds it.
TEST_F(ScriptReader, AWordOfAContinuedLineIsNamedAtItsOwnLine)
{
    const std::string script = std::string(mandatorylines) +  // lines 1-4
                               "pseudosection\n"
                               "% the mole proportions of the oxides\n"
                               "bulk SiO2 Al2O3 CaO MgO Na2O\n"  // line 7
                               "bulk 60 17.5 9.5 10.5 \\\n"
                               " 2.5x\n"  // line 9
                               "diagramPT 1 6 \\\n"
                               "  300 \\\n"
                               "  1000 7\n";  // line 12
    read(script, "no\n");  // the bulk refused, a pseudosection then has none and the run ends
    EXPECT_TRUE(said("for bulk, info includes \"2.5x\", not just reals\nthe word \"2.5x\" in zt-t.txt, line 9\n")) << output;
    EXPECT_TRUE(said("for diagramPT, info includes \"7\", which none of its forms takes\n"
                     "the word \"7\" in zt-t.txt, line 12\n"))
        << output;
    EXPECT_EQ(settings.twindow[2], 1000 + 273.15L);
}

TEST_F(ScriptReader, StrictScriptingMakesValueProblemsFatal)
{
    const std::string script = "strictscripting\n" + std::string(mandatorylines) + "debuglevel 9\n";
    EXPECT_EQ(read(script), 1);
    EXPECT_TRUE(said("for debuglevel, info given is \"9\", but limits are 0 to 6"));
    EXPECT_TRUE(said("-- run bombed in reading script for debuglevel : integer inappropriate"));
    // Without it the level stays 1 and the run goes on.
    ASSERT_EQ(read(std::string(mandatorylines) + "debuglevel 3\ndebuglevel 9\n", "n\n"), -1);
    EXPECT_EQ(settings.debuglevel, 1);
    EXPECT_TRUE(said("an integer will be prompted for"));
}

TEST_F(ScriptReader, MissingMandatoryKeywordsAreNumberedNotes)
{
    EXPECT_EQ(read("*\naxfile tc\n"), 1);
    EXPECT_TRUE(said("\n1) new in zt350, the \"axfile\" script is mandatory, followed by the suffix to \nthe name "));
    EXPECT_TRUE(said("\n2) new in zt350, the \"with\" script is mandatory,"));
    EXPECT_TRUE(said("Plow, Phigh, Tlow, Thigh, in kbar and " + std::string(1, degreebyte) + "C."));
    EXPECT_TRUE(said("\n4) new in zt350, the \"pseudosection\" script is mandatory,"));
    EXPECT_TRUE(said("-- run bombed in reading scripts : add mandatory scripts to scriptfile"));
    EXPECT_FALSE(said("in addition"));
    EXPECT_FALSE(said("exit, and correct"));
    EXPECT_EQ(settings.nmissingscripts, 4);

    // Two missing and one other problem: the plural note, no question.
    EXPECT_EQ(read("axfile tc\npseudosection\nfoo\n"), 1);
    EXPECT_TRUE(said("2) new in zt350, the \"diagramPT\""));
    EXPECT_TRUE(said("\nin addition to the absence of the indicated mandatory scripts, there are other"));
    EXPECT_FALSE(said("exit, and correct"));

    // A calculation mode taken from the menu does not need pseudosection; mode 9 needs nothing.
    mode(1, -1);
    EXPECT_EQ(read("axfile tc\nwith g\ndiagramPT 1 10 400 700\n"), -1) << output;
    mode(4);
    EXPECT_EQ(read(""), -1) << output;
    EXPECT_EQ(settings.nmissingscripts, 0);
}

TEST_F(ScriptReader, RefusedKeywordsEndTheRunWithTheirOwnTexts)
{
    struct refusal {
        const char* line;
        int code;
        const char* text;
    };
    const refusal cases[] = {
        {"fract\n", 0, "\nfractcalcs are currently untested - what state are they in??\n"},
        {"fractionation ask\n", 0, "-- run killed --"},
        {"exbuff\n", 1, "the script, exbuff, is superceded: use instead\n\"figure T-x(CO2)\" or \"figure P-x(CO2)\""},
        {"exbuff\n", 1, "-- run bombed in reading scripts : exit, and use one of the new scripts"},
        {"mccorr\n", 1, "\"mccorr\" has been cut - remove from the scriptfile"},
        {"mccorr\n", 1, "-- run bombed in reading scripts : mccorr no longer exists"},
        {"figure Q-x\n", 1, "-- run bombed in reading scripts : Q-x not recognised (remove from scriptfile)"},
    };
    for (const refusal& c : cases) {
            EXPECT_EQ(read(std::string(mandatorylines) + c.line), c.code) << c.line;
        EXPECT_TRUE(said(c.text)) << c.line << output;
    }
    ASSERT_EQ(read(std::string(mandatorylines) + "fract no\ncalcsdnle\nconvert 1 2\n"), -1);
    EXPECT_TRUE(said("fractionation info input attempted, but failed\n"));
    EXPECT_TRUE(said("calcsdnle not available in zt351\n"));
    EXPECT_EQ(settings.fract, 1);
    EXPECT_EQ(settings.nscriptproblems, 0);
}

TEST_F(ScriptReader, EveryReadingStartsFromTheDefaults)
{
    prefs.scriptsuffix = "t";
    const std::string first = std::string(mandatorylines) +
                              "autoexit\ndebuglevel 3\nmoreprec\ncalcT 400 600\nnegP\nisopleth x(g) 0.2\n"
                              "setfluid 0.3\ninexcess q\nrgb g 1 2 3\nbulk no\nxyzguess x(g) 0.3\n";
    ASSERT_EQ(read(first), -1) << output;
    EXPECT_TRUE(settings.autoexit);
    EXPECT_EQ(settings.nexcesslist, 1);
    EXPECT_EQ(settings.pmin, -50);

    // A second repetition reopens the named script without asking.
    run.runcount = 2;
    mode(4);  // no mandatory keywords, so the window is left at its default
    folder.writefile("zt-t.txt", "rockname again\n");
    testing::consolecapture console;
    ASSERT_EQ(testing::exitcodeof([] { readcontrol(); }), -1) << console.output();
    EXPECT_EQ(console.output().find("use same script file"), std::string::npos);
    EXPECT_FALSE(settings.autoexit);
    EXPECT_EQ(settings.debuglevel, 1);
    EXPECT_EQ(settings.moreprec, 1);
    EXPECT_EQ(settings.calcT, 1);
    EXPECT_EQ(settings.isopleth, 1);
    EXPECT_EQ(settings.isoplethinfo[1].name, "");
    EXPECT_EQ(settings.xco2fluid, 0);
    EXPECT_EQ(settings.xh2ofluid, 1);
    EXPECT_EQ(settings.inexcesson, 1);
    EXPECT_EQ(settings.nexcesslist, 0);
    EXPECT_EQ(settings.nrgb, -1);
    EXPECT_EQ(settings.bulk, 1);
    EXPECT_EQ(settings.nxyzguess, -1);
    EXPECT_EQ(settings.nbulks, -3);
    EXPECT_EQ(settings.nscriptproblems, 0);
    // The lowest pressure keeps "negP" until the program ends, and the window starts there.
    EXPECT_EQ(settings.pmin, -50);
    EXPECT_EQ(settings.pwindow[1], -50);
    EXPECT_EQ(settings.pwindow[2], 1500);
    EXPECT_EQ(settings.diagramPT, 1);
    EXPECT_EQ(settings.axfile, "");
    EXPECT_EQ(runfiles.scriptfilename, "zt-t.txt");
}

TEST_F(ScriptReader, LaterRunsAskForTheScriptWhenThePreferencesNamedNone)
{
    folder.writefile("zt-other.txt", std::string(mandatorylines) + "rockname other\n");
    run.runcount = 2;
    const std::string answers[] = {"\n", "n\nother\n"};
    const char* const expected[] = {"first", "other"};
    for (int i = 0; i < 2; ++i) {
            ASSERT_EQ(read(std::string(mandatorylines) + "rockname first\n", answers[i]), -1) << output;
        EXPECT_TRUE(said("use same script file? : ")) << output;
        EXPECT_EQ(settings.rockname, expected[i]);
    }
    EXPECT_TRUE(said("suffix to name for script info datafile : "));
}

TEST_F(ScriptReader, AutoexitFromTheScriptEndsWithoutAnyPause)
{
    ASSERT_EQ(read("autoexit\n" + std::string(mandatorylines)), -1);
    EXPECT_TRUE(settings.autoexit);
    // A later fatal report ends the run without "hit return".
    testing::consolecapture console;
    EXPECT_EQ(testing::exitcodeof([] { bombout("somewhere", "something", 0); }), 1);
    EXPECT_EQ(console.output().find("hit return"), std::string::npos);
    EXPECT_NE(console.output().find("-- run bombed in somewhere : something"), std::string::npos);
}

TEST_F(ScriptReader, ShiftinfoDropsLeadingValuesButNeverAll)
{
    stringlist w;
    w[1] = "kw";
    w[2] = "a";
    w[3] = "2";
    w[4] = "3.5";
    scriptinfo.ninfo = 3;
    storeinfo("kw", w, 4, 1);
    shiftinfo(3);
    EXPECT_EQ(scriptinfo.ninfo, 3);
    EXPECT_EQ(scriptinfo.infoword[1], "a");
    shiftinfo(1);
    EXPECT_EQ(scriptinfo.ninfo, 2);
    EXPECT_EQ(scriptinfo.infoint[1], 2);
    EXPECT_EQ(scriptinfo.inforeal[2], 3.5L);
    EXPECT_EQ(scriptinfo.infokind[3], 0);
    EXPECT_EQ(scriptinfo.infoword[3], "");
}

}  // namespace
}  // namespace zt
