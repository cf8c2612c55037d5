// A library loaded into the program ahead of the C library's (LD_PRELOAD) that stands for
// another machine's libm: a faithful libm may return either neighbour of an exact value,
// and this one gives, for the libm functions it replaces, the neighbour on the other side
// from the one the C library gives. A result that is exact (log 1, exp 0, a power that is
// representable) stays as it is; one that rounds to zero or to a subnormal number moves too.
//   OTHER_ROUNDING=all       every inexact result in its other rounding
//   OTHER_ROUNDING=mix:<n>   those whose arguments' bits hash with the seed n to one: a libm
//                            that rounds some cases one way and some the other, and always
//                            the same way for the same arguments
// The side of the exact value is found in 113-bit arithmetic where that is plain; where the
// exact value lies too near the result for it (cos x near 1, sin x near x, log 1+x near x,
// exact results) or the result is near the underflow, MPFR rounds it correctly into the
// result's own format, subnormal range included, and says on which side it lies.
// sqrt is left alone: it is rounded correctly everywhere.
#include <dlfcn.h>
#include <mpfr.h>
#include <quadmath.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

bool flipall = false;
uint64_t seed = 0;

// The arguments and the result of a call worked in MPFR: 64 bits hold any argument exactly.
mpfr_t arga, argb, result;
mpfr_exp_t wideemin, wideemax;

__attribute__((constructor)) void readsetting() {
    mpfr_init2(arga, 64);
    mpfr_init2(argb, 64);
    mpfr_init2(result, 64);
    wideemin = mpfr_get_emin();
    wideemax = mpfr_get_emax();
    const char* s = std::getenv("OTHER_ROUNDING");
    char* end = nullptr;
    if (s != nullptr && std::strcmp(s, "all") == 0) {
        flipall = true;
        return;
    }
    if (s != nullptr && std::strncmp(s, "mix:", 4) == 0 && s[4] >= '0' && s[4] <= '9') {
        seed = std::strtoull(s + 4, &end, 10);
        if (*end == '\0') return;
    }
    static const char usage[] = "otherrounding: OTHER_ROUNDING must be all or mix:<seed>\n";
    if (write(2, usage, sizeof usage - 1) < 0) _exit(125);
    _exit(125);
}

// Whether this call's result takes the other rounding: the arguments' value bits (the first
// ten bytes of an 80-bit number) decide under a mix.
bool flipped(const void* args, size_t size) {
    if (flipall) return true;
    uint64_t h = seed ^ 0x9e3779b97f4a7c15u;
    for (size_t i = 0; i < size; ++i) h = (h ^ static_cast<const unsigned char*>(args)[i]) * 0x100000001b3u;
    h ^= h >> 31;
    h *= 0xbf58476d1ce4e5b9u;
    return ((h ^ h >> 29) & 1) != 0;
}

// Each format as MPFR names it (a value is m 2^e with 1/2 <= m < 1): its precision, and the
// exponents of its smallest subnormal and its largest number. Below floor a result is left
// to MPFR: there the 80-bit format's subnormals and 113-bit arithmetic's meet.
template <typename T>
struct format;
template <>
struct format<float> {
    static constexpr int precision = 24, emin = -148, emax = 128;
    static constexpr long double floor = 0;
    static void set(mpfr_ptr m, float v) { mpfr_set_flt(m, v, MPFR_RNDN); }
    static float get(mpfr_srcptr m) { return mpfr_get_flt(m, MPFR_RNDN); }
};
template <>
struct format<double> {
    static constexpr int precision = 53, emin = -1073, emax = 1024;
    static constexpr long double floor = 0;
    static void set(mpfr_ptr m, double v) { mpfr_set_d(m, v, MPFR_RNDN); }
    static double get(mpfr_srcptr m) { return mpfr_get_d(m, MPFR_RNDN); }
};
template <>
struct format<long double> {
    static constexpr int precision = 64, emin = -16444, emax = 16384;
    static constexpr long double floor = 0x1p-16200L;
    static void set(mpfr_ptr m, long double v) { mpfr_set_ld(m, v, MPFR_RNDN); }
    static long double get(mpfr_srcptr m) { return mpfr_get_ld(m, MPFR_RNDN); }
};

