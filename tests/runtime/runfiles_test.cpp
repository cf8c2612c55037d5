#include "runtime/runfiles.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <utility>

#include "runtime/channels.h"
#include "runtime/console.h"
#include "runtime/reporter.h"
#include "runtime/prefs.h"
#include "runtime/runopen.h"
#include "runtime/runstate.h"
#include "script/settings.h"
#include "support/testsupport.h"

namespace zt {
namespace {

// The start of a calculation run: its script, then its side files.
void startcalcrun()
{
    openscriptfile();
    opensidefiles();
}

class RunFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetchannels();
        resetprefs();
        resetrunfiles();
        resetrunstate();
        settings = runsettings{};
        settings.autoexit = true;
        run.calcmode = 1;
        runopening.progname = "ZELTRAM 3.51";
        runopening.datetimestamp = "9.05 on Wed 9 Dec,2026";
        channels.outchannels = 1 << chconsole;
    }
    void TearDown() override
    {
        resetchannels();
        resetrunfiles();
    }
    testing::tempfolder folder;
};

TEST_F(RunFiles, CloseallKeepsSummaryLogAndUsedSideFilesOnly)
{
    testing::consolecapture console;
    for (int bit = chsummary; bit <= chsvg; ++bit) {
        if (bit == chps) continue;
        std::string name;
        openoutfile("zt-", "x" + std::to_string(bit) + ".txt", channels.files[static_cast<size_t>(bit)], name);
        channels.outchannels |= 1 << bit;
    }
    putstr(0, "drawing", 1, 1 << chql);
    putstr(0, "second csv", 1, 1 << chcsv2);
    closeall();

    EXPECT_EQ(channels.outchannels, 0);
    EXPECT_TRUE(folder.exists("zt-x2.txt"));  // summary, empty but kept
    EXPECT_TRUE(folder.exists("zt-x3.txt"));  // log
    EXPECT_EQ(folder.readfile("zt-x6.txt"), "drawing\n");
    EXPECT_EQ(folder.readfile("zt-x8.txt"), "second csv\n");
    for (const char* gone : {"zt-x4.txt", "zt-x5.txt", "zt-x7.txt", "zt-x10.txt"}) EXPECT_FALSE(folder.exists(gone)) << gone;
    EXPECT_EQ(console.output(), "\n");
}

TEST_F(RunFiles, OpenoutfileCutsTheSuffixTo22)
{
    std::string name;
    textfile f;
    openoutfile("zt-", "abcdefghijklmnopqrstuvwxyz", f, name);
    EXPECT_EQ(name, "zt-abcdefghijklmnopqrstuv");
    EXPECT_TRUE(closetextfile(f));
    EXPECT_TRUE(folder.exists(name));
}

TEST_F(RunFiles, StartcalcfilesAsksForTheSuffixAndOpensTheFilesInOrder)
{
    folder.writefile("zt-AFM.txt", "axfile x\n");
    testing::consolecapture console("AFM\n");
    startcalcrun();
    EXPECT_EQ(runfiles.datafilenamesuffix, "AFM");
    EXPECT_EQ(runfiles.scriptfilename, "zt-AFM.txt");
    EXPECT_EQ(runfiles.curfilename, "zt-AFM-o.txt");
    EXPECT_EQ(console.output(),
              "suffix to name for script info datafile : "
              "summary output in the file, \"zt-AFM-o.txt\"\n"
              "other (eg quillet) output in the file, \"zt-AFM-ql.txt\"\n"
              "a-x info in the file, \"zt-AFM-it.txt\"\n"
              "details of calc results in the file, \"zt-AFM-ic.txt\"\n"
              "info in csv format in the files, \"zt-AFM.csv\" and \"zt-AFM-2.csv\"\n"
              "graphics info in the files, \"zt-AFM.svg\"\n\n"
              "these may not all be populated, depending on the calcs;\n"
              "zeltram should delete empty files at the end of each run\n");
    closeall();
    EXPECT_TRUE(folder.exists("zt-AFM-o.txt"));
    EXPECT_FALSE(folder.exists("zt-AFM.svg"));
}

