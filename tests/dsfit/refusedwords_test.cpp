// A word that a data file's reader refuses is named with its file and its line, after the
// refusal's own message, in each kind of data file; and a place that wants a whole number
// takes one however it is written.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "ax/axfixture.h"
#include "dsfit/fitinput.h"
#include "dsfit/fitset.h"
#include "fitfixture.h"
#include "runtime/bytes.h"
#include "thermo/datasetreader.h"
#include "thermo/thermofixture.h"

namespace zt {
namespace {

// A garnet over three lines of its header and a pure phase of given activity.
const std::string axbase =
    "% two phases\n"
    "g 2 1\n x(g) 0.3\n p(py) 1 1 1 1 -1 x\n p(gr) 1 1 0 1 1 x\n ideal\n 2\n"
    " xMg 1 1 1 1 -1 x\n xCa 1 1 0 1 1 x\n py 1 1 xMg 3\n gr 1 1 xCa 3\n"
    "q 0.8\nky\n";
const std::string xpbase = "0\n0\n1 ky sill\n -1 1 1\n1 1\n1 6 700 0\n-1\n0\n";
const std::string prefsbase = "% the refinement's preferences\nztdssuffix 62\n";

enum class filekind { ax, dataset, endmembers, experiments, dsprefs };

std::string edited(const std::string& text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : std::string(text).replace(at, from.size(), to);
}

std::string basetext(filekind kind) {
    switch (kind) {
        case filekind::ax: return axbase;
        case filekind::dataset: return testing::filetext(testing::thermodatafile("zt-ds62t.txt"));
        case filekind::endmembers: return fittest::emfile6;
        case filekind::experiments: return xpbase;
        case filekind::dsprefs: return prefsbase;
    }
    return "";
}

const char* filename(filekind kind) {
    switch (kind) {
        case filekind::ax: return "zt-t.txt";
        case filekind::dataset: return "zt-ds62t.txt";
        case filekind::endmembers: return "ds-emt.txt";
        case filekind::experiments: return "ds-xpt.txt";
        case filekind::dsprefs: return "ds-prefs.txt";
    }
    return "";
}

// Reads the text as a file of its kind with the others as the fixtures give them; the
// exit code (-1: read to the end) and the console.
int readas(filekind kind, const std::string& text, std::string& out) {
    if (kind == filekind::ax) {
        axtest::axworld w;
        const int code = w.readax(text);
        out = w.out();
        return code;
    }
    if (kind == filekind::dataset) {
        testing::resetthermo();
        testing::tempfolder folder;
        folder.writefile(filename(kind), text);
        testing::consolecapture console;
        prefs.dssuffix = "62t";
        const int code = testing::exitcodeof([] {
            readthermo(1);
            testing::setworkingnames({"fo", "q"});
            readthermo(2);
            readthermo(3);
        });
        out = console.output();
        return code;
    }
    fittest::fitworld w;
    int code = 0;
    if (kind == filekind::dsprefs) {
        w.folder.writefile(filename(kind), text);
        code = testing::exitcodeof(readdsprefs);
    } else {
        w.writeinputs(kind == filekind::experiments ? text : xpbase, kind == filekind::endmembers ? text : fittest::emfile6);
        code = testing::exitcodeof(readxy);
    }
    out = w.out();
    return code;
}

TEST(RefusedWords, EachDataFileNamesTheWordItsFileAndItsLine) {
    const std::string geq(1, geqbyte);
    const struct {
        filekind kind;
        const char* from;
        const char* to;
        const char* word;  // the refused word, the first of its spelling in to
        std::string message;
    } cases[] = {
        // a word in a phase's header is refused as what stands there, not as a name the
        // dataset lacks; a real there is the activity
        {filekind::ax, "g 2 1", "g nan 1", "nan", "reading : expecting the number of end-members or the activity of g; got: nan"},
        {filekind::ax, "g 2 1", "g 2 1e5-", "1e5-", "setup phases : bad encoding for g"},
        {filekind::ax, "g 2 1", "g 2. 1", "2.", "setupphases : activity for g not 0 > a " + geq + " 1"},
        // a token named at its own line, though the look-ahead has read the next one
        {filekind::ax, " x(g) 0.3\n", " x(g)\n 0.3%\n", "0.3%", "reading : expecting a single (1); got: 0.3% - guess for x(g)"},
        {filekind::ax, " 2\n xMg", " 1\n xMg", "1", "setup phases : less than 2 sf vars for g"},
        // checked once the phase is read, and named where it was read
        {filekind::ax, "p(py)", "p(px)", "p(px)", "setup phases : name in propname, \"p(px)\" does not match py in g"},
        {filekind::ax, "ky\n", "kyy\n", "kyy", "reading : kyy not in \"zt-dstest.txt\""},
        {filekind::dataset, "6  7    don't", "6  x7    don't", "x7", "setuptextread : first line of dsfile incorrectly formed 4"},
        {filekind::dataset, "olivine   1   5", "olivine   1x   5", "1x", "getinteger : expecting an integer (1); got: 1x - nsite of fo"},
        {filekind::dataset, "0.09512", "0.0951x", "0.0951x", "texthermoread : cannot read S of fo: got 0.0951x"},
        {filekind::dataset, "12.3456", "12.34z6", "12.34z6", "readthermo : cannot read covariance of fo and q: got 12.34z6"},
        {filekind::endmembers, "0.08320", "0.0832o", "0.0832o", "reading : expecting a single (1); got: 0.0832o - S of ky"},
        {filekind::endmembers, "1 1.0  10 5.0  0\n   0   -2593", "1 1.0  27 5.0  0\n   0   -2593", "27",
         "readth : component number outside 1 to 26 for ky"},
        {filekind::experiments, "6 700", "6 7OO", "7OO", "reading : expecting a single (1); got: 7OO - reading T"},
        {filekind::experiments, "\n1 1\n", "\n1.2 1\n", "1.2",
         "readxy : activity 1.2 of ky not in (0, 1] (experiment 1, line 5 of ds-xpt.txt)"},
        {filekind::dsprefs, "ztdssuffix 62", "ztdssuffix s2", "s2",
         "readdsprefs : ztdssuffix s2 names the new dataset \"zt-dss2.txt\", which no mode can read: the suffix must "
         "begin with its generation, 5, 6 or 7"},
    };
    for (filekind kind : {filekind::ax, filekind::dataset, filekind::endmembers, filekind::experiments, filekind::dsprefs}) {
        std::string out;
        ASSERT_EQ(readas(kind, basetext(kind), out), -1) << filename(kind) << "\n" << out;
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to);
        const std::string text = edited(basetext(c.kind), c.from, c.to);
        // the line counted here from the text, by the refused word's first byte
        const size_t at = text.find(c.to) + std::string(c.to).find(c.word);
        const std::string line = std::to_string(1 + std::count(text.begin(), text.begin() + static_cast<long>(at), '\n'));
        const std::string place = std::string("the word \"") + c.word + "\" in " + filename(c.kind) + ", line " + line;
        std::string out;
        EXPECT_EQ(readas(c.kind, text, out), 1);
        EXPECT_NE(out.find("-- run bombed in " + c.message + "\n" + place + "\n\n"), std::string::npos) << out;
    }
}

// A count or a code is a whole number however it is written; where the kind of a word
// decides what it is (a real after a phase's name is its activity), the spelling still does.
TEST(RefusedWords, WholeNumbersHoweverWritten) {
    std::string out;
    std::string ax = edited(edited(axbase, "g 2 1", "g 2 1.0"), " 2\n xMg", " 20e-1\n xMg");
    ASSERT_EQ(readas(filekind::ax, ax, out), -1) << out;
    EXPECT_EQ(phases.prec1[1].coding, 1);
    EXPECT_EQ(phases.prec1[1].nsf, 2);
    const std::string dataset = edited(edited(basetext(filekind::dataset), "6  7    don't", "6.  70e-1    don't"),
                                       "olivine   1   5", "olivine   1.0   5");
    ASSERT_EQ(readas(filekind::dataset, dataset, out), -1) << out;
    EXPECT_EQ(ds.dsmode, 6);
    EXPECT_EQ(ds.ntp, 7);
    EXPECT_EQ(ws.nsite[static_cast<size_t>(findem("fo"))], 1);
    ASSERT_EQ(readas(filekind::endmembers, edited(fittest::emfile6, "6\n", "6.0\n"), out), -1) << out;
    EXPECT_EQ(ds.dsmode, 6);
    EXPECT_EQ(fit.ntpfit, 7);
    // one whole number too far is refused
    EXPECT_EQ(readas(filekind::ax, edited(axbase, " 2\n xMg", " 2.5\n xMg"), out), 1);
    EXPECT_NE(out.find("-- run bombed in getinteger : expecting an integer (2); got: 2.5 - no of sf vars for g\n"),
              std::string::npos)
        << out;
}

}  // namespace
}  // namespace zt
