/*
 * Reads and writes the console through streams that tests may swap in, falling back to standard
 * input and output when none is set. readconsoleline takes bytes straight from the stream buffer,
 * keeps at most one byte past maxinputline, drops a trailing carriage return, and hands back an
 * overlong line as empty with toolong set. writeconsole turns text that carries row marks into its
 * console copy before it writes.
 */
#include "runtime/console.h"

#include <iostream>

#include "runtime/capacities.h"
#include "runtime/rowmarks.h"

namespace zt {

namespace {

std::istream* consolein = nullptr;
std::ostream* consoleout = nullptr;

std::istream& instream() { return consolein != nullptr ? *consolein : std::cin; }
std::ostream& outstream() { return consoleout != nullptr ? *consoleout : std::cout; }

}  // namespace

void setconsolestreams(std::istream* in, std::ostream* out) {
    consolein = in;
    consoleout = out;
}

bool readconsoleline(std::string& line, bool& toolong) {
    // The prompt must be on the screen before the program waits.
    outstream().flush();
    line.clear();
    toolong = false;
    std::istream& in = instream();
    std::streambuf* from = in.rdbuf();
    if (!in.good() || from == nullptr) return false;
    // one byte past the limit is kept: the carriage return of a line's end may stand there
    const size_t kept = static_cast<size_t>(maxinputline) + 1;
    // Run at a line end and at the end of input. A line of exactly maxinputline characters
    // followed by a carriage return fills the kept byte with that carriage return, and dropping it
    // leaves the line at the limit and not too long. A line of maxinputline + 1 real characters
    // stays too long.
    const auto finish = [&] {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() > static_cast<size_t>(maxinputline)) toolong = true;
        if (toolong) line.clear();
    };
    bool any = false;
    // Bytes past the kept count are still read, so the rest of an overlong line is used up to its
    // end.
    for (int c = from->sbumpc(); c != std::char_traits<char>::eof(); c = from->sbumpc()) {
        any = true;
        if (c == '\n') {
            finish();
            return true;
        }
        if (line.size() < kept) line.push_back(static_cast<char>(c));
        else toolong = true;
    }
    // Leaving the loop means the stream ended, so the next call stops at the good() check and
    // returns false.
    in.setstate(std::ios::eofbit | std::ios::failbit);
    finish();
    // A last line without a line end still counts, but only if at least one byte came.
    return any && !toolong;
}

bool readconsoleline(std::string& line) {
    bool toolong = false;
    return readconsoleline(line, toolong);
}

void writeconsole(const std::string& text) {
    // Row marks are not written as such: the text goes out as its console copy.
    if (hasrowmarks(text)) {
        writeconsole(consolecopy(text));
        return;
    }
    outstream().write(text.data(), static_cast<std::streamsize>(text.size()));
}

void flushconsole() { outstream().flush(); }

}  // namespace zt
