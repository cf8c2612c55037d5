/*
 * Collects the points of each Monte Carlo run and writes the runs that meet the batch requests.
 * accumulatemc is called once per computed point: fillslot appends the point to the loop state's
 * slots and marks it ok and inside its filters in the batch's copy in batchwork. After the last
 * point of the last batch, meetsrequests checks those marks, and writerun writes the run to the
 * results list, the summary and the csv tables. startresults opens the results list on the first
 * call, and writeqlslots or endresults closes it. pd.mcsuccesses counts the written runs; the list
 * is closed once it reaches settings.mcwanted.
 */
#include "phasediagram/mcaccumulate.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "runtime/records/equilibriumstate.h"
#include "numeric/summary.h"
#include "phasediagram/batches.h"
#include "phasediagram/drawingdata.h"
#include "phasediagram/resultseams.h"
#include "phasediagram/services.h"
#include "runtime/channels.h"
#include "runtime/console.h"
#include "runtime/numberformat.h"
#include "runtime/reporter.h"
#include "runtime/units.h"
#include "runtime/wordplace.h"
#include "script/settings.h"

namespace zt {

namespace {

// Turns an int index into a size_t subscript; the arrays here are used from index 1.
size_t at(int i) { return static_cast<size_t>(i); }

constexpr wordset summaryset = 4;
constexpr wordset consolesummarylog = 13;
// One bit per csv channel, the channel set that putstr is given for each table.
constexpr wordset csvset = wordset{1} << chcsv;
constexpr wordset csv2set = wordset{1} << chcsv2;
constexpr int valuesperline = 16;

std::string fixed(int d, real x) { return fixedtostr(static_cast<int16_t>(d), x); }

std::string column(const std::string& text, int16_t width) {
    std::string out;
    addfield(text, width, out);
    return out;
}

// Negative counts read as 0, so the loops over entries or ranges then run no times.
int16_t nmcentries() { return settings.nmc > 0 ? settings.nmc : int16_t{0}; }
int16_t nmcranges() { return settings.nmcrange > 0 ? settings.nmcrange : int16_t{0}; }

// The points the loop makes in the current batch pass.
long pointsinpass(const loopstate& ls) {
    long n = 1;
    for (int i = 1; i <= ls.nloops; ++i) n *= ls.looplimits[at(i)];
    return n;
}

// Entry k's value as the lists show it: a DQF term as its coefficient in the a-x file
// moved by this run's change.
real shownvalue(const loopstate& ls, int k) {
    const mcrec& e = settings.mcentries[at(k)];
    const real value = ls.mcrunvalue[at(k)];
    if (e.vartype != 3) return value;
    const real change = value - ls.mcbase[at(k)];
    if (e.abc == 2) return e.dqfb - change;
    return (e.abc == 1 ? e.dqfa : e.dqfc) + change;
}

std::string qlvalue(const loopstate& ls, int k) {
    return fixed(settings.mcentries[at(k)].abc == 2 ? 6 : 5, shownvalue(ls, k));
}

int summarydecimals(int16_t abc) { return abc == 2 ? 7 : abc == 3 ? 6 : 4; }

// A "-ql" line being built; values separated by ", ", 16 to a line.
struct qlbuilder {
    std::string line;
    int count = 0;
    void value(const std::string& v) {
        if (count > 0) {
            line += ", ";
            if (count % valuesperline == 0) {
                qlline(0, line, 1);
                line = "  ";
            }
        }
        line += v;
        ++count;
    }
    // Writes what is pending with the given number of line ends after it, and starts the next line
    // empty.
    void end(int16_t after) {
        qlline(0, line, after);
        line.clear();
        count = 0;
    }
};

// Code 1 is P and code 2 is T; codes 3 to maxvars index the point's variables, and any other code
// gives 0.
real conditionvalue(const mcslot& s, int16_t code) {
    if (code == 1) return s.p;
    if (code == 2) return s.t;
    return code >= 3 && code <= maxvars ? s.vars[at(code)] : 0;
}

// A filter's variable code past the variables of its point would test a value of 0; the count
// is known only once the point is found, so that is where the code is refused.
void checkfiltercodes(int16_t b, int16_t p) {
    const int last = std::min(eq.nvar + eq.nxp, maxvars);
    const batchrec& r = settings.batches[at(b)];
    if (p < 1 || p > maxbatchpt) return;  // fillslot refuses the point
    for (int k = 1; k <= r.nfilters[at(p)]; ++k) {
        const filterrec& f = r.filters[at(p)][at(k)];
        // Codes up to the point's last variable are accepted; each larger one is refused with its
        // place in the input.
        if (f.code <= last) continue;
        refuseplaced("accumulatemc",
                     "filter variable " + wholetostr(f.code) + " is not a variable of its point (max = " + wholetostr(last) + ")",
                     f.place);
    }
}

// Every filter of the point must hold the value strictly inside its bounds, so a value equal to
// low or high fails. A point with no filters passes.
bool insidefilter(const mcslot& s) {
    const batchrec& r = settings.batches[at(s.batch)];
    for (int k = 1; k <= r.nfilters[at(s.point)]; ++k) {
        const filterrec& f = r.filters[at(s.point)][at(k)];
        const real v = conditionvalue(s, f.code);
        if (!(f.low < v && v < f.high)) return false;
    }
    return true;
}

// Appends the point as a new slot. Too many slots, or a point number outside 1 to maxbatchpt,
// stops the program before anything is stored.
void fillslot(loopstate& ls, int16_t b, int16_t p, bool success) {
    if (ls.nslots >= maxmcslots) {
        bombout("accumulatemc", "too many points in a run (max = " + wholetostr(maxmcslots) + ")", 0);
    }
    if (p < 1 || p > maxbatchpt) {
        bombout("accumulatemc", "too many points in batch " + wholetostr(b) + " (max = " + wholetostr(maxbatchpt) + ")", 0);
    }
    mcslot& s = ls.slots[at(++ls.nslots)];
    s.batch = b;
    s.point = p;
    s.nvar = eq.nvar;
    s.nxp = eq.nxp;
    s.success = success;
    batchcopy& c = batchwork.batch[at(b)];
    // A negative ncols means the batch has no columns yet, so the first point filled names them.
    // Variables 3..last become columns 1..last-2: with nvar + nxp = 7 there are 5 columns.
    if (c.ncols < 0) {
        const int last = std::min(eq.nvar + eq.nxp, maxvars);
        c.ncols = static_cast<int16_t>(std::max(0, last - 2));
        for (int g = 3; g <= last; ++g) c.colnames[at(g - 2)] = eq.calcvarnames[at(g)];
    }
    if (success) {
        s.p = summary.pequil;
        s.t = summary.tequil;
        const int last = eq.nvar + eq.nxp;
        // Variables past this point's last are zeroed, so no value from an earlier point remains.
        for (int g = 3; g <= maxvars; ++g) s.vars[at(g)] = g <= last ? eq.varvalue[at(g)] : 0;
        s.g = summary.sysg[1];
        s.h = summary.sysh[1];
        s.s = summary.syss[1];
        s.v = summary.sysv[1];
        s.rho = summary.sysrho[1];
        s.reaction = ls.reactiontext;
        c.pointpass[at(p)] = !settings.filtergiven || insidefilter(s);
    } else {
        s.p = 0;
        // A failed point is given T = celsiustokelvin, which is 0 when shown in Celsius, and zero
        // for every other value.
        s.t = celsiustokelvin;
        s.vars.fill(0);
        s.g = s.h = s.s = s.v = s.rho = 0;
        s.reaction.clear();
        c.pointpass[at(p)] = false;
    }
    c.pointok[at(p)] = success;
}

// Whether the run meets every batch request; the first request it fails is tallied.
bool meetsrequests() {
    for (int k = 1; k <= settings.nbatchreq; ++k) {
        const batchreqrow& row = settings.batchreqs[at(k)];
        // The test is per request, not per point: one point may be the ok one and another the one
        // inside the filters. An unfilled point counts only through the flags left in batchwork.
        bool anyok = false, anypass = false;
        for (int i = 1; i <= row.n; ++i) {
            const batchcopy& c = batchwork.batch[at(row.batches[at(i)])];
            for (int p = 1; p <= maxbatchpt; ++p) {
                anyok = anyok || c.pointok[at(p)];
                anypass = anypass || c.pointpass[at(p)];
            }
        }
        if (!anyok) ++batchwork.reqnotok[at(k)];
        if (!anypass) ++batchwork.reqnotpass[at(k)];
        // The loop stops at the first failed request, so later requests are not tallied for this
        // run.
        if (!anyok || !anypass) return false;
    }
    return true;
}

// Every 250 runs it shows "(run, successes)". Every 10000 it adds each request's failure tallies
// and resets them; every 2500 it starts a new line. The 10000 test comes first because those runs
// are multiples of 2500 too.
void progress(long run) {
    std::string text = "(" + wholetostr(static_cast<real>(run)) + ", " + wholetostr(pd.mcsuccesses) + ") ";
    if (run % 10000 == 0) {
        text += "\n\n";
        for (int k = 1; k <= settings.nbatchreq; ++k) {
            int32_t& notok = batchwork.reqnotok[at(k)];
            int32_t& notpass = batchwork.reqnotpass[at(k)];
            const std::string n = wholetostr(k);
            if (notok == 0 && notpass == 0) {
                text += n + ":0 ";
            } else if (settings.filtergiven) {
                // With filters the total is shown, followed by the not-ok and not-passing counts,
                // for example 3:7(5/2).
                text += n + ":" + wholetostr(static_cast<real>(notok) + notpass) + "(" + wholetostr(notok) + "/" +
                        wholetostr(notpass) + ") ";
            } else {
                text += n + ":" + wholetostr(notok) + " ";
            }
            notok = notpass = 0;
        }
        text += "\n";
    } else if (run % 2500 == 0) {
        text += "\n";
    }
    writeconsole(text);
}

// Resets the run's counters and opens the results list. resultsstarted makes this happen once.
void startresults(loopstate& ls) {
    pd.mcsuccesses = 0;
    batchwork.reqnotok.fill(0);
    batchwork.reqnotpass.fill(0);
    putstr(1, "starting to accumulate results", 2, consolesummarylog);
    qlline(1, " results = {", 1);
    ls.resultsstarted = ls.resultsopen = true;
}

// The first line of a run's entry: the values this run gave the Monte Carlo entries.
void writerunhead(const loopstate& ls, long run) {
    // A zero mcoutcurrentway leaves the first line as live values and comments out the second; any
    // other value reverses this. The first line holds only entries with ref 0 and then the range
    // draws; the second holds every entry.
    const bool currentway = settings.mcoutcurrentway == 0;
    qlbuilder q;
    q.line = currentway ? "{{(* cw *) " : "{{(* cw  ";
    for (int k = 1; k <= nmcentries(); ++k) {
        if (settings.mcentries[at(k)].ref == 0) q.value(qlvalue(ls, k));
    }
    if (nmcranges() > 0) {
        // A separator only after a value: a list may not begin with one.
        if (q.count > 0) q.line += ", ";
        q.end(1);
        q.line = "  ";
        for (int r = 1; r <= nmcranges(); ++r) q.value(fixed(5, settings.mcranges[at(r)].value1 + ls.mcrangedraw[at(r)]));
    }
    // Closes the comment that opened the first line.
    if (!currentway) q.line += " *)";
    q.end(1);

    q.line = currentway ? "  (* nw    " : "  (* nw *) ";
    for (int k = 1; k <= nmcentries(); ++k) q.value(qlvalue(ls, k));
    if (currentway) q.line += " *)";
    q.line += "}, ";
    // The run number is noted only with filters given and below 10000.
    if (settings.filtergiven && run < 10000) q.line += " (* " + wholetostr(static_cast<real>(run)) + " *)";
    q.end(1);
}

// True for the last slot overall, or when the next slot belongs to another batch.
bool lastofbatch(const loopstate& ls, int n) { return n == ls.nslots || ls.slots[at(n + 1)].batch != ls.slots[at(n)].batch; }

int16_t pdecimals() { return std::max<int16_t>(settings.pdecimals, 2); }
int16_t tdecimals() { return std::max<int16_t>(settings.tdecimals, 1); }

// Writes each slot as a nested list, and a batch's first point also opens the batch's list under
// its label. Variables break onto a new line before the 12th, 24th, 36th and 48th, unless that one
// is the last. So 12 variables stay on one line, while 13 break before the 12th.
void writeqlslots(loopstate& ls, bool closing) {
    constexpr int breaks[] = {12, 24, 36, 48};
    for (int n = 1; n <= ls.nslots; ++n) {
        const mcslot& s = ls.slots[at(n)];
        std::string line = " ";
        line += s.point == 1 ? "{{ (* " + wholetostr(settings.batchlabel[at(s.batch)]) + " *) { " : " {         {";
        if (!s.success) {
            line += "0, 0}, {";
        } else {
            line += fixed(pdecimals(), s.p) + ", " + fixed(tdecimals(), s.t - celsiustokelvin) + "}, {";
            const int last = s.nvar + s.nxp;
            for (int g = 3; g <= last; ++g) {
                const int ordinal = g - 2;
                if (ordinal > 1) {
                    line += ", ";
                    if (ordinal != last - 2 && std::find(std::begin(breaks), std::end(breaks), ordinal) != std::end(breaks)) {
                        qlline(0, line, 1);
                        line = std::string(13, ' ');
                    }
                }
                line += fixed(4, s.vars[at(g)]);
            }
        }
        if (!s.reaction.empty()) line += "}, {\"" + s.reaction + "\"";
        line += "}}";
        if (n == ls.nslots) {
            // The last slot closes the run's entry with its largest filter distance.
            line += "},     " + fixed(3, filterdistance(ls)) + "}";
            if (closing) {
                qlline(0, line + "};", 2);
                ls.resultsopen = false;
            } else {
                // The separator waits for the next entry, so that a list the run limit
                // ends can still be closed.
                qlline(0, line, 0);
                ls.resultspending = true;
            }
        } else {
            qlline(0, line + (lastofbatch(ls, n) ? "}," : ","), 1);
        }
    }
}

// The first written run starts the summary with two numbers: how many entry values its last line
// holds and the number of batches. For 20 entries, (19 % 16) + 1 = 4. Then come the entry values,
// with ref 0 and one per range, and one line per slot.
void writesummary(const loopstate& ls) {
    if (ls.nresults == 1) {
        const int16_t n = nmcentries();
        const int16_t onlast = n > 0 ? static_cast<int16_t>((n - 1) % valuesperline + 1) : int16_t{0};
        putstr(2, wholetostr(onlast) + " " + wholetostr(settings.nbatches) + " ", 2, summaryset);
    }
    std::string line;
    int count = 0;
    auto value = [&](const std::string& v) {
        if (count > 0 && count % valuesperline == 0) {
            putstr(0, line, 1, summaryset);
            line = "  ";
        }
        line += v + " ";
        ++count;
    };
    for (int k = 1; k <= nmcentries(); ++k) {
        const mcrec& e = settings.mcentries[at(k)];
        if (e.ref == 0) value(fixed(summarydecimals(e.abc), ls.mcrunvalue[at(k)]));
    }
    for (int r = 1; r <= nmcranges(); ++r) {
        for (int k = 1; k <= nmcentries(); ++k) {
            const mcrec& e = settings.mcentries[at(k)];
            // Only the first entry tied to range r with refkind 0 is used, and its value is
            // written only if it is not a DQF term.
            if (e.ref != r || e.refkind != 0) continue;
            if (e.vartype != 3) value(fixed(summarydecimals(e.abc), ls.mcrunvalue[at(k)]));
            break;
        }
    }
    putstr(0, line, 1, summaryset);

    for (int n = 1; n <= ls.nslots; ++n) {
        const mcslot& s = ls.slots[at(n)];
        const int nvars = s.nvar + s.nxp - 2;
        line = s.point == 1 ? wholetostr(s.batch) + " " + wholetostr(settings.batches[at(s.batch)].npt) + " " : "    ";
        line += wholetostr(nvars) + " ";
        if (s.success) {
            line += fixed(pdecimals(), s.p) + " " + fixed(tdecimals(), s.t - celsiustokelvin) + " ";
            for (int g = 3; g <= s.nvar + s.nxp; ++g) {
                const int ordinal = g - 2;
                // Breaks before the 12th and 24th variable unless it is the last, as in the
                // results list.
                if ((ordinal == 12 || ordinal == 24) && ordinal != nvars) {
                    putstr(0, line, 1, summaryset);
                    line = "    ";
                }
                line += fixed(4, s.vars[at(g)]) + " ";
            }
        }
        putstr(0, line, n == ls.nslots ? 2 : 1, summaryset);
    }
}

// The csv heads, one block per point of the run as the rows hold them: the run number,
// P, T and the batch's variables, each named after its batch ("2-P"), and after its
// point too from the second point of a batch on ("2.2-P").
void writecsvheads(const loopstate& ls) {
    std::string head, head2;
    for (int n = 1; n <= ls.nslots; ++n) {
        const mcslot& s = ls.slots[at(n)];
        const batchcopy& c = batchwork.batch[at(s.batch)];
        std::string tag = wholetostr(s.batch);
        if (s.point > 1) tag += "." + wholetostr(s.point);
        tag += "-";
        head += "   #, " + column(tag + "P", 10) + ", " + column(tag + "T", 10) + ", ";
        for (int i = 1; i <= c.ncols; ++i) head += column(tag + c.colnames[at(i)], 10) + ", ";
        head2 += "   #, ";
        // The system-property table has its own heads, G, H, S, V and rho, for each point.
        for (const char* what : {"G", "H", "S", "V", "rho"}) head2 += column(tag + what, 10) + ", ";
    }
    writecsv(chcsv, head);
    putstr(0, "", 1, csvset);
    if (settings.systemprops) {
        writecsv(chcsv2, head2);
        putstr(0, "", 1, csv2set);
    }
}

// Failed points get -1 in every column. A point with fewer variables than its batch's columns is
// padded with blank fields.
void writecsvs(const loopstate& ls, long run) {
    if (ls.nresults == 1) writecsvheads(ls);
    const std::string runfield = column(wholetostr(static_cast<real>(run)), 4) + ", ";
    const std::string failed = column("-1", 10) + ", ";
    const std::string blank = column("", 10) + ", ";
    std::string line, line2;
    for (int n = 1; n <= ls.nslots; ++n) {
        const mcslot& s = ls.slots[at(n)];
        const batchcopy& c = batchwork.batch[at(s.batch)];
        line += runfield + column(fixed(3, s.p), 10) + ", " + column(fixed(2, s.t - celsiustokelvin), 10) + ", ";
        // Exactly the batch's columns, so that every value stands under its own head.
        const int have = s.nvar + s.nxp - 2;
        for (int i = 1; i <= c.ncols; ++i) {
            if (!s.success) line += failed;
            else line += i <= have ? column(fixed(5, s.vars[at(i + 2)]), 10) + ", " : blank;
        }
        line2 += runfield;
        for (real x : {s.g, s.h, s.s, s.v, s.rho}) line2 += s.success ? column(fixed(3, x), 10) + ", " : failed;
    }
    writecsv(chcsv, line);
    putstr(0, "", 1, csvset);
    flushcsv(chcsv);
    // Without the system properties (always so with batches) the table would hold only
    // zeros: it is not written, and the empty file is erased at the end of the run.
    if (settings.systemprops) {
        writecsv(chcsv2, line2);
        putstr(0, "", 1, csv2set);
        flushcsv(chcsv2);
    }
}

// The run that brings the successes to mcwanted closes the list. Any earlier run's deferred
// separator is written before this run's entry.
void writerun(loopstate& ls, long run) {
    ++pd.mcsuccesses;
    const bool closing = pd.mcsuccesses == settings.mcwanted;
    if (ls.resultspending) {
        qlline(0, ",", 2);
        ls.resultspending = false;
    }
    ++ls.nresults;
    writerunhead(ls, run);
    writeqlslots(ls, closing);
    writesummary(ls);
    writecsvs(ls, run);
}

}  // namespace

// For example runhi 3 and runlo 27 give run 30027.
long runnumber(const loopstate& ls) { return 10000L * ls.runhi + ls.runlo; }

// The signed distance of each filtered value from the middle of its bounds, scaled so that low is
// -1 and high is +1. The one of largest size is kept. With bounds 500 and 700 and a value of 650,
// it is 2·50/200 = 0.5. Zero-width filters and failed points are skipped, and with no filters it
// is 0.
real filterdistance(const loopstate& ls) {
    real best = 0;
    if (!settings.filtergiven) return best;
    for (int n = 1; n <= ls.nslots; ++n) {
        const mcslot& s = ls.slots[at(n)];
        if (!s.success) continue;
        const batchrec& r = settings.batches[at(s.batch)];
        for (int k = 1; k <= r.nfilters[at(s.point)]; ++k) {
            const filterrec& f = r.filters[at(s.point)][at(k)];
            if (f.high == f.low) continue;
            const real d = 2 * (conditionvalue(s, f.code) - (f.low + f.high) / 2) / (f.high - f.low);
            if (std::fabs(d) > std::fabs(best)) best = d;
        }
    }
    return best;
}

void accumulatemc(loopstate& ls, int16_t b, int16_t p, bool& success) {
    const long run = runnumber(ls);
    // Progress is shown only at the first point of the first batch of a run.
    const bool runstart = ls.firstbatch && p == 1;
    if (runstart && run % 250 == 0) progress(run);
    if (success && settings.filtergiven) checkfiltercodes(b, p);
    if (!ls.resultsstarted) startresults(ls);
    fillslot(ls, b, p, success);
    // The point's own failure is kept in its slot; success goes back to the caller true unless the
    // finished run fails the requests.
    success = true;
    // Nothing more is done until the last point of the last batch in this pass.
    if (b != settings.nbatches || p != pointsinpass(ls)) return;
    if (meetsrequests()) writerun(ls, run);
    else success = false;
}

// Closes a list that no run closed. resultspending is cleared so that no separator follows the
// close.
void endresults(loopstate& ls) {
    if (!ls.resultsopen) return;
    qlline(0, "};", 2);
    ls.resultspending = ls.resultsopen = false;
}

}  // namespace zt