TEST_F(RunFiles, StartcalcfilesRefusesSuffixesWhoseOutputNamesWouldClash)
{
    const std::string nineteen = "abcdefghijklmnopqrs";
    folder.writefile("zt-" + nineteen + ".txt", "");
    prefs.scriptsuffix = nineteen;
    {
        testing::consolecapture console;
        EXPECT_EQ(testing::exitcodeof(startcalcrun), -1);
    }
    // The cut leaves seven distinct names.
    for (const char* end : {"-o.", "-ql", "-it", "-ic", ".cs", "-2.", ".sv"})
        EXPECT_TRUE(folder.exists("zt-" + nineteen + end)) << end;
    closeall();

    SetUp();
    const std::string twenty = nineteen + "t";
    folder.writefile("zt-" + twenty + ".txt", "");
    prefs.scriptsuffix = twenty;
    testing::consolecapture console;
    EXPECT_EQ(testing::exitcodeof(startcalcrun), 1);
    EXPECT_NE(console.output().find("-- run bombed in startout : "), std::string::npos);
    EXPECT_NE(console.output().find("at most 19 characters"), std::string::npos);
    EXPECT_FALSE(folder.exists("zt-" + twenty + "-o"));
    EXPECT_FALSE(folder.exists("zt-" + twenty + "-i"));
}

TEST_F(RunFiles, MissingInputFileIsReported)
{
    struct missingcase {
        std::string suffix;
        std::string input;
        std::string message;
    };
    const missingcase cases[] = {
        {"KFMASH", "", "cannot locate file \"zt-KFMASH.txt\"\n"},
        {"", "\n", "-- run bombed in promptdatafile : expecting a suffix for data filename"},
    };
    for (const missingcase& c : cases) {
        SetUp();
        prefs.scriptsuffix = c.suffix;
        testing::consolecapture console(c.input);
        EXPECT_EQ(testing::exitcodeof(startcalcrun), 1);
        EXPECT_NE(console.output().find(c.message), std::string::npos) << console.output();
        EXPECT_FALSE(folder.exists("zt-" + c.suffix + "-o.txt"));
    }
}

TEST_F(RunFiles, ATypedSuffixNamingAnOpenOutputIsRefusedBeforeItIsRead)
{
    std::string name;
    openoutfile("zt-log", ".txt", channels.files[chlog], name);
    channels.outchannels |= 1 << chlog;
    putstr(0, "the run's own log", 1, 1 << chlog);
    testing::consolecapture console("log\n");
    EXPECT_EQ(testing::exitcodeof(openscriptfile), 1);
    EXPECT_NE(console.output().find("-- run bombed in promptdatafile : the script info file \"zt-log.txt\" is one of "
                                    "the files this run writes: use another suffix"),
              std::string::npos)
        << console.output();
    EXPECT_FALSE(runfiles.datafile.isopen);
}

TEST_F(RunFiles, HeldOutputsReachTheDiskOnlyWhenReleasedOrClosed)
{
    testing::consolecapture console;
    holdoutputs();
    std::string name;
    openoutfile("zt-log", ".txt", channels.files[chlog], name);
    channels.outchannels |= 1 << chlog;
    putstr(0, "first line", 1, 1 << chlog);
    EXPECT_FALSE(folder.exists("zt-log.txt"));
    releaseoutputs();
    putstr(0, "second line", 1, 1 << chlog);
    closeall();
    EXPECT_EQ(folder.readfile("zt-log.txt"), "first line\nsecond line\n");

    // a run that ends while its log is held still leaves the log, where the name is free
    SetUp();
    std::filesystem::remove("zt-log.txt");
    holdoutputs();
    openoutfile("zt-log", ".txt", channels.files[chlog], name);
    channels.outchannels |= 1 << chlog;
    putstr(0, "only line", 1, 1 << chlog);
    closeall();
    EXPECT_EQ(folder.readfile("zt-log.txt"), "only line\n");
}

