/*
 * Builds the line that names a refused word by its file and line, and keeps the place of the word
 * a data file's reader has in hand. A wordsfrom points wordinhand at its file's last line for as
 * long as it lives, then puts back the earlier place. refuseword with no place given uses
 * wordinhand, and both forms end the run through bombout with wordplaceline's text. The line
 * number is counted from the file's whole text only when a refusal asks for it.
 */
#include "runtime/wordplace.h"

#include <algorithm>
#include <iterator>

#include "runtime/channels.h"
#include "runtime/numberformat.h"
#include "runtime/reporter.h"
#include "runtime/words.h"

namespace zt {

// Starts with no file, so a word from a script or a console answer gets an empty place line.
wordplace wordinhand;

std::string wordplaceline(const std::string& word, const wordplace& at) {
    // A closed file, one being written, or one without its read text has no place to name, so the
    // refusal carries no place line.
    if (word.empty() || at.file == nullptr || !at.file->isopen || at.file->writing || !at.file->contents) return std::string();
    const std::string& text = *at.file->contents;
    // With lastline the start is where readfileline's last line began. Either start is clamped to
    // the text's size, so std::next below never passes the end.
    const size_t start = std::min(at.lastline ? at.file->linestart : at.linestart, text.size());
    // counted only for a refusal: a reader pays nothing for a place it never names
    const auto line = 1 + std::count(text.begin(), std::next(text.begin(), static_cast<std::ptrdiff_t>(start)), '\n');
    return wordplaceline(word, at.file->name, static_cast<int32_t>(line));
}

std::string wordplaceline(const std::string& word, const std::string& file, int32_t line) {
    if (word.empty()) return std::string();
    return "the word " + inquotes(word) + " in " + file + ", line " + wholetostr(line);
}

// The new place starts at offset 0 with lastline set; a reader that looks ahead may set
// wordinhand's linestart itself and clear lastline.
wordsfrom::wordsfrom(const textfile& f) : earlier(wordinhand) { wordinhand = wordplace{&f, 0, true}; }

// A destructor runs however the scope ends, a thrown RunEnded too, so the earlier place always
// comes back.
wordsfrom::~wordsfrom() { wordinhand = earlier; }

void refuseword(const std::string& routine, const std::string& message, const std::string& word) {
    refuseword(routine, message, word, wordinhand);
}

void refuseword(const std::string& routine, const std::string& message, const std::string& word, const wordplace& at) {
    bombout(routine, message, 0, wordplaceline(word, at));
}

void refuseplaced(const std::string& routine, const std::string& message, const std::string& place) {
    // The place line goes out before bombout's message; an empty place prints nothing.
    if (!place.empty()) putstr(1, place, 0, 9);
    bombout(routine, message, 0);
}

}  // namespace zt
