// nlesetup: the mode-1 set-up, in its fixed order, ending in the enumeration.
#include <string>

#include "ax/axreader.h"
#include "ax/makeems.h"
#include "ax/phaserecords.h"
#include "phasediagram/bulk.h"
#include "phasediagram/calcwindows.h"
#include "phasediagram/dogmin.h"
#include "phasediagram/enumeration.h"
#include "phasediagram/guessreports.h"
#include "phasediagram/isopleths.h"
#include "phasediagram/phasechoice.h"
#include "phasediagram/potentials.h"
#include "phasediagram/projection.h"
#include "phasediagram/services.h"
#include "phasediagram/variance.h"
#include "reactions/services.h"
#include "reactions/stateoforder.h"
#include "runtime/channels.h"
#include "runtime/console.h"
#include "runtime/numberformat.h"
#include "runtime/numberread.h"
#include "runtime/prompts.h"
#include "runtime/reporter.h"
#include "script/scriptreader.h"
#include "script/settings.h"
#include "script/windows.h"
#include "thermo/datacheck.h"
#include "thermo/datasetreader.h"
#include "thermo/phasecomps.h"
#include "thermo/workingset.h"

namespace zt {

namespace {

// Turns the 1-based loop counters into the size_t index the containers take.
size_t at(int i) { return static_cast<size_t>(i); }

// Channel sets for console messages; the state-of-order report uses the second one.
constexpr wordset consolelog = 9;
constexpr wordset consolesummarylog = 13;

// Levels 0 to 5 are kept as given, and any other value except -1 becomes 1. With -1 the user is
// asked up to three questions: a no to the first gives 1, yes then no gives 2, three yeses give 4,
// and yes, yes, no gives 3. Level 5 can only come from the given value.
void setdebuglevel() {
    int16_t& level = settings.debuglevel;
    if (level >= 0 && level <= 5) return;
    if (level != -1) {
        level = 1;
        return;
    }
    if (!query("debug diagnostics")) level = 1;
    else if (!query("more detailed debug diagnostics")) level = 2;
    else level = query("EVEN more detailed debug diagnostics") ? 4 : 3;
}

std::string variancetext(int16_t v) {
    // variancename writes into channels.linebuf2, so the buffer is cleared first and its text
    // returned by value. This is what lets two calls sit in one expression, as in the dogmin
    // message.
    channels.linebuf2.clear();
    variancename(v);
    return channels.linebuf2;
}

// The variance to calculate, from the calculated one c, the script or the user.
int16_t choosevariance(int16_t c) {
    // With no solution phases the variance is 1, whatever the script or the calculation says.
    if (phases.nsolnphases == 0) return 1;
    if (settings.batch == 0) return c;
    if (settings.autovar == 0) {
        putstr(1, "accepting the calculated variance (from script)", 1, consolelog);
        return c;
    }
    if (settings.dogminon) {
        promptcontrol(settings.dogminminvar == 2 ? "in dogmin, use the max variance specified in the datafile"
                                                 : "in dogmin, use the min and max variance specified in the datafile",
                      settings.maxvar);
        // maxvar 0 takes the datafile's dogmin maximum. Otherwise the user types the maximum,
        // starting from 0.
        if (settings.maxvar == 0) {
            putstr(1, "running dogmin: min variance of equilibria is " + variancetext(settings.dogminminvar) +
                          "; max variance is " + variancetext(settings.dogminmaxvar),
                   1, consolelog);
            return settings.dogminmaxvar;
        }
        int16_t v = 0;
        promptinteger("in dogmin, max variance of equilibria to be looked at", v);
        return v;
    }
    promptcontrol("use the variance specified in the datafile", settings.setvar);
    if (settings.setvar == 0) {
        const int16_t asked = reactions.var;
        int16_t v = asked;
        // The script's value is raised to the calculated one if lower. With c = 3 and asked = 2, v
        // becomes 3 and the message reads "required equilibria are <2> (from script), <3> used".
        if (v < c) {
            putstr(0, "variance too low: reset to " + wholetostr(c), 1, consolelog);
            v = c;
        }
        // What the script asked for, and after a reset what is calculated instead.
        std::string line = "required equilibria are " + variancetext(asked) + " (from script)";
        if (v != asked) line += ", " + variancetext(v) + " used";
        putstr(1, line, 1, consolelog);
        return v;
    }
    str22 word;
    promptword(settings.nmu > 0 ? "variance of required equilibrium"
                                : "variance of required equilibrium (" + wholetostr(c) + "?)",
               word);
    // A negative calculated variance is clamped to 0 before it serves as the default for an empty
    // answer.
    if (c < 0) c = 0;
    if (word.empty()) return c;
    // a word that is no integer is replaced, never taken for the calculated variance
    int16_t v = 0;
    std::string err;
    if (!readint(word, v, err)) promptinteger(err, v);
    // Without chemical potentials set, the answer must lie between c and c + 2. With c = 2, an
    // answer of 2 to 4 is kept, while 1 or 5 becomes 2. When nmu > 0, any integer is kept.
    if (settings.nmu == 0 && v < c) {
        putstr(0, "variance too low: reset to " + wholetostr(c), 1, consolelog);
        v = c;
    } else if (settings.nmu == 0 && v > c + 2) {
        putstr(0, "variance looks awry: reset to " + wholetostr(c), 1, consolelog);
        v = c;
    }
    return v;
}

void choosemassbalance(int16_t v) {
    // In every branch massbalance and lowvarpseudo are set so that at most one is true; outside a
    // pseudosection, or at variance 0, both are false.
    if (!settings.pseudosection || v == 0) {
        pd.massbalance = false;
        pd.lowvarpseudo = false;
        settings.modeiso = 1;
        settings.zeromodeiso = 1;
    } else if (settings.dogminon) {
        pd.massbalance = v >= 3;
        pd.lowvarpseudo = v < 3;
        settings.modeiso = 1;
        settings.zeromodeiso = 1;
    } else {
        promptcontrol("set modes to zero (to find edges/corners of fields)", settings.zeromodeiso);
        // Declining zero modes also selects mode isopleths without asking.
        if (settings.zeromodeiso == 0) settings.modeiso = 0;
        else promptcontrol("set mode isopleths", settings.modeiso);
        pd.massbalance = v >= 3 || settings.modeiso == 0;
        pd.lowvarpseudo = v < 3 && settings.modeiso != 0;
    }
}

void isoplethsetup(int16_t v) {
    pd.niso = pd.nmodeisos = pd.nxyzisos = 0;
    // modeiso 0 reads the mode isopleths; otherwise zero-mode isopleths are switched off by
    // setting zeromodeiso to 1.
    if (settings.modeiso == 0) readmodeisopleths();
    else settings.zeromodeiso = 1;
    if (pd.fluidtype == 5) {
        if (settings.xco2values != 1) {
            readxco2values();
        } else if (settings.xco2diagram) {
            putstr(1, "if you want to set x(CO2) for calculations, use the calcx(CO2) script,", 1, consolelog);
            putstr(0, "either with x(CO2): low, high, inc, or a list of values", 1, consolelog);
        }
    }
    // Isopleths are demanded in a batch run with solution phases, outside a pseudosection, when
    // none are set and v >= 3. With v = 4 the message asks for at least 2 compositional variables,
    // or 1 for fluid type 5 with external buffering.
    const bool demanded = settings.batch != 0 && phases.nsolnphases > 0 && !settings.pseudosection && pd.niso == 0 && v >= 3;
    if (demanded) {
        putstr(1, "you will have to set at least " + wholetostr(v - 2) +
                      (v == 3 ? " compositional variable" : " compositional variables"),
               1, consolelog);
        if (pd.fluidtype == 5) {
            putstr(0, v == 3 ? "(or none, if you set fluid composition and nominate external buffering)"
                             : "(or " + wholetostr(v - 3) + ", if you set fluid composition and nominate external buffering)",
                   1, consolelog);
        }
        // isopleth is cleared first so that readisopleths runs in the demanded case even if the
        // script had set it to 1.
        settings.isopleth = 0;
        readisopleths();
    } else if (!settings.dogminon && v != 0 && settings.isopleth != 1) {
        readisopleths();
    }
}

void stateoforder() {
    bool announced = false;
    for (int k = 1; k <= phases.nsolnphases; ++k) {
        const axphase& ph = phases.prec1[at(k)];
        // Only solution phases with order variables are handled.
        if (!ph.hasorder) continue;
        bool badstart = false;
        if (settings.usecalcq != 0) {
            // With usecalcq set, a legal Q starting guess is only sought, not solved for, and
            // failing to find one stops the run.
            if (!findlegalq(static_cast<int16_t>(k), false, badstart, settings.pnow, settings.tnow)) {
                putstr(1, "state of order for " + ph.shortname, 0, consolesummarylog);
                bombout("nlecalcs", "cannot find legal Q initial guess", 0);
            }
            // Ended, so that what follows does not run on in the same line.
            if (badstart) putstr(1, "illegal Q starting guess for " + ph.shortname + ": random value used", 1, consolesummarylog);
            continue;
        }
        // The heading is written once, before the first ordered phase that is solved.
        if (!announced) putstr(0, "equilibrium state of order (for given P, T and compositions)", 1, consolesummarylog);
        announced = true;
        if (findlegalq(static_cast<int16_t>(k), true, badstart, settings.pnow, settings.tnow)) {
            showstartguess(static_cast<int16_t>(k));
        } else {
            putstr(1, "couldn't solve for state of order of " + ph.shortname, 1, consolesummarylog);
        }
        putstr(0, " ", 1, consolesummarylog);
    }
}

void projectionsetup() {
    // Projection is turned off by setting it to 1, together with the plane, in dogmin, with no
    // solution phases, or at debug level 2 or more, before the user is asked.
    if (settings.dogminon) settings.projection = 1;
    if (phases.nsolnphases == 0) settings.projection = settings.projplane = 1;
    if (settings.projection == 1) settings.projplane = 1;
    if (settings.debuglevel >= 2) settings.projection = settings.projplane = 1;
    promptcontrol("project mineral compositions onto a compatibility diagram", settings.projection);
    // More than four apices forces projection off. With ncomps = 7 and 2 excess phases there are 5
    // apices, and the message asks for at least 3 phases instead of just 2.
    if (settings.projection == 0 && ws.ncomps - pd.nexcessphases >= 5) {
        putstr(1, "projection not useful if the compatibility diagram has more than 4 apices-", 1, consolelog);
        putstr(0, "you will need to project from at least " + wholetostr(ws.ncomps - 4) + " phases, " +
                      "instead of just " + wholetostr(pd.nexcessphases),
               1, consolelog);
        settings.projection = 1;
    }
    // The plane is read only if projection is still wanted after the prompt and the check.
    if (settings.projection == 0) readprojplane();
}

}  // namespace

void nlesetup() {
    readthermo(1);
    // The stages of readthermo are interleaved with the set-up: stage 1 precedes the control
    // reading and phase choice, stage 2 the end-member composition and window, stage 3 the
    // end-members themselves.
    readcontrol();
    setupphases();
    setdebuglevel();
    whichphases();
    readexcess();
    findspecialems();
    if (settings.batch != 0) listxyzguesses();
    // The minimisation compares the system's G: it needs the system properties.
    if (!settings.dogminon &&
        (settings.batch == 0 || phases.nsolnphases == 0 || pd.fluidtype == 1 || pd.fluidtype == 8 || pd.fluidtype == 9)) {
        settings.systemprops = false;
    }
    // Dogmin, or autovar 2, becomes autovar 1 before the variance is chosen.
    if (settings.dogminon || settings.autovar == 2) settings.autovar = 1;
    readthermo(2);
    makeemc();
    dofigPT();
    // The pseudosection flag is settled here, before choosemassbalance reads it.
    if (settings.batch != 0) {
        if (settings.dogminon) settings.pseudosection = true;
        else if (phases.nsolnphases == 0) settings.pseudosection = false;
    }

    const int16_t v = choosevariance(calcvariance());
    // The chosen variance is stored in both places. pd.ovar also decides, when printing modes,
    // whether rows pair up two per bulk.
    reactions.var = v;
    pd.ovar = v;
    choosemassbalance(v);
    isoplethsetup(v);
    // After the isopleths are set up, an x(CO2) diagram always drops the system properties.
    if (settings.xco2diagram) settings.systemprops = false;
    if (settings.batch != 0 && !settings.dogminon) varcalc();
    nlewindows();

    readthermo(3);
    makeems();
    // only a window the script gave: the default one reaches far outside any calculation
    checkthermodata(settings.diagramPT == 0);
    pd.xco2fluidphase = 0;
    for (int k = 1; k <= phases.nsolnphases; ++k) {
        // The last fluid solution phase becomes the x(CO2) fluid phase; without fluid type 5 and
        // an x(CO2) diagram it stays 0.
        if (phases.prec1[at(k)].fluid && pd.fluidtype == 5 && settings.xco2diagram) pd.xco2fluidphase = static_cast<int16_t>(k);
    }
    if (settings.batch != 0) stateoforder();

    printacts();
    // setmu 0 clears calcmu before setupmu reads the potentials.
    if (settings.setmu == 0) {
        settings.calcmu = 0;
        setupmu();
    }
    if (settings.seta == 0 || settings.setlna == 0 || settings.setloga == 0 || settings.nlna > 0) setuplna();
    projectionsetup();

    if (settings.pseudosection) {
        readcomps();
    } else {
        // Outside a pseudosection there are no bulks to choose between.
        settings.nbulks = 0;
        pd.bulkpropnow = 0;
        norangetochoosewithin();
    }
    // projcomp is 1 except when projection is on in a pseudosection; only then is the user asked.
    if (settings.projection != 0) settings.projcomp = 1;
    else if (settings.pseudosection) promptcontrol("project bulk compositions onto the compatibility diagram", settings.projcomp);
    else settings.projcomp = 1;

    // The dogmin counters are reset before setupdogmin, whether dogmin runs or not.
    pd.ndogminequils = pd.assemblagecount = pd.ndogminsuccesses = 0;
    if (settings.dogminon) setupdogmin();
    countcomp();
    if (settings.pseudosection && settings.oxidemodes) writeconsole("oxide-based modes\n");
    // The final step, calcwhat, runs after every choice above has been made.
    calcwhat();
}

}  // namespace zt