// The log is held until the script is named; a script that the log reaches under
// another name is refused, and neither file is written.
TEST_F(RunFiles, AnInputReachedByAHeldOutputIsRefusedAndNothingIsWritten)
{
    for (const char* kind : {"symbolic", "hard"}) {
        SetUp();
        testing::tempfolder here;
        here.writefile("zt-AFM.txt", "axfile ex\n");
        if (std::string(kind) == "symbolic") std::filesystem::create_symlink("zt-AFM.txt", "zt-log.txt");
        else std::filesystem::create_hard_link("zt-AFM.txt", "zt-log.txt");
        holdoutputs();
        std::string name;
        openoutfile("zt-log", ".txt", channels.files[chlog], name);
        channels.outchannels |= 1 << chlog;
        putstr(0, "the log's first line", 1, 1 << chlog);
        testing::consolecapture console("AFM\n");
        EXPECT_EQ(testing::exitcodeof(openscriptfile), 1) << kind;
        EXPECT_NE(console.output().find("-- run bombed in promptdatafile : the script info file \"zt-AFM.txt\" is one "
                                        "of the files this run writes, through its other name \"zt-log.txt\": remove "
                                        "that name or use another suffix"),
                  std::string::npos)
            << console.output();
        EXPECT_EQ(here.readfile("zt-AFM.txt"), "axfile ex\n") << kind;
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status("zt-log.txt"))) << kind;
    }
}

TEST_F(RunFiles, AnOutputOpenedLaterIsCheckedAgainstEveryInputNotedBefore)
{
    folder.writefile("ds-em62.txt", "the user's end-members\n");
    std::filesystem::create_symlink("ds-em62.txt", "ds-em62-i.txt");
    noteinput("readxy", "ds-em62.txt", "thermo");
    textfile f;
    std::string name;
    testing::consolecapture console;
    EXPECT_EQ(testing::exitcodeof([&] { openoutfile("ds-em", "62-i.txt", f, name); }), 1);
    EXPECT_NE(console.output().find("-- run bombed in openoutfile : the thermo file \"ds-em62.txt\" is one of the files "
                                    "this run writes, through its other name \"ds-em62-i.txt\""),
              std::string::npos)
        << console.output();
    EXPECT_EQ(folder.readfile("ds-em62.txt"), "the user's end-members\n");
}

// Whatever reads a file opens it through the one routine that notes it, so an output
// named like it, or another name of it, is refused; an empty name names no file.
TEST_F(RunFiles, EveryFileOpenedForReadingIsNotedAsAnInput)
{
    folder.writefile("ds-prefs.txt", "ztdssuffix 62\n");
    std::filesystem::create_symlink("ds-prefs.txt", "zt-AFM.csv");
    textfile f;
    EXPECT_TRUE(openforreading(f, "ds-prefs.txt", "prefs info", "readprefs"));
    EXPECT_TRUE(closetextfile(f));
    EXPECT_FALSE(openforreading(f, "", "thermo dataset", "startout"));
    testing::consolecapture console;
    EXPECT_EQ(testing::exitcodeof([] { refuseclashes("startout", runoutputnames("AFM")); }), 1);
    EXPECT_NE(console.output().find("-- run bombed in startout : the prefs info file \"ds-prefs.txt\" is one of the "
                                    "files this run writes, through its other name \"zt-AFM.csv\""),
              std::string::npos)
        << console.output();
    EXPECT_EQ(runfiles.inputs.size(), 1u);
    EXPECT_EQ(folder.readfile("ds-prefs.txt"), "ztdssuffix 62\n");
}

