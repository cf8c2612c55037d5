// The keyword handlers of the script, in four families, and the adjustments that bring
// the settings into agreement after the last line.
#pragma once

#include <cstdint>
#include <vector>

#include "script/scriptline.h"

namespace zt {

// A handler returns how many value words of its line, from the first, the form it read
// takes (counted on the line as written, whatever it shifted away); the script reader
// refuses the first word after them, naming it, the file and its line. A handler returns
// everyword where it has judged every word itself: a list of any length that it read
// whole, a line it passes over unread (switched off by its switch word, or a block
// switched off before), or a line whose words it has refused already.
constexpr int16_t everyword = maxlinevalues;
using keywordhandler = int16_t (*)(const scriptline&);

// Whether some form of a keyword takes any number of value words (a list of any length, or
// the words of a keyword this program only passes over): then a word appended to a line it
// takes may be taken too. Every other keyword takes a fixed number of value words in each
// of its forms, so a word appended to a line it reads is refused (a line switched off by
// its switch word is not read).
enum class valuelist { fixed, anylength };

// One row of a keyword table: the keyword (or alias), its handler and its kind of list.
struct handlerrow {
    const char* keyword;
    keywordhandler handle;
    valuelist list = valuelist::fixed;
};
// The row of the keyword among rows [first, last); null when none has it.
const handlerrow* findrow(const handlerrow* first, const handlerrow* last, const str22& keyword);

// The row of a keyword in each family; null when the keyword is not one of it. The plain
// switches of the first family, which take no value words, share one row.
const handlerrow* switchkeyword(const str22& keyword);  // switches, levels and single values
const handlerrow* windowkeyword(const str22& keyword);  // windows, lists, fluid and fixed activities
const handlerrow* blockkeyword(const str22& keyword);   // phases, bulk composition and other blocks
const handlerrow* batchkeyword(const str22& keyword);   // batches, Monte Carlo and filters
// The row of a keyword in any family; null for one the script does not know.
const handlerrow* keywordrow(const str22& keyword);

// One row of a keyword table as listed: the keyword (or alias) and the table that holds it.
struct listedkeyword {
    const char* keyword;
    const char* table;
};
// Every row of every keyword table, in the order the reader tries them, read from the
// tables the reader itself dispatches on: a test takes the keywords from here, however a
// row is written.
std::vector<listedkeyword> keywordrows();
// The rows of one family's tables, appended to rows.
void switchkeywordrows(std::vector<listedkeyword>& rows);
void windowkeywordrows(std::vector<listedkeyword>& rows);
void blockkeywordrows(std::vector<listedkeyword>& rows);
void batchkeywordrows(std::vector<listedkeyword>& rows);

// After the last line, before anything else: the rows of the batches, then the check
// that the guess block of each is one the script gave. A guess block may come before or
// after its batch lines, so neither is judged at the batch line.
void finishbatches();

// After the whole script is read (and the file closed).
void scriptconsistency();

}  // namespace zt
