/*
 * Tests how a run ends after a fatal report or a kill. bombout writes a report block to the
 * console and to every output channel that is open, then closes every channel. Unless autoexit is
 * set, it pauses for one console line, and it ends with status 1. killrun ends with status 0 and
 * no pause, and it writes its notice to the console, the log and the summary. Each test starts
 * from reset channels and settings, with log.txt open, and captures console input and output.
 */
#include "runtime/reporter.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/channels.h"
#include "runtime/console.h"
#include "runtime/textfile.h"
#include "script/settings.h"
#include "support/testsupport.h"

namespace zt {
namespace {

using testing::consolecapture;
using testing::exitcodeof;
using testing::tempfolder;

// The report for routine promptdatafile, with a blank line on each side; the console and log
// comparisons reuse it.
const std::string block0 = "\n-- run bombed in promptdatafile : datafile needed\n\n";

class Reporter : public ::testing::Test {
protected:
    void SetUp() override {
        resetchannels();
        settings = runsettings{};
        channels.outchannels = 1;
        // Every test starts with the log open, so each report has at least one file to reach.
        open(chlog, "log.txt");
    }
    void TearDown() override { resetchannels(); }

    // Opens the file for this channel and sets its bit in the outchannels mask, so putstr and
    // bombout write to it.
    void open(int bit, const std::string& name) {
        openforwriting(channels.files[static_cast<size_t>(bit)], name);
        channels.outchannels |= 1 << bit;
    }

