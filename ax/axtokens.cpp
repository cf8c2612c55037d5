/*
 * Turns the a-x file (runfiles.datafile) into a stream of tokens with one word of look-ahead,
 * reading a fresh line whenever the current one runs out. readnextwordline fills axtok's 1-based
 * word lists for each line. openaxtokens must run first to prime the look-ahead, and nextaxtoken
 * then shifts it into the current token. The header and verbatim blocks are read as raw lines
 * between the token reads. readname and the refusals report errors against the line where each
 * token began.
 */
#include "ax/axtokens.h"

#include "ax/phaserecords.h"
#include "runtime/capacities.h"
#include "runtime/channels.h"
#include "runtime/numberformat.h"
#include "runtime/numberread.h"
#include "runtime/prompts.h"
#include "runtime/records/datasetstate.h"
#include "runtime/reporter.h"
#include "runtime/runfiles.h"
#include "runtime/runopen.h"
#include "runtime/textfile.h"
#include "runtime/words.h"
#include "script/settings.h"

namespace zt {

axtokenstate axtok;
axheaderstate axheader;

namespace {

// An end line is one whose first word begins with '*'; words are 1-based, so slot 1 is the first
// word.
bool isendline(const stringlist& words, int16_t count) { return count > 0 && !words[1].empty() && words[1][0] == '*'; }

// Reads lines until one has words; false at an end line (which sets the end flag) or
// at the end of the file.
bool readnextwordline() {
    textfile& f = runfiles.datafile;
    for (;;) {
        if (atendoffile(f)) {
            axtok.endflag = true;
            return false;
        }
        readwords(f, axtok.words, axtok.nwords, true);
        if (axtok.nwords == 0) continue;
        // Recorded before the look-ahead is taken from this line, so a refusal of the look-ahead
        // points here even after later lines are read.
        axtok.nextline = f.linestart;
        const std::string line = lastlineread(f);
        // Slot 0 stays empty so that wholewords keeps the same 1-based numbering as words.
        axtok.wholewords.assign(1, std::string());
        for (int k = 1; k <= axtok.nwords; ++k) axtok.wholewords.push_back(wholeword(line, k));
        if (isendline(axtok.words, axtok.nwords)) {
            axtok.endflag = true;
            return false;
        }
        return true;
    }
}

// Words after the look-ahead on its line belong to no token once a raw block follows it.
void droprestofline() { axtok.nwords = static_cast<int16_t>(axtok.pos + 1); }

}  // namespace

void resetaxtokens() { axtok = axtokenstate{}; }

void resetaxheader() {
    axheader.nheaderlines = 0;
    for (std::string& s : axheader.headerlines) s.clear();
}

std::string ordinalword(int n) {
    if (n >= 1 && n <= maxems && !runopening.ordinals[static_cast<size_t>(n)].empty()) {
        return runopening.ordinals[static_cast<size_t>(n)];
    }
    if (n == 1) return "1st";
    if (n == 2) return "2nd";
    if (n == 3) return "3rd";
    return wholetostr(n) + "th";
}

std::string maxtext(int n) { return " (max = " + wholetostr(n) + ") "; }

void openaxtokens() {
    resetaxtokens();
    // An empty file, or one whose first worded line is an end line, stops the run here.
    if (!readnextwordline()) bombout("setup phases", "not enough in file", 0);
    axtok.pos = 0;
    axtok.nexttoken = axtok.words[1];
    axtok.nextwholetoken = axtok.wholewords[1];
    axtok.nextkind = wordtype(axtok.nexttoken);
    if (axtok.nextkind == wkempty) axtok.endflag = true;
}

void nextaxtoken(const std::string& context) {
    // pos counts the words already taken from the current line, so the next look-ahead is the word
    // at pos+1.
    axtok.pos = static_cast<int16_t>(axtok.pos + 1);
    axtok.token = axtok.nexttoken;
    axtok.wholetoken = axtok.nextwholetoken;
    axtok.kind = axtok.nextkind;
    axtok.tokenline = axtok.nextline;
    // The word in hand is moved to the current token's line, so other routines' messages name
    // where that token stands.
    wordinhand.linestart = axtok.tokenline;
    wordinhand.lastline = false;
    // The check runs after the shift: an empty look-ahead means the input ran out while the caller
    // still wanted a word.
    if (axtok.kind == wkempty) bombout("reading", "unexpected end of input: " + context, 0);
    // Example: a line has 3 words; after the third is taken, pos=3 equals nwords=3, so the next
    // worded line is read and its first word becomes the look-ahead.
    if (axtok.pos >= axtok.nwords) {
        if (readnextwordline()) {
            axtok.pos = 0;
            axtok.nexttoken = axtok.words[1];
            axtok.nextwholetoken = axtok.wholewords[1];
        } else {
            // At an end line or the end of the file, the look-ahead is cleared; readers such as
            // readphases stop when nextkind is wkempty.
            axtok.nwords = 0;
            axtok.pos = 0;
            axtok.nexttoken.clear();
            axtok.nextwholetoken.clear();
        }
    } else {
        axtok.nexttoken = axtok.words[axtok.pos + 1];
        axtok.nextwholetoken = axtok.wholewords[static_cast<size_t>(axtok.pos + 1)];
    }
    axtok.nextkind = wordtype(axtok.nexttoken);
}

wordplace tokenplace() { return wordplace{wordinhand.file, axtok.tokenline, false}; }

wordplace lookaheadplace() { return wordplace{wordinhand.file, axtok.nextline, false}; }

void refusetoken(const std::string& routine, const std::string& message) {
    refuseword(routine, message, axtok.wholetoken, tokenplace());
}

void refuselookahead(const std::string& routine, const std::string& message) {
    refuseword(routine, message, axtok.nextwholetoken, lookaheadplace());
}

str22 readname(int32_t kind, const str22& token, const std::string& context) {
    // The reference's address, not its text, tells which axtok field was passed. This lets the
    // refusal name the right place.
    const bool lookahead = &token == &axtok.nexttoken;
    const auto refuse = [&](const std::string& message) {
        if (lookahead) refuselookahead("reading", message);
        if (&token == &axtok.token) refusetoken("reading", message);
        refuseword("reading", message, token);
    };
    // refusetoken and refuselookahead never return, so the plain refuseword is reached only for a
    // string that is neither token.
    if (kind != wkword) refuse("expecting a name; got: " + showrefusedbytes(token) + " - " + context);
    // A name past 22 characters is read as its first 22: one that a dataset name written
    // otherwise past them shares would be looked up as that end-member.
    const std::string& whole = &token == &axtok.token ? axtok.wholetoken : lookahead ? axtok.nextwholetoken : token;
    if (whole.size() > static_cast<size_t>(maxwordlen)) {
        // Bounded by both the dataset's entry count and maxdsentries, so a larger ntp cannot read
        // past dswholenames.
        for (int k = 1; k <= ds.ntp && k <= maxdsentries; ++k) {
            const std::string clash = namesclash(ds.dswholenames[static_cast<size_t>(k)], whole);
            if (!clash.empty()) refuse(clash + " (the dataset's and the a-x file's)");
        }
    }
    return trunc22(token);
}

void readline(bool& endofblock, std::string& line) {
    std::string raw;
    if (!readfileline(runfiles.datafile, raw)) {
        putstr(0, "\"" + raw + "\"", 1, 1);
        bombout("readline", "problems reading for header/verbatim", 0);
    }
    // Example: a line reading "verbatim end" or "header" closes the block. The test is
    // case-sensitive and looks only at the first four characters after trimming.
    if (raw.size() > static_cast<size_t>(maxtextlen)) raw.resize(maxtextlen);
    line = trimblanks(raw);
    if (line.size() >= 4 && (line.compare(0, 4, "verb") == 0 || line.compare(0, 4, "head") == 0)) {
        endofblock = true;
        line.clear();
        return;
    }
    endofblock = false;
    // Only one leading '%' is dropped, so a line starting "%%" keeps one.
    if (!line.empty() && line[0] == '%') line.erase(0, 1);
    if (line.size() > static_cast<size_t>(maxrawlinelen)) line.resize(maxrawlinelen);
}

void readheaderblock() {
    droprestofline();
    resetaxheader();
    // The block is framed by "#" lines. Example: two raw lines give nheaderlines = 4: "#", the two
    // lines, then "#".
    axheader.headerlines[1] = "#";
    int16_t n = 1;
    for (;;) {
        bool endofblock = false;
        std::string line;
        readline(endofblock, line);
        // The check comes before the increment, so n never passes maxheaderlines, even at the
        // closing line.
        if (n >= maxheaderlines) bombout("setupphases", "too many header lines" + capacitytext(maxheaderlines, "header lines"), 0);
        n = static_cast<int16_t>(n + 1);
        if (endofblock) {
            axheader.headerlines[static_cast<size_t>(n)] = "#";
            break;
        }
        if (line.size() > static_cast<size_t>(maxheaderlen)) line.resize(maxheaderlen);
        axheader.headerlines[static_cast<size_t>(n)] = line;
    }
    axheader.nheaderlines = n;
    // Consumes the "header" word. droprestofline left pos+1 equal to nwords, so the look-ahead
    // comes from the first worded line after the block.
    nextaxtoken("end of header");
}

void readverbatimblock(axphase& ph) {
    droprestofline();
    std::string first = "#";
    // With magemin at 0, the opening marker also carries the phase's short name.
    if (settings.magemin == 0) first += " start x-eos: " + ph.shortname;
    if (first.size() > static_cast<size_t>(maxrawlinelen)) first.resize(maxrawlinelen);
    ph.verbatim[1] = first;
    int16_t n = 1;
    for (;;) {
        bool endofblock = false;
        std::string line;
        readline(endofblock, line);
        if (n >= maxverbatim) bombout("setupphases", "too many info lines for " + ph.shortname + capacitytext(maxverbatim, "info lines"), 0);
        n = static_cast<int16_t>(n + 1);
        if (endofblock) {
            ph.verbatim[static_cast<size_t>(n)] = "#";
            break;
        }
        ph.verbatim[static_cast<size_t>(n)] = line;
    }
    ph.nverbatim = n;
    nextaxtoken("end of verbatim for " + ph.shortname);
}

// Splits at the first '_'. Example: "gt_a" with an empty suffix gives shortname "gt" and suffix
// "a". With suffix "b" it becomes "gt_b". "gt" with suffix "b" also becomes "gt_b", and a name
// that begins or ends with '_' is refused.
void long2shortpname(str22& longname, str22& shortname, str22& suffix) {
    shortname = longname;
    const size_t sep = longname.find('_');
    if (sep == std::string::npos) {
        if (!suffix.empty()) longname = trunc22(shortname + "_" + suffix);
        return;
    }
    if (sep == 0 || longname.back() == '_') {
        refuseword("long2shortpname", "separator char in pname in wrong place in " + showrefusedbytes(longname), longname);
    }
    shortname = longname.substr(0, sep);
    const str22 after = longname.substr(sep + 1);
    if (suffix.empty()) {
        suffix = after;
    } else if (after != suffix) {
        longname = trunc22(shortname + "_" + suffix);
    }
}

}  // namespace zt
