// The adjustments that bring the settings of a script into agreement after its last line.
#include <string>

#include "runtime/channels.h"
#include "runtime/numberformat.h"
#include "runtime/records/datasetstate.h"
#include "runtime/records/phasediagramstate.h"
#include "runtime/reporter.h"
#include "script/checkers.h"
#include "script/keywords.h"
#include "script/settings.h"

namespace zt {

namespace {

// Every function below reads and writes the global settings through this one alias.
runsettings& s = settings;

// When dogmin is off, only the level changes, to -1; otherwise a level outside 0 to 2 becomes 2, a
// set of output and pseudosection switches is forced on, and a bulk range (two or more bulks) ends
// the run if onebulk is 1 and otherwise sets onebulk to 0.
void minimisation()
{
    if (!s.dogminon) {
        s.dogminlevel = -1;
        return;
    }
    if (s.dogminlevel < 0 || s.dogminlevel > 2) s.dogminlevel = 2;
    s.tozero = 1;
    s.ntozero = 0;
    // Coordinates are printed only at dogmin level 0.
    s.printxyz = s.dogminlevel > 0 ? 0 : 1;
    // Only at level 1 is bulk info switched off, and even then not when it was set to 1.
    if (s.printbulkinfoon != 1 && s.dogminlevel == 1) s.printbulkinfoon = 0;
    s.modeiso = s.zeromodeiso = s.isopleth = s.projection = s.c8 = s.modebox = s.calcuncertainties = 1;
    s.sdlevel = 0;
    s.systemprops = true;
    s.outlevel = 0;
    s.pseudosection = true;
    if (s.nbulks >= 2) {
        if (s.onebulk != 1) {
            s.onebulk = 0;
        } else {
            putstr(1, "with a bulk range, use the onebulk script", 0, 9);
            bombout("read scripts", "dogmin works on one bulk", 0);
        }
    }
}

// Every batch must hold exactly one P and one T; a batch with np or nt other than 1 ends the run.
void montecarlo()
{
    for (int b = 1; b <= s.nbatches; ++b) {
        const batchrec& r = s.batches[static_cast<size_t>(b)];
        if (r.np != 1 || r.nt != 1) bombout("read scripts", "only one calc per batch in mczt currently", 0);
    }
    if (ds.oldds) bombout("read scripts", "mc calcs not available with the old ds5 dataset layout", 0);
    // The excess list of the script: the working set's own count is not built yet.
    if (s.nexcesslist > 0 || s.ntozero > 0)
        bombout("read scripts", "sorry! in-excess phases not allowed with" + std::string(20, ' '), 0);
    if (s.nmcrange < 0) s.nmcrange = 0;
    if (s.nmcfunc < 0) s.nmcfunc = 0;
    s.nsamecoding = 0;
    s.batchdebug = 0;
    s.pseudosection = false;
    pd.massbalance = false;
    s.projplane = 1;
    s.someof = false;
    s.systemprops = false;
    s.sdlevel = 0;
    setcalcptfromwindow();
    // A zero mcdebug gives debug level 1 with run limit 5 and 3 wanted; any other value gives
    // level 0, which then turns coordinate printing on.
    if (s.mcdebug == 0) {
        s.debuglevel = 1;
        s.mcrunlimit = 5;
        s.mcwanted = 3;
    } else {
        s.debuglevel = 0;
    }
    if (s.debuglevel == 0) s.printxyz = 1;
    s.axnamechecks = true;
    s.quilleton = 1;
    putstr(0, "", 1, 1);
}

// The bullets are exclusive on the number of batches as the script left it.
void batchesandmontecarlo()
{
    const int16_t nb = s.nbatches;
    // A count of 0 ends the run; -1 becomes one batch with mc on and run limit 1; otherwise an nmc
    // of -1 sets mc with run limit 1 and no xyz guesses, and any other nmc takes the full
    // montecarlo setup.
    if (nb == 0) bombout("read scripts", "batch entry failed", 0);
    if (nb == -1) {
        s.mcrunlimit = 1;
        s.batch = 1;
        s.mc = 1;
        s.nbatches = 1;
    } else if (s.nmc == -1) {
        s.mc = 1;
        s.mcrunlimit = 1;
        s.nxyzguess = 0;
        s.someof = false;
        setcalcptfromwindow();
    } else {
        montecarlo();
    }
}

// With no selection, every batch is selected. Selected batches are packed to the front in order,
// with batchlabel holding each one's original number: choosing 1, 3 and 4 of four copies batch 3
// to place 2 and batch 4 to place 3, labels become 1, 3, 4, and the count becomes 3. When all are
// selected nothing is copied.
void selectbatches()
{
    if (s.nbatchselect < 1) {
        s.nbatchselect = s.nbatches;
        for (int b = 1; b <= s.nbatches; ++b) s.batchselect[static_cast<size_t>(b)] = true;
    }
    int16_t j = 0;
    bool all = true;
    for (int b = 1; b <= s.nbatches; ++b) all = all && s.batchselect[static_cast<size_t>(b)];
    for (int k = 1; k <= s.nbatches; ++k) {
        if (!s.batchselect[static_cast<size_t>(k)]) continue;
        ++j;
        if (!all && j != k) s.batches[static_cast<size_t>(j)] = s.batches[static_cast<size_t>(k)];
        s.batchlabel[static_cast<size_t>(j)] = static_cast<int16_t>(k);
    }
    if (!all) s.nbatches = j;
}

// Batch numbers of the requests become positions among the selected batches.
void mapbatchrequests(int16_t nbefore)
{
    // Must run after selectbatches with the count from before it, since batchselect is still
    // indexed by original batch numbers.
    if (s.nbatchreq < 0) s.nbatchreq = 0;
    std::array<int16_t, maxbatches + 1> position{};
    int16_t j = 0;
    for (int k = 1; k <= nbefore; ++k)
        if (s.batchselect[static_cast<size_t>(k)]) position[static_cast<size_t>(k)] = ++j;
    int16_t rows = 0;
    for (int r = 1; r <= s.nbatchreq; ++r) {
        batchreqrow row = s.batchreqs[static_cast<size_t>(r)];
        int16_t n = 0;
        for (int i = 1; i <= row.n; ++i) {
            const int16_t b = row.batches[static_cast<size_t>(i)];
            // A request for a batch out of range or not selected is dropped: with batches 1 and 3
            // selected, a row 2, 3 becomes the single entry 2; a row left empty is removed and
            // later rows move up.
            const int16_t p = b >= 1 && b <= nbefore ? position[static_cast<size_t>(b)] : int16_t{0};
            if (p > 0) row.batches[static_cast<size_t>(++n)] = p;
        }
        row.n = n;
        if (n > 0) s.batchreqs[static_cast<size_t>(++rows)] = row;
    }
    s.nbatchreq = rows;
    if (rows == 0) return;
    putstr(1, "caring batches", 1, 1);
    std::string line;
    for (int r = 1; r <= rows; ++r) {
        // Only the first batch of each row is listed, three wide, twenty rows to a printed line.
        addwhole(3, line, s.batchreqs[static_cast<size_t>(r)].batches[1]);
        if (r % 20 == 0 || r == rows) {
            putstr(0, line, 1, 1);
            line.clear();
        }
    }
}

void mergetozero()
{
    for (int i = 1; i <= s.ntozero; ++i) {
        const str22& name = s.tozeronames[static_cast<size_t>(i)];
        bool found = false;
        for (int k = 1; k <= s.nexcesslist && !found; ++k) found = s.excesslist[static_cast<size_t>(k)] == name;
        if (found) continue;
        // Tozero names not already in the excess list are appended with their places, the table
        // limit checked first.
        checktablespace("tozero", s.nexcesslist + 1, maxexcesslist, "phases in excess");
        s.excesslist[static_cast<size_t>(++s.nexcesslist)] = name;
        s.excessplaces[static_cast<size_t>(s.nexcesslist)] = s.tozeroplaces[static_cast<size_t>(i)];
    }
    if (s.nexcesslist <= 0 || s.nwith < 1 || s.nwith >= 100) return;
    for (int i = 1; i <= s.nexcesslist; ++i) {
        const str22& name = s.excesslist[static_cast<size_t>(i)];
        bool found = false;
        for (int k = 1; k <= s.nwith && !found; ++k) found = s.withnames[static_cast<size_t>(k)] == name;
        if (found) continue;
        ++s.nwith;
        // The long name is the part before the first underscore, or the whole name when it has
        // none; the full name becomes the short name.
        s.withnames[static_cast<size_t>(s.nwith)] = name.substr(0, name.find('_'));
        s.withshortnames[static_cast<size_t>(s.nwith)] = name;
        s.withplaces[static_cast<size_t>(s.nwith)] = s.excessplaces[static_cast<size_t>(i)];
    }
}

void pseudosectionbulk()
{
    // Only a pseudosection needs a bulk. When rbi is 0, row 0 of the rbi table is scaled to sum to
    // 1, for example 2, 1, 1 becoming 0.5, 0.25, 0.25; a zero sum ends the run.
    if (!s.pseudosection) return;
    if (s.nbulks < 1) bombout("reading scripts", "no bulk for pseudosection calcs", 0);
    if (s.rbi != 0) return;
    real sum = 0;
    for (int k = 1; k <= s.nrbi; ++k) sum += s.rbitable[0][static_cast<size_t>(k)];
    if (sum == 0) bombout("reading scripts", "the rbi modes sum to zero", 0);
    for (int k = 1; k <= s.nrbi; ++k) s.rbitable[0][static_cast<size_t>(k)] /= sum;
}

}  // namespace

// The order matters: minimisation may switch pseudosection on before systemprops is tested;
// batchesandmontecarlo may set batch before the batch test; and the batch count is taken before
// selectbatches shrinks it.
void scriptconsistency()
{
    // An outlevel outside 0 to 1 becomes 1, though minimisation then sets it to 0 when dogmin is
    // on.
    if (s.outlevel < 0 || s.outlevel > 1) s.outlevel = 1;
    minimisation();
    if (!s.pseudosection) s.systemprops = false;
    if (s.filtergiven && s.nfiltersets != s.nbatches) bombout("read scripts", "flitters don't match batches", 0);
    batchesandmontecarlo();
    if (s.batch == 0) {
        if (s.nxyzguess > 0) bombout("scripts", "xyzguess not allowed with batches (use batchxyzguess)", 0);
        if (s.nbatchxyzguess < 1) bombout("scripts", "no batchxyzguess to use with batches", 0);
    }
    const int16_t nbefore = s.nbatches;
    selectbatches();
    mapbatchrequests(nbefore);
    if (s.nbatches >= 2) {
        std::string line = "no of batches = " + wholetostr(s.nbatches);
        if (s.nmc > 0) line += "; no of filters = " + wholetostr(s.nfiltersets) + "; no of mc = " + wholetostr(s.nmc);
        putstr(1, line, 1, 9);
    }
    if (s.nmc < 2 && s.nbatches < 2 && s.debuglevel == 0) s.debuglevel = 1;
    mergetozero();
    pseudosectionbulk();
    if (!s.dogminon && s.setvar == 0 && s.pseudosection) {
        s.setvar = 1;
        s.autovar = 0;
    }
    if (s.compatibility == 0 || s.modebox == 0) s.quilleton = 1;
    if (s.fitseton == 0) s.projection = 1;
    if (!ds.oldds) s.axnamechecks = true;
    // Only figures 1 and 2 are x(CO2) diagrams.
    s.xco2diagram = s.figure == 1 || s.figure == 2;
}

}  // namespace zt