// r's other faithful rounding about the exact value that MPFR rounded to nearest into
// result at T's precision, ternary its side (0 exact): r where that is exact or not finite.
template <typename T>
T otherfrom(T r, int ternary) {
    mpfr_set_emin(format<T>::emin);
    mpfr_set_emax(format<T>::emax);
    ternary = mpfr_check_range(result, ternary, MPFR_RNDN);
    ternary = mpfr_subnormalize(result, ternary, MPFR_RNDN);
    mpfr_set_emin(wideemin);
    mpfr_set_emax(wideemax);
    if (ternary == 0) return r;
    const T nearest = format<T>::get(result);
    const T infinity = std::numeric_limits<T>::infinity();
    const T below = ternary > 0 ? std::nextafter(nearest, -infinity) : nearest;
    const T above = ternary > 0 ? nearest : std::nextafter(nearest, infinity);
    const T other = r >= above ? below : above;
    return std::isfinite(other) ? other : r;
}

template <typename T>
T otherof(T r, int (*f)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t), T x) {
    format<T>::set(arga, x);
    mpfr_set_prec(result, format<T>::precision);
    return otherfrom(r, f(result, arga, MPFR_RNDN));
}

template <typename T>
T otherof(T r, int (*f)(mpfr_ptr, mpfr_srcptr, mpfr_srcptr, mpfr_rnd_t), T x, T y) {
    format<T>::set(arga, x);
    format<T>::set(argb, y);
    mpfr_set_prec(result, format<T>::precision);
    return otherfrom(r, f(result, arga, argb, MPFR_RNDN));
}

// r's other faithful rounding about exact, a 113-bit value of it, where r is a normal
// number above the floor and it and its neighbour toward exact lie clearly on either side
// of exact: apart from it by far more than the reference's own error, a few of its last
// bits. Otherwise (exact values near a result, a result that is no faithful rounding)
// MPFR decides (mp).
template <typename T, typename M>
T otherside(T r, __float128 exact, M mp) {
    if (!std::isfinite(r)) return r;
    if (std::isnormal(r) && std::fabs(static_cast<long double>(r)) > format<T>::floor && !isnanq(exact)) {
        const __float128 hair = fabsq(exact) * static_cast<__float128>(0x1p-100L);
        const __float128 gap = static_cast<__float128>(r) - exact;
        const T infinity = std::numeric_limits<T>::infinity();
        const T other = std::nextafter(r, gap > 0 ? -infinity : infinity);
        const __float128 othergap = static_cast<__float128>(other) - exact;
        if (fabsq(gap) > hair && fabsq(othergap) > hair && (gap > 0) != (othergap > 0))
            return std::isfinite(other) ? other : r;
    }
    return mp();
}

template <typename F>
F next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// The bytes of an argument that make its value.
template <typename T>
constexpr size_t valuebytes = sizeof(T) == 16 ? 10 : sizeof(T);

}  // namespace

#define ONE(name, T, q, m)                                                              \
    extern "C" T name(T x) {                                                            \
        static const auto plain = next<T (*)(T)>(#name);                                \
        const T r = plain(x);                                                           \
        if (!flipped(&x, valuebytes<T>)) return r;                                      \
        return otherside(r, q(static_cast<__float128>(x)), [&] { return otherof(r, m, x); }); \
    }
#define TWO(name, T, q, m)                                                              \
    extern "C" T name(T x, T y) {                                                       \
        static const auto plain = next<T (*)(T, T)>(#name);                             \
        const T r = plain(x, y);                                                        \
        unsigned char b[2 * sizeof(T)];                                                 \
        std::memcpy(b, &x, valuebytes<T>);                                              \
        std::memcpy(b + valuebytes<T>, &y, valuebytes<T>);                              \
        if (!flipped(b, 2 * valuebytes<T>)) return r;                                   \
        return otherside(r, q(static_cast<__float128>(x), static_cast<__float128>(y)),  \
                         [&] { return otherof(r, m, x, y); });                          \
    }
// Each function in its three widths.
#define ONES(g) ONE(g, double, g##q, mpfr_##g) ONE(g##f, float, g##q, mpfr_##g) ONE(g##l, long double, g##q, mpfr_##g)
#define TWOS(g) TWO(g, double, g##q, mpfr_##g) TWO(g##f, float, g##q, mpfr_##g) TWO(g##l, long double, g##q, mpfr_##g)

ONES(exp) ONES(exp2) ONES(expm1) ONES(log) ONES(log10) ONES(log2) ONES(log1p) ONES(cbrt)
ONES(sin) ONES(cos) ONES(tan) ONES(asin) ONES(acos) ONES(atan) ONES(sinh) ONES(cosh) ONES(tanh)
TWOS(pow) TWOS(hypot) TWOS(atan2)
