// Batch, Monte Carlo and filter keywords of the script.
#include <cmath>
#include <iterator>
#include <string>

#include "runtime/channels.h"
#include "runtime/numberformat.h"
#include "runtime/numberread.h"
#include "runtime/reporter.h"
#include "runtime/units.h"
#include "runtime/words.h"
#include "script/checkers.h"
#include "script/keywords.h"
#include "script/settings.h"

namespace zt {

namespace {

// Aliases of the shared script state: each handler reads the line's value words through in and
// stores what it reads in s.
scriptinfostate& in = scriptinfo;
runsettings& s = settings;

// Ends the run without naming a word, for faults of counts or of the whole line.
[[noreturn]] void fatal(const std::string& message) { bombout("reading scripts", message, 0); }

// A format problem at value word i: the line naming the word, its file and line, then the
// end of the run. A line that ends before word i has no word to name.
[[noreturn]] void fatalat(int i, const std::string& message, const std::string& routine = "reading scripts")
{
    // A word index past the line's value words prints no place line, only the message.
    if (i >= 1 && i <= in.ninfo) putstr(1, valueplace(i), 0, 9);
    bombout(routine, message, 0);
}

// Value word i is a number, or a whole number; false past the end of the line.
bool numberat(int i) { return i <= in.ninfo && isvaluenumber(i); }
// The bound is tested first, so isvalueint is never asked about a word past the line.
bool wholeat(int i) { return i <= in.ninfo && isvalueint(i); }

// The position of a phase in the with list, 0 when absent.
int16_t withposition(const str22& name)
{
    // Exact name match, first hit; the with list runs from 1 to nwith.
    for (int k = 1; k <= s.nwith; ++k)
        if (s.withnames[static_cast<size_t>(k)] == name) return static_cast<int16_t>(k);
    return 0;
}

// Reading a batch line word by word from position pos; a word that is not the number its
// place wants (a whole number for the integers) ends the run naming it.
struct batchreader {
    // pos indexes l.words, which includes the keyword's words before the values.
    const scriptline& l;
    int16_t pos;

