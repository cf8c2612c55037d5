#include "runtime/wordplace.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/numberread.h"
#include "runtime/runtimefixture.h"
#include "runtime/textfile.h"
#include "support/testsupport.h"

namespace zt {
namespace {

using testing::consolecapture;
using testing::exitcodeof;

class WordPlace : public QuietConsoleTest {};

// A "get" routine refusing a word names it at the line of the file that a reader has in
// hand: the line last read, or the one the reader sets (a look-ahead reader), and no place
// at all outside a reading, or once the file is closed.
TEST_F(WordPlace, ARefusalNamesTheWordInHandAtItsLine) {
    testing::tempfolder folder;
    folder.writefile("zt-d.txt", "% three lines\nab 2.5x\r\nc\n");
    textfile f;
    ASSERT_TRUE(openforreadingunnoted(f, "zt-d.txt"));
    std::string line;
    ASSERT_TRUE(readfileline(f, line));
    const size_t first = f.linestart;
    ASSERT_TRUE(readfileline(f, line));
    const std::string refusal = "\n-- run bombed in reading : expecting a single (1); got: 2.5x - S of ab\n";
    const auto refuse = [] {
        channels.outchannels = 1;  // as the last report left them
        getsingle(wkword, "2.5x", "S of ab");
    };
    {
        consolecapture console;
        const wordsfrom source(f);
        EXPECT_EQ(exitcodeof(refuse), 1);
        EXPECT_NE(console.output().find(refusal + "the word \"2.5x\" in zt-d.txt, line 2\n\n"), std::string::npos)
            << console.output();
    }
    {
        consolecapture console;
        const wordsfrom source(f);
        wordinhand.linestart = first;
        wordinhand.lastline = false;
        EXPECT_EQ(exitcodeof(refuse), 1);
        EXPECT_NE(console.output().find(refusal + "the word \"2.5x\" in zt-d.txt, line 1\n\n"), std::string::npos)
            << console.output();
    }
    consolecapture console;
    EXPECT_EQ(exitcodeof(refuse), 1);
    EXPECT_NE(console.output().find(refusal + "\n"), std::string::npos) << console.output();
    EXPECT_EQ(wordinhand.file, nullptr);

    ASSERT_TRUE(closetextfile(f));
    EXPECT_EQ(wordplaceline("2.5x", wordplace{&f, 0, true}), "");
    // hidden bytes shown, as in every refusal
    EXPECT_EQ(wordplaceline("1\xC2\xA0" "5", "ds-prefs.txt", 3), "the word \"1<C2><A0>5\" in ds-prefs.txt, line 3");
    EXPECT_EQ(wordplaceline("", "ds-prefs.txt", 3), "");
}

}  // namespace
}  // namespace zt
