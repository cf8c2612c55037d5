// A script that uses every keyword, and the settings it leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "runtime/words.h"

#include "scriptfixture.h"

namespace zt {
namespace {

using Keywords = ScriptTest;

// Every line is one keyword with its arguments, and the order matters: several keywords come more
// than once (muval four times, bulk three, projplane three), and some rows below expect the value
// a later line leaves, as their labels note (doallr yes, then doschreinemakers ask). Temperatures
// are written in degrees Celsius and checked in kelvin, for example diagramPT's 400 and 800
// becoming 673.15 and 1073.15.
const char* const everykeyword = R"(strictscripting
autoexit
numerical
wqx
gaussmc
sorrelcalc
magemin
moreprec
fluidpresent
fluidexcess ask
defsdaparams no
usedefsda ask
printcor
latex
compatibility ask
fifi
printbulkinfo
c8
oblique
projcomp no
fitset ask
calcah2o
calcmuo
calcmu
usecalcq
autovar
printxyz no
incnler
justrelu
oisr
dataok no
doallr yes
doschreinemakers ask
calctatp
mcdebug
batchdebug no
mcoutcurrentway no
fractdebug
modebox ask
debuglevel 3
debuglevelq 2
outlevel 0
quillet ask 1
convergence 1e-10 1e-7 0.001 1e-5
axfile tc
calctype 2
rockname granulite
setmaxsdt 100
setmaxsdp 2
dogmin no
maxvar 3 5
setvar 3
negP
calcsdnle
convert x
utilitycode 1
tablecode 2
recalccode 3
fract no
diagramPT 1 12 400 800
calcP 2 10 0.5
calcT 450 750 25
ptforaxe 5 500
ptguess 8 600
figure T-x(CO2)
xco2values 0.1 0.5 0.1
setfluid 0.2
lna H2O -1
setlna q 1
setloga q -1
seta H2O 0.5 CO2
muval
muval PT 3 500
muval FeO MgO
muval -250 -600
setmu FeO -250 MgO
isopleth x(g) 0.1 0.5 0.1
modeiso g 0.2
zeromodeiso yes bi
buffer ru 0.5
with g bi mu q_x
inexcess q
tozero mu
rgb g 200 10 10
pseudosection
bulk SiO2 FeOt MgO
bulk 50 30 20
bulk 60 20 20 10
splitbulk 0.2 0.8
onebulk 0.5
rbi no
project
projplane SiO2 FeOtot
projplane A 1 0
projplane B 0 1
isr q g
isr 1 -1
convliq 1 0
convliq 0 1
samecoding g g2
xyzguess x(g) 0.3 sd 0.05 range 0.1 0.6
modeguess g 0.3
batchxyzguess startblock
batchxyzguess x(g) 0 range 0 0.5
batchbulk 1 1 0
batch g bi 2 1 1 8 600 1 1 1 0 0 0
filter 1 T 500 700
batchswitch all
batchreq 1
mcit 10 3
mcrange rng 1 2
mcfunc W(g)a 5 1 2 rng
mc no
)";

// One setting against the value the keyword should leave; any number type.
struct row {
    // Each value, whether an int flag, a count or a real, is converted to real here, so a single
    // array of rows can hold all of them. For example, the int debuglevel 3 becomes 3.0 and is
    // compared with the literal 3, also converted.
    template <typename G, typename W>
    row(const char* k, G g, W w) : keyword(k), got(static_cast<real>(g)), want(static_cast<real>(w))
    {
    }
    // Printed when the row fails; a note in parentheses explains a value that a neighbouring
    // keyword changes.
    const char* keyword;
    // Taken when the row is built, so the rows must be built after read has filled the settings.
    real got;
    // The value the keyword is expected to leave.
    real want;
};

// Relative agreement: the script's numbers come through the program's own reader.
bool near(real got, real want) { return std::fabs(got - want) <= 1e-15L * std::fabs(want); }

// Reads the whole script once, then checks every setting it touched, the names it stored and the
// lines it echoed.
TEST_F(Keywords, AScriptWithEveryKeywordLeavesTheSettingsItNames)
{
    // The mode is set before read, as in every test here.
    mode(2);
    // ASSERT stops the test if reading does not give -1, since every row below would then check
    // settings from a half-read script; the captured output is printed to show where it stopped.
    ASSERT_EQ(read(everykeyword), -1) << output;
    // Zero problems means every keyword, including each ask, yes and no form, was taken without
    // complaint.
    EXPECT_EQ(settings.nscriptproblems, 0) << output;
    const runsettings& s = settings;
    // Arrays in the settings are indexed from 1 (pwindow[1] and [2], xco2list[1] to [5],
    // batches[1]), so this is the script's only batch.
    const batchrec& b = s.batches[1];
    // Worked values: xco2values 0.1 0.5 0.1 gives 5 values ending at 0.5; setfluid 0.2 leaves
    // x(H2O) = 1 − 0.2 = 0.8; seta H2O 0.5 stores ln 0.5; negP sets pmin to −50; and calcT 450 750
    // becomes 723.15 and 1023.15 K while its step of 25 stays unconverted.
    const row rows[] = {
        {"strictscripting", s.strictscripting, 1},
        {"autoexit", s.autoexit, 1},
        {"numerical", s.numerical, 1},
        {"wqx", s.wqxon, 1},
        {"gaussmc", s.gaussmc, 1},
        {"sorrelcalc", s.sorrelcalc, 0},
        {"magemin", s.magemin, 0},
        {"moreprec", s.moreprec, 0},
        {"fluidpresent", s.fluidpresent, 0},
        {"fluidexcess", s.fluidexcess, 2},
        {"defsdaparams", s.defsdaparams, 1},
        {"usedefsda", s.usedefsda, 2},
        {"printcor", s.printcor, 0},
        {"latex", s.latex, 0},
        {"compatibility", s.compatibility, 2},
        {"fifi", s.fifi, 0},
        {"printbulkinfo", s.printbulkinfoon, 0},
        {"c8", s.c8, 0},
        {"oblique", s.oblique, 0},
        {"projcomp", s.projcomp, 1},
        {"fitset", s.fitseton, 2},
        {"calcah2o", s.calcah2o, 0},
        {"calcmuo", s.calcmuo, 0},
        {"calcmu", s.calcmu, 0},
        {"usecalcq", s.usecalcq, 0},
        {"autovar (a pseudosection's variance is calculated)", s.autovar, 0},
        {"printxyz", s.printxyz, 1},
        {"incnler", s.incnler, 0},
        {"justrelu", s.justrelu, 0},
        {"oisr", s.oisr, 0},
        {"dataok", s.dataok, 1},
        {"doallr, then doschreinemakers ask leaves it", s.doallr, 0},
        {"calctatp", s.calctatp, 0},
        {"mcdebug", s.mcdebug, 0},
        {"batchdebug", s.batchdebug, 1},
        {"mcoutcurrentway", s.mcoutcurrentway, 1},
        {"fractdebug", s.fractdebug, 0},
        {"modebox (ask is yes)", s.modebox, 0},
        {"debuglevel", s.debuglevel, 3},
        {"debuglevelq", s.debuglevelq, 2},
        {"outlevel", s.outlevel, 0},
        {"quillet (off again with modebox yes)", s.quilleton, 1},
        {"quillet option", s.quilletoption, 1},
        {"convergence 1", s.esize, 1e-10L},
        {"convergence 2", s.fsize, 1e-7L},
        {"convergence 3", s.dxtol, 0.001L},
        {"convergence 4", s.modesumtol, 1e-5L},
        {"calctype", s.calctype, 2},
        {"calctype given", s.calctypegiven, 0},
        {"setmaxsdt", s.setmaxsdt, 0},
        {"maxsdt", s.maxsdt, 100},
        {"setmaxsdp", s.setmaxsdp, 0},
        {"maxsdp", s.maxsdp, 2},
        {"dogmin", s.dogminon, 0},
        {"dogmin level", s.dogminlevel, -1},
        {"maxvar (no minimisation)", s.maxvar, 1},
        {"maxvar low", s.dogminminvar, 2},
        {"maxvar high", s.dogminmaxvar, 0},
        {"setvar value", reactions.var, 3},
        {"setvar (a pseudosection's variance is calculated)", s.setvar, 1},
        {"negP", s.pmin, -50},
        {"fract", s.fract, 1},
        {"diagramPT", s.diagramPT, 0},
        {"diagramPT P low", s.pwindow[1], 1},
        {"diagramPT P high", s.pwindow[2], 12},
        {"diagramPT T low", s.twindow[1], 673.15L},
        {"diagramPT T high", s.twindow[2], 1073.15L},
        {"calcP", s.calcP, 0},
        {"calcP low", s.calcprange[1], 2},
        {"calcP high", s.calcprange[2], 10},
        {"calcP step", s.pinterval, 0.5L},
        {"calcT", s.calcT, 0},
        {"calcT low", s.calctrange[1], 723.15L},
        {"calcT high", s.calctrange[2], 1023.15L},
        {"calcT step", s.tinterval, 25},
        {"ptforaxe", s.ptforaxe, 0},
        {"ptforaxe P", s.pforaxe, 5},
        {"ptforaxe T", s.tforaxe, 500},
        {"ptguess", s.ptguess, 0},
        {"ptguess P", s.ptguessp, 8},
        {"ptguess T", s.ptguesst, 873.15L},
        {"figure", s.figure, 1},
        {"figure: x(CO2) axis", s.xco2diagram, 1},
        {"xco2values", s.xco2values, 0},
        {"xco2values count", s.nxco2values, 5},
        {"xco2values last", s.xco2list[5], 0.5L},
        {"xco2values step", s.xco2range[3], 0.1L},
        {"setfluid", s.setfluid, 0},
        {"setfluid x(CO2)", s.xco2fluid, 0.2L},
        {"setfluid x(H2O)", s.xh2ofluid, 0.8L},
        {"seta", s.seta, 0},
        {"setlna (its list replaced)", s.setlna, 1},
        {"setloga (its list replaced)", s.setloga, 1},
        {"seta count", s.nlna, 2},
        {"seta ln a", s.lnavalues[1], std::log(0.5L)},
        {"seta to be set", s.lnavalues[2], 10},
        {"muval", s.muvalswitch, 0},
        {"muval started", s.muvalstarted, 1},
        {"muval P", s.muvalpt[1], 3},
        {"muval T", s.muvalpt[2], 773.15L},
        {"muval values", s.mucalc[2], -600},
        {"setmu", s.setmu, 0},
        {"setmu count", s.nmu, 2},
        {"setmu value", s.muvalues[1], -250},
        {"setmu to be set", s.muvalues[2], 0},
        {"isopleth", s.isopleth, 0},
        {"isopleth low", s.isoplethinfo[1].low, 0.1L},
        {"isopleth high", s.isoplethinfo[1].high, 0.5L},
        {"isopleth step", s.isoplethinfo[1].step, 0.1L},
        {"modeiso", s.modeiso, 0},
        {"modeiso value", s.modeisoinfo[1].high, 0.2L},
        {"zeromodeiso", s.zeromodeiso, 0},
        {"buffer", s.bufferdel, 0.5L},
        {"with", s.withswitch, 0},
        {"with count", s.nwith, 4},
        {"inexcess", s.inexcesson, 0},
        {"inexcess count (with the phase set to zero)", s.nexcesslist, 2},
        {"tozero", s.tozero, 0},
        {"tozero count", s.ntozero, 1},
        {"rgb count", s.nrgb, 1},
        {"rgb red", s.rgbcolours[1][1], 200},
        {"pseudosection", s.pseudosection, 1},
        {"pseudosection given", s.pseudosectiongiven, 1},
        {"bulk", s.bulk, 0},
        {"bulk compositions", s.nbulks, 2},
        {"bulk components", s.nbulkoxides, 3},
        {"bulk first", s.bulk1[1], 50},
        {"bulk second", s.bulk2[1], 60},
        {"bulk steps", s.nbulksteps, 11},
        {"splitbulk", s.bulksubrange, 0},
        {"splitbulk low", s.bulksubrangelo, 0.2L},
        {"splitbulk high", s.bulksubrangehi, 0.8L},
        {"onebulk", s.onebulk, 0},
        {"onebulk value", s.onebulkvalue, 0.5L},
        {"rbi", s.rbi, 1},
        {"rbi lines", s.nrbi, 0},
        {"project", s.projection, 0},
        {"projplane", s.projplane, 0},
        {"projplane oxides", s.nprojoxides, 2},
        {"projplane apices", s.napices, 2},
        {"projplane apex", s.apexcomps[2][2], 1},
        {"isr", s.setisr, 0},
        {"isr rows", s.nisr, 1},
        {"isr names", s.nisrnames, 2},
        {"isr coefficient", s.isrcoeffs[1][2], -1},
        {"convliq", s.convliq, 0},
        {"convliq rows", s.nconvliqrows, 2},
        {"convliq columns", s.nconvliqcols, 2},
        {"convliq value", s.convliqmatrix[2][2], 1},
        {"samecoding", s.samecodingswitch, 0},
        {"samecoding groups", s.nsamecoding, 1},
        {"samecoding items", s.nsameitems[1], 2},
        {"xyzguess (emptied with batches)", s.nxyzguess, 0},
        {"xyzguess value", s.xyzguessvalues[1], 0.3L},
        {"xyzguess sd", s.xyzguesssd[1], 0.05L},
        {"xyzguess low", s.xyzguesslow[1], 0.1L},
        {"xyzguess high", s.xyzguesshigh[1], 0.6L},
        {"modeguess", s.nmodeguess, 1},
        {"modeguess value", s.modeguessvalues[1], 0.3L},
        {"batchxyzguess", s.nbatchxyzguess, 1},
        {"batchxyzguess zero guesses", s.batchxyzguess[1].nzeroguesses, 1},
        {"batchxyzguess range", s.batchxyzguess[1].rangehigh[1], 0.5L},
        {"batchbulk rows", s.nbatchbulks, 1},
        {"batchbulk components", s.nbatchbulkcomps, 3},
        {"batchbulk amount", s.batchbulks[1][1], 50},
        {"batch", s.batch, 0},
        {"batch count", s.nbatches, 1},
        {"batch variance", b.variance, 2},
        {"batch T", b.temperatures[1], 873.15L},
        {"batch T at P", b.tatp, 1},
        {"batch guess block", b.kxyz, 1},
        {"batch zero guesses", b.nzeroguesses, 1},
        {"batch bulk", b.hasbulk, 1},
        {"batch bulk components", b.ncompflags, 2},
        {"batch bulk amount", b.bulkamounts[2], 50},
        {"batch isopleths", b.nisopleths, 0},
        {"filter sets", s.nfiltersets, 1},
        {"filter given", s.filtergiven, 1},
        {"filter count", b.nfilters[1], 1},
        {"filter low (K)", b.filters[1][1].low, 773.15L},
        {"batchswitch", s.nbatchselect, 1},
        {"batchswitch label", s.batchlabel[1], 1},
        {"batchreq", s.nbatchreq, 1},
        {"batchreq position", s.batchreqs[1].batches[1], 1},
        {"mcit wanted", s.mcwanted, 3},
        {"mcit limit (no Monte Carlo entries)", s.mcrunlimit, 1},
        {"mcrange", s.nmcrange, 1},
        {"mcrange value", s.mcranges[1].value2, 2},
        {"mcfunc", s.nmcfunc, 1},
        {"mcfunc constant", s.mcfuncs[1].constant, 5},
        {"mcfunc coefficient", s.mcfuncs[1].coeffs[1], 2},
        {"mcfunc range", s.mcfuncs[1].ranges[1], 1},
        {"mc", s.mc, 1},
        {"mc entries", s.nmc, -1},
    };
    // near allows a relative error of 1e-15 of the wanted value, so a row whose want is 0 gets no
    // tolerance and must be exactly 0.
    for (const row& r : rows) EXPECT_TRUE(near(r.got, r.want)) << r.keyword << ": " << r.got << " not " << r.want;

    // Names are held as str22 and compared whole with EXPECT_EQ, not with near.
    struct namerow {
        const char* keyword;
        str22 got;
        const char* want;
    };
    // Spellings are normalised: FeOt and FeOtot are both stored as FeO. The fourth with entry
    // keeps q in withnames and the word as written, q_x, in withshortnames. tozero mu puts mu
    // second in the excess list, after inexcess q.
    const namerow names[] = {
        {"axfile", s.axfile, "tc"},
        {"rockname", s.rockname, "granulite"},
        {"seta name", s.lnanames[2], "CO2"},
        {"setmu name", s.munames[2], "MgO"},
        {"isopleth name", s.isoplethinfo[1].name, "x(g)"},
        {"modeiso name", s.modeisoinfo[1].name, "g"},
        {"zeromodeiso name", s.zeromodeisonames[1], "bi"},
        {"buffer", s.buffername, "ru"},
        {"with short name", s.withnames[4], "q"},
        {"with name as written", s.withshortnames[4], "q_x"},
        {"inexcess", s.excesslist[1], "q"},
        {"tozero joins the excess list", s.excesslist[2], "mu"},
        {"rgb", s.rgbnames[1], "g"},
        {"bulk FeOt is FeO", s.bulkoxides[2], "FeO"},
        {"projplane FeOtot is FeO", s.projoxides[2], "FeO"},
        {"projplane apex", s.apexnames[2], "B"},
        {"isr", s.isrnames[2], "g"},
        {"samecoding", s.samewrittenname[1][2], "g2"},
        {"xyzguess", s.xyzguessnames[1], "x(g)"},
        {"modeguess", s.modeguessnames[1], "g"},
        {"batchxyzguess", s.batchxyzguess[1].names[1], "x(g)"},
        {"filter", b.filters[1][1].name, "T"},
        {"mcrange", s.mcranges[1].name, "rng"},
        {"mcfunc", s.mcfuncs[1].name, "W(g)a"},
    };
    // Each mismatch names its keyword, so a single run reports all the names that differ.
    for (const namerow& r : names) EXPECT_EQ(r.got, r.want) << r.keyword;

    // rfind with start 0 can only match at position 0, so this checks that the convergence echo is
    // the very first thing output, not just somewhere in it.
    EXPECT_EQ(output.rfind("conv: 1e-10 1e-7 1e-3 1e-5\n", 0), 0u);
    // Each said check starts with a newline, so the text must begin a line; buffer ru 0.5 is
    // echoed with two decimals.
    EXPECT_TRUE(said("\nfor ru del = 0.50\n"));
    // −0.6931 is ln 0.5 to four places; CO2 got no value, so it is echoed as still to be set,
    // matching lnavalues[2] = 10 in the rows.
    EXPECT_TRUE(said("\nln a(H2O) =    -0.6931\nln a(CO2) - to be set \n"));
    // setloga q −1 is echoed as given, with no conversion to ln.
    EXPECT_TRUE(said("\nlog a(q) =    -1.0000\n"));
    // MgO got no value; its muvalues entry was checked as 0 above.
    EXPECT_TRUE(said("\nmu(FeO) =    -250.00\nmu(MgO) - to be set \n"));
    // The rgb echo lists the numbered entry with its three colour values in padded columns.
    EXPECT_TRUE(said("\nrgb = 1)     g 200  10  10\n"));
    // batchswitch all together with batchreq 1 produce this list of batches that are cared about.
    EXPECT_TRUE(said("\ncaring batches\n  1\n"));
}

// A word in a number's place: the spellings that are no number (an exponent without its
// digits or with a sign after them, a number with a zero-width space pasted after it).
const char* const badwords[] = {"1e5-", "e5", "-1\xE2\x80\x8B"};

// The script text with "@" replaced by the word.
std::string withword(const std::string& text, const std::string& word)
{
    // Only the first '@' is replaced. The text must contain one: if find returns npos, replace
    // throws std::out_of_range.
    std::string out = text;
    out.replace(out.find('@'), 1, word);
    return out;
}

// Every number place of the keywords that take numbers: a word that is no number is refused,
// naming the word with its hidden bytes, the file and the line, and the setting is not taken
// from it. The line with the word is the script's last.
TEST_F(Keywords, AWordInANumbersPlaceIsRefusedNamingItsFileAndLine)
{
    // The lambdas below capture this reference, so each one reads the settings as they are after
    // that case's read, not when the table is built.
    const runsettings& s = settings;
    // One number place: the script lines with '@' where the bad word goes, and the setting the
    // refusal must leave unchanged.
    struct place {
        int32_t mode;
        const char* lines;
        std::function<real()> setting;  // what the refusal leaves
        real want;
        bool fatal = false;     // the keyword's problems end the run
        bool nameplace = false;  // a name may stand there: a word that begins with a letter is one
    };
    // Where a keyword needs others first (pseudo, setbulk, dogmin, muval), those come on earlier
    // lines, so the bad word is always on the last line. want is the value the refused case
    // leaves, such as the default runsettings{} value for convergence. xco2values and buffer are
    // the fatal places.
    const place places[] = {
        {4, "debuglevel @", [&] { return s.debuglevel; }, 1},
        {4, "debuglevelq @", [&] { return s.debuglevelq; }, 1},
        {4, "outlevel @", [&] { return s.outlevel; }, 1},
        {4, "quillet yes @", [&] { return s.quilletoption; }, 0},
        {4, "convergence @ 1e-7 0.001 1e-5", [&] { return s.esize; }, runsettings{}.esize},
        {4, "convergence 1e-10 1e-7 0.001 @", [&] { return s.modesumtol; }, runsettings{}.modesumtol},
        {2, "calctype @", [&] { return s.calctype; }, 0},
        {4, "setmaxsdt @", [&] { return s.setmaxsdt; }, 1},
        {4, "maxsdp @", [&] { return s.setmaxsdp; }, 1},
        {4, "pseudo\nsetbulk SiO2\nsetbulk 1\ndogmin yes @", [&] { return s.dogminlevel; }, 2},
        {4, "pseudo\nsetbulk SiO2\nsetbulk 1\ndogmin\nmaxvar @ 5", [&] { return s.maxvar; }, 1},
        {4, "pseudo\nsetbulk SiO2\nsetbulk 1\ndogmin\nmaxvar 3 @", [&] { return s.maxvar; }, 1},
        {4, "setvar @", [&] { return s.setvar; }, 1},
        {4, "diagramPT @ 12 400 800", [&] { return s.diagramPT; }, 1},
        {4, "diagramPT 1 12 400 @", [&] { return s.diagramPT; }, 1},
        {4, "diagramPT 1 @ 400", [&] { return s.diagramPT; }, 1},  // named before the count
        {4, "calcP @", [&] { return s.calcP; }, 1},
        {4, "calcP 2 10 @", [&] { return s.calcP; }, 1},
        {4, "calcT 450 @", [&] { return s.calcT; }, 1},
        {4, "ptforaxe 5 @", [&] { return s.ptforaxe; }, 1},
        {4, "ptguess @ 600", [&] { return s.ptguess; }, 1},
        {4, "ptguess 8 @", [&] { return s.ptguess; }, 1},
        {4, "xco2values 0.1 @ 0.1", [&] { return s.nxco2values; }, 0, true},
        {4, "setfluid @", [&] { return s.setfluid; }, 1},
        {4, "x(CO2) @", [&] { return s.xco2fluid; }, 0},
        {1, "lna H2O @", [&] { return s.setlna; }, 1},
        {1, "lna H2O @ wet", [&] { return s.nlna; }, 0},
        {2, "setlna H2O @", [&] { return s.nlna; }, 0, false, true},
        {2, "seta H2O 0.5 CO2 @", [&] { return s.seta; }, 1, false, true},
        {2, "setloga q @ H2O", [&] { return s.setloga; }, 1, false, true},
        {2, "setmu FeO @ MgO", [&] { return s.setmu; }, 1, false, true},
        {4, "muval\nmuval PT 3 @", [&] { return s.muvalpt[1]; }, 0},
        {4, "muval\nmuval FeO MgO\nmuval -250 @", [&] { return s.mucalc[1]; }, 0},
        {4, "muval\nmuval FeO MgO\nmuval @ -600", [&] { return s.mucalc[2]; }, 0, false, true},
        {4, "isopleth x(g) @", [&] { return s.isopleth; }, 1, false, true},
        {4, "isopleth x(g) @ 0.5 0.1", [&] { return s.isopleth; }, 1, false, true},
        {4, "setiso x(g) 0.1 0.5 @", [&] { return s.isopleth; }, 1},
        {4, "isopleth x(g) 0.1 0.5 0.1 y(g) 0.2 @ 0.1", [&] { return s.isoplethinfo[2].high; }, 0},
        {4, "modeiso g 0.2 bi @", [&] { return s.modeiso; }, 1},
        {4, "modeiso g 0.1 0.5 0.1 bi @", [&] { return s.modeisoinfo[1].high; }, 0},
        {4, "buffer ru @", [&] { return s.bufferdel; }, 0, true},
    };
    // Every place is tried with every bad word, giving up to three cases per place.
    for (const place& p : places) {
        for (const std::string word : badwords) {
            // At a place that may hold a name, e5 begins with a letter and so is taken as a name,
            // not refused as a number.
            if (p.nameplace && word == "e5") continue;
            // The script ends with a newline, so counting newlines gives the last line's number;
            // for "muval\nmuval PT 3 @\n" that is 2.
            const std::string script = withword(p.lines, word) + "\n";
            // showrefusedbytes makes the invisible bytes of the third word readable in failure
            // messages.
            const std::string label = script + " (" + showrefusedbytes(word) + ")";
            // The exact place text the refusal must print, with the file name zt-t.txt and the
            // line number counted above.
            const std::string where = "the word " + inquotes(word) + " in zt-t.txt, line " +
                                      std::to_string(std::count(script.begin(), script.end(), '\n'));
            // Resets the settings so that one case's leftovers cannot satisfy the next case's
            // check against its initial value.
            setinitialsettings();
            mode(p.mode, 9);  // no mandatory keywords
            const int code = read(script, "no\n");
            // A fatal place ends the run with 1; any other refusal lets the reading go on and
            // return −1.
            EXPECT_EQ(code, p.fatal ? 1 : -1) << label << output;
            EXPECT_TRUE(said("\n" + where + "\n")) << label << output;
            // Integer places and real places word their refusals differently, and some keywords
            // report the whole argument text, so any one of the three forms is accepted; a fatal
            // place need match none of them.
            EXPECT_TRUE(said(showrefusedbytes(word) + "\", not just reals") ||
                        said(showrefusedbytes(word) + "\" not just integers") ||
                        said("info given is " + inquotes(word)) || p.fatal)
                << label << output;
            // Only a refusal that lets reading continue is counted as a script problem.
            if (!p.fatal) {
                EXPECT_GE(settings.nscriptproblems, 1) << label;
            }
            // An exact comparison: the setting must be left exactly as it started, not merely
            // close to it.
            EXPECT_EQ(p.setting(), p.want) << label;
        }
    }
}

// A place that wants a whole number takes every number word whose exact decimal value is
// whole and within 16 bits (|n| <= 32766), however it is spelled, and refuses any other,
// naming it, through each kind of integer place: a checker with limits, a row of integers,
// a handler's own test, and a code that could also be a name. It never stores 0 for a word
// it refuses.
TEST_F(Keywords, AWholeNumbersPlaceTakesEveryWholeSpellingAndRefusesTheRest)
{
    // s is captured by reference, so the stored lambdas read each case's results.
    const runsettings& s = settings;
    struct word {
        const char* text;
        bool whole;  // its exact value is a whole number
        real value;  // that number
    };
    // The range is ±32766: 32767 and −32767 are whole but outside it, as is 1e5 = 100000. 40e−2 =
    // 0.4 and 4.000000001 are not whole, and 4/1 is not a number at all. −0.0 counts as whole,
    // with value 0.
    const word words[] = {
        {"4", true, 4},          {"4.0", true, 4},         {"4e0", true, 4},           {"40e-1", true, 4},
        {"4.000", true, 4},      {"0.4e1", true, 4},       {"-3.0", true, -3},         {"-0.0", true, 0},
        {"32766", true, 32766},  {"3.2766e4", true, 32766}, {"-32766.0", true, -32766}, {"32767", true, 32767},
        {"-32767", true, -32767}, {"1e5", true, 100000},   {"4.5", false, 0},          {"4.000000001", false, 0},
        {"40e-2", false, 0},     {"4/1", false, 0},
    };
    const std::string batch = "with g bi\nbatchxyzguess startblock\nbatchxyzguess x(g) 0.2\nbatch g 2 1 1 8 600 1 1 0 0\n";
    // One integer place: the script with W for the word, how to read back what it stored, its
    // accepted range, and its two refusal texts.
    struct place {
        int32_t calcmode;
        std::string script;  // W stands for the word
        std::function<real()> stored;
        real low, high;             // the whole numbers it takes
        const char* notwhole;       // the refusal of a word whose value is not whole (W for the word)
        const char* outside;        // the refusal of a whole number it does not take
        int outsidecode;            // 1: the run ends there, -1: the reading goes on with a problem
    };
    // Each stored lambda returns −99999 when the keyword did not take effect, so a refused case
    // never reads as a stored 0. debuglevelq accepts only 0 to 4. At setvar, a whole number out of
    // range ends the run through getinteger, with code 1.
    const place places[] = {
        {4, "debuglevelq W", [&] { return s.debuglevelq; }, 0, 4, "for debuglevelq, info given is \"W\"\n",
         "for debuglevelq, info given is \"W\", but limits are 0 to 4\n", -1},
        {2, "isr a b\nisr 1 W", [&] { return s.nisr == 1 ? s.isrcoeffs[1][2] : -99999; }, -32766, 32766,
         "for isr, info includes \"W\" not just integers\n", "for isr, info includes \"W\" not just integers\n", -1},
        {4, "setvar W", [&] { return s.setvar == 0 ? reactions.var : -99999; }, -32766, 32766,
         "for setvar, info includes \"W\" not just integers\n", "getinteger : expecting an integer (2); got: W - bad integer", 1},
        {4, batch + "filter 1 W 500 700", [&] { return s.batches[1].nfilters[1] == 1 ? s.batches[1].filters[1][1].code : -99999; },
         -32766, 32766, "for filter, info includes \"W\" not just integers\n", "for filter, info includes \"W\" not just integers\n", -1},
    };
    // Replaces every W, restarting the search just after the inserted word so the inserted text is
    // not scanned again. find is case-sensitive, so the lowercase w of with is left alone.
    const auto with = [](std::string text, const std::string& w) {
        for (size_t at = text.find('W'); at != std::string::npos; at = text.find('W', at + w.size())) text.replace(at, 1, w);
        return text;
    };
    for (const place& p : places) {
        for (const word& w : words) {
            const std::string script = with(p.script, w.text);
            setinitialsettings();
            mode(p.calcmode, 9);
            const int code = read(script + "\n", "no\n");
            // This script has no final newline (one is added at read), so the line is the newline
            // count plus 1; the batch prefix plus filter gives 4 + 1 = 5.
            const int line = static_cast<int>(std::count(script.begin(), script.end(), '\n')) + 1;
            // Accepted case: the value is whole and inside the place's limits, so reading must be
            // clean and store exactly that number.
            if (w.whole && w.value >= p.low && w.value <= p.high) {
                EXPECT_EQ(code, -1) << script << output;
                EXPECT_EQ(s.nscriptproblems, 0) << script << output;
                // An exact comparison; −0.0 compares equal to 0 here.
                EXPECT_EQ(p.stored(), w.value) << script << output;
                continue;
            }
            // A whole value reaching this point lies outside the limits; any other value is not
            // whole.
            const bool outside = w.whole;
            // A value that is not whole never ends the run; only an out-of-range whole number can,
            // and only where outsidecode is 1.
            EXPECT_EQ(code, outside ? p.outsidecode : -1) << script << output;
            EXPECT_TRUE(said(with(outside ? p.outside : p.notwhole, w.text))) << script << output;
            // When the run has ended, no place line or problem count is checked.
            if (code == 1) continue;
            // The refusal must name the word exactly as written, on the line computed above.
            EXPECT_TRUE(said("the word \"" + std::string(w.text) + "\" in zt-t.txt, line " + std::to_string(line)))
                << script << output;
            // Exactly one problem: the single refused word.
            EXPECT_EQ(s.nscriptproblems, 1) << script << output;
            // A refused word must not leave 0 behind as if it had been read as zero.
            EXPECT_NE(p.stored(), 0) << script << output;
        }
    }
}

// The spellings the console reads as numbers (5., .5, 1.e5, -.5e-3) give a keyword exactly
// the settings of the plain spelling.
TEST_F(Keywords, OtherSpellingsOfANumberGiveTheSettingsOfThePlainOne)
{
    // The lambdas read the live settings after each read.
    const runsettings& s = settings;
    struct pair {
        int32_t mode;
        const char* plain;
        const char* other;
        // A vector is returned so that several values are compared in one exact equality, with no
        // tolerance: both spellings must read to identical values.
        std::function<std::vector<real>()> settings;
    };
    const pair pairs[] = {
        {1, "lna CO2 -1", "lna CO2 -1.", [&] { return std::vector<real>{real(s.setlna), real(s.nlna), s.lnavalues[1]}; }},
        {1, "lna CO2 -1", "lna CO2 -.1e1", [&] { return std::vector<real>{real(s.setlna), real(s.nlna), s.lnavalues[1]}; }},
        {2, "setlna q -1 H2O 1", "setlna q -1. H2O 1.e0",
         [&] { return std::vector<real>{real(s.setlna), real(s.nlna), s.lnavalues[1], s.lnavalues[2]}; }},
        {2, "seta H2O 0.42", "seta H2O .42", [&] { return std::vector<real>{real(s.seta), s.lnavalues[1]}; }},
        {2, "setmu FeO -250", "setmu FeO -2.5e2", [&] { return std::vector<real>{real(s.setmu), s.muvalues[1]}; }},
        {4, "ptguess 2 158.7", "ptguess 2. .1587e3",
         [&] { return std::vector<real>{real(s.ptguess), s.ptguessp, s.ptguesst}; }},
        {4, "setfluid 0.42", "setfluid .42", [&] { return std::vector<real>{real(s.setfluid), s.xco2fluid, s.xh2ofluid}; }},
        {4, "diagramPT 1 12 400 800", "diagramPT 1. 1.2e1 4e2 800.",
         [&] { return std::vector<real>{real(s.diagramPT), s.pwindow[1], s.pwindow[2], s.twindow[1], s.twindow[2]}; }},
        {4, "calcT 450 750 25", "calcT 450. 7.5e2 25.",
         [&] { return std::vector<real>{real(s.calcT), s.calctrange[1], s.calctrange[2], s.tinterval}; }},
        {4, "calcP 5", "calcP 5.", [&] { return std::vector<real>{real(s.calcP), s.calcprange[1], s.calcprange[2]}; }},
        {4, "ptforaxe 5 500", "ptforaxe 5. .5e3", [&] { return std::vector<real>{real(s.ptforaxe), s.pforaxe, s.tforaxe}; }},
        {4, "setmaxsdp 2", "setmaxsdp 2.", [&] { return std::vector<real>{real(s.setmaxsdp), s.maxsdp}; }},
        {4, "convergence 1e-10 1e-7 0.001 1e-5", "convergence 1.e-10 1e-7 .001 1E-5",
         [&] { return std::vector<real>{s.esize, s.fsize, s.dxtol, s.modesumtol}; }},
        {4, "xco2values 0.1 0.5 0.1", "xco2values .1 .5 .1",
         [&] { return std::vector<real>{real(s.nxco2values), s.xco2list[1], s.xco2list[5]}; }},
        {4, "isopleth x(g) 0.1 0.5 0.1", "isopleth x(g) .1 .5 1.e-1",
         [&] { return std::vector<real>{real(s.isopleth), s.isoplethinfo[1].low, s.isoplethinfo[1].high, s.isoplethinfo[1].step}; }},
        {4, "modeiso g 0.2 bi 0.3", "modeiso g .2 bi .3",
         [&] { return std::vector<real>{real(s.modeiso), s.modeisoinfo[1].low, s.modeisoinfo[2].high}; }},
        {4, "calcP 2 10\ncalcT 450 750\nmuval\nmuval PT 3 500\nmuval FeO\nmuval -250",
         "calcP 2 10\ncalcT 450 750\nmuval\nmuval PT 3. 5e2\nmuval FeO\nmuval -.25e3",
         [&] { return std::vector<real>{s.muvalpt[1], s.muvalpt[2], s.mucalc[1]}; }},
        {4, "buffer ru 0.5", "buffer ru .5", [&] { return std::vector<real>{s.bufferdel}; }},
    };
    // The plain spelling is read first and its values become the baseline for the other spelling.
    for (const pair& p : pairs) {
        std::vector<real> plain;
        // Plain always comes first in this list, so plain is filled before it is compared with.
        for (const char* script : {p.plain, p.other}) {
            setinitialsettings();
            mode(p.mode, 9);
            // Both spellings must read cleanly; otherwise comparing their settings would mean
            // nothing.
            ASSERT_EQ(read(std::string(script) + "\n"), -1) << script << output;
            EXPECT_EQ(settings.nscriptproblems, 0) << script << output;
            // A pointer comparison, not a text comparison: it works because script is taken from
            // p.plain itself in the list above.
            if (script == p.plain)
                plain = p.settings();
            else
                EXPECT_EQ(p.settings(), plain) << script;
        }
    }
}

// Each alias is read alone and must set the same field its keyword sets, with no problems counted.
TEST_F(Keywords, AliasesSetTheSameSettingsAsTheirKeywords)
{
    // The mode is set once for every case; each case resets only the settings.
    mode(4);  // no mandatory keywords
    struct alias {
        const char* script;
        std::function<real()> setting;
        real want;
    };
    const runsettings& s = settings;
    // Worked values: windowPT's 300 becomes 573.15 K; x(CO2) 0.25 leaves x(H2O) = 0.75; calcx(co2)
    // is accepted in lower case and gives two values; mcbulk 1 3 leaves 75 as the second amount of
    // the first batch bulk row.
    const alias cases[] = {
        {"calca(H2O) no", [&] { return s.calcah2o; }, 1},
        {"acceptvar no", [&] { return s.autovar; }, 1},
        {"printguessform no", [&] { return s.printxyz; }, 1},
        {"pisr", [&] { return s.oisr; }, 0},
        {"doallreactions no", [&] { return s.doallr; }, 1},
        {"calcTatP", [&] { return s.calctatp; }, 0},
        {"schreinemakers no", [&] { return s.doallr; }, 0},
        {"doschreinemakers", [&] { return s.doallr; }, 1},
        {"runname r", [&] { return s.rocknameswitch; }, 0},
        {"setrockname r", [&] { return s.rocknameswitch; }, 0},
        {"maxsdt 30", [&] { return s.maxsdt; }, 30},
        {"maxsdp 0.1", [&] { return s.maxsdp; }, 0.1L},
        {"pseudo\nsetbulk SiO2\nsetbulk 1\ndogmin\nvarrange 3", [&] { return s.dogminmaxvar; }, 3},
        {"negp no", [&] { return s.pmin; }, -50},
        {"figurePT 1 5 300 500", [&] { return s.pwindow[2]; }, 5},
        {"windowPT 1 5 300 500", [&] { return s.twindow[1]; }, 573.15L},
        {"setptforaxe 4 400", [&] { return s.pforaxe; }, 4},
        {"fig P-x(CO2)", [&] { return s.figure; }, 2},
        {"fig Px(CO2)", [&] { return s.xco2diagram; }, 1},
        {"calcx(CO2) 0.2", [&] { return s.xco2list[1]; }, 0.2L},
        {"calcx(co2) 0.2 0.3", [&] { return s.nxco2values; }, 2},
        {"x(CO2)values 0.3", [&] { return s.nxco2values; }, 1},
        {"xco2values ask 0.3", [&] { return s.xco2values; }, 0},
        {"x(CO2) 0.25", [&] { return s.xh2ofluid; }, 0.75L},
        {"mu SiO2 -900", [&] { return s.muvalues[1]; }, -900},
        {"setiso x(g)", [&] { return s.isopleth; }, 0},
        {"modeisopleth g", [&] { return s.modeiso; }, 0},
        {"zeromodeisopleth g", [&] { return s.zeromodeiso; }, 0},
        {"which g bi", [&] { return s.nwith; }, 2},
        {"setexcess q", [&] { return s.nexcesslist; }, 1},
        {"setexcess0 q", [&] { return s.ntozero; }, 1},
        {"inexcess0 q", [&] { return s.ntozero; }, 1},
        {"pseudo no", [&] { return s.pseudosectiongiven; }, 1},
        {"pseudo\nsetbulk SiO2\nsetbulk 1", [&] { return s.nbulks; }, 1},
        {"pseudo\nreadbulkinfo SiO2\nreadbulkinfo q 1 1", [&] { return s.nrbi; }, 1},
        {"bulksubrange 0.3", [&] { return s.bulksubrangelo; }, 0.3L},
        {"projection", [&] { return s.projection; }, 0},
        {"projection\nsetprojplane SiO2", [&] { return s.napices; }, -2},
        {"isr q\nisr 1", [&] { return s.nisr; }, 1},
        {"samexeos g h", [&] { return s.nsamecoding; }, 1},
        {"readxyz x(g) 0.2", [&] { return s.nxyzguess; }, 1},
        {"xyz x(g) 0.2", [&] { return s.xyzguessvalues[1]; }, 0.2L},
        {"with g\nbatchxyzguess startblock\nbatch g 2 1 1 8 600 1 1 0 0\nflitter 0", [&] { return s.nfiltersets; }, 1},
        {"mcbulk 1 3", [&] { return s.batchbulks[1][2]; }, 75},
    };
    // Settings are reset before each alias, so every want is measured from the initial settings.
    for (const alias& c : cases) {
        setinitialsettings();
        // ASSERT stops at the first alias that is not read through, since its setting would be
        // meaningless.
        ASSERT_EQ(read(std::string(c.script) + "\n"), -1) << c.script << output;
        EXPECT_TRUE(near(c.setting(), c.want)) << c.script << ": " << c.setting();
        EXPECT_EQ(settings.nscriptproblems, 0) << c.script;
    }
}

}  // namespace
}  // namespace zt

