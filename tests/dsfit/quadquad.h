// A real of two 113-bit reals (some 226 bits), for least-squares references that hold
// their digits where a 113-bit solve of the same rows loses some: sums and products by
// the error-free transformations (TwoSum, and TwoProduct by splitting each factor in two
// halves of 57 bits), quotients and roots by a Newton step from the 113-bit ones.
#pragma once

#include <cmath>

namespace zt::fittest {

using quad = __float128;

struct qq {
    quad hi = 0, lo = 0;
    qq() = default;
    qq(quad h) : hi(h) {}
    qq(quad h, quad l) : hi(h), lo(l) {}
    explicit operator quad() const { return hi + lo; }
    explicit operator long double() const { return static_cast<long double>(hi + lo); }
};

inline qq twosum(quad a, quad b)
{
    const quad s = a + b;
    const quad bb = s - a;
    return {s, (a - (s - bb)) + (b - bb)};
}

inline qq quicktwosum(quad a, quad b)
{
    const quad s = a + b;
    return {s, b - (s - a)};
}

inline void split(quad a, quad& hi, quad& lo)
{
    const quad c = static_cast<quad>(144115188075855873.0L) * a;  // 2^57 + 1
    hi = c - (c - a);
    lo = a - hi;
}

inline qq twoproduct(quad a, quad b)
{
    const quad p = a * b;
    quad ah, al, bh, bl;
    split(a, ah, al);
    split(b, bh, bl);
    return {p, ((ah * bh - p) + ah * bl + al * bh) + al * bl};
}

inline qq operator+(qq a, qq b)
{
    qq s = twosum(a.hi, b.hi);
    s.lo += a.lo + b.lo;
    return quicktwosum(s.hi, s.lo);
}
inline qq operator-(qq a) { return {-a.hi, -a.lo}; }
inline qq operator-(qq a, qq b) { return a + (-b); }
inline qq operator*(qq a, qq b)
{
    qq p = twoproduct(a.hi, b.hi);
    p.lo += a.hi * b.lo + a.lo * b.hi;
    return quicktwosum(p.hi, p.lo);
}
inline qq operator/(qq a, qq b)
{
    const quad q1 = a.hi / b.hi;
    const qq r = a - b * qq(q1);
    const quad q2 = r.hi / b.hi;
    const qq r2 = r - b * qq(q2);
    const quad q3 = r2.hi / b.hi;
    return qq(q1) + qq(q2) + qq(q3);
}
inline qq& operator+=(qq& a, qq b) { return a = a + b; }
inline qq& operator-=(qq& a, qq b) { return a = a - b; }
inline bool operator<(qq a, qq b) { return a.hi < b.hi || (a.hi == b.hi && a.lo < b.lo); }
inline qq magnitude(qq a) { return a.hi < 0 ? -a : a; }
inline qq sqrtqq(qq a)
{
    if (!(a.hi > 0)) return {};
    // the 113-bit root from the 64-bit one, then a step in 226 bits
    quad r = std::sqrt(static_cast<long double>(a.hi));
    r = (r + a.hi / r) / 2;
    const qq x(r);
    return (x + a / x) * qq(0.5);
}

}  // namespace zt::fittest