// Within a calculation each input is read once (a pipe at its name is fed once): a later
// opening of the name gives the text read then, held once however many read it, each
// opening at its own line; the next calculation reads it anew.
TEST_F(RunFiles, AnInputIsReadOncePerCalculation)
{
    const auto rewrite = [](const std::string& text) { std::ofstream("zt-AFM.txt", std::ios::binary) << text; };
    const auto firstline = [] {
        textfile f;
        std::string line;
        EXPECT_TRUE(openforreading(f, "zt-AFM.txt", "script info", "startout"));
        EXPECT_TRUE(readfileline(f, line));
        EXPECT_TRUE(closetextfile(f));
        return line;
    };
    rewrite("first\n");
    EXPECT_EQ(firstline(), "first");
    rewrite("second\n");
    EXPECT_EQ(firstline(), "first");
    {
        textfile a, b;
        std::string line;
        ASSERT_TRUE(openforreading(a, "zt-AFM.txt", "script info", "startout"));
        ASSERT_TRUE(readfileline(a, line));
        ASSERT_TRUE(openforreading(b, "zt-AFM.txt", "script info", "startout"));
        EXPECT_EQ(a.contents.get(), b.contents.get());
        EXPECT_TRUE(atendoffile(a));
        EXPECT_TRUE(readfileline(b, line));
        EXPECT_EQ(line, "first");
        EXPECT_TRUE(closetextfile(a));
        EXPECT_TRUE(closetextfile(b));
    }
    startcalculation();
    EXPECT_EQ(firstline(), "second");
    EXPECT_EQ(runfiles.inputs.size(), 1u);
    // the kept text is still an input: no output may take its name
    testing::consolecapture console;
    std::string name;
    EXPECT_EQ(testing::exitcodeof([&] { openoutfile("zt-", "AFM.txt", channels.files[chsummary], name); }), 1);
    EXPECT_EQ(folder.readfile("zt-AFM.txt"), "second\n");
}

// A file that cannot be created ends the run with the platform's status; the side files
// opened before it, still empty, are erased as at a normal end, and the name that could
// not be created is left as the user made it.
TEST_F(RunFiles, AFileThatCannotBeCreatedLeavesNoEmptySideFiles)
{
    testing::consolecapture console;
    std::filesystem::create_directory("zt-t-ic.txt");
    runfiles.datafilenamesuffix = "t";
    EXPECT_EQ(testing::exitcodeof(opensidefiles), platformfailurestatus);
    abandonfiles();
    EXPECT_EQ(channels.outchannels, 0);
    EXPECT_TRUE(folder.exists("zt-t-o.txt"));  // the summary is always kept
    for (const char* gone : {"zt-t-ql.txt", "zt-t-it.txt"}) EXPECT_FALSE(folder.exists(gone)) << gone;
    EXPECT_TRUE(std::filesystem::is_directory("zt-t-ic.txt"));

    // when the first held output fails on release, the held log still gets this run's text
    SetUp();
    holdoutputs();
    std::string name;
    const std::pair<int, const char*> held[] = {{chsummary, "ds-o62.txt"}, {chlog, "zt-log.txt"}, {chic, "ds-ic62.txt"}};
    for (const auto& [bit, file] : held) {
        openoutfile(file, "", channels.files[static_cast<size_t>(bit)], name);
        channels.outchannels |= 1 << bit;
    }
    putstr(0, "this run's first line", 1, 1 << chlog);
    std::filesystem::create_directory("ds-o62.txt");
    EXPECT_EQ(testing::exitcodeof(releaseoutputs), platformfailurestatus);
    abandonfiles();
    EXPECT_EQ(folder.readfile("zt-log.txt"), "this run's first line\n");
    EXPECT_FALSE(folder.exists("ds-ic62.txt"));
    EXPECT_TRUE(std::filesystem::is_directory("ds-o62.txt"));
}

}  // namespace
}  // namespace zt

