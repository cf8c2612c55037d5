// The console: every console read goes through readconsoleline, every direct console
// write through writeconsole (channel output goes through putstr). Tests may replace
// the streams.
#pragma once

#include <iosfwd>
#include <string>

namespace zt {

// nullptr restores standard input or output.
void setconsolestreams(std::istream* in, std::ostream* out);

// One line from the console without its line end; false at end of input or on failure.
// A line longer than maxinputline bytes is not kept: the rest of it is read and dropped up
// to its end, so that an input without line ends takes no more memory than the limit, and
// it comes back empty with toolong set (false when the input ends within it).
bool readconsoleline(std::string& line, bool& toolong);
// As above, a line too long coming back empty.
bool readconsoleline(std::string& line);

// Writes the text to the console as it stands (no line end added).
void writeconsole(const std::string& text);

void flushconsole();

}  // namespace zt
