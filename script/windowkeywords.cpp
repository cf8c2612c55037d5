// Window, list, fluid and fixed-activity keywords of the script.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>

#include "runtime/channels.h"
#include "runtime/numberformat.h"
#include "runtime/numberread.h"
#include "runtime/reporter.h"
#include "runtime/runstate.h"
#include "runtime/units.h"
#include "runtime/words.h"
#include "script/checkers.h"
#include "script/resultformat.h"
#include "script/keywords.h"
#include "script/settings.h"
#include "script/valuelists.h"

namespace zt {

namespace {

scriptinfostate& in = scriptinfo;
runsettings& s = settings;

bool isword(int i) { return valuekind(i) == wkword; }

// The record of value word i, kept with the value where a step may be compared with it.
digitrecord valuedigits(int i)
{
    digitrecord record;
    bool ok = false;
    texttodigits(valueword(i), record, ok);
    return record;
}

int16_t diagrampt(const scriptline& l)
{
    s.diagramPT = l.sw;
    if (l.sw != 0) return everyword;
    int16_t n = 4;
    for (int i = 1; i <= 4 && i <= in.ninfo; ++i) {
        if (isvaluenumber(i)) continue;
        refusenumberword(l.keyword, i, false);
        s.diagramPT = 1;
        return 4;
    }
    if (in.ninfo < 4) {
        putstr(1, "for " + l.keyword + ", 4 numbers needed to define a PT rectangle", 1, 9);
        ++s.nscriptproblems;
        s.diagramPT = 1;
        return 4;
    }
    getreals(l.keyword, n);
    s.diagramPT = checkprange(l.keyword, s.pwindow[1], s.pwindow[2], s.pmin, 1500, 1);
    if (s.diagramPT == 0) s.diagramPT = checktrange(l.keyword, s.twindow[1], s.twindow[2], 283, 3000, 3);
    s.pwindowdigits = {digitrecord{}, valuedigits(1), valuedigits(2)};
    s.twindowdigits = {digitrecord{}, valuedigits(3), valuedigits(4)};
    return 4;
}

// calcP and calcT: one value, a range, or a range and a step.
int16_t calcrange(const scriptline& l, bool pressure)
{
    int32_t& sw = pressure ? s.calcP : s.calcT;
    std::array<real, 3>& range = pressure ? s.calcprange : s.calctrange;
    const std::array<real, 3>& window = pressure ? s.pwindow : s.twindow;
    windowdigits& digits = pressure ? s.calcprangedigits : s.calctrangedigits;
    sw = l.sw;
    range[1] = window[1];
    range[2] = window[2];
    digits = pressure ? s.pwindowdigits : s.twindowdigits;
    if (l.sw == 1) return everyword;
    int16_t n = 0;
    if (!getreals(l.keyword, n)) {  // counted there, or the end of a strict run
        putstr(1, "for " + l.keyword + ", 1, 2 or 3 numbers needed", 0, 9);
        sw = 1;
        return everyword;
    }
    if (n >= 2) {
        sw = pressure ? checkprange(l.keyword, range[1], range[2], window[1], window[2], 1)
                      : checktrange(l.keyword, range[1], range[2], window[1], window[2], 1);
        digits = {digitrecord{}, valuedigits(1), valuedigits(2)};
        if (sw == 0 && n >= 3) {
            (pressure ? s.pinterval : s.tinterval) = valuereal(3);
            (pressure ? s.pintervaldigits : s.tintervaldigits) = valuedigits(3);
        }
    } else {
        sw = pressure ? checkonep(l.keyword, range[1], window[1], window[2], 1)
                      : checkonet(l.keyword, range[1], window[1], window[2], 1);
        range[2] = range[1];
        digits = {digitrecord{}, valuedigits(1), valuedigits(1)};
    }
    return 3;  // a range and its step
}

int16_t calcp(const scriptline& l) { return calcrange(l, true); }
int16_t calct(const scriptline& l) { return calcrange(l, false); }

int16_t ptforaxe(const scriptline& l)
{
    s.ptforaxe = l.sw;
    if (l.sw == 1) return everyword;
    int16_t n = 2;
    real p = 0, t = 0;
    // checked as every P and T of the script; a value refused is asked for instead
    if (!getreals(l.keyword, n) || checkonep(l.keyword, p, s.pmin, 1500, 1) != 0 ||
        checkonet(l.keyword, t, 283, 3000, 2) != 0) {
        s.ptforaxe = 1;
        return 2;
    }
    s.pforaxe = p;
    s.tforaxe = valuereal(2);
    return 2;
}

int16_t ptguess(const scriptline& l)
{
    s.ptguess = l.sw;
    if (l.sw != 0) {
        s.ptguess = 1;
        return everyword;
    }
    if (l.valuewords() < 2) {
        s.ptguess = 1;
        return 2;
    }
    for (int i = 1; i <= 2; ++i) {
        if (isvaluenumber(i)) continue;
        refusenumberword(l.keyword, i, false);
        s.ptguess = 1;
        return 2;
    }
    s.ptguessp = valuereal(1);
    s.ptguesst = valuereal(2) + celsiustokelvin;
    const bool inside =
        s.ptguessp >= s.pmin && s.ptguessp <= 1500 && s.ptguesst >= 283 - endslack && s.ptguesst <= 3000 + endslack;
    if (!inside) s.ptguess = 1;
    return 2;
}

int16_t figure(const scriptline&)
{
    if (in.ninfo == 0) return 0;
    const str22& w = valueword(1);
    if (w == "P-T" || w == "PT")
        s.figure = 0;
    else if (w == "T-x(CO2)" || w == "Tx(CO2)")
        s.figure = 1;
    else if (w == "P-x(CO2)" || w == "Px(CO2)")
        s.figure = 2;
    else if (w == "mu-mu")
        s.figure = 3;
    else {
        putstr(1, valueplace(1), 0, 9);
        bombout("reading scripts", showrefusedbytes(w) + " not recognised (remove from scriptfile)", 0);
    }
    return 1;
}

// A range (three values) or a list of any length: every word is read.
int16_t xco2values(const scriptline& l)
{
    s.xco2values = l.sw == 2 ? 0 : l.sw;
    s.xco2range = {0, 0, 0, 0};
    if (l.sw == 1) return everyword;
    int16_t n = 0;
    if (!getreals(l.keyword, n)) {
        putstr(1, "x(CO2): low, high and inc expected, or one or more values", 0, 9);
        bombout("reading scripts", "info inappropriate", 0);
    }
    if (n == 3 && valuereal(3) < valuereal(2)) {
        const real low = valuereal(1), high = valuereal(2);
        real step = valuereal(3);
        const digitrecord lowdigits = valuedigits(1), highdigits = valuedigits(2), stepdigits = valuedigits(3);
        const rangewords words{&lowdigits, &highdigits, &stepdigits};
        if (!(low > 0 && high < 1 && low <= high && step > 0 && !steplarger(low, high, step, false, words))) {
            putstr(1, "x(CO2): low, high and inc expected", 0, 9);
            bombout("reading scripts", "values inappropriate", 0);
        }
        // Counted as a real first: a tiny step would pass any integer type.
        const real count = std::trunc(stepsinrange(low, high, step, false, words)) + 1;
        int32_t nx = count > 200 ? 201 : static_cast<int32_t>(count);
        if (count > 200) step = (high - low) / 200;
        for (int32_t k = 1; k <= nx; ++k) s.xco2list[static_cast<size_t>(k)] = stepvalue(low, step, k, nx, high, 1e-8L);
        if (s.xco2list[static_cast<size_t>(nx)] != high && nx < maxlist) {
            ++nx;
            s.xco2list[static_cast<size_t>(nx)] = high;
        }
        s.nxco2values = static_cast<int16_t>(nx);
        s.xco2range = {0, low, high, step};
        return everyword;
    }
    int16_t kept = 0;
    for (int i = 1; i <= n; ++i) {
        if (valuereal(i) > 0 && valuereal(i) < 1) s.xco2list[static_cast<size_t>(++kept)] = valuereal(i);
    }
    if (kept == 0) {
        putstr(1, "x(CO2): list of values between 0 and 1 expected", 0, 9);
        bombout("reading scripts", "values inappropriate", 0);
    }
    s.nxco2values = kept;
    return everyword;
}

int16_t setfluid(const scriptline& l)
{
    s.setfluid = l.sw;
    s.xco2fluid = 0;
    s.xh2ofluid = 1;
    if (l.sw == 1) return everyword;
    if (getonereal(l.keyword, 0, 1)) {
        s.xco2fluid = valuereal(1);
        s.xh2ofluid = 1 - valuereal(1);
    } else {
        s.setfluid = 1;
    }
    return 1;
}

// An end-member, its value and an optional label, or "none"; the form is the same in the
// modes that do not read it.
int16_t lna(const scriptline& l)
{
    s.setlna = l.sw == 2 ? 1 : l.sw;
    if (s.setlna == 1) {
        s.nlna = 0;
        return everyword;
    }
    if (run.calcmode == 1) {
        if (valueword(1) == "none" || in.ninfo < 2) {
            s.setlna = 1;
        } else if (isword(1)) {
            s.nlna = 1;
            s.nlnalist[1] = 1;
            s.lnanames[1] = valueword(1);
            s.lnaplaces[1] = valueplace(1);
            if (isvaluenumber(2)) {
                s.lnavalues[1] = valuereal(2);
            } else {
                refusenumberword(l.keyword, 2, false);
                s.setlna = 1;
            }
            s.lnalabels[1] = in.ninfo >= 3 ? valueword(3) : valueword(1);
        } else if (isvaluenumber(1)) {
            s.setlna = 1;
        }
    }
    if (s.setlna == 1) s.nlna = 0;
    return valueword(1) == "none" ? 1 : 3;
}

// The number after a name in a seta or setmu list (word i of the line): false when a name
// or nothing follows. A word in its place that is no number is refused (ok false); one the
// value reader has refused already is not named again.
bool numberafter(const scriptline& l, int16_t i, bool& ok, real& x)
{
    ok = true;
    const int k = i - l.used;
    if (k > in.ninfo || !isnumberplace(k)) return false;
    if (isvaluenumber(k)) {
        x = valuereal(k);
        return true;
    }
    if (!isnumeric(wordtype(valueword(k)))) refusenumberword(l.keyword, k, false);
    ok = false;
    return true;
}

std::string valuefield(real x, int16_t decimals)
{
    std::string field;
    addreal(decimals, true, 10, x, field);
    return field;
}

// How a list of names with optional numbers is held and echoed.
struct namedlist {
    const char* what;   // for the capacity report
    int limit;
    std::string label;  // "ln a(", "log a(" or "mu("
    int16_t decimals;
    real unset;         // the value of a name without a number
    bool activities;    // given as a, held as ln a
    str22* names;
    real* values;
    std::string* places;  // where each name stands in the script
};

// Names from the first value word on, each with an optional number; one name alone is
// taken silently, otherwise each entry is echoed on the console. False when a number does
// not read, or an activity is not above 0: the caller then drops the list.
bool readnamedlist(const scriptline& l, const namedlist& d, int16_t& n)
{
    n = 0;
    int16_t i = static_cast<int16_t>(l.used + 1);
    if (l.valuewords() == 1) {
        n = 1;
        d.names[1] = l.words[i];
        d.places[1] = wordplace(l, i);
        d.values[1] = d.unset;
        return true;
    }
    while (i <= l.count) {
        const str22 name = l.words[i];
        ++i;
        checktablespace(l.keyword, n + 1, d.limit, d.what);
        ++n;
        d.names[n] = name;
        d.places[n] = wordplace(l, i - 1);
        d.values[n] = d.unset;
        bool ok = true;
        real x = 0;
        if (!numberafter(l, i, ok, x)) {
            putstr(0, d.label + name + ") - to be set ", 1, 1);
            continue;
        }
        ++i;
        if (!ok) return false;
        if (d.activities) {
            if (!(x > 0)) {
                scriptvalueproblem(l.keyword,
                                   "for " + l.keyword + ", info given is " + inquotes(l.words[i - 1]) +
                                       ", but an activity must be greater than 0",
                                   "activity inappropriate", "info in the script needs to be corrected");
                return false;
            }
            x = std::log(x);
        }
        d.values[n] = x;
        putstr(0, d.label + name + ") = " + valuefield(x, d.decimals), 1, 1);
    }
    return true;
}

// seta, setlna and setloga: a list of end-members with their activities.
int16_t setactivities(const scriptline& l)
{
    const bool givenasa = l.keyword == "seta";
    const bool givenaslog = l.keyword == "setloga";
    int32_t& own = givenasa ? s.seta : givenaslog ? s.setloga : s.setlna;
    own = l.sw;
    if (l.sw == 1) return everyword;
    if (run.calcmode == 1) bombout("read scripts", "for mode 1, use 'lna' script", 0);
    if (l.valuewords() < 1) return 0;
    // The list replaces any earlier one, so only this keyword says how to read it.
    if (!givenasa) s.seta = 1;
    if (!givenaslog) s.setloga = 1;
    if (givenasa || givenaslog) s.setlna = 1;
    const namedlist list{"end-members", maxlnavalues, givenaslog ? "log a(" : "ln a(", 4, 10, givenasa,
                         s.lnanames.data(), s.lnavalues.data(), s.lnaplaces.data()};
    if (!readnamedlist(l, list, s.nlna)) {
        s.seta = s.setlna = s.setloga = 1;
        s.nlna = 0;
    }
    return everyword;
}

int16_t setmu(const scriptline& l)
{
    s.setmu = l.sw;
    if (l.sw == 1) return everyword;
    if (l.valuewords() < 1) return 0;
    const namedlist list{"components", maxmuvalues, "mu(", 2, 0, false, s.munames.data(), s.muvalues.data(),
                         s.muplaces.data()};
    if (!readnamedlist(l, list, s.nmu)) {
        s.setmu = 1;
        s.nmu = 0;
    }
    return everyword;
}

// The block's first line starts it (the keyword alone, or with yes or ask) or switches it
// off; then lines of P and T, of names, or of values.
int16_t muval(const scriptline& l)
{
    const str22& w2 = l.count >= 2 ? l.words[2] : l.words[0];
    if (!s.muvalstarted) {
        if (l.count == 1 || w2 == "yes" || w2 == "ask") {
            s.muvalstarted = true;
            s.muvalswitch = 0;
            putstr(1, "mu input", 1, 1);
            return 0;
        }
        s.muvalswitch = 1;
        return everyword;
    }
    if (s.muvalswitch != 0) return everyword;
    if (w2 == "no" || w2 == "ask" || w2 == "yes") bombout("reading scripts", "cbool out of place in muval script", 0);
    std::string line;
    int16_t taken = everyword;  // a line of names, of any length
    if (valueword(1) == "PT") {
        shiftinfo(1);
        int16_t n = 2;
        if (!getreals(l.keyword, n)) return everyword;
        s.muvalpt[1] = valuereal(1);
        s.muvalpt[2] = valuereal(2) + celsiustokelvin;
        if (s.muvalpt[1] < s.calcprange[1] || s.muvalpt[2] < s.calctrange[1])
            bombout("reading scripts", "PT of muval too small", 0);
        addreal(2, true, 8, s.muvalpt[1], line);
        addreal(1, true, 7, valuereal(2), line);
        taken = 3;
    } else if (isnumberplace(1)) {
        int16_t n = s.nbulkoxides;
        if (!getreals(l.keyword, n)) return everyword;
        taken = n;
        checktablespace(l.keyword, n, maxcomps, "values");
        for (int i = 1; i <= n; ++i) {
            s.mucalc[static_cast<size_t>(i)] = valuereal(i);
            addreal(3, true, 10, valuereal(i), line);
        }
    } else {
        int16_t n = 0;
        if (!getstrings(l.keyword, n)) return everyword;
        for (int i = 1; i <= n; ++i) {
            s.munames[static_cast<size_t>(i)] = valueword(i);
            addfield(valueword(i), 10, line);
        }
        s.nbulkoxides = n;
    }
    putstr(0, line, 1, 1);
    return taken;
}

// The shapes of an isopleth line; false when a word in a number's place is refused. taken:
// the value words of the shape.
bool isoplethforms(const scriptline& l, std::array<isoplethentry, 3>& info, const std::string& what, int16_t& taken)
{
    isoplethentry& a = info[1];
    isoplethentry& b = info[2];
    const int16_t n = in.ninfo;
    const auto isname = [](int i) { return !isnumberplace(i); };
    // the value words of the shape that hold numbers, first to last
    int first = 0, last = 0;
    int second = 0;  // the place of the second name
    taken = n;
    if (n == 1) {
    } else if (isname(2)) {
        second = 2;
        taken = 2;
    } else if (n == 2) {
        first = last = 2;
    } else if (n == 4 && isname(3)) {
        first = 2;
        last = 4;
        second = 3;
    } else if (n == 4) {
        first = 2;
        last = 4;
    } else if ((n == 5 && isname(5)) || n == 6 || n == 8) {
        first = 2;
        last = n;
        second = 5;
    } else {
        putstr(1, what + " info not recognised: just use isopleth name(s)", 1, 9);
        putstr(0, "and enter the isopleth information interactively?", 0, 9);
        // the word after the longest shape the line begins with (at most 8 value words)
        putstr(0, valueplace(std::min<int>(n, 9)), 0, 9);
        bombout("reading scripts", what + " info inappropriate", 0);
    }
    bool numbers = true;
    for (int i = first; i >= 1 && i <= last; ++i) {
        if (i != second && !isvaluenumber(i)) numbers = refusenumberword(l.keyword, i, false);
    }
    if (!numbers) return false;
    a.name = valueword(1);
    a.place = valueplace(1);
    if (second > 0) b.name = valueword(second);
    if (second > 0) b.place = valueplace(second);
    if (n == 2 || (n == 4 && second == 3)) {
        a.low = a.high = valuereal(2);
        a.lowdigits = a.highdigits = valuedigits(2);
        if (n == 4) b.low = b.high = valuereal(4);
        if (n == 4) b.lowdigits = b.highdigits = valuedigits(4);
    } else if (last >= 4) {
        a.low = valuereal(2);
        a.high = valuereal(3);
        a.step = valuereal(4);
        a.lowdigits = valuedigits(2);
        a.highdigits = valuedigits(3);
        a.stepdigits = valuedigits(4);
        if (n == 6) b.low = b.high = valuereal(6);
        if (n == 6) b.lowdigits = b.highdigits = valuedigits(6);
        if (n == 8) {
            b.low = valuereal(6);
            b.high = valuereal(7);
            b.step = valuereal(8);
            b.lowdigits = valuedigits(6);
            b.highdigits = valuedigits(7);
            b.stepdigits = valuedigits(8);
        }
    }
    for (size_t k = 1; k <= 2; ++k) {
        const isoplethentry& e = info[k];
        if (!(e.low <= e.high && e.step > 0 && e.low >= 0 && e.high <= 1)) {
            putstr(1, what + ": name, then low, high and increment expected, or one value", 0, 9);
            bombout("reading scripts", what + " values inappropriate", 0);
        }
    }
    return true;
}

// Every form begins with a name: a line whose first value is a number is no form of it.
int16_t isoplethkeyword(const scriptline& l, int32_t& sw, std::array<isoplethentry, 3>& info, const std::string& what)
{
    sw = l.sw;
    for (size_t k = 1; k <= 2; ++k) info[k] = isoplethentry{"", 0, 0, 0.001L};
    if (valueword(1) == "none") {
        sw = 1;
        return 1;
    }
    if (l.sw == 1) return everyword;
    if (!isword(1)) return 0;
    int16_t taken = 0;
    if (!isoplethforms(l, info, what, taken)) {
        for (size_t k = 1; k <= 2; ++k) info[k] = isoplethentry{"", 0, 0, 0.001L};
        sw = 1;
    }
    return taken;
}

int16_t isopleth(const scriptline& l) { return isoplethkeyword(l, s.isopleth, s.isoplethinfo, "isopleth"); }
int16_t modeiso(const scriptline& l) { return isoplethkeyword(l, s.modeiso, s.modeisoinfo, "mode isopleth"); }

int16_t zeromodeiso(const scriptline& l)
{
    s.zeromodeiso = l.sw;
    if (l.sw != 0) return everyword;
    if (in.ninfo == 0) return 0;
    s.zeromodeisonames[1] = valueword(1);
    s.zeromodeisoplaces[1] = valueplace(1);
    if (in.ninfo >= 2) s.zeromodeisonames[2] = valueword(2);
    if (in.ninfo >= 2) s.zeromodeisoplaces[2] = valueplace(2);
    return 2;
}

int16_t buffer(const scriptline& l)
{
    if (l.sw == 0) {
        s.buffername = valueword(1);
        s.bufferplace = valueplace(1);
        if (!isvaluenumber(2)) {
            if (in.ninfo >= 2) putstr(1, valueplace(2), 0, 9);
            bombout("reading scripts", "buffer, " + inquotes(valueword(1)) + ", not a del", 0);
        }
        s.bufferdel = valuereal(2);
    }
    std::string del;
    addreal(2, true, 4, s.bufferdel, del);
    putstr(0, "for " + s.buffername + " del = " + del, 1, 1);
    return l.sw == 0 ? int16_t{2} : everyword;
}

const handlerrow handlerrows[] = {
    {"diagramPT", diagrampt},
    {"figurePT", diagrampt},
    {"windowPT", diagrampt},
    {"calcP", calcp},
    {"calcT", calct},
    {"ptforaxe", ptforaxe},
    {"setptforaxe", ptforaxe},
    {"ptguess", ptguess},
    {"figure", figure},
    {"fig", figure},
    {"calcx(CO2)", xco2values, valuelist::anylength},
    {"calcx(co2)", xco2values, valuelist::anylength},
    {"x(CO2)values", xco2values, valuelist::anylength},
    {"xco2values", xco2values, valuelist::anylength},
    {"setfluid", setfluid},
    {"x(CO2)", setfluid},
    {"lna", lna},
    {"seta", setactivities, valuelist::anylength},
    {"setlna", setactivities, valuelist::anylength},
    {"setloga", setactivities, valuelist::anylength},
    {"setmu", setmu, valuelist::anylength},
    {"mu", setmu, valuelist::anylength},
    {"muval", muval, valuelist::anylength},
    {"isopleth", isopleth},
    {"setiso", isopleth},
    {"modeiso", modeiso},
    {"modeisopleth", modeiso},
    {"zeromodeiso", zeromodeiso},
    {"zeromodeisopleth", zeromodeiso},
    {"buffer", buffer},
};

}  // namespace

const handlerrow* windowkeyword(const str22& keyword)
{
    return findrow(std::begin(handlerrows), std::end(handlerrows), keyword);
}

void windowkeywordrows(std::vector<listedkeyword>& rows)
{
    for (const handlerrow& row : handlerrows) rows.push_back({row.keyword, "windows, lists, fluid and activities"});
}

}  // namespace zt
