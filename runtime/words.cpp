/*
 * Handles the words of text lines: shows refused bytes in hex, trims and compares blanks, splits a
 * line into a numbered stringlist with the 22-character cut, and finds words. showrefusedbytes
 * walks the text with utf8character and tests each character with unseencharacter. string2strings
 * cuts each word through cutword, which keeps a word that starts a number whole. The file also
 * holds the two bit sets: wordset uses bits 0..30, and set90 uses bits 1..30 of words 1 to 3.
 */
#include "runtime/words.h"

#include <algorithm>
#include <cstdint>

#include "runtime/bytes.h"
#include "runtime/capacities.h"
#include "runtime/numberformat.h"
#include "runtime/numberread.h"
#include "runtime/reporter.h"

namespace zt {

namespace {

// Each byte becomes four characters, high nibble first in upper-case hex: 0x1E gives "<1E>".
void appendhex(unsigned char b, std::string& to) {
    static const char hex[] = "0123456789ABCDEF";
    to += {'<', hex[b >> 4], hex[b & 15], '>'};
}

// Characters that print as nothing or as a blank.
bool unseencharacter(uint32_t c) {
    // Inclusive pairs of code points, scanned in turn; any pair holding c makes it unseen.
    static const uint32_t ranges[][2] = {
        {0x80, 0xA0},       {0xAD, 0xAD},       {0x34F, 0x34F},     {0x61C, 0x61C},   {0x115F, 0x1160},
        {0x17B4, 0x17B5},   {0x180B, 0x180E},   {0x2000, 0x200F},   {0x2028, 0x202F}, {0x205F, 0x206F},
        {0x3000, 0x3000},   {0x3164, 0x3164},   {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF}, {0xFFA0, 0xFFA0},
        {0xFFF0, 0xFFFB},   {0xFFFE, 0xFFFF},   {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},
    };
    for (const auto& r : ranges)
        if (c >= r[0] && c <= r[1]) return true;
    return false;
}

// The length of the UTF-8 character at text[i] and its value; 0 where no character begins
// there (a stray, overlong or cut sequence, or a surrogate).
size_t utf8character(const std::string& text, size_t i, uint32_t& c) {
    const auto at = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char b = at(i);
    size_t n = 0;
    // The lead byte alone sets the length. Continuation bytes, the overlong leads 0xC0 and 0xC1,
    // and 0xF5 and above give 0.
    if (b >= 0xC2 && b <= 0xDF) n = 2;
    else if (b >= 0xE0 && b <= 0xEF) n = 3;
    else if (b >= 0xF0 && b <= 0xF4) n = 4;
    // A sequence cut short by the end of the text starts no character.
    if (n == 0 || i + n > text.size()) return 0;
    // the second byte's range rules out overlong forms, surrogates and values past U+10FFFF
    const unsigned char low = b == 0xE0 ? 0xA0 : b == 0xF0 ? 0x90 : 0x80;
    const unsigned char high = b == 0xED ? 0x9F : b == 0xF4 ? 0x8F : 0xBF;
    // 0x7F >> n keeps the lead byte's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for
    // four.
    c = b & (0x7Fu >> n);
    for (size_t k = 1; k < n; ++k) {
        const unsigned char next = at(i + k);
        // Only the second byte's range narrows. The rest must be 0x80..0xBF, so E0 80 80 is
        // refused because its second byte is below 0xA0.
        if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) return 0;
        // For C3 A4: c starts as 0x03, then 0x03 << 6 | 0x24 gives 0xE4.
        c = c << 6 | (next & 0x3Fu);
    }
    return n;
}

}  // namespace

std::string showrefusedbytes(const std::string& text) {
    std::string shown;
    for (size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        // ASCII bytes show as themselves, except control bytes, which show in hex.
        if (b < 0x80) {
            if (iscontrolbyte(text[i])) appendhex(b, shown);
            else shown.push_back(text[i]);
            ++i;
            continue;
        }
        uint32_t c = 0;
        const size_t n = utf8character(text, i, c);
        // A byte that starts no character is shown alone and the walk goes on at the next byte, so
        // a lone 0xA4 becomes <A4>.
        if (n == 0) {
            appendhex(b, shown);
            ++i;
            continue;
        }
        const bool unseen = unseencharacter(c);
        // An unseen character shows every one of its bytes in hex, so EF BB BF becomes
        // <EF><BB><BF>; a seen one is copied whole.
        for (size_t k = i; k < i + n; ++k) {
            if (unseen) appendhex(static_cast<unsigned char>(text[k]), shown);
            else shown.push_back(text[k]);
        }
        i += n;
    }
    return shown;
}

