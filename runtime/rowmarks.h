// A table row keeps every field it is given. Where it passes the row limit, marks in its
// text tell the console's copy from a file's: the console's copy ends in the overflow
// mark there and leaves out the fields after it, a file's copy is the whole row. The
// writers make the copies, so that no output holds a mark. The marks are control bytes,
// which no input holds (the readers refuse them), so that no text read is taken for one.
#pragma once

#include <cstddef>
#include <string>

namespace zt {

constexpr char rowcutmark = '\x1e';    // the console's overflow mark, then a field for files only
constexpr char fileonlymark = '\x1c';  // a field for files only
constexpr char rowmarkend = '\x1f';    // ends the field of either

bool hasrowmarks(const std::string& text);
std::string consolecopy(const std::string& text);
std::string filecopy(const std::string& text);
// The length of the console's copy, and whether it ends in the overflow mark (not in a
// byte of the text that has its value), without making it.
void consolecopyend(const std::string& text, size_t& length, bool& closed);
// The last byte of a file's copy ('\0' for an empty one).
char lastfilebyte(const std::string& text);

}  // namespace zt
