// One logical line of the script as the keyword handlers see it: its words, its switch,
// and the value arrays of its value words.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "runtime/capacities.h"
#include "runtime/types.h"
#include "runtime/words.h"

namespace zt {

// Value arrays of the current script line (1..40); entries beyond ninfo are cleared.
struct scriptinfostate {
    int16_t ninfo = 0;
    std::array<int32_t, maxlinevalues + 1> infokind{};  // 0 none, 1 integer, 2 real, 3 rational, 4 word
    std::array<real, maxlinevalues + 1> inforeal{};
    std::array<int16_t, maxlinevalues + 1> infoint{};
    std::array<str22, maxlinevalues + 1> infoword;
    std::array<int32_t, maxlinevalues + 1> infoline{};  // the physical line that holds the word
};
extern scriptinfostate scriptinfo;
void resetscriptinfo();

// Value word i of the current line: its kind, real and text; whether it is a number.
int32_t valuekind(int i);
real valuereal(int i);
const str22& valueword(int i);
bool isvaluenumber(int i);
// Value word i is a number, or a word that begins as one does (a digit, or a sign or a point
// before one): a number typed wrong where a name may also stand, since no name begins so.
bool isnumberplace(int i);
// Whether value word i is a whole number: a number word (4, 4.0, 4e0, 40e-1) whose exact
// decimal value is whole, at any magnitude; 4.5 and 4.000000001 are not.
bool isvaluewhole(int i);
// Whether value word i is a whole number an integer place takes: within 16 bits, |n| <= 32766.
// One past that is held only as a real, and its integer, 0, is a value nobody typed.
bool isvalueint(int i);
// The integer of value word i; a word isvalueint refuses ends the run as an internal error,
// so that no handler stores that 0.
int16_t valueint(int i);

// A logical line: words[1] is the keyword, words[used+1..count] the value words.
struct scriptline {
    const stringlist& words;
    int16_t count;
    int32_t sw;    // 0 yes, 1 no, 2 ask
    int16_t used;  // leading words taken by the keyword and its switch word
    str22 keyword;
    int16_t valuewords() const { return static_cast<int16_t>(count - used); }
};

// Fills the value arrays from words used+1 .. used+ninfo (ninfo set by the caller).
void storeinfo(const str22& keyword, const stringlist& words, int16_t count, int16_t used);
// Drops the first n value words; nothing changes when n >= ninfo.
void shiftinfo(int16_t n);

// A block or list counter: from its starting state to 1, or up by 1.
void nextrow(int16_t& counter, int16_t startstate = -1);

// The physical line of each word of a logical line (1..count), as the script reader joins it.
using wordlines = std::array<int32_t, maxwords + 1>;

// Where the current logical line lies: the script's name and the physical line of each of
// its words; set by the script reader before each line's handler runs. The second form
// puts every word on one line.
void setscriptplace(const std::string& filename, const wordlines& lines);
void setscriptplace(const std::string& filename, int32_t linenumber);

// The line that names value word i of the current line for a refusal:
//   the word "<word>" in <file>, line <n>
// with the word's hidden bytes shown; n is the physical line that holds the word.
std::string valueplace(int i);
// The same for word `position` of the logical line itself (1 is the keyword), whatever
// value words a handler has shifted away.
std::string wordplace(const scriptline& line, int position);

// A value problem: its message line, and when word > 0 the line of valueplace(word); under
// strictscripting the run ends with the strict message, otherwise the closing line follows
// and the problem is counted.
void scriptvalueproblem(const str22& keyword, const std::string& message, const std::string& strictmessage,
                        const std::string& closing, int word = 0);
// The same naming the word by its place line (empty for none).
void scriptvalueproblem(const str22& keyword, const std::string& message, const std::string& strictmessage,
                        const std::string& closing, const std::string& place);

// Refuses value word i where a number (integers: a whole number) is wanted and the word is
// not one, naming it and its place; a script problem as scriptvalueproblem counts it. Returns
// false, so a handler can write
//   ok = isvaluenumber(2) || refusenumberword(l.keyword, 2, false);
bool refusenumberword(const str22& keyword, int i, bool integers);

// Ends the run when a script table would pass its capacity.
void checktablespace(const str22& keyword, int count, int limit, const std::string& what);

}  // namespace zt
