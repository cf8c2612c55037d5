// Number words typed another way: a word that is no number is refused naming it, the file
// and the line; another spelling of the same number reads as that number. Swept twice: over
// every number word of the project's own case scripts, and over every number place of every
// form of every keyword, from a table of the forms here that must hold each keyword of the
// program's own tables, so that a keyword added later is swept too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "runtime/numberread.h"
#include "runtime/records/reactionstate.h"
#include "runtime/words.h"
#include "script/keywords.h"
#include "scriptfixture.h"

namespace zt {
namespace {

namespace fs = std::filesystem;

// ---- The run settings compared field by field.

bool same(real a, real b) { return a == b || (std::isnan(a) && std::isnan(b)); }
template <typename T>
std::enable_if_t<std::is_integral_v<T>, bool> same(T a, T b)
{
    return a == b;
}
bool same(const std::string& a, const std::string& b) { return a == b; }
template <typename T, size_t n>
bool same(const std::array<T, n>& a, const std::array<T, n>& b);
template <typename T, int last>
bool same(const ondemandtable<T, last>& a, const ondemandtable<T, last>& b);

#define SAME(f) same(a.f, b.f)
bool same(const isoplethentry& a, const isoplethentry& b) { return SAME(name) && SAME(low) && SAME(high) && SAME(step); }
bool same(const filterrec& a, const filterrec& b) { return SAME(name) && SAME(code) && SAME(low) && SAME(high); }
bool same(const batchrec& a, const batchrec& b)
{
    return SAME(phaseflags) && SAME(variance) && SAME(compflags) && SAME(ncompflags) && SAME(np) && SAME(nt) &&
           SAME(pressures) && SAME(temperatures) && SAME(npt) && SAME(nfilters) && SAME(filters) &&
           SAME(nzeroguesses) && SAME(kxyz) && SAME(hasbulk) && SAME(nbulkcomps) && SAME(bulkrow1) &&
           SAME(bulkrow2) && SAME(bulkprop) && SAME(bulkamounts) && SAME(nmodesset) && SAME(modephase) &&
           SAME(modevalue) && SAME(hasisopleths) && SAME(nisopleths) && SAME(isophase) && SAME(isocode) &&
           SAME(isovalue) && SAME(tatp);
}
bool same(const guessblock& a, const guessblock& b)
{
    return SAME(nguesses) && SAME(nzeroguesses) && SAME(names) && SAME(values) && SAME(rangelow) && SAME(rangehigh);
}
bool same(const batchreqrow& a, const batchreqrow& b) { return SAME(n) && SAME(batches); }
bool same(const mcrangerec& a, const mcrangerec& b) { return SAME(name) && SAME(value1) && SAME(value2); }
bool same(const mcfuncrec& a, const mcfuncrec& b)
{
    return SAME(name) && SAME(constant) && SAME(nterms) && SAME(coeffs) && SAME(ranges);
}
bool same(const mcrec& a, const mcrec& b)
{
    return SAME(phase) && SAME(nphasewords) && SAME(phasewords) && SAME(vartype) && SAME(varindex) && SAME(abc) &&
           SAME(varname) && SAME(varword) && SAME(value1) && SAME(value2) && SAME(ref) && SAME(refkind) &&
           SAME(dqfa) && SAME(dqfb) && SAME(dqfc) && SAME(phasenos) && SAME(label);
}
#undef SAME

template <typename T, size_t n>
bool same(const std::array<T, n>& a, const std::array<T, n>& b)
{
    for (size_t i = 0; i < n; ++i)
        if (!same(a[i], b[i])) return false;
    return true;
}

template <typename T, int last>
bool same(const ondemandtable<T, last>& a, const ondemandtable<T, last>& b)
{
    for (size_t i = 0; i <= static_cast<size_t>(last); ++i)
        if (!same(a[i], b[i])) return false;
    return true;
}

// The first field in which two readings differ; empty when none does.
std::string firstdifference(const runsettings& a, const runsettings& b)
{
#define F(f) \
    if (!same(a.f, b.f)) return #f;
    F(nscriptproblems) F(nmissingscripts) F(strictscripting) F(autoexit) F(debuglevel) F(debuglevelq) F(outlevel)
    F(moreprec) F(sorrelcalc) F(magemin) F(printxyz) F(printbulkinfoon) F(printcor) F(oisr) F(incnler) F(fitseton)
    F(quilleton) F(quilletoption) F(compatibility) F(modebox) F(fifi) F(calcah2o) F(calcmu) F(calcmuo) F(c8)
    F(convliq) F(latex) F(oblique) F(axfile) F(esize) F(fsize) F(dxtol) F(modesumtol) F(nlemethod) F(numerical)
    F(wqxon) F(usecalcq) F(oxidemodes) F(calctatp) F(calctypegiven) F(calctype) F(figure) F(xco2diagram)
    F(diagramPT) F(pwindow) F(twindow) F(calcP) F(pinterval) F(calcT) F(tinterval) F(pintervaltyped)
    F(tintervaltyped) F(ptforaxe) F(pforaxe) F(tforaxe) F(ptguess) F(ptguessp) F(ptguesst) F(xco2values)
    F(nxco2values) F(xco2range) F(calcuncertainties) F(sdlevel) F(withswitch) F(nwith) F(someof) F(inexcesson)
    F(nexcesslist) F(tozero) F(ntozero) F(xyzguessswitch) F(nxyzguess) F(modeguessswitch) F(nmodeguess)
    F(samecodingswitch) F(nsamecoding) F(nrgb) F(setvar) F(autovar) F(maxvar) F(dogminminvar) F(dogminmaxvar)
    F(dogminon) F(dogminlevel) F(buffername) F(bufferdel) F(justrelu) F(pseudosection) F(pseudosectiongiven)
    F(systemprops) F(bulk) F(nbulks) F(nbulkoxides) F(nbulksteps) F(bulksubrange) F(bulksubrangelo)
    F(bulksubrangehi) F(onebulk) F(onebulkvalue) F(rbi) F(nrbi) F(rmi) F(nrmi) F(projection) F(projplane)
    F(nprojoxides) F(napices) F(projcomp) F(isopleth) F(isoplethinfo) F(modeiso) F(modeisoinfo) F(zeromodeiso)
    F(zeromodeisonames) F(seta) F(setlna) F(setloga) F(nlna) F(setmu) F(nmu) F(muvalswitch) F(muvalstarted)
    F(fluidpresent) F(fluidexcess) F(setfluid) F(xco2fluid) F(xh2ofluid) F(defsdaparams) F(usedefsda)
    F(rocknameswitch) F(rockname) F(dataok) F(setmaxsdt) F(maxsdt) F(setmaxsdp) F(maxsdp) F(setisr) F(nisr)
    F(nisrnames) F(doallr) F(batch) F(nbatches) F(nbatchselect) F(batchdebug) F(nbatchxyzguess) F(nbatchreq)
    F(filtergiven) F(nfiltersets) F(filtersetno) F(mc) F(mcdebug) F(mcoutcurrentway) F(gaussmc) F(nmc)
    F(nmcrange) F(nmcfunc) F(nbatchbulks) F(nbatchbulkcomps) F(mcrunlimit) F(fract) F(fractdebug)
    F(nconvliqrows) F(nconvliqcols)
    F(pmin) F(axnamechecks) F(calcprange) F(calctrange) F(xco2window) F(mcwanted) F(pdecimals) F(tdecimals)
    F(xco2decimals) F(lnadecimals) F(mudecimals) F(diagrammode) F(lnanames) F(lnalabels) F(lnavalues) F(nlnalist)
    F(munames) F(muvalues) F(nmulist) F(mucalc) F(muvalpt) F(xco2list) F(withnames) F(withshortnames)
    F(excesslist) F(excesslistwritten) F(tozeronames) F(tozeronameswritten) F(rgbnames) F(rgbcolours)
    F(bulkoxides) F(bulk1) F(bulk2) F(rbinames) F(rbitable) F(projoxides) F(apexnames) F(apexcomps) F(isrnames)
    F(isrcoeffs) F(convliqmatrix) F(nsameitems) F(sameshortname) F(samewrittenname) F(samefullname)
    F(xyzguessnames) F(xyzguessvalues) F(xyzguesssd) F(xyzguesslow) F(xyzguesshigh) F(modeguessnames)
    F(modeguessvalues) F(batches) F(batchselect) F(batchlabel) F(batchxyzguess) F(batchreqs) F(batchbulks)
    F(mcranges) F(mcfuncs) F(mcentries) F(calcvariable) F(othervariable) F(pnow) F(tnow) F(logawindow) F(lnah0)
    F(plist) F(tlist) F(nplist) F(ntlist) F(xco2calclist) F(xh2ocalclist) F(nxco2calclist) F(lnalists)
    F(mulists)
#undef F
    return "";
}

// What a reading leaves: the settings and the two values outside them that keywords set.
struct readingstate {
    runsettings s;
    real poffset = 0, pscale = 0;
    int16_t var = 0;
};

std::string difference(const readingstate& a)
{
    if (!same(a.poffset, eq.poffset) || !same(a.pscale, eq.pscale)) return "the P scaling";
    if (a.var != reactions.var) return "the variance";
    return firstdifference(a.s, settings);
}

// ---- The case scripts and their number words.

struct casescript {
    std::string folder, name;  // name: zt-<suffix>.txt
    int16_t calcmode = 1;
    std::vector<std::string> lines;
};

struct numberword {
    size_t script;
    size_t line;        // physical line, from 0
    size_t word;        // among the words of that line, from 0
    size_t firstline;   // the first physical line of its logical line, from 0
    std::string keyword, text;
};

std::string prefsword(const std::string& prefs, const std::string& key)
{
    for (const std::string& line : testing::linesof(prefs)) {
        const std::vector<std::string> w = testing::wordsof(line);
        if (w.size() >= 2 && w[0] == key) return w[1];
    }
    return "";
}

std::vector<casescript> casescripts()
{
    std::vector<fs::path> folders;
    for (const char* top : {"/tests/e2e", "/examples", "/tests/script/sweepscripts"})
        for (const auto& e : fs::recursive_directory_iterator(std::string(ZELTRAM_SOURCE_DIR) + top))
            if (e.path().filename() == "zt-prefs.txt") folders.push_back(e.path().parent_path());
    std::sort(folders.begin(), folders.end());
    std::vector<casescript> scripts;
    for (const fs::path& folder : folders) {
        const std::string prefs = testing::filetext((folder / "zt-prefs.txt").string());
        const std::string suffix = prefsword(prefs, "scriptfile");
        const std::string mode = prefsword(prefs, "calcmode");
        const fs::path file = folder / ("zt-" + suffix + ".txt");
        if (suffix.empty() || !fs::is_regular_file(file)) continue;
        casescript c{folder.string(), file.filename().string(), 1, testing::linesof(testing::filetext(file.string()))};
        if (mode == "2" || mode == "3") c.calcmode = static_cast<int16_t>(mode[0] - '0');
        if (mode == "9") c.calcmode = 4;
        scripts.push_back(c);
    }
    return scripts;
}

// The words of a physical line as the reader takes them: up to a comment.
std::vector<std::string> linewords(const std::string& line)
{
    std::vector<std::string> words;
    for (const std::string& w : testing::wordsof(line)) {
        if (w[0] == '%') break;
        words.push_back(w);
    }
    return words;
}

bool isswitchword(const std::string& w) { return w == "yes" || w == "on" || w == "ask" || w == "no" || w == "none"; }

std::vector<numberword> numberwords(const std::vector<casescript>& scripts)
{
    std::vector<numberword> found;
    for (size_t s = 0; s < scripts.size(); ++s) {
        std::string keyword;
        size_t first = 0;
        bool continued = false;
        for (size_t l = 0; l < scripts[s].lines.size(); ++l) {
            std::vector<std::string> w = linewords(scripts[s].lines[l]);
            if (!continued && !w.empty() && w[0][0] == '*') break;
            size_t from = 0;
            if (!continued && !w.empty()) {
                keyword = w[0];
                first = l;
                from = w.size() > 1 && isswitchword(w[1]) ? 2 : 1;
            }
            continued = !w.empty() && w.back() == "\\";
            for (size_t i = from; i < w.size(); ++i)
                if (isnumeric(wordtype(w[i]))) found.push_back({s, l, i, first, keyword, w[i]});
        }
    }
    return found;
}

// Another spelling of a number word that the console reads as the same number, or "" where
// no such spelling differs from the word's own form: a point with no digits on one side.
std::string respelled(const std::string& word)
{
    if (wordtype(word) == wkrational) return "";
    const size_t e = word.find_first_of("eE");
    const std::string mantissa = word.substr(0, e), exponent = e == std::string::npos ? "" : word.substr(e);
    const size_t sign = mantissa[0] == '-' ? 1 : 0;
    const size_t point = mantissa.find('.');
    if (point == std::string::npos) return mantissa + "." + exponent;  // 4 as 4., 1e5 as 1.e5
    if (point == sign + 1 && mantissa[sign] == '0' && point + 1 < mantissa.size())  // 0.42 as .42
        return mantissa.substr(0, sign) + mantissa.substr(sign + 1) + exponent;
    if (mantissa.find_first_not_of('0', point + 1) == std::string::npos && point + 1 < mantissa.size())
        return mantissa.substr(0, point + 1) + exponent;  // 2.00 as 2.
    return "";
}

std::string withword(const casescript& c, const numberword& n, const std::string& replacement)
{
    std::string text;
    for (size_t l = 0; l < c.lines.size(); ++l) {
        if (l != n.line) {
            text += c.lines[l] + "\n";
            continue;
        }
        std::vector<std::string> w = linewords(c.lines[l]);
        w[n.word] = replacement;
        for (size_t i = 0; i < w.size(); ++i) text += (i ? " " : "") + w[i];
        text += "\n";
    }
    return text;
}

class KeywordSweep : public ScriptTest {
protected:
    // Reads a script text from the defaults, as the case's own script file.
    int readscript(const casescript& c, const std::string& text)
    {
        SetUp();
        mode(c.calcmode);
        openreadtext(runfiles.datafile, c.name, std::make_shared<const std::string>(text));
        runfiles.datafilenamesuffix = c.name.substr(3, c.name.size() - 7);
        runfiles.scriptfilename = c.name;
        testing::consolecapture console;
        const int code = testing::exitcodeof([] { readcontrol(); });
        output = console.output();
        (void)closetextfile(runfiles.datafile);
        return code;
    }
};

// A failure of one keyword, shown once with its first example.
struct failures {
    std::map<std::string, std::pair<int, std::string>> bykeyword;
    void add(const std::string& keyword, const std::string& example)
    {
        auto& f = bykeyword[keyword];
        if (f.first++ == 0) f.second = example;
    }
};

TEST_F(KeywordSweep, EveryNumberWordTypedAnotherWayIsReadAsItsNumberOrRefusedByName)
{
    const std::vector<casescript> scripts = casescripts();
    ASSERT_GT(scripts.size(), 50u);
    const std::vector<numberword> words = numberwords(scripts);
    const std::string zerowidthspace = "\xE2\x80\x8B";
    std::vector<readingstate> baseline(scripts.size());
    std::vector<bool> readable(scripts.size());
    for (size_t s = 0; s < scripts.size(); ++s) {
        std::string text;
        for (const std::string& line : scripts[s].lines) text += line + "\n";
        readable[s] = readscript(scripts[s], text) == -1 && settings.nscriptproblems == 0;
        baseline[s] = {settings, eq.poffset, eq.pscale, reactions.var};
    }
    failures silent, unnamed, changed;
    size_t swept = 0;
    for (const numberword& n : words) {
        const casescript& c = scripts[n.script];
        if (!readable[n.script]) continue;
        ++swept;
        const std::string where = c.folder.substr(c.folder.rfind('/') + 1) + "/" + c.name + ", line " +
                                  std::to_string(n.line + 1) + ": ";
        // No number: refused, naming the word as typed, the file and the line.
        for (const std::string& bad : {std::string("1e5-"), n.text + zerowidthspace}) {
            const int code = readscript(c, withword(c, n, bad));
            const std::string place = inquotes(bad) + " in " + c.name + ", line " + std::to_string(n.firstline + 1);
            if (code == -1 && settings.nscriptproblems == 0)
                silent.add(n.keyword, where + n.text + " as " + bad + ": read on");
            else if (output.find(place) == std::string::npos)
                unnamed.add(n.keyword, where + n.text + " as " + bad + ": refused without " + place + "\n" + output);
        }
        // The same number spelled another way: the same settings. A whole number written with a
        // point may instead be refused, where the place wants a whole number.
        const std::string other = respelled(n.text);
        if (other.empty()) continue;
        const int code = readscript(c, withword(c, n, other));
        const std::string place = inquotes(other) + " in " + c.name + ", line " + std::to_string(n.firstline + 1);
        const bool refused = code != -1 || settings.nscriptproblems > 0;
        if (refused && wordtype(n.text) == wkinteger && output.find(place) != std::string::npos) continue;
        const std::string d = refused ? "refused" : difference(baseline[n.script]);
        if (!d.empty()) changed.add(n.keyword, where + n.text + " as " + other + ": " + d + "\n" + output);
    }
    EXPECT_GT(swept, 500u);
    for (const auto& [keyword, f] : silent.bykeyword)
        ADD_FAILURE() << keyword << ": " << f.first << " word(s) that are no number read on, e.g. " << f.second;
    for (const auto& [keyword, f] : unnamed.bykeyword)
        ADD_FAILURE() << keyword << ": " << f.first << " word(s) that are no number refused without the word, file "
                      << "and line, e.g. " << f.second;
    for (const auto& [keyword, f] : changed.bykeyword)
        ADD_FAILURE() << keyword << ": " << f.first << " number(s) spelled another way read otherwise, e.g. "
                      << f.second;
}

// ---- Every form of every keyword of the tables, each number place typed every way.

// The lines of the forms, after the keyword, one word each:
//   #x   a number, x as plainly written          %n   a whole number
//   ?#x  ?%n  the same where a name may stand too (another form takes one there), so that
//        only a word that begins as a number does (a digit, or a sign or point before one)
//        is one typed wrong
//   !w/m a word that chooses the form, w; m is a misspelling of it, to be refused
//   >w   a word after the last value, to be refused (not part of the plain line)
//   any other word is a name or a switch word, read as written.
struct keywordforms {
    const char* keywords;  // the keyword, then its aliases
    int32_t calcmode;
    std::string context;  // lines before the keyword's own
    std::vector<const char*> forms;
    const char* none = "";  // where there are no forms: why
};

const std::string bulkcontext = "pseudosection\nbulk SiO2 MgO\nbulk 1 1\n";
const std::string guessblock = "batchxyzguess startblock\nbatchxyzguess x(g) 0.3\n";
const std::string onebatch = guessblock + "batch g bi 1 1 1 8 500 1 1 0 0\n";
const std::string twobatches = onebatch + "batch g q 1 1 1 9 550 1 1 0 0\n";
const std::string mcranges = onebatch + "mcrange rng 0.5 1.5\n";
const std::string mcentries = mcranges + "mcfunc W(g)a 2 1 0.5 rng\nmc g W(g)a 1.5 2.5\n";

const std::vector<const char*> switchask = {"ask >junk"};
const std::vector<const char*> isoplethforms = {
    "a",
    "a b >5",
    "a ?#0.3 >5",
    "a ?#0.1 b #0.3 >5",
    "a ?#0.1 ?#0.5 #0.1 >5",
    "a ?#0.1 #0.5 #0.1 b",
    "a ?#0.1 #0.5 #0.1 b #0.3 >5",
    "a ?#0.1 #0.5 #0.1 b #0.2 #0.4 #0.05 >5",
};

const std::vector<keywordforms> formtable = {
    // switches: the setting takes the switch word
    {"sorrelcalc", 1, "", switchask},
    {"magemin", 1, "", switchask},
    {"moreprec", 1, "", switchask},
    {"fluidpresent", 1, "", switchask},
    {"fluidexcess", 1, "", switchask},
    {"defsdaparams", 1, "", switchask},
    {"usedefsda", 1, "", switchask},
    {"printcor", 1, "", switchask},
    {"latex", 1, "", switchask},
    {"compatibility", 1, "", switchask},
    {"fifi", 1, "", switchask},
    {"printbulkinfo", 1, "", switchask},
    {"c8", 1, "", switchask},
    {"oblique", 1, "", switchask},
    {"projcomp", 1, "", switchask},
    {"fitset", 1, "", switchask},
    {"calcah2o calca(H2O)", 1, "", switchask},
    {"calcmuo", 1, "", switchask},
    {"calcmu", 1, "", switchask},
    {"usecalcq", 1, "", switchask},
    {"autovar acceptvar", 1, "", switchask},
    {"printguessform printxyz", 1, "", switchask},
    {"incnler", 1, "", switchask},
    {"justrelu", 1, "", switchask},
    {"oisr pisr", 1, "", switchask},
    {"dataok", 1, "", switchask},
    {"doallr doallreactions", 1, "", switchask},
    {"calctatp calcTatP", 1, "", switchask},
    {"mcdebug", 1, "", switchask},
    {"batchdebug", 1, "", switchask},
    {"mcoutcurrentway", 1, "", switchask},
    {"fractdebug", 1, "", switchask},
    {"modebox", 1, "", switchask},
    {"strictscripting", 1, "", {"yes >junk"}},
    {"autoexit", 1, "", {"yes >junk"}},
    {"numerical", 1, "", {"yes >junk"}},
    {"wqx", 1, "", {"yes >junk"}},
    {"gaussmc", 1, "", {"yes >junk"}},
    {"doschreinemakers schreinemakers", 1, "", {"yes >junk"}},
    {"pseudosection pseudo", 1, "", {"no >junk"}},
    {"project projection", 1, "", {"yes >junk"}},
    {"fract fractionation", 1, "", {"no"}},  // a line switched off is not read
    {"negP negp", 1, "", {">junk"}},
    {"calcsdnle", 1, "", {}, "discontinued: its words are passed over"},
    // levels and single values
    {"debuglevel", 1, "", {"%3 >5"}},
    {"debuglevelq", 1, "", {"%2 >5"}},
    {"outlevel", 1, "", {"%0 >5"}},
    {"quillet", 1, "", {"%1 >5"}},
    {"convergence", 1, "", {"#1e-9 #2e-6 #0.001 #1e-4 >5"}},
    {"axfile", 1, "", {"rock >junk"}},
    {"calctype", 3, "", {"%4 >5"}},
    {"rockname runname setrockname", 1, "", {"myrock >junk"}},
    {"setmaxsdt maxsdt", 2, "", {"#100 >5"}},
    {"setmaxsdp maxsdp", 2, "", {"#2.5 >5"}},
    {"dogmin", 1, bulkcontext, {"%1 >5"}},
    {"maxvar varrange", 1, bulkcontext + "dogmin\n", {"%3 %5 >6", "%4"}},
    {"setvar", 1, "", {"%4 >5"}},
    {"exbuff", 1, "", {}, "the run ends, naming the keywords that replace it"},
    {"mccorr", 1, "", {}, "the run ends: it is cut"},
    {"convert utilitycode tablecode recalccode", 1, "", {}, "passed over: read by the utilities alone"},
    // windows, lists, fluid and activities
    {"diagramPT figurePT windowPT", 1, "", {"#2 #12 #450 #750 >5"}},
    {"calcP", 1, "", {"#5", "#2 #8", "#2 #8 #1 >5"}},
    {"calcT", 1, "", {"#500", "#450 #650", "#450 #650 #50 >5"}},
    {"ptforaxe setptforaxe", 2, "", {"#8 #500 >5"}},
    {"ptguess", 1, "", {"#8 #500 >5"}},
    {"figure fig", 1, "", {"!mu-mu/mu_mu >junk"}},
    {"calcx(CO2) calcx(co2) x(CO2)values xco2values", 1, "", {"#0.1 #0.5 #0.1", "#0.2 #0.35 #0.6"}},
    {"setfluid x(CO2)", 1, "", {"#0.3 >0.5"}},
    {"lna", 1, "", {"CO2 #-1", "CO2 #-1 lbl >5"}},
    {"seta", 2, "", {"H2O", "H2O ?#0.8 CO2 ?#0.2"}},
    {"setlna", 2, "", {"H2O ?#-0.5 CO2 ?#-1"}},
    {"setloga", 2, "", {"H2O ?#-0.2"}},
    {"setmu mu", 2, "", {"SiO2 ?#-900.5 MgO ?#-600"}},
    {"muval", 1, "muval\n", {"PT #2 #500 >5", "CaO SiO2"}},
    {"muval", 1, "muval\nmuval CaO SiO2\n", {"?#-700.5 #-850.25 >5"}},  // or a line of names
    {"isopleth setiso", 1, "", isoplethforms},
    {"modeiso modeisopleth", 1, "", isoplethforms},
    {"zeromodeiso zeromodeisopleth", 1, "", {"g bi >q"}},
    {"buffer", 1, "", {"q #0.5 >5"}},
    // phases, bulk and blocks
    {"with which", 1, "", {"g bi q", "someof g bi q"}},
    {"inexcess setexcess", 1, "", {"q", "none"}},  // "none" switches the line off
    {"tozero setexcess0 inexcess0", 1, "", {"q", "none"}},
    {"rgb", 1, "", {"g %12 %200 %4 >5"}},
    {"bulk setbulk", 1, "pseudosection\nbulk SiO2 MgO\n", {"#1 #3 >5"}},
    {"bulk setbulk", 1, bulkcontext, {"#1 #3", "#1 #3 %20 >5"}},
    {"readbulkinfo rbi", 1, "pseudosection\nrbi SiO2 MgO\nrbi bi 1 2 2\n", {"g #2 #1 #3 >5"}},
    {"splitbulk bulksubrange", 1, "", {"#0.4", "#0.2 #0.6 >0.7"}},
    {"onebulk", 1, "", {"#0.4 >0.5"}},
    {"setprojplane projplane", 1, "project\nsetprojplane SiO2 CaO\n", {"q #0.7 #0.3 >5"}},
    {"setisr isr", 1, "isr g bi\n", {"%1 %-1 >5"}},
    {"convliq", 1, "", {"#1 #0.5"}},
    {"convliq", 1, "convliq 1 0.5\n", {"#0.2 #1"}},
    {"samecoding samexeos", 1, "", {"g bi"}},
    {"xyzguess readxyz xyz", 1, "",
     {"x(g) #0.42 >junk", "x(g) #0.42 !sd/ds #0.05 >junk", "x(g) #0.42 !range/rnage #0.4 #0.5 >junk",
      "x(g) #0.42 !sd/ds #0.05 !range/rnage #0.4 #0.5 >junk"}},
    {"modeguess", 1, "", {"g #0.3 >5"}},
    // batches, Monte Carlo and filters
    {"batch", 1, guessblock, {"g bi %1 %1 %1 #8 #500 %1 %1 %0 %0 >5"}},
    {"batch", 1, "batchbulk 50 30 20\nbatchbulk 40 40 20\n" + guessblock,
     {"g bi %1 %1 %1 #8 #500 %1 %1 %1 %2 #0.3 %1 q #0.2 %1 g %3 #0.4 >5"}},
    {"batchswitch", 1, twobatches, {"%2", "!all/al >junk", "!all/al !except/exept %1"}},
    {"batchreq", 1, twobatches, {"%1 %2", "!all/al >junk", "!all/al !except/exept %2"}},
    {"batchxyzguess", 1, "", {"!startblock/startblok >junk"}},
    {"batchxyzguess", 1, "batchxyzguess startblock\n", {"x(g) #0.3 >junk", "x(g) #0.3 !range/rnage #0.1 #0.6 >junk"}},
    {"filter flitter", 1, onebatch, {"%1 T #400 #600 >5", "%1 ?%2 #400 #600 >5"}},
    {"batchbulk mcbulk", 1, "", {"#50 #30 #20"}},
    {"batchbulk mcbulk", 1, "batchbulk 50 30 20\n", {"#40 #40 #20 >5"}},
    {"mcit", 1, mcentries, {"#10 %3 >5"}},
    {"mcrange", 1, onebatch, {"rng #0.5 #1.5 >5"}},
    {"mcfunc", 1, mcranges, {"W(g)a #2 %1 #0.5 rng >5"}},
    {"mc", 1, mcranges + "mcfunc W(g)a 2 1 0.5 rng\n", {"g W(g)a #1.5 #2.5 >5", "g W(g)a =rng >5", "g W(g)a f1 >5"}},
};

// One word of a form.
struct formword {
    enum kind { plain, number, whole, formchoice, after } what = plain;
    bool nameortoo = false;  // a name may stand there too
    std::string text;        // as plainly written
    std::string misspelt;    // of a word that chooses the form
};

std::vector<formword> formwords(const std::string& form)
{
    std::vector<formword> words;
    for (std::string w : testing::wordsof(form)) {
        formword f;
        f.nameortoo = w[0] == '?';
        if (f.nameortoo) w = w.substr(1);
        if (w[0] == '#' || w[0] == '%') {
            f.what = w[0] == '#' ? formword::number : formword::whole;
            w = w.substr(1);
        } else if (w[0] == '!') {
            f.what = formword::formchoice;
            f.misspelt = w.substr(w.find('/') + 1);
            w = w.substr(1, w.find('/') - 1);
        } else if (w[0] == '>') {
            f.what = formword::after;
            w = w.substr(1);
        }
        f.text = w;
        words.push_back(f);
    }
    return words;
}

// The decimal spellings of the number written plainly as w ([-]digits[.digits][e[-]digits]),
// w itself left out: the digits with the exponent moved, a point in front, a point at the
// end, a trailing zero, an exponent with a sign. All are the same decimal value.
std::vector<std::string> otherspellings(const std::string& w)
{
    const std::string sign = w[0] == '-' ? "-" : "";
    const size_t e = w.find_first_of("eE");
    const std::string mantissa = w.substr(sign.size(), e - sign.size());
    int exponent = e == std::string::npos ? 0 : std::stoi(w.substr(e + 1));
    const size_t point = mantissa.find('.');
    std::string digits = mantissa;
    if (point != std::string::npos) {
        digits.erase(point, 1);
        exponent -= static_cast<int>(mantissa.size() - point - 1);
    }
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - 1));
    std::vector<std::string> found;
    const auto add = [&](const std::string& s) {
        if (s != w && std::find(found.begin(), found.end(), s) == found.end()) found.push_back(s);
    };
    const auto ex = [](int k, bool plus = false) { return "e" + std::string(plus && k >= 0 ? "+" : "") + std::to_string(k); };
    const int n = static_cast<int>(digits.size());
    add(sign + digits + ex(exponent));
    add(sign + digits + "0" + ex(exponent - 1));
    add(sign + "." + digits + ex(exponent + n));
    add(sign + "0." + digits + ex(exponent + n));
    add(sign + digits.substr(0, 1) + "." + digits.substr(1) + ex(exponent + n - 1, true));
    // without an exponent
    std::string fixed = digits;
    if (exponent >= 0) {
        fixed += std::string(static_cast<size_t>(exponent), '0');
        add(sign + fixed + ".");
        add(sign + fixed + ".0");
    } else {
        const int before = n + exponent;
        fixed = before > 0 ? digits.substr(0, static_cast<size_t>(before)) + "." + digits.substr(static_cast<size_t>(before))
                           : "0." + std::string(static_cast<size_t>(-before), '0') + digits;
        add(sign + fixed + "0");
        if (fixed.rfind("0.", 0) == 0) add(sign + fixed.substr(1));
    }
    return found;
}