    // Files opened by a relative name are read back through this folder.
    tempfolder folder;
};

TEST_F(Reporter, InputErrorBlockThenPauseAndStatusOne) {
    // Two input lines: the pause must take only the first, and the test checks what is left.
    consolecapture console("first\nsecond\n");
    EXPECT_EQ(exitcodeof([] { bombout("promptdatafile", "datafile needed", 0); }), 1);
    // block, the line end of closeall, then the pause
    EXPECT_EQ(console.output(), block0 + "\n" + "\nhit return to exit program\n");
    EXPECT_EQ(folder.readfile("log.txt"), block0);
    // closeall clears every channel bit.
    EXPECT_EQ(channels.outchannels, 0);
    std::string next;
    ASSERT_TRUE(readconsoleline(next));  // the pause read exactly one line
    EXPECT_EQ(next, "second");
}

TEST_F(Reporter, InternalErrorAddsTheNotice) {
    open(chsummary, "sum.txt");
    consolecapture console("\n");
    // The third argument 1 adds the notice to the block.
    EXPECT_EQ(exitcodeof([] { bombout("nle", "bad state", 1); }), 1);
    const std::string log = folder.readfile("log.txt");
    const std::string head = "\n-- run bombed in nle : bad state\n\n\n===This shouldn't have happened...===\n";
    const std::string tail = "\nwith full details, relevant files etc etc\n\n";
    ASSERT_EQ(log.substr(0, head.size()), head);
    ASSERT_GT(log.size(), head.size() + tail.size());
    EXPECT_EQ(log.substr(log.size() - tail.size()), tail);
    // The notice is the text between head and tail, and it must be one non-empty line.
    const std::string notify = log.substr(head.size(), log.size() - head.size() - tail.size());
    EXPECT_FALSE(notify.empty());
    EXPECT_EQ(notify.find('\n'), std::string::npos);
    for (const char* contact : {"@", "http", "www", ".com", ".org"}) EXPECT_EQ(notify.find(contact), std::string::npos);
    EXPECT_EQ(folder.readfile("sum.txt"), log);
    // The console starts with the same text as the files, and the pause follows it.
    EXPECT_EQ(console.output().substr(0, log.size()), log);
}

TEST_F(Reporter, AutoexitEndsWithoutPause) {
    settings.autoexit = true;
    consolecapture console("untouched\n");
    EXPECT_EQ(exitcodeof([] { bombout("r", "m", 0); }), 1);
    EXPECT_EQ(console.output().find("hit return"), std::string::npos);
    std::string next;
    ASSERT_TRUE(readconsoleline(next));
    EXPECT_EQ(next, "untouched");
}

TEST_F(Reporter, EndOfInputAtThePauseJustEnds) {
    // With no input at all, the pause meets end of input and the run still ends with status 1.
    consolecapture console("");
    EXPECT_EQ(exitcodeof([] { bombout("r", "m", 0); }), 1);
    EXPECT_NE(console.output().find("hit return to exit program\n"), std::string::npos);
}

TEST_F(Reporter, ReportGoesStraightToTheChannels) {
    // no console cut and no used-flag: a details file that only got the report is erased
    open(chic, "ic.txt");
    open(chit, "it.txt");
    consolecapture console;
    settings.autoexit = true;
    // At 100 characters the message is under the console's 255 cut, so the console shows it whole.
    const std::string message(100, 'm');
    EXPECT_EQ(exitcodeof([&] { bombout("r", message, 0); }), 1);
    EXPECT_NE(console.output().find("-- run bombed in r : " + message + "\n"), std::string::npos);
    // These details files received only the report, so the close erases them, while the log is
    // kept.
    EXPECT_FALSE(folder.exists("ic.txt"));
    EXPECT_FALSE(folder.exists("it.txt"));
    EXPECT_TRUE(folder.exists("log.txt"));
}

// The console shows 255 characters of a long routine name and message; every file holds
// them whole.
TEST_F(Reporter, FilesHoldALongReportWhole) {
    open(chsummary, "sum.txt");
    open(chic, "ic.txt");
    // Mask 16 reaches ic.txt, as the expected file text shows, so that file counts as used and is
    // kept.
    putstr(0, "result", 1, 16);
    consolecapture console;
    settings.autoexit = true;
    const std::string routine = "r" + std::string(300, 'o') + "utine";
    const std::string message = "names " + std::string(300, 'x') + " and the entries";
    EXPECT_EQ(exitcodeof([&] { bombout(routine, message, 0); }), 1);
    const std::string whole = "\n-- run bombed in " + routine + " : " + message + "\n\n";
    EXPECT_EQ(folder.readfile("log.txt"), whole);
    EXPECT_EQ(folder.readfile("sum.txt"), whole);
    EXPECT_EQ(folder.readfile("ic.txt"), "result\n" + whole);
    // With 306 characters each, routine and message are each cut to their first 255 characters.
    const std::string shown = "\n-- run bombed in " + routine.substr(0, 255) + " : " + message.substr(0, 255) + "\n\n";
    EXPECT_EQ(console.output().substr(0, shown.size()), shown);
}

TEST_F(Reporter, UsedDetailsFileKeepsTheReport) {
    open(chic, "ic.txt");
    consolecapture console;
    settings.autoexit = true;
    putstr(0, "result", 1, 16);
    EXPECT_EQ(exitcodeof([] { bombout("r", "m", 0); }), 1);
    EXPECT_EQ(folder.readfile("ic.txt"), "result\n\n-- run bombed in r : m\n\n");
}

TEST_F(Reporter, KillEndsWithStatusZeroAndNoPause) {
    open(chsummary, "sum.txt");
    open(chic, "ic.txt");
    consolecapture console("untouched\n");
    putstr(0, "detail", 1, 16);
    EXPECT_EQ(exitcodeof([] { killrun(); }), 0);
    // The final newline on the console comes from closeall; the files get the notice without it.
    EXPECT_EQ(console.output(), "\n-- run killed --\n\n");
    EXPECT_EQ(folder.readfile("log.txt"), "\n-- run killed --\n");
    EXPECT_EQ(folder.readfile("sum.txt"), "\n-- run killed --\n");
    // The details file gets no kill notice.
    EXPECT_EQ(folder.readfile("ic.txt"), "detail\n");
    std::string next;
    ASSERT_TRUE(readconsoleline(next));
    EXPECT_EQ(next, "untouched");
}

TEST(IsKill, OnlyTheTrimmedWordKill) {
    const struct {
        const char* answer;
        bool kill;
    } cases[] = {{"kill", true},    {"  kill\t", true}, {"\xCAkill", true}, {"Kill", false},
                 {"kills", false},  {"kil", false},     {"kill it", false}, {"", false}};
    // The match is exact and case-sensitive after trimming, so extra letters, extra words or empty
    // input fail.
    for (const auto& c : cases) EXPECT_EQ(iskill(c.answer), c.kill) << '"' << c.answer << '"';
}

}  // namespace
}  // namespace zt
