#include "runtime/numberformat.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "runtime/capacities.h"

namespace zt {

namespace {

const str22 blankdigits(20, ' ');

// Decimal digits of a whole number 0 <= v < 2^31, without leading zeros.
str22 wholedigits(long long v) {
    char buf[24];
    int i = 23;
    buf[i] = '\0';
    do {
        buf[--i] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v > 0);
    return str22(buf + i, buf + 23);
}

// 10^m for 0 <= m < 2^16. Up to 10^63 the product of the exact small powers keeps the
// printed digits stable; the larger factors extend it over the whole 16-bit range (inf
// or 0 beyond).
real powerbybits(int32_t m) {
    static const real factors[16] = {1e1L,   1e2L,   1e4L,    1e8L,    1e16L,   1e32L,
                                     1e64L,  1e128L, 1e256L,  1e512L,  1e1024L, 1e2048L,
                                     1e4096L, std::numeric_limits<real>::infinity(),
                                     std::numeric_limits<real>::infinity(),
                                     std::numeric_limits<real>::infinity()};
    real p = 1;
    for (int i = 0; i < 16; ++i) {
        if ((m >> i & 1) != 0) p *= factors[i];
    }
    return p;
}

// The powers every printed number needs, made once by the same products.
constexpr int tabledpowers = 64;
struct powertable {
    std::array<real, tabledpowers + 1> up{}, down{};
    powertable() {
        for (int m = 0; m <= tabledpowers; ++m) {
            up[static_cast<size_t>(m)] = powerbybits(m);
            down[static_cast<size_t>(m)] = 1 / up[static_cast<size_t>(m)];
        }
    }
};

}  // namespace

real tenpower(int16_t n) {
    static const powertable table;
    const int32_t m = n < 0 ? -static_cast<int32_t>(n) : n;
    if (m <= tabledpowers) return n < 0 ? table.down[static_cast<size_t>(m)] : table.up[static_cast<size_t>(m)];
    const real p = powerbybits(m);
    return n < 0 ? 1 / p : p;
}

digitrecord realtodigits(bool fixed, int16_t n, real x) {
    digitrecord r;
    real a = std::fabs(x);
    r.exponent = 0;
    if (a < 1e-12L) {
        r.negative = false;
        r.digits = "0";
        return r;
    }
    r.negative = x < 0;
    if (!(a <= 1e20L)) {  // NaN lands here too
        r.digits = blankdigits;
        return r;
    }
    real s = 0;
    if (fixed) {
        r.exponent = static_cast<int16_t>(-n);
        s = a * tenpower(n);
    } else {
        const real h = 0.55L * tenpower(static_cast<int16_t>(-n));
        real scale = 1;
        int k = 1;
        if (a < 1 - h) {
            // h + a scale is never negative: its whole part is 0 exactly when it is below 1
            for (k = 1; k <= 23; ++k) {
                scale *= 10;
                if (h + a * scale >= 1) break;
            }
            if (k > 23) k = 23;
            r.exponent = static_cast<int16_t>(1 - k - n);
        } else {
            for (k = 1; k <= 23; ++k) {
                scale /= 10;
                if (h + a * scale < 1) break;
            }
            if (k > 23) k = 23;
            r.exponent = static_cast<int16_t>(k - n);
        }
        s = a * tenpower(static_cast<int16_t>(-r.exponent));
    }
    if (!(s < 2147483646.0L)) {
        r.digits = blankdigits;
        return r;
    }
    // llrint rounds as nearbyint does (ties to even in the default mode) without saving
    // and restoring the floating-point environment, which costs more than the rest here
    r.digits = wholedigits(std::llrint(s));
    if (r.digits.size() > static_cast<size_t>(maxwordlen)) r.digits.resize(maxwordlen);
    return r;
}

std::string digitstotext(bool fixed, int16_t n, const digitrecord& record) {
    const str22& d = record.digits;
    if (d.size() >= static_cast<size_t>(maxwordlen)) return "?";
    // Written left to right: sign, whole digits (0 when there are none), point, fraction;
    // or sign, first digit, point, the others, exponent.
    std::string t;
    if (record.negative) t.push_back('-');
    if (fixed) {
        const size_t frac = n > 0 ? static_cast<size_t>(n) : 0;
        if (frac == 0) {
            t.append(d);
        } else if (d.size() <= frac) {
            t.append("0.");
            t.append(frac - d.size(), '0');
            t.append(d);
        } else {
            t.append(d, 0, d.size() - frac);
            t.push_back('.');
            t.append(d, d.size() - frac, frac);
        }
    } else {
        const int e = record.exponent + n - 1;
        t.push_back(d[0]);
        t.push_back('.');
        t.append(d, 1, std::string::npos);
        t.append(e > 0 ? "e+" : "e-");
        t.append(wholedigits(e < 0 ? -static_cast<long long>(e) : e));
    }
    if (t.size() > static_cast<size_t>(maxwordlen)) t.resize(maxwordlen);
    return t;
}

namespace {

bool roundedpower(int n, real a, int& power);

// The power of ten of the first digit once x (finite, not 0) is rounded to n digits (99.9 to
// 2 is 100); the exponent text has it exactly, at a cost that the numbers of common size
// spare, and is left in text where it was needed.
int roundedfirstpower(int16_t n, real x, std::string& text) {
    int power = 0;
    if (roundedpower(n, std::fabs(x), power)) return power;
    text = exponenttostr(static_cast<int16_t>(n - 1), x);
    const size_t e = text.find('e');
    return (text[e + 1] == '-' ? -1 : 1) * std::atoi(text.c_str() + e + 2);
}

}  // namespace

int roundedleadingpower(int16_t n, real a) {
    std::string text;
    return roundedfirstpower(n, a, text);
}

std::string realtostr(int16_t digits, bool fixed, real x) {
    if (fixed) return decimalstostr(digits, x);
    if (!std::isfinite(x)) return fixedtostr(0, x);
    if (std::fabs(x) < 1e-12L) return "0";
    const int16_t n = std::max<int16_t>(digits, 1);
    // the power of the first digit once rounded decides the form
    std::string text;
    const int power = roundedfirstpower(n, x, text);
    if (power >= -4 && power <= n) return decimalstostr(static_cast<int16_t>(std::max(n - 1 - power, 0)), x);
    if (text.empty()) text = exponenttostr(static_cast<int16_t>(n - 1), x);
    // Too many digits for a word: as many as it holds.
    for (int16_t k = static_cast<int16_t>(n - 2); text.size() + (n == 1 ? 1 : 0) > static_cast<size_t>(maxwordlen) && k >= 0; --k)
        text = exponenttostr(k, x);
    if (text.find('.') == std::string::npos) text.insert(text.find_first_not_of('-') + 1, ".");
    return text;
}

std::string wholetostr(real x) { return decimalstostr(0, x); }

real zerowithin(real x, real noise) { return std::fabs(x) <= noise ? 0 : x; }

namespace {

using u128 = unsigned __int128;

// An 80-bit number holds 19 significant digits (10^19 < 2^64 < 10^20); a text shows no more.
constexpr int heldsignificant = 19;
// A word holds at most "0." and 20 decimals.
constexpr int mostdecimals = maxwordlen - 2;

// 10^k, exact in 80 bits up to 10^27.
constexpr real exacttens[] = {1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,  1e7L,  1e8L,  1e9L,  1e10L, 1e11L,
                              1e12L, 1e13L, 1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L, 1e20L, 1e21L, 1e22L};

constexpr uint64_t fivepower(int k) { return k == 0 ? 1 : 5 * fivepower(k - 1); }
constexpr uint64_t fives[] = {fivepower(0),  fivepower(1),  fivepower(2),  fivepower(3),  fivepower(4),  fivepower(5),
                              fivepower(6),  fivepower(7),  fivepower(8),  fivepower(9),  fivepower(10), fivepower(11),
                              fivepower(12), fivepower(13), fivepower(14), fivepower(15), fivepower(16), fivepower(17),
                              fivepower(18), fivepower(19), fivepower(20)};
static_assert(sizeof fives / sizeof fives[0] == mostdecimals + 1, "a power of five for every count of decimals");

// a 10^d rounded to a whole number (ties to even) from the exact binary value of a (finite,
// not negative), for a 10^d below 2^127. The x86-64 extended number is a 64-bit m, then
// the sign and a 15-bit e: a = m 2^(e - 16383 - 63) (e = 1 for the subnormal numbers,
// whose field is 0), and 10^d = 5^d 2^d.
u128 scaledwhole(real a, int d) {
    uint64_t m = 0;
    uint16_t field = 0;
    std::memcpy(&m, &a, sizeof m);
    std::memcpy(&field, reinterpret_cast<const char*>(&a) + sizeof m, sizeof field);
    const int e = std::max<int>(field & 0x7fff, 1);
    const u128 p = static_cast<u128>(m) * fives[d];  // below 2^111
    const int k = e - 16383 - 63 + d;
    if (k >= 0) return p << k;
    if (k <= -128) return 0;  // below one half
    const int s = -k;
    const u128 whole = p >> s;
    const u128 rest = p - (whole << s);
    const u128 half = static_cast<u128>(1) << (s - 1);
    return rest > half || (rest == half && (whole & 1) != 0) ? whole + 1 : whole;
}

// The decimal digits of n below 10^22, without leading zeros (none for 0), written to end
// backwards; their count.
int digitsof(u128 n, char* end) {
    char* p = end;
    if ((n >> 64) != 0) {
        constexpr uint64_t ten19 = 10000000000000000000ULL;
        uint64_t low = static_cast<uint64_t>(n % ten19);
        n /= ten19;
        for (int i = 0; i < 19; ++i, low /= 10) *--p = static_cast<char>('0' + low % 10);
    }
    for (uint64_t v = static_cast<uint64_t>(n); v > 0; v /= 10) *--p = static_cast<char>('0' + v % 10);
    return static_cast<int>(end - p);
}

// The power of ten of a's first digit once a (finite, above 0) is rounded to n digits, where
// a 10^(n - 1 - power) is a whole number of n digits within the exact scaling's reach;
// false elsewhere. log10 only guesses the power: the digits of the scaled whole decide it.
bool roundedpower(int n, real a, int& power) {
    if (n > heldsignificant || !(a > 0)) return false;
    int p = static_cast<int>(std::floor(std::log10(a)));
    for (int tries = 0; tries < 3; ++tries) {
        const int d = n - 1 - p;
        if (d < 0 || d > mostdecimals) return false;
        char digits[48];
        const u128 whole = scaledwhole(a, d);
        const int count = digitsof(whole, digits + sizeof digits);
        if (count == n) {
            power = p;
            return true;
        }
        // rounding carried into a new first digit: 10^n exactly
        if (count == n + 1 && std::all_of(digits + sizeof digits - n, digits + sizeof digits, [](char c) { return c == '0'; })) {
            power = p + 1;
            return true;
        }
        p += count > n ? 1 : -1;
    }
    return false;
}

// x (finite) with as many of the decimals asked for as the word and the held digits
// take; where not even its whole number fits, the exponent form with the digits that do.
// signedzero: a negative number that rounds to zero keeps its sign.
std::string decimaltext(int16_t decimals, real x, bool signedzero) {
    const bool negative = x < 0;
    const real a = std::fabs(x);
    if (a < 1e22L) {  // every smaller number has at most 22 whole digits
        int whole = 1;
        while (whole < 22 && a >= exacttens[whole]) ++whole;
        int d = std::min<int>(std::max<int>(decimals, 0), maxwordlen - 1 - (negative ? 1 : 0) - whole);
        if (a >= 1) d = std::min(d, heldsignificant - whole);
        // a carry into a new first digit can cost one decimal more
        for (d = std::max(d, 0); whole <= heldsignificant && d >= 0; --d) {
            char digits[48];
            const u128 n = scaledwhole(a, d);
            const int count = digitsof(n, digits + sizeof digits);
            if (count > heldsignificant) continue;
            const char* const last = digits + sizeof digits;
            const char* first = last - count;
            char text[64];
            char* t = text;
            if (negative && (signedzero || n != 0)) *t++ = '-';
            if (count <= d) {
                *t++ = '0';
                if (d > 0) *t++ = '.';
                for (int i = count; i < d; ++i) *t++ = '0';
            } else {
                t = std::copy(first, first + (count - d), t);
                first += count - d;
                if (d > 0) *t++ = '.';
            }
            t = std::copy(first, last, t);
            if (t - text <= maxwordlen) return std::string(text, t);
        }
    }
    for (int16_t k = static_cast<int16_t>(maxwordlen - 6 - (negative ? 1 : 0)); k > 0; --k) {
        const std::string text = exponenttostr(k, x);
        if (text.size() <= static_cast<size_t>(maxwordlen)) return text;
    }
    return exponenttostr(0, x);
}

}  // namespace

std::string fixedtostr(int16_t decimals, real x) {
    if (std::isnan(x)) return "nan";
    if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
    return decimaltext(decimals, x, false);
}

std::string decimalstostr(int16_t decimals, real x) {
    if (std::isnan(x)) return "nan";
    if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
    if (std::fabs(x) < 1e-12L) return "0";
    return decimaltext(decimals, x, true);
}

namespace {

// A whole number as base-1e9 limbs, least significant first.
using limbs = std::vector<uint32_t>;

void multiplylimbs(limbs& n, uint32_t factor) {
    uint64_t carry = 0;
    for (uint32_t& limb : n) {
        const uint64_t v = static_cast<uint64_t>(limb) * factor + carry;
        limb = static_cast<uint32_t>(v % 1000000000u);
        carry = v / 1000000000u;
    }
    while (carry > 0) {
        n.push_back(static_cast<uint32_t>(carry % 1000000000u));
        carry /= 1000000000u;
    }
}

std::string limbdigits(const limbs& n) {
    std::string text;
    for (size_t i = n.size(); i-- > 0;) {
        std::string part;
        uint32_t v = n[i];
        for (int k = 0; k < 9; ++k, v /= 10) part.push_back(static_cast<char>('0' + v % 10));
        std::reverse(part.begin(), part.end());
        text += part;
    }
    const size_t first = text.find_first_not_of('0');
    return first == std::string::npos ? "0" : text.substr(first);
}

// Every decimal digit of |x| (finite), without leading zeros ("0" for 0), and the power of
// ten of the last one.
std::string alldigits(real x, int32_t& power) {
    // |x| = m 2^q exactly, m a whole number of 64 bits.
    int binexp = 0;
    const real fraction = std::frexp(std::fabs(x), &binexp);
    const uint64_t m = static_cast<uint64_t>(std::ldexp(fraction, 64));
    int q = binexp - 64;
    limbs value{static_cast<uint32_t>(m % 1000000000u), static_cast<uint32_t>(m / 1000000000u % 1000000000u),
                static_cast<uint32_t>(m / 1000000000000000000u)};
    // m 2^q = m 5^-q 10^q for negative q.
    power = 0;
    if (q >= 0) {
        for (; q > 0; q -= std::min(q, 29)) multiplylimbs(value, 1u << std::min(q, 29));
    } else {
        power = q;
        for (q = -q; q > 0; q -= std::min(q, 12)) {
            uint32_t f = 1;
            for (int k = std::min(q, 12); k > 0; --k) f *= 5;
            multiplylimbs(value, f);
        }
    }
    return limbdigits(value);
}

}  // namespace

int leadingpower(real a, bool& exact) {
    exact = false;
    const real guess = std::log10(a);
    // log10 is off by a few units in its last place: only a guess that near a whole number
    // can take the wrong side of it
    if (std::fabs(guess - std::nearbyint(guess)) > 1e-9L) return static_cast<int>(std::floor(guess));
    int32_t last = 0;
    const std::string digits = alldigits(a, last);
    exact = digits[0] == '1' && digits.find_first_not_of('0', 1) == std::string::npos;
    return static_cast<int>(last + static_cast<int32_t>(digits.size()) - 1);
}

std::string exponenttostr(int16_t decimals, real x) {
    if (std::isnan(x)) return "nan";
    if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
    const size_t n = static_cast<size_t>(std::max<int16_t>(decimals, 0)) + 1;  // digits kept
    int32_t power = 0;
    std::string digits = alldigits(x, power);
    int32_t exponent = 0;
    if (digits != "0") {
        exponent = power + static_cast<int32_t>(digits.size()) - 1;
        if (digits.size() > n) {
            const std::string rest = digits.substr(n);
            digits.resize(n);
            const size_t more = rest.find_first_not_of('0', 1);
            const bool up = rest[0] > '5' || (rest[0] == '5' && (more != std::string::npos || (digits.back() - '0') % 2 == 1));
            if (up) {
                size_t i = n;
                while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
                if (i == 0) {
                    digits.insert(digits.begin(), '1');
                    digits.pop_back();
                    ++exponent;
                } else {
                    ++digits[i - 1];
                }
            }
        }
    }
    digits.append(n - std::min(n, digits.size()), '0');
    std::string text;
    if (x < 0) text.push_back('-');
    text.push_back(digits[0]);
    if (n > 1) text += "." + digits.substr(1);
    text += exponent > 0 ? "e+" : "e-";
    const long long shown = exponent < 0 ? -static_cast<long long>(exponent) : exponent;
    text += wholedigits(shown);
    return text;
}

}  // namespace zt