namespace zt {
namespace {

// A console that ends the run by a signal as soon as the fatal report reaches it.
class signalatreport : public std::stringbuf {
protected:
    std::streamsize xsputn(const char* s, std::streamsize n) override
    {
        if (std::string(s, static_cast<size_t>(n)).find("run bombed") != std::string::npos) std::raise(SIGTERM);
        return std::stringbuf::xsputn(s, n);
    }
};

void holdlog(const std::string& text)
{
    holdoutputs();
    std::string name;
    openoutfile("zt-log", ".txt", channels.files[chlog], name);
    channels.outchannels |= 1 << chlog;
    putstr(0, text, 1, 1 << chlog);
}

// A log as this program writes it, and a file of that name that it did not write.
const std::string earlierlog = std::string(logheading) + "\n\n\nthe log of an earlier run\n";
const std::string usersfile = "the user's own file named zt-log.txt\n";
const std::string beginslikelog = std::string(logheading) + "\nthe user's notes, begun like a log\n";

// What a signal at each moment leaves at zt-log.txt: an earlier run's log goes until this
// run's own reaches the disk, which then keeps this run's text; a file the program did not
// write, or one the run reads, is never touched, not even while the run refuses it.
TEST_F(RunFiles, ASignalLeavesNeitherAnEarlierLogNorLessThanTheUsersFile)
{
    struct signalcase {
        const char* label;
        const std::string& before;
        std::function<void()> steps;
        const char* after;  // nullptr: no zt-log.txt
    };
    const auto start = [] {
        lookforearlierlog();
        startinputsnoted();
    };
    const auto held = [start] {
        start();
        holdlog("this run's first line");
    };
    const signalcase cases[] = {
        {"at the start", earlierlog, start, nullptr},
        {"at the start, the user's file", usersfile, start, usersfile.c_str()},
        {"the log held", earlierlog, held, nullptr},
        {"the log held, the user's file", usersfile, held, usersfile.c_str()},
        {"the log released",
         earlierlog,
         [start] {
             start();
             holdlog("this run's first line");
             releaseoutputs();
         },
         "this run's first line\n"},
        {"the earlier log is another name of an input",
         earlierlog,
         [] {
             std::filesystem::create_hard_link("zt-log.txt", "zt-ds62.txt");
             lookforearlierlog();
             noteinput("startout", "zt-ds62.txt", "thermo dataset");
             startinputsnoted();
         },
         earlierlog.c_str()},
        // a signal that comes before the inputs that the preferences name are noted waits
        // for them
        {"a signal before the script, a link to the log, is noted",
         earlierlog,
         [] {
             std::filesystem::create_symlink("zt-log.txt", "zt-mine.txt");
             lookforearlierlog();
             std::raise(SIGTERM);
             noteinput("startout", "zt-mine.txt", "script info");
             startinputsnoted();
         },
         earlierlog.c_str()},
        {"a signal before the inputs are noted",
         earlierlog,
         [] {
             lookforearlierlog();
             std::raise(SIGTERM);
             noteinput("startout", "zt-mine.txt", "script info");
             startinputsnoted();
         },
         nullptr},
    };
    for (const signalcase& c : cases) {
        SetUp();
        testing::tempfolder here;
        here.writefile("zt-log.txt", c.before);
        EXPECT_EXIT(
            {
                testing::consolecapture console;
                c.steps();
                std::raise(SIGTERM);
            },
            ::testing::KilledBySignal(SIGTERM), "")
            << c.label;
        if (c.after == nullptr) {
            EXPECT_FALSE(here.exists("zt-log.txt")) << c.label;
        } else {
            EXPECT_EQ(here.readfile("zt-log.txt"), c.after) << c.label;
        }
    }

    // the user's file is the script typed while the log is held: refused, and a signal
    // during the report leaves it
    folder.writefile("zt-log.txt", usersfile);
    EXPECT_EXIT(
        {
            lookforearlierlog();
            startinputsnoted();
            holdlog("the log's first line");
            std::istringstream answers("log\n");
            signalatreport console;
            std::ostream out(&console);
            setconsolestreams(&answers, &out);
            openscriptfile();
        },
        ::testing::KilledBySignal(SIGTERM), "");
    EXPECT_EQ(folder.readfile("zt-log.txt"), usersfile);
}

// Every signal that ends a program by default (a console whose reader has gone, a user's
// signal, a real-time one, ...) erases the side outputs that received nothing, as every
// other end does; the summary and the log stay even empty, and a side output with text
// stays.
TEST_F(RunFiles, ASignalErasesTheSideOutputsThatReceivedNothing)
{
    for (int signal : {SIGTERM, SIGPIPE, SIGUSR1, SIGXCPU, SIGALRM, SIGRTMIN + 3}) {
        SetUp();
        testing::tempfolder here;
        here.writefile("zt-t.txt", "axfile ex\n");
        prefs.scriptsuffix = "t";
        EXPECT_EXIT(
            {
                testing::consolecapture console;
                lookforearlierlog();
                startinputsnoted();
                openlog();
                startcalcrun();
                putstr(0, "drawing", 1, 1 << chql);
                flushall();
                std::raise(signal);
            },
            ::testing::KilledBySignal(signal), "")
            << signal;
        EXPECT_EQ(here.readfile("zt-t-o.txt"), "") << signal;
        EXPECT_EQ(here.readfile("zt-t-ql.txt"), "drawing\n") << signal;
        EXPECT_TRUE(here.exists("zt-log.txt")) << signal;
        for (const char* gone : {"zt-t-it.txt", "zt-t-ic.txt", "zt-t.csv", "zt-t-2.csv", "zt-t.svg"})
            EXPECT_FALSE(here.exists(gone)) << gone << ", " << signal;
    }
}

// Every end before this run's log reaches the disk (a fatal report, "kill", a refusal
// while the log is held) removes an earlier log of this program, and nothing else: not a
// file the program did not write (one that begins like a log too), not a log that is one
// of the run's inputs or another name of one, and not a link named zt-log.txt. A log held
// until the script is named replaces none of them either: it takes the name only from an
// earlier log.
TEST_F(RunFiles, AnEndBeforeTheLogReachesTheDiskRemovesOnlyAnEarlierLog)
{
    struct endcase {
        const char* label;
        std::function<void()> end;
    };
    const endcase ends[] = {
        {"fatal report", [] { bombout("readprefs", "can't open", 0); }},
        {"kill", [] { killrun(); }},
        {"fatal report while the log is held",
         [] {
             holdlog("this run's first line");
             bombout("getcalcmode", "integer needed (1), between 0 and 3", 0);
         }},
        {"kill while the log is held",
         [] {
             holdlog("this run's first line");
             killrun();
         }},
        {"refusal while the log is held",
         [] {
             holdlog("this run's first line");
             std::string name;
             std::filesystem::create_symlink("zt-AFM.txt", "zt-AFM-o.txt");
             openoutfile("zt-AFM", "-o.txt", channels.files[chsummary], name);
             channels.outchannels |= 1 << chsummary;
             noteinput("promptdatafile", "zt-AFM.txt", "script info");
         }},
    };
    struct foldercase {
        const char* label;
        const std::string& text;
        std::function<void()> folder;  // before the run
        std::function<void()> inputs;  // noted by the run
        bool removed;
    };
    const auto none = [] {};
    const foldercase folders[] = {
        {"an earlier log", earlierlog, none, none, true},
        {"the user's file", usersfile, none, none, false},
        {"a file that begins like a log", beginslikelog, none, none, false},
        {"a log named as an input", earlierlog, none, [] { noteinput("startout", "zt-log.txt", "script info"); }, false},
        {"a log linked from an input", earlierlog, [] { std::filesystem::create_symlink("zt-log.txt", "zt-ds62.txt"); },
         [] { noteinput("startout", "zt-ds62.txt", "thermo dataset"); }, false},
        {"a link to a log", earlierlog,
         [] {
             std::filesystem::rename("zt-log.txt", "kept-log.txt");
             std::filesystem::create_symlink("kept-log.txt", "zt-log.txt");
         },
         none, false},
    };
    for (const endcase& e : ends) {
        for (const foldercase& f : folders) {
            SetUp();
            testing::tempfolder here;
            here.writefile("zt-AFM.txt", "axfile ex\n");
            here.writefile("zt-log.txt", f.text);
            f.folder();
            testing::consolecapture console;
            lookforearlierlog();
            f.inputs();
            startinputsnoted();
            const std::string label = std::string(e.label) + ", " + f.label;
            EXPECT_GE(testing::exitcodeof(e.end), 0) << label;
            if (f.removed) {
                // gone, or this run's held log in its place
                EXPECT_TRUE(!here.exists("zt-log.txt") || here.readfile("zt-log.txt").rfind("this run's", 0) == 0)
                    << label;
            } else {
                EXPECT_EQ(here.readfile("zt-log.txt"), f.text) << label;
            }
            EXPECT_EQ(here.readfile("zt-AFM.txt"), "axfile ex\n") << label;
        }
    }
}

// The names in the working folder, links included.
std::set<std::string> namesinfolder()
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(".")) names.insert(entry.path().filename().string());
    return names;
}

