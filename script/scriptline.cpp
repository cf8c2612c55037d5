#include "script/scriptline.h"

#include <cmath>

#include "runtime/channels.h"
#include "runtime/numberformat.h"
#include "runtime/numberread.h"
#include "runtime/ondemandtable.h"
#include "runtime/reporter.h"
#include "runtime/words.h"
#include "script/settings.h"

namespace zt {

scriptinfostate scriptinfo;

namespace {

// Where the current logical line lies.
struct scriptplace {
    std::string filename;
    wordlines lines{};
};
scriptplace place;

int32_t scriptlineof(int position) { return place.lines[static_cast<size_t>(position)]; }

}  // namespace

void resetscriptinfo() { scriptinfo = scriptinfostate{}; }

int32_t valuekind(int i) { return scriptinfo.infokind[static_cast<size_t>(i)]; }
real valuereal(int i) { return scriptinfo.inforeal[static_cast<size_t>(i)]; }
const str22& valueword(int i) { return scriptinfo.infoword[static_cast<size_t>(i)]; }
bool isvaluenumber(int i) { return isnumeric(valuekind(i)); }

bool isnumberplace(int i) { return isvaluenumber(i) || beginsasnumber(valueword(i)); }

namespace {

// The whole number a number word stands for, decided on its exact decimal value: false for
// a fraction or a word that is no number. A whole number past 32766 in magnitude is large,
// and n is then 0.
bool wholevalue(const str22& word, int16_t& n, bool& large)
{
    n = 0;
    large = false;
    const int kind = wordtype(word);
    if (kind != wkinteger && kind != wkreal) return false;
    digitrecord record;
    bool ok = false;
    texttodigits(word, record, ok);
    return ok && wholedigits(record, n, large);
}

}  // namespace

bool isvaluewhole(int i)
{
    int16_t n = 0;
    bool large = false;
    return isnumeric(valuekind(i)) && wholevalue(valueword(i), n, large);
}

bool isvalueint(int i)
{
    int16_t n = 0;
    bool large = false;
    return isnumeric(valuekind(i)) && wholevalue(valueword(i), n, large) && !large;
}

int16_t valueint(int i)
{
    if (!isvalueint(i))
        bombout("valueint", "value " + wholetostr(i) + ", " + inquotes(valueword(i)) + ", is no integer", 1);
    return scriptinfo.infoint[static_cast<size_t>(i)];
}

void nextrow(int16_t& counter, int16_t startstate)
{
    counter = counter == startstate ? int16_t{1} : static_cast<int16_t>(counter + 1);
}

namespace {

void clearentry(size_t i)
{
    scriptinfo.infokind[i] = 0;
    scriptinfo.inforeal[i] = 0;
    scriptinfo.infoint[i] = 0;
    scriptinfo.infoword[i].clear();
    scriptinfo.infoline[i] = 0;
}

// The number of a numeric word, and its integer where it is a whole number within 16 bits;
// false when the reader refuses what the classifier took for a number (such as 1e5000).
bool readinfonumber(const str22& word, int32_t kind, real& x, int16_t& n)
{
    std::string errtext;
    x = 0;
    n = 0;
    if (kind == wkrational) {
        int16_t p = 0, q = 0;
        if (!readrational(word, p, q, errtext)) return false;
        x = static_cast<real>(p) / q;
        return true;
    }
    if (!readreal(word, x, errtext)) return false;
    bool large = false;
    if (!wholevalue(word, n, large)) n = 0;
    return true;
}

}  // namespace

void storeinfo(const str22& keyword, const stringlist& words, int16_t count, int16_t used)
{
    (void)count;
    for (size_t i = 1; i <= maxlinevalues; ++i) clearentry(i);
    if (scriptinfo.ninfo > maxlinevalues) bombout("reading script for " + keyword, "too much info" + capacitytext(maxlinevalues, "values on a line"), 0);
    for (int i = 1; i <= scriptinfo.ninfo; ++i) {
        const size_t k = static_cast<size_t>(i);
        const str22& word = words[used + i];
        const int32_t kind = wordtype(word);
        scriptinfo.infoword[k] = word;
        scriptinfo.infokind[k] = kind;
        scriptinfo.infoline[k] = scriptlineof(used + i);
        if (!isnumeric(kind)) continue;
        if (!readinfonumber(word, kind, scriptinfo.inforeal[k], scriptinfo.infoint[k])) {
            // Kept as a plain word, so that no handler takes it for a number.
            scriptinfo.infokind[k] = wkword;
            scriptinfo.inforeal[k] = 0;
            scriptinfo.infoint[k] = 0;
            scriptvalueproblem(keyword, "for " + keyword + ", info given is " + inquotes(word) + ", not a readable number",
                               "number is not a number", "info in the script needs to be corrected", i);
        }
    }
}

void shiftinfo(int16_t n)
{
    if (n == 0 || scriptinfo.ninfo <= n) return;
    const int16_t left = static_cast<int16_t>(scriptinfo.ninfo - n);
    for (int i = 1; i <= left; ++i) {
        const size_t to = static_cast<size_t>(i), from = static_cast<size_t>(i + n);
        scriptinfo.infokind[to] = scriptinfo.infokind[from];
        scriptinfo.inforeal[to] = scriptinfo.inforeal[from];
        scriptinfo.infoint[to] = scriptinfo.infoint[from];
        scriptinfo.infoword[to] = scriptinfo.infoword[from];
        scriptinfo.infoline[to] = scriptinfo.infoline[from];
    }
    for (int i = left + 1; i <= scriptinfo.ninfo; ++i) clearentry(static_cast<size_t>(i));
    scriptinfo.ninfo = left;
}

void setscriptplace(const std::string& filename, const wordlines& lines)
{
    place.filename = filename;
    place.lines = lines;
}

void setscriptplace(const std::string& filename, int32_t linenumber)
{
    place.filename = filename;
    place.lines.fill(linenumber);
}

namespace {

std::string placeof(const str22& word, int32_t line)
{
    return "the word " + inquotes(word) + " in " + place.filename + ", line " + wholetostr(line);
}

}  // namespace

std::string valueplace(int i) { return placeof(valueword(i), scriptinfo.infoline[static_cast<size_t>(i)]); }

std::string wordplace(const scriptline& line, int position) { return placeof(line.words[position], scriptlineof(position)); }

void scriptvalueproblem(const str22& keyword, const std::string& message, const std::string& strictmessage,
                        const std::string& closing, const std::string& place)
{
    putstr(1, message, 1, 9);
    if (!place.empty()) putstr(0, place, 1, 9);
    if (settings.strictscripting) bombout("reading script for " + keyword, strictmessage, 0);
    putstr(0, closing, 1, 9);
    ++settings.nscriptproblems;
}

void scriptvalueproblem(const str22& keyword, const std::string& message, const std::string& strictmessage,
                        const std::string& closing, int word)
{
    scriptvalueproblem(keyword, message, strictmessage, closing, word > 0 ? valueplace(word) : std::string());
}

bool refusenumberword(const str22& keyword, int i, bool integers)
{
    scriptvalueproblem(keyword,
                       "for " + keyword + ", info includes " + inquotes(valueword(i)) +
                           (integers ? " not just integers" : ", not just reals"),
                       integers ? "integers expected" : "reals expected", "info in the script needs to be corrected", i);
    return false;
}

void checktablespace(const str22& keyword, int count, int limit, const std::string& what)
{
    if (count > limit) tablefull(keyword, limit, what);
}

}  // namespace zt