// A number near the one written plainly as w, and past any rounding to a whole number.
std::string anothernumber(const std::string& w)
{
    if (w.find_first_of(".eE") == std::string::npos) return std::to_string(std::stoi(w) + 1);
    const size_t e = w.find_first_of("eE");
    if (e == std::string::npos) return w + "1";
    return w.substr(0, e) + (w.find('.') < e ? "" : ".") + "1" + w.substr(e);
}

// Words that are no number: each typed where a number stands must be refused.
std::vector<std::string> nonumbers(const formword& f)
{
    std::vector<std::string> bad;
    for (const std::string& w : {std::string("1e5-"), f.text + "\xE2\x80\x8B", std::string("."), std::string("e5")}) {
        // where a name may stand, a word is a number typed wrong only when it begins as one
        // does: a digit, or a sign or point before one
        const size_t k = w.find_first_not_of("-.");
        if (f.nameortoo && !(k <= 1 && k < w.size() && std::isdigit(static_cast<unsigned char>(w[k])))) continue;
        bad.push_back(w);
    }
    return bad;
}

// What a failure of one keyword's forms shows: each line that failed, and the first
// transcript.
struct formfailures {
    std::map<std::string, std::vector<std::string>> lines;
    std::map<std::string, std::string> transcript;
    void add(const std::string& keyword, const std::string& line, const std::string& output)
    {
        lines[keyword].push_back(line);
        if (transcript.count(keyword) == 0) transcript[keyword] = output;
    }
    void report(const std::string& what) const
    {
        for (const auto& [keyword, ls] : lines) {
            std::string all;
            for (const std::string& l : ls) all += "\n    " + l;
            ADD_FAILURE() << keyword << ": " << what << ":" << all << "\n  first transcript:\n" << transcript.at(keyword);
        }
    }
};