// A file that later runs read (a refined dataset) holds after every end the whole new text
// or, untouched, what the name held before, and so does the other file written whole with
// it; no other file is left, and a link at the name is replaced rather than followed.
TEST_F(RunFiles, AFileWrittenWholeHoldsAllItsTextOrWhatWasThere)
{
    const std::string earlier = "the dataset of an earlier refinement\n";
    const std::string text = std::string(300, 'x') + "\n";
    static textfile f;  // outlive the run files' note of them
    static textfile other;
    const auto open = [] { openwholefile(newdatasetname("62"), f); };
    const auto write = [&text] {
        writefiletext(f, text);
        flushfile(f);
    };
    const auto placed = [&] { open(), write(), closefile(f, true, "fitoutfile"), placewholefiles(); };
    // the end-member file written after it
    const auto andother = [&text](const std::function<void()>& close) {
        openwholefile(emifilename("62"), other);
        writefiletext(other, text);
        close();
        placewholefiles();
    };
    struct wholecase {
        const char* label;
        std::function<void(const testing::tempfolder&)> setup;
        std::function<void()> run;
        int status;  // -1: a normal end
        bool replaced;
    };
    const auto none = [](const testing::tempfolder&) {};
    const auto takeall = [](const testing::tempfolder& here) {
        for (const char* k : {"", "2", "3", "4", "5", "6", "7", "8", "9"})
            here.writefile(std::string("zt-ds62.txt.new") + k, "the user's\n");
    };
    const wholecase cases[] = {
        {"placed", none, placed, -1, true},
        {"its fresh name taken", [](const testing::tempfolder& here) { here.writefile("zt-ds62.txt.new", "the user's\n"); },
         placed, -1, true},
        {"a link at its name", [](const testing::tempfolder&) { std::filesystem::create_symlink("other.txt", "zt-ds62.txt"); },
         placed, -1, true},
        {"every fresh name taken", takeall, [] { checkwholefile(newdatasetname("62"), true); }, platformfailurestatus, false},
        {"every fresh name taken, at its opening", takeall, open, platformfailurestatus, false},
        {"a fatal end while it is written", none, [&] { open(), write(), bombout("writedsfile", "stopped", 0); }, 1,
         false},
        {"a fatal end once it is closed", none,
         [&] { open(), write(), closefile(f, true, "fitoutfile"), bombout("writeemifile", "stopped", 0); }, 1, false},
        {"the other file failing at its closing", none,
         [&] {
             open(), write(), closefile(f, true, "fitoutfile");
             andother([] {
                 const testing::filesizelimit full(100);
                 closefile(other, true, "fitoutfile");
             });
         },
         -1, false},
        {"the other file failing part way", none,
         [&] {
             open(), write(), closefile(f, true, "fitoutfile");
             andother([] {
                 const testing::filesizelimit full(100);
                 flushfile(other);
             });
         },
         platformfailurestatus, false},
        {"its writes failing part way",
         none,
         [&] {
             open();
             const testing::filesizelimit full(100);
             write();
         },
         platformfailurestatus, false},
        {"its closing failing",
         none,
         [&] {
             open();
             writefiletext(f, text);
             const testing::filesizelimit full(100);
             closefile(f, true, "fitoutfile");
             placewholefiles();
         },
         -1, false},
        {"a link at its name to an input",
         [](const testing::tempfolder&) {
             std::filesystem::create_symlink("other.txt", "zt-ds62.txt");
             noteinput("startout", "other.txt", "thermo dataset");
         },
         [&] { open(); }, 1, false},
    };
    for (const wholecase& c : cases) {
        SetUp();
        testing::tempfolder here;
        here.writefile("other.txt", earlier);
        c.setup(here);
        const bool linked = std::filesystem::is_symlink("zt-ds62.txt");
        if (!linked) here.writefile("zt-ds62.txt", earlier);
        const std::set<std::string> before = namesinfolder();
        testing::consolecapture console;
        ::testing::internal::CaptureStderr();
        const int status = testing::exitcodeof(c.run);
        // as the program does after a file that cannot be written
        if (status == platformfailurestatus) abandonfiles();
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, c.status) << c.label;
        EXPECT_EQ(here.readfile("zt-ds62.txt"), c.replaced ? text : earlier) << c.label;
        EXPECT_EQ(std::filesystem::is_symlink("zt-ds62.txt"), linked && !c.replaced) << c.label;
        EXPECT_EQ(here.readfile("other.txt"), earlier) << c.label;
        EXPECT_EQ(namesinfolder(), before) << c.label;
        const std::string label = c.label;
        if (label.find("other") != std::string::npos) {
            EXPECT_EQ(err, "ds-em62-i.txt: File too large\n") << c.label;
        } else if (label.find("failing") != std::string::npos) {
            EXPECT_EQ(err, "zt-ds62.txt: File too large\n") << c.label;
        } else if (label.find("every fresh name") != std::string::npos) {
            EXPECT_EQ(err, "zt-ds62.txt: its fresh names zt-ds62.txt.new and zt-ds62.txt.new2 to zt-ds62.txt.new9 are all "
                           "taken\n")
                << c.label;
        }
        EXPECT_FALSE(f.isopen) << c.label;
        EXPECT_FALSE(other.isopen) << c.label;
    }

    // a folder made at either name meanwhile: reported as at a closing, and neither is
    // placed, the other name keeping its earlier file
    for (const std::string& blocked : {std::string("zt-ds62.txt"), emifilename("62")}) {
        SetUp();
        testing::tempfolder here;
        const std::string unblocked = blocked == "zt-ds62.txt" ? emifilename("62") : "zt-ds62.txt";
        here.writefile(unblocked, earlier);
        testing::consolecapture console;
        ::testing::internal::CaptureStderr();
        open(), write(), closefile(f, true, "fitoutfile");
        openwholefile(emifilename("62"), other);
        closefile(other, true, "fitoutfile");
        std::filesystem::create_directory(blocked);
        placewholefiles();
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  blocked + ": Is a directory\nzt-ds62.txt and " + emifilename("62") +
                      " are as they were before this run: no new file placed\n");
        EXPECT_EQ(console.output(), "problem closing fitoutfile\n");
        EXPECT_TRUE(runfiles.writefailed);
        EXPECT_EQ(here.readfile(unblocked), earlier) << blocked;
        EXPECT_EQ(namesinfolder(), (std::set<std::string>{"zt-ds62.txt", emifilename("62")})) << blocked;
    }

    // a signal while it is written, or once it is closed but not yet placed, removes the
    // fresh file
    for (int step : {0, 1, 2}) {
        SetUp();
        testing::tempfolder here;
        here.writefile("zt-ds62.txt", earlier);
        EXPECT_EXIT(
            {
                open();
                writefiletext(f, text);
                if (step == 1) flushfile(f);
                if (step == 2) closefile(f, true, "fitoutfile");
                std::raise(SIGTERM);
            },
            ::testing::KilledBySignal(SIGTERM), "");
        EXPECT_EQ(here.readfile("zt-ds62.txt"), earlier) << step;
        EXPECT_EQ(namesinfolder(), std::set<std::string>{"zt-ds62.txt"}) << step;
    }
}

// A file that cannot be written at its closing is reported on the console as a problem in
// closing, with the platform's message on standard error, and the run counts as failed.
TEST_F(RunFiles, AFileThatCannotBeWrittenAtItsClosingFailsTheRun)
{
    testing::consolecapture console;
    std::string name;
    openoutfile("zt-log", ".txt", channels.files[chlog], name);
    channels.outchannels |= 1 << chlog;
    putstr(0, "a line of the log, longer than the limit below lets any file grow", 1, 1 << chlog);
    // standard error is captured in a file too: the limit leaves room for its one line
    ::testing::internal::CaptureStderr();
    {
        testing::filesizelimit full(40);
        closeall();
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "zt-log.txt: File too large\n");
    EXPECT_EQ(console.output(), "\nproblem closing logfile\n");
    EXPECT_TRUE(runfiles.writefailed);
}

}  // namespace
}  // namespace zt
