#include "runtime/words.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/channels.h"
#include "script/settings.h"
#include "runtime/runtimefixture.h"
#include "support/testsupport.h"

namespace zt {
namespace {

using testing::consolecapture;
using testing::exitcodeof;

class WordsFatal : public QuietConsoleTest {};

TEST(String2Strings, SplitsAtEveryKindOfBlank) {
    stringlist w;
    for (int i = 1; i <= 400; ++i) w[i] = "junk";
    int16_t count = 0;
    const std::string line = std::string("\tab  ") + '\xCA' + "c";
    string2strings(line, static_cast<int16_t>(line.size()), w, count);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(w[1], "ab");
    EXPECT_EQ(w[2], "c");
    EXPECT_EQ(w[3], "");
    EXPECT_EQ(w[400], "");

    string2strings(" \t  ", 4, w, count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(w[1], "");

    // only the first n characters count, and a word ends at position n
    string2strings("abc def", 5, w, count);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(w[2], "d");

    // words are cut to 22 characters without a message
    string2strings("abcdefghijklmnopqrstuvwxyz1234 x", 32, w, count);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(w[1], "abcdefghijklmnopqrstuv");
    EXPECT_EQ(w[2], "x");
}

// A number is never cut to another: a word that reads as one, or whose first 22 characters
// would or could begin one, is kept whole, to be read or refused whole; names are cut.
TEST(String2Strings, NumbersAreKeptWhole) {
    const struct {
        const char* word;
        const char* stored;
    } cases[] = {
        {"5.00000000000000000e-01", "5.00000000000000000e-01"},
        {"-1.2345678901234567e-05", "-1.2345678901234567e-05"},
        {"1234567890123456789012345678901234567890", "1234567890123456789012345678901234567890"},
        {"1.000000000000000000e+005", "1.000000000000000000e+005"},   // its cut ends in "e+"
        {"1.00000000000000000000000x", "1.00000000000000000000000x"},  // its cut alone reads
        {"50.000000000000000000e-1\xE2\x80\x8B", "50.000000000000000000e-1\xE2\x80\x8B"},  // its cut begins one
        {"sillimanitexxxxxxxxxxxxB", "sillimanitexxxxxxxxxxx"},
        {"1aaaaaaaaaaaaaaaaaaaaaaaa", "1aaaaaaaaaaaaaaaaaaaaa"},
    };
    for (const auto& c : cases) {
        stringlist w;
        int16_t count = 0;
        const std::string line = std::string("key ") + c.word + " 7";
        string2strings(line, static_cast<int16_t>(line.size()), w, count);
        ASSERT_EQ(count, 3) << c.word;
        EXPECT_EQ(w[2], c.stored);
        EXPECT_EQ(w[3], "7");
    }
}

TEST_F(WordsFatal, FourHundredAndFirstWordEndsTheRun) {
    std::string line;
    for (int i = 0; i < 400; ++i) line += "a ";
    stringlist w;
    int16_t count = 0;
    string2strings(line, static_cast<int16_t>(line.size()), w, count);
    EXPECT_EQ(count, 400);

    line += "z";
    consolecapture console;
    EXPECT_EQ(exitcodeof([&] { string2strings(line, static_cast<int16_t>(line.size()), w, count); }), 1);
    EXPECT_NE(console.output().find("-- run bombed in string2strings : too many \"z\" (at most 400 words)\n"), std::string::npos);
}

TEST(Words, FindWordMatchesExactlyWithinCount) {
    stringlist list;
    list[1] = "qtz";
    list[2] = "Ab";
    list[3] = "abcdefghijklmnopqrstuv";
    list[4] = "Ab";
    int16_t index = 9;
    EXPECT_FALSE(findword("qtz", list, 0, index));
    EXPECT_EQ(index, 0);
    EXPECT_TRUE(findword("Ab", list, 4, index));
    EXPECT_EQ(index, 2);
    EXPECT_FALSE(findword("ab", list, 4, index));
    EXPECT_EQ(index, 0);
    EXPECT_TRUE(findword("abcdefghijklmnopqrstuvwxyz", list, 4, index));  // cut to 22 first
    EXPECT_EQ(index, 3);
    EXPECT_FALSE(findword("Ab", list, 1, index));
}

TEST(Words, BlanksTrimmingAndComparing) {
    EXPECT_EQ(spaces(0), "");
    EXPECT_EQ(spaces(-3), "");
    EXPECT_EQ(spaces(250), "");
    EXPECT_EQ(spaces(249), std::string(249, ' '));
    EXPECT_EQ(spaces(1), " ");

    const std::string padded = std::string("\t x y") + '\xCA' + "  ";
    int16_t first = 0, last = 0;
    findnonblank(padded, first, last);
    EXPECT_EQ(first, 3);
    EXPECT_EQ(last, 5);
    findnonblank(" \t ", first, last);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 0);
    EXPECT_EQ(trimblanks(padded), "x y");
    EXPECT_EQ(trimblanks("   "), "");

    EXPECT_TRUE(sametrimmed(" a b ", "a b\t"));
    EXPECT_TRUE(sametrimmed("", "  "));
    EXPECT_FALSE(sametrimmed("", "a"));
    EXPECT_FALSE(sametrimmed("ab", "a b"));
    EXPECT_FALSE(sametrimmed("A", "a"));

    EXPECT_EQ(trunc22(std::string(30, 'k')), std::string(22, 'k'));
}

// The words of a line as written, and the names that the 22-character cut makes one: two
// entries of one file that read alike are refused, a name and its own cut being two
// entries there; a name read against another file's entry is that entry where either is
// the other's cut, and refused where both run past the cut and differ after it.
TEST(Words, WholeWordsAndNamesThatReadAlike) {
    const std::string line = "\t sillimanitexxxxxxxxxxxB  alsilicate 1";
    EXPECT_EQ(wholeword(line, 1), "sillimanitexxxxxxxxxxxB");
    EXPECT_EQ(wholeword(line, 3), "1");
    EXPECT_EQ(wholeword(line, 4), "");
    stringlist words;
    int16_t count = 0;
    string2strings(line, static_cast<int16_t>(line.size()), words, count);
    EXPECT_EQ(words[1], trunc22(wholeword(line, 1)));
    const struct {
        const char *a, *b;
        bool alike, clash;
    } pairs[] = {{"sillimanitexxxxxxxxxxxA", "sillimanitexxxxxxxxxxxB", true, true},
                 {"abcdefghijklmnopqrstuv", "abcdefghijklmnopqrstuvw", true, false},
                 {"abcdefghijklmnopqrstuvw", "abcdefghijklmnopqrstuv", true, false},
                 {"abcdefghijklmnopqrstuv", "abcdefghijklmnopqrstuw", false, false},
                 {"abcdefghijklmnopqrstu", "abcdefghijklmnopqrstuvw", false, false},
                 {"abcdefghijklmnopqrstuvwx", "abcdefghijklmnopqrstu", false, false},
                 {"abcdefghijklmnopqrstuvwx", "abcdefghijklmnopqrstuvwx", false, false},
                 {"ky", "ky", false, false},
                 {"ky", "sill", false, false}};
    for (const auto& p : pairs) {
        const std::string report = std::string("names ") + p.a + " and " + p.b + " are the same in their first 22 characters";
        EXPECT_EQ(namescutalike(p.a, p.b), p.alike ? report : "") << p.a << " " << p.b;
        EXPECT_EQ(namesclash(p.a, p.b), p.clash ? report : "") << p.a << " " << p.b;
    }
}

// A refused word is quoted so that every byte of it can be seen: those a console shows as
// nothing or as a blank, and those of no UTF-8 character, as their values; an "a umlaut"
// and other visible characters as they are.
TEST(Words, RefusedBytesAreShownSoThatTheyCanBeSeen) {
    const struct {
        const char *word, *shown;
    } cases[] = {
        {"axfile", "axfile"},
        {"\xEF\xBB\xBF%", "<EF><BB><BF>%"},               // byte order mark
        {"ky\xC2\xA0" "and", "ky<C2><A0>and"},              // no-break space
        {"si\x01ll\x7F", "si<01>ll<7F>"},                   // control bytes
        {"x\xE2\x80\x8By\xE2\x80\xAFz", "x<E2><80><8B>y<E2><80><AF>z"},  // zero-width, narrow no-break spaces
        {"\xC2\x85", "<C2><85>"},                            // a C1 control
        {"gr\xC3\xA4n\xE2\x88\x86\xF0\x9F\x98\x80", "gr\xC3\xA4n\xE2\x88\x86\xF0\x9F\x98\x80"},
        {"\xA4\xA1\xCA", "<A4><A1><CA>"},                  // single bytes of no UTF-8 character
        {"\xC3", "<C3>"},                                     // a character cut short
        {"\xC3(", "<C3>("},
        {"\xC0\x80\xED\xA0\x80\xF4\x90\x80\x80", "<C0><80><ED><A0><80><F4><90><80><80>"},  // overlong, surrogate, too large
    };
    for (const auto& c : cases) EXPECT_EQ(showrefusedbytes(c.word), c.shown) << c.word;
}

TEST(BitSets, WordSetsHoldElementsZeroToThirty) {
    wordset s = 0;
    BSet(s, 0);
    BSet(s, 3);
    BSet(s, 30);
    const wordset once = s;
    BSet(s, 3);
    EXPECT_EQ(s, once);
    EXPECT_EQ(s, 1 + 8 + (1 << 30));
    EXPECT_TRUE(BTst(s, 30));
    EXPECT_FALSE(BTst(s, 2));
    EXPECT_EQ(BAnd(9, 12), 8);
    EXPECT_EQ(BOr(9, 4), 13);
}

TEST(BitSets, Set90MapsElementsToThreeWords) {
    set90 s;
    BSet2(s, 1);
    BSet2(s, 30);
    BSet2(s, 31);
    BSet2(s, 60);
    BSet2(s, 90);
    EXPECT_EQ(s.w[1], (1u << 1) | (1u << 30));
    EXPECT_EQ(s.w[2], (1u << 1) | (1u << 30));
    EXPECT_EQ(s.w[3], 1u << 30);
    EXPECT_TRUE(BTst2(s, 31));
    EXPECT_FALSE(BTst2(s, 32));
    BClear2(s);
    EXPECT_FALSE(BTst2(s, 90));
    EXPECT_EQ(s.w[1] | s.w[2] | s.w[3], 0u);

    set90 a, b, empty;
    BSet2(a, 5);
    BSet2(a, 40);
    BSet2(b, 5);
    BSet2(b, 40);
    BSet2(b, 80);
    EXPECT_TRUE(bset2subset(a, b));
    EXPECT_FALSE(bset2subset(b, a));
    EXPECT_TRUE(bset2subset(empty, empty));
    EXPECT_TRUE(bset2subset(empty, a));
    EXPECT_FALSE(bset2subset(a, empty));
}

TEST_F(WordsFatal, OutOfRangeElementsEndTheRun) {
    const struct {
        std::function<void()> call;
        const char* routine;
    } cases[] = {
        {[] { wordset s = 0; BSet(s, 31); }, "BSet"},
        {[] { wordset s = 0; BSet(s, -1); }, "BSet"},
        {[] { set90 s; BSet2(s, 91); }, "BSet2"},
        {[] { set90 s; BTst2(s, 91); }, "BTst2"},
    };
    for (const auto& c : cases) {
        consolecapture console;
        channels.outchannels = 1;
        EXPECT_EQ(exitcodeof(c.call), 1) << c.routine;
        EXPECT_NE(console.output().find(std::string("-- run bombed in ") + c.routine + " : out of range\n"),
                  std::string::npos)
            << console.output();
    }
}

}  // namespace
}  // namespace zt