namespace zt {
namespace {

// A name resolved only once the phases are set up keeps where its word stands, so that its
// refusal then names the word, the file and the line; a name the lists in excess add to the
// with list stands where its excess word does.
TEST_F(Keywords, NamesKeepTheirWordsPlaces)
{
    const std::string script = std::string(mandatorylines) +  // with g bi: line 2
                               "inexcess q ky\n"               // 5
                               "tozero ky H2O\n"               // 6
                               "lna CO2 -1\n"                  // 7
                               "setmu MgO -600 CaO\n"          // 8
                               "buffer mt 1\n"                 // 9
                               "rgb ky 1 2 3\n"                // 10
                               "modeguess g 0.2\n"             // 11
                               "isopleth x(g) 0.3 x(bi) 0.4\n" // 12
                               "modeiso g 0.1 bi 0.2\n"        // 13
                               "zeromodeiso yes q ky\n"        // 14
                               "samecoding g g2\n";            // 15
    // Reading must succeed; the places checked below are stored while reading, before any name is
    // resolved.
    ASSERT_EQ(read(script), -1) << output;
    // Builds the place text in the same form the refusals print, for comparison with what each
    // name kept.
    const auto at = [](const char* word, int line) {
        return "the word \"" + std::string(word) + "\" in zt-t.txt, line " + std::to_string(line);
    };
    const runsettings& s = settings;
    // inexcess q ky adds to the with list, and tozero ky H2O then adds H2O, so the with list grows
    // from 2 to 5 entries. Each added entry keeps the place of its excess word, not a place in the
    // with line.
    const struct {
        const char* what;
        std::string place, want;
    } cases[] = {
        {"with 2", s.withplaces[2], at("bi", 2)},
        {"with 3, from inexcess", s.withplaces[3], at("q", 5)},
        {"with 5, from tozero", s.withplaces[5], at("H2O", 6)},
        {"inexcess 2", s.excessplaces[2], at("ky", 5)},
        {"inexcess 3, from tozero", s.excessplaces[3], at("H2O", 6)},
        {"tozero 1", s.tozeroplaces[1], at("ky", 6)},
        {"lna", s.lnaplaces[1], at("CO2", 7)},
        {"setmu 2", s.muplaces[2], at("CaO", 8)},
        {"buffer", s.bufferplace, at("mt", 9)},
        {"rgb", s.rgbplaces[1], at("ky", 10)},
        {"modeguess", s.modeguessplaces[1], at("g", 11)},
        {"isopleth 2", s.isoplethinfo[2].place, at("x(bi)", 12)},
        {"modeiso 1", s.modeisoinfo[1].place, at("g", 13)},
        {"modeiso 2", s.modeisoinfo[2].place, at("bi", 13)},
        {"zeromodeiso 2", s.zeromodeisoplaces[2], at("ky", 14)},
        {"samecoding", s.samesourceplace[1], at("g", 15)},
    };
    // Each place is compared as the full text, word, file and line together.
    for (const auto& c : cases) EXPECT_EQ(c.place, c.want) << c.what;
    EXPECT_EQ(s.nwith, 5);
    EXPECT_EQ(s.withshortnames[5], "H2O");
}

}  // namespace
}  // namespace zt
