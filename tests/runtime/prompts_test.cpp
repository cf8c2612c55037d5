/*
 * Tests the console prompts and the readers of words from files. Each case feeds typed answers
 * through consolecapture, then compares the console output, the echo in log.txt and the values
 * returned. The cases cover backspace editing, the byte limit of an input line and the word limit
 * of an answer, refusal of control bytes, and "kill" ending the run with code 0. They also cover
 * how a word is refused as a number and asked for again, the yes/no rules of query and
 * promptcontrol, and the end of input bombing the run with code 1. Exit codes come from
 * exitcodeof, as in the preferences tests.
 */
#include "runtime/prompts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/channels.h"
#include "runtime/console.h"
#include "runtime/textfile.h"
#include "script/settings.h"
#include "runtime/runtimefixture.h"
#include "support/testsupport.h"
#include "support/typedranges.h"

namespace zt {
namespace {

using testing::consolecapture;
using testing::exitcodeof;
using testing::tempfolder;

// Console and log open; each test feeds the console its answers.
class Prompts : public QuietConsoleTest {
protected:
    void SetUp() override {
        QuietConsoleTest::SetUp();
        // Opens log.txt as the log channel before any prompt, so answers echoed to the log land in
        // the temporary folder.
        openforwriting(channels.files[chlog], "log.txt");
        // Sets two channel bits; with them, the tests find prompts in the console capture and
        // answers in log.txt.
        channels.outchannels = 1 + 8;
    }

    std::string logtext() {
        // Flushes buffered output first, otherwise the file read back could miss the last echoed
        // lines.
        flushall();
        return folder.readfile("log.txt");
    }
    static std::string rest() {
        // Returns the next unread console line, or "<end>", to show how much input a prompt
        // consumed.
        std::string line;
        return readconsoleline(line) ? line : "<end>";
    }

