/*
 * Does exact decimal arithmetic on magnitudes held as 32-bit limbs with a power-of-ten exponent.
 * The helpers keep limbs trimmed so that zero has none, and aligned scales both operands to the
 * smaller exponent, which turns sums and differences into whole-number work. recorddecimal builds
 * a magnitude nine digits at a time. dividedecimals does binary long division for a quotient below
 * 2^63, flags for the rest, and a real estimate of it.
 */
#include "runtime/exactdecimal.h"

#include <algorithm>
#include <cmath>

namespace zt {

namespace {

void trim(bigwhole& a)
{
    while (!a.limb.empty() && a.limb.back() == 0) a.limb.pop_back();
}

// With a empty, add becomes its only limb when it is not 0. The product plus carry stays below
// 2^64 for any 32-bit factor.
void muladd(bigwhole& a, uint32_t factor, uint32_t add)
{
    uint64_t carry = add;
    for (uint32_t& l : a.limb) {
        const uint64_t v = static_cast<uint64_t>(l) * factor + carry;
        l = static_cast<uint32_t>(v);
        carry = v >> 32;
    }
    if (carry != 0) a.limb.push_back(static_cast<uint32_t>(carry));
}

void timestenpower(bigwhole& a, int64_t k)
{
    if (a.limb.empty()) return;
    // 10^9 is the largest power of ten that fits a limb, so k = 11 gives one step of 10^9 and then
    // one of 100.
    for (; k >= 9; k -= 9) muladd(a, 1000000000u, 0);
    uint32_t f = 1;
    for (; k > 0; --k) f *= 10;
    if (f > 1) muladd(a, f, 0);
}

int compare(const bigwhole& a, const bigwhole& b)
{
    // Only correct on trimmed values, where more limbs always means the larger number.
    if (a.limb.size() != b.limb.size()) return a.limb.size() < b.limb.size() ? -1 : 1;
    for (size_t i = a.limb.size(); i-- > 0;) {
        if (a.limb[i] != b.limb[i]) return a.limb[i] < b.limb[i] ? -1 : 1;
    }
    return 0;
}

bigwhole add(const bigwhole& a, const bigwhole& b)
{
    bigwhole s;
    const size_t n = std::max(a.limb.size(), b.limb.size());
    // The extra top limb takes the last carry and is trimmed away when it is 0.
    s.limb.resize(n + 1);
    uint64_t carry = 0;
    for (size_t i = 0; i < n; ++i) {
        carry += (i < a.limb.size() ? a.limb[i] : 0u);
        carry += (i < b.limb.size() ? b.limb[i] : 0u);
        s.limb[i] = static_cast<uint32_t>(carry);
        carry >>= 32;
    }
    s.limb[n] = static_cast<uint32_t>(carry);
    trim(s);
    return s;
}

// a - b for a >= b.
void subtractfrom(bigwhole& a, const bigwhole& b)
{
    int64_t borrow = 0;
    for (size_t i = 0; i < a.limb.size(); ++i) {
        int64_t v = static_cast<int64_t>(a.limb[i]) - borrow - (i < b.limb.size() ? b.limb[i] : 0u);
        borrow = v < 0 ? 1 : 0;
        // A negative v gets 2^32 added back, and one is borrowed from the next limb.
        a.limb[i] = static_cast<uint32_t>(v + (borrow << 32));
    }
    trim(a);
}

int64_t bitcount(const bigwhole& a)
{
    if (a.limb.empty()) return 0;
    // The top limb is not 0 after a trim, so clz is defined. For limbs {x, 5}, this gives 32 + 3 =
    // 35.
    return 32 * static_cast<int64_t>(a.limb.size() - 1) + (32 - __builtin_clz(a.limb.back()));
}

bigwhole shiftedleft(const bigwhole& a, int64_t n)
{
    bigwhole s = a;
    if (s.limb.empty() || n == 0) return s;
    const int r = static_cast<int>(n % 32);
    s.limb.insert(s.limb.begin(), static_cast<size_t>(n / 32), 0u);
    // A remainder of 0 returns here because a shift by 32 - r = 32 would be undefined.
    if (r == 0) return s;
    uint32_t carry = 0;
    for (size_t i = static_cast<size_t>(n / 32); i < s.limb.size(); ++i) {
        const uint32_t l = s.limb[i];
        s.limb[i] = l << r | carry;
        carry = l >> (32 - r);
    }
    if (carry != 0) s.limb.push_back(carry);
    return s;
}

// The 64 bits of a from bit n up.
uint64_t bitsfrom(const bigwhole& a, int64_t n)
{
    uint64_t v = 0;
    for (int k = 63; k >= 0; --k) {
        const int64_t bit = n + k;
        const size_t i = static_cast<size_t>(bit / 32);
        v <<= 1;
        if (i < a.limb.size()) v |= (a.limb[i] >> (bit % 32)) & 1u;
    }
    return v;
}

// The magnitudes of a and b as whole numbers of one unit, the smaller of their exponents'.
void aligned(const exactdecimal& a, const exactdecimal& b, bigwhole& am, bigwhole& bm)
{
    // For example, 12e-1 and 3e1 give e = -1, so am = 12 and bm = 300.
    const int32_t e = std::min(a.exponent, b.exponent);
    am = a.m;
    bm = b.m;
    timestenpower(am, static_cast<int64_t>(a.exponent) - e);
    timestenpower(bm, static_cast<int64_t>(b.exponent) - e);
}

}  // namespace

bool recorddecimal(const digitrecord& record, exactdecimal& d)
{
    d = exactdecimal{};
    bool any = false;
    uint32_t chunk = 0, scale = 1;
    for (char c : record.digits) {
        if (c < '0' || c > '9') continue;
        any = true;
        chunk = chunk * 10 + static_cast<uint32_t>(c - '0');
        scale *= 10;
        // chunk stays below 10^9. For "1234567890", the first nine digits go in as one limb, and
        // the tenth goes in with scale 10.
        if (scale == 1000000000u) {
            muladd(d.m, scale, chunk);
            chunk = 0;
            scale = 1;
        }
    }
    if (scale > 1) muladd(d.m, scale, chunk);
    trim(d.m);
    // A zero magnitude is never negative.
    d.negative = record.negative && !d.m.limb.empty();
    d.exponent = record.exponent;
    return any;
}

exactdecimal smalldecimal(int64_t m, int32_t exponent)
{
    exactdecimal d;
    d.negative = m < 0;
    // Negating in unsigned arithmetic also handles the most negative int64.
    uint64_t a = m < 0 ? 0 - static_cast<uint64_t>(m) : static_cast<uint64_t>(m);
    for (; a != 0; a >>= 32) d.m.limb.push_back(static_cast<uint32_t>(a));
    d.exponent = exponent;
    return d;
}

exactdecimal decimalsum(const exactdecimal& a, const exactdecimal& b)
{
    exactdecimal s;
    bigwhole am, bm;
    aligned(a, b, am, bm);
    s.exponent = std::min(a.exponent, b.exponent);
    if (a.negative == b.negative) {
        s.m = add(am, bm);
        s.negative = a.negative;
    } else if (compare(am, bm) >= 0) {
        subtractfrom(am, bm);
        s.m = am;
        s.negative = a.negative;
    } else {
        subtractfrom(bm, am);
        s.m = bm;
        s.negative = b.negative;
    }
    if (s.m.limb.empty()) s.negative = false;
    return s;
}

exactdecimal decimaldifference(const exactdecimal& a, const exactdecimal& b)
{
    exactdecimal minus = b;
    minus.negative = !b.negative && !b.m.limb.empty();
    return decimalsum(a, minus);
}

int decimalsign(const exactdecimal& d) { return d.m.limb.empty() ? 0 : (d.negative ? -1 : 1); }

bool dividedecimals(const exactdecimal& a, const exactdecimal& b, decimalquotient& q)
{
    q = decimalquotient{};
    if (decimalsign(a) < 0 || decimalsign(b) <= 0) return false;
    bigwhole rest, by;
    aligned(a, b, rest, by);
    // The quotient exceeds 2^(spread - 1), so a spread above 63 is at least 2^63. Otherwise it is
    // below 2^(spread + 1), which fits 64 bits.
    const int64_t spread = bitcount(rest) - bitcount(by);
    if (spread > 63) {
        q.huge = true;
        return true;
    }
    // Long division in binary: at most 64 quotient bits.
    uint64_t whole = 0;
    for (int64_t i = std::max<int64_t>(spread, 0); i >= 0; --i) {
        const bigwhole part = shiftedleft(by, i);
        if (compare(rest, part) >= 0) {
            subtractfrom(rest, part);
            whole |= uint64_t{1} << i;
        }
    }
    // A spread of exactly 63 can still give 2^63 or more.
    if (whole >= uint64_t{1} << 63) {
        q.huge = true;
        return true;
    }
    q.whole = static_cast<int64_t>(whole);
    q.rest = !rest.limb.empty();
    // For a = 7 and b = 2, whole is 3 and rest is 1, so 2 compared with 2 gives 0, exactly a half.
    q.half = q.rest ? compare(shiftedleft(rest, 1), by) : -1;
    if (q.rest) {
        // rest < by: the leading 64 bits of by and the same bits of rest keep the ratio.
        const int64_t from = std::max<int64_t>(bitcount(by) - 64, 0);
        q.part = static_cast<real>(bitsfrom(rest, from)) / static_cast<real>(bitsfrom(by, from));
    }
    return true;
}

}  // namespace zt
