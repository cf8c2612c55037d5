/*
 * Builds the working set of end-members for an average P or T calculation and fills each
 * end-member's activity and uncertainty. extractem lets the user drop phases, reads and assembles
 * the thermodynamic data, and takes solution-phase activities from the a-x models at one P and T.
 * Order is solved first where a phase has it. Pure phases take their stored activity and sd.
 * Excluded solution end-members are then squeezed out of the working set's columns: composition,
 * data record and covariance. The activity slots are filled in the same kept order, so they line
 * up with the compacted columns. defaultuncertainty and activitysd set and apply the default
 * uncertainty model.
 */
#include "reactions/activityset.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "ax/activities.h"
#include "ax/makeems.h"
#include "reactions/stateoforder.h"
#include "runtime/bytes.h"
#include "runtime/channels.h"
#include "runtime/console.h"
#include "runtime/numberformat.h"
#include "runtime/prompts.h"
#include "runtime/records/phasestate.h"
#include "runtime/reporter.h"
#include "runtime/runstate.h"
#include "runtime/units.h"
#include "script/settings.h"
#include "script/windows.h"
#include "thermo/dataset.h"
#include "thermo/datacheck.h"
#include "thermo/datasetreader.h"
#include "thermo/phasecomps.h"
#include "thermo/workingset.h"