    // l.used words come before the values: with used 1, pos 2 is value word 1.
    int value() const { return pos - l.used; }  // the value word at pos
    void ints(int16_t n, lineints& v, const std::string& failure)
    {
        // Each word read advances pos, so calls in turn consume the line in order; a missing or
        // non-whole word ends the run at its place.
        for (size_t k = 1; k <= static_cast<size_t>(n); ++k, ++pos) {
            if (!wholeat(value())) fatalat(value(), failure);
            v[k] = valueint(value());
        }
    }
    int16_t oneint(const std::string& failure)
    {
        lineints v{};
        ints(1, v, failure);
        return v[1];
    }
    // routine lets the isopleth refusals carry the name "readscripts".
    void reals(int16_t n, linereals& v, const std::string& failure, const std::string& routine = "reading scripts")
    {
        for (size_t k = 1; k <= static_cast<size_t>(n); ++k, ++pos) {
            if (!numberat(value())) fatalat(value(), failure, routine);
            v[k] = valuereal(value());
        }
    }
    // Counts from pos to the last word inclusive: with count 10 and pos 8 that is 3.
    int16_t wordsleft() const { return static_cast<int16_t>(l.count - pos + 1); }
};

void batchphases(batchreader& r, batchrec& b)
{
    // A flag is set at each leading word that names a with phase, at that phase's position in the
    // list.
    b.phaseflags.fill(0);
    while (r.pos <= r.l.count) {
        const int16_t k = withposition(r.l.words[r.pos]);
        // The phase words end at the first word that names no with phase.
        if (k == 0) break;
        b.phaseflags[static_cast<size_t>(k)] = 1;
        ++r.pos;
    }
    // The word after the phases must be numeric (the variance); any other word is refused as a
    // phase name.
    if (r.pos <= r.l.count && !isnumeric(wordtype(r.l.words[r.pos])))
        fatalat(r.value(), "unrecognised phase, " + showrefusedbytes(r.l.words[r.pos]) + ", in batch");
}

void batchpoints(batchreader& r, batchrec& b)
{
    lineints v{};
    // Variance, then the pressure count np, then the temperature count nt.
    r.ints(3, v, "insufficient info in batch (1)");
    b.variance = v[1];
    b.np = v[2];
    b.nt = v[3];
    if (b.variance < 0) fatal("batch with negative variance?");
    if (b.np < 1 || b.nt < 1) fatal("not enough batch PT");
    // The product is checked against maxbatchpt before it is stored as npt.
    if (b.np * b.nt > maxbatchpt) fatal("too many batch PT" + capacitytext(maxbatchpt, "P-T points in a batch"));
    b.npt = static_cast<int16_t>(b.np * b.nt);
    linereals x{};
    const int16_t first = r.pos;
    // np pressures follow and then nt temperatures: np 2 and nt 3 read five numbers. first keeps
    // the word index so that each can be named.
    r.reals(static_cast<int16_t>(b.np + b.nt), x, "insufficient info in batch (2)");
    // A point outside the bounds would reach the thermodynamics (T at or below 0 K among
    // them), and no other point can stand in for it.
    for (int i = 1; i <= b.np + b.nt; ++i) {
        const str22& word = r.l.words[first + i - 1];
        const real v = x[static_cast<size_t>(i)];
        // The first np values are pressures, the rest temperatures, each checked as typed (degrees
        // C for a temperature); the bound checks give empty where the value fits.
        const std::string wrong = i <= b.np ? poutofbounds(v, word) : toutofbounds(v, word);
        // The word index is turned back into a value-word number for fatalat.
        if (!wrong.empty()) fatalat(first + i - 1 - r.l.used, "in batch, " + wrong);
    }
    for (int i = 1; i <= b.np; ++i) b.pressures[static_cast<size_t>(i)] = x[static_cast<size_t>(i)];
    for (int i = 1; i <= b.nt; ++i)
        b.temperatures[static_cast<size_t>(i)] = x[static_cast<size_t>(b.np + i)] + celsiustokelvin;
    // The filter counts start at zero; filter lines fill them in later.
    b.nfilters.fill(0);
}

void batchguesses(batchreader& r, batchrec& b)
{
    lineints v{};
    r.ints(2, v, "insufficient info in batch (3a)");
    // Any first value below 2 sets tatp.
    b.tatp = v[1] < 2;
    b.kxyz = v[2];
    // value() - 1 names the xyz word just read.
    if (b.kxyz < 1) fatalat(r.value() - 1, "in batch, no xyz flag");
}

void batchbulk(batchreader& r, batchrec& b)
{
    // Every bulk field is reset before the flag is tested, so a batch without a bulk keeps nothing
    // from the record's earlier use.
    b.bulkrow1 = r.oneint("in batch, no bulk flag");
    b.hasbulk = b.bulkrow1 >= 1;
    b.nmodesset = 0;
    b.ncompflags = 0;
    b.compflags.fill(0);
    b.bulkamounts.fill(0);
    if (!b.hasbulk) return;
    // A pseudosection needs batchbulk rows earlier in the script.
    if (s.nbatchbulks < 1) fatal("in batch, pseudosection wanted but no bulk");
    if (b.bulkrow1 > s.nbatchbulks) fatal("in batch, comp1 code out of range");
    b.bulkrow2 = r.oneint("in batch, comp2 not accessed");
    if (b.bulkrow2 == 0) {
        // A second code of 0 uses row 1 with proportion 1, so the amounts below are row 1's alone:
        // (1 - 1) * row2 + 1 * row1.
        b.bulkrow2 = 1;
        b.bulkprop = 1;
    } else {
        if (b.bulkrow2 < 1 || b.bulkrow2 > s.nbatchbulks) fatal("in batch, comp2 code out of range");
        linereals x{};
        r.reals(1, x, "in batch, no bulk proportion");
        // The proportion must lie within 0..1.
        if (x[1] < 0 || x[1] > 1) fatal("in batch, bung bulk proportion");
        b.bulkprop = x[1];
    }
    b.nbulkcomps = s.nbatchbulkcomps;
    const auto& row1 = s.batchbulks[static_cast<size_t>(b.bulkrow1)];
    const auto& row2 = s.batchbulks[static_cast<size_t>(b.bulkrow2)];
    for (size_t c = 1; c <= static_cast<size_t>(s.nbatchbulkcomps); ++c) {
        // A component counts only where row 1 holds more than 1e-4 in size; one that is zero in
        // row 1 is skipped even if row 2 has some.
        if (std::fabs(row1[c]) <= 1e-4L) continue;
        b.compflags[c] = 1;
        ++b.ncompflags;
        // With proportion 0.25, row1 40 and row2 20: 0.75 * 20 + 0.25 * 40 = 25.
        b.bulkamounts[c] = (1 - b.bulkprop) * row2[c] + b.bulkprop * row1[c];
    }
    // The number of modes set must be 0, 1 or 2.
    b.nmodesset = r.oneint("in batch, no mode setting code");
    if (b.nmodesset < 0 || b.nmodesset > 2) fatal("in batch, wrong number of modes set");
    // Each mode takes two words: a phase name and its value.
    if (r.wordsleft() < 2 * b.nmodesset) fatal("in batch, not enough pseudosection info");
    for (int m = 1; m <= b.nmodesset; ++m) {
        const std::string which = "phase" + wholetostr(m);
        const int16_t k = withposition(r.l.words[r.pos]);
        if (k == 0) fatalat(r.value(), "in batch, modeset " + which + " not in which");
        ++r.pos;
        linereals x{};
        r.reals(1, x, "in batch, modeset " + which + " mode stuffed");
        b.modephase[static_cast<size_t>(m)] = k;
        b.modevalue[static_cast<size_t>(m)] = x[1];
    }
}

void batchisopleths(batchreader& r, batchrec& b)
{
    b.nisopleths = r.oneint("in batch, no isopleth flag");
    // Isopleths and modes together stay below 3: two modes leave room for no isopleth, and one
    // mode leaves room for one.
    if (b.nisopleths >= 3 || b.nisopleths + b.nmodesset >= 3) fatal("in batch, wrong number of isopleths set");
    b.hasisopleths = b.nisopleths >= 1;
    // A negative count acts as none.
    if (b.nisopleths < 0) b.nisopleths = 0;
    // Each isopleth takes three words: a phase name, a code and a value.
    if (r.wordsleft() < 3 * b.nisopleths) bombout("readscripts", "in batch, not enough info for isopleths", 0);
    for (int i = 1; i <= b.nisopleths; ++i) {
        const int16_t k = withposition(r.l.words[r.pos]);
        if (k == 0) fatalat(r.value(), "in batch, wrong name for isopleths", "readscripts");
        ++r.pos;
        linereals x{};
        r.reals(2, x, "in batch, not enough info for isopleths", "readscripts");
        // the code is a whole number, as every count and code of the script is
        const int code = r.value() - 2;
        if (!isvalueint(code)) fatalat(code, "in batch, not enough info for isopleths", "readscripts");
        b.isophase[static_cast<size_t>(i)] = k;
        b.isocode[static_cast<size_t>(i)] = valueint(code);
        b.isovalue[static_cast<size_t>(i)] = x[2];
    }
}

void showbatch(int16_t nb)
{
    const batchrec& b = s.batches[static_cast<size_t>(nb)];
    // The heading goes out only before the first batch.
    if (nb == 1) putstr(1, "batches", 1, 13);
    std::string line;
    addwhole(2, line, nb);
    addfield(" : ", 0, line);
    for (int p = 1; p <= s.nwith; ++p) {
        const size_t k = static_cast<size_t>(p);
        // A phase of the batch shows its name; an absent one shows ".", or nothing in the last
        // column.
        if (b.phaseflags[k])
            addfield(s.withnames[k], 6, line);
        else
            addfield(p != s.nwith ? "." : "", 6, line);
    }
    addfield(" : ", 0, line);
    addwhole(4, line, b.kxyz);
    // "b" marks a batch whose guess block holds a guess of zero; finishbatches sets nzeroguesses
    // before calling here.
    addfield(b.nzeroguesses > 0 ? "b" : "", 3, line);
    if (b.hasbulk) {
        addfield(" p", 4, line);
        // A pseudosection shows " p" and then its mode count, or blanks where no mode is set.
        if (b.nmodesset > 0)
            addwhole(3, line, b.nmodesset);
        else
            addfield("  ", 0, line);
    } else {
        addfield("", 7, line);
    }
    if (b.hasisopleths) {
        addfield(" i", 4, line);
        addwhole(3, line, b.nisopleths);
    }
    putstr(0, line, 1, 13);
}

// Phase names, then the numbers of the batch; every word is read in turn.
int16_t batch(const scriptline& l)
{
    // Without a with list, batches are off (batch 1); otherwise the line's switch decides.
    s.batch = s.nwith != 0 ? l.sw : 1;
    int16_t taken = everyword;
    // A row is read only with batches on, batch lines wanted (nbatches not 0), and at least five
    // value words.
    if (s.batch != 1 && s.nbatches != 0 && l.valuewords() >= 5) {
        // nbatches of -1 means no row yet, so the first row is row 1.
        const int16_t nb = s.nbatches == -1 ? int16_t{1} : static_cast<int16_t>(s.nbatches + 1);
        checktablespace(l.keyword, nb, maxbatches, "batches");
        batchrec& b = s.batches[static_cast<size_t>(nb)];
        batchreader r{l, static_cast<int16_t>(l.used + 1)};
        // The order matters: each part goes on from the word where the previous one stopped.
        batchphases(r, b);
        batchpoints(r, b);
        batchguesses(r, b);
        batchbulk(r, b);
        batchisopleths(r, b);
        s.nbatches = nb;
        // The value words consumed: with used 1 and pos ending at 12, value() is 11 and 10 words
        // were taken.
        taken = static_cast<int16_t>(r.value() - 1);
    }
    // Switching batches off drops every batch read.
    if (s.batch == 1) s.nbatches = 0;
    if (s.nbatches < 1) putstr(0, "batch input messed up", 1, 1);
    return taken;
}

// The batch numbers of a batchswitch or batchreq line from value word first on.
int16_t batchnumbers(int first, std::array<bool, maxbatches + 1>& given, const std::string& outofrange)
{
    given.fill(false);
    int16_t distinct = 0;
    // Every word from first on must be a batch number in 1..nbatches; a number given twice counts
    // once.
    for (int i = first; i <= in.ninfo; ++i) {
        if (!isvalueint(i)) fatalat(i, outofrange);
        const int16_t b = valueint(i);
        if (b < 1 || b > s.nbatches) fatalat(i, outofrange);
        if (!given[static_cast<size_t>(b)]) ++distinct;
        given[static_cast<size_t>(b)] = true;
    }
    return distinct;
}

// "all", "all except" and batch numbers, or batch numbers.
int16_t batchswitch(const scriptline&)
{
    // A line with no value words leaves the selection as it was.
    if (in.ninfo == 0) return 0;
    std::array<bool, maxbatches + 1> given{};
    const char* const outofrange = "batchswitch not in range";
    s.batchselect.fill(false);
    // nbatches of -1 (none read yet) counts as zero batches.
    const int16_t nb = s.nbatches < 0 ? int16_t{0} : s.nbatches;
    if (valueword(1) == "all") {
        const bool except = in.ninfo >= 2 && valueword(2) == "except";
        const int16_t excluded = except ? batchnumbers(3, given, outofrange) : int16_t{0};
        // "all" selects every batch and "all except" every batch not listed: with 5 batches, "all
        // except 2 4 2" excludes 2 distinct batches and selects 3.
        for (int b = 1; b <= nb; ++b) s.batchselect[static_cast<size_t>(b)] = !given[static_cast<size_t>(b)];
        s.nbatchselect = static_cast<int16_t>(nb - excluded);
        // A bare "all" consumes one word; the other forms consume the line.
        return except ? everyword : int16_t{1};
    }
    s.nbatchselect = batchnumbers(1, given, outofrange);
    for (int b = 1; b <= nb; ++b) s.batchselect[static_cast<size_t>(b)] = given[static_cast<size_t>(b)];
    return everyword;
}

void addreqrow(const std::array<int16_t, maxbatches + 1>& numbers, int16_t n)
{
    // The new row count is checked against maxbatchreqrows before the row is written.
    nextrow(s.nbatchreq);
    checktablespace("batchreq", s.nbatchreq, maxbatchreqrows, "rows");
    batchreqrow& row = s.batchreqs[static_cast<size_t>(s.nbatchreq)];
    row.n = n;
    for (int i = 1; i <= n; ++i) row.batches[static_cast<size_t>(i)] = numbers[static_cast<size_t>(i)];
}

int16_t batchreq(const scriptline&)
{
    // A count of 0 means batchreq lines are off, so the line is skipped unread.
    if (s.nbatchreq == 0) return everyword;
    if (in.ninfo == 0) fatal("in batchreq, not enough info in a line");
    std::array<bool, maxbatches + 1> given{};
    std::array<int16_t, maxbatches + 1> numbers{};
    // "all" rebuilds the rows: one row for each batch not excepted, holding that batch alone.
    if (valueword(1) == "all") {
        const bool except = in.ninfo >= 2 && valueword(2) == "except";
        if (except) batchnumbers(3, given, "batchreq not in range");
        s.nbatchreq = 0;
        for (int b = 1; b <= s.nbatches; ++b) {
            if (given[static_cast<size_t>(b)]) continue;
            numbers[1] = static_cast<int16_t>(b);
            // Set to -1 before the first row. Where every batch is excepted it stays 0, and later
            // batchreq lines are skipped.
            if (s.nbatchreq == 0) s.nbatchreq = -1;
            addreqrow(numbers, 1);
        }
        return except ? everyword : int16_t{1};
    }
    // Every word is a batch number: a word after the numbers is no less typed than they are.
    const int16_t n = in.ninfo;
    for (int i = 1; i <= n; ++i) {
        // a whole number past 16 bits is one past every batch
        if (!isvalueint(i)) fatalat(i, isvaluewhole(i) ? "batchreq not in range" : "batchreq not given an index");
        const int16_t b = valueint(i);
        if (b < 1 || b > s.nbatches) fatalat(i, "batchreq not in range");
        numbers[static_cast<size_t>(i)] = b;
    }
    addreqrow(numbers, n);
    // More rows than batches turns batchreq off.
    if (s.nbatchreq > s.nbatches) s.nbatchreq = 0;
    return everyword;
}

// "startblock", or a variable, its value and optionally "range" and two values.
int16_t batchxyzguess(const scriptline&)
{
    if (in.ninfo == 0) {
        // An empty line is accepted only while no block exists.
        if (s.nbatchxyzguess != 0) fatal("in bxyzguess, not enough info in a line (1)");
        return 0;
    }
    if (valueword(1) == "startblock") {
        // startblock opens the next block with its counts at zero and consumes one word.
        nextrow(s.nbatchxyzguess);
        if (s.nbatchxyzguess > maxguessblocks) fatal("in bxyzguess, too big");
        guessblock& g = s.batchxyzguess[static_cast<size_t>(s.nbatchxyzguess)];
        g.nguesses = 0;
        g.nzeroguesses = 0;
        return 1;
    }
    // A guess needs a variable name and its value.
    if (in.ninfo < 2) fatalat(1, "in bxyzguess, not enough info in a line (2)");
    if (s.nbatchxyzguess < 1) fatal("batchxyzguess: guesses given before the first startblock");
    guessblock& g = s.batchxyzguess[static_cast<size_t>(s.nbatchxyzguess)];
    if (g.nguesses >= maxblockguesses) fatal("in bxyzguess, too many guesses");
    const size_t k = static_cast<size_t>(++g.nguesses);
    g.names[k] = valueword(1);
    if (!isvaluenumber(2)) fatalat(2, "in bxyzguess, no guess");
    g.values[k] = valuereal(2);
    // The range is 0..1 unless one is typed.
    g.rangelow[k] = 0;
    g.rangehigh[k] = 1;
    // A range is read only with five or more words and "range" third; otherwise the words after
    // the second are left unread.
    const bool range = in.ninfo >= 5 && valueword(3) == "range";
    if (range) {
        for (int i = 4; i <= 5; ++i)
            if (!isvaluenumber(i)) fatalat(i, "in bxyzguess, range info fubar");
        g.rangelow[k] = valuereal(4);
        g.rangehigh[k] = valuereal(5);
    }
    // Guesses of exactly zero are counted; finishbatches copies the count into each batch that
    // uses this block.
    if (g.values[k] == 0) ++g.nzeroguesses;
    return range ? 5 : 2;
}

// The number of filters, then a variable, low and high for each.
int16_t filter(const scriptline& l)
{
    // With batch lines off, filter lines are off too.
    if (s.nbatches == 0) s.nfiltersets = 0;
    if (s.nfiltersets == 0) return everyword;
    if (!isvaluewhole(1)) fatalat(1, "filter keyword must be followed by an integer");
    // -1 marks the first filter line: set 1, point 1. Once a batch's npt points are filled, the
    // next line starts the next batch: with npt 6, the seventh line is batch 2, point 1.
    if (s.nfiltersets == -1) {
        s.nfiltersets = 1;
        s.filtersetno = 1;
    } else if (s.filtersetno >= s.batches[static_cast<size_t>(s.nfiltersets)].npt) {
        ++s.nfiltersets;
        s.filtersetno = 1;
    } else {
        ++s.filtersetno;
    }
    // The set being filled must belong to the last batch read, so each batch's filter lines come
    // after its batch line and before the next one.
    if (s.nfiltersets != s.nbatches) fatal("filters not interleaved with batches");
    batchrec& b = s.batches[static_cast<size_t>(s.nfiltersets)];
    if (s.filtersetno > b.npt) fatal("too many filter sets");
    // Tested on the real value before isvalueint, so a count past 16 bits reads as too many
    // filters, not as a non-integer.
    if (valuereal(1) > maxfilters) fatalat(1, "too many filters" + capacitytext(maxfilters, "filters"));  // also a count past 16 bits
    if (!isvalueint(1)) fatalat(1, "filter keyword must be followed by an integer");
    const int16_t f = valueint(1);
    const int16_t more = static_cast<int16_t>(in.ninfo - 1);
    // Each filter takes three words: a variable, its low and its high.
    if (f < 0 || more < 3 * f) fatal("insufficient filter info");
    // Extra words must not break the groups of three; the refusal names the first word past the
    // filters (f 1 with 4 words names word 5).
    if (more % 3 != 0) fatalat(2 + 3 * f, "wrong length of filter info");
    const size_t point = static_cast<size_t>(s.filtersetno);
    b.nfilters[point] = f;
    bool refused = false;
    for (int k = 1; k <= f; ++k) {
        const int at = 2 + 3 * (k - 1);
        filterrec& fr = b.filters[point][static_cast<size_t>(k)];
        // A variable is a name, or a code typed as a whole number (2, 2.0); a word typed as a
        // number is never a name.
        const bool coded = isnumberplace(at);
        // A coded variable that checkvalueint refuses leaves the point with no filters and skips
        // the rest of the line.
        if (coded && !checkvalueint(l.keyword, at)) {
            b.nfilters[point] = 0;  // the point keeps no filters
            refused = true;
            break;
        }
        fr.code = coded ? valueint(at) : int16_t{0};
        fr.name = coded ? str22() : valueword(at);
        // The word's place is kept so that a later refusal of the name can show it.
        fr.place = valueplace(at);
        if (!isvaluenumber(at + 1)) fatalat(at + 1, "lower filter not a number");
        if (!isvaluenumber(at + 2)) fatalat(at + 2, "higher filter not a number");
        fr.low = valuereal(at + 1);
        fr.high = valuereal(at + 2);
        // Temperature filters (code 2 or name T) are typed in degrees C and held in kelvin, like a
        // batch's temperatures.
        if (fr.code == 2 || fr.name == "T") {
            fr.low += celsiustokelvin;
            fr.high += celsiustokelvin;
        }
    }
    s.filtergiven = s.nfiltersets >= 1;
    return refused ? everyword : static_cast<int16_t>(1 + 3 * f);
}

int16_t batchbulks(const scriptline& l)
{
    // A switch of 1 skips the line.
    if (l.sw == 1) return everyword;
    // Every word is an amount; the first row sets how many a row holds.
    for (int i = 1; i <= in.ninfo; ++i)
        if (!isvaluenumber(i)) fatalat(i, "wrong batchbulk info");
    // The first row's word count sets the components. Later rows need at least that many words and
    // read only that many.
    const int16_t count = s.nbatchbulks == 0 ? in.ninfo : s.nbatchbulkcomps;
    if (count < 1 || in.ninfo < count) fatal("wrong batchbulk info");
    linereals v{};
    for (int i = 1; i <= count; ++i) v[static_cast<size_t>(i)] = valuereal(i);
    if (s.nbatchbulks == 0) {
        // The capacity is checked before the count is stored.
        checktablespace(l.keyword, count, maxbatchbulkcomps, "components");
        s.nbatchbulkcomps = count;
    }
    ++s.nbatchbulks;
    checktablespace(l.keyword, s.nbatchbulks, maxbatchbulkrows, "rows");
    real sum = 0;
    for (int i = 1; i <= s.nbatchbulkcomps; ++i) sum += v[static_cast<size_t>(i)];
    // A sum that is not positive (NaN too) drops every row read so far; the next row then sets the
    // component count again.
    if (!(sum > 0)) {
        s.nbatchbulks = 0;
        putstr(0, " bulk composition is bad", 1, 1);
        return count;
    }
    for (int i = 1; i <= s.nbatchbulkcomps; ++i)
        s.batchbulks[static_cast<size_t>(s.nbatchbulks)][static_cast<size_t>(i)] = v[static_cast<size_t>(i)] * 100 / sum;
    return count;
}

int16_t mcit(const scriptline& l)
{
    // The defaults are set before any test, so a switched-off or short line leaves both at 1.
    s.mcrunlimit = 1;
    s.mcwanted = 1;
    if (l.sw == 1) return everyword;
    // Fewer than two words keeps the defaults and still consumes two words.
    if (in.ninfo < 2) return 2;
    for (int i = 1; i <= 2; ++i)
        if (!isvaluenumber(i)) fatalat(i, "wrong mcit info");
    // The count must fit a whole number of 16 bits.
    if (!isvalueint(2)) fatalat(2, "wrong mcit info");  // a count: a whole number
    s.mcrunlimit = valuereal(1);
    s.mcwanted = valueint(2);
    return 2;
}

int16_t mcrange(const scriptline& l)
{
    // Needs mc lines on (nmc not 0) and three words: a name and two numbers.
    if (l.sw == 1 || s.nmc == 0 || l.valuewords() < 3) return everyword;
    for (int i = 2; i <= 3; ++i)
        if (!isvaluenumber(i)) fatalat(i, "wrong mcrange info");
    nextrow(s.nmcrange);
    if (s.nmcrange > maxmcentries) fatal("too many mcrange" + capacitytext(maxmcentries, "mcrange lines"));
    mcrangerec& r = s.mcranges[static_cast<size_t>(s.nmcrange)];
    // The name is value word 1 as typed.
    r.name = l.words[l.used + 1];
    r.value1 = valuereal(2);
    r.value2 = valuereal(3);
    return 3;
}

int16_t mcrangenamed(const str22& name)
{
    // The first range of that name, or 0 where there is none.
    for (int r = 1; r <= s.nmcrange; ++r)
        if (s.mcranges[static_cast<size_t>(r)].name == name) return static_cast<int16_t>(r);
    return 0;
}

// A name, a constant, the number of terms, then a coefficient and an mcrange name a term.
int16_t mcfunc(const scriptline& l)
{
    // Needs mcrange lines read earlier, and at least five words.
    if (l.sw == 1 || s.nmc == 0 || s.nmcrange == 0 || l.valuewords() < 5) return everyword;
    for (int i = 2; i <= 3; ++i)
        if (!isvaluenumber(i)) fatalat(i, "wrong mcfunc info (1)");
    nextrow(s.nmcfunc);
    if (s.nmcfunc > maxmcentries) fatal("too many mcfunc" + capacitytext(maxmcentries, "mcfunc lines"));
    if (!isvalueint(3)) fatalat(3, "wrong mcfunc info (1)");  // a count: a whole number
    const int16_t nterms = valueint(3);
    // A count over the limit is refused before a negative one.
    if (nterms > maxmcterms) fatalat(3, "too many terms in mcfunc" + capacitytext(maxmcterms, "terms"));
    if (nterms < 0) fatalat(3, "wrong mcfunc info (1)");
    mcfuncrec& f = s.mcfuncs[static_cast<size_t>(s.nmcfunc)];
    f.name = valueword(1);
    f.constant = valuereal(2);
    f.nterms = nterms;
    for (int t = 1; t <= f.nterms; ++t) {
        // Term t uses words 2t + 2 and 2t + 3, so term 1 is words 4 and 5. The constant is word 2
        // and the count word 3.
        const int at = 2 * t + 2;  // the coefficient's value word; its range name follows
        if (!numberat(at)) fatalat(at, "wrong mcfunc info (2)");
        // A range name past the line's end finds nothing and is refused.
        const int16_t r = at + 1 <= in.ninfo ? mcrangenamed(valueword(at + 1)) : int16_t{0};
        if (r == 0) fatalat(at + 1, "wrong mcfunc info (3)");
        f.coeffs[static_cast<size_t>(t)] = valuereal(at);
        f.ranges[static_cast<size_t>(t)] = r;
    }
    // Name, constant and count, then two words for each term.
    return static_cast<int16_t>(3 + 2 * f.nterms);
}

void mcvariable(mcrec& e, const str22& varword)
{
    const char last = varword.empty() ? ' ' : varword.back();
    // The last character a, b or c gives abc 1, 2 or 3. The rest must be at least 4 long, end in
    // ")" and begin with W(, a( or DQF(, so "W(x)b" gives abc 2, varname "W(x)" and vartype 1.
    if (last != 'a' && last != 'b' && last != 'c') fatalat(2, "in mc, abc");
    e.abc = static_cast<int16_t>(last - 'a' + 1);
    e.varword = varword;
    e.varname = varword.substr(0, varword.size() - 1);
    const str22& v = e.varname;
    if (v.size() < 4) fatalat(2, "in mc, mcvarname (1)");
    if (v.back() != ')') fatalat(2, "in mc, mcvarname (2)");
    if (v.compare(0, 2, "W(") == 0)
        e.vartype = 1;
    else if (v.compare(0, 2, "a(") == 0)
        e.vartype = 2;
    else if (v.compare(0, 4, "DQF(") == 0)
        e.vartype = 3;
    else
        fatalat(2, "in mc, mcvarname (3)");
}

void mcreference(mcrec& e, const str22& refword)
{
    const char kind = refword.empty() ? ' ' : refword.front();
    // The first character is the kind of reference; the rest names a range.
    const str22 refname = refword.size() > 1 ? refword.substr(1) : str22();
    if (kind == '<' || kind == '>') fatalat(3, "in mc, >/< not currently implemented");
    // An 'f' reference uses the mcfunc named by the whole variable word. Its value is the constant
    // plus each coefficient times its range's value1: constant 1 and a term 2 with value1 3 give
    // 7.
    if (kind == 'f') {
        if (s.nmcfunc < 1) fatal("in mc, no mcfunc");
        int16_t fn = 0;
        for (int f = 1; f <= s.nmcfunc && fn == 0; ++f)
            if (s.mcfuncs[static_cast<size_t>(f)].name == e.varword) fn = static_cast<int16_t>(f);
        if (fn == 0) fatalat(2, "in mc, no match with mcfunc");
        const mcfuncrec& f = s.mcfuncs[static_cast<size_t>(fn)];
        real x = f.constant;
        for (int t = 1; t <= f.nterms; ++t)
            x += f.coeffs[static_cast<size_t>(t)] * s.mcranges[static_cast<size_t>(f.ranges[static_cast<size_t>(t)])].value1;
        e.value1 = x;
        // A negative ref holds the function's number; refkind -2 marks it.
        e.ref = static_cast<int16_t>(-fn);
        e.refkind = -2;
    } else if (kind == '=') {
        if (s.nmcrange < 1) fatal("in mc, no mcrange");
        const int16_t r = mcrangenamed(refname);
        if (r == 0) fatalat(3, "in mc, no match with mcrange");
        e.value1 = s.mcranges[static_cast<size_t>(r)].value1;
        e.ref = r;
        e.refkind = 0;
    } else {
        fatalat(3, "in mc, bad range info");
    }
}

void showmc()
{
    const mcrec& e = s.mcentries[static_cast<size_t>(s.nmc)];
    if (s.nmc == 1) putstr(1, "mc info", 1, 13);
    std::string line;
    addwhole(2, line, s.nmc);
    addfield("", 2, line);
    addfield(e.phase, -7, line);
    addfield(e.varword, -15, line);
    addreal(3, true, 9, e.value1, line);
    // value2 is shown only where there is no reference.
    if (e.ref != 0)
        addfield("", 8, line);
    else
        addreal(3, true, 8, e.value2, line);
    addwhole(3, line, e.vartype);
    addwhole(3, line, e.abc);
    // A function reference shows as "f" followed by its number, and a range reference as " r "
    // followed by its name.
    if (e.refkind == -2) {
        addfield(" f", 0, line);
        // the function's tag: "f12" reads as one word
        addfield(wholetostr(-e.ref), 2, line);
    } else if (e.ref != 0) {
        addfield(" r ", 0, line);
        addfield(s.mcranges[static_cast<size_t>(e.ref)].name, 0, line);
    }
    putstr(0, line, 1, 13);
}

// A phase, a variable, then two values or a reference.
int16_t mc(const scriptline& l)
{
    int16_t taken = everyword;
    // An entry is read only with the line not switched off, mc lines wanted (nmc not 0), and three
    // or more words.
    if (l.sw != 1 && s.nmc != 0 && l.valuewords() >= 3) {
        nextrow(s.nmc);
        if (s.nmc > maxmcentries) fatal("too many mc" + capacitytext(maxmcentries, "mc lines"));
        if (s.nsamecoding >= 1) fatal("scriptfile samecoding not implemented in mczt");
        const int16_t p = static_cast<int16_t>(l.used + 1);
        mcrec& e = s.mcentries[static_cast<size_t>(s.nmc)];
        // The entry is reset, so values from an earlier use of the row do not linger.
        e = mcrec{};
        e.phase = l.words[p];
        if (withposition(e.phase) == 0) fatalat(1, e.phase + " in mc not in \"with\"");
        e.nphasewords = 1;
        e.phasewords[1] = e.phase;
        mcvariable(e, l.words[p + 1]);
        // A numeric third word means two values follow; otherwise the third word is a reference.
        if (isvaluenumber(3)) {
            if (!isvaluenumber(4)) fatalat(4, "in mc, not enough info");
            e.value1 = valuereal(3);
            e.value2 = valuereal(4);
            taken = 4;
        } else {
            mcreference(e, l.words[p + 2]);
            taken = 3;
        }
        // A DQF variable's value also goes to the DQF field that abc picks.
        if (e.vartype == 3) (e.abc == 1 ? e.dqfa : e.abc == 2 ? e.dqfb : e.dqfc) = e.value1;
    }
    // Once any entry exists, every mc line shows the latest one.
    if (s.nmc >= 1) showmc();
    // mc is 0 while entries exist and 1 while there are none.
    s.mc = s.nmc >= 1 ? 0 : 1;
    return taken;
}

// The keyword table: "flitter" and "mcbulk" share their handlers with "filter" and "batchbulk",
// and anylength marks the lines whose value list has no fixed length.
const handlerrow handlerrows[] = {
    {"batch", batch},
    {"batchswitch", batchswitch, valuelist::anylength},
    {"batchreq", batchreq, valuelist::anylength},
    {"batchxyzguess", batchxyzguess},
    {"filter", filter},
    {"flitter", filter},
    {"batchbulk", batchbulks, valuelist::anylength},
    {"mcbulk", batchbulks, valuelist::anylength},
    {"mcit", mcit},
    {"mcrange", mcrange},
    {"mcfunc", mcfunc},
    {"mc", mc},
};

}  // namespace

const handlerrow* batchkeyword(const str22& keyword)
{
    return findrow(std::begin(handlerrows), std::end(handlerrows), keyword);
}

void batchkeywordrows(std::vector<listedkeyword>& rows)
{
    // Every keyword of the table is listed under the one heading.
    for (const handlerrow& row : handlerrows) rows.push_back({row.keyword, "batches, Monte Carlo and filters"});
}

void finishbatches()
{
    for (int nb = 1; nb <= s.nbatches; ++nb) {
        batchrec& b = s.batches[static_cast<size_t>(nb)];
        // A batch takes the zero-guess count of its guess block kxyz where that block exists, and
        // 0 otherwise.
        b.nzeroguesses = b.kxyz <= s.nbatchxyzguess ? s.batchxyzguess[static_cast<size_t>(b.kxyz)].nzeroguesses : int16_t{0};
        showbatch(static_cast<int16_t>(nb));
    }
    // Without any guess block the consistency step reports the missing blocks instead.
    if (s.nbatchxyzguess < 1) return;
    // kxyz is checked only after every batch has been shown, and only where some guess block
    // exists.
    for (int nb = 1; nb <= s.nbatches; ++nb)
        if (s.batches[static_cast<size_t>(nb)].kxyz > s.nbatchxyzguess) fatal("in batch, kxyz out of range");
}

}  // namespace zt
