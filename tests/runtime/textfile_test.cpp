#include "runtime/textfile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "runtime/capacities.h"
#include "runtime/channels.h"
#include "runtime/words.h"
#include "support/testsupport.h"

namespace zt {
namespace {

using testing::exitcodeof;
using testing::tempfolder;

TEST(TextFile, ReadsLinesWithoutTheirEnds) {
    tempfolder folder;
    folder.writefile("a.txt", "one\r\n\ntwo");
    textfile f;
    EXPECT_FALSE(openforreadingunnoted(f, "missing.txt"));
    ASSERT_TRUE(openforreadingunnoted(f, "a.txt"));
    std::string line;
    const char* expected[] = {"one", "", "two"};
    for (const char* e : expected) {
        EXPECT_FALSE(atendoffile(f));
        ASSERT_TRUE(readfileline(f, line));
        EXPECT_EQ(line, e);
    }
    EXPECT_TRUE(atendoffile(f));
    EXPECT_FALSE(readfileline(f, line));
    rewindfile(f);
    ASSERT_TRUE(readfileline(f, line));
    EXPECT_EQ(line, "one");
    EXPECT_TRUE(closetextfile(f));
    EXPECT_FALSE(f.isopen);
}

// Editors and generators often leave the last line without its end: every way of
// reading it, and the closing after it, must go as with the end there.
TEST(TextFile, LastLineWithoutItsEndReadsAsWithIt) {
    tempfolder folder;
    const char* contents[] = {"a b\n*", "a b\n*\n", "a b\r\n*", "a b\r\n*\r\n"};
    for (const char* c : contents) {
        folder.writefile("f.txt", c);
        textfile f;
        ASSERT_TRUE(openforreadingunnoted(f, "f.txt"));
        std::string line;
        ASSERT_TRUE(readfileline(f, line));
        EXPECT_EQ(line, "a b");
        EXPECT_FALSE(atendoffile(f));
        ASSERT_TRUE(readfileline(f, line));
        EXPECT_EQ(line, "*");
        EXPECT_TRUE(atendoffile(f)) << c;
        EXPECT_TRUE(atendoffile(f)) << c;
        EXPECT_FALSE(readfileline(f, line));
        EXPECT_TRUE(closetextfile(f)) << c;
    }
}

// No line of an input may hold a control byte (the writer's row marks are such bytes): a
// line with one ends the run naming the file, the line and the word; a tab, a line's end
// and bytes past 127 are text.
TEST(TextFile, ALineWithAControlByteIsRefused) {
    tempfolder folder;
    textfile f;
    std::string line;
    folder.writefile("ok.txt", "a\tb \xC3\xA4\xA4\xCA\x80\r\n~\n");
    ASSERT_TRUE(openforreadingunnoted(f, "ok.txt"));
    ASSERT_TRUE(readfileline(f, line));
    EXPECT_EQ(line, "a\tb \xC3\xA4\xA4\xCA\x80");
    EXPECT_TRUE(closetextfile(f));
    for (int b = 0; b < 128; ++b) {
        if (b >= 32 && b < 127) continue;
        if (b == '\t' || b == '\n') continue;
        const char c = static_cast<char>(b);
        folder.writefile("in.txt", std::string("first line\n\nwith si") + c + "ll q\n");
        testing::consolecapture console;
        channels.outchannels = 1;
        ASSERT_TRUE(openforreadingunnoted(f, "in.txt"));
        ASSERT_TRUE(readfileline(f, line));
        ASSERT_TRUE(readfileline(f, line));
        EXPECT_EQ(exitcodeof([&] { readfileline(f, line); }), 1) << b;
        const std::string hex = showrefusedbytes(std::string(1, c));
        EXPECT_NE(console.output().find("-- run bombed in readfileline : control byte " + hex +
                                        " in in.txt, line 3, in the word si" + hex + "ll\n"),
                  std::string::npos)
            << b << console.output();
        EXPECT_TRUE(closetextfile(f));
    }
    resetchannels();
}

// An editor's byte order mark at the start of a file is refused, naming the file; the same
// bytes later in a file are a word's, refused or not where the word is read.
TEST(TextFile, AByteOrderMarkAtTheStartIsRefused) {
    tempfolder folder;
    textfile f;
    std::string line;
    folder.writefile("later.txt", "first\n\xEF\xBB\xBFsecond\n");
    ASSERT_TRUE(openforreadingunnoted(f, "later.txt"));
    ASSERT_TRUE(readfileline(f, line));
    ASSERT_TRUE(readfileline(f, line));
    EXPECT_EQ(line, "\xEF\xBB\xBFsecond");
    EXPECT_TRUE(closetextfile(f));
    folder.writefile("marked.txt", "\xEF\xBB\xBF" "dsfile 62 % the dataset\r\nsecond\n");
    testing::consolecapture console;
    channels.outchannels = 1;
    ASSERT_TRUE(openforreadingunnoted(f, "marked.txt"));
    EXPECT_EQ(exitcodeof([&] { readfileline(f, line); }), 1);
    EXPECT_NE(console.output().find("-- run bombed in readfileline : byte order mark <EF><BB><BF> in marked.txt, "
                                    "line 1, in the word <EF><BB><BF>dsfile\n"),
              std::string::npos)
        << console.output();
    EXPECT_TRUE(closetextfile(f));
    resetchannels();
}

// A line is read whole up to maxinputline bytes, its end not counted; a longer one is
// refused naming the file and the line, so that none of its words is lost.
TEST(TextFile, ALineLongerThanTheReaderHoldsIsRefused) {
    tempfolder folder;
    const size_t limit = maxinputline;
    const std::string full = "with" + std::string(limit - 8, ' ') + "sill";
    ASSERT_EQ(full.size(), limit);
    for (const char* end : {"\n", "\r\n", ""}) {
        folder.writefile("in.txt", "first\n" + full + end);
        textfile f;
        std::string line;
        ASSERT_TRUE(openforreadingunnoted(f, "in.txt"));
        ASSERT_TRUE(readfileline(f, line));
        ASSERT_TRUE(readfileline(f, line));
        EXPECT_EQ(line, full);
        EXPECT_TRUE(closetextfile(f));
    }
    for (const std::string& over : {full + "x\n", full + "x", full + std::string(8000, 'x') + " sil\nlast\n"}) {
        folder.writefile("in.txt", "first\n" + over);
        testing::consolecapture console;
        channels.outchannels = 1;
        textfile f;
        std::string line;
        ASSERT_TRUE(openforreadingunnoted(f, "in.txt"));
        ASSERT_TRUE(readfileline(f, line));
        EXPECT_EQ(line, "first");
        EXPECT_EQ(exitcodeof([&] { readfileline(f, line); }), 1);
        EXPECT_NE(console.output().find("-- run bombed in readfileline : line too long in in.txt, line 2 (at most " +
                                        std::to_string(limit) + " bytes)\n"),
                  std::string::npos)
            << console.output();
        EXPECT_TRUE(closetextfile(f));
    }
    resetchannels();
}

// Reading stops after the first line that will be refused: a device that never ends, or
// gives no line ends, is read in a moment, and what was read is refused when reached.
TEST(TextFile, ReadingStopsAtTheFirstRefusedLine) {
    tempfolder folder;
    folder.writefile("in.txt", std::string("one\ntwo\x01\n") + std::string(100000, 'x') + "\n");
    const struct {
        const char* name;
        const char* report;
    } devices[] = {{"in.txt", "control byte <01> in in.txt, line 2"},
                   {"/dev/zero", "line too long in /dev/zero, line 1"},
                   {"/dev/urandom", " in /dev/urandom, line "}};
    for (const auto& d : devices) {
        textfile f;
        ASSERT_TRUE(openforreadingunnoted(f, d.name));
        EXPECT_LE(f.contents->size(), static_cast<size_t>(maxinputline) + 2) << d.name;
        testing::consolecapture console;
        channels.outchannels = 1;
        std::string line;
        EXPECT_EQ(exitcodeof([&] {
                      while (readfileline(f, line)) {
                      }
                  }),
                  1)
            << d.name;
        EXPECT_NE(console.output().find(d.report), std::string::npos) << console.output();
        EXPECT_TRUE(closetextfile(f));
    }
    resetchannels();
}

TEST(TextFile, WritesRawBytesAndErases) {
    tempfolder folder;
    textfile f;
    openforwriting(f, "out.txt");
    writefiletext(f, std::string("deg\xA1\n"));
    EXPECT_TRUE(closetextfile(f));
    EXPECT_EQ(folder.readfile("out.txt"), "deg\xA1\n");
    EXPECT_TRUE(fileexists("out.txt"));
    EXPECT_TRUE(erasefilenamed("out.txt"));
    EXPECT_FALSE(fileexists("out.txt"));
    EXPECT_FALSE(erasefilenamed("out.txt"));
}

TEST(TextFile, SameFileUnderAnyOfItsNames) {
    tempfolder folder;
    folder.writefile("a.txt", "x\n");
    folder.writefile("b.txt", "x\n");
    std::filesystem::create_symlink("a.txt", "soft.txt");
    std::filesystem::create_hard_link("a.txt", "hard.txt");
    EXPECT_TRUE(samefile("a.txt", "a.txt"));
    EXPECT_TRUE(samefile("a.txt", "./a.txt"));
    EXPECT_TRUE(samefile("soft.txt", "a.txt"));
    EXPECT_TRUE(samefile("a.txt", "hard.txt"));
    EXPECT_FALSE(samefile("a.txt", "b.txt"));  // the same contents, another file
    EXPECT_FALSE(samefile("a.txt", "missing.txt"));
    EXPECT_FALSE(samefile("missing.txt", "missing.txt"));
}

TEST(TextFile, FileThatCannotBeCreatedEndsTheProgram) {
    tempfolder folder;
    textfile f;
    EXPECT_EQ(exitcodeof([&] { openforwriting(f, "no-such-folder/out.txt"); }), platformfailurestatus);
    std::filesystem::create_directory("out.txt");
    EXPECT_EQ(exitcodeof([&] { openforwriting(f, "out.txt"); }), platformfailurestatus);
    EXPECT_TRUE(std::filesystem::is_directory("out.txt"));
}

// An output is a file of its own name alone: a name that is a link to another file, or one
// of several names of a file, is replaced by a new file, so that a file the run reads only
// later is never written through it. A plain earlier file is written over in place.
TEST(TextFile, OutputsAreNeverWrittenThroughAnotherName) {
    tempfolder folder;
    folder.writefile("input.txt", "the user's data\n");
    folder.writefile("earlier.txt", "an earlier run's output\n");
    std::filesystem::create_symlink("input.txt", "soft.txt");
    std::filesystem::create_hard_link("input.txt", "hard.txt");
    std::filesystem::create_symlink("no-such-folder/x.txt", "dangling.txt");
    const auto inode = [](const char* name) {
        struct stat st {};
        return ::stat(name, &st) == 0 ? st.st_ino : 0;
    };
    const auto earlier = inode("earlier.txt");
    for (const char* name : {"soft.txt", "hard.txt", "dangling.txt", "earlier.txt"}) {
        textfile f;
        openforwriting(f, name);
        writefiletext(f, std::string("written as ") + name + "\n");
        EXPECT_TRUE(closetextfile(f)) << name;
        EXPECT_EQ(folder.readfile(name), std::string("written as ") + name + "\n");
        EXPECT_FALSE(std::filesystem::is_symlink(name)) << name;
    }
    EXPECT_EQ(folder.readfile("input.txt"), "the user's data\n");
    EXPECT_EQ(std::filesystem::hard_link_count("input.txt"), 1u);
    EXPECT_FALSE(samefile("hard.txt", "input.txt"));
    EXPECT_EQ(inode("earlier.txt"), earlier);
}

// What a name held while a new file replaces it is kept under a free name beside it, and
// given back as it was, a link as a link and a free name free, whether or not the new file
// took the name meanwhile; a user's file at a kept name is never touched.
TEST(TextFile, AnEarlierFileKeptIsGivenBackAsItWas) {
    enum class earlier { none, file, link };
    for (const earlier e : {earlier::none, earlier::file, earlier::link}) {
        for (const bool replaced : {false, true}) {
            for (const bool success : {false, true}) {
                if (success && !replaced) continue;
                const std::string label = std::to_string(static_cast<int>(e)) + (replaced ? " replaced" : "") +
                                          (success ? " kept" : " given back");
                tempfolder folder;
                folder.writefile("data.txt.old", "a user's file\n");
                folder.writefile("input.txt", "what the link leads to\n");
                if (e == earlier::file) folder.writefile("data.txt", "the earlier file\n");
                if (e == earlier::link) std::filesystem::create_symlink("input.txt", "data.txt");
                folder.writefile("data.txt.new", "the new file\n");
                earlierfile kept;
                int error = 0;
                ASSERT_TRUE(keepearlierfile("data.txt", kept, error)) << label;
                EXPECT_EQ(kept.kept, e == earlier::none ? "" : "data.txt.old2") << label;
                ASSERT_TRUE(replaced ? placewholefile("data.txt.new", "data.txt", error)
                                     : erasefilenamed("data.txt.new"))
                    << label;
                EXPECT_TRUE(success || restoreearlierfile("data.txt", kept, replaced, error)) << label;
                EXPECT_TRUE(dropearlierfile(kept, error)) << label;
                if (success) {
                    EXPECT_EQ(folder.readfile("data.txt"), "the new file\n") << label;
                } else if (e == earlier::none) {
                    EXPECT_FALSE(nameexists("data.txt")) << label;
                } else if (e == earlier::file) {
                    EXPECT_EQ(folder.readfile("data.txt"), "the earlier file\n") << label;
                } else {
                    EXPECT_EQ(std::filesystem::read_symlink("data.txt"), "input.txt") << label;
                }
                EXPECT_EQ(folder.readfile("data.txt.old"), "a user's file\n") << label;
                EXPECT_EQ(folder.readfile("input.txt"), "what the link leads to\n") << label;
                EXPECT_FALSE(nameexists("data.txt.old2")) << label;
                EXPECT_FALSE(nameexists("data.txt.new")) << label;
            }
        }
    }
}

// A write that fails on the way to the disk (here a file-size limit, as a full disk does)
// ends the program when the text is flushed, and shows at the closing when it is not.
TEST(TextFile, WritesThatFailAreReportedWithTheirCause) {
    tempfolder folder;
    testing::filesizelimit limit(4);
    textfile f;
    openforwriting(f, "out.txt");
    writefiletext(f, "text\n");
    EXPECT_EQ(exitcodeof([&] { flushfile(f); }), platformfailurestatus);
    writefiletext(f, "more text\n");
    EXPECT_FALSE(closetextfile(f));
    EXPECT_EQ(f.error, EFBIG);
    EXPECT_EQ(folder.readfile("out.txt"), "text");
}

// Opening a handle anew first closes the file still open in it as every file is closed:
// its text reaches the disk, and a text that cannot ends the program with that file's
// name, as any file that cannot be written does; none is dropped unnoticed.
TEST(TextFile, OpeningAnewClosesTheFileStillOpenAsEveryFileIsClosed) {
    tempfolder folder;
    textfile f;
    openforwriting(f, "first.txt");
    writefiletext(f, "first text\n");
    openforwriting(f, "second.txt");
    EXPECT_EQ(folder.readfile("first.txt"), "first text\n");
    writefiletext(f, "more text than the limit lets through, by far\n");
    {
        // standard error is captured in a file too: the limit leaves room for its one line
        testing::filesizelimit limit(30);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(exitcodeof([&] { (void)openforreadingunnoted(f, "first.txt"); }), platformfailurestatus);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "second.txt: File too large\n");
    }
    EXPECT_FALSE(f.isopen);
    EXPECT_TRUE(openforreadingunnoted(f, "first.txt"));
}

// A pipe, socket or device at an output's name ends the program as a folder does, at once:
// opening a pipe that nobody reads for writing would wait for ever.
TEST(TextFile, NamesThatAreNotRegularFilesAreRefusedWithoutWaiting) {
    tempfolder folder;
    ASSERT_EQ(::mkfifo("pipe.txt", 0600), 0);
    ASSERT_EQ(::mkfifo("read-pipe.txt", 0600), 0);
    const int reader = ::open("read-pipe.txt", O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, "socket.txt");
    ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    std::filesystem::create_directory("folder.txt");
    struct refusal {
        const char* name;
        const char* reason;
    };
    const refusal cases[] = {
        {"pipe.txt", "Not a regular file"},
        {"read-pipe.txt", "Not a regular file"},
        {"socket.txt", "Not a regular file"},
        {"/dev/null", "Not a regular file"},
        {"folder.txt", "Is a directory"},
    };
    // a test that waits is ended by the alarm
    ::alarm(20);
    for (const auto open : {openforwriting, openwholeforwriting}) {
        for (const refusal& c : cases) {
            textfile f;
            ::testing::internal::CaptureStderr();
            EXPECT_EQ(exitcodeof([&] { open(f, c.name); }), platformfailurestatus) << c.name;
            EXPECT_EQ(::testing::internal::GetCapturedStderr(), std::string(c.name) + ": " + c.reason + "\n");
            EXPECT_FALSE(f.isopen) << c.name;
        }
    }
    ::alarm(0);
    // nothing made beside them
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), std::filesystem::directory_iterator()), 4);
    ::close(reader);
    ::close(sock);
    struct stat st {};
    EXPECT_TRUE(::lstat("pipe.txt", &st) == 0 && S_ISFIFO(st.st_mode));
}