std::string inquotes(const std::string& word) { return "\"" + showrefusedbytes(word) + "\""; }

// first and last are 1-based positions of the first and last non-blank byte, both 0 when there is
// none; only the first maxtextlen bytes are looked at.
void findnonblank(const std::string& text, int16_t& first, int16_t& last) {
    const int n = std::min<int>(static_cast<int>(text.size()), maxtextlen);
    first = 0;
    last = 0;
    for (int i = 0; i < n; ++i) {
        if (!isblankbyte(text[static_cast<size_t>(i)])) {
            first = static_cast<int16_t>(i + 1);
            break;
        }
    }
    // An all-blank or empty text leaves last at 0 too.
    if (first == 0) return;
    for (int i = n - 1; i >= 0; --i) {
        if (!isblankbyte(text[static_cast<size_t>(i)])) {
            last = static_cast<int16_t>(i + 1);
            break;
        }
    }
}

std::string trimblanks(const std::string& text) {
    int16_t first = 0, last = 0;
    findnonblank(text, first, last);
    if (first == 0) return std::string();
    // For "  ab ", first is 3 and last is 4, so substr(2, 2) gives "ab". Bytes past maxtextlen are
    // never returned.
    return text.substr(static_cast<size_t>(first - 1), static_cast<size_t>(last - first + 1));
}

str22 trunc22(const std::string& text) {
    // The cut counts bytes, not UTF-8 characters.
    return text.size() <= static_cast<size_t>(maxwordlen) ? text : text.substr(0, maxwordlen);
}

void appendspaces(int n, std::string& to) {
    if (n >= 1 && n <= 249) to.append(static_cast<size_t>(n), ' ');
}

std::string spaces(int16_t n) {
    std::string s;
    appendspaces(n, s);
    return s;
}

// Compares the trimmed spans in place without building copies; two all-blank texts are equal.
bool sametrimmed(const std::string& a, const std::string& b) {
    int16_t fa = 0, la = 0, fb = 0, lb = 0;
    findnonblank(a, fa, la);
    findnonblank(b, fb, lb);
    const int lena = fa == 0 ? 0 : la - fa + 1;
    const int lenb = fb == 0 ? 0 : lb - fb + 1;
    if (lena != lenb) return false;
    if (lena == 0) return true;
    return a.compare(static_cast<size_t>(fa - 1), static_cast<size_t>(lena), b, static_cast<size_t>(fb - 1),
                     static_cast<size_t>(lenb)) == 0;
}

// index is 0 whenever the word is not found. Only the first min(count, maxwords) entries are
// searched, and the first match wins.
bool findword(const std::string& word, const stringlist& list, int16_t count, int16_t& index) {
    index = 0;
    if (count <= 0) return false;
    const int n = std::min<int>(count, maxwords);
    // The word is matched by its first maxwordlen bytes, so a long word finds the entry holding
    // its cut.
    const size_t len = std::min(word.size(), static_cast<size_t>(maxwordlen));
    for (int i = 1; i <= n; ++i) {
        const str22& w = list[i];
        if (w.size() == len && w.compare(0, len, word, 0, len) == 0) {
            index = static_cast<int16_t>(i);
            return true;
        }
    }
    return false;
}

namespace {

// A word is cut to its first 22 characters, but a number is read whole: a word whose first
// 22 characters are a number or the start of one is kept whole, so that its value is that of
// every digit, or it is refused as the word it is.
void cutword(std::string& word) {
    // A word within the cap is left as it is.
    if (word.size() <= static_cast<size_t>(maxwordlen)) return;
    const str22 cut = trunc22(word);
    // The cut is kept only when it does not start a number; otherwise the whole word stays.
    if (!startsanumber(cut)) word = cut;
}

}  // namespace

