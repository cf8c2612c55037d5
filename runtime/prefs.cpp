/*
 * Reads the preferences file into the shared prefs, channels and settings records, and later
 * reports its problems. readprefs first restores every default, then gives each keyword line to
 * applyprefsline through readkeywordfile, which counts unrecognised keywords in
 * settings.nscriptproblems. checkprefs runs afterwards: it may stop over those problems, numbers
 * one note per missing mandatory keyword through nextnotenumber (counted in
 * settings.nmissingscripts), and problemsummary ends the run when any is missing.
 */
#include "runtime/prefs.h"

#include "runtime/bytes.h"
#include "runtime/channels.h"
#include "runtime/numberformat.h"
#include "runtime/numberread.h"
#include "runtime/prompts.h"
#include "runtime/records/runsettings.h"
#include "runtime/reporter.h"
#include "runtime/runfiles.h"
#include "runtime/textfile.h"
#include "runtime/words.h"

namespace zt {

prefsstate prefs;

void resetprefs() { prefs = prefsstate{}; }

// sw is 0 for yes (also when word 2 is no switch word), 1 for "no"/"none", 2 for "ask"; used is
// the count of words taken so far, so a value follows at word used + 1. Example: "dsfile 99" gives
// sw 0, used 1; "dsfile yes 99" gives sw 0, used 2.
void switchword(const stringlist& words, int16_t count, int32_t& sw, int16_t& used)
{
    sw = 0;
    used = 1;
    if (count <= 1) return;
    const str22& w = words[2];
    if (w == "yes" || w == "on") {
        used = 2;
    } else if (w == "ask") {
        sw = 2;
        used = 2;
    } else if (w == "no" || w == "none") {
        sw = 1;
        used = 2;
    }
}

void suffixword(const stringlist& words, int16_t count, int32_t sw, str22& suffix)
{
    if (sw != 0) return;
    if (count <= 1)
        suffix.clear();
    else if (words[2] != "yes")
        suffix = words[2];
    else
        suffix = count >= 3 ? words[3] : str22();
}

namespace {

// Also zeroes both problem counters, so the counts checkprefs sees are this read's alone.
void setprefsdefaults()
{
    channels.dontwrap = true;
    channels.pagewidth = 80;
    resetprefs();
    settings.autoexit = false;
    settings.axfile.clear();
    settings.axnamechecks = true;
    settings.nscriptproblems = 0;
    settings.nmissingscripts = 0;
}

void applyprefsline(const stringlist& words, int16_t count, const keywordplace& at)
{
    int32_t sw = 0;
    int16_t used = 0;
    switchword(words, count, sw, used);
    const str22& keyword = words[1];
    int16_t value = 0;
    if (keyword == "dontwrap") {
        // Only a yes switch sets it: "dontwrap no" and "dontwrap ask" both clear it.
        channels.dontwrap = sw == 0;
    } else if (keyword == "monitorheap") {
        prefs.monitorheap = sw == 0;
    } else if (keyword == "dataset" || keyword == "dsfile") {
        // Same choice as suffixword but by used: "dataset yes" alone leaves the suffix empty, and
        // "no" or "ask" keep the previous one.
        if (sw == 0) prefs.dssuffix = count > used ? words[used + 1] : str22();
    } else if (keyword == "scriptfile" || keyword == "datafile") {
        suffixword(words, count, sw, prefs.scriptsuffix);
    } else if (keyword == "setpagewidth") {
        // Clamped into 80..250, with the top edge uneven: 79 gives 80, 249 stays 249, 250 and 300
        // both give 250.
        if (integervalue(words, count, at, value)) channels.pagewidth = value < 80 ? 80 : value > 249 ? 250 : value;
    } else if (keyword == "calcmode") {
        if (integervalue(words, count, at, value)) prefs.prefscalcmode = value;
    } else {
        // Counted rather than ending the run here, so every bad keyword is listed before
        // checkprefs asks whether to stop.
        putstr(1, showrefusedbytes(keyword) + " unrecognised", 1, 13);
        settings.nscriptproblems = static_cast<int16_t>(settings.nscriptproblems + 1);
    }
}

// One numbered note through the re-flowing writer; the lines end at the first empty one.

void checkmandatory()
{
    // The dataset suffix is waived when calcmode is 9; the script suffix never is.
    if (prefs.dssuffix.empty() && prefs.prefscalcmode != 9)
        writenote({nextnotenumber() +
                       ") new in zt350, the \"dsfile\" script is mandatory in the prefsfile, followed by the suffix ",
                   "to the name of the dsfile (i.e. the dataset). So, if the dsfile is called \"zt-ds99.txt\", "
                   "the script to use is \"dsfile 99\""});
    if (prefs.scriptsuffix.empty())
        writenote({nextnotenumber() +
                       ") new in zt350, the \"scriptfile\" script is mandatory in the prefsfile, followed by the "
                       "suffix ",
                   "to the name of the script file. So, if the scriptfile is called \"zt-AFM\", the script to use "
                   "is \"scriptfile AFM\"",
                   "(If you were using one folder/directory to run several different scriptfiles via prompts, it "
                   "is better to run ",
                   "them in separate folders/directories)"});
}

}  // namespace

void readkeywordfile(textfile& f, const std::string& routine,
                     const std::function<void(const stringlist&, int16_t, const keywordplace&)>& apply)
{
    stringlist words;
    int16_t count = 0;
    keywordplace at{routine, f.name, 0, std::string()};
    while (!atendoffile(f)) {
        readwords(f, words, count, true);
        // Counted before the blank-line skip, so at.line is the line's number in the file, blank
        // lines included.
        ++at.line;
        if (count == 0) continue;
        // A first word starting with "*" ends the reading; lines after it are never applied.
        if (words[1][0] == '*') break;
        at.text = lastlineread(f);
        apply(words, count, at);
    }
    closefile(f, true, "datafile");
}

bool integervalue(const stringlist& words, int16_t count, const keywordplace& at, int16_t& value)
{
    if (count < 2) return false;
    std::string errtext;
    if (readint(words[2], value, errtext)) return true;
    // The refused word is quoted from the line's text through wholeword rather than from words[2].
    bombout(at.routine, words[1] + " takes an integer between -32766 and 32766, not " +
                            inquotes(wholeword(at.text, 2)) + ", in " + at.file + ", line " + wholetostr(at.line),
            0);
}

void readprefs(const std::string& /*label*/)
{
    setprefsdefaults();
    textfile f;
    // Without zt-prefs.txt, a readable ds-prefs.txt makes the run go on with the defaults;
    // prefs.fromfile then stays false, so checkprefs reports nothing.
    if (!openforreading(f, prefsfilename, "prefs info", "readprefs")) {
        textfile fitprefs;
        if (openforreading(fitprefs, dsprefsfilename, "prefs info", "readprefs")) {
            closefile(fitprefs, true, "datafile");
            return;
        }
        putstr(1, std::string(2, bulletbyte) + " no prefs file \"" + prefsfilename + "\"", 2, 9);
        putstr(0, "on the Mac, if you double-clicked the zt351 icon then that won't work;", 1, 9);
        putstr(0, "try reading the \"getting started\" info on the ZELTRAM website.", 1, 9);
        bombout("readprefs", std::string("can't open \"") + prefsfilename + "\"", 0);
    }

    readkeywordfile(f, "readprefs", applyprefsline);
    prefs.fromfile = true;
}

void checkprefs()
{
    if (!prefs.fromfile) return;
    if (settings.nscriptproblems > 0) {
        putstr(0, "there are script problems in the prefs file listed immediately above:", 1, 9);
        // Asked before the mandatory check; a "no" answer goes on to report missing keywords as
        // well.
        if (query("exit, and delete unrecognised scripts from the prefs file")) killrun();
    }

    checkmandatory();
    problemsummary("add mandatory scripts to the prefsfile");
}

void writenote(std::initializer_list<std::string> lines)
{
    size_t i = 1;
    // channels.msglines is filled from index 1; the empty line after the last one marks the
    // message's end for formattext.
    for (const std::string& line : lines) channels.msglines[i++] = line;
    channels.msglines[i] = "";
    formattext(channels.msglines);
}

std::string nextnotenumber()
{
    // The counter doubles as the note number, so the notes are numbered 1, 2, ... in the order
    // checkmandatory writes them.
    settings.nmissingscripts = static_cast<int16_t>(settings.nmissingscripts + 1);
    return wholetostr(settings.nmissingscripts);
}

void problemsummary(const std::string& missingmessage)
{
    // With nothing missing, counted problems only lead to a question; with something missing the
    // run always reaches bombout, after one note if problems were also counted.
    if (settings.nmissingscripts == 0) {
        if (settings.nscriptproblems > 0) {
            putstr(1, "there are script problems listed immediately above:", 1, 13);
            if (query("exit, and correct the scriptfile")) killrun();
        }
        return;
    }
    if (settings.nscriptproblems > 0)
        writenote({settings.nmissingscripts > 1
                       ? "in addition to the absence of the indicated mandatory scripts, there are other script "
                         "problems listed above:"
                       : "in addition to the absence of the indicated mandatory script, there are other script "
                         "problems listed above:"});
    bombout("reading scripts", missingmessage, 0);
}

}  // namespace zt