// What the sweeps of the forms try.
enum class formcheck { nonumbers, spellings, wholespellings, afterwords };

class KeywordSweepForms : public KeywordSweep {
protected:
    static constexpr const char* scriptname = "zt-forms.txt";

    // The mandatory lines, the context, then the keyword's line: the reading's exit code,
    // -1 when it returned.
    int readline(const keywordforms& k, const std::string& line)
    {
        std::string text = "axfile tc\nwith g bi q\ndiagramPT 1 10 400 700\n";
        if (k.calcmode == 1) text += "pseudosection no\n";
        text += k.context;
        lineno = std::count(text.begin(), text.end(), '\n') + 1;
        text += line + "\n";
        return readscript({"", scriptname, static_cast<int16_t>(k.calcmode), {}}, text);
    }
    bool clean(int code) const { return code == -1 && settings.nscriptproblems == 0; }
    // Refused, naming the word, the file and the line.
    bool refusedbyname(int code, const std::string& word) const
    {
        const std::string place = inquotes(word) + " in " + scriptname + ", line " + std::to_string(lineno);
        return !clean(code) && output.find(place) != std::string::npos;
    }
    readingstate state() const { return {settings, eq.poffset, eq.pscale, reactions.var}; }
    // Runs a check over every form of the table; the plain line of each form must read cleanly.
    void sweepforms(formcheck check, formfailures& failed, formfailures& plainfailed);