// A log is told from other files by its first bytes, looked at without following a link
// or waiting on a pipe; nothing else is read.
TEST(TextFile, FileBeginsWithLooksOnlyAtRegularFilesOfTheirOwn) {
    tempfolder folder;
    const std::string start = "[heading]\n\n";
    folder.writefile("log.txt", start + "later lines\n");
    folder.writefile("exact.txt", start);
    folder.writefile("short.txt", "[heading]\n");
    folder.writefile("other.txt", "axfile ex\n[heading]\n\n");
    std::filesystem::create_symlink("log.txt", "link.txt");
    std::filesystem::create_hard_link("log.txt", "hard.txt");
    ASSERT_EQ(::mkfifo("pipe.txt", 0600), 0);
    std::filesystem::create_directory("folder.txt");
    const std::pair<const char*, bool> cases[] = {
        {"log.txt", true},     {"exact.txt", true},   {"hard.txt", true},      {"short.txt", false},
        {"other.txt", false},  {"link.txt", false},   {"pipe.txt", false},     {"folder.txt", false},
        {"missing.txt", false},
    };
    ::alarm(20);
    for (const auto& [name, begins] : cases) EXPECT_EQ(filebeginswith(name, start), begins) << name;
    ::alarm(0);
}

}  // namespace
}  // namespace zt
