#include "runtime/channels.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "runtime/bytes.h"
#include "runtime/console.h"
#include "runtime/rowmarks.h"
#include "runtime/textfile.h"
#include "script/settings.h"
#include "runtime/runtimefixture.h"
#include "support/linecases.h"
#include "support/testsupport.h"

namespace zt {
namespace {

using testing::consolecapture;
using testing::exitcodeof;
using testing::tempfolder;

// Console and log open, the other channel files created but attached only on request.
class Channels : public QuietConsoleTest {
protected:
    void SetUp() override {
        QuietConsoleTest::SetUp();
        open(chlog, "log.txt");
        channels.outchannels = 1 + 8;
    }

    void open(int bit, const std::string& name) {
        openforwriting(channels.files[static_cast<size_t>(bit)], name);
        channels.outchannels |= 1 << bit;
    }
    std::string logtext() {
        flushall();
        return folder.readfile("log.txt");
    }

    tempfolder folder;
    consolecapture console;
};

TEST_F(Channels, WritesLineEndsBeforeAndAfter) {
    open(chsummary, "sum.txt");
    putstr(1, "abc", 2, 9);
    EXPECT_EQ(console.output(), "\nabc\n\n");
    EXPECT_EQ(logtext(), "\nabc\n\n");
    EXPECT_EQ(folder.readfile("sum.txt"), "");

    console.clearoutput();
    putstr(-1, "x", 5, 1);
    putstr(0, "y", 0, 1);
    putstr(0, "z", 1, 1);
    EXPECT_EQ(console.output(), "\n\nx\n\nyz\n");
}

TEST_F(Channels, QuestionAndAnswerShareOneLogLine) {
    putstr(0, "suffix : ", 0, 9);
    putstr(0, "AFM", 1, 8);
    EXPECT_EQ(console.output(), "suffix : ");
    EXPECT_EQ(logtext(), "suffix : AFM\n");
}

TEST_F(Channels, ConsoleCopyIsCutAtPageWidth) {
    const std::string hundred(100, 'h');
    putstr(0, hundred, 1, 9);
    EXPECT_EQ(console.output(), std::string(78, 'h') + "#\n");
    EXPECT_EQ(logtext(), hundred + "\n");

    console.clearoutput();
    putstr(0, std::string(78, 'e'), 0, 1);
    EXPECT_EQ(console.output(), std::string(78, 'e'));

    console.clearoutput();
    channels.pagewidth = 100;
    putstr(0, hundred, 0, 1);
    EXPECT_EQ(console.output(), std::string(98, 'h') + "#");

    console.clearoutput();
    channels.dontwrap = false;
    putstr(0, hundred, 0, 1);
    EXPECT_EQ(console.output(), hundred);
}

TEST_F(Channels, ConsoleCopyHolds255BytesAndFilesTheWholeText) {
    channels.dontwrap = false;
    const std::string text = std::string(250, 'a') + std::string(10, '\xA1');
    putstr(0, text, 1, 9);
    EXPECT_EQ(console.output(), text.substr(0, 255) + "\n");
    EXPECT_EQ(logtext(), text + "\n");
}

TEST_F(Channels, OnlyOpenChannelsAreWrittenAndMarkedUsed) {
    openforwriting(channels.files[chic], "ic.txt");  // created but not attached
    putstr(0, "detail", 1, 16);
    EXPECT_FALSE(channels.fileused[chic]);
    channels.outchannels |= 16;
    putstr(0, "detail", 1, 16 + 1);
    EXPECT_TRUE(channels.fileused[chic]);
    flushall();
    EXPECT_EQ(folder.readfile("ic.txt"), "detail\n");
    EXPECT_EQ(console.output(), "detail\n");
    // summary and log carry no used-flag
    putstr(0, "x", 1, 8);
    EXPECT_FALSE(channels.fileused[chlog]);
}

TEST(AddField, JustifiesInTheColumnWidth) {
    const struct {
        const char* start;
        const char* text;
        int16_t width;
        const char* result;
    } cases[] = {{"", "12", 5, "   12"},  {"", "12", -5, "12   "}, {"", "12", 1, "12"},
                 {"", "12", 0, "12"},     {"", "12", 2, "12"},     {"ab", "12", 5, "ab   12"},
                 {"ab", "12", -3, "ab12 "}, {"ab", "123456", 3, "ab123456"}};
    for (const auto& c : cases) {
        std::string line = c.start;
        addfield(c.text, c.width, line);
        EXPECT_EQ(line, c.result) << c.text << " width " << c.width;
    }
    std::string line;
    addreal(3, false, 8, 2.5L, line);
    addwhole(4, line, 2.5L);
    addreal(2, true, -6, -0.001L, line);
    EXPECT_EQ(line, "    2.50   2-0.00 ");
}

// A number's field keeps one blank from a non-blank before it whatever the number's size;
// one that fits its column, and any text field, is appended as addfield makes it.
TEST(AddNumber, ANumberThatFillsItsColumnStaysApartFromTheTextBefore) {
    testing::expectlines({
        {"addfixed fits", "ab", [](std::string& l) { addfixed(2, 9, -1234.5L, l); }, "ab -1234.50"},
        {"addfixed fills", "ab", [](std::string& l) { addfixed(2, 8, -1234.5L, l); }, "ab -1234.50"},
        {"addfixed overflows", "ab", [](std::string& l) { addfixed(2, 5, -1234.5L, l); }, "ab -1234.50"},
        {"addreal fits", "x", [](std::string& l) { addreal(2, true, 9, 1234.5L, l); }, "x  1234.50"},
        {"addreal fills", "x", [](std::string& l) { addreal(2, true, 7, 1234.5L, l); }, "x 1234.50"},
        {"addreal overflows", "x", [](std::string& l) { addreal(2, true, 3, 1234.5L, l); }, "x 1234.50"},
        {"addwhole fits", "1.5", [](std::string& l) { addwhole(4, l, -12); }, "1.5 -12"},
        {"addwhole fills", "1.5", [](std::string& l) { addwhole(3, l, -12); }, "1.5 -12"},
        {"addwhole overflows", "1.5", [](std::string& l) { addwhole(2, l, -12); }, "1.5 -12"},
        {"addnumber fits", "7", [](std::string& l) { addnumber("42", 3, l); }, "7 42"},
        {"addnumber fills", "7", [](std::string& l) { addnumber("42", 2, l); }, "7 42"},
        {"addnumber overflows", "7", [](std::string& l) { addnumber("42", 1, l); }, "7 42"},
        // left-justified: one that fits is appended as before, one that fills is kept apart
        {"left, fits", "@", [](std::string& l) { addwhole(-4, l, 123); }, "@123 "},
        {"left, fills", "@", [](std::string& l) { addwhole(-3, l, 123); }, "@ 123"},
        // nothing to touch: an empty line, a blank before; a large number fills its field
        {"at the start", "", [](std::string& l) { addfixed(2, 8, -1234.5L, l); }, "-1234.50"},
        {"after a blank", "ab ", [](std::string& l) { addfixed(2, 8, -1234.5L, l); }, "ab -1234.50"},
        {"large number", "x", [](std::string& l) { addreal(4, false, 9, 1e25L, l); }, "x 1.000e+25"},
        // width 0 asks for the text itself, right after the line
        {"width 0", "3/", [](std::string& l) { addwhole(0, l, 4); }, "3/4"},
        {"text field", "ab", [](std::string& l) { addfield("cd", 2, l); }, "abcd"},
    });
    // a closed row stays closed on the console; a file gets the number, apart
    std::string closed(245, 'r');
    addfield("sixsix", 0, closed);
    addfixed(2, 4, 12.5L, closed);
    EXPECT_EQ(consolecopy(closed), std::string(245, 'r') + overflowbyte);
    EXPECT_EQ(filecopy(closed), std::string(245, 'r') + "sixsix 12.50");
    // a name's byte of the overflow mark's value (the last of a UTF-8 "a umlaut") closes nothing
    std::string name = "kx\xC3\xA4";
    addfixed(2, 6, 12.5L, name);
    EXPECT_EQ(consolecopy(name), "kx\xC3\xA4 12.50");
    EXPECT_EQ(filecopy(name), "kx\xC3\xA4 12.50");
}

// A heading's names stay apart however long they are, as numbers do.
TEST(AddName, NamesThatFillTheirColumnStayApart) {
    testing::expectlines({
        {"fits", "mode  ", [](std::string& l) { addname("g", 10, l); }, "mode           g"},
        {"after a name that fills", "mode  ab34567890", [](std::string& l) { addname("cd34567890", 10, l); },
         "mode  ab34567890 cd34567890"},
        {"after a longer one", "x abcdefghijklm", [](std::string& l) { addname("nopqrstuvwxyz", 6, l); },
         "x abcdefghijklm nopqrstuvwxyz"},
        {"short after long", "x abcdefghijklm", [](std::string& l) { addname("ab", 6, l); }, "x abcdefghijklm    ab"},
        // a left-justified name starts at the row whatever its length
        {"left, after a name", "aqueous", [](std::string& l) { addname("H2O", -7, l); }, "aqueous H2O   "},
        {"left, after blanks", "      ", [](std::string& l) { addname("H2O", -7, l); }, "      H2O    "},
    });
}

// A row keeps every field. Past the row limit its console copy ends in the overflow mark
// and takes no later field, as a row always has on the console; a file gets it whole.
TEST(AddField, PastTheRowLimitOnlyTheConsoleCopyIsClosed) {
    const std::string r245(245, 'r');
    std::string line = r245;
    addfield("sixsix", 0, line);
    addfield("x", 0, line);
    addfield("", 3, line);
    addreal(2, true, 3, 1234.5L, line);  // a number apart from the file's last character
    EXPECT_EQ(consolecopy(line), r245 + overflowbyte);
    EXPECT_EQ(filecopy(line), r245 + "sixsixx   1234.50");
    // text put after the mark shows after it, and the next field closes the row again
    line += "},";
    addfield("abc", 0, line);
    EXPECT_EQ(consolecopy(line), r245 + overflowbyte + "}," + overflowbyte);
    EXPECT_EQ(filecopy(line), r245 + "sixsixx   1234.50},abc");

    std::string full(244, 'r');
    addfield("sixsix", 0, full);
    EXPECT_EQ(full, std::string(244, 'r') + "sixsix");

    // the width does not count for the check: the console copy passes 250 in blanks
    std::string wide(240, 'r');
    addfield("ab", 30, wide);
    addfield("cd", 0, wide);
    EXPECT_EQ(consolecopy(wide), std::string(240, 'r') + std::string(28, ' ') + "ab" + overflowbyte);
    EXPECT_EQ(filecopy(wide), std::string(240, 'r') + std::string(28, ' ') + "abcd");

    // an empty row takes any field without a check
    std::string empty;
    addfield(std::string(252, 'q'), 0, empty);
    EXPECT_EQ(empty, std::string(252, 'q'));
}

// Each mark is found wherever it stands, a zero byte before it included; the byte among
// the marks' values that is not one, and text without marks, are left as they are.
TEST(RowMarks, EveryMarkIsFoundAnywhereInTheText) {
    for (const char mark : {rowcutmark, fileonlymark, rowmarkend}) {
        for (const std::string& text : {std::string(1, mark), std::string(1, mark) + "ab", "ab" + std::string(1, mark),
                                         std::string("a\0b", 3) + mark + "c"}) {
            EXPECT_TRUE(hasrowmarks(text)) << int(mark) << " in " << text.size() << " bytes";
        }
    }
    for (const std::string& text : {std::string(), std::string("\x1d"), std::string(300, 'r'), std::string("a\0\x1d\x1b\x7f", 5)}) {
        EXPECT_FALSE(hasrowmarks(text)) << text.size() << " bytes";
        EXPECT_EQ(consolecopy(text), text);
        EXPECT_EQ(filecopy(text), text);
    }
}

// Every writer gives the console its copy and a file the whole row, never a mark.
TEST_F(Channels, WritersGiveEachChannelItsCopyOfARow) {
    channels.dontwrap = false;
    open(chql, "ql.txt");
    std::string row(200, 'v');
    for (int i = 0; i < 8; ++i) addfield("w" + std::to_string(i), 10, row);
    const std::string whole = std::string(200, 'v') + "        w0        w1        w2        w3        w4        w5"
                                                      "        w6        w7";
    putstr(0, row, 1, 9 + 64);
    writeconsole(row + "\n");
    const std::string shown = std::string(200, 'v') + "        w0        w1        w2        w3        w4" + overflowbyte;
    EXPECT_EQ(console.output(), shown + "\n" + shown + "\n");
    EXPECT_EQ(logtext(), whole + "\n");
    EXPECT_EQ(folder.readfile("ql.txt"), whole + "\n");
}

// A heading's names go on to a new line, begun with the indent, before one that would pass
// the row limit; each line is written to the channels asked for.
TEST_F(Channels, ContinuedNamesStartANewLineBeforeTheRowLimit) {
    open(chic, "ic.txt");
    std::string line = "ph   ";
    const std::string indent(5, ' ');
    std::string want = line;
    for (int i = 1; i <= 14; ++i) {
        const std::string name = "xLongerVariable" + std::to_string(10 + i) + "(ph)";  // 21 characters
        addcontinued(name, 10, line, indent, 16);
        want += (i == 12 ? "\n" + indent : std::string(" ")) + name;
    }
    putstr(0, line, 1, 16);
    flushall();
    const std::string written = folder.readfile("ic.txt");
    EXPECT_EQ(written, want.substr(0, 5) + want.substr(6) + "\n");
    for (const std::string& l : testing::linesof(written)) EXPECT_LE(l.size(), 250u) << l;
}

TEST_F(Channels, FormatTextReflowsToSeventyEightColumns) {
    channels.msglines[1] = "a";
    channels.msglines[2] = "b";
    channels.msglines[3] = "";
    channels.msglines[4] = "never shown";
    formattext(channels.msglines);
    EXPECT_EQ(console.output(), "\na b \n");
    EXPECT_EQ(logtext(), "\na b \n");

    console.clearoutput();
    const std::string word12 = "wwwwwwwwwwww";
    std::string six;
    for (int i = 0; i < 6; ++i) six += word12 + " ";
    channels.msglines[1] = six + "  " + word12;  // runs of blanks collapse
    channels.msglines[2] = word12 + " " + word12 + std::string(30, 'z');
    channels.msglines[3] = "";
    formattext(channels.msglines);
    // six words of 12 fill 78 columns; a long word shows cut to 22
    EXPECT_EQ(console.output(), "\n" + six + "\n" + word12 + " " + word12 + " " + word12 +
                                    std::string(10, 'z') + " \n");
}

TEST_F(Channels, FormatTextRefusesMoreThan400Words) {
    std::string line;
    for (int i = 0; i < 34; ++i) line += "w ";
    for (int i = 1; i <= maxmsglines; ++i) channels.msglines[static_cast<size_t>(i)] = line;  // 408 words
    EXPECT_EQ(exitcodeof([] { formattext(channels.msglines); }), 1);
    EXPECT_NE(console.output().find("-- run bombed in format text : too many words in lines (at most 400 words)\n"), std::string::npos);
}

TEST_F(Channels, ResetClosesFilesWithoutErasing) {
    open(chic, "ic.txt");
    putstr(0, "kept", 1, 16);
    resetchannels();
    EXPECT_EQ(channels.outchannels, 0);
    EXPECT_FALSE(channels.files[chic].isopen);
    EXPECT_FALSE(channels.fileused[chic]);
    EXPECT_EQ(folder.readfile("ic.txt"), "kept\n");
    EXPECT_EQ(channelhandlename(chcsv2), "csv2file");
    EXPECT_EQ(channelhandlename(chsvg), "svgsfile");
}

}  // namespace
}  // namespace zt
