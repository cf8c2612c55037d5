// Every number word of the project's own case scripts typed another way: a word that is no
// number is refused naming it, the file and the line; another spelling of the same number
// reads as that number. The keywords come from the handler tables in the code, so that a
// keyword added later is swept, or listed below as one that takes no number words.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "runtime/numberread.h"
#include "runtime/records/reactionstate.h"
#include "runtime/words.h"
#include "scriptfixture.h"

namespace zt {
namespace {

namespace fs = std::filesystem;

// Handlers (or, for the plain switches, whole tables) whose keywords take no number words.
const std::map<std::string, std::string> nonumberwords = {
    {"switchrows", "a switch word alone"},
    {"flagrows", "a switch word alone"},
    {"with", "phase names"},
    {"inexcess", "phase names, or none"},
    {"tozero", "phase names, or none"},
    {"pseudosection", "a switch word alone"},
    {"project", "a switch word alone"},
    {"samecoding", "phase names"},
    {"axfile", "a file suffix"},
    {"rockname", "a name"},
    {"buffer", "a phase name"},
    {"figure", "the name of a diagram"},
    {"zeromodeiso", "phase names"},
    {"modebox", "a switch word alone"},
    {"doschreinemakers", "a switch word alone"},
    {"negp", "a switch word alone"},
    {"fract", "a switch word; the run ends"},
    {"calcsdnle", "nothing: a notice that it is not available"},
    {"exbuff", "nothing: the run ends, naming the keywords that replace it"},
    {"mccorr", "nothing: the run ends, it is cut"},
    {"utilityonly", "nothing: the utility's keywords are passed over"},
};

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

// ---- The keywords of the handler tables, read from the code.

struct tablerow {
    std::string keyword, table, handler;
};

std::vector<tablerow> handlertables()
{
    std::vector<tablerow> rows;
    const std::regex tablestart(R"re(^const (\w+) (\w+)\[\] = \{)re");
    const std::regex row(R"re(^\s*\{"([^"]+)",\s*&?(?:\w+::)?(\w+)(?:, valuelist::\w+)?\},)re");
    for (const char* family : {"switch", "window", "block", "batch"}) {
        const std::string text = testing::filetext(std::string(ZELTRAM_SOURCE_DIR) + "/script/" + family + "keywords.cpp");
        std::string table;
        size_t found = 0;
        for (const std::string& line : testing::linesof(text)) {
            std::smatch m;
            if (std::regex_search(line, m, tablestart)) table = m[2];
            if (!table.empty() && std::regex_search(line, m, row)) {
                rows.push_back({m[1], table, m[2]});
                ++found;
            }
            if (line.rfind("};", 0) == 0) table.clear();
        }
        EXPECT_GT(found, 5u) << family << "keywords.cpp: its table rows were not found";
    }
    return rows;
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

TEST_F(KeywordSweep, EveryKeywordOfTheTablesIsSweptOrTakesNoNumberWords)
{
    const std::vector<casescript> scripts = casescripts();
    std::set<std::string> inscripts;
    for (const numberword& n : numberwords(scripts)) inscripts.insert(n.keyword);
    // Aliases run one handler: one of them in the scripts covers all.
    std::map<std::string, std::vector<std::string>> byhandler;
    for (const tablerow& r : handlertables()) {
        const bool plainswitch = nonumberwords.count(r.table) > 0;
        byhandler[plainswitch ? r.table + ":" + r.keyword : r.handler].push_back(r.keyword);
    }
    for (const auto& [handler, keywords] : byhandler) {
        const bool swept = std::any_of(keywords.begin(), keywords.end(), [&](const std::string& k) { return inscripts.count(k) > 0; });
        const std::string table = handler.substr(0, handler.find(':'));
        const bool listed = nonumberwords.count(table) > 0 || nonumberwords.count(handler) > 0;
        EXPECT_TRUE(swept || listed) << keywords.front() << " (" << handler
                                     << "): no case script gives it a number word, and it is not listed as taking none";
        if (nonumberwords.count(handler) > 0) {
            EXPECT_FALSE(swept) << keywords.front() << " is listed as taking no number words, but a case script gives it one";
        }
    }
}

}  // namespace
}  // namespace zt
