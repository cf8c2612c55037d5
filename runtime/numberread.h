// Number reading and word kinds.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "runtime/capacities.h"
#include "runtime/types.h"

namespace zt {

// Word kinds.
enum wordkind : int { wkempty = 0, wkinteger = 1, wkreal = 2, wkrational = 3, wkword = 4 };

// Values read from one line (1..40).
using linereals = std::array<real, maxlinevalues + 1>;
using lineints = std::array<int16_t, maxlinevalues + 1>;

// Blanks at either end aside: 0 empty; 1 an integer, [-]digits; 3 a rational, [-]digits/digits;
// 2 a real, any other number by the rule of texttodigits (5., .5, 1.e5, -.5e-3); 4 anything
// else (., e5, 1e, 1e5-, +5, a word with a hidden byte or an inner blank).
int wordtype(const std::string& word);
// The word is of a numeric kind, or the real reader takes it. Every reader here reads a
// word whole, whatever its length: every digit counts.
bool readsasnumber(const std::string& word);
bool isnumeric(int32_t kind);
// The word, blanks at either end aside, is a number: an optional "-", digits with at most one
// point among them and at least one digit, and optionally e or E, an optional sign and at
// least one digit. The free-format reader below keeps the same rule and also takes a "+"
// in front; the numbers by it are exactly wordtype's integer and real words.
void texttodigits(const std::string& word, digitrecord& record, bool& ok);
// The 80-bit number nearest to the record's value (ties to the even significand), inf past
// the largest: a number typed, written or held in a list as the same decimal is one value.
real digitstoreal(const digitrecord& record);
bool readreal(const std::string& word, real& x, std::string& errtext);
// A number of a free-format data file: the whole word, by the rule of texttodigits with an
// optional "+" in front. Any length; every digit counts.
bool readfreereal(const std::string& word, real& x);
bool readint(const std::string& word, int16_t& n, std::string& errtext);
bool readrational(const std::string& word, int16_t& p, int16_t& q, std::string& errtext);
bool readreals(const stringlist& words, int16_t last, int16_t first, int16_t& count, linereals& values);
bool readints(const stringlist& words, int16_t last, int16_t first, int16_t& count, lineints& values);
int16_t getinteger(int32_t kind, const std::string& word, const std::string& context);
void getrational(int32_t kind, const std::string& word, int16_t& num, const std::string& context, int16_t& den);
real getsingle(int32_t kind, const std::string& word, const std::string& context);
int16_t li2i(int32_t v);
void realtofraction(int32_t& p, int32_t& q, real x);
int16_t decimalsneeded(real x);

}  // namespace zt
