#include "script/valuelists.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "runtime/bytes.h"
#include "runtime/capacities.h"
#include "runtime/channels.h"
#include "runtime/exactdecimal.h"
#include "runtime/numberformat.h"
#include "runtime/numberread.h"
#include "runtime/prompts.h"
#include "runtime/records/phasediagramstate.h"
#include "runtime/reporter.h"
#include "runtime/units.h"
#include "script/settings.h"

namespace zt {

namespace {

using valuelist = std::array<real, maxlist + 1>;

// A list larger than this is "too many" without being counted value by value.
constexpr real countguard = 100000;

void say(const std::string& text) { putstr(0, text, 1, 9); }

std::string needed(real x) { return decimalstostr(decimalsneeded(x), x); }

// Where a step given before the list is built came from.
std::string stepsource(bool pressure)
{
    return (pressure ? settings.pintervaltyped : settings.tintervaltyped) ? " (from console)" : " (from script)";
}

bool nearwhole(real x, real tol) { return std::fabs(x - std::nearbyint(x)) < tol; }

int16_t clamp16(int v, int lo, int hi) { return static_cast<int16_t>(std::min(std::max(v, lo), hi)); }

// The values low, low + s, ... (first count of them), and high appended when the last
// lies below high by more than tol. Returns the number of values, or maxlist + 1 when
// they would not fit (then the list is not written past its capacity).
int listof(real low, real high, real s, int count, real tol, valuelist* out)
{
    if (count > maxlist) return maxlist + 1;
    for (int i = 1; out && i <= count; ++i) (*out)[static_cast<size_t>(i)] = stepvalue(low, s, i, count, high, tol);
    int n = count;
    if (stepvalue(low, s, count, count, high, tol) + tol < high) {
        if (n == maxlist) return maxlist + 1;
        ++n;
        if (out) (*out)[static_cast<size_t>(n)] = high;
    }
    return n;
}

int truncount(real low, real high, real s, bool kelvin, const rangewords& words) {
    const real q = stepsinrange(low, high, s, kelvin, words);
    return q >= countguard ? maxlist + 1 : static_cast<int>(std::trunc(q)) + 1;
}
// To the nearest whole number, a half to the even one.
int nearestcount(real low, real high, real s, bool kelvin, const rangewords& words) {
    const real q = stepsinrange(low, high, s, kelvin, words);
    if (q >= countguard) return maxlist + 1;
    real n = std::floor(q);
    const real rest = q - n;
    if (rest > 0.5L || (rest == 0.5L && std::fmod(n, 2.0L) != 0)) n += 1;
    return static_cast<int>(n) + 1;
}

// Builds list over low..high with step s (count by truncation); the count must fit.
int16_t buildlist(valuelist& list, real low, real high, real s, real tol, const char* routine, bool kelvin,
                  const rangewords& words)
{
    const int n = listof(low, high, s, truncount(low, high, s, kelvin, words), tol, &list);
    if (n > maxlist) bombout(routine, "too many values in a list (max = 201)", 0);
    return static_cast<int16_t>(n);
}

// The script twin of the P and T builders.
void scriptinterval(bool pressure)
{
    valuelist& list = pressure ? settings.plist : settings.tlist;
    int16_t& count = pressure ? settings.nplist : settings.ntlist;
    const auto& range = pressure ? settings.calcprange : settings.calctrange;
    const windowdigits& rangedigits = pressure ? settings.calcprangedigits : settings.calctrangedigits;
    const real interval = pressure ? settings.pinterval : settings.tinterval;
    const real tol = pressure ? 1e-6L : 1e-5L;
    const real low = range[1], high = range[2], r = high - low;

    list[1] = low;
    if (std::fabs(r) < tol) {
        count = 1;
        return;
    }
    real s = 0;
    digitrecord prompted;
    rangewords words{&rangedigits[1], &rangedigits[2], nullptr};
    if (interval > 0) {
        s = interval;
        words.step = pressure ? &settings.pintervaldigits : &settings.tintervaldigits;
    } else if (pressure ? (pd.ptcalcmode == 1 || pd.ptcalcmode == 3) : (pd.ptcalcmode == 2 || pd.ptcalcmode == 3)) {
        promptreal(pressure ? "P interval" : "T interval", s, prompted);
        words.step = &prompted;
    }
    if (!(s > 0)) {
        count = 1;
        return;
    }
    const bool kelvin = !pressure;
    if (steplarger(low, high, s, kelvin, words)) {
        s = r / 2;
        words.step = nullptr;
    } else if (listof(low, high, s, truncount(low, high, s, kelvin, words), tol, nullptr) > maxlist) {
        s = r / 200;
        words.step = nullptr;
    }
    if (interval > 0 && pd.ptcalcmode != (pressure ? 2 : 1)) {
        if (pressure)
            say("P interval = " + needed(s) + " kbar" + stepsource(true));
        else
            say("T interval = " + needed(s) + " " + std::string(1, degreebyte) + "C" + stepsource(false));
    }
    count = buildlist(list, low, high, s, tol, pressure ? "scriptpinterval" : "scripttinterval", kelvin, words);
}

// One typed step of the prompted P and T builders, refused again until it fits; words.step
// is the record of the step's word, kept with it.
struct steptexts {
    std::string first, toolarge, retry, negative, toosmall;
};

template <typename Fits>
real askstep(real s, bool fromscript, real low, real high, bool kelvin, rangewords& words, digitrecord& step,
             const std::string& rangetext, const steptexts& t, Fits fits)
{
    words.step = &step;
    for (int pass = 1;; ++pass) {
        if (pass == 1) {
            if (!fromscript) promptreal(t.first, s, step);
        } else if (s > 0 && steplarger(low, high, s, kelvin, words)) {
            say(t.toolarge + rangetext);
            promptreal(t.retry, s, step);
        } else if (s < 0 && !t.negative.empty()) {
            promptreal(t.negative, s, step);
        } else {
            say(t.toosmall);
            promptreal(t.retry, s, step);
        }
        if (s > 0 && !steplarger(low, high, s, kelvin, words) && fits(s)) return s;
    }
}

}  // namespace

void scriptpinterval() { scriptinterval(true); }
void scripttinterval() { scriptinterval(false); }

void promptpinterval()
{
    const bool given = settings.pinterval > 0;
    real s = given ? settings.pinterval : 0;
    settings.pdecimals = 3;
    const real low = settings.calcprange[1], high = settings.calcprange[2], r = high - low;
    if (std::fabs(r) < 1e-6L) {
        settings.nplist = 1;
        settings.plist[1] = low;
        settings.pdecimals = std::max<int16_t>(decimalsneeded(low), 3);
    } else {
        const int16_t dlow = nearwhole(low, 1e-6L) ? 0 : decimalsneeded(low);
        const int16_t dhigh = nearwhole(high, 1e-6L) ? 0 : decimalsneeded(high);
        const int16_t dmax = std::max(dlow, dhigh);
        if (given) say("P interval = " + needed(s) + stepsource(true));
        const steptexts texts{"P interval", "P interval too large : max P(high) - P(low) = ", "try again: P interval",
                              "P interval must be positive - try again: P interval",
                              "P interval too small : max of 201 pressures"};
        rangewords words{&settings.calcprangedigits[1], &settings.calcprangedigits[2], nullptr};
        digitrecord step = given ? settings.pintervaldigits : digitrecord{};
        s = askstep(s, given, low, high, false, words, step, decimalstostr(dmax == 0 ? 1 : dmax, r), texts, [&](real v) {
            return listof(low, high, v, truncount(low, high, v, false, words), 0.0001L, nullptr) <= maxlist;
        });
        settings.nplist = buildlist(settings.plist, low, high, s, 0.0001L, "promptpinterval", false, words);
        settings.pdecimals = std::max<int16_t>({decimalsneeded(s), dmax, 3});
    }
    settings.tdecimals = clamp16(settings.pdecimals - 1, 2, 4);
}

void prompttinterval()
{
    const bool given = settings.tinterval > 0;
    real s = given ? settings.tinterval : 0;
    settings.tdecimals = 2;
    settings.pdecimals = 3;
    const real low = settings.calctrange[1], high = settings.calctrange[2], r = high - low;
    if (std::fabs(r) < 1e-5L) {
        settings.ntlist = 1;
        settings.tlist[1] = low;
        settings.tdecimals = decimalsneeded(low);
        return;
    }
    const int16_t dlow = nearwhole(low, 1e-5L) ? 0 : std::min<int16_t>(decimalsneeded(low), 4);
    const int16_t dhigh = nearwhole(high, 1e-5L) ? 0 : std::min<int16_t>(decimalsneeded(high), 4);
    const int16_t dmax = std::max(dlow, dhigh);
    if (given) say("T interval = " + (nearwhole(s, 0.0001L) ? wholetostr(s) : needed(s)) + stepsource(false));
    const steptexts texts{"T interval", "T interval too large : max T(high) - T(low) = ", "try again: T interval",
                          "T interval must be positive - try again: T interval",
                          "T interval too small : max of 201 temperatures"};
    // The count goes to the nearest whole number; the end value is appended only when
    // the last value lies more than 0.01 below it.
    rangewords words{&settings.calctrangedigits[1], &settings.calctrangedigits[2], nullptr};
    digitrecord step = given ? settings.tintervaldigits : digitrecord{};
    auto count = [&](real v) { return listof(low, high, v, nearestcount(low, high, v, true, words), 0.01L, nullptr); };
    s = askstep(s, given, low, high, true, words, step, dmax == 0 ? wholetostr(r) : decimalstostr(dmax, r), texts,
                [&](real v) { return count(v) <= maxlist; });
    const int n = listof(low, high, s, nearestcount(low, high, s, true, words), 0.01L, &settings.tlist);
    if (n > maxlist) bombout("prompttinterval", "too many values in a list (max = 201)", 0);
    settings.ntlist = static_cast<int16_t>(n);
    const int16_t ds = nearwhole(s, 1e-5L) ? 0 : decimalsneeded(s);
    settings.tdecimals = std::min<int16_t>(std::max(ds, dmax), 4);
    settings.pdecimals = clamp16(settings.tdecimals + 3, 3, 4);
}

namespace {

// Kelvin less degrees C in hundredths of a degree: the exact decimal of the offset that every
// reader adds to a temperature typed in degrees C.
constexpr int64_t kelvinoffsethundredths = 27315;
static_assert(static_cast<real>(kelvinoffsethundredths) / 100 == celsiustokelvin,
              "the hundredths are the offset the readers add");

// The 80-bit number the readers make of the decimal (its sign, digits and exponent).
real readback(bool negative, unsigned long long digits, int exponent)
{
    digitrecord record;
    record.negative = negative;
    record.exponent = static_cast<int16_t>(exponent);
    record.digits = std::to_string(digits);
    return digitstoreal(record);
}

// The decimal of fewest significant digits, 17 at most, that made() turns into x, sought near
// y, an estimate of it within a few units of its last place. An 80-bit number tells apart
// every two decimals of 17 digits, so a typed one is found and no other.
template <typename Made>
bool shortestdecimal(real x, real y, Made made, exactdecimal& d)
{
    if (made(false, 0, 0) == x) {
        d = {};
        return true;
    }
    const real a = std::fabs(y);
    if (!std::isfinite(x) || !(a > 0)) return false;
    int e10 = static_cast<int>(std::floor(std::ilogb(a) * 0.30103L));
    if (e10 < -300 || e10 > 300) return false;
    while (tenpower(static_cast<int16_t>(e10 + 1)) <= a) ++e10;
    while (tenpower(static_cast<int16_t>(e10)) > a) --e10;
    const bool negative = y < 0;
    for (int p = 1; p <= 17; ++p) {
        const int k = p - 1 - e10;
        const real estimate = std::nearbyint(a * tenpower(static_cast<int16_t>(k)));
        for (real near : {estimate, estimate - 1, estimate + 1, estimate - 2, estimate + 2}) {
            if (!(near > 0) || near >= 1e18L) continue;
            const auto digits = static_cast<unsigned long long>(near);
            if (made(negative, digits, -k) == x) {
                d = smalldecimal(negative ? -static_cast<int64_t>(digits) : static_cast<int64_t>(digits), -k);
                return true;
            }
        }
    }
    return false;
}

// The word's record is that of x: it reads as x (in kelvin, with the offset added as the
// readers add it).
bool readsas(const digitrecord& typed, real x, bool kelvin)
{
    if (typed.digits.empty()) return false;
    const real v = digitstoreal(typed);
    return (kelvin ? v + celsiustokelvin : v) == x;
}

// The decimal typed for x (for a temperature held in kelvin, that of its degrees C): the word
// it was read from, while x is what that word reads as; else the shortest decimal that the
// readers turn into x (adding 273.15 in kelvin) or, where none does (a bound stored as it is),
// the decimal of x less 273.15.
bool typeddecimal(real x, const digitrecord* typed, bool kelvin, exactdecimal& d)
{
    if (typed && readsas(*typed, x, kelvin) && recorddecimal(*typed, d)) return true;
    if (!kelvin) return shortestdecimal(x, x, readback, d);
    const auto celsius = [](bool negative, unsigned long long digits, int exponent) {
        return readback(negative, digits, exponent) + celsiustokelvin;
    };
    if (shortestdecimal(x, x - celsiustokelvin, celsius, d)) return true;
    exactdecimal k;
    if (!shortestdecimal(x, x, readback, k)) return false;
    d = decimaldifference(k, smalldecimal(kelvinoffsethundredths, -2));
    return true;
}

// (high - low)/s worked exactly in the typed decimals: false where one of the three has no
// such decimal, or the difference is negative or the step not positive.
bool typedquotient(real low, real high, real s, bool kelvin, const rangewords& words, real& q)
{
    exactdecimal l, h, st;
    if (!typeddecimal(low, words.low, kelvin, l) || !typeddecimal(high, words.high, kelvin, h) ||
        !typeddecimal(s, words.step, false, st))
        return false;
    decimalquotient d;
    if (!dividedecimals(decimaldifference(h, l), st, d)) return false;
    if (d.huge) {
        q = 0x1p63L;  // more values than any list counts
        return true;
    }
    q = static_cast<real>(d.whole);
    if (!d.rest) return true;
    if (d.half == 0) {
        q += 0.5L;
        return true;
    }
    // Near enough for a count; never a whole number or a half that it is not, nor on the
    // other side of a half.
    constexpr real margin = 0x1p-24L;
    q += d.half < 0 ? std::min(std::max(d.part, margin), 0.5L - margin) : std::min(std::max(d.part, 0.5L + margin), 1 - margin);
    return true;
}

}  // namespace

real stepsinrange(real low, real high, real s, bool kelvin, const rangewords& words)
{
    real q = 0;
    if (typedquotient(low, high, s, kelvin, words, q)) return q;
    // A value that no typed decimal gives (a step worked out as a part of the range, a
    // window's centre): the binary quotient, taken within 2^-60 of the sizes of the three for
    // the whole number or half that it approaches, as the steps worked out from the range are.
    q = (high - low) / s;
    if (!std::isfinite(q)) return q;
    const real slack = ((std::fabs(low) + std::fabs(high)) / std::fabs(s) + std::fabs(q)) * 0x1p-60L;
    const real halves = std::nearbyint(2 * q);
    return std::fabs(2 * q - halves) <= 2 * slack ? halves / 2 : q;
}

bool steplarger(real low, real high, real s, bool kelvin, const rangewords& words)
{
    return stepsinrange(low, high, s, kelvin, words) < 1;
}

real stepvalue(real low, real s, int i, int n, real high, real tol)
{
    const real v = low + s * static_cast<real>(i - 1);
    return i == n && std::fabs(v - high) <= tol ? high : v;
}

void appendmax(int16_t n, std::string& text) { text = " (max = " + wholetostr(n) + ") "; }

void listxco2()
{
    static const std::array<real, 13> defaults{0,    0.001L, 0.01L, 0.05L, 0.1L,  0.2L, 0.4L,
                                               0.6L, 0.8L,   0.9L,  0.95L, 0.99L, 0.999L};
    constexpr int ndefaults = 12;
    constexpr int maxtyped = maxlinevalues;
    const real low = settings.xco2window[1], high = settings.xco2window[2];
    valuelist& list = settings.xco2calclist;
    say("x(CO2) window : " + needed(low) + " <-> " + needed(high));

    auto same = [](real a, real b) { return std::fabs(a - b) < 1e-8L; };
    bool ask = true;
    int n = 0;
    if (!(low < 0.001L || high > 0.999L)) {
        int first = 1, last = ndefaults;
        while (first <= ndefaults && defaults[static_cast<size_t>(first)] < low - 1e-8L) ++first;
        while (last >= 1 && defaults[static_cast<size_t>(last)] > high + 1e-8L) --last;
        if (first <= ndefaults && !same(defaults[static_cast<size_t>(first)], low)) {
            list[static_cast<size_t>(++n)] = low;
        }
        for (int i = first; i <= last; ++i) list[static_cast<size_t>(++n)] = defaults[static_cast<size_t>(i)];
        if (last >= 1 && !same(defaults[static_cast<size_t>(last)], high)) list[static_cast<size_t>(++n)] = high;
        if (n > 5) {
            std::string line;
            for (int i = 1; i <= n; ++i) line += " " + needed(list[static_cast<size_t>(i)]);
            putstr(0, line, 0, 9);
            ask = !query(" : use these x(CO2)");
        }
    }
    if (ask) {
        listreals typed{};
        int16_t ntyped = 0;
        auto countwith = [&]() {
            int c = ntyped;
            if (ntyped > 0 && !same(typed[1], low)) ++c;
            if (ntyped > 0 && !same(typed[static_cast<size_t>(ntyped)], high)) ++c;
            return c;
        };
        for (int attempt = 1;; ++attempt) {
            ntyped = 0;
            promptreals("x(CO2) in ascending order", typed, ntyped);
            ntyped = std::min<int16_t>(ntyped, maxtyped);
            if (countwith() <= maxlist) break;
            std::string max;
            appendmax(maxlist, max);
            if (attempt == 2) bombout("listxco2", "too many x(CO2)'s " + max, 0);
            say("too many x(CO2)'s " + max);
        }
        n = 0;
        list[static_cast<size_t>(++n)] = low;
        real lastkept = low;
        for (int i = 1; i <= ntyped; ++i) {
            const real v = typed[static_cast<size_t>(i)];
            if (v > low && v < high && v > lastkept) {
                list[static_cast<size_t>(++n)] = v;
                lastkept = v;
            }
        }
        list[static_cast<size_t>(++n)] = high;
    }
    settings.nxco2calclist = static_cast<int16_t>(n);
    int16_t decimals = 0;
    for (int i = 1; i <= n; ++i) {
        settings.xh2ocalclist[static_cast<size_t>(i)] = 1 - list[static_cast<size_t>(i)];
        decimals = std::max(decimals, decimalsneeded(list[static_cast<size_t>(i)]));
    }
    settings.xco2decimals = decimals;
    if (settings.calcvariable == 0)
        settings.pdecimals = 3;
    else if (settings.calcvariable == 1)
        settings.tdecimals = 2;
    else
        bombout("listxco2", "unknown calcvariable", 1);
}

namespace {

// The common road of listlna and listmu.
struct axislist {
    const char* routine;
    real equaltol, tol;
    int16_t leastdecimals;
    std::string header, prompt, retry, toosmall;
    bool mu;
};

void buildaxis(const axislist& a, int16_t k, real low, real high, const windowdigits* typed, valuelist& row,
               int16_t& count, int16_t& decimals)
{
    if (k < 1 || k > (a.mu ? maxmuvalues : maxlnavalues)) bombout(a.routine, "entry number out of range", 1);
    if (std::fabs(high - low) < a.equaltol) {
        count = 1;
        row[1] = low;
        decimals = std::max(decimalsneeded(low), a.leastdecimals);
    } else {
        const real r = high - low;
        const int16_t dmax = std::max(decimalsneeded(low), decimalsneeded(high));
        say(a.header + needed(low) + " <-> " + needed(high) + " : ");
        real s = 0;
        digitrecord step;
        const rangewords words{typed ? &(*typed)[1] : nullptr, typed ? &(*typed)[2] : nullptr, &step};
        for (int pass = 1;; ++pass) {
            if (pass == 1) {
                promptreal(a.prompt, s, step);
            } else if (s > 0 && steplarger(low, high, s, false, words)) {
                if (a.mu) {
                    say(std::string(1, microbyte) + " interval too large : max " + std::string(1, microbyte) + "(high) - " +
                        std::string(1, microbyte) + "(low) =" + decimalstostr(dmax, r));
                } else {
                    say("interval too large : ");
                    say("   max = " + decimalstostr(dmax, r));
                }
                promptreal(a.retry, s, step);
            } else {
                say(a.toosmall);
                promptreal(a.retry, s, step);
            }
            // A step of 0 or less is too small: it can neither count nor build a list.
            const bool fits = s > 0 && !steplarger(low, high, s, false, words);
            if (fits && listof(low, high, s, truncount(low, high, s, false, words), a.tol, nullptr) <= maxlist) break;
        }
        count = buildlist(row, low, high, s, a.tol, a.routine, false, words);
        decimals = std::max({decimalsneeded(s), dmax, a.leastdecimals});
    }
    if (settings.calcvariable == 0)
        settings.pdecimals = 3;
    else if (settings.calcvariable == 1)
        settings.tdecimals = 2;
    else
        bombout(a.routine, "unknown calcvariable", 1);
}

}  // namespace

void listlna(int16_t k, real low, real high, const windowdigits* typed)
{
    const bool ln = settings.setlna == 0;
    const axislist a{"listlna",
                     1e-5L,
                     1e-5L,
                     2,
                     ln ? "ln a window : " : "log a window : ",
                     ln ? "ln a interval" : "log a interval",
                     "try again: interval",
                     "interval too small : max of 201 values",
                     false};
    buildaxis(a, k, low, high, typed, settings.lnalists[static_cast<size_t>(k < 1 || k > maxlnavalues ? 0 : k)],
              settings.nlnalist[static_cast<size_t>(k < 1 || k > maxlnavalues ? 0 : k)], settings.lnadecimals);
}

void listmu(int16_t k, real low, real high, const windowdigits* typed)
{
    const std::string mu(1, microbyte);
    const axislist a{"listmu",
                     0.001L,
                     0.0001L,
                     1,
                     mu + " window : ",
                     mu + " interval",
                     "try again: " + mu + " interval",
                     mu + " interval too small : max of 201 values",
                     true};
    buildaxis(a, k, low, high, typed, settings.mulists[static_cast<size_t>(k < 1 || k > maxmuvalues ? 0 : k)],
              settings.nmulist[static_cast<size_t>(k < 1 || k > maxmuvalues ? 0 : k)], settings.mudecimals);
}

}  // namespace zt
