// Switch, level and single-value keywords of the script.
#include <cmath>
#include <iterator>
#include <string>

#include "runtime/channels.h"
#include "runtime/numberformat.h"
#include "runtime/numberread.h"
#include "runtime/records/equilibriumstate.h"
#include "runtime/records/reactionstate.h"
#include "runtime/reporter.h"
#include "runtime/runstate.h"
#include "script/checkers.h"
#include "script/keywords.h"
#include "script/settings.h"

namespace zt {

namespace {

// Every handler below reads in.ninfo before it asks for a value word, and reads no value when it
// is 0.
scriptinfostate& in = scriptinfo;
// Every handler writes its results through s.
runsettings& s = settings;

// A switch keyword stores the script line's sw value unchanged in its int32 field.
struct switchrow {
    const char* keyword;
    int32_t scriptsettings::*field;
};

// A flag keyword stores a bool, which is true only when the line's sw is 0.
struct flagrow {
    const char* keyword;
    bool scriptsettings::*field;
};

// Some fields appear twice, so each of those keywords is an alias, for example calcah2o and
// calca(H2O).
const switchrow switchrows[] = {
    {"sorrelcalc", &scriptsettings::sorrelcalc},
    {"magemin", &scriptsettings::magemin},
    {"moreprec", &scriptsettings::moreprec},
    {"fluidpresent", &scriptsettings::fluidpresent},
    {"fluidexcess", &scriptsettings::fluidexcess},
    {"defsdaparams", &scriptsettings::defsdaparams},
    {"usedefsda", &scriptsettings::usedefsda},
    {"printcor", &scriptsettings::printcor},
    {"latex", &scriptsettings::latex},
    {"compatibility", &scriptsettings::compatibility},
    {"fifi", &scriptsettings::fifi},
    {"printbulkinfo", &scriptsettings::printbulkinfoon},
    {"c8", &scriptsettings::c8},
    {"oblique", &scriptsettings::oblique},
    {"projcomp", &scriptsettings::projcomp},
    {"fitset", &scriptsettings::fitseton},
    {"calcah2o", &scriptsettings::calcah2o},
    {"calca(H2O)", &scriptsettings::calcah2o},
    {"calcmuo", &scriptsettings::calcmuo},
    {"calcmu", &scriptsettings::calcmu},
    {"usecalcq", &scriptsettings::usecalcq},
    {"autovar", &scriptsettings::autovar},
    {"acceptvar", &scriptsettings::autovar},
    {"printguessform", &scriptsettings::printxyz},
    {"printxyz", &scriptsettings::printxyz},
    {"incnler", &scriptsettings::incnler},
    {"justrelu", &scriptsettings::justrelu},
    {"oisr", &scriptsettings::oisr},
    {"pisr", &scriptsettings::oisr},
    {"dataok", &scriptsettings::dataok},
    {"doallr", &scriptsettings::doallr},
    {"doallreactions", &scriptsettings::doallr},
    {"calctatp", &scriptsettings::calctatp},
    {"calcTatP", &scriptsettings::calctatp},
    {"mcdebug", &scriptsettings::mcdebug},
    {"batchdebug", &scriptsettings::batchdebug},
    {"mcoutcurrentway", &scriptsettings::mcoutcurrentway},
    {"fractdebug", &scriptsettings::fractdebug},
};

const flagrow flagrows[] = {
    {"strictscripting", &scriptsettings::strictscripting},
    {"autoexit", &scriptsettings::autoexit},
    {"numerical", &scriptsettings::numerical},
    {"wqx", &scriptsettings::wqxon},
    {"gaussmc", &scriptsettings::gaussmc},
};

// A level keyword: 1 first, then the value when it passes its check.
int16_t level(const scriptline& l, int16_t& setting, int16_t high)
{
    // Setting 1 first means that a missing value, or one outside 0..high, leaves the level at 1.
    // The return value counts the value words handled: 0 for keywords without values, 1 here, 4 in
    // convergence, or everyword.
    setting = 1;
    if (getoneinteger(l.keyword, 0, high)) setting = valueint(1);
    return 1;
}

int16_t modebox(const scriptline& l)
{
    // An sw of 2 is stored as 0. So sw 2 gives modebox 0, and sw 1 gives 1.
    s.modebox = l.sw == 2 ? 0 : l.sw;
    return 0;
}

int16_t doschreinemakers(const scriptline& l)
{
    // sw is stored inverted: sw 1 gives doallr 0, and sw 0 gives doallr 1. Any other sw leaves
    // doallr unchanged.
    if (l.sw == 1) s.doallr = 0;
    if (l.sw == 0) s.doallr = 1;
    return 0;
}

// The ranges are 0..6 for debuglevel, 0..4 for debuglevelq and 0..1 for outlevel.
int16_t debuglevel(const scriptline& l) { return level(l, s.debuglevel, 6); }
int16_t debuglevelq(const scriptline& l) { return level(l, s.debuglevelq, 4); }
int16_t outlevel(const scriptline& l) { return level(l, s.outlevel, 1); }

int16_t quillet(const scriptline& l)
{
    s.quilleton = l.sw;
    // The option is reset first, so a line with no value, or a value outside 0..1, leaves it at 0.
    s.quilletoption = 0;
    if (in.ninfo > 0 && getoneinteger(l.keyword, 0, 1)) s.quilletoption = valueint(1);
    return 1;
}

// "0 " for 0, else "1e" and the power of ten.
std::string powerfield(real x)
{
    // Zero is caught here because log10(0) is not finite. Only exact powers of ten print back as
    // themselves; 1e-6 shows as "1e" followed by the field for -6.
    if (x == 0) return "0 ";
    std::string field;
    addfield(realtostr(0, true, std::log10(x)), 2, field);
    return "1e" + field;
}

int16_t convergence(const scriptline& l)
{
    // Only an sw of 0 reads the four reals. On any other line, the settings are left as they were.
    if (l.sw != 0) return everyword;
    int16_t n = 4;
    // The fields are set only when all four reals are read, in the order esize, fsize, dxtol,
    // modesumtol.
    if (!getreals(l.keyword, n)) return everyword;
    s.esize = valuereal(1);
    s.fsize = valuereal(2);
    s.dxtol = valuereal(3);
    s.modesumtol = valuereal(4);
    std::string line = "conv: ";
    for (size_t i = 1; i <= 3; ++i) {
        line += powerfield(valuereal(i));
        // powerfield already ends a zero with a space, so the separator is added only after
        // nonzero values.
        if (valuereal(i) != 0) line += " ";
    }
    std::string last;
    addfield(realtostr(0, true, std::log10(valuereal(4))), 2, last);
    putstr(0, line + "1e" + last, 1, 1);
    return 4;
}

int16_t axfile(const scriptline& l)
{
    // The name is cleared first, so a switched-off line or a missing word leaves it empty.
    s.axfile.clear();
    if (l.sw == 1) return everyword;
    if (getonestring(l.keyword)) s.axfile = valueword(1);
    return 1;
}

int16_t calctype(const scriptline& l)
{
    // An sw of 2 counts as not given, the same as 1. In that case calctype stays 0.
    s.calctypegiven = l.sw == 2 ? 1 : l.sw;
    s.calctype = 0;
    if (s.calctypegiven == 1) return everyword;
    // calcmode 2 allows calctype 1..2 and calcmode 3 allows 1..5. Any other mode reads no value,
    // so calctype stays 0.
    const int16_t high = run.calcmode == 2 ? 2 : run.calcmode == 3 ? 5 : 0;
    if (high > 0 && getoneinteger(l.keyword, 1, high)) s.calctype = valueint(1);
    return 1;
}

int16_t rockname(const scriptline& l)
{
    // rocknameswitch keeps the raw sw, while the name follows the same clearing rule as axfile.
    s.rocknameswitch = l.sw;
    s.rockname.clear();
    if (l.sw == 1) return everyword;
    if (getonestring(l.keyword)) s.rockname = valueword(1);
    return 1;
}

// value always starts at fallback. A value word that is missing or out of range also turns the
// switch to 1 but keeps fallback.
int16_t maxsd(const scriptline& l, int32_t& sw, real& value, real fallback, real low, real high)
{
    sw = l.sw;
    value = fallback;
    if (l.sw == 1) return everyword;
    if (getonereal(l.keyword, low, high))
        value = valuereal(1);
    else
        sw = 1;
    return 1;
}

// T takes 50 when no value is given and accepts 25..600. P takes 5 and accepts 0.05..20.
int16_t setmaxsdt(const scriptline& l) { return maxsd(l, s.setmaxsdt, s.maxsdt, 50, 25, 600); }
int16_t setmaxsdp(const scriptline& l) { return maxsd(l, s.setmaxsdp, s.maxsdp, 5, 0.05L, 20); }

int16_t dogmin(const scriptline& l)
{
    // Only sw 0 turns dogmin on. The off state is marked by level -1.
    s.dogminon = l.sw == 0;
    if (!s.dogminon) {
        s.dogminlevel = -1;
        return everyword;
    }
    s.dogminlevel = 2;
    // The default level is 2, and a typed level must lie in 0..2.
    if (in.ninfo > 0 && getoneinteger(l.keyword, 0, 2)) s.dogminlevel = valueint(1);
    return 1;
}

int16_t maxvar(const scriptline& l)
{
    s.maxvar = l.sw;
    s.dogminminvar = 2;
    s.dogminmaxvar = 0;
    // Only the first two words are read. The check is called before &&, so every given word is
    // checked even after one fails.
    const int given = in.ninfo < 2 ? in.ninfo : 2;
    bool whole = true;
    for (int i = 1; i <= given; ++i) whole = checkvalueint(l.keyword, i) && whole;
    // No words, dogmin off or a non-integer word each turn maxvar off (1) and keep the defaults of
    // 2 and 0.
    if (in.ninfo == 0 || !s.dogminon || !whole) {
        s.maxvar = 1;
    } else if (given == 2) {
        // With two words, the low bound is raised to at least 2: "1 5" gives 2..5.
        s.dogminminvar = valueint(1) < 2 ? int16_t{2} : valueint(1);
        s.dogminmaxvar = valueint(2);
    } else {
        s.dogminmaxvar = valueint(1);
    }
    // A high bound below the low bound is raised to it: a single word 1 gives 2..2.
    if (s.maxvar != 1 && s.dogminmaxvar < s.dogminminvar) s.dogminmaxvar = s.dogminminvar;
    return 2;
}

int16_t setvar(const scriptline& l)
{
    s.setvar = l.sw;
    // A line with no word, or one switched off, leaves setvar at 1 and reactions.var untouched.
    if (in.ninfo == 0 || l.sw == 1) {
        s.setvar = 1;
        return everyword;
    }
    if (isvalueint(1)) {
        reactions.var = valueint(1);
    } else if (isvaluewhole(1)) {
        // past 16 bits: the reader's own report ends the run
        reactions.var = getinteger(wkinteger, valueword(1), "bad integer in setvar script");
    } else {
        refusenumberword(l.keyword, 1, true);
        s.setvar = 1;
    }
    return 1;
}

int16_t negp(const scriptline&)
{
    // These values map pmin to 0 and 1500 to 1. With pscale = 1/1550 and poffset = 50/1550,
    // -50·pscale + poffset = 0 and 1500·pscale + poffset = 1.
    s.pmin = -50;
    eq.pscale = 1 / (1500 - s.pmin);
    eq.poffset = -s.pmin * eq.pscale;
    return 0;
}

// Once a keyword of its own; its words are no longer read.
int16_t calcsdnle(const scriptline&)
{
    putstr(0, "calcsdnle not available in zt351", 1, 1);
    return everyword;
}

int16_t exbuff(const scriptline&)
{
    // The two notices name the keywords that replace exbuff, and bombout follows them.
    putstr(1, "the script, exbuff, is superceded: use instead", 1, 9);
    putstr(0, "\"figure T-x(CO2)\" or \"figure P-x(CO2)\"", 1, 9);
    bombout("reading scripts", "exit, and use one of the new scripts", 0);
}

int16_t mccorr(const scriptline&)
{
    putstr(1, "\"mccorr\" has been cut - remove from the scriptfile", 1, 1);
    bombout("reading scripts", "mccorr no longer exists", 0);
}

int16_t fract(const scriptline& l)
{
    s.fract = l.sw;
    // Any sw other than 1 gets the notice and then killrun. The failure message and fract = 1
    // follow on every path.
    if (l.sw != 1) {
        putstr(1, "fractcalcs are currently untested - what state are they in??", 1, 1);
        killrun();
    }
    putstr(0, "fractionation info input attempted, but failed", 1, 1);
    s.fract = 1;
    return everyword;
}

// Read by the utilities mode only, which this program does not run: whatever words they
// give are that mode's.
int16_t utilityonly(const scriptline&) { return everyword; }

// The plain switches and flags, which take no value words.
int16_t plainswitch(const scriptline& l)
{
    // The loops do not stop at the first match, so every row whose keyword matches is written.
    // Switches take sw as it is, and flags take sw == 0.
    for (const switchrow& row : switchrows)
        if (l.keyword == row.keyword) s.*row.field = l.sw;
    for (const flagrow& row : flagrows)
        if (l.keyword == row.keyword) s.*row.field = l.sw == 0;
    return 0;
}

// Rows that share a handler are aliases. The anylength mark appears only on the keywords whose
// words are not read here.
const handlerrow handlerrows[] = {
    {"modebox", modebox},
    {"doschreinemakers", doschreinemakers},
    {"schreinemakers", doschreinemakers},
    {"debuglevel", debuglevel},
    {"debuglevelq", debuglevelq},
    {"outlevel", outlevel},
    {"quillet", quillet},
    {"convergence", convergence},
    {"axfile", axfile},
    {"calctype", calctype},
    {"rockname", rockname},
    {"runname", rockname},
    {"setrockname", rockname},
    {"setmaxsdt", setmaxsdt},
    {"maxsdt", setmaxsdt},
    {"setmaxsdp", setmaxsdp},
    {"maxsdp", setmaxsdp},
    {"dogmin", dogmin},
    {"maxvar", maxvar},
    {"varrange", maxvar},
    {"setvar", setvar},
    {"negP", negp},
    {"negp", negp},
    {"calcsdnle", calcsdnle, valuelist::anylength},
    {"exbuff", exbuff},
    {"mccorr", mccorr},
    {"fract", fract},
    {"fractionation", fract},
    {"convert", utilityonly, valuelist::anylength},
    {"utilitycode", utilityonly, valuelist::anylength},
    {"tablecode", utilityonly, valuelist::anylength},
    {"recalccode", utilityonly, valuelist::anylength},
};

}  // namespace

const handlerrow* switchkeyword(const str22& keyword)
{
    // One shared row, with an empty keyword, stands for every switch and flag. plainswitch finds
    // the field again from the line's own keyword.
    static const handlerrow plainswitchrow{"", plainswitch};
    // The switch and flag tables are searched before handlerrows, so a keyword found there never
    // reaches findrow.
    for (const switchrow& row : switchrows)
        if (keyword == row.keyword) return &plainswitchrow;
    for (const flagrow& row : flagrows)
        if (keyword == row.keyword) return &plainswitchrow;
    return findrow(std::begin(handlerrows), std::end(handlerrows), keyword);
}

void switchkeywordrows(std::vector<listedkeyword>& rows)
{
    // Each keyword, aliases included, is listed once per table row, grouped in the order switches,
    // flags, levels.
    for (const switchrow& row : switchrows) rows.push_back({row.keyword, "switches"});
    for (const flagrow& row : flagrows) rows.push_back({row.keyword, "flags"});
    for (const handlerrow& row : handlerrows) rows.push_back({row.keyword, "levels and single values"});
}

}  // namespace zt
