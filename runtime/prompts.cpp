#include "runtime/prompts.h"

#include <algorithm>

#include "runtime/bytes.h"
#include "runtime/channels.h"
#include "runtime/console.h"
#include "runtime/numberread.h"
#include "runtime/reporter.h"
#include "runtime/words.h"

namespace zt {

namespace {

// An answer is read whole up to the limit of an input line; a longer one, or one with a
// control byte (see iscontrolbyte), is asked for again. A backspace is no such byte here:
// it edits the answer. False at the end of input, which may have cut off an answer too
// long: the limit is named all the same, so that the user learns why nothing was taken.
bool readconsoleanswer(std::string& line) {
    const std::string toolongtext = "answer too long" + capacitytext(maxinputline, "bytes");
    bool toolong = false;
    while (readconsoleline(line, toolong)) {
        if (toolong) {
            putstr(0, toolongtext + ": answer again : ", 0, 9);
        } else if (std::any_of(line.begin(), line.end(), [](char c) { return iscontrolbyte(c) && c != backspacebyte; })) {
            putstr(0, "control characters are not taken: answer again : ", 0, 9);
        } else {
            return true;
        }
        flushall();
    }
    if (toolong) {
        putstr(0, toolongtext, 0, 9);
        flushall();
    }
    return false;
}

// End of input is a failed read: a piped run must not loop on empty answers.
void readanswer(std::string& line) {
    if (!readconsoleanswer(line)) bombout("read in prstrings", "problems reading", 0);
}

// The answer without blanks at either end, however long.
std::string trimmedanswer(const std::string& answer) {
    size_t first = 0, last = answer.size();
    while (first < last && isblankbyte(answer[first])) ++first;
    while (last > first && isblankbyte(answer[last - 1])) --last;
    return answer.substr(first, last - first);
}

int wordsin(const std::string& line) {
    int n = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        if (!isblankbyte(line[i]) && (i == 0 || isblankbyte(line[i - 1]))) ++n;
    }
    return n;
}

void applybackspaces(std::string& line) {
    size_t out = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == backspacebyte) {
            if (out > 0) --out;
        } else {
            line[out++] = line[i];
        }
    }
    line.resize(out);
}

bool consoleopen() { return (channels.outchannels & 1) != 0; }

void split(const std::string& line, stringlist& words, int16_t& count) {
    string2strings(line, static_cast<int16_t>(line.size()), words, count);
}

// Asks until the first word of an answer reads as a value; "kill" ends the run.
template <typename Value, typename Reader>
void askuntilread(std::string question, Value& value, Reader reader) {
    static stringlist words;
    int16_t count = 0;
    std::string errtext;
    while (true) {
        promptstrings(question, words, count);
        if (count == 0) {
            question = " ";
            continue;
        }
        if (iskill(words[1])) killrun();
        if (reader(words[1], value, errtext)) return;
        question = errtext;
    }
}

bool queryanswer(const std::string& question, bool pause) {
    std::string answer;
    putstr(0, question + " ? ", 0, 9);
    flushall();
    bool got = readconsoleanswer(answer);
    if (!got && !pause) bombout("read in prstrings", "problems reading", 0);
    if (got && answer == "?") {
        putstr(1, "sorry, you are on your own...", 2, 9);
        putstr(0, question + " ? ", 0, 9);
        got = readconsoleanswer(answer);
        if (!got && !pause) bombout("read in prstrings", "problems reading", 0);
    }
    const std::string t = trimmedanswer(answer);
    const bool yes = t.empty() || t == "1" || t == "yes" || t == "y" || t == "Y";
    putstr(0, yes ? "yes" : "no", 1, 8);
    if (iskill(t)) killrun();
    return yes;
}

// readreal, and the record of the word read where one is wanted.
bool readrealword(const str22& word, real& x, std::string& errtext, digitrecord* typed) {
    if (!readreal(word, x, errtext)) return false;
    if (typed) {
        bool ok = false;
        texttodigits(word, *typed, ok);
    }
    return true;
}

