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

// The number grammar, the one every reader keeps: an optional "-", digits with at most one
// point among them and at least one digit, and optionally an exponent letter (e or E), an
// optional sign and at least one digit. A word without a digit where the grammar wants one
// (".", "e5", "1e", "-x") is no number: no reader takes it for 0 or 1.
struct numberrule {
    bool plus = false;      // a "+" in front too (the free-format data files)
    bool rational = false;  // [-]digits/digits, a number of its own kind
};
// What the scanner found in a word, blanks at either end aside.
struct numberscan {
    int32_t kind = wkempty;   // the word's kind: wkword when it is no number
    bool begins = false;      // a digit of the mantissa comes before anything the grammar refuses
    bool unfinished = false;  // no number, but the grammar takes every byte of it: the start of one
};
// The one scanner of the grammar. With a record, it also gives the digits and the exponent of
// an integer or real word (a record of nothing otherwise).
numberscan scannumber(const std::string& word, numberrule rule, digitrecord* record = nullptr);

// Blanks at either end aside: 0 empty; 1 an integer, [-]digits; 3 a rational, [-]digits/digits;
// 2 a real, any other number of the grammar (5., .5, 1.e5, -.5e-3); 4 anything else (., e5, 1e,
// 1e5-, +5, a word with a hidden byte or an inner blank). Every reader here reads a word whole,
// whatever its length: every digit counts.
int wordtype(const std::string& word);
// The word begins as a number does, a "+" in front too (a digit, or a sign or a point before
// one): a number typed wrong where a name may also stand, since no name begins so.
bool beginsasnumber(const std::string& word);
// The text is a number, or the start of one (a word cut short: "1.5e", "-", "12/").
bool startsanumber(const std::string& text);
bool isnumeric(int32_t kind);
// The record of an integer or real word (ok), by the grammar without a "+" in front.
void texttodigits(const std::string& word, digitrecord& record, bool& ok);
// The 80-bit number nearest to the record's value (ties to the even significand), inf past
// the largest: a number typed, written or held in a list as the same decimal is one value.
real digitstoreal(const digitrecord& record);
bool readreal(const std::string& word, real& x, std::string& errtext);
// A number of a free-format data file: the whole word, by the grammar with an optional "+" in
// front. Any length; every digit counts.
bool readfreereal(const std::string& word, real& x);
// A number word whose exact decimal value is whole, of magnitude 32766 at most: 4, 4.0, 4e0 and
// 40e-1 are 4; 4.5 and 4.000000001 are "not an integer", 32767 and 1e5 "too large".
bool readint(const std::string& word, int16_t& n, std::string& errtext);
// The whole number that a number's kept digits stand for: false for a fraction; large (and n
// 0) past 32766 in magnitude, where every reader of an integer stops.
bool wholedigits(const digitrecord& record, int16_t& n, bool& large);
bool readrational(const std::string& word, int16_t& p, int16_t& q, std::string& errtext);
bool readreals(const stringlist& words, int16_t last, int16_t first, int16_t& count, linereals& values);
bool readints(const stringlist& words, int16_t last, int16_t first, int16_t& count, lineints& values);
// The "get" routines end the run refusing a word that is not the number wanted; the word's
// place follows the message where a data file's reader has the word in hand (wordplace.h).
// getinteger takes an integer or a real word that readint takes.
int16_t getinteger(int32_t kind, const std::string& word, const std::string& context);
void getrational(int32_t kind, const std::string& word, int16_t& num, const std::string& context, int16_t& den);
real getsingle(int32_t kind, const std::string& word, const std::string& context);
int16_t li2i(int32_t v);
void realtofraction(int32_t& p, int32_t& q, real x);
int16_t decimalsneeded(real x);

}  // namespace zt
