// Phase, bulk-composition and block keywords of the script.
#include <iterator>
#include <string>

#include "runtime/channels.h"
#include "runtime/numberformat.h"
#include "runtime/numberread.h"
#include "runtime/reporter.h"
#include "script/checkers.h"
#include "script/keywords.h"
#include "script/settings.h"

namespace zt {

namespace {

// Short aliases for the shared script-reading state and the run settings; every handler below
// reads value words through the first and writes its results into the second.
scriptinfostate& in = scriptinfo;
runsettings& s = settings;

// Maps a switch of 2 to 0 and leaves 0 and 1 as they are, so a 2 turns a feature on just as 0
// does; handlers that store l.sw directly keep the 2 instead.
int32_t askasyes(int32_t sw) { return sw == 2 ? 0 : sw; }

// "FeOt" and "FeOtot" are both FeO.
str22 oxidename(const str22& name) { return name == "FeOt" || name == "FeOtot" ? str22("FeO") : name; }

// Each name is kept whole as the short name, and its part before the first '_' as the phase name:
// "opx_2" stores "opx_2" and "opx", and a name without '_' stores itself twice.
int16_t with(const scriptline& l)
{
    s.withswitch = askasyes(l.sw);
    // The list is emptied before any check, so a line that fails part-way leaves no names from an
    // earlier with line.
    s.nwith = 0;
    if (l.sw == 1) return everyword;
    if (valueword(1) == "all") bombout("reading script", "\"all\" in " + inquotes(l.keyword) + " only defined for utilitycalc", 0);
    if (in.ninfo == 0) {
        putstr(1, l.keyword + " should be followed by a list of phase names", 1, 9);
        bombout("reading scripts", l.keyword + ": missing list", 0);
    }
    // A leading "someof" sets the flag and is shifted out, so the phase names still start at value
    // word 1 in the loop.
    s.someof = valueword(1) == "someof";
    if (s.someof) {
        if (in.ninfo == 1) {
            putstr(1, l.keyword + "someof should be followed by a list of phase names", 1, 9);
            bombout("reading script" + l.keyword, "missing list of phases", 0);
        }
        shiftinfo(1);
    }
    int16_t n = 0;
    if (!getstrings(l.keyword, n)) return everyword;
    for (int i = 1; i <= n; ++i) {
        const str22& name = valueword(i);
        if (name.empty()) bombout("reading script" + l.keyword, "zero-length string", 0);
        // A leading '_' would leave an empty phase name, since the prefix before the first '_' is
        // then empty.
        if (name.front() == '_' || name.back() == '_') bombout("reading script", "sepchar in wrong place in " + name, 0);
        s.withshortnames[static_cast<size_t>(i)] = name;
        s.withnames[static_cast<size_t>(i)] = name.substr(0, name.find('_'));
        s.withplaces[static_cast<size_t>(i)] = valueplace(i);
    }
    s.nwith = n;
    return everyword;
}

// inexcess and tozero: a list of phases, or none.
int16_t phaselist(const scriptline& l, int32_t& sw, int16_t& count, std::array<str22, maxexcesslist + 1>& names,
                  std::array<std::string, maxexcesslist + 1>& places)
{
    // An off line, an empty line or a leading "none" set both the switch and the count to 0; an
    // off line consumes every word, the other two only one.
    if (l.sw == 1 || in.ninfo == 0 || valueword(1) == "none") {
        sw = 0;
        count = 0;
        return l.sw == 1 ? everyword : int16_t{1};
    }
    int16_t n = 0;
    if (!getstrings(l.keyword, n)) return everyword;
    // Table rows start at 1, so n must fit within maxexcesslist before the loop writes
    // names[1..n].
    checktablespace(l.keyword, n, maxexcesslist, "phases");
    for (int i = 1; i <= n; ++i) {
        names[static_cast<size_t>(i)] = valueword(i);
        places[static_cast<size_t>(i)] = valueplace(i);
    }
    count = n;
    return everyword;
}

int16_t inexcess(const scriptline& l)
{
    // The switch is stored first so that phaselist can clear it through the reference when the
    // list is dropped.
    s.inexcesson = l.sw;
    return phaselist(l, s.inexcesson, s.nexcesslist, s.excesslist, s.excessplaces);
}

int16_t tozero(const scriptline& l)
{
    s.tozero = askasyes(l.sw);
    return phaselist(l, s.tozero, s.ntozero, s.tozeronames, s.tozeroplaces);
}

// A phase and its three colour values.
int16_t rgb(const scriptline& l)
{
    // A count of 0 marks the rgb block as closed; once one line fails, every later rgb line is
    // passed over.
    if (l.sw == 1 || s.nrgb == 0) return everyword;
    // Four words are consumed even when the line is too short to store: the phase name and three
    // colours.
    if (l.valuewords() < 3) return 4;
    nextrow(s.nrgb, -1);
    checktablespace(l.keyword, s.nrgb, maxrgbentries, "colours");
    // k is the count after nextrow, the row this line fills; colours go in columns 1 to 3 of that
    // row.
    const size_t k = static_cast<size_t>(s.nrgb);
    const str22& name = valueword(1);
    s.rgbnames[k] = name;
    s.rgbplaces[k] = valueplace(1);
    bool ok = true;
    // The loop stops at the first bad colour; value words 2, 3 and 4 hold the red, green and blue
    // values.
    for (size_t c = 1; ok && c <= 3; ++c) {
        const int i = static_cast<int>(c) + 1;
        if (i > in.ninfo)
            ok = false;  // a colour missing
        else
            // a whole number past 16 bits is one past 255
            ok = isvaluewhole(i) ? isvalueint(i) && valueint(i) >= 0 && valueint(i) <= 255
                                 : refusenumberword(l.keyword, i, true);
        if (ok) s.rgbcolours[k][c] = valueint(i);
    }
    // One bad colour closes the whole block, and the echo below then prints "rgb = -" in place of
    // the row.
    if (!ok) s.nrgb = 0;
    if (s.nrgb == 0) {
        putstr(0, "rgb = -", 1, 1);
        return 4;
    }
    // The echo shows the row number, the phase name in a field of 5 and each colour in a field of
    // 4.
    std::string line = "rgb = " + wholetostr(s.nrgb) + ") ";
    addfield(name, 5, line);
    for (size_t c = 1; c <= 3; ++c) addwhole(4, line, s.rgbcolours[k][c]);
    putstr(0, line, 1, 1);
    return 4;
}

int16_t pseudosection(const scriptline& l)
{
    s.pseudosection = l.sw != 1;
    s.pseudosectiongiven = true;
    // A bulk or rbi line read earlier with its switch on leaves that switch at 0, so meeting one
    // before this line is refused.
    if (s.pseudosection && (s.bulk == 0 || s.rbi == 0))
        bombout("reading scripts", "pseudosection script needs to be before reading bulk", 0);
    return 0;
}

// A block whose first line holds numbers where the header of names now stands.
[[noreturn]] void oldheaderlayout(const std::string& first, const std::string& second, const std::string& message)
{
    // The two lines are reported before bombout, so the user sees the expected layout before the
    // run stops.
    putstr(1, first, 1, 13);
    putstr(0, second, 1, 13);
    bombout("reading scripts", message, 0);
}

// Called when a bulk block meets an rbi switch at 0, or an rbi block meets a bulk switch at 0.
void ambiguousbulk()
{
    putstr(1, "both bulk and rbi in the scriptfile; choose which to use", 0, 13);
    bombout("reading scripts", "ambiguity setting the bulk composition", 0);
}

// The oxide (component) names of a bulk or rbi header.
bool bulkheader(const scriptline& l, int limit)
{
    int16_t n = 0;
    if (!getstrings(l.keyword, n)) return false;
    checktablespace(l.keyword, n, limit, "components");
    // FeOt and FeOtot are stored as FeO, so either spelling matches the same component.
    for (int i = 1; i <= n; ++i) s.bulkoxides[static_cast<size_t>(i)] = oxidename(valueword(i));
    s.nbulkoxides = n;
    return true;
}

// The row of amounts after the first value word: width values, or all when width is 0.
bool rowafterfirst(const str22& keyword, int16_t width, real* row)
{
    // Dropping the first word makes value word 1 the first amount, matching row[1].
    shiftinfo(1);
    int16_t n = width;
    if (!getreals(keyword, n)) return false;
    for (int i = 1; i <= n; ++i) row[i] = valuereal(i);
    return true;
}

// The amounts of one composition, and after the second one the number of steps.
int16_t bulkcomposition(const scriptline& l)
{
    // A count of -2 means the header has been read; it is reset to 0 here so the increment makes
    // this composition number 1.
    if (s.nbulks == -2) s.nbulks = 0;
    ++s.nbulks;
    int16_t n = s.nbulkoxides;
    if (!getreals(l.keyword, n)) {
        s.nbulks = 0;
        return everyword;
    }
    // A muval line may have named more components since the header.
    checktablespace(l.keyword, n, maxbulkcomps, "components");
    real sum = 0;
    for (int i = 1; i <= n; ++i) sum += valuereal(i);
    // Written as !(sum > 0) so that a NaN sum is refused as well as a zero or negative one.
    if (!(sum > 0)) bombout("reading scripts", "sum of bulk composition <= 0?", 0);
    std::array<real, maxbulkcomps + 1>& row = s.nbulks == 1 ? s.bulk1 : s.bulk2;
    // Each amount is scaled to percent: amounts 2, 3 and 5 sum to 10 and are stored as 20, 30 and
    // 50.
    for (int i = 1; i <= n; ++i) row[static_cast<size_t>(i)] = valuereal(i) * 100 / sum;
    // Only the second composition may carry one more word; it is read as the step count and stored
    // plus one, so 10 becomes 11.
    if (s.nbulks == 2 && in.ninfo > s.nbulkoxides) {
        shiftinfo(s.nbulkoxides);
        if (getoneinteger(l.keyword, 2, 100)) s.nbulksteps = static_cast<int16_t>(valueint(1) + 1);
        // The step word is counted on top of the n amounts.
        return static_cast<int16_t>(n + 1);
    }
    return n;
}

// A header of oxide names, then one or two lines of amounts; a line before the pseudosection
// line, or of a block switched off, is passed over.
int16_t bulk(const scriptline& l)
{
    // The count runs as -3 (header expected), -2 (header read), 1 and 2 (compositions read), with
    // 0 meaning the block is closed.
    s.bulk = askasyes(l.sw);
    int16_t taken = everyword;
    if (l.sw == 1) {
        s.nbulks = 0;
    } else if (s.nbulks != 0 && s.pseudosection) {
        if (s.rbi == 0) ambiguousbulk();
        if (s.nbulks == -3) {
            if (in.ninfo > 0 && isvaluenumber(1))
                oldheaderlayout(l.keyword + " should start with an oxide list on a line,  ",
                                "before the one or two lines of compositions",
                                "change the " + l.keyword + " script");
            // A header that reads cleanly moves the count to -2; a failed one closes the block.
            s.nbulks = bulkheader(l, maxbulkcomps) ? int16_t{-2} : int16_t{0};
        } else if (s.nbulks == 2) {
            bombout("reading scripts", "more than two compositions in setbulk?", 0);
        } else {
            taken = bulkcomposition(l);
        }
    }
    // A closed or failed block turns the bulk switch off (1), which is also what pseudosection and
    // rbi test.
    if (s.nbulks == 0) s.bulk = 1;
    return taken;
}

// A phase line: the phase, its mode and its amounts of the header's components.
int16_t rbiline(const scriptline& l)
{
    // k is the count after nextrow; the first count after the header is -2.
    nextrow(s.nrbi, -2);
    checktablespace(l.keyword, s.nrbi, maxrbilines, "phase lines");
    const size_t k = static_cast<size_t>(s.nrbi);
    if (!getonestring(l.keyword)) {
        s.nrbi = 0;
        return everyword;
    }
    s.rbinames[k] = valueword(1);
    shiftinfo(1);
    // "##" is the placeholder for a mode that has not been filled in, and is refused where the
    // mode must be.
    if (valueword(1) == "##") bombout("reading scripts", "replace ## with modes in rbi", 0);
    if (!getonereal(l.keyword, -1, 100)) {
        s.nrbi = 0;
        return everyword;
    }
    // The mode goes in row 0, at column k; the phase's amounts fill row k.
    s.rbitable[0][k] = valuereal(1);
    if (!rowafterfirst(l.keyword, s.nbulkoxides, s.rbitable[k].data())) {
        s.nrbi = 0;
        return everyword;
    }
    // The words consumed are the phase name, its mode and one amount for each header component.
    return static_cast<int16_t>(2 + s.nbulkoxides);
}

// A header of component names, then a line per phase.
int16_t rbi(const scriptline& l)
{
    // Its count uses -1 for a header expected, -2 for a header read, 1 and up for phase lines
    // read, and 0 for closed.
    s.rbi = askasyes(l.sw);
    int16_t taken = everyword;
    if (l.sw == 1) {
        s.nrbi = 0;
    } else if (s.nrbi != 0) {
        if (!s.pseudosection) {
            // Nothing is read before the pseudosection line, and the bulk stays unset.
            s.rbi = 1;
            return everyword;
        }
        if (s.bulk == 0) ambiguousbulk();
        if (s.nrbi == -1) {
            if (in.ninfo > 0 && isvaluenumber(1))
                oldheaderlayout("now, rbi starts with a component list on a line (run a ",
                                "calculation with printbulkinfo to see the new format)",
                                "change the rbi");
            // The rbi header is limited by maxbulkoxides, whereas the bulk header is limited by
            // maxbulkcomps.
            s.nrbi = bulkheader(l, maxbulkoxides) ? int16_t{-2} : int16_t{0};
        } else {
            taken = rbiline(l);
        }
    }
    // A live rbi block counts as one bulk composition, so a bulk line that follows sees nbulks at
    // 1 and the rbi switch at 0 and is refused as ambiguous.
    if (s.nrbi != 0)
        s.nbulks = 1;
    else
        s.rbi = 1;
    return taken;
}

// One or two proportions.
int16_t splitbulk(const scriptline& l)
{
    // The range defaults to 0 to 1; a low end of -1 marks a line whose first value was missing or
    // refused.
    s.bulksubrange = l.sw;
    s.bulksubrangelo = 0;
    s.bulksubrangehi = 1;
    if (l.sw == 1) return everyword;
    if (in.ninfo == 0) {
        s.bulksubrangelo = -1;
        return 0;
    }
    if (!getonereal(l.keyword, 0, 1)) {
        s.bulksubrangelo = -1;
        return 2;
    }
    s.bulksubrangelo = valuereal(1);
    // A single value pins both ends and the one-bulk value to it: "0.3" gives the range 0.3 to
    // 0.3.
    if (in.ninfo == 1) {
        s.bulksubrangehi = valuereal(1);
        s.onebulkvalue = valuereal(1);
        return 1;
    }
    shiftinfo(1);
    // A second value below the first is ignored, leaving the high end at 1: "0.6 0.2" gives 0.6 to
    // 1, whereas "0.2 0.6" gives 0.2 to 0.6.
    if (getonereal(l.keyword, 0, 1) && valuereal(1) >= s.bulksubrangelo) s.bulksubrangehi = valuereal(1);
    return 2;
}

int16_t onebulk(const scriptline& l)
{
    s.onebulk = l.sw;
    s.onebulkvalue = -1;
    if (l.sw == 1) return everyword;
    // A value missing or outside 0 to 1 leaves the one-bulk value at -1.
    if (in.ninfo > 0 && getonereal(l.keyword, 0, 1)) s.onebulkvalue = valuereal(1);
    return 1;
}

int16_t project(const scriptline& l)
{
    s.projection = askasyes(l.sw);
    // A projplane line read earlier with its switch at 0 leaves projplane at 0, so a switched-on
    // projection after it is refused.
    if (s.projection != 1 && s.projplane == 0)
        bombout("reading scripts", "projection script needs to be before reading projection plane", 0);
    return 0;
}

// A header of oxide names, then a line per apex: its name and amounts.
int16_t projplane(const scriptline& l)
{
    // The raw switch is stored without askasyes, so a switch of 2 here is not read as 0.
    s.projplane = l.sw;
    if (l.sw == 1) {
        s.napices = 0;
        return everyword;
    }
    // The block is read only while it is still open and the projection switch is not off.
    if (s.napices == 0 || s.projection == 1) return everyword;
    if (s.napices == -1) {
        if (in.ninfo > 0 && isvaluenumber(1))
            oldheaderlayout("now, " + l.keyword + " starts with an oxide list on a line, before the block ",
                            "of apex compositions (this line was there before but preceded by a %)",
                            "change the " + l.keyword + " script");
        int16_t n = 0;
        if (!getstrings(l.keyword, n)) {
            s.napices = 0;
            return everyword;
        }
        checktablespace(l.keyword, n, maxprojoxides, "oxides");
        for (int i = 1; i <= n; ++i) s.projoxides[static_cast<size_t>(i)] = oxidename(valueword(i));
        s.nprojoxides = n;
        // The count moves to -2 so that the next line is read as an apex row rather than a second
        // header.
        s.napices = -2;
        return everyword;
    }
    nextrow(s.napices, -2);
    // The apex count is checked against maxprojoxides, the same limit as the oxide header.
    checktablespace(l.keyword, s.napices, maxprojoxides, "apices");
    const size_t k = static_cast<size_t>(s.napices);
    if (!getonestring(l.keyword)) {
        s.napices = 0;
        return everyword;
    }
    s.apexnames[k] = valueword(1);
    if (!rowafterfirst(l.keyword, s.nprojoxides, s.apexcomps[k].data())) {
        s.napices = 0;
        return everyword;
    }
    // The words consumed are the apex name plus one amount for each header oxide.
    return static_cast<int16_t>(1 + s.nprojoxides);
}

// A header of end-member names, then a row of whole coefficients per reaction.
int16_t isr(const scriptline& l)
{
    s.setisr = l.sw;
    int16_t taken = everyword;
    if (l.sw == 1) {
        s.nisr = 0;
    } else if (s.nisr != 0) {
        // The old-layout check applies only while the header is still expected, shown by a count
        // of -1.
        if (s.nisr == -1 && in.ninfo > 0 && isvaluenumber(1))
            oldheaderlayout("now, " + l.keyword + " starts with an end-member list on a line, before the block ",
                            "of reaction coeffs (this line was there before but preceded by a %)",
                            "change the " + l.keyword + " script");
        if (s.nisr == -1) {
            int16_t n = 0;
            if (getstrings(l.keyword, n)) {
                for (int i = 1; i <= n; ++i) s.isrnames[static_cast<size_t>(i)] = valueword(i);
                s.nisrnames = n;
                s.nisr = -2;
            } else {
                s.nisr = 0;
            }
        } else {
            nextrow(s.nisr, -2);
            checktablespace(l.keyword, s.nisr, maxisrrows, "reactions");
            int16_t n = s.nisrnames;
            // Each reaction row must give one whole coefficient for each end member in the header;
            // a row that fails closes the block and turns setisr off.
            if (getintegers(l.keyword, n)) {
                for (int i = 1; i <= n; ++i)
                    s.isrcoeffs[static_cast<size_t>(s.nisr)][static_cast<size_t>(i)] = valueint(i);
                taken = n;
            } else {
                s.nisr = 0;
            }
        }
    }
    if (s.nisr == 0) s.setisr = 1;
    return taken;
}

// Rows of the width of the first. A row of another width is left out; one wider names the
// first word past the width.
int16_t convliq(const scriptline& l)
{
    s.convliq = l.sw;
    // A line is stored only while the block is open, and only if it is the first row (count -1) or
    // is exactly as wide as the first row.
    const bool rowtaken = s.nconvliqrows != 0 && (s.nconvliqrows == -1 || in.ninfo == s.nconvliqcols);
    int16_t taken = everyword;
    // With the switch on and rows already stored, a wider line consumes only the column count:
    // after a 3-wide first row, a 4-word line consumes 3 words and stores nothing.
    if (s.nconvliqrows > 0 && l.sw == 0 && in.ninfo > s.nconvliqcols) taken = s.nconvliqcols;
    if (rowtaken) {
        if (l.sw != 0 || in.ninfo < 2) {
            s.convliq = 1;
        } else {
            if (s.nconvliqrows == -1) {
                s.nconvliqrows = 0;
                // The first row fixes the width: a 3-word first row makes every later row need
                // exactly 3 numbers.
                s.nconvliqcols = in.ninfo;
                if (s.nconvliqcols > maxconvliqcols) bombout("control", "too many columns in convliq matrix" + capacitytext(maxconvliqcols, "columns"), 0);
            }
            int bad = 0;
            // The scan stops at the first word that is not a number; that word is refused and the
            // whole matrix is closed, not just this row.
            for (int c = 1; c <= s.nconvliqcols && bad == 0; ++c)
                if (!isvaluenumber(c)) bad = c;
            if (bad == 0) {
                ++s.nconvliqrows;
                if (s.nconvliqrows > maxconvliqrows) bombout("control", "too many rows in convliq matrix" + capacitytext(maxconvliqrows, "rows"), 0);
                for (int c = 1; c <= s.nconvliqcols; ++c)
                    s.convliqmatrix[static_cast<size_t>(s.nconvliqrows)][static_cast<size_t>(c)] = valuereal(c);
            } else {
                refusenumberword(l.keyword, bad, false);
                s.convliq = 1;
            }
        }
    }
    // Closing clears the row count, so every row read so far is dropped.
    if (s.convliq == 1) s.nconvliqrows = 0;
    return taken;
}

int16_t samecoding(const scriptline& l)
{
    s.samecodingswitch = l.sw;
    if (s.nsamecoding != 0) {
        if (l.sw != 0 || in.ninfo == 0) {
            s.samecodingswitch = 1;
        } else {
            // The capacity is checked before nextrow, so a line is refused once the table is
            // already full.
            if (s.nsamecoding == maxsamecodinggroups) bombout("reading scripts", "too many samecodings" + capacitytext(maxsamecodinggroups, "samecodings"), 0);
            nextrow(s.nsamecoding, -1);
            if (in.ninfo > maxsamecodingitems) bombout("reading scripts", "too many items in a samecoding" + capacitytext(maxsamecodingitems, "items"), 0);
            const size_t g = static_cast<size_t>(s.nsamecoding);
            for (int i = 1; i <= in.ninfo; ++i) {
                const size_t k = static_cast<size_t>(i);
                // Each item starts with the same text as its short, written and full name.
                s.sameshortname[g][k] = s.samewrittenname[g][k] = s.samefullname[g][k] = valueword(i);
            }
            s.nsameitems[g] = in.ninfo;
            s.samesourceplace[g] = valueplace(1);
        }
    }
    if (s.samecodingswitch == 1) s.nsamecoding = 0;
    return everyword;
}

// Whether value words from first to last are all numbers; the first that is not is
// refused, and the guess line is left out (the guesses read before it stay).
bool guessnumbers(const scriptline& l, int first, int last)
{
    // A caller chains these checks with &&, so a guess line that fails is not stored but leaves
    // the block open.
    for (int i = first; i <= last; ++i)
        if (!isvaluenumber(i)) return refusenumberword(l.keyword, i, false);
    return true;
}

// A variable, its value, and optionally "sd" and a value, then or instead "range" and two
// values.
int16_t xyzguess(const scriptline& l)
{
    s.xyzguessswitch = l.sw;
    int16_t taken = everyword;
    if (s.nxyzguess != 0) {
        // The words that follow the value choose the form: "sd" and a value, and then or
        // instead "range" and two values.
        const bool sd = in.ninfo >= 4 && valueword(3) == "sd";
        const int rangeat = sd ? (in.ninfo >= 7 && valueword(5) == "range" ? 5 : 0)
                               : (in.ninfo >= 5 && valueword(3) == "range" ? 3 : 0);
        // For "x 0.3 sd 0.05 range 0.1 0.5", sd is true and rangeat is 5, so 7 words are consumed
        // and the range 0.1 to 0.5 is stored.
        if (l.sw == 0) taken = static_cast<int16_t>(rangeat > 0 ? rangeat + 2 : sd ? 4 : 2);
        if (l.sw != 0 || in.ninfo < 2) {
            s.xyzguessswitch = 1;
        } else if (guessnumbers(l, 2, 2) && (!sd || guessnumbers(l, 4, 4)) &&
                   (rangeat == 0 || guessnumbers(l, rangeat + 1, rangeat + 2))) {
            nextrow(s.nxyzguess, -1);
            if (s.nxyzguess > maxxyzguesses) bombout("reading scripts", "too many xyzguess" + capacitytext(maxxyzguesses, "xyzguess lines"), 0);
            const size_t k = static_cast<size_t>(s.nxyzguess);
            s.xyzguessnames[k] = valueword(1);
            s.xyzguessvalues[k] = valuereal(2);
            // An sd of zero or below is stored as 0, and the range defaults to 0 to 1 when none is
            // given.
            s.xyzguesssd[k] = sd && valuereal(4) > 0 ? valuereal(4) : 0;
            s.xyzguesslow[k] = rangeat > 0 ? valuereal(rangeat + 1) : 0;
            s.xyzguesshigh[k] = rangeat > 0 ? valuereal(rangeat + 2) : 1;
        }
    }
    if (s.xyzguessswitch == 1) s.nxyzguess = 0;
    return taken;
}

int16_t modeguess(const scriptline& l)
{
    s.modeguessswitch = l.sw;
    int16_t taken = everyword;
    if (s.nmodeguess != 0) {
        // A guess line consumes the name and one value, even when it is refused.
        if (l.sw == 0) taken = 2;
        if (l.sw != 0 || in.ninfo < 2) {
            s.modeguessswitch = 1;
        } else if (guessnumbers(l, 2, 2)) {
            nextrow(s.nmodeguess, -1);
            if (s.nmodeguess > maxmodeguesses) bombout("reading scripts", "too many modeguess" + capacitytext(maxmodeguesses, "modeguess lines"), 0);
            s.modeguessnames[static_cast<size_t>(s.nmodeguess)] = valueword(1);
            s.modeguessplaces[static_cast<size_t>(s.nmodeguess)] = valueplace(1);
            s.modeguessvalues[static_cast<size_t>(s.nmodeguess)] = valuereal(2);
        }
    }
    if (s.modeguessswitch == 1) s.nmodeguess = 0;
    return taken;
}

// Several spellings map to one handler, so aliases share the same settings and counters; only the
// rows marked anylength take a value list of any length.
const handlerrow handlerrows[] = {
    {"with", with, valuelist::anylength},
    {"which", with, valuelist::anylength},
    {"inexcess", inexcess, valuelist::anylength},
    {"setexcess", inexcess, valuelist::anylength},
    {"tozero", tozero, valuelist::anylength},
    {"setexcess0", tozero, valuelist::anylength},
    {"inexcess0", tozero, valuelist::anylength},
    {"rgb", rgb},
    {"pseudosection", pseudosection},
    {"pseudo", pseudosection},
    {"bulk", bulk, valuelist::anylength},
    {"setbulk", bulk, valuelist::anylength},
    {"readbulkinfo", rbi, valuelist::anylength},
    {"rbi", rbi, valuelist::anylength},
    {"splitbulk", splitbulk},
    {"bulksubrange", splitbulk},
    {"onebulk", onebulk},
    {"project", project},
    {"projection", project},
    {"setprojplane", projplane, valuelist::anylength},
    {"projplane", projplane, valuelist::anylength},
    {"setisr", isr, valuelist::anylength},
    {"isr", isr, valuelist::anylength},
    {"convliq", convliq, valuelist::anylength},
    {"samecoding", samecoding, valuelist::anylength},
    {"samexeos", samecoding, valuelist::anylength},
    {"xyzguess", xyzguess},
    {"readxyz", xyzguess},
    {"xyz", xyzguess},
    {"modeguess", modeguess},
};

}  // namespace

const handlerrow* blockkeyword(const str22& keyword)
{
    // Looks a keyword up in the table, aliases included, through findrow.
    return findrow(std::begin(handlerrows), std::end(handlerrows), keyword);
}

void blockkeywordrows(std::vector<listedkeyword>& rows)
{
    // Every table row is listed, aliases included, under one shared group label.
    for (const handlerrow& row : handlerrows) rows.push_back({row.keyword, "phases, bulk and blocks"});
}

}  // namespace zt