namespace zt {

namespace {

size_t at(int i) { return static_cast<size_t>(i); }

std::string four(real x)
{
    std::string s;
    addreal(4, true, 8, x, s);
    return s;
}

// Phases to leave out, from the script's "with" list or the console.
void choosephases(phaseflags& omit)
{
    // Rebuilt on each call: solution phases by long name at 1..nsoln, then pure phases by name, so
    // an index from checkname is a phase number in omit.
    static phasenamelist list;
    const int nsoln = phases.nsolnphases, nphases = phases.nsolnphases + phases.npurephases;
    for (int k = 1; k <= nsoln; ++k) list[at(k)] = phases.prec1[at(k)].longname;
    for (int i = 1; i <= phases.npurephases; ++i) list[at(nsoln + i)] = phases.prec0[at(i)].name;

    static stringlist names;
    int16_t n = 0;
    if (settings.nwith > 0) {
        // Script words beyond maxwords are ignored.
        n = std::min<int16_t>(settings.nwith, maxwords);
        for (int i = 1; i <= n; ++i) names[i] = settings.withshortnames[at(i)];
    } else {
        promptstrings(run.calcmode == 2 && nsoln == 0 ? "which end-members" : "which phases", names, n);
    }
    omit.fill(false);
    // With fewer than two words nothing is left out, so a single name on its own does not restrict
    // the phases.
    if (n < 2) return;
    // A leading "omit" makes the rest a list to drop; otherwise every phase is first marked
    // omitted and the listed ones are kept. E.g. {"omit","q"} drops only q, while {"g","q"} keeps
    // only g and q.
    const bool omitting = names[1] == "omit";
    if (!omitting) {
        for (int p = 1; p <= nphases; ++p) omit[at(p)] = true;
    }
    for (int i = omitting ? 2 : 1; i <= n; ++i) {
        str22 name = names[i];
        int16_t index = 0;
        // A name checkname does not match is passed over without notice.
        if (checkname(name, list, false, index)) omit[at(index)] = omitting;
    }
}

void solutionactivities(int& r)
{
    putstr(1, "activities of end-members in solid solutions are calculated with", 1, 9);
    real P = 0, T = 0;
    // Any ptforaxe other than 1 takes P and T from the script; the script's T is printed in
    // Celsius and then turned to kelvin.
    const bool fromscript = settings.ptforaxe != 1;
    putstr(0, "input values of compositional variables", fromscript ? 0 : 1, 9);
    if (fromscript) {
        P = settings.pforaxe;
        T = settings.tforaxe;
        std::string& b = channels.linebuf;
        b = " at PT: ";
        addreal(1, true, 0, P, b);
        addfield(" kbar, ", 0, b);
        addwhole(0, b, T);
        addfield(std::string(1, degreebyte) + "C (from script)", 0, b);
        putstr(0, b, 1, 9);
        T += celsiustokelvin;
    } else {
        P = promptcheckedp("P for a-x in kbar");
        T = promptcheckedt("T for a-x in " + std::string(1, degreebyte) + "C");
    }
    // The chosen P and T become the current conditions, which the avT bracket later centres on.
    settings.tnow = T;
    settings.pnow = P;

    static axvector x;
    static emreals a, sda;
    for (int16_t k = 1; k <= phases.nsolnphases; ++k) {
        axphase& ph = phases.prec1[at(k)];
        // Order variables must reach a legal state at this P and T before activities are taken;
        // failure stops the run.
        if (ph.hasorder) {
            bool badstart = false;
            if (!findlegalq(k, true, badstart, P, T))
                bombout("extractem", "couldn't solve for state of order for " + ph.shortname, 0);
        }
        x.fill(0);
        for (int v = 1; v <= ph.nvars; ++v) x[at(v)] = ph.vars[at(v)].value;
        ssactivities(k, x, a, P, T, sda);

        std::string& b = channels.linebuf;
        b.clear();
        addfield(ph.shortname, -6, b);
        addfield("      ", 0, b);
        bool wroteorder = false;
        for (int v = 1; v <= ph.nvars; ++v) {
            const axvar& var = ph.vars[at(v)];
            if (!var.isorder) continue;
            if (wroteorder) addfield(", ", 0, b);
            addfield(var.name + " = " + realtostr(4, true, var.value), 0, b);
            wroteorder = true;
        }
        bool anyexcluded = false;
        // Excluded end-members get no activity slot, so they are only listed on the phase line.
        for (int j = 1; j <= ph.nem; ++j) anyexcluded = anyexcluded || ph.em[at(j)].excluded;
        if (anyexcluded) {
            addfield(wroteorder ? "; left out: " : "left out: ", 0, b);
            for (int j = 1; j <= ph.nem; ++j) {
                if (ph.em[at(j)].excluded) addfield(ph.em[at(j)].name + " ", 0, b);
            }
        }
        putstr(1, b, 1, 9);

        for (int j = 1; j <= ph.nem; ++j) {
            const axem& em = ph.em[at(j)];
            if (em.excluded) continue;
            real aj = a[at(j)];
            // A zero or negative activity stops the run; one above 1 is stored as 0.999, and the
            // line shows the original, e.g. 1.02 is kept as 0.999 with a "reset, was" note.
            if (aj <= 0) bombout("extractem", "activity negative for " + em.name + ", in " + ph.shortname, 0);
            const bool reset = aj > 1;
            if (reset) aj = 0.999L;
            b = "      ";
            addfield(em.name, 7, b);
            addfield(": a = " + four(aj) + ", sd(a) = " + four(sda[at(j)]), 0, b);
            if (reset) addfield(" ## reset, was " + four(a[at(j)]), 0, b);
            putstr(0, b, 1, 9);
            // r counts only kept solution end-members across all phases, in phase order, which is
            // the order extractem compacts the columns into.
            ++r;
            ws.emact[at(r)] = aj;
            ws.emsda[at(r)] = sda[at(j)];
        }
    }
}

// Column r of the working set from a phase end-member's records.
template <typename record>
void setworking(int r, const record& rec, const str22& name, int16_t makephase, int16_t makeentry,
                const std::array<bool, maxems + 1>& keep, int nrunning)
{
    // The covariance row is copied compacted: only running numbers q whose keep flag is set get a
    // column, so col runs from 1 to the number kept.
    for (int j = 1; j <= ws.ncomps; ++j) ws.c[at(j)][at(r)] = rec.comp[at(j)];
    ws.emname[at(r)] = name;
    tdrecord& t = ws.td[at(r)];
    for (int f = 1; f <= 25; ++f) t.field(f) = rec.props.field(f);
    t.aqterm3 = t.xco2 = t.xh2o = 0;
    t.code = rec.props.code;
    // Make links are recorded only when the record has make entries and the dataset is not the old
    // kind; otherwise both are 0.
    const bool made = rec.nmake > 0 && !ds.oldds;
    t.makephase = made ? makephase : 0;
    t.makeentry = made ? makeentry : 0;
    int col = 0;
    for (int q = 1; q <= nrunning; ++q) {
        if (keep[at(q)]) ws.covat(r, ++col) = rec.cov[at(q)];
    }
}

}  // namespace

void extractem()
{
    static phaseflags omit;
    omit.fill(false);
    makename(omit);
    choosephases(omit);
    // makename runs before and after choosephases, the second time with the user's omit flags in
    // place.
    makename(omit);
    readthermo(2);
    makeemc();
    readthermo(3);
    makeems();
    checkthermodata(settings.diagramPT == 0);

    // Every slot starts at activity 1 with sd 0, so a slot not filled below keeps those values.
    for (int i = 1; i <= maxems; ++i) {
        ws.emact[at(i)] = 1;
        ws.emsda[at(i)] = 0;
    }
    int r = 0;
    // Solution end-members fill slots 1..r first and pure phases follow, matching the compacted
    // column order.
    if (phases.nsolnphases > 0) solutionactivities(r);
    for (int i = 1; i <= phases.npurephases; ++i) {
        ++r;
        ws.emact[at(r)] = phases.prec0[at(i)].activity;
        ws.emsda[at(r)] = phases.prec0[at(i)].sd;
    }
    // Only with no solution phases are default uncertainties applied here; solution activities
    // keep the sd from the a-x models.
    if (phases.nsolnphases == 0) {
        promptcontrol("standard default uncertainties on activities", settings.defsdaparams);
        defaultuncertainty(settings.defsdaparams == 0);
        activitysd();
    }

    // Which running numbers stay: every one but the excluded end-members.
    const int nrunning = ws.nem;
    static std::array<bool, maxems + 1> keep;
    // Pure phases are never excluded, so their flags stay true from the fill.
    keep.fill(true);
    int q = 0;
    for (int k = 1; k <= phases.nsolnphases; ++k) {
        const axphase& ph = phases.prec1[at(k)];
        for (int j = 1; j <= ph.nem; ++j) keep[at(++q)] = !ph.em[at(j)].excluded;
    }
    // Compacts in place: r never exceeds q, so each nsite[q] is read before any write can reach
    // it. E.g. phases of 3 and 2 end-members with the second of the first excluded, plus one pure
    // phase, give nrunning 6 and keep T,F,T,T,T,T; the kept columns become 1..5.
    r = 0;
    q = 0;
    for (int16_t k = 1; k <= phases.nsolnphases; ++k) {
        const axphase& ph = phases.prec1[at(k)];
        for (int16_t j = 1; j <= ph.nem; ++j) {
            ++q;
            if (!keep[at(q)]) continue;
            ++r;
            ws.nsite[at(r)] = ws.nsite[at(q)];
            setworking(r, ph.em[at(j)], ph.em[at(j)].name, k, j, keep, nrunning);
        }
    }
    for (int16_t i = 1; i <= phases.npurephases; ++i) {
        ++q;
        ++r;
        ws.nsite[at(r)] = ws.nsite[at(q)];
        setworking(r, phases.prec0[at(i)], phases.prec0[at(i)].emname, 0, i, keep, nrunning);
    }
    // Columns left over after compaction are emptied, e.g. column 6 in the example above.
    for (int e = r + 1; e <= nrunning; ++e) {
        for (int j = 1; j <= maxcomps; ++j) ws.c[at(j)][at(e)] = 0;
        ws.emname[at(e)].clear();
    }
    ws.nem = ws.nrems = static_cast<int16_t>(r);
}

void defaultuncertainty(bool flag)
{
    // calcmode 4 gives slope 0.1 whatever justrelu is; otherwise justrelu 0 gives slope 0, which
    // makes activitysd use its floors alone.
    ws.sdaslope = run.calcmode == 4 ? 0.1L : settings.justrelu == 0 ? 0 : 0.3L;
    ws.sdamin = 0.01L;
    ws.sdarelmin = 0.05L;
    // The parameters are set the same either way; a false flag only adds a notice.
    if (!flag) writeconsole("**resetting default uncertainty parameters not currently available\n");
}

void activitysd()
{
    const float slope = static_cast<float>(ws.sdaslope), least = static_cast<float>(ws.sdamin),
                relleast = static_cast<float>(ws.sdarelmin);
    for (int i = 1; i <= ws.nem; ++i) {
        const float a = static_cast<float>(ws.emact[at(i)]);
        float sd = std::max(0.0f, static_cast<float>(ws.emsda[at(i)]));
        // An nsite of 0 is treated as one site.
        const float n = ws.nsite[at(i)] == 0 ? 1.0f : static_cast<float>(ws.nsite[at(i)]);
        // With usedefsda equal to 1 the supplied sd is kept, only clamped at zero.
        if (settings.usedefsda != 1) {
            if (a == 1) {
                sd = 0;
            } else {
                // Works on the per-site activity x. E.g. a = 0.25, n = 2, slope 0.1, least 0.01,
                // relleast 0.05: x = 0.5, s = 0.1·0.5·0.25 = 0.0125, which the relative floor
                // raises to 0.025, so sd = 2·0.25·0.025/0.5 = 0.025.
                const float x = std::exp(std::log(a) / n);
                float s = slope == 0 || x < least / slope ? least : slope * x * (1 - x) * (1 - x);
                if (s / x < relleast) s = relleast * x;
                // The model never lowers an sd already given.
                sd = std::max(sd, n * a * s / x);
            }
        }
        ws.emsda[at(i)] = sd;
    }
}

}  // namespace zt