    tempfolder folder;
};

TEST_F(Prompts, PromptStringsEchoesTheAnswerToTheLog) {
    const struct {
        const char* typed;
        int16_t count;
        const char* logline;
    } cases[] = {{"a b c", 3, "p :  a b c \n"}, {"  word  ", 1, "p : word\n"}, {"", 0, "p : (nothing input)\n"}};
    for (const auto& c : cases) {
        // Each case resets channels and reopens the log, so log.txt holds only that case's line.
        resetchannels();
        openforwriting(channels.files[chlog], "log.txt");
        channels.outchannels = 1 + 8;
        consolecapture console(std::string(c.typed) + "\n");
        stringlist words;
        int16_t count = -1;
        promptstrings("p", words, count);
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(console.output(), "p : ");
        EXPECT_EQ(logtext(), c.logline);
    }
}

TEST_F(Prompts, BackspacesEditTheAnswer) {
    // "abc\bd" becomes "abd". In "  \bx" the backspace removes a blank, leaving "x" as the second
    // word.
    consolecapture console("abc\bd  \bx\n\bq\n");
    stringlist words;
    int16_t count = 0;
    prstrings(words, count);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(words[1], "abd");
    EXPECT_EQ(words[2], "x");
    prstrings(words, count);  // a backspace at the start removes nothing
    ASSERT_EQ(count, 1);
    EXPECT_EQ(words[1], "q");
}

// An answer is read whole up to the limit of an input line, a number across any byte of
// it whole; a longer answer is refused, naming the limit, and the next one taken; the input
// ending within one is a failed read, the limit named first.
TEST_F(Prompts, AnswersAreReadWholeUpToTheLimit) {
    // The limit message names 32000 bytes; each refused answer prints it and asks again.
    const std::string again = "answer too long (at most 32000 bytes): answer again : ";
    const auto blanks = [](size_t n) { return std::string(n, ' '); };
    const struct {
        std::string typed;
        real value;     // the real asked for
        int refusals;   // answers refused as too long
    } cases[] = {
        {blanks(maxinputline - 3) + "2.5\n", 2.5L, 0},                       // the longest answer
        {blanks(maxinputline - 3) + "2.5\r\n", 2.5L, 0},                     // its line end a CR LF
        {blanks(maxinputline - 2) + "2.5\n7\n", 7, 1},
        {std::string(40000, '1') + "\n" + std::string(1000000, 'x') + "\n-3.75\n", -3.75L, 2},
    };
    for (const auto& c : cases) {
        consolecapture console(c.typed);
        real x = 0;
        promptreal("x", x);
        EXPECT_EQ(x, c.value) << c.typed.size();
        std::string shown = "x : ";
        for (int i = 0; i < c.refusals; ++i) shown += again;
        EXPECT_EQ(console.output(), shown) << c.typed.size();
    }
    {
        // the last word from byte 247 on
        consolecapture console("4 4 -0.26" + blanks(237) + "-0.0123456789\n");
        listreals v{};
        int16_t n = 4;
        promptreals("window", v, n);
        EXPECT_EQ(v[3], -0.26L);
        EXPECT_EQ(v[4], -0.0123456789L);
    }
    {
        // a yes/no answer past byte 255 counts too
        consolecapture console(blanks(300) + "no\n");
        EXPECT_FALSE(query("q"));
    }
    // None of these inputs ends in a newline, so the prompt's next read meets the end of input and
    // the run bombs after the text shown.
    const struct {
        std::string typed;
        const char* ending;  // the console from the question on
    } cut[] = {
        {std::string(40000, 'x'), "t : answer too long (at most 32000 bytes)\n-- run bombed"},
        {std::string(maxinputline + 1, '7') + "\r", "t : answer too long (at most 32000 bytes)\n-- run bombed"},
        // the longest answer, its CR dropped, is read: a word of no number
        {std::string(maxinputline - 1, ' ') + "x\r", "t : x not a real: replace with : \n-- run bombed"},
        {std::string(40000, 'x') + "\n1e", "t : answer too long (at most 32000 bytes): answer again : "
                                           "1e not a real: replace with : \n-- run bombed"},
    };
    for (const auto& c : cut) {
        channels.outchannels = 1;
        consolecapture console(c.typed);
        EXPECT_EQ(exitcodeof([] { real x; promptreal("t", x); }), 1) << c.typed.size();
        // rfind(..., 0) == 0 checks that the console output starts with the whole expected text.
        EXPECT_EQ(console.output().rfind(std::string(c.ending) + " in read in prstrings : problems reading\n", 0), 0u)
            << console.output().substr(0, 200);
    }
}

// The rest of a line too long is dropped as it is read: an input without line ends takes
// no more memory than the limit.
TEST_F(Prompts, ALineTooLongIsPassedOverInBoundedMemory) {
    // A million NUL bytes with no newline are reported as one line too long and come back empty.
    // Memory stays near the limit, and the following line is still read.
    consolecapture console(std::string(1000000, '\0') + "\nnext\n");
    std::string line;
    bool toolong = false;
    ASSERT_TRUE(readconsoleline(line, toolong));
    EXPECT_TRUE(toolong);
    EXPECT_EQ(line, "");
    EXPECT_LE(line.capacity(), 2u * static_cast<size_t>(maxinputline) + 2);
    EXPECT_EQ(rest(), "next");
}

TEST_F(Prompts, AnswersOfMoreWordsThanALineHoldsAreAskedAgain) {
    std::string many;
    // maxwords + 1 words go one over the word limit, which the message names as 400. The answer is
    // refused and "a b" is taken.
    for (int i = 0; i <= maxwords; ++i) many += "w ";
    consolecapture console(many + "\na b\n");
    stringlist words;
    int16_t count = 0;
    promptstrings("p", words, count);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(console.output(), "p : answer too long (at most 400 words): answer again : ");
}

// No input may hold a control byte: an answer with one is asked for again; a backspace
// edits the answer.
TEST_F(Prompts, AnswersWithControlBytesAreAskedAgain) {
    const std::string again = "control characters are not taken: answer again : ";
    const struct {
        std::string typed;
        std::function<void()> call;
        const char* console;
    } cases[] = {
        {"si\x1ell\nsi\x1fll\nab\bx\n",
         [] { stringlist w; int16_t c = 0; promptstrings("p", w, c); EXPECT_EQ(w[1], "ax"); }, "p : "},
        {"\x1c" "1\n2\n", [] { real x = 0; promptreal("t", x); EXPECT_EQ(x, 2); }, "t : "},
        {"\x1b[A\nn\n", [] { EXPECT_FALSE(query("q")); }, "q ? "},
        {"y\x7f\nno\n", [] { int32_t sw = 2; promptcontrol("c", sw); EXPECT_EQ(sw, 1); }, "c ? "},
    };
    for (const auto& c : cases) {
        consolecapture console(c.typed);
        c.call();
        // Only the first case holds a backspace, and it is also the only case with two refused
        // lines, so its refusal text is expected twice.
        const size_t asked = c.typed.find('\b') != std::string::npos ? 2 : 1;
        std::string shown = c.console;
        for (size_t i = 0; i < asked; ++i) shown += again;
        EXPECT_EQ(console.output(), shown);
    }
    // A refused answer followed by the end of input bombs the run with code 1.
    consolecapture console("\x1e\n");
    EXPECT_EQ(exitcodeof([] { real x; promptreal("t", x); }), 1);
}

TEST_F(Prompts, KillAnswers) {
    const struct {
        const char* typed;
        int code;
    } single[] = {{"kill", 0}, {"  kill ", 0}, {"Kill", -1}, {"kills", -1}, {"kill it", -1}};
    for (const auto& c : single) {
        channels.outchannels = 1;
        consolecapture console(std::string(c.typed) + "\n");
        stringlist words;
        int16_t count = 0;
        EXPECT_EQ(exitcodeof([&] { promptstrings("p", words, count); }), c.code) << c.typed;
    }
    const struct {
        const char* typed;
        std::function<void()> call;
    } others[] = {
        {"kill it\n", [] { real x; promptreal("t", x); }},
        {"kill 3\n", [] { int16_t n; promptinteger("n", n); }},
        {"1 kill\n", [] { listreals v; int16_t n = 2; promptreals("v", v, n); }},
        {"1 2 kill\n", [] { listreals v; int16_t n = 0; promptreals("v", v, n); }},
        {"x\nkill now\n", [] { real x; promptreal("t", x); }},
        {"kill\n", [] { query("q"); }},
        {" kill\n", [] { int32_t sw = 2; promptcontrol("q", sw); }},
        {"kill\n", [] { pausequery("all done - hit return to exit"); }},
    };
    for (const auto& c : others) {
        channels.outchannels = 1;
        consolecapture console(c.typed);
        EXPECT_EQ(exitcodeof(c.call), 0) << c.typed;
        EXPECT_NE(console.output().find("-- run killed --"), std::string::npos) << c.typed;
    }
}

TEST_F(Prompts, PromptRealAsksAgainWithTheErrorText) {
    consolecapture console("x\n\n2.5 junk\n");
    real x = 0;
    promptreal("temperature", x);
    EXPECT_EQ(x, 2.5L);
    // The refusal text is shown once. The empty answer is asked for again with "  : ", and from
    // "2.5 junk" only 2.5 is taken. The log, unlike the console, records each answer.
    EXPECT_EQ(console.output(), "temperature : x not a real: replace with :   : ");
    EXPECT_EQ(logtext(), "temperature : x\nx not a real: replace with : (nothing input)\n  :  2.5 junk \n");

    console.clearoutput();
    consolecapture again("1e70\n");
    promptreal("p", x);
    // 1e70 is compared relative to its size, since the real result need not equal the literal
    // exactly.
    EXPECT_NEAR(static_cast<double>(x / 1e70L), 1.0, 1e-15);
}

TEST_F(Prompts, PromptIntegerAsksUntilAWholeNumber) {
    consolecapture console("2.5\n40000\n-7\n");
    int16_t n = 0;
    promptinteger("count", n);
    EXPECT_EQ(n, -7);
    // 2.5 is refused as not whole and 40000 as too large for an int16_t, so -7 is taken.
    EXPECT_EQ(console.output(),
              "count : 2.5 not an integer: replace with : 40000 too large: replace with : ");
}

// A word with no digit where a number wants one names no number: every number question
// asks again with its error text, never taking the word for 0 or 1.
TEST_F(Prompts, WordsThatAreNoNumbersAreAskedAgain) {
    {
        // Each refused word lacks a digit before or after its exponent mark. "-.5e-3" is taken as
        // -0.0005, showing that no digit is needed before the point.
        consolecapture console(".\ne5\n-e5\n.e\n1e\n1e+\n+\n-\n-.5e-3\n");
        real x = 7;
        promptreal("x", x);
        EXPECT_EQ(x, -0.0005L);
        std::string asked = "x : ";
        for (const char* w : {".", "e5", "-e5", ".e", "1e", "1e+", "+", "-"}) asked += std::string(w) + " not a real: replace with : ";
        EXPECT_EQ(console.output(), asked);
    }
    {
        consolecapture console("1e\n.\n3\n");
        int16_t n = 0;
        promptinteger("n", n);
        EXPECT_EQ(n, 3);
        EXPECT_EQ(console.output(), "n : 1e not an integer: replace with : . not an integer: replace with : ");
    }
    {
        // The fourth word "." is refused, then "1e", and "0.5" replaces only that word: the first
        // three values stay.
        consolecapture console("4 4 -2 .\n1e\n0.5\n");
        listreals v{};
        int16_t n = 4;
        promptreals("window", v, n);
        EXPECT_EQ(v[3], -2);
        EXPECT_EQ(v[4], 0.5L);
        EXPECT_EQ(console.output(), "window : . not a real: replace with : 1e not a real: replace with : ");
    }
}

// A word the caller refuses is asked for again with the caller's text; the first word
// counts; "kill" ends the run before the caller sees it.
TEST_F(Prompts, PromptUntilTakenAsksWithTheCallersText) {
    std::string taken;
    std::vector<std::string> seen;
    // Records each word offered and takes only "b". Its error text becomes the refusal shown.
    const auto take = [&](const str22& word, std::string& errtext) {
        seen.push_back(word);
        errtext = word + " not here: replace with";
        if (word != "b") return false;
        taken = word;
        return true;
    };
    // Only the first word of each answer reaches the callback, and the empty answer never does, so
    // seen holds just "zz" and "b".
    consolecapture console("zz y\n\nb c\n");
    promptuntiltaken("p", take);
    EXPECT_EQ(taken, "b");
    EXPECT_EQ(seen, (std::vector<std::string>{"zz", "b"}));
    EXPECT_EQ(console.output(), "p : zz not here: replace with :   : ");
    EXPECT_EQ(logtext(), "p :  zz y \nzz not here: replace with : (nothing input)\n  :  b c \n");

    channels.outchannels = 1;
    seen.clear();
    // "kill b" ends the run before the callback is called, so seen keeps only "zz".
    consolecapture killed("zz\nkill b\n");
    EXPECT_EQ(exitcodeof([&] { promptuntiltaken("p", take); }), 0);
    EXPECT_EQ(seen, std::vector<std::string>{"zz"});
}

TEST_F(Prompts, PromptRealsGathersAnswers) {
    {
        // With n = 4 the answers gather across lines until four values are read. The fifth number,
        // 5, is not stored, so v[5] keeps 0.
        consolecapture console("1 2\n3 4 5\n");
        listreals v{};
        int16_t n = 4;
        promptreals("values", v, n);
        EXPECT_EQ(n, 4);
        EXPECT_EQ(v[1], 1);
        EXPECT_EQ(v[4], 4);
        EXPECT_EQ(v[5], 0);
        EXPECT_EQ(console.output(), "values :   : ");
    }
    {
        // With n = 0 the count comes from the answer itself: three words. The refused "3/4" is
        // replaced by 0.75 in its own slot.
        consolecapture console("1.5 -2 3/4\n0.75\n");
        listreals v{};
        int16_t n = 0;
        promptreals("values", v, n);
        EXPECT_EQ(n, 3);
        EXPECT_EQ(v[2], -2);
        EXPECT_EQ(v[3], 0.75L);  // replaced after the error text
        EXPECT_EQ(console.output(), "values : 3/4 not a real: replace with : ");
    }
    {
        // An empty answer with n = 0 gives no values and reads no further line.
        consolecapture console("\nnext\n");
        listreals v{};
        int16_t n = 0;
        promptreals("values", v, n);
        EXPECT_EQ(n, 0);
        EXPECT_EQ(rest(), "next");
    }
}

// The digits kept with each value are those of the word taken, never of one refused before
// it: a step is compared with its range as typed.
TEST_F(Prompts, TheDigitsKeptAreThoseOfTheWordTaken) {
    const auto same = [](const digitrecord& got, const std::string& word) {
        // Two records match when their digits, exponent and sign match those testing::typeddigits
        // derives from the word.
        const digitrecord want = testing::typeddigits(word);
        return got.digits == want.digits && got.exponent == want.exponent && got.negative == want.negative;
    };
    {
        consolecapture console("0.05x\n-0.050000000000000000001\n");
        real x = 0;
        digitrecord typed;
        promptreal("step", x, typed);
        EXPECT_TRUE(same(typed, "-0.050000000000000000001")) << typed.digits << " " << typed.exponent;
    }
    // The refused "x" in slot 2 is replaced by "0.125", whose digits are recorded. "2.50" keeps
    // its typed form, trailing zero included.
    consolecapture console("1.5 x 2.50\n0.125\n");
    listreals v{};
    listdigits typed{};
    int16_t n = 0;
    promptreals("values", v, n, typed);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(v[2], 0.125L);
    const char* const words[] = {"", "1.5", "0.125", "2.50"};
    for (int k = 1; k <= 3; ++k) EXPECT_TRUE(same(typed[static_cast<size_t>(k)], words[k])) << k;
}

TEST_F(Prompts, PromptRealsStaysWithinItsList) {
    std::string line;
    for (int i = 0; i < 101; ++i) line += "1 ";
    consolecapture console(line + "\n" + line + "\nnext\n");
    listreals v{};
    // A count above the list size is cut to maxlist. The two lines of 101 numbers fill the list to
    // its last slot, and reading stops before "next".
    int16_t n = 300;
    promptreals("values", v, n);
    EXPECT_EQ(n, maxlist);
    EXPECT_EQ(v[maxlist], 1);
    EXPECT_EQ(rest(), "next");
}

TEST_F(Prompts, QueryAnswers) {
    const struct {
        const char* typed;
        bool yes;
    } cases[] = {{"", true},   {"1", true},   {"yes", true},  {"y", true}, {"Y", true},    {"  y ", true},
                 {"ok", false}, {"no", false}, {"n", false},   {"YES", false}, {"?\ny", true}, {"?\n?", false}};
    for (const auto& c : cases) {
        consolecapture console(std::string(c.typed) + "\n");
        EXPECT_EQ(query("more"), c.yes) << c.typed;
        const bool asked = std::string(c.typed).rfind('?', 0) == 0;
        EXPECT_EQ(console.output(),
                  asked ? "more ? \nsorry, you are on your own...\n\nmore ? " : "more ? ")
            << c.typed;
    }
    resetchannels();
    openforwriting(channels.files[chlog], "log.txt");
    channels.outchannels = 9;
    consolecapture console("Y\nnope\n");
    query("first");
    query("second");
    // The log records the meaning of an answer as yes or no, not the typed word.
    EXPECT_EQ(logtext(), "first ? yes\nsecond ? no\n");
}

TEST_F(Prompts, PromptControlAnswers) {
    const struct {
        const char* typed;
        int32_t sw;
    } cases[] = {{"", 0}, {"ok", 0}, {"yes", 0}, {"y", 0}, {"1", 0}, {"Y", 1}, {"?", 1}, {"no", 1}};
    for (const auto& c : cases) {
        consolecapture console(std::string(c.typed) + "\n");
        int32_t sw = 2;
        promptcontrol("use it", sw);
        EXPECT_EQ(sw, c.sw) << c.typed;
    }
    resetchannels();
    openforwriting(channels.files[chlog], "log.txt");
    channels.outchannels = 9;
    consolecapture console("ok\nnext\n");
    int32_t sw = 2;
    promptcontrol("use it", sw);
    // A switch already at 0 or 1 is settled, so neither call reads input, and "next" stays unread.
    promptcontrol("use it", sw);  // settled: not asked again
    int32_t fixedno = 1;
    promptcontrol("other", fixedno);
    EXPECT_EQ(sw, 0);
    EXPECT_EQ(fixedno, 1);
    EXPECT_EQ(console.output(), "use it ? ");
    EXPECT_EQ(logtext(), "use it ? yes\n");
    EXPECT_EQ(rest(), "next");
}

TEST_F(Prompts, EndOfInputIsAReadFailure) {
    // re-asking prompts first take empty answers, then meet the end
    const struct {
        const char* typed;
        std::function<void()> call;
    } cases[] = {
        {"", [] { stringlist w; int16_t c; prstrings(w, c); }},
        {"\n\n", [] { real x; promptreal("t", x); }},
        {"\nx\n", [] { int16_t n; promptinteger("n", n); }},
        {"1\n\n", [] { listreals v; int16_t n = 3; promptreals("v", v, n); }},
        {"", [] { query("q"); }},
        {"?\n", [] { query("q"); }},
        {"", [] { int32_t sw = 2; promptcontrol("q", sw); }},
        {"x\n", [] { promptuntiltaken("n", [](const str22&, std::string& e) { e = "again"; return false; }); }},
    };
    for (const auto& c : cases) {
        channels.outchannels = 1;
        consolecapture console(c.typed);
        EXPECT_EQ(exitcodeof(c.call), 1);
        EXPECT_NE(console.output().find("-- run bombed in read in prstrings : problems reading\n"),
                  std::string::npos)
            << console.output();
    }
}

TEST_F(Prompts, PauseQueryContinuesAtEndOfInput) {
    const struct {
        std::string typed;
        const char* shown;
    } cases[] = {
        {"", "all done - hit return to exit ? "},
        {std::string(40000, 'x'), "all done - hit return to exit ? answer too long (at most 32000 bytes)"},
    };
    for (const auto& c : cases) {
        consolecapture console(c.typed);
        // Unlike the other prompts, pausequery returns normally at the end of input, even right
        // after an answer refused as too long.
        EXPECT_EQ(exitcodeof([] { pausequery("all done - hit return to exit"); }), -1);
        EXPECT_EQ(console.output(), c.shown);
    }
}

TEST_F(Prompts, ReadWordsDropsComments) {
    // The file ends its first line with CR LF to show that this line end is read too.
    folder.writefile("in.txt", "with g bi % comment here\r\na%b c %x\n");
    textfile f;
    ASSERT_TRUE(openforreadingunnoted(f, "in.txt"));
    stringlist words;
    int16_t count = 0;
    // With true, everything from a "%" word to the line end is dropped and words[4] is cleared.
    // With false, words holding "%" are kept, so after rewinding, the first line gives six words.
    readwords(f, words, count, true);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(words[3], "bi");
    EXPECT_EQ(words[4], "");
    readwords(f, words, count, false);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(words[1], "a%b");
    EXPECT_EQ(words[3], "%x");
    rewindfile(f);
    readwords(f, words, count, false);
    EXPECT_EQ(count, 6);
    EXPECT_TRUE(closetextfile(f));
}

// A line of a file is read whole: a word past the 255th character still counts.
TEST_F(Prompts, LinesOfAFileAreReadWhole) {
    // "bi" starts at byte 257, past the 255th character, yet it is read along with "1.25".
    folder.writefile("in.txt", "with g" + std::string(250, ' ') + "bi 1.25 % comment\n");
    textfile f;
    ASSERT_TRUE(openforreadingunnoted(f, "in.txt"));
    stringlist words;
    int16_t count = 0;
    readwords(f, words, count, true);
    ASSERT_EQ(count, 4);
    EXPECT_EQ(words[4], "1.25");
    EXPECT_TRUE(closetextfile(f));
}

TEST_F(Prompts, ReadingPastTheEndOfAFileEndsTheRun) {
    folder.writefile("in.txt", "one\n");
    textfile f;
    ASSERT_TRUE(openforreadingunnoted(f, "in.txt"));
    stringlist words;
    int16_t count = 0;
    rstrings(f, words, count);
    consolecapture console;
    // Once the single line is read, a second read of the file bombs the run with code 1. The file
    // can still be closed afterwards.
    EXPECT_EQ(exitcodeof([&] { rstrings(f, words, count); }), 1);
    EXPECT_EQ(console.output().rfind("\"\"\n\n-- run bombed in read in rstrings : problems reading\n", 0), 0u);
    EXPECT_TRUE(closetextfile(f));
}

}  // namespace
}  // namespace zt
