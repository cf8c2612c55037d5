/*
 * Sets up the fixed potentials a run may carry, and the activity table of its end-members.
 * printacts fills each end-member's activity, uncertainty and site count, solution end-members
 * first and pure phases after, and reports pure phases whose activity is below one. setupmu turns
 * each named component potential into a new one-component pure phase and working end-member,
 * appended after the existing ones, and marks it required and in excess. setuplna matches ln a
 * entries to existing pure phases and marks those the same way. Both compact their settings lists
 * in place and reset nmu or nlna to the count kept.
 */
#include "phasediagram/potentials.h"

#include <string>

#include "ax/phaserecords.h"
#include "phasediagram/services.h"
#include "reactions/activityset.h"
#include "runtime/channels.h"
#include "runtime/console.h"
#include "runtime/numberformat.h"
#include "runtime/prompts.h"
#include "runtime/reporter.h"
#include "runtime/wordplace.h"
#include "runtime/words.h"
#include "script/settings.h"
#include "script/valuelists.h"
#include "script/windows.h"
#include "thermo/workingset.h"

namespace zt {

namespace {

size_t at(int i) { return static_cast<size_t>(i); }

constexpr wordset consolesummarylog = 13;

// Whether name is one of the with list's phases, by either of its names: a run that chose
// a subset of the list leaves the others out, and a name of one of them is no fault.
bool inwithlist(const str22& name) {
    for (int w = 1; w <= settings.nwith; ++w) {
        if (settings.withnames[at(w)] == name || settings.withshortnames[at(w)] == name) return true;
    }
    return false;
}

// Sets phase k both in excess and required. Each counter rises only when its flag was clear, so a
// second call for the same phase adds nothing.
void requirephase(int k) {
    if (!pd.excessphase[at(k)]) {
        pd.excessphase[at(k)] = true;
        ++pd.nexcessphases;
    }
    if (!pd.requiredphase[at(k)]) {
        pd.requiredphase[at(k)] = true;
        ++pd.nrequired;
    }
}

}  // namespace

// Fills the activity arrays with one running index j, solution end-members first and pure phases
// after; once j reaches maxems, every later end-member is left out.
void printacts() {
    int j = 0;
    for (int k = 1; k <= phases.nsolnphases; ++k) {
        const axphase& ph = phases.prec1[at(k)];
        for (int e = 1; e <= ph.nem && j < maxems; ++e) {
            ++j;
            ws.emact[at(j)] = 1;
            ws.emsda[at(j)] = 0;
            // The site count is the end-member's maxpower, raised to 1 when it is below 1: 0 gives
            // 1, 3 stays 3.
            ws.nsite[at(j)] = ph.em[at(e)].maxpower < 1 ? int16_t{1} : ph.em[at(e)].maxpower;
        }
    }
    bool nonunit = false;
    for (int i = 1; i <= phases.npurephases && j < maxems; ++i) {
        const emphaserec& ph = phases.prec0[at(i)];
        ++j;
        ws.emact[at(j)] = ph.activity;
        ws.emsda[at(j)] = ph.sd;
        ws.nsite[at(j)] = 1;
        // Only pure phases can set this, since solution end-members were given activity 1 above;
        // the cut is 0.99999, so rounding just below one does not count.
        nonunit = nonunit || ph.activity < 0.99999L;
    }
    // When every activity is one, there is nothing to ask about or report.
    if (!nonunit) return;
    promptcontrol("standard default uncertainties on activities", settings.defsdaparams);
    // When the control is 0, default uncertainties are set first and activitysd runs after them.
    if (settings.defsdaparams == 0) {
        defaultuncertainty(true);
        activitysd();
    }
    putstr(1, "non-unit activities :", 1, consolesummarylog);
    std::string line;
    addfield("name", 9, line);
    addfield("a", 9, line);
    putstr(0, line, 1, consolesummarylog);
    // Lists only the pure phases below the same 0.99999 cut, with the activity at 3 decimals in
    // 9-wide columns.
    for (int i = 1; i <= phases.npurephases; ++i) {
        const emphaserec& ph = phases.prec0[at(i)];
        if (ph.activity >= 0.99999L) continue;
        line.clear();
        addfield(ph.name, 9, line);
        addreal(3, false, 9, ph.activity, line);
        putstr(0, line, 1, consolesummarylog);
    }
}

// Asks for the low and high potential of mu entry i; an empty answer is asked again with two
// values expected. A single value serves as both ends: the answer 5 gives low = high = 5. The
// typed-digit records follow the same choice before the window goes through promptmuwindow and
// listmu.
void getmurange(int16_t i) {
    static listreals values;
    static listdigits typed;
    const std::string prompt = "mu(" + settings.munames[at(i)] + "): low, high";
    int16_t n = 0;
    promptreals(prompt, values, n, typed);
    while (n == 0) {
        n = 2;
        promptreals(prompt, values, n, typed);
    }
    real low = values[1], high = n >= 2 ? values[2] : values[1];
    windowdigits digits{digitrecord{}, typed[1], n >= 2 ? typed[2] : typed[1]};
    promptmuwindow(low, high, 0, &digits);
    listmu(i, low, high, &digits);
}

void setupmu() {
    int16_t kept = 0;
    for (int i = 1; i <= settings.nmu; ++i) {
        int c = 0;
        // Searches the component names in order; the first match wins, and c stays 0 when none
        // matches.
        for (int r = 1; r <= ws.ncomps && c == 0; ++r) c = ws.compnames[at(r)] == settings.munames[at(i)] ? r : 0;
        if (c == 0) {
            // a component this run's phases do not hold is left out; a name of no component is refused
            if (findoxideentry(settings.munames[at(i)]) == 0) {
                refuseplaced("setupmu", "mu component, " + showrefusedbytes(settings.munames[at(i)]) + ", not a component",
                             settings.muplaces[at(i)]);
            }
            continue;
        }
        ++kept;
        if (kept != i) {
            settings.munames[at(kept)] = settings.munames[at(i)];
            settings.muvalues[at(kept)] = settings.muvalues[at(i)];
            settings.mulists[at(kept)] = settings.mulists[at(i)];
            settings.nmulist[at(kept)] = settings.nmulist[at(i)];
        }
        // Each mu entry adds one pure phase, one phase and one end-member, so all three limits are
        // checked before any of them is raised.
        if (phases.npurephases + 1 > maxpurephases || phases.nphases + 1 > maxsolnphases || ws.nem + 1 > maxems) {
            bombout("setupmu", "with mu 'phase', max no of phases exceeded", 0);
        }
        ++ws.nem;
        ++phases.npurephases;
        ++phases.nphases;
        // Records are taken for the count after it has been raised, and the new slot is reset
        // before its fields are set.
        takepurerecords(phases.npurephases);
        const str22& name = ws.compnames[at(c)];
        emphaserec& ph = phases.prec0[at(phases.npurephases)];
        resetemphaserec(ph);
        ph.name = ph.emname = name;
        // The composition is this component alone, in its divisor units. It can only equal a phase
        // made of just this component, and the loop below stops the run on such a duplicate.
        ph.comp[at(c)] = static_cast<int16_t>(ws.compdiv[at(c)]);
        for (int p = 1; p < phases.npurephases; ++p) {
            if (phases.prec0[at(p)].comp != ph.comp) continue;
            writeconsole("mu entry " + wholetostr(kept) + ", phase " + wholetostr(phases.nphases) + "\n");
            writeconsole("pure phase " + wholetostr(p) + ", phase " + wholetostr(phases.nsolnphases + p) + "\n");
            bombout("setupmu", name + " is same as " + phases.prec0[at(p)].name, 0);
        }
        // phases.nphases was just raised, so here it is the number of the new phase.
        requirephase(phases.nphases);
        // A nonzero value becomes a one-item list; a value of 0 makes getmurange ask for a
        // low-high range instead.
        if (settings.muvalues[at(kept)] != 0) {
            settings.mulists[at(kept)][1] = settings.muvalues[at(kept)];
            settings.nmulist[at(kept)] = 1;
        } else {
            getmurange(kept);
        }
        ph.props = tdrecord{};
        // The potential is stored as the enthalpy of an otherwise cleared thermodynamic record,
        // taken from the first list value.
        ph.props.H = settings.mulists[at(kept)][1];
        ph.activity = 1;
        // The working end-member that carries the potential.
        ws.emname[at(ws.nem)] = name;
        // td is written only when it already has a slot for the new end-member, and c only when it
        // is non-empty.
        if (ws.td.size() > at(ws.nem)) ws.td[at(ws.nem)] = ph.props;
        if (!ws.c.empty()) {
            for (int r = 1; r <= ws.ncomps; ++r) ws.c[at(r)][at(ws.nem)] = ph.comp[at(r)];
        }
        ws.emact[at(ws.nem)] = 1;
        ws.emsda[at(ws.nem)] = 0;
        ws.nsite[at(ws.nem)] = 1;
    }
    settings.nmu = kept;
}

// Matches each ln a entry to a pure phase by name and compacts the kept entries as setupmu does. A
// name found in no pure phase stops the run, unless it belongs to the with list.
void setuplna() {
    // Writes the first ln a name, every pure phase and every entry to the console before any
    // matching, including entries dropped later.
    writeconsole("in setup lna\n");
    writeconsole(settings.lnanames[1] + "\n");
    for (int i = 1; i <= phases.npurephases; ++i) {
        writeconsole(phases.prec0[at(i)].name + " " + wholetostr(i) + "\n");
    }
    for (int i = 1; i <= settings.nlna; ++i) {
        writeconsole(wholetostr(i) + " ln a = " + realtostr(4, false, settings.lnavalues[at(i)]) + "\n");
        writeconsole("ln a name = " + settings.lnanames[at(i)] + " " + settings.lnalabels[at(i)] + " " +
                     realtostr(4, false, settings.lnavalues[at(i)]) + "\n");
    }
    int16_t kept = 0;
    for (int i = 1; i <= settings.nlna; ++i) {
        int p = 0;
        for (int q = 1; q <= phases.npurephases && p == 0; ++q) p = phases.prec0[at(q)].name == settings.lnanames[at(i)] ? q : 0;
        if (p == 0) {
            if (!inwithlist(settings.lnanames[at(i)])) {
                refuseplaced("setuplna", "ln a phase, " + showrefusedbytes(settings.lnanames[at(i)]) + ", not in \"with\"",
                             settings.lnaplaces[at(i)]);
            }
            continue;
        }
        ++kept;
        if (kept != i) {
            settings.lnanames[at(kept)] = settings.lnanames[at(i)];
            settings.lnalabels[at(kept)] = settings.lnalabels[at(i)];
            settings.lnavalues[at(kept)] = settings.lnavalues[at(i)];
            settings.lnalists[at(kept)] = settings.lnalists[at(i)];
            settings.nlnalist[at(kept)] = settings.nlnalist[at(i)];
        }
        const emphaserec& ph = phases.prec0[at(p)];
        requirephase(phases.nsolnphases + p);
        // An ln a on H2O while fluidtype is 3, or on CO2 while it is 4, sets fluidtype to 2;
        // printstep then leaves the fluid out of its in-excess list.
        if ((pd.fluidtype == 3 && ph.name == "H2O") || (pd.fluidtype == 4 && ph.name == "CO2")) pd.fluidtype = 2;
        // A value below 9.9 is taken as given and becomes a one-item list; otherwise the list
        // already in lnalists stays as it stands.
        if (settings.lnavalues[at(kept)] < 9.9L) {
            settings.lnalists[at(kept)][1] = settings.lnavalues[at(kept)];
            settings.nlnalist[at(kept)] = 1;
        }
        // The loop steps through this list: an empty one would leave it nothing to read.
        if (settings.nlnalist[at(kept)] < 1) bombout("setuplna", "no ln a values for " + ph.name, 0);
        // Saves the entropy of the phase's working end-member when findem finds it and td holds
        // it; otherwise it uses the phase record's own entropy.
        const int16_t j = findem(ph.emname);
        pd.lnasavedS[at(kept)] = j > 0 && ws.td.size() > at(j) ? ws.td[at(j)].S : ph.props.S;
    }
    settings.nlna = kept;
}

}  // namespace zt
