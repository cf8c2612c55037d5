/*
 * Writes the fitted end-members out in two layouts. writedsfile refuses non-finite values and
 * layouts that would not read back, and only then opens the file. It writes a count line, one
 * block per end-member through writeblock, a check value with the upper covariance triangle, and a
 * title line with sigfit. writeemifile writes the layout readth reads back, one emiblock per
 * end-member with its comments, closed by '*', and for dsmode 5 adds the calorimetric enthalpies.
 * Both go through the one file handle, which each call opens and closes.
 */
#include "dsfit/dsfile.h"

#include <cmath>

#include "dsfit/emfile.h"
#include "dsfit/fitformat.h"
#include "dsfit/fitset.h"
#include "dsfit/lsq.h"
#include "runtime/channels.h"
#include "runtime/console.h"
#include "runtime/numberformat.h"
#include "runtime/reporter.h"
#include "runtime/runfiles.h"
#include "runtime/runopen.h"
#include "runtime/textfile.h"
#include "runtime/words.h"
#include "script/settings.h"
#include "thermo/dataset.h"

namespace zt {

namespace {

textfile fitoutfile;

const char* const headertext = "    don't fiddle with the numbers: you'll BREAK the dataset...";

const fitemrecord& em(int i) { return fit.tda[static_cast<size_t>(i)]; }

// In a dsmode 7 file, codes 3 to 5 carry an Einstein a, b and theta in place of the four Cp
// coefficients.
bool einsteinlayout(const fitemrecord& r, int16_t filemode) { return filemode == 7 && r.code >= 3 && r.code <= 5; }

// Together with a nonzero aqfactor, a trimmed name ending in '+' or '-' marks a record as aqueous.
bool chargedname(const std::string& name)
{
    const std::string t = trimblanks(name);
    return !t.empty() && (t.back() == '+' || t.back() == '-');
}

void emit(const std::string& line) { writefiletext(fitoutfile, line + "\n"); }

// A number the readers cannot take ("nan", "inf") is refused before the file is opened.
void requirefinite(real x, const std::string& what)
{
    if (!std::isfinite(x)) bombout("writedsfile", what + " is not a finite number (dataset not written)", 0);
}

// Checks each value as it will be written: H is the fitted theta in a fit report, and each
// covariance is scaled by the same factor covariances() uses, over the row from the diagonal on.
void checkfinite(int ntp)
{
    for (int i = 1; i <= ntp; ++i) {
        const fitemrecord& r = em(i);
        const std::string of = " of " + r.name;
        requirefinite(fit.fitreport ? fit.theta[static_cast<size_t>(i)] : r.H, "H" + of);
        for (int k = 1; k <= r.npairs; ++k) requirefinite(r.amount[static_cast<size_t>(k)], "the composition" + of);
        const real values[] = {r.S,       r.V,      r.cpa,  r.cpb,   r.cpc,  r.cpd,    r.a0,    r.k0,
                               r.k0p,     r.k0pp,   r.dkdt, r.tlandau, r.smax, r.vmax, r.aqfactor, r.bwdh,
                               r.bwdhv,   r.bww,    r.bwwv, r.bwfac};
        for (real x : values) requirefinite(x, "a property" + of);
        const real factor = fitvariancefactor();
        for (int j = i; j <= ntp; ++j)
            requirefinite(factor * fit.xx[fitat(i, j)], "the covariance of the H" + of + " and " + em(j).name);
    }
    requirefinite(fit.sigfitsq, "sigfit");
}

// The Einstein check goes by filemode, the dsmode read, because writeblock has no place for a, b
// and theta whichever layout it writes.
void checkwritable(int16_t mode, int16_t filemode, int ntp)
{
    checkfinite(ntp);
    // The reader takes the first number of a layout-5 file as the end-member count only
    // above 50, and 190 as the oldest layout.
    if (mode == 5 && (ntp <= 50 || ntp == 190))
        bombout("writedsfile",
                "a dsmode 5 dataset of " + wholetostr(ntp) + " end-members would not read back (it needs more than 50, and not 190)",
                0);
    for (int i = 1; i <= ntp; ++i) {
        if (einsteinlayout(em(i), filemode))
            bombout("writedsfile", "the Einstein heat capacity of " + em(i).name + " (dsmode 7) has no place in the dataset file", 0);
    }
}

// Builds a name field (padded to 7 and followed by the second name in layout 6, 8 wide otherwise),
// the site count, each component with its amount to four decimals, and the 0 that ends the
// composition.
void nameline(int i, int16_t mode, std::string& line)
{
    const fitemrecord& r = em(i);
    if (mode == 6) {
        line = padname(r.name, 7) + r.name2;
    } else {
        line.clear();
        addfield(r.name, 8, line);
    }
    addwhole(4, line, r.nsite);
    for (int k = 1; k <= r.npairs; ++k) {
        addwhole(3, line, r.comp[static_cast<size_t>(k)]);
        addfixed(4, 9, r.amount[static_cast<size_t>(k)], line);
    }
    line += "  0";
    if (i == 1) line += std::string(" ") + (settings.numerical ? "t" : "f") + (settings.wqxon ? "t" : "f");
}

void writeblock(int i, int16_t mode)
{
    const fitemrecord& r = em(i);
    std::string line;
    nameline(i, mode, line);
    emit(line);

    line.clear();
    if (mode == 6) addwhole(5, line, r.code);
    else line = "       ";
    // In a fit report H is the fitted theta as heldtext gives it with its enthalpy error;
    // otherwise it is the stored H to three decimals.
    if (fit.fitreport) addnumber(heldtext(fit.theta[static_cast<size_t>(i)], enthalpyerror(i), 3), 11, line);
    else addfixed(3, 11, r.H, line);
    addfixed(5, 10, r.S, line);
    addfixed(4, 9, r.V, line);
    emit(line);

    line = "    ";
    addfixed(4, 11, r.cpa, line);
    addfixed(9, 15, r.cpb, line);
    addfixed(1, 10, r.cpc, line);
    addfixed(4, 10, r.cpd, line);
    emit(line);

    line.clear();
    addfixed(7, 18, r.a0, line);
    addfixed(2, 9, r.k0, line);
    addfixed(2, 9, r.k0p, line);
    if (mode == 5) addfixed(5, 11, r.k0pp, line);
    // A solid's dK/dT field is left out unless it is negative.
    if (r.dkdt < 0 || liquidname(r.name)) addfixed(5, 11, r.dkdt, line);
    const bool aqueous = r.aqfactor != 0 || chargedname(r.name);
    // Layout 5 codes the extras: 1 for the Tc, Smax, Vmax set, 2 for the bw set (bwn above 0.5),
    // -1 for aqueous, 0 for none.
    if (mode == 5) {
        if (r.smax > 0) line += "    1";
        else if (r.bwn > 0.5L) line += "    2";
        else if (aqueous) line += "   -1";
        else line += "    0";
    }
    if (r.smax > 0) {
        addrounded(7, r.tlandau, line);
        addfixed(5, 10, r.smax, line);
        addfixed(4, 10, r.vmax, line);
    } else if (aqueous) {
        addfixed(4, 8, r.aqfactor, line);
    } else if (r.bwn > 0.5L) {
        addfixed(2, 7, r.bwdh, line);
        addfixed(4, 7, r.bwdhv, line);
        addfixed(2, 7, r.bww, line);
        addfixed(4, 7, r.bwwv, line);
        addrounded(6, r.bwn, line);
        addfixed(2, 7, r.bwfac, line);
    }
    emit(line);
    if (mode == 6) emit("");
}

void covariances(int ntp)
{
    real v = 0;
    // The check value is minus the mean of (theta - 1000 S + 5 V) / 10000: one end-member with
    // theta -2000, S 0.1 and V 4 gives -(-2080/10000) = 0.2080.
    for (int i = 1; i <= ntp; ++i) v += (fit.theta[static_cast<size_t>(i)] - 1000 * em(i).S + 5 * em(i).V) / 10000;
    v = -v / ntp;
    const real factor = fitvariancefactor();
    std::string line;
    addfixed(4, 8, v, line);
    size_t linestart = line.size();  // the check value does not count for the line break
    for (int i = 1; i <= ntp; ++i) {
        for (int j = i; j <= ntp; ++j) {
            const real e = factor * fit.xx[fitat(i, j)];
            // The test comes before an entry is added, so a line may run one entry past 120
            // characters; only the first line starts counting after the check value.
            if (line.size() - linestart > 120) {
                emit(line);
                line.clear();
                linestart = 0;
            }
            const std::string text = covariancetext(e, writtencovarianceerror(i, j));
            if (text == "0") {
                line += " 0";
            } else {
                const real r = std::nearbyint(std::fabs(e) * 10000) / 10000;
                // Widths grow by one per decade of the value rounded to four decimals, from 7
                // below 1 to 12 below 100000, else 16, plus one for a sign: -3.14159 rounds to
                // 3.1416 and takes 9.
                int16_t w = r < 1 ? 7 : r < 10 ? 8 : r < 100 ? 9 : r < 1000 ? 10 : r < 10000 ? 11 : r < 100000 ? 12 : 16;
                if (e <= 0) ++w;
                addnumber(text, w, line);
            }
        }
    }
    emit(line);
}

std::string commentfield(const std::string& text) { return "% " + stripbraces(text); }

// Writes one end-member as readblock67 reads it: the site count after the composition's 0, then
// code and H, then S, V, Cp, a0, K and extras lines, each with its comment padded to a common
// column, and a blank line to close.
void emiblock(int i)
{
    const fitemrecord& r = em(i);
    emit(padname(r.name, 8) + r.name2);
    std::string line = "       ";
    for (int k = 1; k <= r.npairs; ++k) {
        addwhole(2, line, r.comp[static_cast<size_t>(k)]);
        addexact(2, 8, r.amount[static_cast<size_t>(k)], line);
        line += "   ";
    }
    emit(line + "  0  " + wholetostr(r.nsite));
    line.clear();
    addwhole(3, line, r.code);
    // The fitted enthalpy as the dataset file gives it: the two files agree, and its
    // last digits, rounding noise of the fit, stay out of the file.
    addnumber(heldtext(r.H, fit.fitreport ? enthalpyerror(i) : 0, 3), 12, line);
    emit(line);
    line.clear();
    addexact(5, 15, r.S, line);
    emit(line + spaces(35) + commentfield(r.comment[cmS]));
    line.clear();
    addexact(4, 15, r.V, line);
    emit(line + spaces(35) + commentfield(r.comment[cmV]));
    line.clear();
    if (einsteinlayout(r, ds.dsmode)) {
        addexact(5, 15, r.eina, line);
        addexact(10, 15, r.einb, line);
        addexact(1, 9, r.theta, line);
        emit(line + spaces(11) + commentfield(r.comment[cmCp]));
    } else {
        addexact(4, 15, r.cpa, line);
        addexact(9, 15, r.cpb, line);
        addexact(1, 9, r.cpc, line);
        addexact(4, 10, r.cpd, line);
        emit(line + " % " + stripbraces(r.comment[cmCp]));
    }
    line.clear();
    addexact(7, 15, r.a0, line);
    emit(line + spaces(35) + commentfield(r.comment[cmA0]));
    line.clear();
    addexact(2, 15, r.k0, line);
    addexact(2, 6, r.k0p, line);
    if (liquidname(r.name)) {
        addexact(5, 10, r.dkdt, line);
        emit(line + spaces(19) + commentfield(r.comment[cmK]));
    } else {
        emit(line + spaces(29) + commentfield(r.comment[cmK]));
    }
    line.clear();
    // Extras follow the codes readblock67 maps them by (1 or 4, 2 or 5, 8); other codes write no
    // extras line.
    if (r.code == 1 || r.code == 4) {
        addexact(0, 15, r.tlandau, line);
        addexact(5, 9, r.smax, line);
        addexact(4, 8, r.vmax, line);
        emit(line + spaces(18) + commentfield(r.comment[cmExtras]));
    } else if (r.code == 2 || r.code == 5) {
        addexact(2, 12, r.bwdh, line);
        addexact(4, 8, r.bwdhv, line);
        addexact(2, 7, r.bww, line);
        addexact(4, 8, r.bwwv, line);
        addrounded(6, r.bwn, line);
        addexact(2, 7, r.bwfac, line);
        emit(line + spaces(2) + commentfield(r.comment[cmExtras]));
    } else if (r.code == 8) {
        addexact(4, 12, r.aqfactor, line);
        emit(line + spaces(38) + commentfield(r.comment[cmExtras]));
    }
    emit("");
}

}  // namespace

// Text under two characters gives empty. Otherwise the trimmed text loses a leading '{' and a
// trailing '}', or a leading '%' with the character after it, so '{from fit}' and '% from fit'
// both give 'from fit'.
std::string stripbraces(const std::string& text)
{
    if (text.size() < 2) return "";
    std::string t = trimblanks(text);
    if (!t.empty() && t[0] == '{') {
        t.erase(0, 1);
        if (!t.empty() && t.back() == '}') t.pop_back();
    } else if (!t.empty() && t[0] == '%') {
        t.erase(0, t.size() < 2 ? t.size() : 2);
    }
    return t;
}

// Outside a fit report the layout is always 6 and ds.dsmode is set to 6; in a report only a dsmode
// 5 input keeps layout 5.
void writedsfile()
{
    const int ntp = fit.ntpfit;
    ds.ntp = fit.ntpfit;
    const int16_t filemode = ds.dsmode;
    if (!fit.fitreport) ds.dsmode = 6;
    const int16_t mode = ds.dsmode == 5 ? 5 : 6;
    checkwritable(mode, filemode, ntp);
    const std::string name = newdatasetname(runfiles.datafilenamesuffix);
    openwholefile(name, fitoutfile);
    runfiles.curfilename = name;
    putstr(1, "writing data to \"" + name + "\"", 1, 9);

    // Layout 5 has the bare count in a 4-wide field, and a line holding 5 after the blank one.
    if (mode == 6) emit("6  " + wholetostr(ntp) + headertext);
    else {
        std::string line;
        addwhole(4, line, ntp);
        emit(line + headertext);
    }
    emit("  ");
    if (mode == 5) emit("5");
    for (int i = 1; i <= ntp; ++i) writeblock(i, mode);
    emit("");
    covariances(ntp);
    emit("");
    std::string title = name + " produced at " + runopening.datetimestamp + " (sigfit = ";
    addfixed(3, 6, std::sqrt(fit.sigfitsq), title);
    emit(title + ")");
    closefile(fitoutfile, true, "fitoutfile");
}

// A dsmode 5 input is written out as mode 6. Its calorimetric H lines (1, name, calH, calsd)
// follow the '*', skipping any calsd of 99 or more, and end with 0.
void writeemifile()
{
    const std::string name = emifilename(fit.fitsetprefs.emsuffix);
    openwholefile(name, fitoutfile);
    runfiles.curfilename = name;
    if (ds.dsmode == 5) {
        const std::string row(64, '-');
        writeconsole("\n" + row + "\n" + "with dsmode = 5 at the top of the emfile, the emifile contains\n" +
                     "(1) the data in the new emfile format, AND (2) the H calorimetric\n" +
                     "data to put at the head of the xpfile. (Edit/rename/cut & paste)\n" + row + "\n");
    }
    emit(ds.dsmode == 5 ? std::string("6") : wholetostr(ds.dsmode));
    emit("");
    for (int i = 1; i <= fit.ntpfit; ++i) emiblock(i);
    emit("*");
    if (ds.dsmode == 5) {
        for (int i = 1; i <= fit.ntpfit; ++i) {
            const fitemrecord& r = em(i);
            if (r.calsd >= 99) continue;
            std::string line = "1  ";
            addfield(r.name, 6, line);
            addexact(2, 12, r.calH, line);
            addexact(2, 9, r.calsd, line);
            emit(line + "    % " + stripbraces(r.comment[cmH]));
        }
        emit("0");
    }
    closefile(fitoutfile, true, "fitoutfile");
}

}  // namespace zt