// promptreals, with the records of the words read where typed is given.
void askreals(const std::string& prompt, listreals& values, int16_t& n, listdigits* typed) {
    static stringlist gathered;
    static stringlist words;
    int16_t count = 0;
    promptstrings(prompt, gathered, count);
    int total = count;
    const int capacity = static_cast<int>(values.size()) - 1;
    n = static_cast<int16_t>(std::min<int>(std::max<int>(n, 0), capacity));
    if (n == 0) {
        n = static_cast<int16_t>(std::min(total, capacity));
    } else {
        while (total < n) {
            promptstrings(" ", words, count);
            for (int i = 1; i <= count && total < maxwords; ++i) gathered[++total] = words[i];
        }
    }
    if (n > 0) {
        for (int i = 1; i <= total; ++i) {
            if (iskill(gathered[i])) killrun();
        }
    }
    std::string errtext;
    for (int k = 1; k <= n; ++k) {
        real& x = values[static_cast<size_t>(k)];
        digitrecord* record = typed ? &(*typed)[static_cast<size_t>(k)] : nullptr;
        const auto reader = [record](const str22& word, real& value, std::string& err) {
            return readrealword(word, value, err, record);
        };
        if (reader(gathered[k], x, errtext)) continue;
        askuntilread(errtext, x, reader);
    }
}

}  // namespace

// The typed line with backspaces applied, and its words. The words of an answer are as
// many as a line holds: an answer of more is asked for again.
static void readtyped(std::string& typed, stringlist& words, int16_t& count) {
    flushall();
    while (true) {
        readanswer(typed);
        applybackspaces(typed);
        if (wordsin(typed) <= maxwords) break;
        putstr(0, "answer too long" + capacitytext(maxwords, "words") + ": answer again : ", 0, 9);
        flushall();
    }
    split(typed, words, count);
}

void prstrings(stringlist& words, int16_t& count) {
    std::string typed;
    readtyped(typed, words, count);
}

void promptline(const std::string& prompt, std::string& typed, stringlist& words, int16_t& count) {
    if (consoleopen()) putstr(0, prompt + " : ", 0, 9);
    readtyped(typed, words, count);
    if ((channels.outchannels & 8) != 0) {
        std::string echo;
        if (count == 0) {
            echo = "(nothing input)";
        } else if (count == 1) {
            echo = words[1];
        } else {
            for (int i = 1; i <= count; ++i) {
                echo += ' ';
                echo += words[i];
            }
            echo += ' ';
        }
        putstr(0, echo, 1, 8);
    }
    if (count == 1 && iskill(words[1])) killrun();
}

void promptstrings(const std::string& prompt, stringlist& words, int16_t& count) {
    std::string typed;
    promptline(prompt, typed, words, count);
}

void promptword(const std::string& prompt, str22& word) {
    static stringlist words;
    int16_t count = 0;
    promptstrings(prompt, words, count);
    word = count > 0 ? words[1] : str22();
}

void promptreal(const std::string& prompt, real& x) { askuntilread(prompt, x, readreal); }

void promptreal(const std::string& prompt, real& x, digitrecord& typed) {
    askuntilread(prompt, x, [&typed](const str22& word, real& value, std::string& errtext) {
        return readrealword(word, value, errtext, &typed);
    });
}

void promptinteger(const std::string& prompt, int16_t& n) { askuntilread(prompt, n, readint); }

void promptuntiltaken(const std::string& prompt, const std::function<bool(const str22&, std::string&)>& take) {
    bool unused = false;
    askuntilread(prompt, unused, [&](const str22& word, bool&, std::string& errtext) { return take(word, errtext); });
}

void promptreals(const std::string& prompt, listreals& values, int16_t& n) { askreals(prompt, values, n, nullptr); }

void promptreals(const std::string& prompt, listreals& values, int16_t& n, listdigits& typed) {
    askreals(prompt, values, n, &typed);
}

bool query(const std::string& question) { return queryanswer(question, false); }

void pausequery(const std::string& question) { queryanswer(question, true); }

void promptcontrol(const std::string& question, int32_t& sw) {
    if (sw != 2) return;
    putstr(0, question + " ? ", 0, 9);
    flushall();
    std::string answer;
    readanswer(answer);
    const std::string t = trimmedanswer(answer);
    const bool yes = t.empty() || t == "yes" || t == "y" || t == "1" || t == "ok";
    putstr(0, yes ? "yes" : "no", 1, 8);
    if (iskill(t)) killrun();
    sw = yes ? 0 : 1;
}

void rstrings(textfile& f, stringlist& words, int16_t& count) {
    flushall();
    std::string line;
    if (!readfileline(f, line)) {
        writeconsole("\"" + line + "\"\n");
        bombout("read in rstrings", "problems reading", 0);
    }
    // A line of a file is read whole: words past its 255th character count too.
    split(line, words, count);
}

void readwords(textfile& f, stringlist& words, int16_t& count, bool strip) {
    rstrings(f, words, count);
    if (!strip) return;
    for (int i = 1; i <= count; ++i) {
        if (!words[i].empty() && words[i][0] == '%') {
            for (int k = i; k <= count; ++k) words[k].clear();
            count = static_cast<int16_t>(i - 1);
            return;
        }
    }
}

}  // namespace zt
