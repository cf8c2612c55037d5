// A library loaded into the program ahead of the C library's (LD_PRELOAD) that stands for
// another machine's libm: a faithful libm may return either neighbour of an exact value,
// and this one gives, for the libm functions it replaces, the neighbour on the other side
// from the one the C library gives, as 113-bit arithmetic places the exact value. A result
// that is exact (log 1, exp 0, a power that is representable) stays as it is.
//   OTHER_ROUNDING=all       every inexact result in its other rounding
//   OTHER_ROUNDING=mix:<n>   those whose arguments' bits hash with the seed n to one: a libm
//                            that rounds some cases one way and some the other, and always
//                            the same way for the same arguments
// sqrt is left alone: it is rounded correctly everywhere.
#include <dlfcn.h>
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

__attribute__((constructor)) void readsetting() {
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

// r's other faithful rounding about exact; r itself where r is exact (within the reference's
// own error, far below any ulp of r), not finite or not a normal number.
template <typename T>
T otherside(T r, __float128 exact) {
    if (!std::isnormal(r) || isnanq(exact)) return r;
    const __float128 gap = static_cast<__float128>(r) - exact;
    if (fabsq(gap) <= fabsq(exact) * static_cast<__float128>(0x1p-100L)) return r;
    const T infinity = std::numeric_limits<T>::infinity();
    const T other = std::nextafter(r, gap > 0 ? -infinity : infinity);
    return std::isfinite(other) ? other : r;
}

template <typename F>
F next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// The bytes of an argument that make its value.
template <typename T>
constexpr size_t valuebytes = sizeof(T) == 16 ? 10 : sizeof(T);

}  // namespace

#define ONE(name, T, q)                                                                 \
    extern "C" T name(T x) {                                                            \
        static const auto plain = next<T (*)(T)>(#name);                                \
        const T r = plain(x);                                                           \
        return flipped(&x, valuebytes<T>) ? otherside(r, q(static_cast<__float128>(x))) : r; \
    }
#define TWO(name, T, q)                                                                 \
    extern "C" T name(T x, T y) {                                                       \
        static const auto plain = next<T (*)(T, T)>(#name);                             \
        const T r = plain(x, y);                                                        \
        unsigned char b[2 * sizeof(T)];                                                 \
        std::memcpy(b, &x, valuebytes<T>);                                              \
        std::memcpy(b + valuebytes<T>, &y, valuebytes<T>);                              \
        return flipped(b, 2 * valuebytes<T>)                                            \
                   ? otherside(r, q(static_cast<__float128>(x), static_cast<__float128>(y))) \
                   : r;                                                                 \
    }
// Each function in its three widths.
#define ONES(g) ONE(g, double, g##q) ONE(g##f, float, g##q) ONE(g##l, long double, g##q)
#define TWOS(g) TWO(g, double, g##q) TWO(g##f, float, g##q) TWO(g##l, long double, g##q)

ONES(exp) ONES(exp2) ONES(expm1) ONES(log) ONES(log10) ONES(log2) ONES(log1p) ONES(cbrt)
ONES(sin) ONES(cos) ONES(tan) ONES(asin) ONES(acos) ONES(atan) ONES(sinh) ONES(cosh) ONES(tanh)
TWOS(pow) TWOS(hypot) TWOS(atan2)
