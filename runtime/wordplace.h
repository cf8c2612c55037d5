// Where a word of a data file stands, so that the refusal of the word names it, its file and
// its line, as the script's refusals do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "runtime/textfile.h"

namespace zt {

// A word's place: the file open for reading that holds it, and where the word's line begins
// in the file's text; with lastline, the line the file gave last, wherever that begins.
struct wordplace {
    const textfile* file = nullptr;
    size_t linestart = 0;
    bool lastline = false;
};

// The line that names a word at its place, for a refusal:
//   the word "<word>" in <file>, line <n>
// with the word's hidden bytes shown; empty for no word, or where the place holds no open file.
std::string wordplaceline(const std::string& word, const wordplace& at);
// The same for a word of a line already counted, of a file perhaps closed since.
std::string wordplaceline(const std::string& word, const std::string& file, int32_t line);

// The place of the word that a data file's reader has in hand: no file where none does, so
// that a word from elsewhere (a script's, a console answer) is never given a file's place.
extern wordplace wordinhand;

// While one lives, the words in hand come from f, from the line it gave last, unless the
// reader sets the line itself (a reader that looks ahead, past the word's line). The place
// before it comes back at its end, however the reading ends.
class wordsfrom {
public:
    explicit wordsfrom(const textfile& f);
    ~wordsfrom();
    wordsfrom(const wordsfrom&) = delete;
    wordsfrom& operator=(const wordsfrom&) = delete;

private:
    wordplace earlier;
};

// Ends the run refusing a word: the message, then the line of its place (the word in hand's
// where none is given).
[[noreturn]] void refuseword(const std::string& routine, const std::string& message, const std::string& word);
[[noreturn]] void refuseword(const std::string& routine, const std::string& message, const std::string& word,
                             const wordplace& at);

// Ends the run refusing a name of a script that names nothing the run knows: the line of the
// name's place first (as the script's refusals show it), where the name has one.
[[noreturn]] void refuseplaced(const std::string& routine, const std::string& message, const std::string& place);

}  // namespace zt