void string2strings(const std::string& line, int16_t n, stringlist& words, int16_t& count) {
    count = 0;
    // Only the first n bytes of the line are split, with n clamped to 0 and the line's length.
    const int limit = std::max(0, std::min<int>(n, static_cast<int>(line.size())));
    std::string word;
    bool inword = false;
    auto endword = [&]() {
        cutword(word);
        ++count;
        // Going past maxwords ends the run, naming the word that would not fit.
        if (count > maxwords) bombout("string2strings", "too many \"" + word + "\"" + capacitytext(maxwords, "words"), 0);
        words[count] = word;
        word.clear();
        inword = false;
    };
    for (int i = 0; i < limit; ++i) {
        const char c = line[static_cast<size_t>(i)];
        // Runs of blanks only end a word, so no empty word is ever stored.
        if (isblankbyte(c)) {
            if (inword) endword();
        } else {
            inword = true;
            word.push_back(c);
        }
    }
    if (inword) endword();
    // Entries past the new count are cleared, so a word from an earlier, longer line never reads
    // as one of this line.
    for (int i = count + 1; i <= maxwords; ++i) {
        if (!words[i].empty()) words[i].clear();
    }
}

// k counts from 1, so k of 0 or below finds nothing and gives an empty text.
std::string wholeword(const std::string& line, int k) {
    int count = 0;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && isblankbyte(line[i])) ++i;
        if (i >= line.size()) break;
        const size_t start = i;
        while (i < line.size() && !isblankbyte(line[i])) ++i;
        if (++count == k) return line.substr(start, i - start);
    }
    return std::string();
}

std::string namescutalikeatcap(const std::string& a, const std::string& b) {
    const size_t cap = static_cast<size_t>(maxwordlen);
    // Empty for equal names, or for names that differ within the first cap bytes. compare clamps
    // each span to its string's length, so "abc" against "abcd" differs and gives empty.
    if (a == b || a.compare(0, cap, b, 0, cap) != 0) return std::string();
    return "names " + a + " and " + b + " are the same in their first " + wholetostr(maxwordlen) +
           " characters";
}

void BSet(wordset& s, int16_t i) {
    // Only bits 0..30, so the sign bit is never set; any other index ends the run.
    if (i < 0 || i > 30) bombout("BSet", "out of range", 0);
    // Shifted as unsigned, so setting bit 30 gives no signed overflow.
    s = static_cast<wordset>(static_cast<uint32_t>(s) | (1u << i));
}

bool BTst(wordset s, int16_t i) {
    // Unlike BSet, an index out of range reads as absent instead of ending the run.
    if (i < 0 || i > 30) return false;
    return (static_cast<uint32_t>(s) & (1u << i)) != 0;
}

wordset BAnd(wordset a, wordset b) { return a & b; }

wordset BOr(wordset a, wordset b) { return a | b; }

namespace {

// Word and bit of a set90 element; elements below 1 hold no place in the set.
bool set90place(int16_t e, size_t& word, uint32_t& bit) {
    // Only 1..90 have a place.
    if (e < 1 || e > 90) return false;
    // Each word holds 30 elements in bits 1..30, and bit 0 stays empty. e = 1 gives word 1 bit 1,
    // e = 30 gives word 1 bit 30, and e = 31 gives word 2 bit 1.
    word = static_cast<size_t>((e - 1) / 30 + 1);
    bit = 1u << (e - static_cast<int>(word - 1) * 30);
    return true;
}

}  // namespace

void BSet2(set90& s, int16_t e) {
    size_t word = 0;
    uint32_t bit = 0;
    if (!set90place(e, word, bit)) bombout("BSet2", "out of range", 0);
    s.w[word] |= bit;
}

bool BTst2(const set90& s, int16_t e) {
    size_t word = 0;
    uint32_t bit = 0;
    // Reading an element out of range ends the run, as setting one does.
    if (!set90place(e, word, bit)) bombout("BTst2", "out of range", 0);
    return (s.w[word] & bit) != 0;
}

void BClear2(set90& s) { s.w = {}; }

bool bset2subset(const set90& a, const set90& b) {
    for (size_t i = 1; i <= 3; ++i) {
        // a is a subset when none of its bits is missing from b; w[0] is never compared.
        if ((a.w[i] & ~b.w[i]) != 0) return false;
    }
    return true;
}

}  // namespace zt