    long lineno = 0;
};

// The keyword's line, with word at of the form replaced; a word after the last value is
// left out unless it is the one replaced (by itself).
std::string lineof(const std::string& keyword, const std::vector<formword>& words, size_t at = SIZE_MAX,
                   const std::string& replacement = "")
{
    std::string line = keyword;
    for (size_t i = 0; i < words.size(); ++i) {
        if (words[i].what == formword::after && i != at) continue;
        line += " " + (i == at ? replacement : words[i].text);
    }
    return line;
}

void KeywordSweepForms::sweepforms(formcheck check, formfailures& failed, formfailures& plainfailed)
{
    KeywordSweepForms& t = *this;
    for (const keywordforms& k : formtable) {
        const std::vector<std::string> names = testing::wordsof(k.keywords);
        const std::string& keyword = names[0];
        for (const char* form : k.forms) {
            const std::vector<formword> words = formwords(form);
            const std::string plain = lineof(keyword, words);
            if (!t.clean(t.readline(k, plain))) {
                plainfailed.add(keyword, plain + ": not read cleanly", t.output);
                continue;
            }
            const readingstate base = t.state();
            const auto sameas = [&](const std::string& line) {
                const int code = t.readline(k, line);
                const std::string d = t.clean(code) ? difference(base) : "refused";
                if (!d.empty()) failed.add(keyword, line + ": " + d + " differs from " + plain, t.output);
            };
            const auto refused = [&](const std::string& line, const std::string& word) {
                const int code = t.readline(k, line);
                if (!t.refusedbyname(code, word))
                    failed.add(keyword, line + ": " + word + (t.clean(code) ? " read on" : " refused without its name, file and line"),
                               t.output);
            };
            if (check == formcheck::spellings) {
                // an alias reads as its keyword
                for (size_t a = 1; a < names.size(); ++a) sameas(lineof(names[a], words));
            }
            for (size_t i = 0; i < words.size(); ++i) {
                const formword& w = words[i];
                const bool numberplace = w.what == formword::number || w.what == formword::whole;
                if (check == formcheck::nonumbers && numberplace) {
                    for (const std::string& bad : nonumbers(w)) refused(lineof(keyword, words, i, bad), bad);
                }
                if (check == formcheck::spellings && w.what == formword::number) {
                    for (const std::string& other : otherspellings(w.text)) sameas(lineof(keyword, words, i, other));
                }
                if (check == formcheck::spellings && numberplace) {
                    // another number there must be read otherwise, or the spellings test nothing
                    const std::string changed = anothernumber(w.text);
                    const int code = t.readline(k, lineof(keyword, words, i, changed));
                    if (t.clean(code) && difference(base).empty())
                        failed.add(keyword, lineof(keyword, words, i, changed) + ": reads as " + plain, t.output);
                }
                if (check == formcheck::wholespellings && w.what == formword::whole) {
                    // a number word whose exact value is whole is that whole number; one a
                    // little off it is no whole number
                    for (const std::string& other : otherspellings(w.text)) sameas(lineof(keyword, words, i, other));
                    for (const std::string& off : {w.text + ".5", w.text + ".000000001"})
                        refused(lineof(keyword, words, i, off), off);
                }
                if (check == formcheck::afterwords && w.what == formword::after)
                    refused(lineof(keyword, words, i, w.text), w.text);
                if (check == formcheck::afterwords && w.what == formword::formchoice)
                    refused(lineof(keyword, words, i, w.misspelt), w.misspelt);
            }
        }
    }
}

