/*
 * Varies chosen thermodynamic parameters of the loaded phases from one calculation run to the
 * next. setupmontecarlo must come first: it resolves each entry's phase names to phase numbers,
 * records each entry's base value from its first phase, builds its label and writes the settings
 * out as "-ql" lists. domontecarlo then draws new values, uniform or Gaussian when gaussmc is set,
 * and writes them into every phase of each entry; endmontecarlo writes the bases back. An entry
 * varies on its own, follows one shared range draw, or follows a linear function of range draws.
 * The Gaussian scales and draws live in mcs, which resetmontecarlo clears.
 */
#include "phasediagram/montecarlo.h"

#include <cmath>
#include <string>

#include "ax/phaserecords.h"
#include "numeric/methods/random.h"
#include "phasediagram/resultseams.h"
#include "phasediagram/services.h"
#include "runtime/channels.h"
#include "runtime/numberformat.h"
#include "runtime/reporter.h"
#include "runtime/units.h"
#include "runtime/words.h"

namespace zt {

// Gaussian scales and draws share one numbering: slots 1..nmcrange belong to the ranges, and the
// slots after them belong to the entries with ref 0, in entry order.
montecarlostate mcs;

void resetmontecarlo() { mcs = montecarlostate{}; }

namespace {

size_t at(int i) { return static_cast<size_t>(i); }

constexpr wordset qlchannel = 1 << chql;
constexpr wordset consolesummarylog = 13;

std::string quoted(const std::string& text) { return "\"" + text + "\""; }
std::string fixed4(real x) { return fixedtostr(4, x); }

mcrec& entry(int e) { return settings.mcentries[at(e)]; }
axphase& soln(int k) { return phases.prec1[at(k)]; }
axphase& firstphase(const mcrec& e) { return soln(e.phasenos[1]); }

// A "-ql" line built piece by piece. The channel writer keeps 255 characters of a line,
// so a piece that would pass them starts a continuation line instead of being cut off.
struct qlline {
    std::string text;
    int indent = 0;
    void add(const std::string& piece) {
        // An empty line never breaks, so a single piece longer than the limit still goes out on
        // its own line. Separators added straight to text are not checked.
        if (!text.empty() && text.size() + piece.size() > static_cast<size_t>(maxtextlen)) newline();
        text += piece;
    }
    void newline() {
        putstr(0, text, 1, qlchannel);
        // The continuation line starts with indent spaces, so its items line up under the first
        // line's opening.
        text.assign(at(indent), ' ');
    }
    void finish() { putstr(0, text, 1, qlchannel); }
};

// What the lists show for entry m at parameter value v: v itself, or for a DQF term the
// coefficient as read moved by v - base (the b term enters the entropy with its sign turned).
real shown(const mcrec& m, real base, real v) {
    if (m.vartype != 3) return v;
    switch (m.abc) {
        // With base 10 and v 12, an a or c coefficient read as 5 shows as 7, while a b coefficient
        // read as 5 shows as 3.
        case 1: return m.dqfa + (v - base);
        case 2: return m.dqfb - (v - base);
        default: return m.dqfc + (v - base);
    }
}

[[noreturn]] void badcode(const std::string& what) { bombout("domontecarlo", what, 0); }

void checkcodes(const mcrec& e) {
    // Either failure stops the run through bombout, so the switches below only see codes 1 to 3.
    if (e.vartype < 1 || e.vartype > 3) badcode("bad variable code");
    if (e.abc < 1 || e.abc > 3) badcode("bad abc code");
}

// The end-members of pair number n, counted (1,2), (1,3) .. (1,nem), (2,3) ..; (0, 0)
// past the last pair.
void pairof(int n, int nem, int& i, int& j) {
    int pair = 0;
    // For nem 4 the pairs count (1,2)=1, (1,3)=2, (1,4)=3, (2,3)=4, (2,4)=5, (3,4)=6, so n 5 gives
    // i 2, j 4.
    for (i = 1; i < nem; ++i) {
        for (j = i + 1; j <= nem; ++j) {
            if (++pair == n) return;
        }
    }
    i = j = 0;
}

// The parameter of entry e in phase ph at index i (W number or end-member number there).
real& parameter(axphase& ph, const mcrec& e, int i) {
    checkcodes(e);
    const size_t c = at(e.abc);
    switch (e.vartype) {
        // The result is a reference, so writeparameter stores through it; abc picks the a, b or c
        // array of W terms (vartype 1) or of vla/vlb/vlc (vartype 2), and for DQF (vartype 3) the
        // matching field of the end-member's properties.
        case 1: return c == 1 ? ph.wa[at(i)] : c == 2 ? ph.wb[at(i)] : ph.wc[at(i)];
        case 2: return c == 1 ? ph.vla[at(i)] : c == 2 ? ph.vlb[at(i)] : ph.vlc[at(i)];
        default: return ph.em[at(i)].props.field(e.abc);
    }
}

// Index i of the full numbering in a phase reduced to its present end-members; 0 when
// the W's pair or the end-member is not present.
int reducedindex(const axphase& ph, const mcrec& e) {
    const int full = e.varindex;
    if (e.vartype != 1) {
        // End-member case: with end-member 2 absent out of 1..3, full number 3 becomes reduced
        // index 2.
        if (full < 1 || full > ph.nemfile || !ph.empresent[at(full)]) return 0;
        int n = 0;
        for (int j = 1; j <= full; ++j) n += ph.empresent[at(j)] ? 1 : 0;
        return n;
    }
    // W case: pairs are walked in pairof's order and only those with both end-members present are
    // counted. With nemfile 3 and end-member 2 absent, pair 2 (1,3) becomes index 1 and pairs 1
    // and 3 give 0.
    int pair = 0, n = 0;
    for (int i = 1; i < ph.nemfile; ++i) {
        for (int j = i + 1; j <= ph.nemfile; ++j) {
            const bool present = ph.empresent[at(i)] && ph.empresent[at(j)];
            if (present) ++n;
            if (++pair == full) return present ? n : 0;
        }
    }
    return 0;
}

void writeparameter(axphase& ph, const mcrec& e, real value) {
    checkcodes(e);
    // Only contracted phases renumber; index 0 means this phase lacks the parameter, and the write
    // is skipped.
    const int i = ph.contracted ? reducedindex(ph, e) : e.varindex;
    if (i == 0) return;
    parameter(ph, e, i) = value;
}

// Value v into the parameter of entry e in every phase of the entry.
void writevalue(int e, real v) {
    const mcrec& m = entry(e);
    for (int i = 1; i <= m.nphasewords; ++i) writeparameter(soln(m.phasenos[at(i)]), m, v);
}

std::string makelabel(const mcrec& e) {
    checkcodes(e);
    const axphase& ph = firstphase(e);
    std::string text;
    if (e.vartype == 1) {
        int i = 0, j = 0;
        // The pair is decoded with the phase's nem, the label using the first phase of the entry
        // only.
        pairof(e.varindex, ph.nem, i, j);
        text = "w(" + ph.em[at(i)].name + "," + ph.em[at(j)].name + ")";
    } else {
        text = (e.vartype == 2 ? "a(" : "DQF(") + ph.em[at(e.varindex)].name + ")";
    }
    // The letter comes from abc: 1 gives a, 2 gives b, 3 gives c.
    text += static_cast<char>('a' + e.abc - 1);
    // Cut inside the quotes, so that a long label still closes its text.
    return quoted(text.substr(0, 20));
}

void findphases() {
    for (int e = 1; e <= settings.nmc; ++e) {
        mcrec& m = entry(e);
        for (int i = 1; i <= m.nphasewords; ++i) {
            const str22& name = m.phasewords[at(i)];
            int16_t k = 0;
            // The first solution phase whose short name matches wins; no match stops the run
            // naming the word.
            for (int j = 1; j <= phases.nsolnphases && k == 0; ++j) {
                if (soln(j).shortname == name) k = static_cast<int16_t>(j);
            }
            if (k == 0) bombout("setupmontecarlo", "bad name " + quoted(showrefusedbytes(name)), 0);
            m.phasenos[at(i)] = k;
        }
    }
}

void setgaussscales(loopstate& ls) {
    mcs.gaussscale.fill(0);
    int n = 0;
    // Each scale is half of the value2 of its range or entry; own entries are counted only when
    // ref is 0, matching drawnvalue's slot order.
    for (int r = 1; r <= settings.nmcrange; ++r) mcs.gaussscale[at(++n)] = 0.5L * settings.mcranges[at(r)].value2;
    for (int e = 1; e <= settings.nmc; ++e) {
        if (entry(e).ref == 0) mcs.gaussscale[at(++n)] = 0.5L * entry(e).value2;
    }
    ls.ngaussdraws = static_cast<int16_t>(n);
}

// The run value of an entry before any draw: coupled entries take their range's nominal value.
real nominalvalue(const mcrec& m, real base) {
    // A positive ref names a range and a negative one a function; a function's value is its
    // constant plus each coefficient times the value1 of its range.
    if (m.ref > 0) return settings.mcranges[at(m.ref)].value1;
    if (m.ref < 0) {
        const mcfuncrec& f = settings.mcfuncs[at(-m.ref)];
        real x = f.constant;
        for (int t = 1; t <= f.nterms; ++t) x += f.coeffs[at(t)] * settings.mcranges[at(f.ranges[at(t)])].value1;
        return x;
    }
    return base;
}

void writemcinfo(const loopstate& ls) {
    int lastown = 0;
    // The last own entry is found first so that its line can close the list with "}};".
    for (int e = 1; e <= settings.nmc; ++e) {
        if (entry(e).ref == 0) lastown = e;
    }
    if (lastown == 0) putstr(0, " mcinfo = {};", 1, qlchannel);
    bool first = true;
    for (int e = 1; e <= lastown; ++e) {
        const mcrec& m = entry(e);
        if (m.ref != 0) continue;
        std::string line = first ? " mcinfo = {{" : "           {";
        // The base goes through shown, so DQF entries print the coefficient as read rather than
        // the raw parameter.
        line += m.label + ", " + fixed4(shown(m, ls.mcbase[at(e)], ls.mcbase[at(e)])) + ", " + fixed4(m.value2);
        line += e == lastown ? "}};" : "},";
        putstr(0, line, 1, qlchannel);
        first = false;
    }
    putstr(0, "", 1, qlchannel);
}

void writemcrange() {
    if (settings.nmcrange <= 0) putstr(0, " mcrange = {};", 1, qlchannel);
    for (int r = 1; r <= settings.nmcrange; ++r) {
        const mcrangerec& range = settings.mcranges[at(r)];
        qlline line;
        line.indent = 38;
        line.text = r == 1 ? " mcrange = {{{" : "            {{";
        line.text += quoted(range.name) + ", " + fixed4(range.value1) + ", " + fixed4(range.value2) + "}, {";
        bool first = true;
        for (int e = 1; e <= settings.nmc; ++e) {
            const mcrec& m = entry(e);
            // Only entries coupled to range r with refkind 0, -1 or 1 are listed here; function
            // terms are listed next as {"funcF", "termT"} pairs.
            if (m.ref != r || (m.refkind != 0 && m.refkind != -1 && m.refkind != 1)) continue;
            if (!first) line.text += ", ";
            line.add(m.label);
            first = false;
        }
        int nitems = 0;
        for (int f = 1; f <= settings.nmcfunc; ++f) {
            const mcfuncrec& func = settings.mcfuncs[at(f)];
            for (int t = 1; t <= func.nterms; ++t) {
                if (func.ranges[at(t)] != r) continue;
                if (!first) {
                    line.text += ", ";
                    // Every sixth function term starts a new line regardless of length.
                    if (nitems > 0 && nitems % 6 == 0) line.newline();
                }
                line.add("{" + quoted("func" + wholetostr(f)) + ", " + quoted("term" + wholetostr(t)) + "}");
                first = false;
                ++nitems;
            }
        }
        line.add(r == settings.nmcrange ? "}}};" : "}},");
        line.finish();
    }
    putstr(0, "", 1, qlchannel);
}

void writemcfunc() {
    if (settings.nmcfunc <= 0) putstr(0, " mcfunc = {};", 1, qlchannel);
    for (int f = 1; f <= settings.nmcfunc; ++f) {
        const mcfuncrec& func = settings.mcfuncs[at(f)];
        qlline line;
        line.indent = 13;
        line.text = f == 1 ? " mcfunc = {{" : "           {";
        line.text += "(* " + wholetostr(f) + " *) " + quoted(func.name) + ", " + fixed4(func.constant);
        for (int t = 1; t <= func.nterms; ++t) {
            line.text += ", ";
            // Terms 9 and 17 always start a new line, besides any break forced by the length
            // limit.
            if (t == 9 || t == 17) line.newline();
            line.add(fixed4(func.coeffs[at(t)]) + ", " + quoted(settings.mcranges[at(func.ranges[at(t)])].name));
        }
        line.add(f == settings.nmcfunc ? "}};" : "},");
        line.finish();
    }
    putstr(0, "", 1, qlchannel);
}

std::string filterbound(int16_t code, real x) {
    if (code == 1) return fixedtostr(1, x);
    // Code 2 bounds are shown as whole numbers after subtracting celsiustokelvin; code 1 gets one
    // decimal, any other code four.
    if (code == 2) return wholetostr(x - celsiustokelvin);
    return fixed4(x);
}

void writefilters() {
    if (!settings.filtergiven) {
        putstr(0, " filter = {{}};", 1, qlchannel);
        return;
    }
    for (int nb = 1; nb <= settings.nbatches; ++nb) {
        const batchrec& b = settings.batches[at(nb)];
        for (int p = 1; p <= b.npt; ++p) {
            const bool lastofbatch = p == b.npt;
            // The closing text depends on position: the last point of all ends "}}};", the last of
            // a batch "}},", any other "},".
            const bool last = lastofbatch && nb == settings.nbatches;
            qlline line;
            line.indent = 22;
            if (p == 1) {
                line.text = nb == 1 ? " filter = {{" : "           {";
                line.text += " (* " + wholetostr(settings.batchlabel[at(nb)]) + " *) ";
            } else {
                line.text = std::string(11, ' ');
            }
            const int n = b.nfilters[at(p)];
            if (n == 0) {
                line.text += "{ }";
                line.add(last ? " }};" : lastofbatch ? " }," : ",");
                line.finish();
                continue;
            }
            line.text += "{";
            for (int c = 1; c <= n; ++c) {
                const filterrec& f = b.filters[at(p)][at(c)];
                if (c > 1) {
                    line.text += ",";
                    // Every eighth filter of a point starts a new line.
                    if ((c - 1) % 8 == 0) line.newline();
                }
                line.add(" {" + wholetostr(f.code) + ", " + filterbound(f.code, f.low) + ", " + filterbound(f.code, f.high) +
                         "}");
            }
            line.add(last ? " }}};" : lastofbatch ? " }}," : " },");
            line.finish();
        }
    }
}

// The new value of entry m in this run.
real drawnvalue(int e, const loopstate& ls, int& owndraw) {
    const mcrec& m = entry(e);
    const real base = ls.mcbase[at(e)];
    if (m.ref == 0) {
        // owndraw was set past the range slots by domontecarlo, so the first own entry takes slot
        // nmcrange + 1.
        if (settings.gaussmc) return base + mcs.gaussdraws[at(++owndraw)];
        // (2u - 1) spreads a draw u from 0..1 over -1..1, so the value lands within value2 either
        // side of the base.
        return base + (2 * randomwh() - 1) * m.value2;
    }
    if (m.ref > 0 && m.ref <= settings.nmcrange) {
        const real r = ls.mcrangedraw[at(m.ref)];
        const real h = m.value2;
        switch (m.refkind) {
            case 0: return base + r;
            // refkind -1 lands between base - h and base + r, refkind 1 between base + r and base
            // + h; with h 2 and r 0.5 these are base - 2 to base + 0.5 and base + 0.5 to base + 2.
            case -1: return base - h + randomwh() * (h + r);
            case 1: return base + h - randomwh() * (h - r);
            default: break;
        }
    } else if (m.ref < 0 && -m.ref <= settings.nmcfunc && m.refkind == -2) {
        const mcfuncrec& f = settings.mcfuncs[at(-m.ref)];
        real shift = 0;
        // A function entry moves by the same linear combination of this run's range draws that
        // nominalvalue applies to the range values.
        for (int t = 1; t <= f.nterms; ++t) shift += f.coeffs[at(t)] * ls.mcrangedraw[at(f.ranges[at(t)])];
        return base + shift;
    }
    bombout("domontecarlo", "bad rangecode", 0);
}

void writedebugline(const loopstate& ls, int e, bool last) {
    const mcrec& m = entry(e);
    const real base = ls.mcbase[at(e)], value = ls.mcrunvalue[at(e)];
    std::string& line = channels.linebuf;
    line.clear();
    // The label's surrounding quotes are dropped for the console table.
    addfield(m.label.size() >= 2 ? m.label.substr(1, m.label.size() - 2) : m.label, -18, line);
    addfixed(4, 12, shown(m, base, base), line);
    addfixed(4, 12, shown(m, base, value), line);
    addfixed(4, 12, value - base, line);
    putstr(0, line, last ? 2 : 1, consolesummarylog);
}

}  // namespace

real gaussrandom(real sd, real mean) {
    real u1 = randomwh();
    // Box-Muller transform; u1 is held above zero so that the logarithm stays finite, and 6.28319
    // is 2π rounded.
    if (u1 < 1e-10L) u1 = 1e-10L;
    const real u2 = randomwh();
    return std::sqrt(-2 * std::log(u1)) * sd * std::cos(6.28319L * u2) + mean;
}

void setupmontecarlo(loopstate& ls) {
    pd.mcactive = true;
    if (std::fabs(settings.mcrunlimit) < 1e-8L) bombout("solve", "mcit = 0", 0);
    findphases();
    ls.mcrangedraw.fill(0);
    ls.ngaussdraws = 0;
    if (settings.gaussmc) setgaussscales(ls);
    for (int e = 1; e <= settings.nmc; ++e) {
        mcrec& m = entry(e);
        // The base is read at varindex from the first phase alone, before any draw, and it is what
        // endmontecarlo restores.
        ls.mcbase[at(e)] = parameter(firstphase(m), m, m.varindex);
        m.label = makelabel(m);
    }
    // The "-ql" lists need the labels made above, so they are written after that loop.
    if (settings.debuglevel == 0 || settings.mcdebug == 0) {
        writemcinfo(ls);
        writemcrange();
        writemcfunc();
        writefilters();
    }
    for (int e = 1; e <= settings.nmc; ++e) ls.mcrunvalue[at(e)] = nominalvalue(entry(e), ls.mcbase[at(e)]);
}

void domontecarlo(loopstate& ls) {
    const int nmc = settings.nmc;
    if (settings.debuglevel > 0 && nmc > 0) {
        putstr(1, std::string(78, '_'), 1, consolesummarylog);
        putstr(0, "                      original     this mc  difference    original     this mc", 1, consolesummarylog);
    }
    if (settings.gaussmc) {
        // Every slot is filled, ranges and own entries alike, before any of them is used.
        for (int i = 1; i <= ls.ngaussdraws; ++i) mcs.gaussdraws[at(i)] = gaussrandom(1, 0) * mcs.gaussscale[at(i)];
    }
    for (int r = 1; r <= settings.nmcrange; ++r) {
        // In Gaussian mode a range takes its own slot; otherwise it is uniform within value2
        // either side of zero.
        ls.mcrangedraw[at(r)] =
            settings.gaussmc ? mcs.gaussdraws[at(r)] : (2 * randomwh() - 1) * settings.mcranges[at(r)].value2;
    }
    int owndraw = settings.nmcrange > 0 ? settings.nmcrange : 0;
    for (int e = 1; e <= nmc; ++e) {
        // All values are drawn before any is written, so each draw starts from the recorded bases
        // and not from values written in this run.
        ls.mcrunvalue[at(e)] = drawnvalue(e, ls, owndraw);
    }
    if (settings.debuglevel > 0) {
        for (int e = 1; e <= nmc; ++e) writedebugline(ls, e, e == nmc);
    }
    for (int e = 1; e <= nmc; ++e) writevalue(e, ls.mcrunvalue[at(e)]);
}

void endmontecarlo(const loopstate& ls) {
    // Each entry's base goes back into every phase of the entry, undoing the last run's values.
    for (int e = 1; e <= settings.nmc; ++e) writevalue(e, ls.mcbase[at(e)]);
}

}  // namespace zt
