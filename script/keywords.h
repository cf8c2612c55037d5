// The keyword handlers of the script, in four families, and the adjustments that bring
// the settings into agreement after the last line.
#pragma once

#include <vector>

#include "script/scriptline.h"

namespace zt {

// One row of a keyword table: the keyword (or alias) and its handler.
struct handlerrow {
    const char* keyword;
    void (*handle)(const scriptline&);
};
// Runs the handler of the line's keyword among rows [first, last); false when none has it.
bool runhandler(const handlerrow* first, const handlerrow* last, const scriptline& line);

// Each returns false when the keyword is not one of its family.
bool switchkeyword(const scriptline& line);  // switches, levels and single values
bool windowkeyword(const scriptline& line);  // windows, lists, fluid and fixed activities
bool blockkeyword(const scriptline& line);   // phases, bulk composition and other blocks
bool batchkeyword(const scriptline& line);   // batches, Monte Carlo and filters

// One row of a keyword table as listed: the keyword (or alias) and the table that holds it.
struct keywordrow {
    const char* keyword;
    const char* table;
};
// Every row of every keyword table, in the order the reader tries them, read from the
// tables the reader itself dispatches on: a test takes the keywords from here, however a
// row is written.
std::vector<keywordrow> keywordrows();
// The rows of one family's tables, appended to rows.
void switchkeywordrows(std::vector<keywordrow>& rows);
void windowkeywordrows(std::vector<keywordrow>& rows);
void blockkeywordrows(std::vector<keywordrow>& rows);
void batchkeywordrows(std::vector<keywordrow>& rows);

// After the last line, before anything else: the rows of the batches, then the check
// that the guess block of each is one the script gave. A guess block may come before or
// after its batch lines, so neither is judged at the batch line.
void finishbatches();

// After the whole script is read (and the file closed).
void scriptconsistency();

}  // namespace zt
