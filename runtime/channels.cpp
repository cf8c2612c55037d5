/*
 * Sends text to the console and to the open output files chosen by channel bits, and builds table
 * rows for them. putstr writes to each channel that is both asked for and enabled in outchannels,
 * capping and marking the console's copy while files get the text whole. The add functions append
 * padded fields to a row, wrapping those past the row limit in marks so that only the console's
 * copy is cut. formattext re-flows message lines into lines of at most 78 characters.
 * resetchannels closes every file and returns the shared state to its defaults.
 */
#include "runtime/channels.h"

#include <algorithm>
#include <cstdlib>

#include "runtime/bytes.h"
#include "runtime/console.h"
#include "runtime/numberformat.h"
#include "runtime/reporter.h"
#include "runtime/rowmarks.h"
#include "runtime/runfiles.h"
#include "runtime/words.h"

namespace zt {

channelstate channels;

namespace {

// Handle names for closefile, indexed by channel bit; bits 0 and 1 have none.
const char* const handlenames[nchannelbits] = {"",         "",        "outfile", "logfile", "icfile",  "itfile",
                                               "qlfile",   "csvfile", "csv2file", "psfile", "svgsfile"};

// 0 writes none, 1 one, anything else two.
int lineendcount(int16_t n) { return n == 0 ? 0 : (n == 1 ? 1 : 2); }

const char* lineends(int16_t n) {
    static const char* const ends[3] = {"", "\n", "\n\n"};
    // Negative counts also give two line ends.
    return ends[lineendcount(n)];
}

bool inset(wordset s, int bit) { return (static_cast<uint32_t>(s) >> bit & 1u) != 0; }

}  // namespace

void resetchannels() {
    for (int bit = 0; bit < nchannelbits; ++bit) {
        textfile& f = channels.files[static_cast<size_t>(bit)];
        if (f.isopen) closefile(f, true, channelhandlename(bit));
        f.name.clear();
    }
    // With no channel enabled, putstr writes nothing until outchannels is set again.
    channels.outchannels = 0;
    channels.fileused.fill(false);
    channels.pagewidth = 80;
    channels.dontwrap = true;
    channels.linebuf.clear();
    channels.linebuf2.clear();
    channels.linebuf3.clear();
    channels.linebuf4.clear();
    for (std::string& s : channels.msglines) s.clear();
}

std::string channelhandlename(int bit) {
    // Bits outside the table give an empty name.
    if (bit < 0 || bit >= nchannelbits) return std::string();
    return handlenames[bit];
}

void putstr(int16_t before, const std::string& text, int16_t after, wordset channelset) {
    const wordset targets = channelset & channels.outchannels;
    if (targets == 0) return;
    const char* pre = lineends(before);
    const char* post = lineends(after);
    if (inset(targets, chconsole)) {
        // The text cap, the overflow mark and the page width are the console's: a file
        // line is written whole.
        const std::string shown = consolecopy(text);
        // With pagewidth 80 and dontwrap, a 100-character text shows 78 characters and a '#';
        // without dontwrap, up to 255.
        const size_t len = std::min(shown.size(), static_cast<size_t>(maxtextlen));
        const int cut = channels.pagewidth - 2;
        std::string line(pre);
        if (channels.dontwrap && static_cast<int>(len) > cut) {
            line.append(shown, 0, static_cast<size_t>(std::max(cut, 0)));
            line.push_back('#');
        } else {
            line.append(shown, 0, len);
        }
        line.append(post);
        writeconsole(line);
    }
    // File channels start at chsummary; one not open is skipped.
    for (int bit = chsummary; bit < nchannelbits; ++bit) {
        if (!inset(targets, bit)) continue;
        textfile& f = channels.files[static_cast<size_t>(bit)];
        if (!f.isopen) continue;
        // one buffer for every line: no string of its own each time
        static std::string whole;
        whole.assign(pre);
        whole += text;
        whole += post;
        writefiletext(f, whole);
    }
    // fileused is set from chic up for each channel asked for, open or not.
    for (int bit = chic; bit < nchannelbits; ++bit) {
        if (inset(targets, bit)) channels.fileused[static_cast<size_t>(bit)] = true;
    }
}

void flushall() {
    for (int bit = chsummary; bit < nchannelbits; ++bit) {
        if (inset(channels.outchannels, bit)) flushfile(channels.files[static_cast<size_t>(bit)]);
    }
}

void addfield(const std::string& text, int16_t width, std::string& line) {
    // The row limit holds for the console's copy; past it, a field goes to files only. A
    // row is closed by the overflow mark alone, never by a name's byte of the same value.
    size_t shown = line.size();
    bool closed = false;
    if (hasrowmarks(line)) consolecopyend(line, shown, closed);
    // The first field always enters the console copy. The field that would carry it past maxrowlen
    // opens with rowcutmark, and each later one with fileonlymark, each closed by rowmarkend.
    // Example: 240 shown plus a 15-byte field is 255 > 250, so that field is cut.
    const bool passes = !closed && shown > 0 && shown + text.size() > static_cast<size_t>(maxrowlen);
    if (closed || passes) line.push_back(passes ? rowcutmark : fileonlymark);
    const int n = static_cast<int>(text.size());
    const int w = width;
    // Positive width right-justifies, negative left-justifies, 0 pads nothing; longer text is
    // never cut.
    if (w > 0) appendspaces(w - n, line);
    line.append(text);
    if (w < 0) appendspaces(-w - n, line);
    if (closed || passes) line.push_back(rowmarkend);
}

namespace {

bool fillscolumn(const std::string& text, int16_t width) {
    // True when the text alone fills its column, so padding leaves no blank before it.
    return width != 0 && text.size() >= static_cast<size_t>(std::abs(static_cast<int>(width)));
}

// A text that starts right after the row's last character gets one blank before it.
void addapart(const std::string& text, int16_t width, std::string& line, bool startsatrow) {
    const char last = lastfilebyte(line);
    if (startsatrow && !text.empty() && !isblankbyte(text.front()) && last != '\0' && !isblankbyte(last))
        addfield(" " + text, width, line);
    else
        addfield(text, width, line);
}

}  // namespace

void addnumber(const std::string& text, int16_t width, std::string& line) {
    addapart(text, width, line, fillscolumn(text, width));
}

// A left-justified name starts at the row whatever its length.
void addname(const std::string& text, int16_t width, std::string& line) {
    addapart(text, width, line, width < 0 || fillscolumn(text, width));
}

void addcontinued(const std::string& text, int16_t width, std::string& line, const std::string& indent,
                  wordset channelset) {
    std::string longer = line;
    addname(text, width, longer);
    // Overflow flushes the line and restarts at the indent, unless the line holds only the indent;
    // then the overlong field stays on it.
    if (line.size() > indent.size() && longer.size() > static_cast<size_t>(maxrowlen)) {
        putstr(0, line, 1, channelset);
        line = indent;
        addname(text, width, line);
    } else {
        line.swap(longer);
    }
}

void addreal(int16_t digits, bool fixed, int16_t width, real x, std::string& line) {
    addnumber(realtostr(digits, fixed, x), width, line);
}

void addwhole(int16_t width, std::string& line, real x) { addnumber(wholetostr(x), width, line); }

void addfixed(int16_t decimals, int16_t width, real x, std::string& line) {
    addnumber(fixedtostr(decimals, x), width, line);
}

void formattext(std::array<std::string, maxmsglines + 1>& lines) {
    static stringlist gathered;
    static stringlist words;
    int total = 0;
    for (int i = 1; i <= maxmsglines; ++i) {
        const std::string& l = lines[static_cast<size_t>(i)];
        // Reading stops at the first empty line, after at most maxmsglines.
        if (l.empty()) break;
        int16_t count = 0;
        string2strings(l, static_cast<int16_t>(std::min(l.size(), static_cast<size_t>(maxtextlen))), words, count);
        // More than maxwords words in all aborts the run.
        if (total + count > maxwords) bombout("format text", "too many words in lines" + capacitytext(maxwords, "words"), 0);
        for (int k = 1; k <= count; ++k) gathered[++total] = words[k];
    }
    // A blank line precedes the message.
    putstr(0, "", 1, 9);
    std::string& buf = channels.linebuf2;
    buf.clear();
    int column = 0;
    for (int k = 1; k <= total; ++k) {
        const str22& word = gathered[k];
        const int len = static_cast<int>(word.size());
        // A word that would pass column 78 starts a new line; each word takes its length plus one
        // blank.
        if (len + column > 78) {
            putstr(0, buf, 1, 9);
            buf.clear();
            column = 0;
        }
        addfield(word + " ", 0, buf);
        column += len + 1;
    }
    putstr(0, buf, 1, 9);
}

}  // namespace zt
