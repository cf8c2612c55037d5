// Words, word lists and bit sets.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/bytes.h"
#include "runtime/capacities.h"
#include "runtime/types.h"

namespace zt {

// Tab, space, 0xCA.
inline bool isblankbyte(char c) { return c == '\t' || c == ' ' || c == nbspbyte; }
// Bytes 0 to 31 but the tab, and 127. No input holds one: the files' readers refuse them,
// and the channel writer's row marks are such bytes.
inline bool iscontrolbyte(char c) {
    const auto b = static_cast<unsigned char>(c);
    return (b < 32 && c != '\t') || b == 127;
}
// A refused word or byte as a message quotes it: each byte that a console may show as
// nothing or as a blank is shown as its value in hex between angle brackets (<1E>,
// <EF><BB><BF>): control bytes, bytes of no UTF-8 character (a lone 0xA4 too), and the
// UTF-8 characters that print as nothing or as a blank (the byte order mark, the no-break
// and other spaces, zero-width and direction marks, C1 controls). Every other byte, an
// "a umlaut" in UTF-8 too, is shown as it is.
std::string showrefusedbytes(const std::string& text);
// The word between double-quote characters, as a refusal quotes it.
std::string inquotes(const std::string& word);
void findnonblank(const std::string& text, int16_t& first, int16_t& last);
std::string trimblanks(const std::string& text);
str22 trunc22(const std::string& text);
// n blanks, none where n is outside 1..249.
void appendspaces(int n, std::string& to);
std::string spaces(int16_t n);
bool sametrimmed(const std::string& a, const std::string& b);
bool findword(const std::string& word, const stringlist& list, int16_t count, int16_t& index);
// Words are cut to their first 22 characters, all but numbers: a word that reads as a
// number, or whose first 22 characters would, is kept whole.
void string2strings(const std::string& line, int16_t n, stringlist& words, int16_t& count);
// The k-th word of a line as written, not cut to a word's 22 characters (empty when the
// line has fewer).
std::string wholeword(const std::string& line, int k);
// Two names that differ only past a word's 22 characters, and so read as one: the report
// that names both; empty when they read apart or are one name. Asked of every pair of
// entries of one file, two of which one name cannot tell apart: a name short of the cap
// reads apart from every other at once.
std::string namescutalikeatcap(const std::string& a, const std::string& b);
inline std::string namescutalike(const std::string& a, const std::string& b) {
    const auto cap = static_cast<size_t>(maxwordlen);
    return a.size() < cap || b.size() < cap ? std::string() : namescutalikeatcap(a, b);
}
// A name of one file against the entry of another that it reads as: a name and its own cut
// are one name, in either direction (a file that the program wrote, its names cut to 22,
// serves the files that name them whole); two names that both run past the cut and differ
// after it are not, and get the report that names both.
inline std::string namesclash(const std::string& a, const std::string& b) {
    const auto cap = static_cast<size_t>(maxwordlen);
    return a.size() <= cap || b.size() <= cap ? std::string() : namescutalikeatcap(a, b);
}

void BSet(wordset& s, int16_t i);
bool BTst(wordset s, int16_t i);
wordset BAnd(wordset a, wordset b);
wordset BOr(wordset a, wordset b);
void BSet2(set90& s, int16_t e);
bool BTst2(const set90& s, int16_t e);
void BClear2(set90& s);
bool bset2subset(const set90& a, const set90& b);

}  // namespace zt
