// For each of a few libm calls, on which side of the exact value (worked in 113 bits) its
// result lies: -1 below, 1 above, 0 exact. Run with and without the other-rounding library,
// every inexact result must change sides and every exact one stay exact.
#include <quadmath.h>

#include <cmath>
#include <cstdio>

namespace {

template <typename T>
int side(T r, __float128 exact) {
    const __float128 q = static_cast<__float128>(r);
    return q < exact ? -1 : q > exact ? 1 : 0;
}

}  // namespace

int main() {
    // volatile: each call is made at run time, through the library that the process loaded
    volatile long double x[] = {0.3L, 1.7L, 2.5L, 10.0L, 1.0L, 0.0L};
    volatile double d[] = {0.3, 1.7, 2.5};
    for (const long double v : x) {
        const __float128 q = static_cast<__float128>(v);
        std::printf("expl %d\n", side(std::exp(static_cast<long double>(v)), expq(q)));
        if (v > 0) std::printf("logl %d\n", side(std::log(static_cast<long double>(v)), logq(q)));
        std::printf("powl %d\n", side(std::pow(static_cast<long double>(v), 1.37L), powq(q, static_cast<__float128>(1.37L))));
        std::printf("powl2 %d\n", side(std::pow(2.0L, static_cast<long double>(v)), powq(2, q)));
    }
    for (const double v : d) {
        const __float128 q = static_cast<__float128>(v);
        std::printf("exp %d\nlog %d\n", side(std::exp(static_cast<double>(v)), expq(q)),
                    side(std::log(static_cast<double>(v)), logq(q)));
    }
    return 0;
}
