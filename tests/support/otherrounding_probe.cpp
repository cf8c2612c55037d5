// For each of a table of libm calls, on which side of the exact value (worked by MPFR in 256
// bits) its result lies: -1 below, 1 above, 0 exact; and 1 where it is a faithful rounding,
// with no number of its format between it and the exact value, else 0. Run with and without
// the other-rounding library, every inexact result must change sides and every exact one
// stay exact, and each result under the library be faithful. Among the calls: results whose exact value lies
// within a hair of them (cos x near 1, sin x near x, log 1+x near x, expm1 near -1, hypot
// with a tiny second argument), results that are subnormal or round to zero, and exact ones.
#include <mpfr.h>

#include <cmath>
#include <cstdio>
#include <limits>

namespace {

using one_mp = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);
using two_mp = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_srcptr, mpfr_rnd_t);

void set(mpfr_ptr m, float v) { mpfr_set_flt(m, v, MPFR_RNDN); }
void set(mpfr_ptr m, double v) { mpfr_set_d(m, v, MPFR_RNDN); }
void set(mpfr_ptr m, long double v) { mpfr_set_ld(m, v, MPFR_RNDN); }

// r's side of the exact value, of which near is the nearest 256-bit number and ternary the
// side: a number of 64 bits or fewer that is not near lies on near's side of it.
template <typename T>
int side(T r, mpfr_srcptr near, int ternary) {
    mpfr_t v;
    mpfr_init2(v, 64);
    set(v, r);
    const int c = mpfr_cmp(v, near);
    mpfr_clear(v);
    if (c != 0) return c > 0 ? 1 : -1;
    return ternary > 0 ? 1 : ternary < 0 ? -1 : 0;
}

template <typename T>
void show(const char* name, T r, mpfr_srcptr near, int ternary) {
    const int s = side(r, near, ternary);
    const T infinity = std::numeric_limits<T>::infinity();
    const bool faithful = s == 0 || (std::isfinite(r) && side(std::nextafter(r, s > 0 ? -infinity : infinity), near, ternary) != s);
    std::printf("%s %d %d\n", name, s, faithful ? 1 : 0);
}

template <typename T>
void probe(const char* name, T (*f)(T), one_mp m, T x) {
    mpfr_t a, y;
    mpfr_inits2(256, a, y, static_cast<mpfr_ptr>(nullptr));
    set(a, x);
    const int ternary = m(y, a, MPFR_RNDN);
    show(name, f(x), y, ternary);
    mpfr_clears(a, y, static_cast<mpfr_ptr>(nullptr));
}

template <typename T>
void probe(const char* name, T (*f)(T, T), two_mp m, T x, T z) {
    mpfr_t a, b, y;
    mpfr_inits2(256, a, b, y, static_cast<mpfr_ptr>(nullptr));
    set(a, x);
    set(b, z);
    const int ternary = m(y, a, b, MPFR_RNDN);
    show(name, f(x, z), y, ternary);
    mpfr_clears(a, b, y, static_cast<mpfr_ptr>(nullptr));
}

// volatile: each argument is read at run time, so that every call goes through the library
// that the process loaded
volatile double tiny = 3e-17, onemore = 1.0 + 0x1p-52, big = 33554028.25, small = 4.4e-10;

}  // namespace

// One call in each width, with the same argument(s) given as a long double.
#define EACH1(g, x)                                                                     \
    probe<double>(#g "(" #x ")", g, mpfr_##g, static_cast<double>(x));                  \
    probe<float>(#g "f(" #x ")", g##f, mpfr_##g, static_cast<float>(x));                \
    probe<long double>(#g "l(" #x ")", g##l, mpfr_##g, static_cast<long double>(x));
#define EACH2(g, x, z)                                                                  \
    probe<double>(#g "(" #x "," #z ")", g, mpfr_##g, static_cast<double>(x), static_cast<double>(z)); \
    probe<float>(#g "f(" #x "," #z ")", g##f, mpfr_##g, static_cast<float>(x), static_cast<float>(z)); \
    probe<long double>(#g "l(" #x "," #z ")", g##l, mpfr_##g, static_cast<long double>(x), static_cast<long double>(z));

int main() {
    // ordinary values, and exact ones
    EACH1(exp, 0.3L) EACH1(log, 1.7L) EACH1(sin, 2.5L) EACH1(acos, 0.3L) EACH1(cbrt, 10.0L)
    EACH2(pow, 1.7L, 1.37L) EACH2(pow, 2.0L, 2.5L) EACH2(atan2, 1.7L, 0.3L)
    EACH1(exp, 0.0L) EACH1(log, 1.0L) EACH1(cbrt, 8.0L) EACH1(sin, 0.0L)
    EACH2(pow, 2.0L, 10.0L) EACH2(hypot, 3.0L, 4.0L)
    // exact values within a hair of a representable number
    EACH1(cos, tiny) EACH1(sin, tiny) EACH1(tan, tiny) EACH1(atan, tiny) EACH1(asin, tiny)
    EACH1(sinh, tiny) EACH1(tanh, tiny) EACH1(cosh, tiny) EACH1(exp, 1e-40L) EACH1(log1p, tiny)
    EACH1(expm1, -70.0L) EACH2(atan2, tiny, 1.0L)
    EACH1(log, onemore) EACH1(log1p, 0x1p-52L) EACH2(hypot, big, small)
    probe<float>("hypotf(4096,1e-20)", hypotf, mpfr_hypot, 4096.0f, 1e-20f);
    // results that glibc gives two units from the exact value, off its faithful roundings
    probe<double>("tanh(0.462010273516467062649)", tanh, mpfr_tanh, 0.462010273516467062649);
    probe<long double>("log1pl(0.407616950586525741789)", log1pl, mpfr_log1p, 0.407616950586525741789L);
    // subnormal results, and those that round to zero
    probe<double>("exp(-709.5)", exp, mpfr_exp, -709.5);
    probe<double>("exp(-745)", exp, mpfr_exp, -745.0);
    probe<double>("exp(-800)", exp, mpfr_exp, -800.0);
    probe<double>("sin(1e-310)", sin, mpfr_sin, 1e-310);
    probe<double>("pow(2,-1074.5)", pow, mpfr_pow, 2.0, -1074.5);
    probe<float>("expf(-100)", expf, mpfr_exp, -100.0f);
    probe<float>("expf(-103.5)", expf, mpfr_exp, -103.5f);
    probe<float>("expf(-110)", expf, mpfr_exp, -110.0f);
    probe<float>("sinf(1e-40)", sinf, mpfr_sin, 1e-40f);
    probe<long double>("expl(-11360)", expl, mpfr_exp, -11360.0L);
    probe<long double>("expl(-11399)", expl, mpfr_exp, -11399.0L);
    probe<long double>("expl(-11450)", expl, mpfr_exp, -11450.0L);
    probe<long double>("sinl(1e-4940)", sinl, mpfr_sin, 1e-4940L);
    probe<long double>("tanhl(-1e-4935)", tanhl, mpfr_tanh, -1e-4935L);
    return 0;
}