TEST_F(KeywordSweepForms, EveryKeywordOfTheTablesHasItsFormsHere)
{
    std::set<std::string> intable;
    for (const keywordforms& k : formtable) {
        for (const std::string& name : testing::wordsof(k.keywords)) intable.insert(name);
        EXPECT_TRUE(!k.forms.empty() || *k.none) << k.keywords << ": no forms, and no word of why";
    }
    std::set<std::string> inprogram;
    for (const listedkeyword& r : keywordrows()) {
        inprogram.insert(r.keyword);
        EXPECT_EQ(intable.count(r.keyword), 1u) << r.keyword << " (" << r.table
                                                << "): a keyword of the program's tables without its forms here";
    }
    for (const std::string& k : intable)
        EXPECT_EQ(inprogram.count(k), 1u) << k << ": has forms here, but is in none of the program's tables";
}

TEST_F(KeywordSweepForms, EveryNumberPlaceOfEveryFormRefusesAWordThatIsNoNumberByName)
{
    formfailures failed, plain;
    sweepforms(formcheck::nonumbers, failed, plain);
    plain.report("a plain form that does not read");
    failed.report("a word that is no number read on, or refused without its name, file and line");
}

// An alias reads as its keyword too.
TEST_F(KeywordSweepForms, EveryNumberPlaceOfEveryFormReadsEverySpellingOfItsNumberAlike)
{
    formfailures failed, plain;
    sweepforms(formcheck::spellings, failed, plain);
    plain.report("a plain form that does not read");
    failed.report("another spelling of the same number read otherwise");
}

// A whole-number place takes any number word whose exact decimal value is whole (4.0, 4e0,
// 40e-1 are 4) and refuses, by name, one that is not (4.5, 4.000000001).
TEST_F(KeywordSweepForms, EveryWholeNumberPlaceTakesEveryExactWholeSpelling)
{
    formfailures failed, plain;
    sweepforms(formcheck::wholespellings, failed, plain);
    plain.report("a plain form that does not read");
    failed.report("a whole number spelled another way read otherwise, or one off it not refused by name");
}

// After the last value of a form nothing may follow, and a misspelt word that chooses the
// form is no other form: each is refused naming the word, the file and the line.
TEST_F(KeywordSweepForms, AWordAfterTheLastValueOrAMisspeltFormWordIsRefusedByName)
{
    formfailures failed, plain;
    sweepforms(formcheck::afterwords, failed, plain);
    plain.report("a plain form that does not read");
    failed.report("a word after the last value or a misspelt form word read on, or refused without its name");
}
}  // namespace
}  // namespace zt
