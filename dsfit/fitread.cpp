/*
 * One file-level cursor holds the data file's current line, a position in it and the count of
 * lines read; nextword takes blank-separated words from it across line ends, and the number
 * readers, fitendline and fitresttext all move that same cursor. fitwordline drops any partial
 * line and reads a fresh one whole. fitrestartcursor has to be called when a new file starts, or
 * the previous file's line and count carry over.
 */
#include "dsfit/fitread.h"

#include "runtime/numberread.h"
#include "runtime/prompts.h"
#include "runtime/reporter.h"
#include "runtime/runfiles.h"
#include "runtime/textfile.h"
#include "runtime/words.h"

namespace zt {

namespace {

struct fitcursor {
    std::string line;
    size_t pos = 0;
    bool haveline = false;
    int32_t lineno = 0;
    std::string word;  // the word nextword gave last
};
fitcursor cur;

bool readline(std::string& line)
{
    if (!readfileline(runfiles.datafile, line)) return false;
    ++cur.lineno;
    return true;
}

const std::string& nextword(const std::string& context)
{
    while (true) {
        if (!cur.haveline) {
            // End of file while a word is still wanted is reported with the caller's context.
            if (!readline(cur.line)) bombout("read", "unexpected end of file, " + context, 0);
            cur.pos = 0;
            cur.haveline = true;
        }
        while (cur.pos < cur.line.size() && isblankbyte(cur.line[cur.pos])) ++cur.pos;
        // An empty or all-blank line is skipped and the next one is read.
        if (cur.pos >= cur.line.size()) {
            cur.haveline = false;
            continue;
        }
        const size_t start = cur.pos;
        while (cur.pos < cur.line.size() && !isblankbyte(cur.line[cur.pos])) ++cur.pos;
        cur.word.assign(cur.line, start, cur.pos - start);
        return cur.word;
    }
}

}  // namespace

void fitrestartcursor()
{
    cur = fitcursor{};
}

int32_t fitlinenumber() { return cur.lineno; }

const std::string& fitlastword() { return cur.word; }

void fitendline()
{
    // After words were taken the line is still held and is just dropped; with no line held, one
    // whole line is read and thrown away.
    if (cur.haveline) {
        cur.haveline = false;
        return;
    }
    std::string line;
    readline(line);
}

bool fitwordline(stringlist& words, int16_t& count)
{
    // Any unread rest of the held line is discarded before a new line is read.
    cur.haveline = false;
    std::string line;
    if (!readline(line)) {
        count = 0;
        return false;
    }
    string2strings(line, static_cast<int16_t>(line.size()), words, count);
    // Words are numbered from 1; a word starting with '%' and all after it are cut, so "a b %c d"
    // gives count 2.
    for (int i = 1; i <= count; ++i) {
        if (!words[i].empty() && words[i][0] == '%') {
            count = static_cast<int16_t>(i - 1);
            break;
        }
    }
    return true;
}

void fitneedline(stringlist& words, int16_t& count)
{
    if (!fitwordline(words, count)) bombout("read in rstrings", "problems reading", 0);
}

void fitnextwordline(stringlist& words, int16_t& count)
{
    do {
        fitneedline(words, count);
    } while (count == 0);
}

int16_t fitreadint(const std::string& context)
{
    const std::string& word = nextword(context);
    return getinteger(wordtype(word), word, context);
}

real fitreadreal(const std::string& context)
{
    const std::string& word = nextword(context);
    return getsingle(wordtype(word), word, context);
}

std::string fitresttext()
{
    if (!cur.haveline) return "";
    // A text keeps 255 characters; the numbers before it were read from the whole line.
    std::string rest = cur.line.substr(cur.pos, static_cast<size_t>(maxtextlen));
    // The held line ends here, so a following fitendline drops it rather than skipping another
    // line.
    cur.pos = cur.line.size();
    return rest;
}

}  // namespace zt
