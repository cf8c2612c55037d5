#include "runtime/numberread.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include "runtime/numberformat.h"
#include "runtime/reporter.h"
#include "runtime/wordplace.h"
#include "runtime/words.h"

namespace zt {

namespace {

bool isdigitbyte(char c) { return c >= '0' && c <= '9'; }

// Exponents past this magnitude give inf or 0 whatever the digits.
constexpr int32_t exponentclamp = 32767;

// The first and last non-blank positions of the whole word, 0-based; false when none. A
// number is read whole, however long its line.
bool nonblankrange(const std::string& word, size_t& first, size_t& last) {
    size_t f = 0, l = word.size();
    while (f < l && isblankbyte(word[f])) ++f;
    while (l > f && isblankbyte(word[l - 1])) --l;
    if (f == l) return false;
    first = f;
    last = l - 1;
    return true;
}

// Whole numbers of any size for the exact conversion, 32-bit limbs, least significant first,
// no zero limb on top.
struct bignum {
    std::vector<uint32_t> limb;

    void trim() {
        while (!limb.empty() && limb.back() == 0) limb.pop_back();
    }
    void muladd(uint32_t factor, uint32_t add) {
        uint64_t carry = add;
        for (uint32_t& l : limb) {
            const uint64_t v = static_cast<uint64_t>(l) * factor + carry;
            l = static_cast<uint32_t>(v);
            carry = v >> 32;
        }
        if (carry != 0) limb.push_back(static_cast<uint32_t>(carry));
    }
    void timestenpower(int32_t k) {
        for (; k >= 9; k -= 9) muladd(1000000000u, 0);
        uint32_t f = 1;
        for (; k > 0; --k) f *= 10;
        if (f > 1) muladd(f, 0);
    }
    int64_t bits() const {
        if (limb.empty()) return 0;
        return 32 * static_cast<int64_t>(limb.size() - 1) + (32 - __builtin_clz(limb.back()));
    }
    void shiftleft(int64_t n) {
        if (limb.empty() || n == 0) return;
        const int s = static_cast<int>(n % 32);
        limb.insert(limb.begin(), static_cast<size_t>(n / 32), 0u);
        if (s == 0) return;
        uint32_t carry = 0;
        for (size_t i = static_cast<size_t>(n / 32); i < limb.size(); ++i) {
            const uint32_t l = limb[i];
            limb[i] = l << s | carry;
            carry = l >> (32 - s);
        }
        if (carry != 0) limb.push_back(carry);
    }
    void shiftrightone() {
        for (size_t i = 0; i < limb.size(); ++i) {
            limb[i] = limb[i] >> 1 | (i + 1 < limb.size() ? limb[i + 1] << 31 : 0u);
        }
        trim();
    }
    bool below(const bignum& o) const {
        if (limb.size() != o.limb.size()) return limb.size() < o.limb.size();
        for (size_t i = limb.size(); i-- > 0;) {
            if (limb[i] != o.limb[i]) return limb[i] < o.limb[i];
        }
        return false;
    }
    void subtract(const bignum& o) {  // o not above this
        int64_t borrow = 0;
        for (size_t i = 0; i < limb.size(); ++i) {
            int64_t v = static_cast<int64_t>(limb[i]) - borrow - (i < o.limb.size() ? o.limb[i] : 0u);
            borrow = v < 0 ? 1 : 0;
            limb[i] = static_cast<uint32_t>(v + (borrow << 32));
        }
        trim();
    }
};

// 10^k is exact in 80 bits up to 10^27 (5^27 < 2^64), and so is tenpower's.
constexpr int exacttenpowers = 27;

// The 80-bit number nearest to digits 10^exponent (ties to the even significand; digits
// without leading or trailing zeros, not empty), inf past the largest.
real nearestreal(const std::string& digits, int32_t exponent) {
    const int32_t count = static_cast<int32_t>(digits.size());
    // Up to 19 digits the whole number is exact, and so is a power of ten up to 10^27: one
    // multiplication or division of two exact numbers is rounded once, to the nearest.
    if (count <= 19 && exponent >= -exacttenpowers && exponent <= exacttenpowers) {
        uint64_t whole = 0;
        for (char c : digits) whole = whole * 10 + static_cast<uint64_t>(c - '0');
        const real w = static_cast<real>(whole);
        const real p = tenpower(static_cast<int16_t>(exponent >= 0 ? exponent : -exponent));
        return exponent >= 0 ? w * p : w / p;
    }
    // At least 10^4933, above the largest number; below 10^-4951, less than half the least.
    if (count - 1 + exponent >= 4933) return std::numeric_limits<real>::infinity();
    if (count + exponent <= -4951) return 0;
    bignum top, bottom{{1u}};
    for (size_t i = 0; i < digits.size(); i += 9) {
        const size_t n = std::min<size_t>(9, digits.size() - i);
        uint32_t chunk = 0, scale = 1;
        for (size_t j = i; j < i + n; ++j) {
            chunk = chunk * 10 + static_cast<uint32_t>(digits[j] - '0');
            scale *= 10;
        }
        top.muladd(scale, chunk);
    }
    if (exponent >= 0)
        top.timestenpower(exponent);
    else
        bottom.timestenpower(-exponent);
    // value = top / bottom = q 2^-shift, the quotient q of 67 or 68 bits and the remainder
    // telling whether anything lies below it.
    const int64_t shift = 67 - (top.bits() - bottom.bits());
    if (shift > 0)
        top.shiftleft(shift);
    else
        bottom.shiftleft(-shift);
    bottom.shiftleft(67);
    unsigned __int128 q = 0;
    for (int i = 67; i >= 0; --i) {
        if (!top.below(bottom)) {
            top.subtract(bottom);
            q |= static_cast<unsigned __int128>(1) << i;
        }
        bottom.shiftrightone();
    }
    const bool sticky = !top.limb.empty();
    int qbits = 0;
    while (qbits < 128 && (q >> qbits) != 0) ++qbits;
    // The unit of the last significand bit: 64 bits below the first one, but never below
    // the least subnormal number, 2^-16445.
    const int64_t first = qbits - 1 - shift;
    const int64_t unit = std::max<int64_t>(first - 63, -16445);
    const int64_t drop = unit + shift;  // at least 3
    unsigned __int128 m = 0;
    if (drop < 128) {
        m = q >> drop;
        const unsigned __int128 rest = q - (m << drop);
        const unsigned __int128 half = static_cast<unsigned __int128>(1) << (drop - 1);
        if (rest > half || (rest == half && (sticky || (m & 1) != 0))) ++m;
    }
    return std::ldexp(static_cast<real>(m), static_cast<int>(unit));
}

// Every 80-bit rounding boundary (a number or a half between two) has at most 11515
// significant digits, so digits beyond 12000 stand for the same rounding as a single digit 1
// in their place. The record keeps every digit a line can hold all the same: a step is
// compared with its range by these digits, exactly, however long the words.
constexpr size_t keptdigits = maxinputline;
// An exponent typed larger than this gives inf or 0 whatever the digits before it.
constexpr int64_t exponentcap = 1000000000000LL;

// The record of the digits (leading zeros included) times 10^exponent, every digit counting,
// the exponent worked in 64 bits (the sign is left as it is): zeros at either end go, the
// digits past keptdigits become one digit 1, and a value past either end of the range keeps
// an exponent that still lies past it, so that the record's 16 bits hold it.
void setdigits(const std::string& digits, int64_t exponent, digitrecord& record) {
    const size_t first = digits.find_first_not_of('0');
    record.exponent = 0;
    if (first == std::string::npos) {
        record.digits = "0";
        return;
    }
    const size_t end = digits.find_last_not_of('0') + 1;
    exponent += static_cast<int64_t>(digits.size() - end);
    size_t count = end - first;
    record.digits.assign(digits, first, std::min(count, keptdigits));
    if (count > keptdigits) {
        record.digits.push_back('1');
        exponent += static_cast<int64_t>(count - keptdigits - 1);
        count = keptdigits + 1;
    }
    // At least 10^4933, above the largest number; below 10^-4951, less than half the least.
    const int64_t magnitude = static_cast<int64_t>(count) + exponent;
    if (magnitude > 4933 || magnitude <= -4951) {
        record.digits = "1";
        exponent = magnitude > 0 ? exponentclamp : -exponentclamp;
    }
    record.exponent = static_cast<int16_t>(exponent);
}

// The digit record of an integer or real word that the scanner took: the digits of its
// mantissa from mantissa to mantissaend, the exponent after that up to last.
void fillrecord(const std::string& word, size_t mantissa, size_t mantissaend, size_t last, bool negative,
                digitrecord& record) {
    std::string digits;
    int64_t decimals = 0;
    bool point = false;
    for (size_t i = mantissa; i < mantissaend; ++i) {
        if (word[i] == '.') {
            point = true;
        } else {
            digits.push_back(word[i]);
            if (point) ++decimals;
        }
    }
    int64_t exponent = 0;
    size_t i = mantissaend;
    if (i <= last) {  // an exponent letter, a sign perhaps, digits
        bool negativeexponent = false;
        if (word[++i] == '+' || word[i] == '-') negativeexponent = word[i++] == '-';
        for (; i <= last; ++i) exponent = std::min<int64_t>(exponent * 10 + (word[i] - '0'), exponentcap);
        if (negativeexponent) exponent = -exponent;
    }
    setdigits(digits, exponent - decimals, record);
    record.negative = negative;
}

}  // namespace

numberscan scannumber(const std::string& word, numberrule rule, digitrecord* record) {
    numberscan s;
    if (record != nullptr) *record = digitrecord{};
    size_t first = 0, last = 0;
    if (!nonblankrange(word, first, last)) return s;
    s.kind = wkword;
    size_t i = first;
    const bool negative = word[i] == '-';
    if (negative || (rule.plus && word[i] == '+')) ++i;
    const size_t mantissa = i;
    bool point = false;
    size_t digits = 0;
    for (; i <= last; ++i) {
        const char c = word[i];
        if (isdigitbyte(c))
            ++digits;
        else if (c == '.' && !point)
            point = true;
        else
            break;
    }
    const size_t mantissaend = i;
    s.begins = digits > 0;
    if (i > last) {
        s.unfinished = digits == 0;
        if (digits > 0) s.kind = point ? wkreal : wkinteger;
    } else if (digits == 0) {
        return s;
    } else if (word[i] == '/' && rule.rational && !point) {
        size_t k = i + 1;
        while (k <= last && isdigitbyte(word[k])) ++k;
        if (k > last) {
            s.unfinished = k == i + 1;
            if (k > i + 1) s.kind = wkrational;
        }
        return s;
    } else if (word[i] == 'e' || word[i] == 'E') {
        if (++i <= last && (word[i] == '+' || word[i] == '-')) ++i;
        const size_t exponentdigits = i;
        while (i <= last && isdigitbyte(word[i])) ++i;
        if (i <= last) return s;
        s.unfinished = i == exponentdigits;
        if (s.unfinished) return s;
        s.kind = wkreal;
    } else {
        return s;
    }
    if (record != nullptr && s.kind != wkword) fillrecord(word, mantissa, mantissaend, last, negative, *record);
    return s;
}

namespace {

enum class parsed { blank, bad, ok };

// The whole word and, when it parses, its value.
parsed parsenumber(const std::string& word, real& value) {
    size_t first = 0, last = 0;
    if (!nonblankrange(word, first, last)) return parsed::blank;
    digitrecord record;
    bool ok = false;
    texttodigits(word, record, ok);
    if (!ok) return parsed::bad;
    value = digitstoreal(record);
    return parsed::ok;
}

// Words of kind 1..3 for readreals, kind 1 for readints.
template <typename Value, typename Accept, typename Read>
bool readrun(const stringlist& words, int16_t last, int16_t first, int16_t& count, Value& values, Accept accept,
             Read read) {
    const int want = std::abs(static_cast<int>(count));
    if (count == 0 ? first >= last : first + want - 1 >= last) return false;
    const int limit = count > 0 ? first + count : maxlinevalues;
    const int stop = std::min({limit, static_cast<int>(last), maxlinevalues});
    int found = 0;
    for (int p = first + 1; p <= stop; ++p) {
        if (!accept(wordtype(words[p]))) break;
        ++found;
    }
    if (found == 0) return false;
    if (count > 0) {
        if (found < count) return false;
    } else {
        if (found < want) return false;
        count = static_cast<int16_t>(found);
    }
    for (int k = 1; k <= count; ++k) {
        if (!read(words[first + k], values[static_cast<size_t>(k)])) return false;
    }
    return true;
}

}  // namespace

// Digits alone are an integer, digits with a point or an exponent a real, so that every
// reader takes a word for the number the console reads it as; two runs of digits joined by
// one slash are a rational.
int wordtype(const std::string& word) { return scannumber(word, numberrule{false, true}).kind; }

bool isnumeric(int32_t kind) { return kind >= wkinteger && kind <= wkrational; }

bool beginsasnumber(const std::string& word) { return scannumber(word, numberrule{true, false}).begins; }

bool startsanumber(const std::string& text) {
    const numberscan s = scannumber(text, numberrule{true, true});
    return isnumeric(s.kind) || s.unfinished;
}

void texttodigits(const std::string& word, digitrecord& record, bool& ok) {
    const int32_t kind = scannumber(word, numberrule{}, &record).kind;
    ok = kind == wkinteger || kind == wkreal;
}

real digitstoreal(const digitrecord& record) {
    std::string digits;
    for (char c : record.digits) {
        if (isdigitbyte(c) && (c != '0' || !digits.empty())) digits.push_back(c);
    }
    int32_t exponent = record.exponent;
    while (!digits.empty() && digits.back() == '0') {
        digits.pop_back();
        ++exponent;
    }
    const real value = digits.empty() ? 0 : nearestreal(digits, exponent);
    return record.negative ? -value : value;
}

bool readreal(const std::string& word, real& x, std::string& errtext) {
    real v = 0;
    x = 0;
    errtext.clear();
    const parsed p = parsenumber(word, v);
    if (p == parsed::blank) return false;
    // A value beyond the extended range is no number the program can use.
    if (p == parsed::ok && std::isfinite(v)) {
        x = v;
        return true;
    }
    errtext = showrefusedbytes(word) + " not a real: replace with";
    return false;
}

bool readfreereal(const std::string& word, real& x) {
    x = 0;
    digitrecord record;
    const int32_t kind = scannumber(word, numberrule{true, false}, &record).kind;
    if (kind != wkinteger && kind != wkreal) return false;
    const real value = digitstoreal(record);
    if (!std::isfinite(value)) return false;
    x = value;
    return true;
}

// Decided from the digits as written, never from a rounded value: 40e-1 is 4, and
// 4.000000001 is no whole number however near 4 it rounds.
bool wholedigits(const digitrecord& record, int16_t& n, bool& large) {
    n = 0;
    large = false;
    // the record's digits end in no zero: a negative exponent leaves a fraction
    if (record.exponent < 0) return false;
    int32_t value = 0;
    const bool fits = static_cast<int32_t>(record.digits.size()) + record.exponent <= 5;
    if (fits) {
        for (char c : record.digits) value = value * 10 + (c - '0');
        for (int k = 0; k < record.exponent; ++k) value *= 10;
    }
    large = !fits || value >= 32767;
    if (!large) n = static_cast<int16_t>(record.negative ? -value : value);
    return true;
}

bool readint(const std::string& word, int16_t& n, std::string& errtext) {
    n = 0;
    errtext.clear();
    digitrecord record;
    const int32_t kind = scannumber(word, numberrule{}, &record).kind;
    if (kind == wkempty) return false;
    bool large = false;
    if ((kind != wkinteger && kind != wkreal) || !wholedigits(record, n, large)) {
        errtext = showrefusedbytes(word) + " not an integer: replace with";
        return false;
    }
    if (large) {
        errtext = showrefusedbytes(word) + " too large: replace with";
        return false;
    }
    return true;
}

bool readrational(const std::string& word, int16_t& p, int16_t& q, std::string& errtext) {
    p = 0;
    q = 1;
    errtext.clear();
    const size_t slash = word.find('/');
    if (slash == std::string::npos) {
        errtext = "lstring, not a rational";
        return false;
    }
    int16_t a = 0, b = 0;
    if (!readint(word.substr(0, slash), a, errtext)) return false;
    if (!readint(word.substr(slash + 1), b, errtext)) return false;
    if (a == 0 || b == 0) {
        errtext = "zero in rational";
        return false;
    }
    p = a;
    q = b;
    return true;
}

bool readreals(const stringlist& words, int16_t last, int16_t first, int16_t& count, linereals& values) {
    return readrun(
        words, last, first, count, values, [](int kind) { return isnumeric(kind); },
        [](const str22& w, real& v) {
            std::string err;
            if (wordtype(w) == wkrational) {
                int16_t p = 0, q = 1;
                if (!readrational(w, p, q, err)) return false;
                v = static_cast<real>(p) / q;
                return true;
            }
            return readreal(w, v, err);
        });
}

bool readints(const stringlist& words, int16_t last, int16_t first, int16_t& count, lineints& values) {
    return readrun(
        words, last, first, count, values, [](int kind) { return kind == wkinteger; },
        [](const str22& w, int16_t& v) {
            std::string err;
            return readint(w, v, err);
        });
}

namespace {

[[noreturn]] void refusenumber(const char* routine, const std::string& wanted, const std::string& word,
                               const std::string& context) {
    refuseword(routine, "expecting " + wanted + "; got: " + showrefusedbytes(word) + " - " + context, word);
}

bool fits16(int32_t v) { return v >= -32767 && v <= 32767; }

}  // namespace

int16_t getinteger(int32_t kind, const std::string& word, const std::string& context) {
    std::string err;
    int16_t n = 0;
    if (kind != wkinteger && kind != wkreal) refusenumber("getinteger", "an integer (1)", word, context);
    if (!readint(word, n, err)) refusenumber("getinteger", "an integer (2)", word, context);
    return n;
}

void getrational(int32_t kind, const std::string& word, int16_t& num, const std::string& context, int16_t& den) {
    std::string err;
    if (kind == wkinteger) {
        int16_t n = 0;
        if (!readint(word, n, err)) refusenumber("reading", "a rational (1)", word, context);
        num = n;
        den = 1;
    } else if (kind == wkreal) {
        real x = 0;
        if (!readreal(word, x, err)) refusenumber("reading", "a rational (2)", word, context);
        int32_t p = 0, q = 1;
        realtofraction(p, q, x);
        // li2i's refusal, naming the word
        if (!fits16(p) || !fits16(q)) refuseword("li2i", "longint -> int conversion failed", word);
        num = li2i(p);
        den = li2i(q);
    } else if (kind == wkrational) {
        if (!readrational(word, num, den, err)) refusenumber("reading", "a rational (3)", word, context);
    } else {
        refusenumber("reading", "a rational (4)", word, context);
    }
}

real getsingle(int32_t kind, const std::string& word, const std::string& context) {
    std::string err;
    if (kind == wkinteger || kind == wkreal) {
        real x = 0;
        if (!readreal(word, x, err)) refusenumber("reading", "a single (2)", word, context);
        return x;
    }
    if (kind != wkrational) refusenumber("reading", "a single (1)", word, context);
    int16_t p = 0, q = 1;
    if (!readrational(word, p, q, err)) refusenumber("reading", "a single (3)", word, context);
    return static_cast<real>(p) / q;
}

int16_t li2i(int32_t v) {
    if (!fits16(v)) bombout("li2i", "longint -> int conversion failed", 0);
    return static_cast<int16_t>(v);
}

void realtofraction(int32_t& p, int32_t& q, real x) {
    constexpr int maxterms = 20;
    constexpr real int32top = 2147483647.0L;
    p = 0;
    q = 1;
    if (!std::isfinite(x)) return;
    const real whole = std::nearbyint(x);
    if (std::fabs(x - whole) < 0.001L) {
        p = static_cast<int32_t>(std::fmax(-int32top, std::fmin(int32top, whole)));
        return;
    }
    // Continued fraction of |x|, at most 20 terms.
    int64_t terms[maxterms];
    int nterms = 0;
    real y = std::fabs(x);
    while (nterms < maxterms) {
        const real term = std::trunc(y);
        if (term > int32top) break;
        terms[nterms++] = static_cast<int64_t>(term);
        if (y - term < 0.001L) break;
        y = 1 / (y - term);
    }
    // The convergents, built from the front, equal the fraction evaluated from the last
    // term back; one that no longer fits 32 bits is dropped with the terms after it.
    int64_t h1 = 1, h2 = 0, k1 = 0, k2 = 1;
    for (int i = 0; i < nterms; ++i) {
        const int64_t h = terms[i] * h1 + h2;
        const int64_t k = terms[i] * k1 + k2;
        if (h > 2147483647LL || k > 2147483647LL) break;
        h2 = h1;
        h1 = h;
        k2 = k1;
        k1 = k;
    }
    if (k1 == 0) {  // too large for 32 bits: the nearest that fits
        p = x < 0 ? -2147483647 : 2147483647;
        q = 1;
        return;
    }
    p = static_cast<int32_t>(x < 0 ? -h1 : h1);
    q = static_cast<int32_t>(k1);
}

int16_t decimalsneeded(real x) {
    // An infinity or NaN never comes within reach of a whole number: the loop would not end.
    if (!std::isfinite(x) || std::fabs(x - std::nearbyint(x)) <= 1e-8L) return 1;
    const real f = std::fabs(x - std::trunc(x));
    int16_t k = 0;
    uint32_t v = 1;  // wraps around like a 32-bit integer, which ends the loop after 32 steps
    while (true) {
        ++k;
        v *= 10u;
        const real vf = static_cast<real>(static_cast<int32_t>(v)) * f;
        if (std::fabs(vf - std::nearbyint(vf)) <= 1e-4L) break;
    }
    return k;
}

}  // namespace zt
